/*
 * Drives the output commands of a real MainWindow through its actions, menus and toolbar buttons,
 * and checks preview page layout, menu enablement, zoom, printing and PDF export. Each test gets a
 * fresh TestEnvironment and MainWindow from init, with title settings written and a sample report
 * filled in. Dialogs are scripted through env->dialogs: answers and file names are queued before a
 * command, and the recorded messages and file requests are checked after it. Output PDFs are
 * checked by page count through the pdfinfo tool, and the local helpers read files back, look for
 * dark pixels and make writes fail part-way.
 */
#include "ResultChecks.h"
#include "SampleReport.h"
#include "TestEnvironment.h"
#include "common/Twips.h"
#include "editor/ReportEditor.h"
#include "render/DrawingSurface.h"
#include "render/ImageSurface.h"
#include "render/PdfFileName.h"
#include "render/PreviewPage.h"
#include "render/PreviewPages.h"
#include "render/PrinterSurface.h"
#include "render/ReportPage.h"
#include "shared/TextRules.h"
#include "shell/MainWindow.h"
#include "shell/OutputCommands.h"
#include "store/ExamDatabase.h"
#include "store/SettingsKeys.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

// The output commands on a real main window: preview pages, menu states, zoom, and
// printing, which in tests always ends in a PDF file.

namespace
{
// Returns the page count that pdfinfo prints, e.g. a line "Pages:   3" gives 3. If the tool is
// missing, times out after 30 s or the file is not a PDF, there is no match, captured(1) is empty
// and toInt gives 0, so any page-count comparison fails.
int pdfPages(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    process.waitForFinished(30000);
    // Static so the pattern is compiled once for all calls.
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(QString::fromUtf8(process.readAllStandardOutput())).captured(1).toInt();
}

// An empty array stands for both an unreadable file and an empty one; callers compare whole
// contents, so either case fails their checks.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A disk that fills up half-way through a write, for this process: writes beyond the
// limit fail (the signal that would end the process is ignored meanwhile).
class FileSizeLimit
{
public:
    // Only the soft limit (rlim_cur) is lowered; the hard limit stays as saved, which is what lets
    // the destructor raise it back. SIGXFSZ is ignored first so that a write past the limit fails
    // with an error instead of ending the test process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit before the saved handler, so the signal is back in force only once
    // writes can no longer exceed the limit.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    // Copying is deleted so the saved limit and handler are restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// Samples every second pixel in each direction, a quarter of the image, and reports ink as soon as
// one sample has gray below 128; an all-white image scans fully and gives false.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}
} // namespace

class ReportOutputTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests, unlike init, which runs before each one.
    void initTestCase() { initTestApplication(); }

