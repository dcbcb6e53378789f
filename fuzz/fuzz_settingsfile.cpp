// The settings file as the program reads it at start-up: any bytes, read, queried and
// written back (a damaged file is first copied aside).
#include "FuzzInput.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInput::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = FuzzInput::writeFile(FuzzInput::bytes(data, size), ".json");
    {
        SettingsStore store(path);
        (void)store.isEmpty();
        (void)store.isUnreadable();
        (void)store.read(SettingsKeys::Unit);
        (void)store.readSection(SettingsKeys::ExaminingDoctors.section);
        (void)store.write(SettingsKeys::SubTitle, QStringLiteral("超声检查报告单"));
        if (store.read(SettingsKeys::SubTitle) != QStringLiteral("超声检查报告单"))
            __builtin_trap();
    }
    // Copies of unreadable files pile up otherwise.
    const QFileInfo file(path);
    for (const QString& copy : file.dir().entryList({file.fileName() + QStringLiteral(".unreadable-*")}))
        QFile::remove(file.dir().filePath(copy));
    return 0;
}
