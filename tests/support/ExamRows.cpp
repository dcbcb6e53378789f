/*
 * Generates a month of examinations for register book tests inside one transaction. Each row's
 * values come from its index, cycling through fixed lists of names, parts and impressions.
 */
#include "ExamRows.h"

#include "store/ExamDatabase.h"

#include <QDate>
#include <QStringList>

bool writeExamMonth(const QString& path, int rows)
{
    if (!createExamDatabase(path))
        return false;
    const auto opened = ExamDatabase::open(path);
    // All rows are written in one transaction. Any later failure returns false without a commit,
    // so the transaction is left uncommitted.
    if (!opened || !(*opened)->database().transaction())
        return false;
    ExamDatabase* exam = opened->get();
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李小红"), QStringLiteral("王建国"),
                            QStringLiteral("欧阳明")};
    const QStringList parts{QStringLiteral("肝、胆、胰、脾"), QStringLiteral("双肾、输尿管、膀胱"),
                            QStringLiteral("甲状腺")};
    const QStringList impressions{
        QStringLiteral("肝、胆、胰、脾未见明显异常。"),
        QStringLiteral("1.脂肪肝（轻度）。\r\n2.胆囊息肉样病变。"),
        QStringLiteral("甲状腺右叶可见一低回声结节，大小约1.2×0.8cm，边界清，形态规则，内部回声欠均匀，"
                       "周边可见环状血流信号。")};
    using namespace ExamColumns;
    TableCursor& cursor = exam->records();
    for (int i = 0; i < rows; ++i) {
        cursor.addNew();
        // Example for i = 31: the date is 2002-06-02 (31 % 30 = 1), exam number 100031, names[3],
        // the odd-index sex value, birth date 1940-01-01 plus 1147 days, parts[1], impressions[1],
        // and a fee of 40 + 1 × 12.5 = 52.5.
        const std::pair<QString, QVariant> cells[] = {
            {ExamDate, QDate(2002, 6, 1).addDays(i % 30)},
            {ExamNo, 100000 + i},
            {Name, names[i % names.size()]},
            {Sex, i % 2 ? QStringLiteral("女") : QStringLiteral("男")},
            {BirthDate, i % 10 ? QVariant(QDate(1940, 1, 1).addDays(i * 37 % 25000)) : QVariant()},
            {Part, parts[i % parts.size()]},
            {Impression, impressions[i % impressions.size()]},
            {Fee, 40.0f + float(i % 5) * 12.5f},
            {Referrer, QStringLiteral("赵医生")},
        };
        // Null cells are skipped, so the column stays null rather than being set. This applies to
        // the birth date of every tenth row, where i % 10 == 0.
        for (const auto& [column, value] : cells)
            if (!value.isNull() && !cursor.setValue(column, value))
                return false;
        if (!cursor.update())
            return false;
    }
    return exam->database().commit().has_value();
}
