/*
 * Generates made-up exam rows from fixed word lists and a seeded QRandomGenerator, and inserts
 * them into echosysset of a file opened through ExamDatabase::open. The whole fill runs as one
 * transaction with one prepared INSERT of 21 positional placeholders. Each row's values are bound
 * in the order of the columns array, so that array and the bindValue sequence must stay in step. A
 * day counter walks forward through the calendar and a per-year counter numbers the exams. Because
 * the random draws happen in a fixed sequence, a given seed always reproduces the same rows.
 */
#include "store/DemoExamData.h"

#include "store/ExamDatabase.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>
#include <array>

namespace
{

// Splits a UTF-8 literal on '|'; for example "王|李" gives the list {"王", "李"}.
QStringList words(const char* utf8)
{
    return QString::fromUtf8(utf8).split(QLatin1Char('|'));
}

// Built once per fill; every list is non-empty, as pick requires.
struct Vocabulary {
    QStringList surnames = words("王|李|张|刘|陈|杨|黄|赵|吴|周|徐|孙|马|朱|胡|郭|何|高|林|罗|欧阳|司马");
    QStringList given =
        words("伟|芳|娜|秀英|敏|静|丽|强|磊|军|洋|勇|艳|杰|娟|涛|明|超|秀兰|霞|平|刚|桂英|建国|志强");
    QStringList departments = words("内科|外科|妇产科|儿科|泌尿外科|消化内科|心内科|体检中心|急诊科|肿瘤科");
    QStringList doctors = words("李明|王静|张建华|陈晓燕|刘洋");
    QStringList referrers = words("赵医生|孙医生|周医生|吴医生|郑医生|冯医生|何医生");
    QStringList maleParts = words("肝|胆囊|胰腺|脾|双肾|输尿管|膀胱|前列腺|甲状腺|颈部淋巴结|腹主动脉");
    QStringList femaleParts =
        words("肝|胆囊|胰腺|脾|双肾|输尿管|膀胱|子宫|双侧附件|甲状腺|乳腺|颈部淋巴结|早孕");
    QStringList normal = words("形态大小正常，轮廓清晰，内部回声均匀，未见明显异常回声|"
                               "大小形态正常，边界清楚，回声均匀，CDFI：血流信号未见异常|"
                               "形态规则，结构清晰，未见明显占位性病变");
    QStringList abnormal = words("内可见一强回声光团，大小约1.2×0.8cm，后方伴声影|"
                                 "回声增粗增强，分布欠均匀|"
                                 "内可见一无回声区，大小约2.3×1.9cm，边界清楚，后方回声增强|"
                                 "可见数个低回声结节，较大者约0.9×0.6cm，边界尚清，CDFI：内见少许血流信号");
    QStringList impressions = words("胆囊结石|脂肪肝|肝囊肿|甲状腺结节|右肾积水|子宫肌瘤|前列腺增生");
};

// bounded(n) returns 0 to n-1, so any index it gives is valid for a non-empty list.
QString pick(const QStringList& list, QRandomGenerator& random)
{
    return list.at(int(random.bounded(quint32(list.size()))));
}

} // namespace

