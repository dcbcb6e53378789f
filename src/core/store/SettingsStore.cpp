#include "SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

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
    load();
}

QString SettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/echo/settings.json");
}

void SettingsStore::load()
{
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
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit())
        return failure(QStringLiteral("设置无法写入 %1：%2").arg(m_filePath, file.errorString()));
    return {};
}

Result<> SettingsStore::changed()
{
    if (m_batchDepth > 0) {
        m_batchChanged = true;
        return {};
    }
    return save();
}

Result<> SettingsStore::commitBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth > 0)
        return {};
    const bool write = m_batchChanged;
    m_batchChanged = false;
    if (!write)
        return {};
    return save();
}

SettingsStore::Section* SettingsStore::findSection(const QString& name)
{
    for (Section& section : m_sections)
        if (sameName(section.name, name))
            return &section;
    return nullptr;
}

const SettingsStore::Section* SettingsStore::findSection(const QString& name) const
{
    return const_cast<SettingsStore*>(this)->findSection(name);
}

QString SettingsStore::readSetting(const QString& section, const QString& key) const
{
    if (const Section* found = findSection(section))
        for (const Entry& entry : found->entries)
            if (sameName(entry.first, key))
                return entry.second;
    return {};
}

Result<> SettingsStore::writeSetting(const QString& section, const QString& key, const QString& value)
{
    Section* found = findSection(section);
    if (!found) {
        m_sections.append({section, {}});
        found = &m_sections.last();
    }
    auto entry = std::find_if(found->entries.begin(), found->entries.end(),
                              [&](const Entry& e) { return sameName(e.first, key); });
    if (entry != found->entries.end())
        entry->second = value;
    else
        found->entries.append({key, value});
    return changed();
}

Result<> SettingsStore::removeSetting(const QString& section, const QString& key)
{
    Section* found = findSection(section);
    if (!found)
        return {};
    const auto removed = found->entries.removeIf([&](const Entry& e) { return sameName(e.first, key); });
    if (removed == 0)
        return {};
    return changed();
}

QList<SettingsStore::Entry> SettingsStore::readSection(const QString& section) const
{
    const Section* found = findSection(section);
    return found ? found->entries : QList<Entry>{};
}
