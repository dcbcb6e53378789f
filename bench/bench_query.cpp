// The query window over a million generated rows (some 23 years of a department's work),
// each figure beside the same work on a copy of the table without its indexes:
//  - opening a 30-day range: the held rows selected and the first screen shown (a grid
//    of 1600 x 900 pixels painted, about 40 rows);
//  - a header sort of that range by name (no index) and by visit date (indexed);
//  - a retrieval (检索, every row) over one year and over about 100 000 rows.
// The table takes a while to generate, so it is kept in the temporary folder between runs
// (echo-bench-query-*.mdb); delete the files to make them again.
#include "DemoExamData.h"
#include "query/ExamRecordSet.h"
#include "query/Retrieval.h"
#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTableView>

namespace
{

constexpr qint64 TableRows = 1000000;
const QDate LastDay(2024, 6, 30);

// Retrieval tells only of damaged rows, which the generated table has none of.
class NoDialogs final : public UserDialogs
{
public:
    Answer message(const Message& message) override
    {
        qFatal("unexpected message: %s", qPrintable(message.text));
    }
    std::optional<QString> inputText(const TextRequest&) override { return std::nullopt; }
    QString openFileName(const FileRequest&) override { return {}; }
    QString saveFileName(const FileRequest&) override { return {}; }
    QString existingFolder(const FileRequest&) override { return {}; }
    std::optional<QFont> chooseFont(const QFont&) override { return std::nullopt; }
    bool setupPrinter(QPrinter&) override { return false; }
};

qint64 rowsIn(const QString& path)
{
    auto exam = ExamDatabase::open(path);
    return exam ? (*exam)->records().rowCount().value_or(-1) : -1;
}

// The generated table, made once and kept.
QString indexedTable()
{
    static const QString path = [] {
        const Result<QString> kept =
            keptDemoDatabase(QStringLiteral("echo-bench-query-v1.mdb"), demoPlanEndingOn(LastDay, TableRows));
        if (!kept)
            qFatal("cannot make the benchmark database: %s", qPrintable(kept.error()));
        return *kept;
    }();
    return path;
}

// The same rows without the indexes on the exam number and the visit date.
QString unindexedTable()
{
    static const QString path = [] {
        const QString file = QDir::temp().filePath(QStringLiteral("echo-bench-query-v1-noindex.mdb"));
        if (QFile::exists(file) && rowsIn(file) == TableRows)
            return file;
        QFile::remove(file);
        if (!QFile::copy(indexedTable(), file))
            qFatal("cannot copy the benchmark database");
        SqlDatabase db;
        Result<> dropped = db.open(file);
        if (dropped)
            dropped = db.exec(QStringLiteral("DROP INDEX \"echosysset_B超号\""));
        if (dropped)
            dropped = db.exec(QStringLiteral("DROP INDEX \"echosysset_就诊日期\""));
        if (!dropped)
            qFatal("cannot drop the indexes: %s", qPrintable(dropped.error()));
        return file;
    }();
    return path;
}

QString table(const benchmark::State& state)
{
    return state.range(0) ? indexedTable() : unindexedTable();
}

struct OpenTable {
    explicit OpenTable(const QString& path)
    {
        auto opened = ExamDatabase::open(path);
        if (!opened)
            qFatal("cannot open %s: %s", qPrintable(path), qPrintable(opened.error()));
        exam = std::move(*opened);
        records = std::make_unique<ExamRecordSet>(exam->database());
    }
    ~OpenTable() { records.reset(); }
    std::unique_ptr<ExamDatabase> exam;
    std::unique_ptr<ExamRecordSet> records;
};

void select(ExamRecordSet& records, const RecordSource& source, benchmark::State& state)
{
    if (const Result<> selected = records.select(source); !selected)
        state.SkipWithError(qPrintable(selected.error()));
}

// Selecting the range and painting the grid's first screen, as the window opens.
void showRange(benchmark::State& state, const QString& order)
{
    OpenTable open(table(state));
    QTableView grid;
    grid.resize(1600, 900);
    grid.setModel(open.records.get());
    const RecordSource month{LastDay.addDays(-30), LastDay, order};
    for (auto _ : state) {
        select(*open.records, month, state);
        benchmark::DoNotOptimize(grid.grab());
    }
    state.counters["held rows"] = double(open.records->heldRows());
}

void BM_OpenMonth(benchmark::State& state)
{
    showRange(state, {});
}

void BM_SortMonthByName(benchmark::State& state)
{
    showRange(state, ExamColumns::Name);
}

void BM_SortMonthByVisitDate(benchmark::State& state)
{
    showRange(state, ExamColumns::ExamDate);
}

// 检索 with every row matching, over the rows held for the last `days` days.
void BM_Retrieve(benchmark::State& state)
{
    OpenTable open(table(state));
    select(*open.records, {LastDay.addDays(1 - state.range(1)), LastDay, {}}, state);
    NoDialogs dialogs;
    const Retrieval::Request request{
        LastDay.addDays(1 - state.range(1)), LastDay, Retrieval::Criterion::All, {}};
    QString found;
    for (auto _ : state) {
        const Result<Retrieval::Outcome> outcome = Retrieval::retrieve(*open.records, request, dialogs);
        if (!outcome || !outcome->figures) {
            state.SkipWithError("the retrieval did not complete");
            break;
        }
        found = outcome->figures->found;
    }
    state.counters["rows"] = double(open.records->heldRows());
    state.SetLabel(qPrintable(QStringLiteral("found%1").arg(found)));
}

// Arguments: 1 = the indexed table, 0 = the copy without indexes.
void withAndWithoutIndexes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("indexed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_OpenMonth)->Apply(withAndWithoutIndexes);
BENCHMARK(BM_SortMonthByName)->Apply(withAndWithoutIndexes);
BENCHMARK(BM_SortMonthByVisitDate)->Apply(withAndWithoutIndexes);
// One year, and the 834 days that hold some 100 000 rows.
BENCHMARK(BM_Retrieve)
    ->ArgNames({"indexed", "days"})
    ->Args({1, 365})
    ->Args({0, 365})
    ->Args({1, 834})
    ->Args({0, 834})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The grid is painted off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
