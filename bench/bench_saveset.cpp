// How long "应用" takes to store every setting of the dialog, beside one single
// setting written the same way (each write reaches the disk atomically).
#include "settings/SystemSettings.h"
#include "store/SettingsStore.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{
// Builds a complete settings record whose lists each hold namesPerList names; with 30, every list
// holds "医师0" to "医师29", so the argument controls how large the stored file grows.
SystemSettings sampleSettings(int namesPerList)
{
    SystemSettings s;
    s.unit = QStringLiteral("某某市第一人民医院");
    s.examDatabase = QStringLiteral("/home/doctor/echo/exams.mdb");
    s.dictionary = QStringLiteral("/home/doctor/echo/Systemdoc.mdb");
    s.imageFolder = QStringLiteral("/home/doctor/echo/images");
    s.mainTitleFont = QStringLiteral("宋体");
    s.subTitleFont = QStringLiteral("宋体");
    s.subTitle = QStringLiteral("超声诊断报告单");
    s.mainTitleSize = QStringLiteral(" 26");
    s.subTitleSize = QStringLiteral(" 20");
    s.numberLabel = QStringLiteral("B超号");
    for (QStringList& list : s.lists)
        for (int i = 0; i < namesPerList; ++i)
            list.append(QStringLiteral("医师%1").arg(i));
    return s;
}
} // namespace

static void BM_OneSetting(benchmark::State& state)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    // Seeds the store with every setting first, so each timed single write lands in a file already
    // as large as the one BM_StoreAllSettings writes.
    writeSystemSettings(store, sampleSettings(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.write(SettingsKeys::Unit, QStringLiteral("x")));
}
BENCHMARK(BM_OneSetting)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond);

static void BM_StoreAllSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    const SystemSettings settings = sampleSettings(int(state.range(0)));
    // Every iteration writes the full record again into the same store, with the same values each
    // time.
    for (auto _ : state)
        benchmark::DoNotOptimize(writeSystemSettings(store, settings));
}
BENCHMARK(BM_StoreAllSettings)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond);

// BENCHMARK_MAIN supplies main, and no Qt application object is created in this program.
BENCHMARK_MAIN();
