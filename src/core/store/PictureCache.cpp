#include "store/PictureCache.h"

#include "render/PictureLoader.h"
#include "shared/FileReplacement.h"
#include "store/PictureTable.h"
#include "store/SqlDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace PictureCache
{

namespace
{

// The server's digest names the cache file only when it is one: never a path.
bool isDigest(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return hex.match(text).hasMatch();
}

// A file (the picture here, or its cached copy) holding exactly the bytes of this digest.
bool holdsDigest(const QString& file, const QString& digest)
{
    const Result<std::unique_ptr<QFile>> opened = openPictureFile(file);
    return opened && PictureTable::digest((*opened)->readAll()) == digest;
}

Result<> writeCopy(const QString& file, const QByteArray& bytes)
{
    FileReplacement replacement(file);
    Result<> written = replacement.create();
    if (written)
        written = replacement.write(bytes);
    if (written)
        written = replacement.commit();
    return written;
}

QString refusedLine(const QString& path, const QString& reason)
{
    return QStringLiteral("%1（%2）").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QString defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("pictures"));
}

Fetched fetch(const QString& location, qint64 examRow, const QStringList& paths, const QString& folder,
              const std::function<void(int)>& progress)
{
    Fetched fetched;
    const auto cannotAsk = [&fetched, &paths](const QString& cause) {
        if (std::any_of(paths.cbegin(), paths.cend(),
                        [](const QString& path) { return !path.isEmpty() && !QFileInfo::exists(path); }))
            fetched.refused << QStringLiteral("图片不能从数据库服务器取得：") + cause;
        return fetched;
    };
    SqlDatabase database;
    if (Result<> opened = database.open(location); !opened)
        return cannotAsk(opened.error());
    const Result<bool> usable = CompanionTables::usable(database, PictureTable::table());
    if (!usable)
        return cannotAsk(usable.error());
    if (!*usable)
        return fetched;
    const Result<QHash<QString, QString>> digests = PictureTable::digestsOf(database, examRow);
    if (!digests)
        return cannotAsk(digests.error());
    if (!QDir().mkpath(folder))
        return cannotAsk(QStringLiteral("本机的图片缓存文件夹不能建立：") + QDir::toNativeSeparators(folder));
    QStringList named;
    for (const QString& path : paths) {
        if (!path.isEmpty() && !named.contains(path))
            named << path;
    }
    // A file here that is not the row's picture is never read in its place, even when the
    // server cannot give a usable copy: the place is then drawn blank and named.
    const QString withheld = QDir(folder).filePath(QStringLiteral("withheld"));
    for (qsizetype i = 0; i < named.size(); ++i) {
        const QString& path = named.at(i);
        const auto held = digests->constFind(path);
        if (held != digests->cend() && !holdsDigest(path, *held)) {
            const QString& digest = *held;
            const QString copy = QDir(folder).filePath(digest);
            QString refusal;
            if (!isDigest(digest)) {
                refusal = QStringLiteral("服务器上这张图片的校验值无效，没有使用");
            } else if (holdsDigest(copy, digest)) {
                fetched.copies.insert(path, copy);
            } else if (const Result<QByteArray> bytes = PictureTable::bytesOf(database, examRow, path);
                       !bytes) {
                refusal = bytes.error();
            } else if (PictureTable::digest(*bytes) != digest) {
                refusal = QStringLiteral("服务器上的图片与它的校验值不符，可能已经损坏，没有使用");
            } else if (const Result<> written = writeCopy(copy, *bytes); !written) {
                refusal = QStringLiteral("图片不能存入本机的缓存文件夹：") + written.error();
            } else {
                fetched.copies.insert(path, copy);
            }
            if (!refusal.isEmpty()) {
                fetched.refused << refusedLine(path, refusal);
                if (QFileInfo::exists(path))
                    fetched.copies.insert(path, withheld);
            }
        }
        if (progress)
            progress(int((i + 1) * 100 / named.size()));
    }
    return fetched;
}

} // namespace PictureCache
