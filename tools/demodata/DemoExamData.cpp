/*
 * Generates a repeatable set of made-up examinations. demoPlanEndingOn turns a row count into a
 * date range. fillExamDatabase opens the database and prepares one INSERT over the columns of
 * examTableColumns in their order. It then writes every row inside a single transaction, drawing
 * each value from a generator seeded by the plan, so the same plan gives the same rows.
 * keptDemoDatabase reuses a file in the temp folder when its row count matches the plan; otherwise
 * it creates and fills the file again.
 */
#include "DemoExamData.h"

#include "store/ExamDatabase.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>
#include <array>
#include <cstdio>

namespace
{

// Sets how many days a plan spans: ceil(rows / 120) days, so 250 rows take 3 days.
constexpr qint64 ExamsPerDay = 120;

// Each list is written as one UTF-8 string, with '|' between the entries.
QStringList words(const char* utf8)
{
    return QString::fromUtf8(utf8).split(QLatin1Char('|'));
}

// The word lists that every made-up field is drawn from; one instance serves a whole fill.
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

QString pick(const QStringList& list, QRandomGenerator& random)
{
    // Draws a uniform index in [0, size) from the shared generator, so every pick advances the
    // seeded sequence.
    return list.at(int(random.bounded(quint32(list.size()))));
}

// One row's values in the table's column order, set by column name.
class RowValues
{
public:
    // Maps each column name to its position in examTableColumns(). This is the same order
    // insertStatement lists the columns in, so positional binding lines up.
    RowValues()
    {
        const QList<ColumnSpec>& columns = examTableColumns();
        for (int i = 0; i < columns.size(); ++i)
            m_position.insert(columns.at(i).name, i);
        m_values.resize(columns.size());
    }
    // Resets every value to an empty QVariant, so a column the next row leaves unset does not keep
    // the previous row's value.
    void clear() { m_values.fill(QVariant()); }
    void set(const QString& column, QVariant value)
    {
        // The name must be one of examTableColumns(); the check runs only in debug builds.
        Q_ASSERT(m_position.contains(column));
        m_values[m_position.value(column)] = std::move(value);
    }
    void bindTo(QSqlQuery& query) const
    {
        // Binds by position, one value for each '?' that insertStatement writes.
        for (int i = 0; i < m_values.size(); ++i)
            query.bindValue(i, m_values.at(i));
    }

private:
    QHash<QString, int> m_position;
    QList<QVariant> m_values;
};

// Produces one placeholder per column. For example, columns a, b and c give "INSERT INTO t (a, b,
// c) VALUES (?, ?, ?)" with quoted names.
QString insertStatement()
{
    QStringList names;
    for (const ColumnSpec& column : examTableColumns())
        names.append(quoteIdentifier(column.name));
    QStringList marks;
    marks.fill(QStringLiteral("?"), names.size());
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoteIdentifier(ExamColumns::Table), names.join(QStringLiteral(", ")),
             marks.join(QStringLiteral(", ")));
}

// Makes up one examination on `day`, the `yearNumber`-th of its year.
void makeRow(RowValues& row, const QDate& day, int yearNumber, const Vocabulary& v, QRandomGenerator& random)
{
    using namespace ExamColumns;
    // About 3 in 10 examinations are inpatients; the rest are outpatients.
    const bool inpatient = random.bounded(10) < 3;
    const bool female = random.bounded(2) == 0;
    const int age = int(random.bounded(90));

    const QStringList& parts = female ? v.femaleParts : v.maleParts;
    QString partText = pick(parts, random);
    // Adds 0 to 2 more parts. The contains test works on substrings, so a part already in the text
    // is not listed twice.
    const int extraParts = int(random.bounded(3));
    for (int p = 0; p < extraParts; ++p) {
        const QString more = pick(parts, random);
        if (!partText.contains(more))
            partText += QStringLiteral("、") + more;
    }
    // One paragraph per examined part; now and then a long one, as in a detailed report.
    QString findings;
    const QStringList examined = partText.split(QStringLiteral("、"));
    for (const QString& part : examined) {
        if (!findings.isEmpty())
            findings += QLatin1Char('\n');
        findings += part + QStringLiteral("：");
        // About 1 part in 50 gets 12 sentences instead of one. Each sentence is abnormal with odds
        // of 1 in 4.
        const int sentences = random.bounded(50) == 0 ? 12 : 1;
        for (int s = 0; s < sentences; ++s)
            findings += pick(random.bounded(4) == 0 ? v.abnormal : v.normal, random) + QStringLiteral("。");
    }
    const bool positive = random.bounded(4) == 0;
    // By default the impression names the first examined part as normal. About 1 in 4 rows are
    // positive and replace it with a drawn diagnosis.
    QString impression = QStringLiteral(" 1.") + examined.first() + QStringLiteral("未见明显异常。\n");
    if (positive)
        impression = QStringLiteral(" 1.") + pick(v.impressions, random) + QStringLiteral("。\n");

    row.clear();
    row.set(Name, pick(v.surnames, random) + pick(v.given, random));
    row.set(Sex, female ? QStringLiteral("女") : QStringLiteral("男"));
    // 9 in 10 rows have a birth date: the exam day minus 0–89 years and 0–364 days.
    if (random.bounded(10) != 0)
        row.set(BirthDate, day.addYears(-age).addDays(-int(random.bounded(365))).toString(Qt::ISODate));
    row.set(ExamDate, day.toString(Qt::ISODate));
    // Inpatients get a bed from 1 to 60 and a number from 20000 to 99999. Outpatients get a number
    // from 100000 to 999999 and leave the other two columns empty.
    if (inpatient) {
        row.set(Bed, 1 + int(random.bounded(60)));
        row.set(Inpatient, 20000 + int(random.bounded(80000)));
    } else {
        row.set(Outpatient, 100000 + int(random.bounded(900000)));
    }
    // Exam numbers count from 1 within each year, as fillExamDatabase resets them.
    row.set(ExamNo, yearNumber);
    if (random.bounded(5) != 0)
        row.set(Department, pick(v.departments, random));
    row.set(ExamColumns::Result, positive ? QStringLiteral("阳性") : QStringLiteral("阴性"));
    row.set(Doctor, pick(v.doctors, random));
    if (random.bounded(3) != 0)
        row.set(Referrer, pick(v.referrers, random));
    row.set(Part, partText);
    row.set(Findings, findings);
    row.set(Impression, impression);
    const QString images[] = {Image1, Image2, Image3, Image4};
    // Fills 0 to 4 of the image columns in order; pictures is at most 4, so k stays inside images.
    // For yearNumber 7, k = 2 gives the file number 100072.
    const int pictures = int(random.bounded(5));
    for (int k = 0; k < pictures; ++k)
        row.set(images[k], QStringLiteral("/home/bchao/images/%1%2.bmp")
                               .arg(day.toString(QStringLiteral("yyyyMMdd")))
                               .arg(100000 + yearNumber * 10 + k));
    row.set(Fee, double(float(std::array{30.0, 45.5, 60.0, 80.0, 120.0}[random.bounded(5)])));
}

} // namespace

