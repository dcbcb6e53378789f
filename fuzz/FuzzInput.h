#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace FuzzInput
{

// The fuzzer's bytes, without a copy.
inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A file the readers under test open by name: one per process, rewritten for each input.
inline QString writeFile(const QByteArray& content, const char* suffix)
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("echo-fuzz-%1%2").arg(::getpid()).arg(QLatin1String(suffix)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Qt's plugins (picture formats) and locale need an application object.
inline void startApplication()
{
    static int argc = 1;
    static char name[] = "echo-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

} // namespace FuzzInput