bool fillExamDatabase(const QString& fileName, qint64 rows, QString& error, quint32 seed)
{
    // Opening checks the table's columns and triggers, so a file that is not an exam database is
    // refused before anything is written.
    auto exam = ExamDatabase::open(fileName);
    if (!exam) {
        error = exam.error();
        return false;
    }
    SqlDatabase& db = (*exam)->database();

    using namespace ExamColumns;
    // This order fixes the placeholder positions; the bindValue calls below must follow it
    // exactly. ExamColumns::Result is qualified because the using-directive would make a plain
    // Result clash with the ::Result template.
    const std::array<QString, 21> columns = {Name,
                                             Sex,
                                             BirthDate,
                                             ExamDate,
                                             Bed,
                                             Film,
                                             Outpatient,
                                             ExamNo,
                                             Inpatient,
                                             Department,
                                             ExamColumns::Result,
                                             Doctor,
                                             Referrer,
                                             Part,
                                             Findings,
                                             Impression,
                                             Image1,
                                             Image2,
                                             Image3,
                                             Image4,
                                             Fee};
    QStringList names;
    for (const QString& column : columns)
        names.append(quoteIdentifier(column));
    QStringList marks;
    // 21 "?" marks, one for each column.
    marks.fill(QStringLiteral("?"), int(columns.size()));

    // A larger page cache keeps the two indexes in memory while they grow.
    QSqlQuery insert(db.connection());
    ::Result<> ready = db.exec(QStringLiteral("PRAGMA cache_size = -65536"));
    // Each step runs only if the one before it succeeded, and the first error is the one reported.
    if (ready)
        ready = db.transaction();
    if (ready)
        ready =
            db.prepare(insert, QStringLiteral("INSERT INTO echosysset (%1) VALUES (%2)")
                                   .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    if (!ready) {
        error = ready.error();
        return false;
    }

    const Vocabulary v;
    QRandomGenerator random(seed);
    const QVariant null;
    // About 120 exams a working day from 1 January 2000: a million rows span some 23 years.
    QDate day(2000, 1, 1);
    // Starting at zero makes the very first row move the day forward by one or two days.
    int examsToday = 0;
    int yearNumber = 0;
    for (qint64 i = 0; i < rows; ++i) {
        // The post-decrement means a day set to examsToday = 80 holds 81 rows: the row that chose
        // the day plus 80 more. The range 80 to 159 therefore gives 81 to 160 rows a day, about
        // 120 on average.
        if (examsToday-- <= 0) {
            const int previousYear = day.year();
            // A one-in-seven chance of skipping an extra day.
            day = day.addDays(1 + (random.bounded(7) == 0 ? 1 : 0));
            examsToday = 80 + int(random.bounded(80));
            // The exam number restarts each year: reset to 0 here, then incremented to 1 just
            // below.
            if (day.year() != previousYear)
                yearNumber = 0;
        }
        ++yearNumber;
        // Three in ten patients are inpatients, which decides whether bed, inpatient number or
        // outpatient number is filled.
        const bool inpatient = random.bounded(10) < 3;
        const bool female = random.bounded(2) == 0;
        // Ages run from 0 to 89.
        const int age = int(random.bounded(90));

        const QStringList& parts = female ? v.femaleParts : v.maleParts;
        QString partText = pick(parts, random);
        // Up to two more parts are drawn. A part whose text already appears anywhere in partText
        // is skipped, so there are at most three parts.
        const int extraParts = int(random.bounded(3));
        for (int p = 0; p < extraParts; ++p) {
            const QString more = pick(parts, random);
            if (!partText.contains(more))
                partText += QStringLiteral("、") + more;
        }
        // One paragraph per examined part; now and then a long one, as in a detailed report.
        QString findings;
        // Splitting on "、" recovers the parts, so each one gets its own findings paragraph.
        const QStringList examined = partText.split(QStringLiteral("、"));
        for (const QString& part : examined) {
            if (!findings.isEmpty())
                findings += QLatin1Char('\n');
            findings += part + QStringLiteral("：");
            // One row in fifty gets 12 sentences for each part.
            const int sentences = random.bounded(50) == 0 ? 12 : 1;
            for (int s = 0; s < sentences; ++s)
                findings +=
                    pick(random.bounded(4) == 0 ? v.abnormal : v.normal, random) + QStringLiteral("。");
        }
        // Drawn independently of the findings, so a positive result can sit beside normal
        // findings.
        const bool positive = random.bounded(4) == 0;
        // The default impression names only the first examined part.
        QString impression = QStringLiteral(" 1.") + examined.first() + QStringLiteral("未见明显异常。\n");
        if (positive)
            impression = QStringLiteral(" 1.") + pick(v.impressions, random) + QStringLiteral("。\n");

        // Zero to four images. Slots not filled stay as null QVariants and are bound as nulls.
        const int images = int(random.bounded(5));
        QVariant imagePaths[4];
        for (int k = 0; k < images; ++k)
            imagePaths[k] = QStringLiteral("/home/bchao/images/%1%2.bmp")
                                .arg(day.toString(QStringLiteral("yyyyMMdd")))
                                .arg(100000 + yearNumber * 10 + k);

        // c counts placeholder positions: 16 single values, then four images, then the fee, which
        // makes 21.
        int c = 0;
        insert.bindValue(c++, pick(v.surnames, random) + pick(v.given, random));
        insert.bindValue(c++, female ? QStringLiteral("女") : QStringLiteral("男"));
        // One birth date in ten is null; the others are the exam day moved back by the age in
        // years and by up to 364 more days.
        insert.bindValue(
            c++, random.bounded(10) == 0
                     ? null
                     : QVariant(day.addYears(-age).addDays(-int(random.bounded(365))).toString(Qt::ISODate)));
        insert.bindValue(c++, day.toString(Qt::ISODate));
        // Bed numbers 1 to 60, only for inpatients.
        insert.bindValue(c++, inpatient ? QVariant(1 + int(random.bounded(60))) : null);
        insert.bindValue(c++, null); // 片号 is never written by the program
        // Outpatient numbers 100000 to 999999, only for outpatients.
        insert.bindValue(c++, inpatient ? null : QVariant(100000 + int(random.bounded(900000))));
        insert.bindValue(c++, yearNumber);
        // Inpatient numbers 20000 to 99999, only for inpatients.
        insert.bindValue(c++, inpatient ? QVariant(20000 + int(random.bounded(80000))) : null);
        insert.bindValue(c++, random.bounded(5) == 0 ? null : QVariant(pick(v.departments, random)));
        insert.bindValue(c++, positive ? QStringLiteral("阳性") : QStringLiteral("阴性"));
        insert.bindValue(c++, pick(v.doctors, random));
        insert.bindValue(c++, random.bounded(3) == 0 ? null : QVariant(pick(v.referrers, random)));
        insert.bindValue(c++, partText);
        insert.bindValue(c++, findings);
        insert.bindValue(c++, impression);
        for (const QVariant& path : imagePaths)
            insert.bindValue(c++, path);
        // One of five fees, passed through float to match the Single kind of the Fee column.
        insert.bindValue(c++, double(float(std::array{30.0, 45.5, 60.0, 80.0, 120.0}[random.bounded(5)])));
        // Any failed insert rolls back the whole transaction, so no rows from this fill remain.
        if (::Result<> inserted = db.exec(insert); !inserted) {
            error = inserted.error();
            db.rollback();
            return false;
        }
    }
    // Rows become visible only at this commit; if the commit fails, it is rolled back too.
    if (::Result<> committed = db.commit(); !committed) {
        error = committed.error();
        db.rollback();
        return false;
    }
    return true;
}