    // The title settings are written before the window is built and started, so the window starts
    // with these values.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        env->settings->write(SettingsKeys::Unit, QStringLiteral("人民医院"));
        env->settings->write(SettingsKeys::SubTitle, QStringLiteral("超声检查报告"));
        env->settings->write(SettingsKeys::MainTitleSize, QStringLiteral("20"));
        env->settings->write(SettingsKeys::SubTitleSize, QStringLiteral("14"));
        window = std::make_unique<MainWindow>(*env->session);
        window->startUp();
        window->resize(1200, 900);
        // Clears whatever startUp reported, so the message counts checked in the tests hold only
        // their own dialogs.
        env->dialogs.messages.clear();
        // Gives every test a filled-in report to preview, print or export.
        exam().fillFromEditor(sampleForm());
    }
    void cleanup()
    {
        // The window was built on env's session, so it is destroyed first while that session still
        // exists.
        window.reset();
        env.reset();
    }

    void previewPagesStackAndCentre()
    {
        // The sheet size is in twips; every position and size below is computed in twips and
        // converted with twipsToPixels.
        const QSizeF sheet = PrinterSurface::sheetSize(window->printer());
        trigger("review");
        PreviewPages& pages = window->previewPages();
        QCOMPARE(pages.count(), 1);
        QCOMPARE(window->clientArea()->subWindowList().size(), 1);
        QMdiSubWindow* first = window->clientArea()->subWindowList().first();
        // The preview draws at ratio 0.75, so the page sub-window is three quarters of the sheet
        // in each direction.
        const QSize pageSize(twipsToPixels(0.75 * sheet.width()), twipsToPixels(0.75 * sheet.height()));
        QCOMPARE(first->size(), pageSize);
        QCOMPARE(first->widget()->geometry(), QRect(QPoint(0, 0), pageSize)); // no frame, no caption
        // Centred across the window width and placed 100 twips from the top of the client area.
        QCOMPARE(first->pos(), QPoint((window->width() - pageSize.width()) / 2, twipsToPixels(100)));
        // nextPageTop is in twips: top margin 100, plus the page height, plus a 283.5 gap. For a
        // sheet 16000 twips high that is 100 + 12000 + 283.5 = 12383.5.
        QCOMPARE(pages.nextPageTop(), 100 + 0.75 * sheet.height() + 283.5);
        QVERIFY(hasInk(pages.page(1)->surface()->image()));
        QTRY_VERIFY(window->closePreviewButton()->isVisible());
        QCOMPARE(window->output().ratio(), 0.75f);

        // A second page (the register book adds them) goes below the first.
        pages.addPreviewPage();
        QCOMPARE(pages.count(), 2);
        // The second page starts exactly at the nextPageTop computed before it was added.
        QCOMPARE(pages.page(2)->parentWidget()->pos().y(),
                 twipsToPixels(100 + 0.75 * sheet.height() + 283.5));
        QVERIFY(window->clientArea()->verticalScrollBar()->maximum() > 0); // the client area scrolls to it

        // Closing resets nextPageTop to its starting 100, so the next preview starts at the top
        // again.
        pages.closePreviewPages();
        QCOMPARE(pages.count(), 0);
        QVERIFY(window->clientArea()->subWindowList().isEmpty());
        QCOMPARE(pages.nextPageTop(), 100.0);
        QTRY_VERIFY(!window->closePreviewButton()->isVisible());
        pages.closePreviewPages(); // with no page open: nothing else happens
        QCOMPARE(pages.nextPageTop(), 100.0);
    }

    void longReportPreviewsOnTwoPages()
    {
        ReportForm form = sampleForm();
        // Findings long enough to overflow one page, so the preview has to break onto a second
        // page.
        form.findings = longFindings(16);
        exam().fillFromEditor(form);
        trigger("review");
        PreviewPages& pages = window->previewPages();
        QCOMPARE(pages.count(), 2);
        const QSizeF sheet = PrinterSurface::sheetSize(printer());
        QCOMPARE(pages.page(2)->parentWidget()->pos().y(),
                 twipsToPixels(100 + 0.75 * sheet.height() + 283.5));
        // A continuation page has the same size as the first.
        QCOMPARE(pages.page(2)->size(), pages.page(1)->size());
        // Each page carries its own footer at 0.9 of its height.
        const auto footerInk = [](const PreviewPage* page) {
            const QImage image = page->surface()->image(page->sheet());
            // The footer strip starts at 90% of the height and spans x from 70% to 95% of the
            // width, 1/30 of the height tall. For a 1000×1400 image that is x 700, y 1260, 250×46.
            const int top = qRound(0.9 * image.height());
            return hasInk(image.copy(qRound(0.7 * image.width()), top, qRound(0.25 * image.width()),
                                     image.height() / 30));
        };
        QVERIFY(footerInk(pages.page(1)));
        QVERIFY(footerInk(pages.page(2)));
        trigger("closeview");
        QVERIFY(window->clientArea()->subWindowList().isEmpty());
    }

    void menuStatesFollowPreviewAndClose()
    {
        // Before any preview all three items are enabled, closeview included.
        QVERIFY(enabled("design") && enabled("review") && enabled("closeview"));
        trigger("review");
        // While a report preview is shown, design and review are disabled and only closeview stays
        // on.
        QVERIFY(!enabled("design") && !enabled("review") && enabled("closeview"));

        // The close button clears the preview the same way as the closeview item.
        QTest::mouseClick(window->closePreviewButton(), Qt::LeftButton);
        QVERIFY(enabled("design") && enabled("review") && !enabled("closeview"));
        QVERIFY(window->clientArea()->subWindowList().isEmpty());
        QTRY_VERIFY(!window->closePreviewButton()->isVisible());

        // The toolbar's view action puts the menu in the same state as review.
        window->toolbarAction(QStringLiteral("view"))->trigger();
        QVERIFY(!enabled("design") && !enabled("review") && enabled("closeview"));
        trigger("closeview");
        QVERIFY(enabled("design") && enabled("review") && !enabled("closeview"));
        QCOMPARE(window->previewPages().count(), 0);
    }

    void editorPreviewAndDesign()
    {
        // A different zoom is chosen first to show that the editor's preview ignores it and still
        // draws at 0.75.
        trigger("zoom25");
        window->output().previewFromEditor();
        QCOMPARE(window->output().ratio(), 0.75f);
        QCOMPARE(window->previewPages().count(), 1);
        // After an editor preview design stays enabled, unlike after review; design then enables
        // review again.
        QVERIFY(enabled("design") && !enabled("review") && enabled("closeview"));
        trigger("design");
        QVERIFY(enabled("design") && enabled("review") && enabled("closeview"));
    }

    void editorPreviewDrawsWhatTheEditorHolds()
    {
        // The page is the report as typed, with the title sizes as stored.
        env->settings->write(SettingsKeys::MainTitleSize, QStringLiteral("20.5"));
        // Answers the question newreport asks about the report in hand, so the sample report is
        // dropped.
        env->dialogs.answers.enqueue(UserDialogs::Answer::No); // the sample report in hand goes
        trigger("newreport");
        ReportEditor* editor = window->reportEditor();
        QVERIFY(editor);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        // selectAll makes the typed characters replace the name already in the field.
        auto* name = child<QLineEdit>(editor, "name_");
        name->selectAll();
        // Each character goes in as a key event with text and no key code, since these characters
        // have no Qt key of their own.
        for (const QChar c : QStringLiteral("王五"))
            QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
        editor->previewAction()->trigger();
        QCOMPARE(window->previewPages().count(), 1);
        const QImage shown = window->previewPages().page(1)->surface()->image();

        // Redraws the report off screen at 0.75 with the screen's resolution and the window's
        // subtitle and number labels. With roundSizes false it must match the preview pixel for
        // pixel; with true it must differ, which shows the 20.5 title size was not rounded.
        const auto drawn = [&](const ReportRecord& record, bool roundSizes) {
            const QSizeF sheet = PrinterSurface::sheetSize(printer());
            ImageSurface page(0.75 * sheet.width(), 0.75 * sheet.height(), screenDotsPerInch());
            drawReportPage(page, record, readReportPageTitles(*env->settings, 0.75f, roundSizes),
                           {window->subTitle(), window->numberLabel()});
            return page.image();
        };
        // The typed name has reached the exam's report by the time the preview is drawn.
        QCOMPARE(exam().report().patientName, QStringLiteral("王五"));
        QVERIFY(shown == drawn(exam().report(), false));
        QVERIFY(shown != drawn(exam().report(), true)); // 20.5 stays 20.5 here
    }

    void zoomChecksItsItemAndRedraws_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<float>("ratio");
        QTest::newRow("100%") << QStringLiteral("zoom100") << 1.0f;
        // zoom75 is the item checked from the start, so this row checks that triggering it again
        // keeps it the only checked one.
        QTest::newRow("75%, already checked") << QStringLiteral("zoom75") << 0.75f;
        QTest::newRow("50%") << QStringLiteral("zoom50") << 0.5f;
        QTest::newRow("25%") << QStringLiteral("zoom25") << 0.25f;
    }
    void zoomChecksItsItemAndRedraws()
    {
        QFETCH(QString, item);
        QFETCH(float, ratio);
        // closeview runs first, so the menu check below shows that zooming redraws a page without
        // touching those menu states.
        trigger("closeview"); // zooming leaves the report menu as it is
        trigger(item.toLatin1().constData());
        // Exactly one zoom item is checked: the one just triggered.
        for (const char* name : {"zoom100", "zoom75", "zoom50", "zoom25"})
            QCOMPARE(action(name)->isChecked(), QLatin1String(name) == item);
        QCOMPARE(window->output().ratio(), ratio);
        QVERIFY(enabled("design") && enabled("review") && !enabled("closeview"));
        QCOMPARE(window->previewPages().count(), 1);
        const QSizeF sheet = PrinterSurface::sheetSize(window->printer());
        // The page width scales with the ratio: at 0.5 a sheet 12000 twips wide gives a page 6000
        // twips wide.
        QCOMPARE(window->clientArea()->subWindowList().first()->width(),
                 twipsToPixels(ratio * sheet.width()));
    }

    void printingWithoutAPrinterOffersAPdf()
    {
        // The no-printer question only appears when the machine has no printer.
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a printer; the test never prints on paper");
        // Given without extension; the saved file is found under this name with .pdf added.
        const QString pdf = env->path(QStringLiteral("报告"));

        // Declined: nothing is printed and nothing changes.
        env->dialogs.answers.enqueue(UserDialogs::Answer::No);
        // With no printer and no output file set, print asks once whether to save a PDF instead;
        // the queued No declines it.
        trigger("print");
        QCOMPARE(env->dialogs.messages.size(), 1);
        QCOMPARE(env->dialogs.messages[0].text,
                 QStringLiteral("本机没有安装打印机，无法打印。\r是否改为保存成 PDF 文件？"));
        QCOMPARE(env->dialogs.messages[0].buttons, UserDialogs::Buttons::YesNo);
        // Declining asks for no file name and leaves the ratio at 0.75 with no preview drawn.
        QVERIFY(env->dialogs.fileRequests.isEmpty());
        QCOMPARE(window->output().ratio(), 0.75f);
        QCOMPARE(window->previewPages().count(), 0);

        env->dialogs.answers.enqueue(UserDialogs::Answer::Yes);
        env->dialogs.fileNames.enqueue(pdf);
        // Printing from the toolbar follows the same path as the print item.
        window->toolbarAction(QStringLiteral("print"))->trigger();
        QCOMPARE(env->dialogs.fileRequests.size(), 1);
        QCOMPARE(pdfPages(pdf + QStringLiteral(".pdf")), 1);
        // Printing draws at ratio 1.0, and the ratio stays there after the print has finished.
        QCOMPARE(window->output().ratio(), 1.0f);
        QVERIFY(!window->output().isPrinting());
        // No preview was shown before printing, none is after: the menu items and the
        // 关闭 button say so too.
        QVERIFY(enabled("design") && enabled("review") && !enabled("closeview"));
        QCOMPARE(window->previewPages().count(), 0);
        QTRY_VERIFY(!window->closePreviewButton()->isVisible());
        QCOMPARE(printer().pageLayout().orientation(), QPageLayout::Portrait);

        // Then 打印预览 draws at 100 % while 75% stays the checked item.
        trigger("printpreview");
        // Print preview draws at full sheet width while the zoom menu still shows 75 % checked.
        QVERIFY(action("zoom75")->isChecked());
        QCOMPARE(window->clientArea()->subWindowList().first()->width(),
                 twipsToPixels(PrinterSurface::sheetSize(printer()).width()));
    }

    void printingToTheChosenFile()
    {
        // A file chosen in the printer setup is where printing goes, without asking.
        const QString pdf = env->path(QStringLiteral("printed.pdf"));
        // With the printer already set to a PDF file, print writes there and asks nothing.
        printer().setOutputFormat(QPrinter::PdfFormat);
        printer().setOutputFileName(pdf);
        trigger("print");
        QVERIFY(env->dialogs.messages.isEmpty());
        QCOMPARE(pdfPages(pdf), 1);
        trigger("printsetup");
        // printsetup opens the scripted printer setup exactly once.
        QCOMPARE(env->dialogs.printerSetups, 1);
    }

    // Pictures that cannot be drawn in full are named, in one question, before printing or
    // exporting; the doctor may print anyway.
    void undrawablePicturesAreNamedFirst()
    {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString whole = env->path(QStringLiteral("whole.jpg"));
        QVERIFY(picture.save(whole, "JPEG"));
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        // Keeps only the first half of a valid JPEG, making a file that exists but is incomplete.
        const QString cut = env->touch(QStringLiteral("cut.jpg"), bytes.left(bytes.size() / 2));
        // A path that is never created.
        const QString gone = env->path(QStringLiteral("gone.bmp"));
        exam().setPicture(1, whole);
        exam().setPicture(2, cut);
        exam().setPicture(3, gone);
        // Picture 1 is whole, so only pictures 2 and 3 are named, both in one message, each with
        // its own reason.
        const QString question = QStringLiteral("以下图片无法打印，它们的位置将是空白：\r"
                                                "图片2：%1（图片文件不完整，可能没有写完或已经损坏）\r"
                                                "图片3：%2（文件不存在）\r是否仍然打印？")
                                     .arg(cut, gone);

        const QString printed = env->path(QStringLiteral("printed.pdf"));
        printer().setOutputFormat(QPrinter::PdfFormat);
        printer().setOutputFileName(printed);
        env->dialogs.answers.enqueue(UserDialogs::Answer::No);
        trigger("print");
        QCOMPARE(env->dialogs.messageTexts(), QStringList{question});
        // The question defaults to No, so the safe choice is not to print.
        QCOMPARE(env->dialogs.messages.last().defaultAnswer, UserDialogs::Answer::No);
        QVERIFY(!QFileInfo::exists(printed));
        env->dialogs.answers.enqueue(UserDialogs::Answer::Yes);
        trigger("print");
        // The question is asked again on the second print, so two messages in all, and Yes lets
        // the print go ahead.
        QCOMPARE(env->dialogs.messages.size(), 2);
        QCOMPARE(pdfPages(printed), 1);

        // 导出PDF asks before the file name.
        const QString exported = env->path(QStringLiteral("exported.pdf"));
        env->dialogs.fileNames.enqueue(exported);
        env->dialogs.answers.enqueue(UserDialogs::Answer::No);
        // The question comes before the file dialog; declining it leaves the queued file name
        // unused and no file written.
        trigger("exportpdf");
        QCOMPARE(env->dialogs.messages.size(), 3);
        QCOMPARE(env->dialogs.messages.last().text, question);
        QCOMPARE(env->dialogs.fileRequests.size(), 0);
        QVERIFY(!QFileInfo::exists(exported));

        // Whole pictures print without a question.
        exam().setPicture(2, whole);
        // An empty path clears picture 3, so it is not named either.
        exam().setPicture(3, QString());
        // Drops the file name left unused by the declined export, so only one name is queued.
        env->dialogs.fileNames.clear();
        env->dialogs.fileNames.enqueue(exported);
        trigger("exportpdf");
        // No new message: with whole pictures the export asks nothing.
        QCOMPARE(env->dialogs.messages.size(), 3);
        QCOMPARE(pdfPages(exported), 1);
    }

    void exportPdfAsksBeforeReplacing()
    {
        // An existing file with known contents, to tell whether it was replaced.
        const QString pdf = env->touch(QStringLiteral("old.pdf"), "old");
        env->dialogs.fileNames.enqueue(pdf);
        env->dialogs.answers.enqueue(UserDialogs::Answer::No);
        trigger("exportpdf");
        QCOMPARE(env->dialogs.messages.size(), 1);
        // The replace question defaults to No.
        QCOMPARE(env->dialogs.messages[0].defaultAnswer, UserDialogs::Answer::No);
        QFile kept(pdf);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old"));
        kept.close();

        env->dialogs.fileNames.enqueue(pdf);
        env->dialogs.answers.enqueue(UserDialogs::Answer::Yes);
        trigger("exportpdf");
        QCOMPARE(pdfPages(pdf), 1);
        // The status bar names the exported file.
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("已导出PDF：") + pdf);
        QCOMPARE(window->output().ratio(), 1.0f);
        // After a replacement the export folder holds no hidden .echo-* file.
        QCOMPARE(
            QDir(env->path(QString())).entryList({QStringLiteral(".echo-*")}, QDir::Hidden | QDir::Files),
            QStringList());
    }

    void exportKeepsAShownPreview()
    {
        trigger("review");
        const QString pdf = env->path(QStringLiteral("shown.pdf"));
        env->dialogs.fileNames.enqueue(pdf);
        // Exporting while a preview is shown leaves the preview, its close button and the menu
        // states as they were.
        trigger("exportpdf");
        QCOMPARE(pdfPages(pdf), 1);
        QCOMPARE(window->clientArea()->subWindowList().size(), 1);
        QTRY_VERIFY(window->closePreviewButton()->isVisible());
        QVERIFY(!enabled("review") && enabled("closeview"));
        QTest::mouseClick(window->closePreviewButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->closePreviewButton()->isVisible());
        QVERIFY(window->clientArea()->subWindowList().isEmpty());
        QVERIFY(enabled("review") && !enabled("closeview"));
    }

    // 保存并导出PDF from the editor's toolbar: the report is stored, then exported; a save
    // that wrote nothing exports nothing. The toolbar names each step's shortcut.
    void editorSavesThenExports_data()
    {
        QTest::addColumn<bool>("databaseThere");
        QTest::newRow("saved") << true;
        QTest::newRow("not saved") << false;
    }
    void editorSavesThenExports()
    {
        QFETCH(bool, databaseThere);
        const QString examPath = env->path(QStringLiteral("exams.db"));
        // Without the database file the save fails, so this row checks that nothing is exported
        // after it.
        if (databaseThere)
            VERIFY_SUCCEEDS(createExamDatabase(examPath));
        env->settings->write(SettingsKeys::ExamDatabase, examPath);
        trigger("design");
        ReportEditor* editor = window->reportEditor();
        QVERIFY(editor);
        auto* bar = child<QToolBar>(editor, "editorTools");
        QAction* saveAndExport = child<QAction>(editor, "saveAndExportPdf");
        // The tooltip names the action together with its shortcut.
        QCOMPARE(saveAndExport->toolTip(), QStringLiteral("保存并导出PDF（Ctrl+Shift+E）"));
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(saveAndExport));
        QVERIFY(button);

        const QString pdf = env->path(QStringLiteral("report.pdf"));
        env->dialogs.fileNames.enqueue(pdf);
        // Clicks the toolbar button itself, not the action, so the editor's own toolbar path is
        // what runs.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(exam().storedReport().has_value(), databaseThere);
        QCOMPARE(QFileInfo::exists(pdf), databaseThere);
        if (databaseThere) {
            QCOMPARE(pdfPages(pdf), 1);
            QVERIFY(env->dialogs.messages.isEmpty());
        } else {
            // A failed save asks for no file name and shows exactly one message.
            QVERIFY(env->dialogs.fileRequests.isEmpty());
            QCOMPARE(env->dialogs.messages.size(), 1);
        }
    }

    void exportProposesPatientAndDate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("examDate");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("patient") << QStringLiteral("王建国") << QDate(2026, 12, 17)
                                 << QStringLiteral("超声报告_王建国_20261217.pdf");
        // An empty name and a zero date leave both fields blank, so the name has no patient part
        // and the date comes from the clock.
        QTest::newRow("no name, no date: the clock's day")
            << QString() << ReportRecord::zeroDate() << QStringLiteral("超声报告_20020609.pdf");
        // The padding is removed and the slash is replaced with an underscore, so the name cannot
        // point into another folder.
        QTest::newRow("a slash typed in the name") << QStringLiteral(" 李/四 ") << QDate(2026, 1, 5)
                                                   << QStringLiteral("超声报告_李_四_20260105.pdf");
    }
    void exportProposesPatientAndDate()
    {
        QFETCH(QString, name);
        QFETCH(QDate, examDate);
        QFETCH(QString, proposed);
        ReportForm form = sampleForm();
        form.patientName = name;
        // A zero date is left as empty text; any other date is written the way the form's date box
        // shows it.
        form.examDateText =
            examDate == ReportRecord::zeroDate() ? QString() : TextRules::dateBoxText(examDate);
        exam().fillFromEditor(form);
        // No file name is queued, so the file dialog returns nothing and only its proposed start
        // path is checked.
        trigger("exportpdf"); // the dialog is cancelled
        QCOMPARE(env->dialogs.fileRequests.size(), 1);
        QCOMPARE(env->dialogs.fileRequests[0].startPath, QDir(pdfExportFolder()).filePath(proposed));
        // The export folder exists once the dialog has been offered.
        QVERIFY(QDir(pdfExportFolder()).exists());
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void failedExportLeavesTheOldPdf()
    {
        const QString pdf = env->path(QStringLiteral("report.pdf"));
        env->dialogs.fileNames.enqueue(pdf);
        trigger("exportpdf");
        const QByteArray before = contents(pdf);
        // The first PDF is larger than 8192 bytes, so a 4096-byte limit stops a rewrite well
        // before the end.
        QVERIFY(before.size() > 8192);

        ReportForm form = sampleForm();
        form.findings = QStringLiteral("胆囊大小正常。");
        exam().fillFromEditor(form);
        env->dialogs.fileNames.enqueue(pdf);
        env->dialogs.answers.enqueue(UserDialogs::Answer::Yes); // replace it
        {
            // The limit applies only inside this block, so reading the files afterwards is not
            // limited.
            const FileSizeLimit diskFull(4096);
            trigger("exportpdf");
        }
        // The first message is the replace question, the second the write error.
        QCOMPARE(env->dialogs.messages.size(), 2);
        QVERIFY(env->dialogs.messages[1].text.startsWith(QStringLiteral("无法写入 PDF 文件：")));
        // The failed export leaves the old PDF byte for byte as it was.
        QVERIFY(contents(pdf) == before);
        QCOMPARE(
            QDir(env->path(QString())).entryList({QStringLiteral(".echo-*")}, QDir::Hidden | QDir::Files),
            QStringList());
    }

    void exportedPdfFollowsTheUmask()
    {
        // Readable by the group and others as the user's other files are, not 0600.
        const mode_t saved = umask(022);
        const QString pdf = env->path(QStringLiteral("shared.pdf"));
        env->dialogs.fileNames.enqueue(pdf);
        trigger("exportpdf");
        // The replacement is written under umask 027: 0666 & ~027 = 0640, owner read and write and
        // group read.
        umask(027);
        env->dialogs.fileNames.enqueue(pdf);
        env->dialogs.answers.enqueue(UserDialogs::Answer::Yes);
        trigger("exportpdf");
        const QFileDevice::Permissions afterReplace = QFileInfo(pdf).permissions();
        // The mask is restored before any check, since a failing QCOMPARE leaves the test at once.
        umask(saved);
        QCOMPARE(pdfPages(pdf), 1);
        QCOMPARE(afterReplace & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                 QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    }

    void exportPdfToAnUnwritableFolderSaysSo()
    {
        // The folders do not exist, so the write has to fail.
        env->dialogs.fileNames.enqueue(env->path(QStringLiteral("no/such/folder/report.pdf")));
        trigger("exportpdf");
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY(env->dialogs.messages[0].text.startsWith(QStringLiteral("无法写入 PDF 文件：")));
        // The failure is reported as a warning.
        QCOMPARE(env->dialogs.messages[0].icon, UserDialogs::Icon::Warning);
    }

    void reportIsAlwaysPortrait()
    {
        // The query window leaves the printer in landscape; a report is never drawn so.
        const auto portrait = [this] {
            // A page in portrait is taller than it is wide.
            const QMdiSubWindow* page = window->clientArea()->subWindowList().first();
            return page->width() < page->height();
        };
        // The printer is set to landscape again before each command, so each one is checked on its
        // own for resetting it to portrait.
        for (const char* command : {"review", "printpreview", "zoom50"}) {
            printer().setPageOrientation(QPageLayout::Landscape);
            trigger(command);
            QVERIFY2(portrait(), command);
            QCOMPARE(printer().pageLayout().orientation(), QPageLayout::Portrait);
        }
        printer().setPageOrientation(QPageLayout::Landscape);
        window->output().previewFromEditor();
        QVERIFY(portrait());
    }

    // 打印, 导出PDF and the zoom items produce what the preview shows: the register book
    // only after 报表 was chosen for it, the report after any report preview.
    void outputIsTheDocumentShown()
    {
        int bookDrawings = 0;
        OutputCommands& output = window->output();
        // Counts register book drawings; chooseOutputSurface is called in the renderer as the
        // register book renderer in the next test also does.
        output.setRegisterBookRenderer([&]() -> Result<> {
            ++bookDrawings;
            output.chooseOutputSurface();
            return {};
        });
        // The view menu holds the report item first and the register book item second.
        QAction* book = window->toolbarAction(QStringLiteral("view"))->menu()->actions().at(1);
        QAction* report = window->toolbarAction(QStringLiteral("view"))->menu()->actions().at(0);
        const auto mode = [this] { return child<QLabel>(window.get(), "outputMode")->text(); };

        // Chosen with nothing on screen, 报表 draws nothing; chosen while a report preview
        // is shown, the preview becomes the register book's.
        book->trigger();
        // With no preview shown, choosing the register book draws nothing.
        QCOMPARE(bookDrawings, 0);
        QCOMPARE(window->previewPages().count(), 0);
        report->trigger();
        trigger("review");
        book->trigger();
        // With a report preview shown, the same choice draws the register book once and changes
        // the label.
        QCOMPARE(bookDrawings, 1);
        QCOMPARE(mode(), QStringLiteral("输出：登记簿"));
        trigger("exportpdf"); // cancelled: only the name proposed is looked at
        // The proposed file name follows the mode: the register book's name, not the report's.
        QCOMPARE(QFileInfo(env->dialogs.fileRequests.last().startPath).fileName(),
                 QStringLiteral("登记簿_20020609.pdf"));

        // The editor's preview and 预览报告 show the report: the mode follows.
        window->output().previewFromEditor();
        // Previewing from the editor switches the mode back to the report and checks the report
        // item.
        QCOMPARE(output.mode(), OutputMode::Report);
        QCOMPARE(mode(), QStringLiteral("输出：报告"));
        QVERIFY(report->isChecked() && !book->isChecked());
        trigger("exportpdf");
        QCOMPARE(QFileInfo(env->dialogs.fileRequests.last().startPath).fileName(),
                 QStringLiteral("超声报告_张三_20020609.pdf"));
        book->trigger();
        QCOMPARE(bookDrawings, 2);
        trigger("closeview");
        trigger("review");
        QCOMPARE(output.mode(), OutputMode::Report);
        trigger("zoom25");
        // Zooming redraws the report being shown, so the book count stays at 2.
        QCOMPARE(bookDrawings, 2);

        // Another exam in hand: the report preview of the one that left closes.
        exam().startNew(ReportForm());
        QCOMPARE(window->previewPages().count(), 0);
        QVERIFY(enabled("review") && enabled("design") && !enabled("closeview"));
    }

    void registerBookModePlugsIn()
    {
        // Register book mode is chosen directly, with no report preview shown first.
        window->output().chooseMode(OutputMode::RegisterBook);
        QList<bool> printing;
        QList<bool> hadSurface;
        OutputCommands& output = window->output();
        // Records, for each drawing, whether it is for printing and whether an output surface was
        // available, then draws one page on it.
        output.setRegisterBookRenderer([&]() -> Result<> {
            output.chooseOutputSurface();
            printing.append(window->output().isPrinting());
            hadSurface.append(output.outputSurface() != nullptr);
            if (DrawingSurface* surface = output.outputSurface())
                surface->print(QStringLiteral("登记簿"));
            return {};
        });
        trigger("zoom50");
        // In register book mode zooming leaves the printer in landscape, unlike the report, which
        // always resets it to portrait.
        QCOMPARE(printer().pageLayout().orientation(), QPageLayout::Landscape);
        const QString pdf = env->path(QStringLiteral("book.pdf"));
        printer().setOutputFormat(QPrinter::PdfFormat);
        printer().setOutputFileName(pdf);
        trigger("print");
        // The preview shown before printing is drawn again afterwards.
        QCOMPARE(printing, (QList<bool>{false, true, false}));
        QCOMPARE(hadSurface, (QList<bool>{true, true, true}));
        QCOMPARE(pdfPages(pdf), 1);
        // Printing the register book leaves the report's review item enabled.
        QVERIFY(enabled("review")); // the report's menu states are the report's own
    }

private:
    // Looks up the window's QAction of the given name; enabled and trigger below go through it.
    QAction* action(const char* name) const { return child<QAction>(window.get(), name); }
    bool enabled(const char* name) const { return action(name)->isEnabled(); }
    void trigger(const char* name) const { action(name)->trigger(); }
    QPrinter& printer() const { return window->printer(); }
    ExamInHand& exam() const { return env->session->exam(); }

    // Both are rebuilt in init and released in cleanup, so no test sees another test's window or
    // dialogs.
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<MainWindow> window;
};

// Creates the application and runs each private slot above as a test, with init and cleanup around
// each one.
QTEST_MAIN(ReportOutputTest)
#include "tst_reportoutput.moc"
