#include "settings/SystemSettings.h"

#include "store/SettingsStore.h"

const std::array<NameListKeys, 3>& nameListKeys()
{
    static const std::array<NameListKeys, 3> keys{{
        {QStringLiteral("namesilt"), QStringLiteral("name")},
        {QStringLiteral("snamesilt"), QStringLiteral("sname")},
        {QStringLiteral("keshilist"), QStringLiteral("keshi")},
    }};
    return keys;
}

SystemSettings readSystemSettings(const SettingsStore& store)
{
    const auto read = [&](const char16_t* section, const char16_t* key) {
        return store.readSetting(QString::fromUtf16(section), QString::fromUtf16(key));
    };
    SystemSettings s;
    s.unit = read(u"unit", u"unit");
    s.examDatabase = read(u"mdb", u"mdb");
    s.dictionary = read(u"unit", u"sysdb");
    s.imageFolder = read(u"capicture", u"savedir");
    s.mainTitleFont = read(u"fonts", u"MainTitle");
    s.subTitleFont = read(u"fonts", u"LittleTitle");
    s.subTitle = read(u"fonts", u"SecTitle");
    s.mainTitleSize = read(u"fonts", u"MTitle");
    s.subTitleSize = read(u"fonts", u"LTitle");
    s.numberLabel = read(u"fonts", u"TXThao");
    for (size_t i = 0; i < s.lists.size(); ++i)
        for (const SettingsStore::Entry& entry : store.readSection(nameListKeys()[i].section))
            s.lists[i].append(entry.second);
    return s;
}

namespace
{
// The writes of one command reach the disk together, once; the first failure is kept.
struct WriteLog {
    explicit WriteLog(SettingsStore& s) : store(s) { store.beginBatch(); }
    SettingsStore& store;
    QString firstError;
    void note(bool ok)
    {
        if (!ok && firstError.isEmpty())
            firstError = store.lastError().isEmpty() ? QStringLiteral("设置无法写入。") : store.lastError();
    }
    QString finish()
    {
        note(store.commitBatch());
        return firstError;
    }
};
} // namespace

QString writeSystemSettings(SettingsStore& store, const SystemSettings& s)
{
    WriteLog log(store);
    const auto write = [&](const char16_t* section, const char16_t* key, const QString& value) {
        log.note(store.writeSetting(QString::fromUtf16(section), QString::fromUtf16(key), value));
    };
    write(u"unit", u"unit", s.unit);
    write(u"mdb", u"mdb", s.examDatabase);
    write(u"capicture", u"savedir", s.imageFolder);
    write(u"fonts", u"MainTitle", s.mainTitleFont);
    write(u"fonts", u"LittleTitle", s.subTitleFont);
    write(u"fonts", u"SecTitle", s.subTitle);
    write(u"fonts", u"MTitle", s.mainTitleSize);
    write(u"fonts", u"LTitle", s.subTitleSize);
    write(u"fonts", u"TXThao", s.numberLabel);
    for (size_t list = 0; list < s.lists.size(); ++list) {
        const NameListKeys& keys = nameListKeys()[list];
        for (int i = 0; i < s.lists[list].size(); ++i)
            log.note(store.writeSetting(keys.section, keys.key(i), s.lists[list].at(i)));
    }
    write(u"unit", u"sysdb", s.dictionary);
    return log.finish();
}

QString removeStoredListKeys(SettingsStore& store, const std::array<int, 3>& counts)
{
    WriteLog log(store);
    for (size_t list = 0; list < counts.size(); ++list) {
        const NameListKeys& keys = nameListKeys()[list];
        for (int i = 0; i < counts[list]; ++i)
            log.note(store.removeSetting(keys.section, keys.key(i)));
    }
    return log.finish();
}
