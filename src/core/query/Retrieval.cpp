/*
 * Turns the query window's held rows, a date range and a criterion into the statistics band's
 * texts. retrieve reports the held count first. With a valid range it asks the record set for
 * tallies grouped by stored visit date and fee, skips groups outside the range, and sums the
 * matching rows, positives and fees. With an invalid range it only scans visit dates to tell the
 * user, and it gives figures only when no held row has a valid date.
 */
#include "query/Retrieval.h"

#include "query/ExamRecordSet.h"
#include "query/FigureTexts.h"

#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"

namespace Retrieval
{

namespace
{

QString invalidVisitDateMessage()
{
    return QStringLiteral("所选记录就诊日期格式不正确,将被忽略!");
}

QString invalidRangeMessage()
{
    // QChar(13) is a carriage return, so the pair puts a blank line before the second sentence.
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
    // All gives an empty column, which tallyHeldRows takes as every row matching.
    return {};
}

bool isDateInRange(const QDate& date, const QDate& from, const QDate& to)
{
    return from <= date && date <= to;
}

Result<Outcome> retrieve(const ExamRecordSet& records, const Request& request, UserDialogs& dialogs)
{
    Outcome outcome;
    // Nothing held leaves the band untouched, the total included.
    if (records.heldRows() < 1) {
        outcome.heldNothing = true;
        return outcome;
    }
    outcome.total = FigureTexts::rowCountText(records.heldRows());
    const ColumnSpec visitDate{ExamColumns::ExamDate, ColumnKind::Date, 0};

    // An invalid range stops at the first row in grid order with a valid visit date; the
    // rows before it are told.
    if (!request.from.isValid() || !request.to.isValid()) {
        bool stopped = false;
        const Result<> walked =
            records.scan({ExamColumns::ExamDate}, [&](qint64, const QList<QVariant>& stored) {
                if (storedToValue(visitDate, stored.first()).typeId() != QMetaType::QDate) {
                    dialogs.inform(invalidVisitDateMessage());
                    return true;
                }
                dialogs.inform(invalidRangeMessage());
                stopped = true;
                return false;
            });
        if (!walked)
            return failure(walked.error());
        // Only when every held row has an invalid visit date do zero figures appear: " 0", "无记录"
        // and " 0".
        if (!stopped)
            outcome.figures = Figures{FigureTexts::bandNumberText(0), FigureTexts::positiveRateText(0, 0),
                                      FeeTotal().text()};
        return outcome;
    }

    const Result<QList<ExamRecordSet::Tally>> tallies =
        records.tallyHeldRows(criterionColumn(request.criterion), request.value);
    if (!tallies)
        return failure(tallies.error());
    // A fee counts as the grid shows it: a stored text that is no number ("12.5abc") is 0.
    const ColumnSpec fee{ExamColumns::Fee, ColumnKind::Single, 0};
    qint64 found = 0;
    qint64 positives = 0;
    FeeTotal fees;
    for (const ExamRecordSet::Tally& tally : *tallies) {
        // Every row whose visit date is no date is told, whether it matches or not.
        const QVariant visit = storedToValue(visitDate, tally.visitDate);
        if (visit.typeId() != QMetaType::QDate) {
            // A group of N rows with a bad date tells N times.
            for (qint64 row = 0; row < tally.rows; ++row)
                dialogs.inform(invalidVisitDateMessage());
            continue;
        }
        if (!isDateInRange(visit.toDate(), request.from, request.to))
            continue;
        found += tally.matching;
        positives += tally.positives;
        if (const QVariant value = storedToValue(fee, tally.fee); !value.isNull())
            fees.add(value.toFloat(), tally.matching);
    }
    outcome.figures = Figures{FigureTexts::bandNumberText(double(found)),
                              FigureTexts::positiveRateText(positives, found), fees.text()};
    return outcome;
}

} // namespace Retrieval
