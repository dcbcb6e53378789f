#include "query/Retrieval.h"

#include "query/ExamRecordSet.h"
#include "query/FigureTexts.h"

#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"

namespace Retrieval
{

namespace
{

const QString Positive = QStringLiteral("阳性");

QString invalidVisitDateMessage()
{
    return QStringLiteral("所选记录就诊日期格式不正确,将被忽略!");
}

QString invalidRangeMessage()
{
    return QStringLiteral("搜索时间范围的日期格式不正确,将停止搜索！") + QChar(13) + QChar(13) +
           QStringLiteral("请重新设定！");
}

} // namespace

QString criterionColumn(Criterion criterion)
{
    switch (criterion) {
    case Criterion::ReferringDoctor:
        return ExamColumns::Referrer;
    case Criterion::ExamDoctor:
        return ExamColumns::Doctor;
    case Criterion::Sex:
        return ExamColumns::Sex;
    case Criterion::Department:
        return ExamColumns::Department;
    case Criterion::All:
        break;
    }
    return {};
}

bool isDateInRange(const QDate& date, const QDate& from, const QDate& to)
{
    return from <= date && date <= to;
}

Result<Outcome> retrieve(const ExamRecordSet& records, const Request& request, UserDialogs& dialogs)
{
    Outcome outcome;
    if (records.heldRows() < 1) {
        outcome.heldNothing = true;
        return outcome;
    }
    outcome.total = FigureTexts::rowCountText(records.heldRows());

    const ColumnSpec visitDate{ExamColumns::ExamDate, ColumnKind::Date, 0};
    const QString criterion = criterionColumn(request.criterion);
    QStringList columns{ExamColumns::ExamDate, ExamColumns::Result, ExamColumns::Fee};
    if (!criterion.isEmpty())
        columns.append(criterion);
    const bool rangeValid = request.from.isValid() && request.to.isValid();
    bool stopped = false;
    qint64 found = 0;
    qint64 positives = 0;
    FeeTotal fees;
    const Result<> scanned = records.scan(columns, [&](qint64, const QList<QVariant>& stored) {
        const QVariant visit = storedToValue(visitDate, stored.at(0));
        if (visit.typeId() != QMetaType::QDate) {
            dialogs.inform(invalidVisitDateMessage());
            return true;
        }
        if (!rangeValid) {
            dialogs.inform(invalidRangeMessage());
            stopped = true;
            return false;
        }
        if (!isDateInRange(visit.toDate(), request.from, request.to))
            return true;
        if (!criterion.isEmpty() && (stored.at(3).isNull() || stored.at(3).toString() != request.value))
            return true;
        ++found;
        if (!stored.at(1).isNull() && stored.at(1).toString() == Positive)
            ++positives;
        fees.add(stored.at(2));
        return true;
    });
    if (!scanned)
        return failure(scanned.error());
    if (!stopped)
        outcome.figures = Figures{FigureTexts::bandNumberText(double(found)),
                                  FigureTexts::positiveRateText(positives, found), fees.text()};
    return outcome;
}

} // namespace Retrieval
