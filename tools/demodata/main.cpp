// Fills an exam database with realistic demonstration rows, for trying the query window
// and the register book and for the benchmarks:  echo-demodata <file.mdb|postgresql://…> <rows> [seed]
// The visit dates run up to today, about 120 a day. A missing file (or a server database
// without the exam table) is made first.
#include "DemoExamData.h"
#include "shared/Clock.h"
#include "store/ExamDatabase.h"
#include "store/ServerAddress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool rowsOk = false;
    bool seedOk = true;
    const qint64 rows = args.size() >= 3 ? args.at(2).toLongLong(&rowsOk) : 0;
    const quint32 seed = args.size() >= 4 ? args.at(3).toUInt(&seedOk) : 1;
    if (args.size() < 3 || args.size() > 4 || !rowsOk || rows < 0 || !seedOk) {
        std::fprintf(stderr,
                     "usage: echo-demodata <file.mdb|postgresql://user@host:port/dbname> <rows> [seed]\n");
        return 2;
    }
    const QString file = args.at(1);
    const bool missing = ServerAddress::isServerLocation(file) ? !ExamDatabase::open(file).has_value()
                                                               : !QFileInfo::exists(file);
    if (missing) {
        if (const Result<> created = createExamDatabase(file); !created) {
            std::fprintf(stderr, "echo-demodata: %s\n", qPrintable(created.error()));
            return 1;
        }
    }
    QElapsedTimer timer;
    timer.start();
    const DemoDataPlan plan = demoPlanEndingOn(SystemClock().today(), rows, seed);
    if (const Result<> filled = fillExamDatabase(file, plan); !filled) {
        std::fprintf(stderr, "echo-demodata: %s\n", qPrintable(filled.error()));
        return 1;
    }
    std::printf("%lld rows (%s to %s) added to %s in %.2f s\n", static_cast<long long>(rows),
                qPrintable(plan.firstDay.toString(Qt::ISODate)),
                qPrintable(plan.lastDay.toString(Qt::ISODate)), qPrintable(file),
                double(timer.elapsed()) / 1000.0);
    return 0;
}
