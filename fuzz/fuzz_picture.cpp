// Picture files as the report and the image window load them: any bytes as BMP, JPEG or
// PNG, at full size and decoded down to a report cell.
#include "FuzzInput.h"
#include "render/PictureLoader.h"

#include <QImageReader>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInput::startApplication();
    // Far beyond any ultrasound picture; keeps one input from asking for gigabytes.
    QImageReader::setAllocationLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content = FuzzInput::bytes(data, size);
    for (const char* suffix : {".bmp", ".jpg", ".png"}) {
        const QString path = FuzzInput::writeFile(content, suffix);
        (void)loadPicture(path);
        (void)loadPicture(path, QSize(320, 240));
        QFile::remove(path);
    }
    return 0;
}
