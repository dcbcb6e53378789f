/*
 * Maps slot numbers 1..4 onto the four image path fields; the const overload reuses the non-const
 * one.
 */
#include "ReportRecord.h"

#include <QtGlobal>

QString& ReportRecord::imagePath(int slot)
{
    Q_ASSERT(slot >= 1 && slot <= 4);
    switch (slot) {
    case 1:
        return imagePath1;
    case 2:
        return imagePath2;
    case 3:
        return imagePath3;
    // Once the assertion is compiled out, any slot other than 1..3 lands here.
    default:
        return imagePath4;
    }
}

const QString& ReportRecord::imagePath(int slot) const
{
    return const_cast<ReportRecord*>(this)->imagePath(slot);
}
