#include "SettingsStore.h"

#include "shared/FileReplacement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <sys/stat.h>

// On disk: {"application": "echo", "sections": [{"name": s, "keys": [[k, v], ...]}, ...]}.
// Arrays, not objects, because JSON objects do not keep the creation order of keys.

namespace
{
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath))
{
    m_stamp = stampOnDisk();
    load();
}

QString SettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/echo/settings.json");
}

SettingsStore::FileStamp SettingsStore::stampOnDisk() const
{
    struct stat status;
    if (::stat(QFile::encodeName(m_filePath).constData(), &status) != 0)
        return {};
    return {true, quint64(status.st_ino), qint64(status.st_size),
            qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

void SettingsStore::refresh() const
{
    const FileStamp now = stampOnDisk();
    // A file that went away keeps what was read: the next write puts it back whole.
    if (now == m_stamp || !now.exists)
        return;
    m_stamp = now;
    load();
    for (const Change& pending : m_batch)
        applyInMemory(pending);
}

void SettingsStore::load() const
{
    // An unreadable file leaves what was read before (nothing, at start-up); it is kept
    // as a copy before the next write replaces it.
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_fileUnreadable = true;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_fileUnreadable = true;
        return;
    }
    m_fileUnreadable = false;
    m_sections.clear();
    for (const QJsonValue sectionValue : document.object().value(QStringLiteral("sections")).toArray()) {
        const QJsonObject sectionObject = sectionValue.toObject();
        Section section{sectionObject.value(QStringLiteral("name")).toString(), {}};
        for (const QJsonValue pair : sectionObject.value(QStringLiteral("keys")).toArray()) {
            const QJsonArray keyValue = pair.toArray();
            section.entries.append({keyValue.at(0).toString(), keyValue.at(1).toString()});
        }
        if (!section.name.isEmpty())
            m_sections.append(section);
    }
}
Result<> SettingsStore::keepCopyOfUnreadableFile()
{
    const QString copy = m_filePath + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (!QFile::copy(m_filePath, copy) && !QFile::rename(m_filePath, copy))
        return failure(QStringLiteral("设置文件 %1 无法读取，也无法备份，设置未保存。").arg(m_filePath));
    m_fileUnreadable = false;
    return {};
}

Result<> SettingsStore::save()
{
    if (m_fileUnreadable) {
        if (Result<> kept = keepCopyOfUnreadableFile(); !kept)
            return kept;
    }

    QJsonArray sections;
    for (const Section& section : std::as_const(m_sections)) {
        QJsonArray keys;
        for (const Entry& entry : section.entries)
            keys.append(QJsonArray{entry.first, entry.second});
        sections.append(QJsonObject{{QStringLiteral("name"), section.name}, {QStringLiteral("keys"), keys}});
    }
    const QJsonObject root{{QStringLiteral("application"), QStringLiteral("echo")},
                           {QStringLiteral("sections"), sections}};

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // Every step checked before the rename, so a full disk leaves the old file as it was.
    FileReplacement replacement(m_filePath);
    Result<> written = replacement.create();
    if (written)
        written = replacement.write(QJsonDocument(root).toJson());
    if (written)
        written = replacement.commit();
    if (!written)
        return failure(QStringLiteral("设置无法写入 %1：%2").arg(m_filePath, written.error()));
    m_stamp = stampOnDisk();
    return {};
}

Result<> SettingsStore::change(const Change& change)
{
    refresh();
    if (!applyInMemory(change))
        return {};
    if (m_batchDepth > 0) {
        m_batch.append(change);
        return {};
    }
    return save();
}

Result<> SettingsStore::commitBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth > 0)
        return {};
    if (m_batch.isEmpty())
        return {};
    refresh();
    m_batch.clear();
    return save();
}

const SettingsStore::Section* SettingsStore::findSection(const QString& name) const
{
    for (const Section& section : m_sections)
        if (sameName(section.name, name))
            return &section;
    return nullptr;
}

QString SettingsStore::readSetting(const QString& section, const QString& key) const
{
    refresh();
    if (const Section* found = findSection(section))
        for (const Entry& entry : found->entries)
            if (sameName(entry.first, key))
                return entry.second;
    return {};
}

QList<SettingsStore::Entry> SettingsStore::readSection(const QString& section) const
{
    refresh();
    const Section* found = findSection(section);
    return found ? found->entries : QList<Entry>{};
}

bool SettingsStore::isEmpty() const
{
    refresh();
    return m_sections.isEmpty();
}

bool SettingsStore::isUnreadable() const
{
    refresh();
    return m_fileUnreadable;
}

bool SettingsStore::applyInMemory(const Change& change) const
{
    auto section = std::find_if(m_sections.begin(), m_sections.end(),
                                [&](const Section& s) { return sameName(s.name, change.section); });
    if (!change.value) {
        return section != m_sections.end() &&
               section->entries.removeIf([&](const Entry& e) { return sameName(e.first, change.key); }) > 0;
    }
    if (section == m_sections.end()) {
        m_sections.append({change.section, {}});
        section = std::prev(m_sections.end());
    }
    auto entry = std::find_if(section->entries.begin(), section->entries.end(),
                              [&](const Entry& e) { return sameName(e.first, change.key); });
    if (entry != section->entries.end())
        entry->second = *change.value;
    else
        section->entries.append({change.key, *change.value});
    return true;
}

Result<> SettingsStore::writeSetting(const QString& section, const QString& key, const QString& value)
{
    return change({section, key, value});
}

Result<> SettingsStore::removeSetting(const QString& section, const QString& key)
{
    return change({section, key, std::nullopt});
}
