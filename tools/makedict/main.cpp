// Build-time tool: turns the readable starter dictionary (data/Systemdoc.tsv) into
// the SQLite file Systemdoc.mdb that is installed with the program.
#include "store/StarterDictionary.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: echo-makedict <Systemdoc.tsv> <Systemdoc.mdb>\n");
        return 2;
    }
    const QString target = args.at(2);
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (const Result<> imported = importPhraseDictionary(args.at(1), partial); !imported) {
        std::fprintf(stderr, "echo-makedict: %s\n", qPrintable(imported.error()));
        return 1;
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        std::fprintf(stderr, "echo-makedict: cannot write %s\n", qPrintable(target));
        return 1;
    }
    return 0;
}
