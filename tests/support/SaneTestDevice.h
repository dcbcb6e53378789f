#pragma once

#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

// SANE's own test device, configured in a temporary folder of this test program:
// SANE_CONFIG_DIR points there, nothing under /etc is read. Make one before the first
// capture source of the program (SANE keeps the folder it first reads).
class SaneTestDevice
{
public:
    SaneTestDevice();
    ~SaneTestDevice();

    // The device's start values: the colour pattern at 50 dpi, then `extraLines` of
    // test.conf (three-pass frames, slow reads, ...). Takes effect for the next capture
    // source made.
    void configure(const QStringList& extraLines = {});

    static QString deviceName() { return QStringLiteral("test:0"); }
    // What the device delivers over its whole scan area: 200 mm square at 50 dpi is
    // 393.7 pixels, of which it sends the whole ones.
    static QSize pictureSize() { return QSize(393, 393); }

private:
    QTemporaryDir m_folder;
};
