#include "editor/ReportSaver.h"

#include "dicom/DicomSettings.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/TextRules.h"
#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"
#include "store/PictureTable.h"
#include "store/SettingsStore.h"
#include "store/StudyTable.h"

#include <QDir>
#include <cmath>
#include <limits>

namespace ReportSaver
{

namespace
{

void tellNotSaved(UserDialogs& dialogs, const QString& cause)
{
    dialogs.critical(QStringLiteral("报告没有保存。") + QChar(13) + cause);
}

// A whole-number column takes the number the text begins with, rounded halves to even.
QVariant wholeNumber(const QString& text)
{
    const double value = TextRules::roundHalfEven(TextRules::leadingNumber(text));
    // Far beyond any column's range: let the column's own range check name it.
    if (!(std::fabs(value) < 1e18))
        return QVariant(
            qint64(value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max()));
    return QVariant(qint64(value));
}

// The exam number as the stored column can hold it; nothing when no stored row can
// equal it (a fraction, or beyond the whole-number range).
std::optional<qint64> storableExamNumber(double number)
{
    if (number != std::floor(number) || number < std::numeric_limits<qint32>::min() ||
        number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint64(number);
}

struct Fill {
    QString column;
    QVariant value;
    bool always = false; // written even when its input is empty
    bool given = true;   // the input is not empty
};

struct Dates {
    std::optional<QDate> birth; // nothing when the box holds no digit: unknown
    std::optional<QDate> exam;  // nothing when the box is empty
};

// Where the report goes: a new row, over the first row with the same exam number, or
// nowhere because the doctor cancelled.
enum class Placement { NewRow, Overwrite, Cancelled };

Result<Dates> readDates(const ReportForm& form)
{
    const std::optional<QDate> birthDate = ReportEntry::birthDate(form);
    // An empty box is an unknown birth date (as a reopened row without one shows it); a
    // box begun but not finished is a mistake.
    const bool birthGiven = std::any_of(form.birthDateText.cbegin(), form.birthDateText.cend(),
                                        [](QChar c) { return c.isDigit(); });
    if (!birthDate && birthGiven)
        return failure(QStringLiteral("出生日期“%1”不是完整、有效的日期，请改正后再保存。")
                           .arg(quotedUserText(form.birthDateText)));
    const std::optional<QDate> examDate = ReportEntry::examDate(form);
    if (!examDate && !form.examDateText.isEmpty())
        return failure(QStringLiteral("就诊日期“%1”不是有效的日期。").arg(quotedUserText(form.examDateText)));
    return Dates{birthDate, examDate};
}

// A server connection is kept in the session from one save to the next: connecting
// starts a server process for it (tens of milliseconds), while the save itself takes a
// few. A connection the server dropped meanwhile (a restart) fails the probe and is
// replaced. A file is opened anew for every save: that costs a fraction of a
// millisecond, and a file put back from a backup is never written through an old handle.
Result<std::shared_ptr<ExamDatabase>> openForSaving(Session& session, const QString& location)
{
    std::shared_ptr<ExamDatabase>& kept = session.keptExamDatabase;
    if (kept && kept->database().location() == location.trimmed()) {
        const Result<> probed = kept->database().exec(QStringLiteral("SELECT 1"));
        if (probed)
            return kept;
        // A server that let the probe's deadline pass would let a new login wait as long.
        if (kept->database().serverWentSilent()) {
            kept.reset();
            return failure(probed.error());
        }
    }
    kept.reset();
    Result<std::unique_ptr<ExamDatabase>> opened = ExamDatabase::open(location);
    if (!opened)
        return failure(opened.error());
    std::shared_ptr<ExamDatabase> exam = std::move(*opened);
    if (exam->database().engine() == SqlEngine::PostgreSql)
        kept = exam;
    return exam;
}

// The row the exam counts as its own: the one a save may have written when the server did
// not confirm it, else the one it was saved to or reopened from.
std::optional<TableCursor::Bookmark> ownRowOf(const ExamInHand& inHand)
{
    return inHand.unconfirmedRow() ? inHand.unconfirmedRow() : inHand.storedRow();
}

// The row a save with this exam number meets: the exam's own stored row when it still
// holds that number (否 then rewrites the row this report was saved to or reopened from,
// not an older examination that shares its number), otherwise the first row in table
// order holding it, found through the number's index (the walk's answer without the
// walk); nothing when there is none.
struct Duplicate {
    TableCursor::Bookmark row = 0;
    QString name;
    QVariant visitDate;
};

Result<std::optional<Duplicate>> findDuplicate(TableCursor& rows, const ReportForm& form,
                                               std::optional<TableCursor::Bookmark> ownRow)
{
    const std::optional<qint64> examNumber = storableExamNumber(TextRules::leadingNumber(form.examNo));
    if (!examNumber)
        return std::nullopt;
    const auto found = [&rows] {
        return Duplicate{rows.bookmark(), rows.value(ExamColumns::Name).toString(),
                         rows.value(ExamColumns::ExamDate)};
    };
    if (ownRow) {
        if (Result<> sought = rows.seek(*ownRow); !sought)
            return failure(sought.error());
        if (!rows.atEnd() && rows.bookmark() == *ownRow && !rows.isNull(ExamColumns::ExamNo) &&
            rows.value(ExamColumns::ExamNo).toLongLong() == *examNumber)
            return found();
    }
    if (Result<> sought = rows.findFirst(ExamColumns::ExamNo, *examNumber); !sought)
        return failure(sought.error());
    if (rows.atEnd())
        return std::nullopt;
    return found();
}

// With a duplicate the doctor chooses. The question names that row, and when it is
// another patient's, Enter (the default) saves a new row instead of overwriting it.
Placement askPlacement(const Duplicate& duplicate, const ReportForm& form, UserDialogs& dialogs)
{
    const bool samePatient = duplicate.name.trimmed() == form.patientName.trimmed();
    switch (dialogs.ask(
        duplicateQuestion(duplicate.name, duplicate.visitDate), UserDialogs::Buttons::YesNoCancel,
        samePatient ? UserDialogs::Answer::No : UserDialogs::Answer::Yes, UserDialogs::Icon::Warning)) {
    case UserDialogs::Answer::Cancel:
        return Placement::Cancelled;
    case UserDialogs::Answer::No:
        return Placement::Overwrite;
    default:
        return Placement::NewRow;
    }
}

QList<Fill> rowValues(const ReportForm& form, const ReportRecord& record, const Dates& dates)
{
    const double fee = form.fee.isEmpty() ? 0.0 : TextRules::leadingNumber(form.fee);
    return {
        {ExamColumns::Name, form.patientName, false, !form.patientName.isEmpty()},
        {ExamColumns::Sex, form.sex, false, !form.sex.isEmpty()},
        {ExamColumns::BirthDate, dates.birth ? QVariant(*dates.birth) : QVariant(), true,
         dates.birth.has_value()},
        {ExamColumns::ExamDate, dates.exam.value_or(QDate()), false, dates.exam.has_value()},
        {ExamColumns::Bed, wholeNumber(form.bedNo), false, !form.bedNo.isEmpty()},
        {ExamColumns::ExamNo, wholeNumber(form.examNo), false, !form.examNo.isEmpty()},
        {ExamColumns::Department, form.department, false, !form.department.isEmpty()},
        {ExamColumns::Outpatient, wholeNumber(form.outpatientNo), false, !form.outpatientNo.isEmpty()},
        {ExamColumns::Inpatient, wholeNumber(form.inpatientNo), false, !form.inpatientNo.isEmpty()},
        {ExamColumns::Doctor, form.examDoctor, false, !form.examDoctor.isEmpty()},
        {ExamColumns::Referrer, form.referringDoctor, false, !form.referringDoctor.isEmpty()},
        {ExamColumns::Part, form.examPart, false, !form.examPart.isEmpty()},
        {ExamColumns::Findings, form.findings, false, !form.findings.isEmpty()},
        {ExamColumns::Impression, form.impression, false, !form.impression.isEmpty()},
        {ExamColumns::Fee, fee, true},
        {ExamColumns::Result, record.result, true},
        {ExamColumns::Image1, record.imagePath1, false, !record.imagePath1.isEmpty()},
        {ExamColumns::Image2, record.imagePath2, false, !record.imagePath2.isEmpty()},
        {ExamColumns::Image3, record.imagePath3, false, !record.imagePath3.isEmpty()},
        {ExamColumns::Image4, record.imagePath4, false, !record.imagePath4.isEmpty()},
    };
}

// One statement writes the row; a value the column refuses writes nothing.
Result<> writeRow(TableCursor& rows, Placement placement, const QList<Fill>& fills)
{
    if (placement == Placement::Overwrite) {
        if (Result<> editing = rows.edit(); !editing)
            return editing;
    } else {
        rows.addNew();
    }
    for (const Fill& fill : fills) {
        if (!fill.always && !fill.given)
            continue;
        if (Result<> set = rows.setValue(fill.column, fill.value); !set) {
            rows.cancelUpdate();
            return set;
        }
    }
    return rows.update();
}

// Where workstations may not create tables the report is saved without its DICOM
// identity; the doctor learns why sending will not work yet.
QString identityTableMissing(const QString& cause)
{
    return QStringLiteral("报告已经保存，但数据库中没有检查标识表 echostudy，本工作站也无法建立它：%1\r"
                          "在信息科按说明书（“科室共用的数据库服务器”一节）建立这张表之前，"
                          "报告不能发送到PACS。")
        .arg(cause);
}

// On a server a workstation that may not create tables keeps its pictures to itself until
// IT makes the table; the doctor learns that other rooms will not see them.
QString pictureTableMissing(const QString& cause)
{
    return QStringLiteral("报告已经保存，但图片没有存入数据库服务器：数据库中没有图片表 "
                          "echopicture，本工作站也无法建立它：%1\r"
                          "在信息科按说明书（“科室共用的数据库服务器”一节）建立这张表之前，"
                          "其他工作站打开这份报告时看不到它的图片。")
        .arg(cause);
}

// The pictures the written row names go with it in the save's transaction: a new row, or
// another row overwritten, gets exactly these; the exam's own row keeps those the server
// already holds. What the row holds then, by path.
Result<QHash<QString, QString>> storePictures(const Session& session, SqlDatabase& database,
                                              TableCursor::Bookmark row)
{
    const ExamInHand& inHand = session.exam();
    QList<PictureTable::RowPicture> pictures;
    for (int slot = 1; slot <= ExamInHand::kSlots; ++slot) {
        if (!inHand.picture(slot).isEmpty())
            pictures.append({inHand.picture(slot), inHand.pictureFile(slot)});
    }
    return PictureTable::storeForRow(database, row, pictures, inHand.storedRow() != row,
                                     session.clock().now());
}

// The DICOM identity the written row keeps: the exam's own when it belongs to that row
// (or to no row yet) and to this patient, otherwise a new one; every identifier the
// report's objects need is made now, so every later sending uses the same ones.
Result<DicomStudy> storeIdentity(Session& session, SqlDatabase& database, TableCursor& rows)
{
    const ExamInHand& inHand = session.exam();
    const TableCursor::Bookmark row = rows.lastModified();
    if (Result<> reread = rows.setBookmark(row); !reread)
        return failure(reread.error());
    DicomStudy study = inHand.dicomStudy();
    if (!study.mayGoWith(row, rows.value(ExamColumns::Name).toString()))
        study = {};
    study.complete(inHand.report(), inHand.hasUnsavedChanges(), readDicomSettings(session.settings()).uidRoot,
                   session.clock().now().time());
    if (Result<> written = StudyTable::write(database, rows, study); !written)
        return failure(written.error());
    return study;
}

QString commitUnconfirmed(const QString& cause)
{
    return QStringLiteral(
               "报告可能已经保存，也可能没有保存：%1\r报告仍在编辑窗口中。服务器恢复后请再保存一次，"
               "这样做是安全的：同一份报告会写回同一条记录，不会重复。")
        .arg(cause);
}

} // namespace

QString duplicateQuestion(const QString& storedName, const QVariant& storedVisitDate)
{
    const QString visit = storedVisitDate.typeId() == QMetaType::QDate
                              ? TextRules::reportDateText(storedVisitDate.toDate())
                              : storedVisitDate.toString();
    return QStringLiteral("表中已有B超号相同的记录（姓名：%1，就诊日期：%2），是否作为新记录保存？")
        .arg(quotedUserText(storedName), quotedUserText(visit));
}

bool wroteRow(Outcome outcome)
{
    return outcome == Outcome::Added || outcome == Outcome::Overwritten;
}

Outcome save(Session& session)
{
    UserDialogs& dialogs = session.dialogs();
    ExamInHand& inHand = session.exam();
    const ReportForm form = inHand.form();
    const ReportRecord record = inHand.report();

    const Result<Dates> dates = readDates(form);
    if (!dates) {
        tellNotSaved(dialogs, dates.error());
        return Outcome::NotSaved;
    }

    const QString path = session.settings().read(SettingsKeys::ExamDatabase);
    if (path.isEmpty()) {
        dialogs.ask(QStringLiteral("请设置用于保存的数据库"), UserDialogs::Buttons::OkCancel,
                    UserDialogs::Answer::Ok, UserDialogs::Icon::Critical);
        return Outcome::NotSaved;
    }
    const Result<std::shared_ptr<ExamDatabase>> exam = openForSaving(session, path);
    if (!exam) {
        tellNotSaved(dialogs, exam.error());
        return Outcome::NotSaved;
    }
    TableCursor& rows = (*exam)->records();
    SqlDatabase& database = (*exam)->database();
    const QList<Fill> fills = rowValues(form, record, *dates);

    // A database made before the identity table existed gets it now. A server may not
    // let this workstation create tables: the report is saved all the same.
    const Result<> identityTable = StudyTable::ensure(database);
    if (!identityTable && database.engine() == SqlEngine::Sqlite) {
        tellNotSaved(dialogs, identityTable.error());
        return Outcome::NotSaved;
    }

    // The duplicate look-up and the write share one write-locked transaction, so two
    // copies saving the same number at once cannot both find none. The question is asked
    // with the lock released; when another copy changed the answer meanwhile it is asked
    // again about the row now found.
    // On a server the pictures travel with the report; an older server gets their table
    // now, like the identities' one.
    const bool onServer = database.engine() == SqlEngine::PostgreSql;
    const Result<> pictureTable =
        onServer ? CompanionTables::ensure(database, PictureTable::table()) : Result<>{};

    std::optional<std::pair<Duplicate, Placement>> answered;
    Placement placement = Placement::NewRow;
    for (;;) {
        if (Result<> locked = database.transactionForWriting(ExamColumns::Table); !locked) {
            tellNotSaved(dialogs, locked.error());
            return Outcome::NotSaved;
        }
        const Result<std::optional<Duplicate>> duplicate = findDuplicate(rows, form, ownRowOf(inHand));
        if (!duplicate) {
            (void)database.rollback();
            tellNotSaved(dialogs, duplicate.error());
            return Outcome::NotSaved;
        }
        if (!duplicate->has_value()) {
            placement = Placement::NewRow;
            break;
        }
        // The cursor stands on the row found, the one an overwrite rewrites. The exam's own
        // row, still holding its number and this patient, is saved again without a
        // question; a row of another patient (the editor typed over with the next one)
        // is always asked about.
        if (ownRowOf(inHand) == (*duplicate)->row &&
            (*duplicate)->name.trimmed() == form.patientName.trimmed()) {
            placement = Placement::Overwrite;
            break;
        }
        if (answered && answered->first.row == (*duplicate)->row) {
            placement = answered->second;
            break;
        }
        (void)database.rollback();
        const Placement chosen = askPlacement(**duplicate, form, dialogs);
        if (chosen == Placement::Cancelled)
            return Outcome::Cancelled;
        answered = {**duplicate, chosen};
    }

    Result<> written = writeRow(rows, placement, fills);
    std::optional<DicomStudy> identity;
    if (written && identityTable) {
        Result<DicomStudy> stored = storeIdentity(session, database, rows);
        if (stored)
            identity = std::move(*stored);
        else
            written = failure(stored.error());
    }
    // What the server holds for the row's pictures once it is written: later outputs
    // check the files here against it without asking the server.
    PictureCache::Held heldPictures;
    if (written && onServer && pictureTable) {
        Result<QHash<QString, QString>> stored = storePictures(session, database, rows.lastModified());
        if (stored)
            heldPictures = {true, std::move(*stored)};
        else
            written = failure(stored.error());
    }
    if (written) {
        written = database.commit();
        // The commit was sent, its answer never came: the row may be stored. Saving again
        // finds it as the exam's own row and rewrites it without a question.
        if (!written && database.serverWentSilent()) {
            inHand.markUnconfirmed(rows.lastModified());
            dialogs.critical(commitUnconfirmed(written.error()));
            return Outcome::NotSaved;
        }
    }
    if (!written) {
        (void)database.rollback();
        tellNotSaved(dialogs, written.error());
        return Outcome::NotSaved;
    }
    if (identity)
        inHand.setDicomStudy(*identity);
    inHand.markSaved(rows.lastModified(), heldPictures);
    if (!identity)
        dialogs.warn(identityTableMissing(identityTable.error()));
    if (!pictureTable)
        dialogs.warn(pictureTableMissing(pictureTable.error()));
    return placement == Placement::Overwrite ? Outcome::Overwritten : Outcome::Added;
}

} // namespace ReportSaver
