/*
 * Checks the image folder, encodes the picture as a 24-bit BMP and writes it under a capture-style
 * name. The first step that fails returns its error, and the later steps do not run.
 */
#include "imaging/NewPictureFile.h"

#include "imaging/BmpFile.h"
#include "imaging/CaptureFiles.h"

Result<QString> saveAsNewPicture(const QImage& picture, const QString& imageFolder, const QDateTime& moment)
{
    if (const Result<> folder = CaptureFiles::checkFolder(imageFolder, QStringLiteral("调整后的图片"));
        !folder)
        return failure(folder.error());
    const Result<QByteArray> content = encodeBmp24(picture);
    if (!content)
        return failure(content.error());
    return CaptureFiles::writeNewFile(imageFolder, CaptureFiles::baseName(moment), *content);
}
