/*
 * Moves the settings dialog's values between a SystemSettings and the settings store. Reading
 * takes single values by key, the capture options through CaptureOptions, and the three name lists
 * from their sections. Each write function collects its writes through a WriteLog, which commits
 * one SettingsBatch at the end and keeps the first failed step. A failed step does not stop the
 * writes after it.
 */
#include "settings/SystemSettings.h"

#include "imaging/CaptureOptions.h"
#include "store/SettingsStore.h"

const std::array<SettingsKeys::NameListKeys, 3>& nameListKeys()
{
    // The order matches NameList's values 0, 1, 2, so nameListKeys()[list] gives that list's keys.
    static const std::array<SettingsKeys::NameListKeys, 3> keys{
        SettingsKeys::ExaminingDoctors, SettingsKeys::ReferringDoctors, SettingsKeys::Departments};
    return keys;
}

SystemSettings readSystemSettings(const SettingsStore& store)
{
    const auto read = [&](const SettingKey& key) { return store.read(key); };
    SystemSettings s;
    s.unit = read(SettingsKeys::Unit);
    s.examDatabase = read(SettingsKeys::ExamDatabase);
    s.dictionary = read(SettingsKeys::Dictionary);
    s.imageFolder = read(SettingsKeys::ImageFolder);
    // The key is kept as PortableText, the same text form that writeSystemSettings stores under
    // CaptureKey.
    s.captureKey = CaptureOptions::captureKey(store).toString(QKeySequence::PortableText);
    s.captureSelectsNextEmpty = CaptureOptions::selectsNextEmptySlot(store);
    s.mainTitleFont = read(SettingsKeys::MainTitleFont);
    s.subTitleFont = read(SettingsKeys::SubTitleFont);
    s.subTitle = read(SettingsKeys::SubTitle);
    s.mainTitleSize = read(SettingsKeys::MainTitleSize);
    s.subTitleSize = read(SettingsKeys::SubTitleSize);
    s.numberLabel = read(SettingsKeys::NumberLabel);
    s.backupFolder = read(SettingsKeys::BackupFolder);
    s.backupReminderDays = read(SettingsKeys::BackupReminderDays);
    for (size_t i = 0; i < s.lists.size(); ++i)
        for (const SettingsStore::Entry& entry : store.readSection(nameListKeys()[i].section))
            s.lists[i].append(entry.second);
    return s;
}

namespace
{
// The writes of one command reach the disk together, once; the first failure is kept.
struct WriteLog {
    // The batch is constructed with the store before any write the command makes.
    explicit WriteLog(SettingsStore& store) : batch(store) {}
    SettingsBatch batch;
    Result<> outcome;
    void note(const Result<>& step)
    {
        // Only the first failure is kept. Once outcome holds an error, later steps, the commit
        // included, leave it unchanged.
        if (outcome && !step)
            outcome = step;
    }
    Result<> finish()
    {
        // The commit's own result counts as the last step, so a failed commit after successful
        // writes still fails the command.
        note(batch.commit());
        return outcome;
    }
};
} // namespace

Result<> writeSystemSettings(SettingsStore& store, const SystemSettings& s)
{
    WriteLog log(store);
    const auto write = [&](const SettingKey& key, const QString& value) {
        log.note(store.write(key, value));
    };
    write(SettingsKeys::Unit, s.unit);
    write(SettingsKeys::ExamDatabase, s.examDatabase);
    write(SettingsKeys::ImageFolder, s.imageFolder);
    write(SettingsKeys::CaptureKey, s.captureKey);
    write(SettingsKeys::CaptureSelectsNextEmpty, CaptureOptions::flagText(s.captureSelectsNextEmpty));
    write(SettingsKeys::MainTitleFont, s.mainTitleFont);
    write(SettingsKeys::SubTitleFont, s.subTitleFont);
    write(SettingsKeys::SubTitle, s.subTitle);
    write(SettingsKeys::MainTitleSize, s.mainTitleSize);
    write(SettingsKeys::SubTitleSize, s.subTitleSize);
    write(SettingsKeys::NumberLabel, s.numberLabel);
    write(SettingsKeys::BackupFolder, s.backupFolder);
    write(SettingsKeys::BackupReminderDays, s.backupReminderDays);
    for (size_t list = 0; list < s.lists.size(); ++list) {
        const SettingsKeys::NameListKeys& keys = nameListKeys()[list];
        for (int i = 0; i < s.lists[list].size(); ++i)
            log.note(store.write(keys.key(i), s.lists[list].at(i)));
    }
    write(SettingsKeys::Dictionary, s.dictionary);
    return log.finish();
}

Result<> removeStoredListKeys(SettingsStore& store, const std::array<int, 3>& counts)
{
    WriteLog log(store);
    for (size_t list = 0; list < counts.size(); ++list) {
        const SettingsKeys::NameListKeys& keys = nameListKeys()[list];
        // Only positions below each count are removed. With counts {3,0,1}, keys 0–2 of the
        // examining doctors and key 0 of the departments go.
        for (int i = 0; i < counts[list]; ++i)
            log.note(store.remove(keys.key(i)));
    }
    return log.finish();
}

Result<> replaceStoredNameList(SettingsStore& store, NameList list, const QStringList& names)
{
    WriteLog log(store);
    const SettingsKeys::NameListKeys& keys = nameListKeys()[list];
    // Section keys are removed by their stored names, not by position, so keys under any name go
    // as well. The new names then follow in the same batch.
    for (const SettingsStore::Entry& entry : store.readSection(keys.section))
        log.note(store.removeSetting(keys.section, entry.first));
    for (int i = 0; i < names.size(); ++i)
        log.note(store.write(keys.key(i), names.at(i)));
    return log.finish();
}
