#include "store/PictureCache.h"

#include "render/PictureCheck.h"
#include "render/PictureLoader.h"
#include "shared/FileReplacement.h"
#include "store/PictureTable.h"
#include "store/SqlDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <mutex>
#include <sys/stat.h>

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

// What identifies a file's present contents without reading them: any write, truncation,
// rename over it or change of its times moves its status-change time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The files found to hold a digest, so that opening a report again does not hash its
// pictures again (9 MB for four); fetches run on background threads.
class CheckedFiles
{
public:
    bool holds(const QString& file, const FileStamp& stamp, const QString& digest)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_checked.constFind(file);
        return found != m_checked.cend() && found->stamp == stamp && found->digest == digest;
    }
    void add(const QString& file, const FileStamp& stamp, const QString& digest)
    {
        const std::lock_guard lock(m_mutex);
        if (m_checked.size() > 10000)
            m_checked.clear();
        m_checked.insert(file, {stamp, digest});
    }

private:
    struct Checked {
        FileStamp stamp;
        QString digest;
    };
    std::mutex m_mutex;
    QHash<QString, Checked> m_checked;
};

CheckedFiles& checkedFiles()
{
    static CheckedFiles checked;
    return checked;
}

// A file (the picture here, or its cached copy) holding exactly the bytes of this digest.
bool holdsDigest(const QString& file, const QString& digest)
{
    const Result<std::unique_ptr<QFile>> opened = openPictureFile(file);
    if (!opened)
        return false;
    struct stat status = {};
    if (fstat((*opened)->handle(), &status) != 0)
        return PictureTable::digest((*opened)->readAll()) == digest;
    const FileStamp stamp{status.st_dev, status.st_ino, status.st_size, status.st_ctim};
    if (checkedFiles().holds(file, stamp, digest))
        return true;
    if (PictureTable::digest((*opened)->readAll()) != digest)
        return false;
    checkedFiles().add(file, stamp, digest);
    return true;
}

// The time of last use decides what trimming keeps; a day is fine enough, and marking
// the copy more often would have it hashed again each time (see FileStamp).
void markUsed(const QString& copy)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (QFile used(copy); QFileInfo(copy).lastModified() < now.addDays(-1) && used.open(QIODevice::ReadOnly))
        used.setFileTime(now, QFileDevice::FileModificationTime);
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

} // namespace

QString defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("pictures"));
}

void trim(const QString& folder, qint64 keptBytes)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time); // newest first
    qint64 kept = 0;
    for (const QFileInfo& file : files) {
        if (!isDigest(file.fileName()))
            continue;
        kept += file.size();
        // The exam in hand fetches again before each use: a copy removed under it comes back.
        if (kept > keptBytes)
            QFile::remove(file.filePath());
    }
}

QStringList refusedLines(const QStringList& slotPaths, const QHash<QString, QString>& refused)
{
    QStringList lines;
    for (qsizetype slot = 0; slot < slotPaths.size(); ++slot) {
        const auto why = refused.constFind(slotPaths.at(slot));
        if (why != refused.cend())
            lines << unprintableLine(int(slot) + 1, slotPaths.at(slot), *why);
    }
    return lines;
}

Result<Held> heldFor(SqlDatabase& database, qint64 examRow)
{
    const Result<bool> usable = CompanionTables::usable(database, PictureTable::table());
    if (!usable)
        return failure(usable.error());
    if (!*usable)
        return Held{};
    const Result<QHash<QString, QString>> digests = PictureTable::digestsOf(database, examRow);
    if (!digests)
        return failure(digests.error());
    return Held{true, *digests};
}

Fetched fetch(const QString& location, qint64 examRow, const QStringList& paths, const QString& folder,
              const std::optional<Held>& known, const std::function<void(int)>& progress)
{
    Fetched fetched;
    QStringList named;
    for (const QString& path : paths) {
        if (!path.isEmpty() && !named.contains(path))
            named << path;
    }
    // Connected when first needed; a server that could not be reached is not tried again
    // for each picture.
    SqlDatabase database;
    std::optional<Result<>> connected;
    const auto connect = [&]() -> const Result<>& {
        if (!connected)
            connected = database.open(location);
        return *connected;
    };
    if (known) {
        fetched.held = *known;
    } else {
        Result<Held> read = connect() ? heldFor(database, examRow) : failure(connect().error());
        if (!read) {
            // Files here are used as they are; those missing here cannot be had.
            for (const QString& path : std::as_const(named)) {
                if (!QFileInfo::exists(path))
                    fetched.refused.insert(path, QStringLiteral("不能从数据库服务器取得：") + read.error());
            }
            return fetched;
        }
        fetched.held = std::move(*read);
    }
    if (!fetched.held->kept)
        return fetched;
    const QHash<QString, QString>& digests = fetched.held->digests;
    // A file here that is not the row's picture is never read in its place, even when the
    // server cannot give a usable copy: the place is then drawn blank and named.
    bool added = false;
    for (qsizetype i = 0; i < named.size(); ++i) {
        const QString& path = named.at(i);
        const auto held = digests.constFind(path);
        if (held != digests.cend() && !holdsDigest(path, *held)) {
            const QString& digest = *held;
            const QString copy = QDir(folder).filePath(digest);
            QString refusal;
            if (!isDigest(digest)) {
                refusal = QStringLiteral("服务器上这张图片的校验值无效，没有使用");
            } else if (holdsDigest(copy, digest)) {
                markUsed(copy);
                fetched.copies.insert(path, copy);
            } else if (!QDir().mkpath(folder)) {
                refusal = QStringLiteral("本机的图片缓存文件夹不能建立：") + QDir::toNativeSeparators(folder);
            } else if (const Result<QByteArray> bytes = connect()
                                                            ? PictureTable::bytesOf(database, examRow, path)
                                                            : failure(connect().error());
                       !bytes) {
                refusal = bytes.error();
            } else if (PictureTable::digest(*bytes) != digest) {
                refusal = QStringLiteral("服务器上的图片与它的校验值不符，可能已经损坏，没有使用");
            } else if (const Result<> written = writeCopy(copy, *bytes); !written) {
                refusal = QStringLiteral("图片不能存入本机的缓存文件夹：") + written.error();
            } else {
                fetched.copies.insert(path, copy);
                added = true;
            }
            if (!refusal.isEmpty())
                fetched.refused.insert(path, refusal);
        }
        if (progress)
            progress(int((i + 1) * 100 / named.size()));
    }
    if (added)
        trim(folder, KeptBytes);
    return fetched;
}

} // namespace PictureCache
