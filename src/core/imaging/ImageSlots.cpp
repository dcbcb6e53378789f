/*
 * Reads and changes the session's picture slots, numbered 1 to kCount: the selection is kept in
 * the session's selectedSlot and the paths in its exam.
 */
#include "imaging/ImageSlots.h"

#include "shared/Session.h"

int ImageSlots::selected() const
{
    return m_session.selectedSlot;
}

const QString& ImageSlots::path(int slot) const
{
    return m_session.exam().picture(slot);
}

QString ImageSlots::file(int slot) const
{
    return m_session.exam().pictureFile(slot);
}

int ImageSlots::nextEmpty(int slot) const
{
    for (int step = 1; step < kCount; ++step) {
        // Wraps past the last slot: with four slots, starting from slot 3 tries 4, 1, 2 and never
        // the slot itself.
        const int candidate = (slot - 1 + step) % kCount + 1;
        if (path(candidate).isEmpty())
            return candidate;
    }
    // 0 lies outside 1..kCount, so it never names a slot.
    return 0;
}

void ImageSlots::select(int slot)
{
    Q_ASSERT(slot >= 1 && slot <= kCount);
    m_session.selectedSlot = slot;
}

void ImageSlots::fill(int slot, const QString& path)
{
    m_session.exam().setPicture(slot, path);
}

void ImageSlots::clearSelected()
{
    fill(selected(), QString());
}

void ImageSlots::clearAll()
{
    select(1);
    for (int slot = 1; slot <= kCount; ++slot)
        fill(slot, QString());
}

QString ImageSlots::caption(const QString& path)
{
    return QStringLiteral("图片\u3000\u3000\u3000") + path;
}
