// The backup of a room's data: 10^5 exam rows naming pictures of 1024x768 (24-bit BMP),
// backed up whole into an empty folder beside a plain `cp -r` of the same files (the
// baseline, same run), then checked, then backed up again after 20 new exams with a
// picture each (unchanged pictures linked to the first backup).
// ECHO_BENCH_PICTURES sets the number of pictures (default 800, about 1.9 GB; the whole
// run needs twice that on the temporary folder's disk at its peak, all removed at the end).
#include "DemoExamData.h"
#include "backup/BackupCheck.h"
#include "backup/ExamBackup.h"
#include "shared/DataFiles.h"
#include "store/ExamDatabase.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{

// The generated row count; IncrementalBackupAfter20Exams also treats it as the highest rowid
// before it adds its 20 exams.
constexpr qint64 kRows = 100000;

// The data folder that every backup reads, built once; bytes is the sum of the pictures and both
// databases, and each benchmark's byte rate uses it.
struct Room {
    QTemporaryDir root;
    QString data;
    QString exam;
    QString dictionary;
    QString settings;
    QString images;
    QByteArray picture; // one encoded BMP; each file differs in its first pixels
    int pictures = 0;
    qint64 bytes = 0;

    ExamBackup::Sources sources() const { return {exam, dictionary, settings}; }

    void writePicture(int number)
    {
        QByteArray bytes = picture;
        const QByteArray tag = QByteArray::number(number).rightJustified(12, '0');
        // The number is written as 12 ASCII digits at offset 54, just past the 14-byte file header
        // and 40-byte info header of a plain 24-bit BMP, so the tag lands in the pixel data;
        // picture 37 gets "000000000037".
        std::copy(tag.cbegin(), tag.cend(), bytes.begin() + 54);
        QFile file(images + QStringLiteral("/%1.bmp").arg(number));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a picture: %s", qPrintable(file.errorString()));
        // this-> is needed because the local copy named bytes hides the member.
        this->bytes += bytes.size();
    }

    // Points the first picture of each row after `fromRow` at picture firstPicture + (rowid -
    // fromRow - 1) mod count and clears the others (the generator's name files that are not
    // there), so every picture is named.
    void namePictures(qint64 fromRow, int firstPicture, int count)
    {
        SqlDatabase database;
        if (!database.open(exam))
            qFatal("cannot open the exam database");
        QSqlQuery query(database.connection());
        // With fromRow 0, firstPicture 0, count 800: rowid 1 gets 0.bmp and rowid 801 gets 0.bmp
        // again, so the 10^5 rows cycle over the 800 files. With fromRow kRows, firstPicture 800,
        // count 20: rowids 100001..100020 get 800.bmp..819.bmp.
        query.prepare(QStringLiteral("UPDATE echosysset SET 图1 = ? || (? + (rowid - ? - 1) % ?) || '.bmp', "
                                     "图2 = NULL, 图3 = NULL, 图4 = NULL WHERE rowid > ?"));
        query.addBindValue(images + QLatin1Char('/'));
        query.addBindValue(firstPicture);
        query.addBindValue(fromRow);
        query.addBindValue(count);
        query.addBindValue(fromRow);
        if (!query.exec())
            qFatal("cannot name the pictures");
    }
};

Room& room()
{
    // The room is built on the first call, before any timed loop starts, so no benchmark's figure
    // includes the setup.
    static Room made = [] {
        Room room;
        room.data = room.root.filePath(QStringLiteral("data"));
        room.images = room.data + QStringLiteral("/images");
        QDir().mkpath(room.images);
        room.exam = room.data + QStringLiteral("/echodata.mdb");
        room.dictionary = room.data + QStringLiteral("/Systemdoc.mdb");
        room.settings = room.data + QStringLiteral("/settings.json");
        // The exam rows end on the day the full backup is stamped with; the dictionary is copied
        // from the program's data files.
        if (!createExamDatabase(room.exam) ||
            !fillExamDatabase(room.exam, demoPlanEndingOn(QDate(2026, 12, 17), kRows)) ||
            !QFile::copy(dataFilePath(QStringLiteral("Systemdoc.mdb")), room.dictionary))
            qFatal("cannot make the room's databases");
        QFile settings(room.settings);
        if (!settings.open(QIODevice::WriteOnly) || settings.write("{\"echo\":[]}") <= 0)
            qFatal("cannot write the settings");
        QImage image(1024, 768, QImage::Format_RGB888);
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 3 * image.width(); ++x)
                image.scanLine(y)[x] = uchar(random.bounded(256));
        QBuffer buffer(&room.picture);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        // Without the variable, 800 pictures are written.
        room.pictures = qEnvironmentVariableIsSet("ECHO_BENCH_PICTURES")
                            ? qEnvironmentVariableIntValue("ECHO_BENCH_PICTURES")
                            : 800;
        for (int number = 0; number < room.pictures; ++number)
            room.writePicture(number);
        room.namePictures(0, 0, room.pictures);
        // Adding the database sizes after the pictures makes bytes cover the backed-up data except
        // the small settings file.
        room.bytes += QFileInfo(room.exam).size() + QFileInfo(room.dictionary).size();
        return room;
    }();
    return made;
}

