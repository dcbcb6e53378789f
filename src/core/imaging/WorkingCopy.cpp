/*
 * Holds the picture read from a file, a separate adjusted picture and the channel means, and
 * rewrites the adjusted picture from the untouched source on each apply. rebuild and clear free
 * everything first and both emit changed, whether or not a picture is held afterwards.
 */
#include "imaging/WorkingCopy.h"

#include "imaging/BgrPixels.h"

#include "render/PictureCheck.h"

Result<> WorkingCopy::rebuild(const QString& path)
{
    // Releasing first means a failed read leaves no copy, rather than the previous picture.
    release();
    const Result<> loaded = load(path);
    emit changed();
    return loaded;
}

Result<> WorkingCopy::load(const QString& path)
{
    if (path.isEmpty())
        return {};
    const Result<QImage> image = loadWholePicture(path);
    if (!image)
        return failure(QStringLiteral("无法读取图片“%1”：%2。").arg(path, image.error()));
    m_source = BgrPixels::fromImage(*image);
    // The destination of every apply, made once with the padding bytes of the source.
    m_picture = m_source.copy();
    m_means = BgrPixels::means(m_source);
    return {};
}

void WorkingCopy::clear()
{
    release();
    emit changed();
}

void WorkingCopy::release()
{
    m_source = {};
    m_picture = {};
    m_means = {};
    // Resetting m_adjusted makes isAdjusted report false for a freshly loaded or freed copy.
    m_adjusted = false;
}

WorkingCopy::Info WorkingCopy::info() const
{
    if (isEmpty())
        return {};
    return {m_source.width(), m_source.height(), static_cast<int>(m_source.bytesPerLine()), m_source.depth()};
}

bool WorkingCopy::applyColourBalance(int redOffset, int greenOffset, int blueOffset)
{
    if (isEmpty())
        return false;
    BgrPixels::mapChannels(m_source, m_picture, colourBalanceTables(redOffset, greenOffset, blueOffset));
    m_adjusted = true;
    return true;
}

bool WorkingCopy::applyBrightnessContrast(int brightness, int contrast)
{
    if (isEmpty())
        return false;
    // The brightness tables use the means taken at load, which are those of the file's pixels and
    // not of the adjusted picture.
    BgrPixels::mapChannels(m_source, m_picture, brightnessContrastTables(m_means, brightness, contrast));
    m_adjusted = true;
    return true;
}

bool WorkingCopy::applyGrey(GreyStyle style)
{
    if (isEmpty())
        return false;
    BgrPixels::mapGrey(m_source, m_picture, greyTable(style, m_means));
    m_adjusted = true;
    return true;
}
