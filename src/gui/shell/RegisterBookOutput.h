#pragma once

#include "shared/Result.h"

#include <QElapsedTimer>
#include <QObject>

class MainWindow;
class OutputCommands;
class PreviewPages;
class QProgressBar;
class QPushButton;
class Session;

// OutputMode::RegisterBook: the register book of every stored examination (or of those whose
// visit date lies in the toolbar's range), on the printer (every
// page, at full size) or as preview pages at the preview's scale. The preview lays the whole book
// out without painting it and draws each page when it comes into view (PreviewPages),
// so memory stays the same however long the table is. While rows are drawn the status
// line shows the page reached and the window keeps answering; a preview can be stopped.
class RegisterBookOutput final : public QObject
{
    Q_OBJECT
public:
    RegisterBookOutput(MainWindow& window, Session& session, OutputCommands& output, PreviewPages& pages);

    // The renderer the output commands run for the register book (the printer is set to
    // landscape).
    // Fails with the reason when the exam database cannot be read; no page is left then.
    Result<> draw();

    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* stopButton() const { return m_stop; }

private:
    class BookSource;
    class PrinterPages;
    class PreviewBookPages;

    // After each row: the progress at most every 30 ms, and the window's pending events.
    bool keepGoing(qint64 rows, int pages);

    MainWindow& m_window;
    Session& m_session;
    OutputCommands& m_output;
    PreviewPages& m_pages;
    QProgressBar* m_progress;
    QPushButton* m_stop;
    QString m_progressText;
    QElapsedTimer m_sinceEvents;
    QString m_outputFailure; // why the output stopped taking pages
};
