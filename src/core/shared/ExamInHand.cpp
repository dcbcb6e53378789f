#include "shared/ExamInHand.h"

#include <QtGlobal>

const QString& ExamInHand::picture(int slot) const
{
    Q_ASSERT(slot >= 1 && slot <= kSlots);
    return m_now.pictures[size_t(slot - 1)];
}

namespace
{
// A refused picture is read from no file: a file here of its name may be another's.
QString fileOf(const QString& path, const PictureCache::Fetched& fetched)
{
    return fetched.refused.contains(path) ? QString() : fetched.copies.value(path, path);
}
} // namespace

QString ExamInHand::pictureFile(int slot) const
{
    return fileOf(picture(slot), m_fetched);
}

ReportRecord ExamInHand::withPictureFiles(ReportRecord record) const
{
    for (int slot = 1; slot <= kSlots; ++slot) {
        QString& path = record.imagePath(slot);
        path = fileOf(path, m_fetched);
    }
    return record;
}

QStringList ExamInHand::refusedPictures() const
{
    return PictureCache::refusedLines(QStringList(m_now.pictures.cbegin(), m_now.pictures.cend()),
                                      m_fetched.refused);
}

ReportRecord ExamInHand::recordOf(const Contents& contents, bool withPictures)
{
    ReportRecord record = ReportEntry::recordOf(contents.form);
    if (withPictures) {
        for (int slot = 1; slot <= kSlots; ++slot)
            record.imagePath(slot) = contents.pictures[size_t(slot - 1)];
    }
    return record;
}

bool ExamInHand::sameStored(const Contents& a, const Contents& b, bool withPictures)
{
    // Compared as they would be written: a date box without a date is no date however
    // its mask shows it.
    return a.form.fee == b.form.fee && recordOf(a, withPictures) == recordOf(b, withPictures);
}

ReportRecord ExamInHand::report() const
{
    return recordOf(m_now);
}

std::optional<ReportRecord> ExamInHand::storedReport() const
{
    if (!m_storedRow)
        return std::nullopt;
    return recordOf(m_stored);
}

bool ExamInHand::hasUnsavedChanges() const
{
    return !sameStored(m_now, m_stored);
}

bool ExamInHand::awaitsPatient() const
{
    return !m_storedRow && sameStored(m_now, m_stored, false);
}

void ExamInHand::startNew(const ReportForm& blank)
{
    const ExamPictures kept = awaitsPatient() ? m_now.pictures : ExamPictures{};
    m_stored = Contents{blank, {}, {}};
    m_now = Contents{blank, kept, {}};
    m_storedRow.reset();
    m_unconfirmedRow.reset();
    m_fetched = {};
    emit replaced();
}

void ExamInHand::assignExamNumber(const QString& number)
{
    if (!awaitsPatient() || m_now.form.examNo != m_stored.form.examNo)
        return;
    // Part of the blank report it started as: no change to save.
    m_stored.form.examNo = number;
    m_now.form.examNo = number;
    emit examNumberAssigned();
}

void ExamInHand::reopen(const StoredExam& stored)
{
    m_stored = Contents{stored.form, stored.pictures, stored.study};
    m_now = m_stored;
    m_storedRow = stored.row;
    m_unconfirmedRow.reset();
    m_fetched = stored.fetched;
    emit replaced();
}

void ExamInHand::fillFromEditor(const ReportForm& form)
{
    m_now.form = form;
}

void ExamInHand::setPicture(int slot, const QString& path)
{
    Q_ASSERT(slot >= 1 && slot <= kSlots);
    m_now.pictures[size_t(slot - 1)] = path;
}

void ExamInHand::markSaved(qint64 row, const PictureCache::Held& held)
{
    m_stored = m_now;
    m_storedRow = row;
    m_unconfirmedRow.reset();
    // The copies and refusals found stay: each is bound to the bytes of its path, which
    // the save stored as they were read.
    m_fetched.held = held;
}

void ExamInHand::discardChanges()
{
    m_now = m_stored;
    emit replaced();
}

void ExamInHand::setDicomStudy(const DicomStudy& study)
{
    m_now.study = study;
}

void ExamInHand::setPictureCopies(qint64 row, const PictureCache::Fetched& fetched)
{
    if (m_storedRow == row)
        m_fetched = fetched;
}
