#pragma once

#include "shared/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class SqlDatabase;

// A report stored on a server may name picture files another workstation captured. Those
// missing here are fetched from the server's picture table (see PictureTable) into a
// cache folder, each file named by the SHA-256 of its bytes, and read from there in their
// place; the paths the row stores never change. So is a file here that is not the row's
// picture (another workstation's picture of the same name): a local file is used only
// when its bytes give the SHA-256 the server holds for the row. A cached copy is used
// only when its bytes still give that SHA-256: a copy changed on disk is fetched again,
// and bytes from the server that do not give it are refused.
namespace PictureCache
{

// The stored path of each picture -> the checked copy read here in its place.
using Copies = QHash<QString, QString>;

// What the server holds for a row's pictures: the SHA-256 of each by the path the row
// names. `kept` is false where it keeps no pictures (a file, a server made before the
// picture table, a role not granted it).
struct Held {
    bool kept = false;
    QHash<QString, QString> digests;
};

// Reads it for the row with this bookmark on an open connection: the one the row was just
// read on, so that checking the files here needs no connection of its own.
Result<Held> heldFor(SqlDatabase& database, qint64 examRow);

struct Fetched {
    Copies copies;
    // Why a picture cannot be shown, by stored path: the server holds it but could not give
    // it in a usable form, or it is missing here and the server could not be asked. Such a
    // picture is never read from a file here. Pictures the server does not hold are left to
    // the print check, which names them when they are missing.
    QHash<QString, QString> refused;
    // What the server holds, as given or as read; unknown when the server could not be asked.
    std::optional<Held> held;
};

// One line for each refused picture among a report's pictures (slot 1 first), worded as
// the print check's lines (unprintableLine).
QStringList refusedLines(const QStringList& slotPaths, const QHash<QString, QString>& refused);

// The folder under the user's cache folder.
QString defaultFolder();

// How much the cache keeps: about 900 pictures of 1024×768, the reports of several busy
// days in another room. Beyond it the copies used longest ago are removed after a fetch.
constexpr qint64 KeptBytes = qint64(2) << 30;

// Removes the copies used longest ago until those left take at most `keptBytes`; files
// that are no copies are left alone.
void trim(const QString& folder, qint64 keptBytes);

// Finds where each of the pictures `paths` of the exam row with this bookmark is read
// here, fetching from the server at `location` into `folder` what is needed; empty paths
// are skipped; a copy used is marked as used now, and the folder is trimmed to KeptBytes
// after a copy was added. With `held` already known the server is connected to only for bytes
// missing here; otherwise it is asked first. Blocks: run it off the window's thread.
// `progress` gets 0..100.
Fetched fetch(const QString& location, qint64 examRow, const QStringList& paths, const QString& folder,
              const std::optional<Held>& held = std::nullopt,
              const std::function<void(int percent)>& progress = {});

} // namespace PictureCache
