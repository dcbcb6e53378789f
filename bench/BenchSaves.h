#pragma once

#include "editor/ReportEntry.h"
#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"

#include <utility>

// What the save benchmarks share: the dialogs a save meets, a stored patient to save
// over, and the report a doctor saves.

// Answers every question with its default button (the duplicate question about the same
// patient: "否", overwrite the row found, so a table keeps its size) and keeps only the
// last text, so a long run does not pile up messages.
class DefaultAnswers final : public UserDialogs
{
public:
    Answer message(const Message& message) override
    {
        last = message.text;
        return message.defaultAnswer;
    }
    std::optional<QString> inputText(const TextRequest&) override { return std::nullopt; }
    QString openFileName(const FileRequest&) override { return {}; }
    QString saveFileName(const FileRequest&) override { return {}; }
    QString existingFolder(const FileRequest&) override { return {}; }
    std::optional<QFont> chooseFont(const QFont&) override { return std::nullopt; }
    bool setupPrinter(QPrinter&) override { return false; }

    QString last;
};

// The exam number and patient of the first stored row with a number: a save of that
// number and patient finds this row, and the question's default overwrites it.
inline std::pair<qint64, QString> firstStoredPatient(const QString& location)
{
    auto exam = ExamDatabase::open(location);
    if (!exam)
        qFatal("cannot open the benchmark database: %s", qPrintable(exam.error()));
    TableCursor& rows = (*exam)->records();
    for (auto step = rows.moveFirst(); step && !rows.atEnd(); step = rows.moveNext()) {
        if (!rows.isNull(ExamColumns::ExamNo))
            return {rows.value(ExamColumns::ExamNo).toLongLong(), rows.value(ExamColumns::Name).toString()};
    }
    qFatal("no exam number in the benchmark database");
}

// A report of a liver and gall bladder examination as a doctor saves it. Its visit day
// lies long before the month the query benchmarks open on, so saves do not change what
// they hold.
inline ReportForm benchReportForm(qint64 examNumber, const QString& patient)
{
    ReportForm form;
    form.patientName = patient;
    form.sex = QStringLiteral("男");
    form.birthDateText = QStringLiteral("1970年05月01日");
    form.examDateText = QStringLiteral("2002年6月9日");
    form.examNo = QString::number(examNumber);
    form.outpatientNo = QStringLiteral("609");
    form.department = QStringLiteral("内科");
    form.examDoctor = QStringLiteral("李明");
    form.examPart = QStringLiteral("肝、胆");
    form.findings = QStringLiteral("肝：肝脏大小正常，包膜光整，肝内回声均匀。\n胆：胆囊大小正常，壁光滑。");
    form.impression = QStringLiteral(" 1.肝胆未见明显异常。\n");
    form.fee = QStringLiteral("30");
    return form;
}
