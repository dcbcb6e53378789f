#include "imaging/ImageSlots.h"

#include "shared/Session.h"

int ImageSlots::selected() const
{
    return m_session.selectedSlot;
}

const QString& ImageSlots::path(int slot) const
{
    return m_session.currentReport.imagePath(slot);
}

void ImageSlots::select(int slot)
{
    Q_ASSERT(slot >= 1 && slot <= kCount);
    m_session.selectedSlot = slot;
}

void ImageSlots::fill(int slot, const QString& path)
{
    m_session.currentReport.imagePath(slot) = path;
    m_session.slotsHoldSavedRecord = false;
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
