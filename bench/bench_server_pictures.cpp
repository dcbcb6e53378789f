// Pictures kept in the server database beside the same work on an SQLite file, in one run:
//  - "保存" of a report with four new 1024 x 768 pictures (24-bit BMP, 2.3 MB each), as
//    the doctor's save runs it: on the server the pictures go into `echopicture` in the
//    save's transaction, in a file only the row is written;
//  - reopening a report: its four pictures read and decoded from local files in a file
//    database (the file case); on the server, the digests read with the row, then the
//    files here checked, or another room's pictures fetched into an empty cache, or read
//    from the cache on a second opening;
//  - the bytes the server stores per picture (pg_column_size, after its own TOAST
//    compression) beside the file's size.
// The server is a throwaway cluster of its own on 127.0.0.1 with durable commits.
#include "BenchSaves.h"
#include "BenchServer.h"
#include "editor/ReportSaver.h"
#include "render/PictureLoader.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "store/ExamDatabase.h"
#include "store/PictureCache.h"
#include "store/ServerAddress.h"
#include "store/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace
{

// An ultrasound frame's look: a dark screen, a speckled fan of grey, a caption band. Its
// speckle compresses about as a real frame does (a flat colour would flatter the server).
QImage ultrasoundFrame(int seed)
{
    QImage frame(1024, 768, QImage::Format_RGB888);
    frame.fill(QColor(8, 8, 8));
    QRandomGenerator random{quint32(seed)};
    for (int y = 80; y < 700; ++y) {
        const int half = (y - 80) * 3 / 4;
        for (int x = 512 - half; x < 512 + half; ++x) {
            const int grey = std::clamp(60 + int(random.bounded(120)) - (y - 80) / 8, 0, 255);
            frame.setPixelColor(x, y, QColor(grey, grey, grey));
        }
    }
    QPainter(&frame).fillRect(0, 0, 1024, 40, QColor(20, 40, 90));
    return frame;
}

struct Places {
    QString file;
    QString server;
    QStringList pictures; // four frames, as captured
};

const Places& places()
{
    static const Places made = [] {
        Places places;
        places.file = benchFolder().filePath(QStringLiteral("exams.mdb"));
        if (!createExamDatabase(places.file))
            qFatal("cannot make the exam file");
        if (const QString failed = benchServer().start(); !failed.isEmpty())
            qFatal("the PostgreSQL server cannot start: %s", qPrintable(failed));
        places.server = benchServer().newDatabase();
        if (const Result<> created = createExamDatabase(places.server); !created)
            qFatal("cannot make the server's tables: %s", qPrintable(created.error()));
        for (int i = 1; i <= 4; ++i) {
            const QString path = benchFolder().filePath(QStringLiteral("frame-%1.bmp").arg(i));
            if (!ultrasoundFrame(i).save(path, "BMP"))
                qFatal("cannot write %s", qPrintable(path));
            places.pictures << path;
        }
        return places;
    }();
    return made;
}

// Fresh copies of the four frames under names no save has seen: new pictures.
QStringList newPictures()
{
    static int taken = 0;
    QStringList copies;
    for (const QString& frame : places().pictures) {
        const QString copy = benchFolder().filePath(QStringLiteral("capture-%1.bmp").arg(++taken));
        if (!QFile::copy(frame, copy))
            qFatal("cannot copy a frame");
        copies << copy;
    }
    return copies;
}

// A workstation saving into one place.
struct Workstation {
    explicit Workstation(const QString& place)
        : settings(benchFolder().filePath(QStringLiteral("settings-%1.json").arg(qHash(place)))),
          session(settings, dialogs, clock)
    {
        if (!settings.write(SettingsKeys::ExamDatabase, place))
            qFatal("cannot write the settings");
    }
    // Saves a new report with these pictures; the row's bookmark.
    qint64 save(qint64 number, const QStringList& pictures)
    {
        session.exam().startNew(ReportForm{});
        session.exam().fillFromEditor(benchReportForm(number, QStringLiteral("张三")));
        for (int slot = 1; slot <= 4; ++slot)
            session.exam().setPicture(slot, pictures.value(slot - 1));
        if (ReportSaver::save(session) != ReportSaver::Outcome::Added)
            qFatal("the save did not write its row: %s", qPrintable(dialogs.last));
        return *session.exam().storedRow();
    }
    SettingsStore settings;
    DefaultAnswers dialogs;
    SystemClock clock;
    Session session;
};

qint64 nextNumber()
{
    static qint64 number = 1000000;
    return ++number;
}

// Argument: 0 = SQLite file, 1 = PostgreSQL server.
void BM_SaveWithFourNewPictures(benchmark::State& state)
{
    Workstation room(state.range(0) ? places().server : places().file);
    QStringList saved;
    for (auto _ : state) {
        state.PauseTiming();
        // Hundreds of saves would leave gigabytes of copies for the disk to write back
        // while later saves wait for their commits: the last save's are removed.
        for (const QString& picture : std::as_const(saved))
            QFile::remove(picture);
        saved = newPictures();
        const qint64 number = nextNumber();
        state.ResumeTiming();
        room.save(number, saved);
    }
}

void decodeAll(const QStringList& files)
{
    for (const QString& file : files)
        benchmark::DoNotOptimize(loadPicture(file));
}

// Argument: 0 = a file database, its pictures' own files here; on the server, as 打开 in
// 查询 runs it (what the server holds read on the query's open connection, then the fetch):
// 1 = the pictures' own files here, checked, 2 = another room's pictures fetched into an
// empty cache, 3 = from the cache filled by an earlier opening.
void BM_ReopenFourPictures(benchmark::State& state)
{
    const int source = int(state.range(0));
    const QStringList pictures = newPictures();
    if (source == 0) {
        for (auto _ : state)
            decodeAll(pictures);
        return;
    }
    Workstation roomA(places().server);
    const qint64 row = roomA.save(nextNumber(), pictures);
    if (source >= 2) {
        // Another room's report: saved there, its files not here.
        const QString away = benchFolder().filePath(QStringLiteral("away"));
        QDir().mkpath(away);
        for (const QString& picture : pictures)
            QFile::rename(picture, QDir(away).filePath(QFileInfo(picture).fileName()));
    }
    SqlDatabase query;
    if (!query.open(places().server))
        qFatal("cannot reach the server");
    const QString cache = benchFolder().filePath(QStringLiteral("cache"));
    for (auto _ : state) {
        if (source == 2) {
            state.PauseTiming();
            QDir(cache).removeRecursively();
            state.ResumeTiming();
        }
        const Result<PictureCache::Held> held = PictureCache::heldFor(query, row);
        if (!held || held->digests.size() != 4)
            state.SkipWithError("the server does not hold the four pictures");
        const PictureCache::Fetched fetched =
            PictureCache::fetch(places().server, row, pictures, cache, *held);
        if (!fetched.refused.isEmpty() || fetched.copies.size() != (source >= 2 ? 4 : 0))
            state.SkipWithError("the pictures were not found where expected");
        QStringList files;
        for (const QString& picture : pictures)
            files << fetched.copies.value(picture, picture);
        decodeAll(files);
    }
}

// The bytes a picture takes on the server beside its file's size.
void reportStoredSize()
{
    SqlDatabase database;
    if (!database.open(places().server))
        qFatal("cannot reach the server");
    QSqlQuery query(database.connection());
    if (!query.exec(
            QStringLiteral("SELECT AVG(size), AVG(pg_column_size(bytes)), COUNT(*) FROM echopicture")) ||
        !query.next())
        qFatal("cannot measure the stored pictures");
    std::fprintf(stderr,
                 "stored per picture: file %.0f bytes, on the server %.0f bytes (%.1f %%), %lld pictures\n",
                 query.value(0).toDouble(), query.value(1).toDouble(),
                 100.0 * query.value(1).toDouble() / query.value(0).toDouble(), query.value(2).toLongLong());
}

} // namespace

BENCHMARK(BM_SaveWithFourNewPictures)
    ->ArgName("server")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReopenFourPictures)
    ->ArgName("source")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    places();
    benchmark::RunSpecifiedBenchmarks();
    reportStoredSize();
    benchmark::Shutdown();
    benchServer().stop();
    return 0;
}
