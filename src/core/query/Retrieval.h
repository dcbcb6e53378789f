#pragma once

#include "shared/Result.h"

#include <QDate>
#include <QString>
#include <optional>

class ExamRecordSet;
class UserDialogs;

// "检索": counts the rows the query window holds that lie in the date range box's current
// dates and match the chosen criterion, with their positives and the sum of their fees.
namespace Retrieval
{

// Which column the criterion compares, or every row (全部).
enum class Criterion { ReferringDoctor, ExamDoctor, Sex, Department, All };

struct Request {
    QDate from; // invalid when the begin box holds no valid date
    QDate to;   // invalid when the end box holds no valid date
    Criterion criterion = Criterion::All;
    QString value; // compared exactly over the whole text; a null column never matches
};

// The statistics band's texts after a completed retrieval.
struct Figures {
    QString found;    // 搜索到的记录数
    QString rate;     // 阳性率
    QString feeTotal; // 金额
};

struct Outcome {
    // Nothing held: nothing changes.
    bool heldNothing = false;
    QString total; // 总记录数
    // Absent when the scan stopped on an invalid date range: only the total changes.
    std::optional<Figures> figures;
};

// The column the criterion reads; empty for All.
QString criterionColumn(Criterion criterion);

// True when from <= date <= to at day level (both ends included; a from after to admits nothing).
bool isDateInRange(const QDate& date, const QDate& from, const QDate& to);

// The retrieval over the held rows. A row whose visit date is no valid date is told
// ("所选记录就诊日期格式不正确,将被忽略!") once and not counted; an invalid date range stops
// at the first row in grid order with a valid date and says so. A failing read of the
// database ends it with its reason. The grid and its current row are left alone.
Result<Outcome> retrieve(const ExamRecordSet& records, const Request& request, UserDialogs& dialogs);

} // namespace Retrieval
