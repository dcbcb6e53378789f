#pragma once

#include "imaging/AdjustmentRules.h"
#include "shared/Result.h"

#include <QImage>
#include <QObject>
#include <QString>

// The working copy of the selected slot's picture, one for the whole program: the
// file's pixels as read at the last rebuild, the adjusted picture that each apply
// writes and the channel means. Every apply starts again from the file's pixels, so
// adjustments never accumulate; nothing here writes to the file.
class WorkingCopy final : public QObject
{
    Q_OBJECT
public:
    // The shape of the held picture; all zero when there is none.
    struct Info {
        int width = 0;
        int height = 0;
        int bytesPerRow = 0;
        int bitsPerPixel = 0;
    };

    using QObject::QObject;

    // Frees the copy held, then reads the picture file (BMP, JPEG, PNG, ...) into rows of
    // blue, green, red bytes padded to four bytes and takes the channel means. An empty
    // path leaves no copy; a file that cannot be read leaves none and says why.
    Result<> rebuild(const QString& path);
    // Frees the copy; freeing when nothing is held does nothing.
    void clear();

    bool isEmpty() const { return m_source.isNull(); }
    Info info() const;
    // The file's pixels as read at the last rebuild.
    const QImage& sourcePixels() const { return m_source; }
    // The picture after the last apply (the file's pixels before the first).
    const QImage& picture() const { return m_picture; }
    const ChannelMeans& means() const { return m_means; }
    // Whether an apply has changed the picture since the last rebuild.
    bool isAdjusted() const { return m_adjusted; }

    // Each apply writes the adjusted picture and returns true; without a copy it
    // changes nothing and returns false.
    bool applyColourBalance(int redOffset, int greenOffset, int blueOffset);
    bool applyBrightnessContrast(int brightness, int contrast);
    bool applyGrey(GreyStyle style);

signals:
    // After every rebuild and every freeing: the means may have changed.
    void changed();

private:
    Result<> load(const QString& path);
    void release();

    QImage m_source;
    QImage m_picture;
    ChannelMeans m_means;
    bool m_adjusted = false;
};
