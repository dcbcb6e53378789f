// One "保存" of the report editor into exam databases of 10^4, 10^5 and 10^6 rows,
// with and without a stored row of the same exam number, beside the baseline of one
// full walk over the table in stored order (what a row-by-row duplicate scan costs).
// The databases live in the temporary folder: TMPDIR=/dev/shm measures the save's own
// work without the disk flushes of SQLite's durable commit.
#include "BenchSaves.h"
#include "DemoExamData.h"
#include "editor/ReportSaver.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"
#include "store/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

namespace
{

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// One generated exam database per size, made once per run.
QString examDatabase(qint64 rows)
{
    static QMap<qint64, QString> made;
    if (made.contains(rows))
        return made.value(rows);
    const QString path = folder().filePath(QStringLiteral("exam-%1.mdb").arg(rows));
    if (const Result<> created = createExamDatabase(path); !created)
        qFatal("cannot make the benchmark database: %s", qPrintable(created.error()));
    if (const Result<> filled = fillExamDatabase(path, demoPlanEndingOn(QDate(2024, 6, 30), rows)); !filled)
        qFatal("cannot fill the benchmark database: %s", qPrintable(filled.error()));
    made.insert(rows, path);
    return path;
}

// An exam number the generated table does not hold.
constexpr qint64 kUnusedExamNumber = 987654321;

void saveReport(benchmark::State& state, bool duplicate)
{
    const QString path = examDatabase(state.range(0));
    SettingsStore settings(folder().filePath(QStringLiteral("settings.json")));
    settings.write(SettingsKeys::ExamDatabase, path);
    DefaultAnswers dialogs;
    SystemClock clock;
    Session session(settings, dialogs, clock);
    // A stored number with the stored row's own patient: the question's default
    // overwrites that row.
    ReportForm form = benchReportForm(0, QStringLiteral("张三"));
    if (duplicate) {
        const auto [number, patient] = firstStoredPatient(path);
        form = benchReportForm(number, patient);
    }
    const ReportSaver::Outcome expected =
        duplicate ? ReportSaver::Outcome::Overwritten : ReportSaver::Outcome::Added;
    static qint64 unusedNumber = kUnusedExamNumber; // each new row takes a number of its own
    for (auto _ : state) {
        if (!duplicate)
            form.examNo = QString::number(unusedNumber--);
        session.exam().fillFromEditor(form);
        if (ReportSaver::save(session) != expected)
            state.SkipWithError(
                qPrintable(QStringLiteral("the save did not write its row: ") + dialogs.last));
    }
}

void BM_SaveNewNumber(benchmark::State& state)
{
    saveReport(state, false);
}

void BM_SaveDuplicateNumber(benchmark::State& state)
{
    saveReport(state, true);
}

// Baseline: open the table and visit every row in stored order comparing the exam number.
void BM_FullTableWalk(benchmark::State& state)
{
    const QString path = examDatabase(state.range(0));
    for (auto _ : state) {
        auto exam = ExamDatabase::open(path);
        TableCursor& rows = (*exam)->records();
        qint64 matches = 0;
        for (auto step = rows.moveFirst(); step && !rows.atEnd(); step = rows.moveNext())
            matches += rows.value(ExamColumns::ExamNo).toLongLong() == kUnusedExamNumber;
        benchmark::DoNotOptimize(matches);
    }
}

} // namespace

BENCHMARK(BM_SaveNewNumber)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDuplicateNumber)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTableWalk)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
