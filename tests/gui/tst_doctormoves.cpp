#include "QueryReopen.h"
#include "ResultChecks.h"
#include "SaneTestDevice.h"
#include "TestEnvironment.h"
#include "Watchdog.h"
#include "common/PictureBox.h"
#include "editor/ReportEditor.h"
#include "imaging/ImageWindow.h"
#include "query/QueryWindow.h"
#include "render/PreviewPage.h"
#include "render/PreviewPages.h"
#include "shared/DataFiles.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <sys/stat.h>

// The report in hand as a doctor moves it between the main window, the editor, the image
// window and the query window: what each sequence of moves stores in the exam table, the
// questions it meets, and the document each output produces.

namespace
{
using Answer = UserDialogs::Answer;

enum class Do {
    New,         // 文件 → 新建报告
    ToolbarNew,  // the toolbar's 新建
    Write,       // types the patient's name, fee and result into the editor
    Pictures,    // loads picture files into slots in the image window, then closes it
    Save,        // the editor's 保存 (Ctrl+S)
    ToolbarSave, // the toolbar's 保存
    Preview,     // the editor's 预览
    Close,       // closes the editor
    Design,      // 报告 → 报告设计
    ChooseBook,  // 报表 in the 预览 drop-down
    PrintPreview,
    ExportPdf, // notes the file name proposed and what the PDF holds
    Print,     // on a printer that writes a PDF file
    Reopen,    // 查询, the row of this patient, 打开
};

struct Move {
    Do what;
    QString text = {};          // Write: name; Pictures: the files' label; Reopen: name
    QString fee = {};           // Write
    bool positive = false;      // Write
    QList<int> places = {};     // Pictures: the slots filled
    QList<Answer> answers = {}; // the answers to the questions this move raises
};
using Moves = QList<Move>;

Move step(Do what, QList<Answer> answers = {})
{
    return {what, {}, {}, false, {}, std::move(answers)};
}
Move write(const QString& name, const QString& fee = {}, bool positive = false)
{
    return {Do::Write, name, fee, positive};
}
Move pictures(const QString& label, QList<int> places)
{
    return {Do::Pictures, label, {}, false, std::move(places)};
}
Move reopen(const QString& name)
{
    return {Do::Reopen, name};
}

const QString kUnsaved = QStringLiteral("报告尚未保存，是否保存？");
QString duplicateOf(const QString& name)
{
    return QStringLiteral("表中已有B超号相同的记录（姓名：\u2068%"
                          "1\u2069，就诊日期：\u20682002年6月9日\u2069），是否作为新记录保存？")
        .arg(name);
}

const QString kFirst = QStringLiteral("张德华");
const QString kSecond = QStringLiteral("赵桂兰");

// A poppler tool's output; a tool that does not run ends the test run, naming it.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s did not run (Debian package poppler-utils): %s", qPrintable(program),
               qPrintable(process.errorString()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What a PDF holds: its orientation, the document (report or register book) and the
// patients named in it.
QString pdfSummary(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QStringLiteral("无");
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"));
    const QRegularExpressionMatch page = size.match(run(QStringLiteral("pdfinfo"), {path}));
    const bool portrait = page.captured(1).toDouble() < page.captured(2).toDouble();
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QStringList names;
    for (const QString& name : {kFirst, kSecond})
        if (text.contains(name))
            names.append(name);
    return QStringList{portrait ? QStringLiteral("纵向") : QStringLiteral("横向"),
                       text.contains(QStringLiteral("登 记 簿")) ? QStringLiteral("登记簿")
                                                                 : QStringLiteral("报告"),
                       names.join(QStringLiteral("、"))}
        .join(QLatin1Char(' '));
}
} // namespace

Q_DECLARE_METATYPE(Moves)

class DoctorMovesTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<MainWindow> window;
    QString examPath;
    QStringList outputs;

