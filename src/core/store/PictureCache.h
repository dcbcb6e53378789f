#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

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

struct Fetched {
    Copies copies;
    // One line for each picture the server holds but could not give in a usable form, or
    // one for the server when it could not be asked about a picture missing here (with
    // every file here, those files are used as they are). Pictures the server does not
    // hold are left to the print check, which names them when they are missing.
    QStringList refused;
};

// The folder under the user's cache folder.
QString defaultFolder();

// Finds where each of the pictures `paths` of the exam row with this bookmark is read
// here, fetching from the server at `location` into `folder` what is needed; empty paths
// are skipped. Blocks: run it off the window's thread. `progress` gets 0..100.
Fetched fetch(const QString& location, qint64 examRow, const QStringList& paths, const QString& folder,
              const std::function<void(int percent)>& progress = {});

} // namespace PictureCache
