/*
 * Builds the per-test settings file inside the temporary folder and a session over it, the dialogs
 * and the clock, and holds helpers for writing files and typing text.
 */
#include "TestEnvironment.h"

#include "shared/Fonts.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

TestEnvironment::TestEnvironment(const QDateTime& now) : clock(now)
{
    settings = std::make_unique<SettingsStore>(folder.filePath(QStringLiteral("settings.json")));
    // The session is built from *settings, so the store has to exist first.
    session = std::make_unique<Session>(*settings, dialogs, clock);
}

QString TestEnvironment::touch(const QString& fileName, const QByteArray& content) const
{
    QFile file(path(fileName));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return file.fileName();
}

void initTestApplication()
{
    QStandardPaths::setTestModeEnabled(true);
    Fonts::installSongSubstitution();
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