    QAction* action(const char* name) const { return child<QAction>(window.get(), name); }
    ReportEditor* editor() const
    {
        ReportEditor* shown = window->reportEditor();
        if (!shown)
            qFatal("no report editor is open");
        return shown;
    }
    static void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Every row of the exam table in table order: name, fee, result and the labels of
    // the four pictures ("-" for none).
    QStringList storedRows() const
    {
        QStringList rows;
        auto exam = ExamDatabase::open(examPath);
        if (!exam)
            return {exam.error()};
        TableCursor& cursor = (*exam)->records();
        for (auto moved = cursor.moveFirst(); moved && !cursor.atEnd(); moved = cursor.moveNext()) {
            QStringList row{cursor.value(ExamColumns::Name).toString(),
                            QString::number(cursor.value(ExamColumns::Fee).toDouble()),
                            cursor.value(ExamColumns::Result).toString()};
            for (const QString& column :
                 {ExamColumns::Image1, ExamColumns::Image2, ExamColumns::Image3, ExamColumns::Image4}) {
                const QString path = cursor.value(column).toString();
                row.append(path.isEmpty() ? QStringLiteral("-") : QFileInfo(path).completeBaseName());
            }
            rows.append(row.join(QLatin1Char(' ')));
        }
        return rows;
    }

    QString previewSummary() const
    {
        PreviewPages& pages = window->previewPages();
        [&] { QTRY_VERIFY(pages.page(1)); }();
        const QSize page = pages.page(1)->size();
        return page.width() < page.height() ? QStringLiteral("预览 纵向") : QStringLiteral("预览 横向");
    }

    void loadPictures(const Move& move)
    {
        action("capture")->trigger();
        QPointer<ImageWindow> images = window->imageWindow();
        QVERIFY(images);
        QVERIFY(QTest::qWaitForWindowExposed(images));
        for (const int slot : move.places) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            const QString path = env->path(QStringLiteral("%1-%2.bmp").arg(move.text).arg(slot));
            QVERIFY(picture.save(path, "BMP"));
            click(child<PictureBox>(images, QStringLiteral("Picture%1").arg(slot).toLatin1().constData()));
            env->dialogs.fileNames.enqueue(path);
            click(child<QPushButton>(images, "CmdLoadPicture"));
        }
        click(child<QPushButton>(images, "CommandShut"));
        QTRY_VERIFY(!images || !images->isVisible());
    }

    void perform(const Move& move)
    {
        for (const Answer answer : move.answers)
            env->dialogs.answers.enqueue(answer);
        const QString pdf = env->path(QStringLiteral("output%1.pdf").arg(outputs.size()));
        switch (move.what) {
        case Do::New:
            action("newreport")->trigger();
            waitForExamNumber();
            break;
        case Do::ToolbarNew:
            window->toolbarAction(QStringLiteral("new"))->trigger();
            waitForExamNumber();
            break;
        case Do::Write: {
            auto* name = child<QLineEdit>(editor(), "name_");
            name->clear();
            typeText(name, move.text);
            auto* fee = child<QLineEdit>(editor(), "Text4");
            fee->clear();
            typeText(fee, move.fee);
            child<QRadioButton>(editor(), move.positive ? "Option2" : "Option1")->click();
            break;
        }
        case Do::Pictures:
            loadPictures(move);
            break;
        case Do::Save:
            editor()->saveAction()->trigger();
            break;
        case Do::ToolbarSave:
            window->toolbarAction(QStringLiteral("save"))->trigger();
            break;
        case Do::Preview: {
            QPointer<ReportEditor> previewed = editor();
            previewed->previewAction()->trigger();
            QTRY_VERIFY(!previewed);
            outputs.append(previewSummary());
            break;
        }
        case Do::Close: {
            QPointer<ReportEditor> closing = editor();
            if (closing->close())
                QTRY_VERIFY(!closing);
            break;
        }
        case Do::Design:
            action("design")->trigger();
            break;
        case Do::ChooseBook:
            window->toolbarAction(QStringLiteral("view"))->menu()->actions().at(1)->trigger();
            break;
        case Do::PrintPreview:
            action("printpreview")->trigger();
            outputs.append(previewSummary());
            break;
        case Do::ExportPdf:
            env->dialogs.fileNames.enqueue(pdf);
            action("exportpdf")->trigger();
            outputs.append(
                QStringLiteral("导出PDF %1 %2")
                    .arg(QFileInfo(env->dialogs.fileRequests.last().startPath).fileName(), pdfSummary(pdf)));
            break;
        case Do::Print:
            window->printer().setOutputFormat(QPrinter::PdfFormat);
            window->printer().setOutputFileName(pdf);
            action("print")->trigger();
            outputs.append(QStringLiteral("打印 ") + pdfSummary(pdf));
            break;
        case Do::Reopen:
            reopenFromQuery(*window, move.text);
            break;
        }
    }

    // A new report gets the day's next free number from the database (609001, 609002, …).
    void waitForExamNumber()
    {
        if (env->session->exam().awaitsPatient())
            QTRY_VERIFY(env->session->exam().form().examNo.startsWith(QStringLiteral("609")) &&
                        env->session->exam().form().examNo.size() == 6);
    }

