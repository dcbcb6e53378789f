// The exam database on a PostgreSQL server beside the same rows in an SQLite file, at a
// million rows (some 23 years of a department's work), in one run:
//  - one "保存" as the doctor's save runs it (open, lock, duplicate look-up, write,
//    commit), with a new exam number and with a stored one (the question answered
//    "否": overwrite), and, for what that costs, opening the exam database alone;
//  - opening the query window on 30 days: the held rows selected and the grid's first
//    screen painted (1600 x 900 pixels, about 40 rows), as bench_query does.
// The server is a throwaway cluster of its own on 127.0.0.1 with durable commits (as a
// hospital's server runs); the million rows reach it through echo-migrate's copy from
// the generated file, whose speed is printed first. Saves go into copies, so the kept
// file stays as generated.
#include "BenchSaves.h"
#include "BenchServer.h"
#include "DemoExamData.h"
#include "editor/ReportSaver.h"
#include "query/ExamRecordSet.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"
#include "store/ExamMigration.h"
#include "store/ServerAddress.h"
#include "store/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

namespace
{

constexpr qint64 TableRows = 1000000;
const QDate LastDay(2024, 6, 30);

struct Databases {
    QString file;   // a copy of the generated file
    QString server; // the same rows on the server
};

const Databases& databases()
{
    static const Databases made = [] {
        const Result<QString> kept =
            keptDemoDatabase(QStringLiteral("echo-bench-query-v1.mdb"), demoPlanEndingOn(LastDay, TableRows));
        if (!kept)
            qFatal("cannot make the benchmark database: %s", qPrintable(kept.error()));
        Databases places;
        places.file = benchFolder().filePath(QStringLiteral("exams.mdb"));
        if (!QFile::copy(*kept, places.file))
            qFatal("cannot copy the benchmark database");
        if (const QString failed = benchServer().start(); !failed.isEmpty())
            qFatal("the PostgreSQL server cannot start: %s", qPrintable(failed));
        places.server = benchServer().newDatabase();

        QElapsedTimer timer;
        timer.start();
        const Result<ExamMigration::Outcome> copied =
            ExamMigration::copyExamFile({*kept, places.server, false, {}, SystemClock().now()});
        if (!copied)
            qFatal("cannot copy the rows to the server: %s", qPrintable(copied.error()));
        const double seconds = double(timer.elapsed()) / 1000.0;
        // Fresh statistics, as autovacuum gives a server some time after a large copy.
        if (const QString analysed = benchServer().run(ServerAddress::parse(places.server)->database,
                                                       QStringLiteral("VACUUM ANALYZE echosysset"));
            !analysed.isEmpty())
            qFatal("cannot analyse the copied table: %s", qPrintable(analysed));
        std::fprintf(stderr, "echo-migrate copy: %lld rows in %.1f s (%.0f rows/s)\n",
                     static_cast<long long>(copied->rowsCopied), seconds,
                     double(copied->rowsCopied) / seconds);
        return places;
    }();
    return made;
}

QString location(const benchmark::State& state)
{
    return state.range(0) ? databases().server : databases().file;
}

// Arguments: engine (0 = SQLite file, 1 = PostgreSQL server), duplicate (0 = a new exam
// number, 1 = a stored one).
void BM_Save(benchmark::State& state)
{
    const QString place = location(state);
    const bool duplicate = state.range(1) != 0;
    SettingsStore settings(benchFolder().filePath(QStringLiteral("settings-%1.json").arg(state.range(0))));
    if (!settings.write(SettingsKeys::ExamDatabase, place))
        qFatal("cannot write the settings");
    DefaultAnswers dialogs;
    SystemClock clock;
    Session session(settings, dialogs, clock);
    ReportForm form;
    if (duplicate) {
        // The stored row's own patient: the question's default is to overwrite it.
        const auto [number, patient] = firstStoredPatient(place);
        form = benchReportForm(number, patient);
    }
    static qint64 unusedNumber = 2000000000; // each new row a number of its own
    const ReportSaver::Outcome expected =
        duplicate ? ReportSaver::Outcome::Overwritten : ReportSaver::Outcome::Added;
    for (auto _ : state) {
        if (!duplicate)
            form = benchReportForm(unusedNumber--, QStringLiteral("张三"));
        session.exam().fillFromEditor(form);
        if (ReportSaver::save(session) != expected)
            state.SkipWithError(
                qPrintable(QStringLiteral("the save did not write its row: ") + dialogs.last));
    }
}

// What every save pays first: connecting and checking the table.
void BM_OpenExamDatabase(benchmark::State& state)
{
    const QString place = location(state);
    for (auto _ : state) {
        auto exam = ExamDatabase::open(place);
        if (!exam)
            state.SkipWithError(qPrintable(exam.error()));
    }
}

// Selecting the last 30 days and painting the grid's first screen, as the window opens.
void BM_FirstScreen(benchmark::State& state)
{
    auto exam = ExamDatabase::open(location(state));
    if (!exam)
        qFatal("cannot open the benchmark database: %s", qPrintable(exam.error()));
    ExamRecordSet records((*exam)->database());
    QTableView grid;
    grid.resize(1600, 900);
    grid.setModel(&records);
    const RecordSource month{LastDay.addDays(-30), LastDay, {}};
    for (auto _ : state) {
        if (const Result<> selected = records.select(month); !selected)
            state.SkipWithError(qPrintable(selected.error()));
        benchmark::DoNotOptimize(grid.grab());
    }
    state.counters["held rows"] = double(records.heldRows());
    grid.setModel(nullptr);
}

void onBothEngines(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("server")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Save)
    ->ArgNames({"server", "duplicate"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenExamDatabase)->Apply(onBothEngines);
BENCHMARK(BM_FirstScreen)->Apply(onBothEngines);

int main(int argc, char** argv)
{
    // The grid is painted off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    databases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchServer().stop();
    return 0;
}