// Set by FullBackup and read by VerifyBackup, so VerifyBackup depends on FullBackup running first
// in the same process; otherwise the string is empty.
QString g_firstBackup;

void CopyRecursive(benchmark::State& state)
{
    Room& data = room();
    const QString target = data.root.filePath(QStringLiteral("cp-copy"));
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), data.data, target}) != 0)
            state.SkipWithError("cp -r failed");
        // Removal is untimed but still needed: cp -r into an existing folder would nest the copy
        // inside it on the next iteration.
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
    state.counters["pictures"] = data.pictures;
}

void FullBackup(benchmark::State& state)
{
    Room& data = room();
    const QString disk = data.root.filePath(QStringLiteral("usb"));
    // FullBackup and the incremental benchmark share this folder; the incremental one finds the
    // full backup there to link unchanged pictures against.
    QDir().mkpath(disk);
    for (auto _ : state) {
        BackupWork work;
        const Result<ExamBackup::Outcome> outcome =
            ExamBackup::make(data.sources(), disk, QDateTime(QDate(2026, 12, 17), QTime(18, 0)), work);
        if (!outcome) {
            state.SkipWithError(qPrintable(outcome.error()));
            break;
        }
        g_firstBackup = outcome->folder;
        state.counters["pictures"] = outcome->pictures;
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
}

void VerifyBackup(benchmark::State& state)
{
    for (auto _ : state) {
        BackupWork work;
        const Result<QStringList> differing = BackupCheck::verify(g_firstBackup, work);
        if (!differing || !differing->isEmpty())
            state.SkipWithError("the backup does not verify");
    }
    state.SetBytesProcessed(state.iterations() * room().bytes);
}

void IncrementalBackupAfter20Exams(benchmark::State& state)
{
    Room& data = room();
    const QString disk = data.root.filePath(QStringLiteral("usb"));
    for (auto _ : state) {
        // Adding the exams and pictures is paused, so only the backup is timed.
        state.PauseTiming();
        // 20 new exams of the day, each with a new picture.
        const qint64 before = kRows;
        if (!fillExamDatabase(data.exam, demoPlanEndingOn(QDate(2026, 12, 18), 20, 99)))
            qFatal("cannot add the exams");
        for (int number = data.pictures; number < data.pictures + 20; ++number)
            data.writePicture(number);
        data.namePictures(before, data.pictures, 20);
        // Raising the count keeps later picture numbers from reusing these 20 and keeps the
        // pictures counter right.
        data.pictures += 20;
        state.ResumeTiming();
        BackupWork work;
        const Result<ExamBackup::Outcome> outcome =
            ExamBackup::make(data.sources(), disk, QDateTime(QDate(2026, 12, 18), QTime(18, 0)), work);
        if (!outcome) {
            state.SkipWithError(qPrintable(outcome.error()));
            break;
        }
        state.counters["pictures"] = outcome->pictures;
        state.counters["linked"] = outcome->linkedPictures;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Benchmarks run in registration order, and each runs once, so cp, full backup, verify and
    // incremental follow one another as the shared state needs. UseRealTime counts the child cp
    // process and disk waits, which CPU time would miss.
    benchmark::RegisterBenchmark("CopyRecursive_cp", CopyRecursive)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("FullBackup", FullBackup)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("VerifyBackup", VerifyBackup)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("IncrementalBackupAfter20Exams", IncrementalBackupAfter20Exams)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