DemoDataPlan demoPlanEndingOn(const QDate& lastDay, qint64 rows, quint32 seed)
{
    // At least one day, even for 0 rows. For example, 250 rows ending on lastDay give days 3,
    // starting two days earlier.
    const qint64 days = std::max<qint64>(1, (rows + ExamsPerDay - 1) / ExamsPerDay);
    return {rows, lastDay.addDays(1 - days), lastDay, seed};
}

Result<> fillExamDatabase(const QString& fileName, const DemoDataPlan& plan)
{
    // Rejects the plan before the database is opened or touched.
    if (!plan.firstDay.isValid() || !plan.lastDay.isValid() || plan.firstDay > plan.lastDay)
        return failure(QStringLiteral("演示数据的起止日期无效。"));
    auto exam = ExamDatabase::open(fileName);
    if (!exam)
        return failure(exam.error());
    SqlDatabase& db = (*exam)->database();

    // A larger page cache keeps a file's indexes in memory while they grow.
    QSqlQuery insert(db.connection());
    // Each step runs only if the one before it succeeded. The first failure is returned before any
    // row is written.
    Result<> ready;
    if (db.engine() == SqlEngine::Sqlite)
        ready = db.exec(QStringLiteral("PRAGMA cache_size = -65536"));
    if (ready)
        ready = db.transaction();
    if (ready)
        ready = db.prepare(insert, insertStatement());
    if (!ready)
        return ready;

    const Vocabulary vocabulary;
    QRandomGenerator random(plan.seed);
    RowValues row;
    // The range includes both ends.
    const qint64 days = plan.firstDay.daysTo(plan.lastDay) + 1;
    int year = 0;
    int yearNumber = 0;
    for (qint64 i = 0; i < plan.rows; ++i) {
        // Spreads the rows evenly across the days. With 250 rows over 3 days, i from 0 to 83 falls
        // on the first day, 84 to 166 on the second and 167 to 249 on the third. With 0 rows the
        // loop never runs, so nothing divides by zero.
        const QDate day = plan.firstDay.addDays(i * days / plan.rows);
        // A new calendar year restarts the exam numbers at 1.
        if (day.year() != year) {
            year = day.year();
            yearNumber = 0;
        }
        makeRow(row, day, ++yearNumber, vocabulary, random);
        row.bindTo(insert);
        // A failed insert rolls back the whole transaction, so the file is left with none of the
        // demo rows.
        if (Result<> inserted = db.exec(insert); !inserted) {
            db.rollback();
            return inserted;
        }
    }
    // A failed commit also rolls back, leaving no partial data.
    if (Result<> committed = db.commit(); !committed) {
        db.rollback();
        return committed;
    }
    return {};
}

Result<QString> keptDemoDatabase(const QString& fileName, const DemoDataPlan& plan)
{
    const QString path = QDir::temp().filePath(fileName);
    if (QFile::exists(path)) {
        auto exam = ExamDatabase::open(path);
        // Only the row count is compared, and an unreadable count of -1 never matches. A file of
        // the right size made from another seed or with other dates is still reused.
        if (exam && (*exam)->records().rowCount().value_or(-1) == plan.rows)
            return path;
    }
    // Clears any file that did not qualify, so createExamDatabase starts from nothing.
    QFile::remove(path);
    if (Result<> created = createExamDatabase(path); !created)
        return failure(created.error());
    // Filling can take a while, so a note goes to stderr first.
    std::fprintf(stderr, "generating %lld rows into %s ...\n", static_cast<long long>(plan.rows),
                 qPrintable(path));
    if (Result<> filled = fillExamDatabase(path, plan); !filled)
        return failure(filled.error());
    return path;
}
