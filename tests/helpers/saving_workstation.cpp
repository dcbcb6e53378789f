// One workstation saving reports into a shared exam database, for the test of two
// workstations saving at once (tests/editor/tst_concurrentsaves.cpp).
//   echo-test-saving-workstation LOCATION N SAVES yes|no START_MSECS
// Workstation N (1, 2, ...) waits until START_MSECS (milliseconds since the epoch), then
// saves SAVES reports, each through ReportSaver as the editor's "保存" does. The i-th save
// takes an exam number every workstation uses (1000 + i) when i is even, else a number of
// this workstation's own (100000 * N + i).
// The duplicate question is answered "是" (yes: a new row) or "否" (no: overwrite).
// Prints one line per save: exam number, findings tag, outcome, whether it was asked.
#include "FixedClock.h"
#include "ScriptedDialogs.h"
#include "editor/ReportSaver.h"
#include "shared/Session.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace
{

QString outcomeName(ReportSaver::Outcome outcome)
{
    switch (outcome) {
    case ReportSaver::Outcome::Added:
        return QStringLiteral("added");
    case ReportSaver::Outcome::Overwritten:
        return QStringLiteral("overwritten");
    case ReportSaver::Outcome::Cancelled:
        return QStringLiteral("cancelled");
    case ReportSaver::Outcome::NotSaved:
        break;
    }
    return QStringLiteral("not-saved");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: echo-test-saving-workstation LOCATION N SAVES yes|no START_MSECS\n");
        return 2;
    }
    const int workstation = args.at(2).toInt();
    const int saves = args.at(3).toInt();
    const auto answer =
        args.at(4) == QStringLiteral("yes") ? UserDialogs::Answer::Yes : UserDialogs::Answer::No;
    const qint64 start = args.at(5).toLongLong();

    // Each workstation has settings of its own, all naming the one exam database.
    QTemporaryDir home;
    SettingsStore settings(home.filePath(QStringLiteral("settings.json")));
    if (!settings.write(SettingsKeys::ExamDatabase, args.at(1))) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    ScriptedDialogs dialogs;
    FixedClock clock;
    Session session(settings, dialogs, clock);

    ReportForm form;
    form.patientName = QStringLiteral("病人%1").arg(workstation);
    form.sex = QStringLiteral("女");
    form.birthDateText = QStringLiteral("1970年05月01日");
    form.examDateText = QStringLiteral("2002年6月9日");
    form.examDoctor = QStringLiteral("李医生");
    form.examPart = QStringLiteral("肝、胆");
    form.fee = QStringLiteral("30");

    QThread::msleep(std::max<qint64>(0, start - QDateTime::currentMSecsSinceEpoch()));
    for (int i = 0; i < saves; ++i) {
        const int examNumber = i % 2 == 0 ? 1000 + i : 100000 * workstation + i;
        form.examNo = QString::number(examNumber);
        form.findings = QStringLiteral("%1-%2").arg(workstation).arg(i);
        dialogs.messages.clear();
        // Asked again when the row found changed while the question was open.
        dialogs.answers.clear();
        for (int question = 0; question < 3; ++question)
            dialogs.answers.enqueue(answer);
        session.exam().fillFromEditor(form);
        const ReportSaver::Outcome outcome = ReportSaver::save(session);
        const bool asked =
            std::any_of(dialogs.messages.begin(), dialogs.messages.end(), [](const auto& message) {
                return message.text.startsWith(QStringLiteral("表中已有B超号相同的记录"));
            });
        std::printf("%d %s %s %d\n", examNumber, qPrintable(form.findings), qPrintable(outcomeName(outcome)),
                    int(asked));
        if (outcome == ReportSaver::Outcome::NotSaved)
            std::fprintf(stderr, "%s\n", qPrintable(dialogs.messageTexts().join(QLatin1Char('\n'))));
    }
    return 0;
}
