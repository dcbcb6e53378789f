// The store's two bulk paths beside their floors in the same run:
//  - a full walk of echosysset with TableCursor (what the register book does) beside a raw
//    forward-only query over the same rows;
//  - the demo data generator beside inserting one constant row through the same kind of
//    prepared statement in one transaction.
#include "DemoExamData.h"
#include "store/ExamDatabase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace
{

// One temporary folder per process, created on the first call and removed when static objects are
// destroyed at exit.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString filledDatabase(qint64 rows)
{
    // Named by row count, so BM_CursorWalk and BM_RawQueryWalk with the same argument share one
    // file.
    const QString path = folder().filePath(QStringLiteral("walk-%1.mdb").arg(rows));
    // An existing file is reused as it stands, so the rows are generated once even when both walk
    // benchmarks run.
    if (QFile::exists(path))
        return path;
    if (const Result<> created = createExamDatabase(path); !created)
        qFatal("cannot make the benchmark database: %s", qPrintable(created.error()));
    if (const Result<> filled = fillExamDatabase(path, demoPlanEndingOn(QDate(2024, 6, 30), rows)); !filled)
        qFatal("cannot fill the benchmark database: %s", qPrintable(filled.error()));
    return path;
}

QString emptyDatabase()
{
    static int made = 0;
    // The counter gives each call a new name (empty-0.mdb, empty-1.mdb and so on), so every
    // iteration starts from a database nobody has filled.
    const QString path = folder().filePath(QStringLiteral("empty-%1.mdb").arg(made++));
    if (const Result<> created = createExamDatabase(path); !created)
        qFatal("cannot make the benchmark database: %s", qPrintable(created.error()));
    return path;
}

void BM_CursorWalk(benchmark::State& state)
{
    auto exam = ExamDatabase::open(filledDatabase(state.range(0)));
    if (!exam)
        qFatal("cannot open the benchmark database: %s", qPrintable(exam.error()));
    // The cursor is taken once; moveFirst rewinds it at the start of each iteration.
    TableCursor& rows = (*exam)->records();
    for (auto _ : state) {
        qint64 sum = 0;
        // Stops at the first failed move or at the end, whichever comes first.
        for (auto step = rows.moveFirst(); step && !rows.atEnd(); step = rows.moveNext())
            sum += rows.value(ExamColumns::ExamNo).toLongLong() +
                   rows.value(ExamColumns::Name).toString().size();
        benchmark::DoNotOptimize(sum);
    }
    // Reports rows per second; for example, 3 iterations over 100000 rows count 300000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawQueryWalk(benchmark::State& state)
{
    SqlDatabase db;
    if (!db.open(filledDatabase(state.range(0))))
        qFatal("cannot open the benchmark database");
    for (auto _ : state) {
        QSqlQuery query(db.connection());
        // Forward-only lets Qt's driver drop rows once they have been passed.
        query.setForwardOnly(true);
        // rowid comes first, so the table's own columns start at index 1; the result of exec is
        // not checked, and on failure next() returns false and sum stays 0.
        query.exec(QStringLiteral("SELECT rowid, * FROM echosysset ORDER BY rowid"));
        qint64 sum = 0;
        while (query.next())
            sum += query.value(8).toLongLong() + query.value(1).toString().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GenerateRows(benchmark::State& state)
{
    for (auto _ : state) {
        // Creating the empty database is paused, so only the filling is timed.
        state.PauseTiming();
        const QString path = emptyDatabase();
        state.ResumeTiming();
        if (const Result<> filled =
                fillExamDatabase(path, demoPlanEndingOn(QDate(2024, 6, 30), state.range(0)));
            !filled)
            state.SkipWithError(qPrintable(filled.error()));
        // Removal is also untimed; it keeps a hundred thousand rows per iteration from piling up
        // in the folder.
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ConstantRowInsert(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = emptyDatabase();
        state.ResumeTiming();
        {
            SqlDatabase db;
            db.open(path);
            db.transaction();
            QSqlQuery insert(db.connection());
            db.prepare(insert, QStringLiteral(
                                   "INSERT INTO echosysset (\"姓名\", \"就诊日期\", \"B超号\", \"图像特征\", "
                                   "\"收费\") VALUES (?, ?, ?, ?, ?)"));
            for (qint64 i = 0; i < state.range(0); ++i) {
                insert.bindValue(0, QStringLiteral("张三"));
                insert.bindValue(1, QStringLiteral("2002-06-09"));
                // The number repeats every 5000 rows: row 5000 gets 0 again, and the other four
                // values never change.
                insert.bindValue(2, int(i % 5000));
                insert.bindValue(
                    3, QStringLiteral("肝：形态大小正常，轮廓清晰，内部回声均匀，未见明显异常回声。"));
                insert.bindValue(4, 30.0);
                insert.exec();
            }
            // All 100000 inserts share this one transaction.
            db.commit();
        }
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_CursorWalk)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawQueryWalk)->Arg(100000)->Unit(benchmark::kMillisecond);
// Fixed at 3 iterations because each one builds a database of 100000 rows.
BENCHMARK(BM_GenerateRows)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConstantRowInsert)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // The application object exists before any database is opened.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
