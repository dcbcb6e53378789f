#include "SaneTestDevice.h"

#include <QFile>

namespace
{
void writeFile(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}
} // namespace

SaneTestDevice::SaneTestDevice()
{
    writeFile(m_folder.filePath(QStringLiteral("dll.conf")), {QStringLiteral("test")});
    configure();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(m_folder.path()));
}

SaneTestDevice::~SaneTestDevice()
{
    qunsetenv("SANE_CONFIG_DIR");
}

void SaneTestDevice::configure(const QStringList& extraLines)
{
    // The test device starts with a solid black picture and, without a stated
    // resolution, a resolution too small for a single pixel.
    writeFile(
        m_folder.filePath(QStringLiteral("test.conf")),
        QStringList{QStringLiteral("test-picture \"Color pattern\""), QStringLiteral("resolution 50.0")} +
            extraLines);
}
