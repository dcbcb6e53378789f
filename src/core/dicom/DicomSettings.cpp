/*
 * Reads, writes and validates the DICOM settings in the settings store. Ports are stored as text
 * and read back through readPort(), which turns anything outside 1–65535 into a fallback.
 * portText() writes an unset port as an empty string. Booleans are stored as "1" or "0". The check
 * functions return a Chinese message naming the bad value; open() uses checkAeTitle() and
 * checkPeer() before connecting.
 */
#include "dicom/DicomSettings.h"

#include "store/SettingsStore.h"

#include <QRegularExpression>

namespace
{

int readPort(const SettingsStore& store, const SettingKey& key, int fallback = 0)
{
    bool ok = false;
    const int port = store.read(key).trimmed().toInt(&ok);
    // Text that does not parse, zero, negative numbers and values above 65535 all give the
    // fallback: "abc" reads as 0 for a peer and as 104 for the station.
    return ok && port > 0 && port <= 65535 ? port : fallback;
}

QString portText(int port)
{
    // 0 means unset and is stored as empty, which readPort() reads back as its fallback.
    return port > 0 ? QString::number(port) : QString();
}

} // namespace

DicomSettings readDicomSettings(const SettingsStore& store)
{
    DicomSettings s;
    s.stationAeTitle = store.read(SettingsKeys::StationAeTitle);
    if (s.stationAeTitle.trimmed().isEmpty())
        s.stationAeTitle = QStringLiteral("ECHO");
    s.stationPort = readPort(store, SettingsKeys::StationPort, 104);
    s.pacs = {store.read(SettingsKeys::PacsAeTitle), store.read(SettingsKeys::PacsHost),
              readPort(store, SettingsKeys::PacsPort)};
    s.worklist = {store.read(SettingsKeys::WorklistAeTitle), store.read(SettingsKeys::WorklistHost),
                  readPort(store, SettingsKeys::WorklistPort)};
    // Only the exact text "1" turns the option on; any other stored value reads as off.
    s.sendAfterSave = store.read(SettingsKeys::SendToPacsAfterSave) == QLatin1String("1");
    s.onlyThisStation = store.read(SettingsKeys::WorklistOnlyThisStation) == QLatin1String("1");
    // A root changed by hand into something unusable is not used: UIDs outside the rules
    // would be refused by the PACS.
    s.uidRoot = store.read(SettingsKeys::UidRoot).trimmed();
    if (!checkUidRoot(s.uidRoot))
        s.uidRoot.clear();
    return s;
}

Result<> writeDicomSettings(SettingsStore& store, const DicomSettings& s)
{
    const std::pair<const SettingKey*, QString> values[] = {
        {&SettingsKeys::StationAeTitle, s.stationAeTitle.trimmed()},
        {&SettingsKeys::StationPort, portText(s.stationPort)},
        {&SettingsKeys::PacsAeTitle, s.pacs.aeTitle.trimmed()},
        {&SettingsKeys::PacsHost, s.pacs.host.trimmed()},
        {&SettingsKeys::PacsPort, portText(s.pacs.port)},
        {&SettingsKeys::WorklistAeTitle, s.worklist.aeTitle.trimmed()},
        {&SettingsKeys::WorklistHost, s.worklist.host.trimmed()},
        {&SettingsKeys::WorklistPort, portText(s.worklist.port)},
        {&SettingsKeys::SendToPacsAfterSave, s.sendAfterSave ? QStringLiteral("1") : QStringLiteral("0")},
        {&SettingsKeys::WorklistOnlyThisStation,
         s.onlyThisStation ? QStringLiteral("1") : QStringLiteral("0")},
        {&SettingsKeys::UidRoot, s.uidRoot.trimmed()},
    };
    // One atomic write; inside the batch the writes only change the store in memory.
    SettingsBatch batch(store);
    for (const auto& [key, value] : values) {
        // The first write that fails is returned at once, before commit is reached.
        if (Result<> written = store.write(*key, value); !written)
            return written;
    }
    return batch.commit();
}

Result<> checkAeTitle(const QString& title, const QString& whose)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return failure(QStringLiteral("没有填写%1的 AE 名称。").arg(whose));
    // Length counts after trimming, so " ABC " is three characters.
    if (trimmed.size() > 16)
        return failure(QStringLiteral("%1的 AE 名称“%2”太长：最多 16 个字符。").arg(whose, trimmed));
    for (const QChar c : trimmed) {
        // Only printable ASCII from 0x20 to 0x7e is allowed, minus the backslash, so an inner
        // space as in "US 1" passes.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('\\'))
            return failure(QStringLiteral("%1的 AE 名称“%2”只能用英文字母、数字和常用符号（不能用反斜杠）。")
                               .arg(whose, trimmed));
    }
    return {};
}

Result<> checkUidRoot(const QString& root)
{
    static constexpr int kLongest = 40;
    const QString trimmed = root.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.size() > kLongest)
        return failure(QStringLiteral("UID 根“%1”太长：最多 %2 个字符。").arg(trimmed).arg(kLongest));
    // Digit groups separated by single dots, each group "0" or without a leading zero:
    // "1.2.156.112604" passes, while "1.02" and "1..2" fail.
    static const QRegularExpression form(QStringLiteral("^(0|[1-9][0-9]*)(\\.(0|[1-9][0-9]*))*$"));
    if (!form.match(trimmed).hasMatch())
        return failure(QStringLiteral("UID 根“%1”只能由数字和点组成，点分开的每一段不能为空，"
                                      "也不能以 0 开头（如 1.2.156.112604）。")
                           .arg(trimmed));
    return {};
}

Result<> checkPeer(const DicomPeer& peer, const QString& name)
{
    // Checks run in order AE title, host, port, and the first problem is the one reported.
    if (Result<> ae = checkAeTitle(peer.aeTitle, name); !ae)
        return ae;
    const QString host = peer.host.trimmed();
    if (host.isEmpty())
        return failure(QStringLiteral("没有填写%1的主机地址。").arg(name));
    if (host.contains(QLatin1Char(' ')))
        return failure(QStringLiteral("%1的主机地址“%2”不能含有空格。").arg(name, host));
    if (peer.port <= 0 || peer.port > 65535)
        return failure(QStringLiteral("%1的端口必须是 1 到 65535 之间的数。").arg(name));
    return {};
}