private slots:
    void initTestCase() { initTestApplication(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        examPath = env->path(QStringLiteral("exam.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(examPath));
        const QString dictionary = env->path(QStringLiteral("Systemdoc.mdb"));
        VERIFY_SUCCEEDS(createPhraseDictionary(dictionary));
        env->settings->write(SettingsKeys::ExamDatabase, examPath);
        env->settings->write(SettingsKeys::Dictionary, dictionary);
        env->settings->write(SettingsKeys::Unit, QStringLiteral("人民医院"));
        window = std::make_unique<MainWindow>(*env->session);
        window->startUp();
        window->resize(1024, 768);
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));
        outputs.clear();
    }
    void cleanup()
    {
        window.reset();
        env.reset();
    }

    void doctorsMoves_data()
    {
        QTest::addColumn<Moves>("moves");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("produced");

        // Saving again rewrites the report's own row without a question.
        QTest::newRow("preview, 报告设计, save again")
            << Moves{step(Do::New),    write(kFirst, QStringLiteral("80"), true),
                     step(Do::Save),   step(Do::Preview),
                     step(Do::Design), step(Do::Save)}
            << QStringList{QStringLiteral("张德华 80 阳性 - - - -")} << QStringList{}
            << QStringList{QStringLiteral("预览 纵向")};
        QTest::newRow("close, 报告设计, save again")
            << Moves{step(Do::New),    write(kFirst, QStringLiteral("80"), true),
                     step(Do::Save),   step(Do::Close),
                     step(Do::Design), step(Do::Save)}
            << QStringList{QStringLiteral("张德华 80 阳性 - - - -")} << QStringList{} << QStringList{};

        // The next patient typed over a saved report (no 新建) is asked about; 是 keeps
        // the first patient's row.
        QTest::newRow("the next patient typed over a saved report")
            << Moves{step(Do::New), write(kFirst), step(Do::Save), write(kSecond),
                     step(Do::Save, {Answer::Yes})}
            << QStringList{QStringLiteral("张德华 0 阴性 - - - -"), QStringLiteral("赵桂兰 0 阴性 - - - -")}
            << QStringList{duplicateOf(kFirst)} << QStringList{};

        // The report previewed and exported is neither dropped nor handed its pictures to
        // the next patient.
        QTest::newRow("preview, export, new")
            << Moves{step(Do::New),
                     write(kFirst),
                     pictures(QStringLiteral("甲"), {1, 2, 3}),
                     step(Do::Preview),
                     step(Do::ExportPdf),
                     step(Do::New, {Answer::Yes}),
                     write(kSecond),
                     pictures(QStringLiteral("乙"), {1, 2}),
                     step(Do::Save)}
            << QStringList{QStringLiteral("张德华 0 阴性 甲-1 甲-2 甲-3 -"),
                           QStringLiteral("赵桂兰 0 阴性 乙-1 乙-2 - -")}
            << QStringList{kUnsaved}
            << QStringList{QStringLiteral("预览 纵向"),
                           QStringLiteral("导出PDF 超声报告_张德华_20020609.pdf 纵向 报告 张德华")};
        QTest::newRow("closed unsaved with 否, then new")
            << Moves{step(Do::New),
                     write(kFirst),
                     pictures(QStringLiteral("甲"), {1, 2, 3}),
                     step(Do::Close, {Answer::No}),
                     step(Do::New),
                     write(kSecond),
                     pictures(QStringLiteral("乙"), {1, 2}),
                     step(Do::Save)}
            << QStringList{QStringLiteral("赵桂兰 0 阴性 乙-1 乙-2 - -")} << QStringList{kUnsaved}
            << QStringList{};
        QTest::newRow("pictures after the save, then new")
            << Moves{step(Do::New),
                     write(kFirst, QStringLiteral("80"), true),
                     pictures(QStringLiteral("甲"), {1}),
                     step(Do::Save),
                     step(Do::Close),
                     pictures(QStringLiteral("乙"), {2}),
                     step(Do::New, {Answer::Yes}),
                     write(kSecond),
                     step(Do::Save)}
            << QStringList{QStringLiteral("张德华 80 阳性 甲-1 乙-2 - -"),
                           QStringLiteral("赵桂兰 0 阴性 - - - -")}
            << QStringList{kUnsaved} << QStringList{};
        // Pictures captured before any patient was typed belong to the report then written.
        QTest::newRow("pictures first, then new")
            << Moves{pictures(QStringLiteral("甲"), {1, 2}), step(Do::New), write(kFirst), step(Do::Save)}
            << QStringList{QStringLiteral("张德华 0 阴性 甲-1 甲-2 - -")} << QStringList{} << QStringList{};

        // New with unsaved text in an open editor asks first.
        QTest::newRow("new over unsaved text: 取消, then 是")
            << Moves{step(Do::New),
                     write(kFirst),
                     step(Do::New, {Answer::Cancel}),
                     step(Do::New, {Answer::Yes}),
                     write(kSecond),
                     step(Do::Save)}
            << QStringList{QStringLiteral("张德华 0 阴性 - - - -"), QStringLiteral("赵桂兰 0 阴性 - - - -")}
            << QStringList{kUnsaved, kUnsaved} << QStringList{};
        QTest::newRow("new over unsaved text: 否")
            << Moves{step(Do::New), write(kFirst), step(Do::New, {Answer::No}), write(kSecond),
                     step(Do::Save)}
            << QStringList{QStringLiteral("赵桂兰 0 阴性 - - - -")} << QStringList{kUnsaved} << QStringList{};
        QTest::newRow("the toolbar's 新建 is 新建报告")
            << Moves{step(Do::New), write(kFirst), step(Do::ToolbarNew, {Answer::Yes}), write(kSecond),
                     step(Do::Save)}
            << QStringList{QStringLiteral("张德华 0 阴性 - - - -"), QStringLiteral("赵桂兰 0 阴性 - - - -")}
            << QStringList{kUnsaved} << QStringList{};
        QTest::newRow("the toolbar's 保存")
            << Moves{step(Do::New), write(kFirst, QStringLiteral("80"), true), step(Do::ToolbarSave)}
            << QStringList{QStringLiteral("张德华 80 阳性 - - - -")} << QStringList{} << QStringList{};

        // A reopened row, unchanged, gives way to a new report without a question, and
        // nothing of it reaches the next patient's row.
        QTest::newRow("reopen from 查询, then new")
            << Moves{step(Do::New),
                     write(kFirst, QStringLiteral("80"), true),
                     pictures(QStringLiteral("甲"), {1}),
                     step(Do::Save),
                     step(Do::Close),
                     reopen(kFirst),
                     step(Do::New),
                     write(kSecond),
                     step(Do::Save)}
            << QStringList{QStringLiteral("张德华 80 阳性 甲-1 - - -"),
                           QStringLiteral("赵桂兰 0 阴性 - - - -")}
            << QStringList{} << QStringList{};

        // The register book only while 报表 is chosen for it; the editor's preview makes
        // every output the patient's report again, on a portrait page.
        QTest::newRow("register book, then the report")
            << Moves{step(Do::New),          write(kFirst),       step(Do::Save),      step(Do::ChooseBook),
                     step(Do::PrintPreview), step(Do::ExportPdf), step(Do::Print),     step(Do::New),
                     write(kSecond),         step(Do::Preview),   step(Do::ExportPdf), step(Do::Print)}
            << QStringList{QStringLiteral("张德华 0 阴性 - - - -")} << QStringList{}
            << QStringList{QStringLiteral("预览 横向"),
                           QStringLiteral("导出PDF 登记簿_20020609.pdf 横向 登记簿 张德华"),
                           QStringLiteral("打印 横向 登记簿 张德华"),
                           QStringLiteral("预览 纵向"),
                           QStringLiteral("导出PDF 超声报告_赵桂兰_20020609.pdf 纵向 报告 赵桂兰"),
                           QStringLiteral("打印 纵向 报告 赵桂兰")};
    }
    void doctorsMoves()
    {
        QFETCH(Moves, moves);
        for (const Move& move : std::as_const(moves)) {
            perform(move);
            if (QTest::currentTestFailed())
                return;
        }
        QTEST(storedRows(), "rows");
        QTEST(env->dialogs.messageTexts(), "questions");
        QTEST(outputs, "produced");
        QVERIFY(env->dialogs.answers.isEmpty()); // every scripted answer was asked for
    }

    // A stored row whose 图1 now names a FIFO (the file was replaced after saving): the
    // reopened report names the file at once, and 预览 draws the page with its place empty
    // instead of waiting for ever on the FIFO.
    void aStoredFifoPictureDoesNotBlock()
    {
        for (const Move& move : {step(Do::New), write(kFirst), pictures(QStringLiteral("甲"), {1}),
                                 step(Do::Save), step(Do::Close)})
            perform(move);
        const QString picture = env->path(QStringLiteral("甲-1.bmp"));
        QVERIFY(QFile::remove(picture));
        QCOMPARE(::mkfifo(QFile::encodeName(picture).constData(), 0600), 0);

        const Watchdog watchdog("a reopened report whose picture is a FIFO", std::chrono::seconds(60));
        reopenFromQuery(*window, kFirst);
        QCOMPARE(env->dialogs.messageTexts(),
                 QStringList{picture + QChar(13) +
                             QStringLiteral("不是普通文件（可能是管道或设备），不能读取！")});
        perform(step(Do::Preview));
        QCOMPARE(outputs, QStringList{QStringLiteral("预览 纵向")});
    }

    // One complete report made as a new user makes it in the real windows (2 parts, 6
    // phrases, 2 impression items, 3 pictures, fee, then 保存并导出PDF and 预览), each input
    // counted: clicks, and keys that are not the typed text itself. The counts are printed
    // for the record; what must hold is the stored report, the PDF and no message box.
    void oneReportWithItsInputsCounted()
    {
        const QString dictionary = env->path(QStringLiteral("starter.mdb"));
        QVERIFY(QFile::copy(dataFilePath(QStringLiteral("Systemdoc.mdb")), dictionary));
        env->settings->write(SettingsKeys::Dictionary, dictionary);
        env->settings->write(SettingsKeys::CaptureSelectsNextEmpty, QStringLiteral("1"));
        SaneTestDevice device;
        device.configure();
        const QString images = env->path(QStringLiteral("images"));
        QVERIFY(QDir().mkpath(images));
        env->settings->write(SettingsKeys::ImageFolder, images);
        env->settings->write(SettingsKeys::CaptureSource, SaneTestDevice::deviceName());
        int clicks = 0;
        int keys = 0;
        const auto clickOn = [&](QWidget* widget, QPoint at = {}) {
            QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
            ++clicks;
        };
        const auto buttonOf = [](QWidget* bar, const char* name) {
            auto* button = qobject_cast<QToolButton*>(
                child<QToolBar>(bar, "editorTools")->widgetForAction(child<QAction>(bar, name)));
            if (!button)
                qFatal("no toolbar button for %s", name);
            return button;
        };
        // Opening the list, then the entry: two clicks.
        const auto choose = [&](const char* pickerName, const QString& entry) {
            auto* picker = child<QComboBox>(editor(), pickerName);
            const int index = picker->findText(entry, Qt::MatchStartsWith);
            QVERIFY2(index >= 0, qPrintable(entry));
            clickOn(picker);
            QAbstractItemView* list = picker->view();
            QTRY_VERIFY(list->isVisible());
            // A hand takes longer than this to reach the entry; the list ignores a release
            // that comes sooner after it opened.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            list->scrollTo(picker->model()->index(index, 0));
            clickOn(list->viewport(), list->visualRect(picker->model()->index(index, 0)).center());
            QTRY_VERIFY(!list->isVisible());
        };

        auto* bar = window->findChild<QToolBar*>();
        QVERIFY(bar);
        clickOn(bar->widgetForAction(window->toolbarAction(QStringLiteral("new"))));
        waitForExamNumber();
        editor()->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor()));
        clickOn(child<QLineEdit>(editor(), "name_"));
        typeText(child<QLineEdit>(editor(), "name_"), kFirst);
        auto* birth = child<QLineEdit>(editor(), "old_");
        clickOn(birth, QPoint(4, birth->height() / 2));
        typeText(birth, QStringLiteral("19790315"));
        choose("part1", QStringLiteral("肝"));
        for (const QString& phrase : {QStringLiteral("肝脏形态大小正常"), QStringLiteral("包膜光滑完整"),
                                      QStringLiteral("肝实质回声细密")})
            choose("typicality", phrase);
        choose("part1", QStringLiteral("胆囊"));
        auto* phrases = child<QComboBox>(editor(), "typicality");
        for (int i = 0; i < 3; ++i)
            choose("typicality", phrases->itemText(i));
        auto* impressions = child<QComboBox>(editor(), "impression");
        for (int i = 0; i < 2; ++i)
            choose("impression", impressions->itemText(i));

        clickOn(buttonOf(editor(), "capture"));
        QPointer<ImageWindow> imageWindow = window->imageWindow();
        QVERIFY(imageWindow);
        QVERIFY(QTest::qWaitForWindowExposed(imageWindow));
        // Captured from a device: each picture goes into the next empty slot by itself.
        for (int picture = 1; picture <= 3; ++picture) {
            clickOn(child<QPushButton>(imageWindow, "CommandCap"));
            QTRY_VERIFY_WITH_TIMEOUT(!imageWindow->isCapturing(), 20000);
        }
        clickOn(child<QPushButton>(imageWindow, "CommandShut"));
        QTRY_VERIFY(!imageWindow || !imageWindow->isVisible());

        auto* fee = child<QLineEdit>(editor(), "Text4");
        clickOn(fee);
        fee->selectAll();
        typeText(fee, QStringLiteral("120"));
        const QString pdf = env->path(QStringLiteral("甲.pdf"));
        env->dialogs.fileNames.enqueue(pdf);
        clickOn(buttonOf(editor(), "saveAndExportPdf"));
        ++keys; // Enter on the file name the dialog proposes
        QPointer<ReportEditor> previewed = editor();
        clickOn(buttonOf(previewed, "preview"));
        QTRY_VERIFY(!previewed);
        outputs.append(previewSummary());

        qInfo("一份报告的输入：%d 次点击，%d 次按键（不含输入的文字本身）", clicks, keys);
        const QStringList rows = storedRows();
        QCOMPARE(rows.size(), 1);
        const QStringList row = rows.first().split(QLatin1Char(' '));
        QCOMPARE(row.mid(0, 3), (QStringList{kFirst, QStringLiteral("120"), QStringLiteral("阴性")}));
        QVERIFY(!row.mid(3, 3).contains(QStringLiteral("-")) && row.at(6) == QStringLiteral("-"));
        QCOMPARE(pdfSummary(pdf), QStringLiteral("纵向 报告 ") + kFirst);
        QCOMPARE(outputs, QStringList{QStringLiteral("预览 纵向")});
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));
        const ReportRecord stored = *env->session->exam().storedReport();
        QCOMPARE(stored.examPart, QStringLiteral("肝、胆囊"));
        QVERIFY(stored.findingsText.startsWith(
            QStringLiteral("肝：肝脏形态大小正常，包膜光滑完整，肝实质回声细密")));
        QVERIFY(stored.findingsText.contains(QStringLiteral("\n胆囊：")));
        QVERIFY(stored.impressionText.startsWith(QStringLiteral(" 1.")) &&
                stored.impressionText.contains(QStringLiteral(" 2.")));
    }
};

QTEST_MAIN(DoctorMovesTest)
#include "tst_doctormoves.moc"
