#pragma once

#include "FixedClock.h"
#include "ScriptedDialogs.h"
#include "shared/Session.h"
#include "store/SettingsStore.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>

// What one test needs to build windows: a temporary folder holding the settings file
// and any databases, scripted dialogs, a fixed clock and a session over them.
struct TestEnvironment {
    explicit TestEnvironment(const QDateTime& now = QDateTime(QDate(2002, 6, 9), QTime(10, 0)));

    QString path(const QString& fileName) const { return folder.filePath(fileName); }
    // A real file of the given name in the temporary folder.
    QString touch(const QString& fileName, const QByteArray& content = "x") const;

    QTemporaryDir folder;
    std::unique_ptr<SettingsStore> settings;
    ScriptedDialogs dialogs;
    FixedClock clock;
    std::unique_ptr<Session> session;
};

// Song-font substitution and Chinese shapes, as main() sets them up.
void initTestApplication();

class QWidget;
// Types any text, Chinese included (QTest::keyClicks takes Latin-1 only), one key
// event per character.
void typeText(QWidget* widget, const QString& text);

// The child of `parent` with this object name. A missing one ends the test run with its
// name: a test never goes on with a null pointer.
template <typename T> T* child(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}
