#pragma once

#include "dicom/DicomStudy.h"
#include "editor/ReportEntry.h"
#include "shared/ReportRecord.h"
#include "store/PictureCache.h"

#include <QObject>
#include <array>
#include <optional>

// The four picture paths of an exam, slot 1 first; an empty path is an empty slot.
using ExamPictures = std::array<QString, 4>;

// A stored row as it comes back into the editor ("打开" in the query window).
struct StoredExam {
    ReportForm form;
    ExamPictures pictures;
    qint64 row = 0;   // the row's bookmark
    DicomStudy study; // stored with the row; empty when it has none
    // Where the pictures are read here: copies fetched from the server, pictures refused,
    // and what the server held for them (read with the row, before the fetch).
    PictureCache::Fetched fetched;
};

// The examination in hand: every field the report editor shows (the report's texts, the
// fee, the result and the age box), its four pictures, the stored row it came from and
// its DICOM identity. It is the only copy: the editor shows it and fills it as the doctor
// types, the image window fills its pictures, the query window's 打开 reopens a stored row
// into it, 保存 stores it, the output commands draw it. It changes only through the
// transitions below; windows follow it through replaced().
class ExamInHand final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSlots = 4;

    // The age box is part of it, though never stored and no change of its own.
    const ReportForm& form() const { return m_now.form; }
    // Slot 1..4.
    const QString& picture(int slot) const;
    // The report as it is printed and sent: the form's texts and dates, the result and
    // the pictures as the row stores them.
    ReportRecord report() const;
    // The file read for slot 1..4's picture: its path, or the copy fetched from the
    // server when the path names no file here.
    QString pictureFile(int slot) const;
    // `record` with each picture path that has a fetched copy replaced by that copy: what
    // is drawn and sent.
    ReportRecord withPictureFiles(ReportRecord record) const;
    // The report as its stored row holds it (saved here, or reopened); nothing for an exam
    // never stored.
    std::optional<ReportRecord> storedReport() const;
    // The bookmark of the row the exam was reopened from or last saved to.
    std::optional<qint64> storedRow() const { return m_storedRow; }
    // The row a save wrote when the server stopped answering before it could confirm the
    // commit: the row may or may not exist. Saving again treats it as the exam's own row.
    std::optional<qint64> unconfirmedRow() const { return m_unconfirmedRow; }
    const DicomStudy& dicomStudy() const { return m_now.study; }

    // Something the exam table has not received: a text, a date, the fee, the result or a
    // picture differs from the stored row, or, for an exam never stored, from the blank
    // report it started as.
    bool hasUnsavedChanges() const;
    // Nobody has written this report yet: never stored or reopened, its texts as they
    // started. Pictures captured meanwhile wait for the patient who is then written.
    bool awaitsPatient() const;

    // A new, blank report. The pictures of an exam that awaits its patient stay with it;
    // any other exam's pictures leave the slots (their files stay in the image folder).
    void startNew(const ReportForm& blank);
    // The exam number found free for a new report (see ExamNumbering), taken while nobody
    // has written the report yet and its number is still the blank one.
    void assignExamNumber(const QString& number);
    // A stored row becomes the exam in hand, with the DICOM identity stored with it.
    void reopen(const StoredExam& stored);
    // What the editor shows now.
    void fillFromEditor(const ReportForm& form);
    // A captured or loaded picture in slot 1..4; an empty path empties the slot.
    void setPicture(int slot, const QString& path);
    // The exam as it is now (with the identity set for the row) was written to this row,
    // whose pictures the server now holds as `held` (not kept: a file, or no picture table).
    void markSaved(qint64 row, const PictureCache::Held& held = {});
    // A save wrote this row, but whether its commit reached the server is unknown.
    void markUnconfirmed(qint64 row) { m_unconfirmedRow = row; }
    // The changes are let go: back to the stored row and its identity, or, for an exam
    // never stored, to the blank report it started as, without pictures or DICOM identity.
    void discardChanges();
    // The worklist's study, or the identity a save stored with the row.
    void setDicomStudy(const DicomStudy& study);
    // Where the pictures of the row with this bookmark are read, as a fetch of all of them
    // found (see PictureCache); taken only while that row's exam is in hand.
    void setPictureCopies(qint64 row, const PictureCache::Fetched& fetched);
    // What the server held for the stored row's pictures, as last read: the files here are
    // checked against it without asking the server again.
    const std::optional<PictureCache::Held>& heldPictures() const { return m_fetched.held; }
    // The pictures in hand that cannot be shown, one line each with why (see
    // PictureCache::refusedLines); their places are drawn blank.
    QStringList refusedPictures() const;

signals:
    // Another exam is in hand, or this one went back to what it was: every field and
    // picture may have changed.
    void replaced();
    // Only the exam number changed (assignExamNumber): pictures and captures stay as they are.
    void examNumberAssigned();

private:
    struct Contents {
        ReportForm form;
        ExamPictures pictures;
        DicomStudy study;
    };
    // What a save would write of the contents; the pictures left out when not wanted.
    static ReportRecord recordOf(const Contents& contents, bool withPictures = true);
    static bool sameStored(const Contents& a, const Contents& b, bool withPictures = true);

    Contents m_now;
    // The exam as stored last, or, never stored, the blank report it started as.
    Contents m_stored;
    std::optional<qint64> m_storedRow;
    std::optional<qint64> m_unconfirmedRow;
    // Fetched for the stored row; by the path the row names.
    PictureCache::Fetched m_fetched;
};
