// The worklist chooser's table refilled with a day's scheduled patients (what 查询 does
// on a filled list): the list replaced and the columns measured, the table shown and
// painted. Beside it, the baseline: a plain QStandardItemModel of the same texts in a
// table view, its columns measured once.

#include "dicom/WorklistTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>

namespace
{

QList<ScheduledPatient> scheduledPatients(int count, int seed)
{
    static const QStringList families{QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"),
                                      QStringLiteral("欧阳"), QStringLiteral("赵")};
    static const QStringList givens{QStringLiteral("小明"), QStringLiteral("丽"), QStringLiteral("三丰"),
                                    QStringLiteral("建国"), QStringLiteral("娜娜")};
    QList<ScheduledPatient> patients;
    for (int i = 0; i < count; ++i) {
        ScheduledPatient p;
        p.patientName = families.at((i + seed) % 5) + givens.at((i / 5 + seed) % 5);
        p.sex = i % 2 ? QStringLiteral("女") : QStringLiteral("男");
        p.birthDate = QDate(1940, 1, 1).addDays((i * 37 + seed) % 25000);
        p.patientId = QString::number(100000 + i);
        p.admissionId = i % 3 ? QString() : QString::number(880000 + i);
        p.department = i % 2 ? QStringLiteral("消化内科") : QStringLiteral("妇产科");
        p.referringDoctor = QStringLiteral("李明");
        p.procedure = i % 2 ? QStringLiteral("腹部超声（肝、胆、胰、脾）") : QStringLiteral("妇科超声");
        p.accessionNumber = QStringLiteral("A%1").arg(i + seed * 100000);
        p.scheduledDate = QDate(2002, 6, 9);
        p.scheduledTime = QTime(8, 0).addSecs(i * 20);
        patients.append(p);
    }
    return patients;
}

// Two lists alternate, so each refill replaces what is shown.
void WorklistRefill(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QList<ScheduledPatient> lists[] = {scheduledPatients(count, 1), scheduledPatients(count, 2)};
    WorklistTable table;
    table.resize(900, 360);
    table.show();
    table.setPatients(lists[1]);
    int which = 0;
    for (auto _ : state) {
        table.setPatients(lists[which]);
        table.selectRow(0);
        table.repaint();
        which = 1 - which;
    }
    state.counters["patients"] = count;
}

void StandardModelRefill(benchmark::State& state)
{
    const int count = int(state.range(0));
    // The same cell texts as the chooser shows, made beforehand.
    QList<QStringList> cells[2];
    WorklistTable texts;
    for (int list = 0; list < 2; ++list) {
        texts.setPatients(scheduledPatients(count, list + 1));
        for (int row = 0; row < count; ++row) {
            QStringList line;
            for (int column = 0; column < 10; ++column)
                line.append(texts.cellText(row, column));
            cells[list].append(line);
        }
    }
    QStandardItemModel model;
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->hide();
    table.resize(900, 360);
    table.show();
    int which = 0;
    for (auto _ : state) {
        model.clear();
        model.setColumnCount(10);
        model.setRowCount(count);
        for (int row = 0; row < count; ++row)
            for (int column = 0; column < 10; ++column)
                model.setItem(row, column, new QStandardItem(cells[which].at(row).at(column)));
        table.resizeColumnsToContents();
        table.selectRow(0);
        table.repaint();
        which = 1 - which;
    }
    state.counters["patients"] = count;
}

} // namespace

BENCHMARK(WorklistRefill)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardModelRefill)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The table is painted off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
