/*
 * Acquires one picture, encodes it as a BMP and writes it to a new file, returning the picture
 * together with its path; each step that fails adds a sentence saying what was not done.
 */
#include "imaging/CaptureToFile.h"

#include "imaging/BmpFile.h"
#include "imaging/CaptureFiles.h"

Result<CapturedPicture> captureToFile(CaptureSource& source, const CaptureRequest& request,
                                      const CaptureSource::Progress& progress,
                                      const std::atomic_bool& cancelled)
{
    Result<QImage> picture = source.acquire(request.device, progress, cancelled);
    if (!picture)
        return failure(QStringLiteral("没有采集到新图片：") + picture.error() + QStringLiteral("。"));
    const Result<QByteArray> file = encodeBmp24(*picture);
    // An encoding failure skips the write and passes its message on through the same failure path.
    const Result<QString> path = file ? CaptureFiles::writeNewFile(request.folder, request.baseName, *file)
                                      : Result<QString>(failure(file.error()));
    if (!path)
        return failure(path.error() + QStringLiteral("\r采集到的图片没有保存，图片框保持原样。"));
    return CapturedPicture{std::move(*picture), *path};
}
