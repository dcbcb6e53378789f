#pragma once

#include "store/SettingsKeys.h"

#include <QList>
#include <QString>
#include <utility>

// The per-user settings of application `echo`: section -> key -> text.
// Section and key names compare without letter case; a section's keys come back in
// the order they were first created. Every change is written to disk at once and
// atomically (temporary file, then rename), so a crash never leaves half a store.
class SettingsStore
{
public:
    using Entry = std::pair<QString, QString>;

    explicit SettingsStore(QString filePath);

    // ~/.config/echo/settings.json (or the XDG configuration folder's equivalent).
    static QString defaultFilePath();

    QString readSetting(const QString& section, const QString& key) const;
    // False when the store could not be written; lastError() says why.
    bool writeSetting(const QString& section, const QString& key, const QString& value);
    bool removeSetting(const QString& section, const QString& key);
    QList<Entry> readSection(const QString& section) const;

    // The same through the one table of keys (SettingsKeys).
    QString read(const SettingKey& setting) const { return readSetting(setting.section, setting.key); }
    bool write(const SettingKey& setting, const QString& value)
    {
        return writeSetting(setting.section, setting.key, value);
    }
    bool remove(const SettingKey& setting) { return removeSetting(setting.section, setting.key); }

    // Groups the writes and removals of one command into a single atomic disk write:
    // between the two calls they change the store in memory and return true;
    // commitBatch() writes once and returns false (with lastError()) when it cannot.
    void beginBatch() { ++m_batchDepth; }
    bool commitBatch();

    // True when the store holds nothing at all for application `echo`.
    bool isEmpty() const { return m_sections.isEmpty(); }
    QString filePath() const { return m_filePath; }
    QString lastError() const { return m_lastError; }

private:
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    void load();
    bool save();
    bool changed();
    bool keepCopyOfUnreadableFile();
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QString m_filePath;
    QList<Section> m_sections;
    bool m_fileUnreadable = false;
    int m_batchDepth = 0;
    bool m_batchChanged = false;
    QString m_lastError;
};
