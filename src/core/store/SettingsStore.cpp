/*
 * Keeps the settings in memory as ordered sections and mirrors them to one JSON file. Every public
 * read or write first calls refresh(), which compares the file's inode, size and modification time
 * with the stamp taken at the last read or write, and reloads only when they differ. A change is
 * applied in memory, then either saved at once or queued while a batch is open. The outermost
 * endBatch() either saves once or restores the pre-batch sections. A file that fails to parse
 * leaves a reason behind, so the next save first copies it aside.
 */
#include "SettingsStore.h"

#include "shared/FailureCause.h"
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
// Section names match without letter case, here and in applyInMemory; keys match through case
// folding inside Section.
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

// The stamp is taken before loading, so a rewrite that lands between the stat and the read leaves
// an older stamp, and the next refresh reads the file again.
SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath))
{
    // At start-up: what an interrupted write of an earlier run left beside the file goes.
    FileReplacement::removeStaleParts(QFileInfo(m_filePath).absolutePath());
    m_stamp = stampOnDisk();
    load();
}

QString SettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/echo/settings.json");
}

// The inode catches a replacement by rename even when size and time are equal. The time is in
// nanoseconds: 5 s and 3 ns give 5000000003. A file that cannot be stat'ed yields the default
// stamp, with exists false.
SettingsStore::FileStamp SettingsStore::stampOnDisk() const
{
    struct stat status;
    if (::stat(QFile::encodeName(m_filePath).constData(), &status) != 0)
        return {};
    return {true, quint64(status.st_ino), qint64(status.st_size),
            qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// Reloading replaces m_sections with the file's content, so the queued batch changes are replayed
// on top to keep this copy's pending edits.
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

// Every failure returns before m_sections is touched. A missing file sets no reason: only a file
// that exists but cannot be used is counted as unreadable.
void SettingsStore::load() const
{
    // An unreadable file leaves what was read before (nothing, at start-up); it is kept
    // as a copy before the next write replaces it.
    struct stat status;
    if (::stat(QFile::encodeName(m_filePath).constData(), &status) != 0)
        return;
    // A FIFO would block the start and a device such as /dev/zero never ends.
    if (!S_ISREG(status.st_mode)) {
        m_unreadableReason = QStringLiteral("不是普通文件");
        return;
    }
    if (status.st_size > MaxFileBytes) {
        m_unreadableReason = QStringLiteral("文件过大");
        return;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadableReason = readableCause(file.errorString());
        return;
    }
    // Read as much as the opened file holds: asking for the whole limit would make Qt set
    // aside 64 MiB for every read of a file of a few hundred bytes.
    Result<QList<Section>> sections = parse(file.read(qMin(file.size(), MaxFileBytes)));
    if (!sections) {
        m_unreadableReason = sections.error();
        return;
    }
    m_unreadableReason.clear();
    m_sections = std::move(*sections);
}

// Any malformed pair or section fails the whole file rather than loading part of it. A root that
// is not an object reads as an empty object and fails the application check. Sections with an
// empty name are dropped. A key repeated within a section keeps its first position and its last
// value.
Result<QList<SettingsStore::Section>> SettingsStore::parse(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return failure(QStringLiteral("不是有效的设置文件"));
    const QJsonObject root = document.object();
    const auto wrongShape = [] { return failure(QStringLiteral("不是本程序的设置文件")); };
    if (root.value(QStringLiteral("application")) != QStringLiteral("echo") ||
        !root.value(QStringLiteral("sections")).isArray())
        return wrongShape();
    QList<Section> sections;
    for (const QJsonValue sectionValue : root.value(QStringLiteral("sections")).toArray()) {
        const QJsonObject sectionObject = sectionValue.toObject();
        const QJsonValue name = sectionObject.value(QStringLiteral("name"));
        const QJsonValue keys = sectionObject.value(QStringLiteral("keys"));
        if (!name.isString() || !keys.isArray())
            return wrongShape();
        Section section(name.toString());
        for (const QJsonValue pair : keys.toArray()) {
            const QJsonArray keyValue = pair.toArray();
            if (keyValue.size() != 2 || !keyValue.at(0).isString() || !keyValue.at(1).isString())
                return wrongShape();
            if (keyValue.at(1).toString().size() > MaxValueLength)
                return failure(QStringLiteral("其中的设置值过长"));
            section.set(keyValue.at(0).toString(), keyValue.at(1).toString());
        }
        if (!section.name.isEmpty())
            sections.append(section);
    }
    return sections;
}
// Clearing the reason means later saves do not copy the file again. A copy or move that fails
// leaves the reason set, so save refuses every time.
Result<> SettingsStore::keepCopyOfUnreadableFile()
{
    const QString copy = m_filePath + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // What is no ordinary file cannot be copied (a FIFO blocks, a device never ends): it
    // is moved aside instead.
    const bool ordinary = QFileInfo(m_filePath).isFile();
    // An ordinary file is copied; a rename is tried when the copy fails or the path is not an
    // ordinary file.
    if (!(ordinary && QFile::copy(m_filePath, copy)) && !QFile::rename(m_filePath, copy))
        return failure(QStringLiteral("设置文件 %1 无法读取，也无法备份，设置未保存。").arg(m_filePath));
    m_unreadableReason.clear();
    return {};
}

// The whole in-memory content is written, not just the changed key, because refresh has merged the
// file's newest content in beforehand.
Result<> SettingsStore::save()
{
    if (!m_unreadableReason.isEmpty()) {
        if (Result<> kept = keepCopyOfUnreadableFile(); !kept)
            return kept;
    }

    QJsonArray sections;
    for (const Section& section : std::as_const(m_sections)) {
        QJsonArray keys;
        for (const Entry& entry : section.entries())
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
    // The stamp is updated after the commit, so this copy's own write does not count as a foreign
    // change at the next refresh.
    m_stamp = stampOnDisk();
    emit changed();
    return {};
}

// refresh comes first, so the change lands on top of whatever another copy last wrote. Removing a
// key that is not stored neither saves nor emits changed().
Result<> SettingsStore::change(const Change& change)
{
    refresh();
    if (m_batchDepth > 0 && wasShown(change))
        return {};
    if (!applyInMemory(change))
        return {};
    if (m_batchDepth > 0) {
        m_batch.append(change);
        return {};
    }
    return save();
}

// Only the first refusal inside a batch is kept; endBatch reports it.
Result<> SettingsStore::refuse(const QString& reason)
{
    if (m_batchDepth > 0 && m_batchFailure.isEmpty())
        m_batchFailure = reason;
    return failure(reason);
}

// Without a snapshot nothing counts as shown. A removal counts as shown when the key was absent. A
// value counts as shown when it equals the shown one, and a missing key counts as an empty value:
// a window that showed nothing and writes "" leaves the file's current value alone.
bool SettingsStore::wasShown(const Change& change) const
{
    if (!m_batchShown)
        return false;
    const Section* section = findSection(*m_batchShown, change.section);
    const QString* shown = section ? section->value(change.key) : nullptr;
    if (!change.value)
        return !shown;
    return shown ? *shown == *change.value : change.value->isEmpty();
}

// The copy is taken after refresh, so it matches the file as it is now.
SettingsStore::Snapshot SettingsStore::snapshot() const
{
    refresh();
    Snapshot taken;
    taken.m_sections = m_sections;
    return taken;
}

// Only the outermost begin records the rollback point and the shown snapshot; inner begins only
// raise the depth.
void SettingsStore::beginBatch(const Snapshot* shown)
{
    if (m_batchDepth++ > 0)
        return;
    refresh();
    m_beforeBatch = m_sections;
    if (shown)
        m_batchShown = shown->m_sections;
}

// An inner failure is reported at once, but the outer batch goes on counting depth until its own
// end.
Result<> SettingsStore::endBatch(bool commit)
{
    // An inner batch abandoned fails the outer one: its part must not be written alone.
    if (!commit && m_batchFailure.isEmpty())
        m_batchFailure = QStringLiteral("设置没有保存");
    if (--m_batchDepth > 0)
        return m_batchFailure.isEmpty() ? Result<>{} : failure(m_batchFailure);
    m_batchShown.reset();
    const QString refused = std::exchange(m_batchFailure, QString());
    if (!refused.isEmpty()) {
        // Back to what the file holds: what was read before the batch, read again when
        // another copy has rewritten the file since.
        m_batch.clear();
        m_sections = std::exchange(m_beforeBatch, {});
        // A default stamp (exists false) differs from any existing file's stamp, so refresh
        // reloads it; a file that is now missing leaves the pre-batch sections.
        m_stamp = {};
        refresh();
        return failure(refused);
    }
    m_beforeBatch.clear();
    if (m_batch.isEmpty())
        return {};
    // Another copy's writes since the batch began are read in under the batch's own.
    refresh();
    m_batch.clear();
    return save();
}

const QString* SettingsStore::Section::value(const QString& key) const
{
    // The pointer points into m_slots and holds only until the section is changed.
    const auto position = m_positions.constFind(key.toCaseFolded());
    return position == m_positions.cend() ? nullptr : &m_slots.at(*position)->second;
}

// An existing key keeps its place and its first spelling: set("Name","a") then set("NAME","b")
// stores Name=b.
void SettingsStore::Section::set(const QString& key, const QString& value)
{
    const QString folded = key.toCaseFolded();
    if (const auto position = m_positions.constFind(folded); position != m_positions.cend()) {
        m_slots[*position]->second = value;
        return;
    }
    m_positions.insert(folded, m_slots.size());
    m_slots.append(Entry{key, value});
}

// The slot is emptied, not erased, so the other indices in m_positions stay valid.
bool SettingsStore::Section::remove(const QString& key)
{
    const auto position = m_positions.constFind(key.toCaseFolded());
    if (position == m_positions.cend())
        return false;
    m_slots[*position].reset();
    m_positions.erase(position);
    // Compaction happens only past 64 gaps and once gaps are more than half the slots: with 200
    // slots it happens at the 101st gap.
    if (++m_gaps > 64 && m_gaps * 2 > m_slots.size())
        closeGaps();
    return true;
}

QList<SettingsStore::Entry> SettingsStore::Section::entries() const
{
    QList<Entry> live;
    live.reserve(m_slots.size() - m_gaps);
    for (const std::optional<Entry>& slot : m_slots)
        if (slot)
            live.append(*slot);
    return live;
}

// Re-inserting the live entries in order rebuilds dense slots and fresh indices.
void SettingsStore::Section::closeGaps()
{
    const QList<Entry> live = entries();
    m_slots.clear();
    m_positions.clear();
    m_gaps = 0;
    for (const Entry& entry : live)
        set(entry.first, entry.second);
}

// When two sections share a name apart from case, the first one is found.
const SettingsStore::Section* SettingsStore::findSection(const QList<Section>& sections, const QString& name)
{
    for (const Section& section : sections)
        if (sameName(section.name, name))
            return &section;
    return nullptr;
}

QString SettingsStore::readSetting(const QString& section, const QString& key) const
{
    refresh();
    const Section* found = findSection(section);
    const QString* value = found ? found->value(key) : nullptr;
    return value ? *value : QString();
}

QList<SettingsStore::Entry> SettingsStore::readSection(const QString& section) const
{
    refresh();
    const Section* found = findSection(section);
    return found ? found->entries() : QList<Entry>{};
}

bool SettingsStore::isEmpty() const
{
    refresh();
    return m_sections.isEmpty();
}

bool SettingsStore::isUnreadable() const
{
    return !unreadableReason().isEmpty();
}

QString SettingsStore::unreadableReason() const
{
    refresh();
    return m_unreadableReason;
}

// Although const, it changes the mutable sections, so refresh can replay a batch. New sections go
// at the end. The only false result is removing an absent key or removing from an absent section.
bool SettingsStore::applyInMemory(const Change& change) const
{
    auto section = std::find_if(m_sections.begin(), m_sections.end(),
                                [&](const Section& s) { return sameName(s.name, change.section); });
    if (!change.value)
        return section != m_sections.end() && section->remove(change.key);
    if (section == m_sections.end()) {
        m_sections.append(Section(change.section));
        section = std::prev(m_sections.end());
    }
    section->set(change.key, *change.value);
    return true;
}

// The length is checked before anything changes, so an over-long value never reaches memory or
// disk; inside a batch it fails the batch through refuse.
Result<> SettingsStore::writeSetting(const QString& section, const QString& key, const QString& value)
{
    if (value.size() > MaxValueLength)
        return refuse(QStringLiteral("设置值过长（%1 个字符，最多 %2 个）：%3")
                          .arg(value.size())
                          .arg(MaxValueLength)
                          .arg(key));
    return change({section, key, value});
}

// A change with no value means removal.
Result<> SettingsStore::removeSetting(const QString& section, const QString& key)
{
    return change({section, key, std::nullopt});
}
