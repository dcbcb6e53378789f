#pragma once

#include "shared/Result.h"
#include "store/SettingsKeys.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

// The per-user settings of application `echo`: section -> key -> text.
// Section and key names compare without letter case; a section's keys come back in
// the order they were first created. Every change is written to disk at once and
// atomically (temporary file, then rename), so a crash never leaves half a store.
// The file is read again whenever another copy of the program has rewritten it since
// (before every read and write), so each copy changes only the keys it writes.
// Every write this copy makes is announced (changed()), so windows that show what a
// setting switches on follow it at once.
class SettingsStore final : public QObject
{
    Q_OBJECT
public:
    using Entry = std::pair<QString, QString>;

    explicit SettingsStore(QString filePath);

    // ~/.config/echo/settings.json (or the XDG configuration folder's equivalent).
    static QString defaultFilePath();

    QString readSetting(const QString& section, const QString& key) const;
    // A failure when the store could not be written.
    Result<> writeSetting(const QString& section, const QString& key, const QString& value);
    Result<> removeSetting(const QString& section, const QString& key);
    QList<Entry> readSection(const QString& section) const;

    // The same through the one table of keys (SettingsKeys).
    QString read(const SettingKey& setting) const { return readSetting(setting.section, setting.key); }
    Result<> write(const SettingKey& setting, const QString& value)
    {
        return writeSetting(setting.section, setting.key, value);
    }
    Result<> remove(const SettingKey& setting) { return removeSetting(setting.section, setting.key); }

    // True when the store holds nothing at all for application `echo`.
    bool isEmpty() const;
    // True when the file is there but could not be read (damaged, not ours, not an
    // ordinary file, too large): it reads as empty and is kept as a copy (or, when it is
    // no ordinary file, moved aside) before the first write.
    bool isUnreadable() const;
    // Why the file could not be read; empty when it could.
    QString unreadableReason() const;

    // The longest value the store keeps; longer ones are refused on writing and make a
    // file unreadable, since no window could show them.
    static constexpr qsizetype MaxValueLength = 10000;
    // A larger file is not read at all: even 10^5 list names take a few megabytes.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    QString filePath() const { return m_filePath; }

    // What the store holds at one moment, kept by a window when it shows the settings:
    // a batch begun with it writes only the values that differ from it (see SettingsBatch).
    class Snapshot;
    Snapshot snapshot() const;

signals:
    // This copy wrote the file: a value or a batch of them.
    void changed();

private:
    friend class SettingsBatch;

    // One section's keys in creation order, found through a hash so that storing a long
    // name list stays linear. A removed key leaves a gap until gaps fill half the list.
    struct Section {
        explicit Section(QString sectionName) : name(std::move(sectionName)) {}

        QString name;

        const QString* value(const QString& key) const;
        void set(const QString& key, const QString& value);
        // False when the key is not stored.
        bool remove(const QString& key);
        QList<Entry> entries() const;

    private:
        void closeGaps();

        QList<std::optional<Entry>> m_slots;
        QHash<QString, qsizetype> m_positions; // case-folded key -> index in m_slots
        qsizetype m_gaps = 0;
    };
    // One write (a value) or removal (none) of a batch, replayed when the file is read again.
    struct Change {
        QString section;
        QString key;
        std::optional<QString> value;
    };
    // What identifies one version of the file on disk.
    struct FileStamp {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

    FileStamp stampOnDisk() const;
    // Reads the file when it is no longer the version this store read or wrote last;
    // a batch's changes are applied again on top.
    void refresh() const;
    void load() const;
    // The sections of a file's text; a failure naming what is wrong with it.
    static Result<QList<Section>> parse(const QByteArray& text);
    // False when the change changed nothing (removing a key that is not stored).
    bool applyInMemory(const Change& change) const;
    Result<> change(const Change& change);
    // A refused value inside a batch fails the whole batch.
    Result<> refuse(const QString& reason);
    Result<> save();
    Result<> keepCopyOfUnreadableFile();
    void beginBatch(const Snapshot* shown);
    // The outermost end writes when every change was accepted and `commit` is set;
    // otherwise the batch's changes are dropped and the file's content comes back.
    Result<> endBatch(bool commit);
    // True when the window that began the batch showed this value already.
    bool wasShown(const Change& change) const;
    static const Section* findSection(const QList<Section>& sections, const QString& name);
    const Section* findSection(const QString& name) const { return findSection(m_sections, name); }

    QString m_filePath;
    // What the file held when last read or written (a read may bring it up to date).
    mutable QList<Section> m_sections;
    mutable QString m_unreadableReason; // empty while the file reads well
    mutable FileStamp m_stamp;
    int m_batchDepth = 0;
    QList<Change> m_batch;
    QString m_batchFailure;                     // the first refusal inside the batch
    QList<Section> m_beforeBatch;               // what the store held when the batch began
    std::optional<QList<Section>> m_batchShown; // what the window writing the batch showed
};

class SettingsStore::Snapshot
{
    friend class SettingsStore;
    QList<Section> m_sections;
};

// Groups the writes and removals of one command into a single atomic disk write: while
// the batch lives they change the store in memory and succeed; commit() writes once and
// fails when it cannot. All or nothing: when a value was refused inside the batch, or the
// batch ends without commit(), nothing is written and the store reads as the file again.
// Batches nest: the outermost one writes.
//
// A batch begun with the snapshot a window took when it showed the settings writes only
// what the window changed: a value equal to the one it showed (a missing key showed as
// empty) is left as the file holds it now, so another copy's change to it survives.
class SettingsBatch final
{
public:
    explicit SettingsBatch(SettingsStore& store) : m_store(store) { m_store.beginBatch(nullptr); }
    SettingsBatch(SettingsStore& store, const SettingsStore::Snapshot& shown) : m_store(store)
    {
        m_store.beginBatch(&shown);
    }
    ~SettingsBatch()
    {
        if (!m_ended)
            (void)m_store.endBatch(false);
    }
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

    Result<> commit()
    {
        m_ended = true;
        return m_store.endBatch(true);
    }

private:
    SettingsStore& m_store;
    bool m_ended = false;
};
