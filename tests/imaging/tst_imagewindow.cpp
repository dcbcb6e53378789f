/*
 * Drives the image window end to end through the real main window. Before each test function it
 * builds a fresh TestEnvironment with a fixed time and an image folder, sets the SANE test device
 * as the capture source, and opens the window by name. The tests then press the window's named
 * controls and check the exam's slot paths, the files on disk, the thumbnails, the main view and
 * the dialog messages. RecordedRefresh stands in for the session's working-copy rebuild, so each
 * rebuild can be checked as a slot and path pair. Cleanup destroys the main window first, then the
 * recorder, then the environment that owns the session.
 */
#include "SaneTestDevice.h"
#include "TestEnvironment.h"
#include "Watchdog.h"
#include "common/PictureBox.h"
#include "editor/ReportEditor.h"
#include "imaging/ImageWindow.h"
#include "imaging/MainView.h"
#include "imaging/SourceChooser.h"
#include "imaging/WorkingCopyRefresh.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>
#include <cmath>
#include <sys/stat.h>

// Records each rebuild of the working copy with the slot and path it would use. Outside
// the anonymous namespace: the test class holds one, and the test is compiled as part of
// a batch.
class RecordedRefresh final : public WorkingCopyRefresh
{
public:
    // Keeps a reference, not a copy, so the session must outlive the recorder; cleanup resets the
    // recorder before the environment that owns the session.
    explicit RecordedRefresh(const Session& session) : m_session(session) {}
    void refreshWorkingCopy() override
    {
        // Reads the slot and its path at the moment of the call, so a rebuild after clearing a
        // slot records that slot with an empty path.
        calls.append({m_session.selectedSlot, m_session.exam().picture(m_session.selectedSlot)});
    }
    // One entry per rebuild, in call order; tests compare its size before and after an action to
    // prove that no rebuild happened.
    QList<std::pair<int, QString>> calls;

private:
    const Session& m_session;
};

namespace
{
const QString kCaptionPrefix = QStringLiteral("图片\u3000\u3000\u3000");
const QString kMissingFile = QStringLiteral("文件不存在，可能已被移动或删除！");

// Each channel may differ by at most 39, enough to absorb JPEG's lossy colours; for example a blue
// written as JPEG still matches Qt::blue.
bool isNear(const QColor& seen, const QColor& expected)
{
    return std::abs(seen.red() - expected.red()) < 40 && std::abs(seen.green() - expected.green()) < 40 &&
           std::abs(seen.blue() - expected.blue()) < 40;
}

// Whether a picture has been drawn into that part of an image (black where none was).
bool showsAPicture(const QImage& image, const QRect& area)
{
    // drawn counts sampled pixels that are not pure black; seen counts every sample taken.
    int drawn = 0;
    int seen = 0;
    // Samples every third pixel in both directions, inclusive of the area's bottom and right
    // edges, which keeps large grabs cheap.
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3, ++seen)
            drawn += image.pixelColor(x, y) != QColor(Qt::black);
    // True when more than a fifth of the samples are drawn: with 9 samples, 2 drawn gives 10 > 9,
    // so the area counts as a picture.
    return drawn * 5 > seen;
}

int pixels(double twips)
{
    // 1440 twips an inch divided by 96 dots gives 15 twips a pixel; 2560 twips gives 170.67, which
    // rounds to 171.
    return int(std::lround(twips / 15.0)); // the offscreen screen has 96 dots an inch
}
} // namespace

// The image window as a doctor meets it, opened from the real main window, capturing
// from SANE's test device into a temporary image folder.
class ImageWindowTest : public QObject
{
    Q_OBJECT
private:
    // Configured again in each init, so options a test sets, such as a slow read, do not carry
    // into the next test.
    SaneTestDevice device;
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<RecordedRefresh> refresh;
    QString folder;

    // Goes through env each time because env is rebuilt for each test function.
    ExamInHand& exam() const { return env->session->exam(); }

    // Opens the window through the main window's capture action, the same path a user takes,
    // rather than constructing it directly.
    ImageWindow* openWindow()
    {
        mainWindow->findChild<QAction*>(QStringLiteral("capture"))->trigger();
        ImageWindow* window = mainWindow->imageWindow();
        // QVERIFY returns void from its enclosing function on failure; the lambda gives it a void
        // function to leave, and the failure is still recorded for the test.
        [&] {
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }();
        return window;
    }
    // Looks controls up by object name, so renaming a widget breaks these tests. The name is put
    // into the failure message, so a missing control shows which one it was.
    template <typename T = QPushButton> T* control(ImageWindow* window, const QString& name)
    {
        T* found = window->findChild<T*>(name);
        [&] { QVERIFY2(found, qPrintable(name)); }();
        return found;
    }
    PictureBox* slotBox(ImageWindow* window, int slot)
    {
        // Slot boxes are named Picture1 to Picture4, one for each slot number.
        return control<PictureBox>(window, QStringLiteral("Picture%1").arg(slot));
    }
    QColor thumbnailColour(ImageWindow* window, int slot)
    {
        // The centre pixel stands for the whole thumbnail. Every test picture is a single flat
        // colour, and an empty slot stays black.
        const QImage& image = slotBox(window, slot)->image();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    QString writePicture(const QString& name, const QColor& colour, const char* format, QSize size = {64, 48})
    {
        // The picture is a flat colour and 64 by 48 unless a size is given. It is written under
        // the environment's path, outside the image folder, so capturedFiles does not see it.
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = env->path(name);
        picture.save(path, format);
        return path;
    }
    // Captures with the chosen device; returns when the capture is over.
    void captureInto(ImageWindow* window, int slot)
    {
        // Selects the slot first, because a capture goes into the selected slot.
        click(slotBox(window, slot));
        click(control(window, QStringLiteral("CommandCap")));
        // The wait is up to 20 seconds, because the device may be set to deliver slowly.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isCapturing(), 20000);
    }
    // Lists only files, sorted by name; tests use it to check that failed or cancelled captures
    // leave nothing behind.
    QStringList capturedFiles() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& at,
                   Qt::MouseButton button = Qt::NoButton)
    {
        // Sends the event straight to the widget, bypassing the window system, so the magnifier
        // sees exact pixel positions.
        const QPointF global = widget->mapToGlobal(QPointF(at));
        // A move carries no pressed buttons; a press, release or double click reports the given
        // button as held.
        QMouseEvent event(type, QPointF(at), global, button,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

private slots:
    void initTestCase() { initTestApplication(); }

    void init()
    {
        // Resets the test device to its default options before each test.
        device.configure();
        // The fixed time set here is what names captured files, as captureIntoSlotThree checks.
        env = std::make_unique<TestEnvironment>(QDateTime(QDate(2002, 12, 31), QTime(23, 5, 9)));
        folder = env->path(QStringLiteral("images"));
        QDir().mkpath(folder);
        // Points the settings at the new empty folder, so every capture of this test lands where
        // capturedFiles looks.
        env->settings->write(SettingsKeys::ImageFolder, folder);
        env->settings->write(SettingsKeys::CaptureSource, SaneTestDevice::deviceName());
        mainWindow = std::make_unique<MainWindow>(*env->session);
        // In place of the main window's working copy: the calls are what is checked here.
        refresh = std::make_unique<RecordedRefresh>(*env->session);
        env->session->workingCopyRefresh = refresh.get();
    }
    void cleanup()
    {
        // The window goes first, while the session and the recorder it may call into still exist.
        mainWindow.reset();
        refresh.reset();
        env.reset();
    }

    void controlsAtOpening()
    {
        ImageWindow* window = openWindow();
        // The object name and captions are checked exactly, so any change to the visible text must
        // be mirrored here.
        QCOMPARE(window->objectName(), QStringLiteral("viewform"));
        QCOMPARE(window->windowTitle(), QStringLiteral("图片"));
        QVERIFY(window->isWindow());
        for (int slot = 1; slot <= 4; ++slot) // named for a screen reader
            QCOMPARE(slotBox(window, slot)->accessibleName(), QStringLiteral("图片%1").arg(slot));
        const QList<std::pair<QString, QString>> buttons{
            {QStringLiteral("CmdSelectTawin"), QStringLiteral("Twain源...")},
            {QStringLiteral("CommandCap"), QStringLiteral("采\u3000集")},
            {QStringLiteral("CmdLoadPicture"), QStringLiteral("载\u3000入")},
            {QStringLiteral("CmdClearAllPic"), QStringLiteral("全部清除")},
            {QStringLiteral("CmdClearSelectPic"), QStringLiteral("选择清除")},
            {QStringLiteral("Invert"), QStringLiteral("反  转")},
            {QStringLiteral("CommandShut"), QStringLiteral("关闭")},
            {QStringLiteral("Cmdshuxing"), QStringLiteral("图片属性")},
        };
        for (const auto& [name, caption] : buttons)
            QCOMPARE(control(window, name)->text(), caption);
        QCOMPARE(control<QLabel>(window, QStringLiteral("Label1"))->text(), QStringLiteral("图像放大倍率"));
        QCOMPARE(control<QLabel>(window, QStringLiteral("Label2"))->text(),
                 QStringLiteral("放大窗口缩放倍率"));
        QCOMPARE(control<QCheckBox>(window, QStringLiteral("ChkFM"))->text(), QStringLiteral("实时放大"));
        for (const QString& name : {QStringLiteral("Slider1"), QStringLiteral("Slider2")}) {
            QSlider* slider = control<QSlider>(window, name);
            QCOMPARE(slider->minimum(), 1);
            QCOMPARE(slider->maximum(), 4);
            QCOMPARE(slider->value(), 1);
            // A page step larger than the range of 1 to 4 is part of what is checked.
            QCOMPARE(slider->pageStep(), 5);
        }
        QPushButton* magnifier = control(window, QStringLiteral("ChkF"));
        QVERIFY(magnifier->isCheckable());
        QVERIFY(magnifier->text().isEmpty());
        QVERIFY(!magnifier->icon().isNull());
        // The magnifier button starts disabled because there is no picture in the view yet.
        QVERIFY(!magnifier->isEnabled());
        QVERIFY(control(window, QStringLiteral("Cmdshuxing"))->isEnabled());
        QVERIFY(!control<PictureBox>(window, QStringLiteral("Picview"))->isVisible());
        // The magnifier's size is set in twips: 2560 by 1920 twips is 171 by 128 pixels. It stays
        // hidden until the magnifier is switched on.
        QCOMPARE(control<PictureBox>(window, QStringLiteral("Picview"))->size(),
                 QSize(pixels(2560), pixels(1920)));
        // Each slot box is 960 by 720 twips, which is 64 by 48 pixels.
        QCOMPARE(slotBox(window, 2)->size(), QSize(pixels(960), pixels(720)));
        QCOMPARE(window->framedSlot(), 1);
        QCOMPARE(env->session->selectedSlot, 1);
        // Opening the window rebuilds the working copy exactly once, for slot 1.
        QCOMPARE(refresh->calls.size(), 1);

        // One instance, from every command that opens it.
        mainWindow->toolbarAction(QStringLiteral("captrue"))->trigger();
        QCOMPARE(mainWindow->imageWindow(), window);
        mainWindow->showReportEditor();
        mainWindow->reportEditor()->captureAction()->trigger();
        QCOMPARE(mainWindow->imageWindow(), window);
        // Triggering the other open commands reuses the open window and causes no further rebuild.
        QCOMPARE(refresh->calls.size(), 1); // not opened again
        QTRY_VERIFY(window->isActiveWindow());
    }

    void chooseTheSource()
    {
        // With no stored source the chooser has nothing to preselect; the stored value comes only
        // from pressing ChooseSource.
        env->settings->remove(SettingsKeys::CaptureSource);
        ImageWindow* window = openWindow();
        click(control(window, QStringLiteral("CmdSelectTawin")));
        SourceChooser* chooser = window->findChild<SourceChooser*>();
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        auto* list = chooser->findChild<QTreeWidget*>(QStringLiteral("SourceList"));
        // The device list is filled asynchronously, hence the wait of up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(list->topLevelItemCount() > 0, 20000);
        const QTreeWidgetItem* first = list->topLevelItem(0);
        // The columns hold the device name and two further fields that the test device reports.
        QCOMPARE(first->text(0), SaneTestDevice::deviceName());
        QCOMPARE(first->text(1), QStringLiteral("Noname"));
        QCOMPARE(first->text(2), QStringLiteral("frontend-tester"));
        // Picks the second device, whose name is the one expected in the settings.
        list->setCurrentItem(list->topLevelItem(1));
        click(chooser->findChild<QPushButton*>(QStringLiteral("ChooseSource")));
        QCOMPARE(env->settings->read(SettingsKeys::CaptureSource), QStringLiteral("test:1"));
        // Choosing stores the source at once; the chooser is only then expected to close.
        QTRY_VERIFY(!chooser->isVisible());

        // The stored choice is preselected next time; cancelling keeps it.
        click(control(window, QStringLiteral("CmdSelectTawin")));
        // QPointer, because the chooser may be deleted when it closes.
        QPointer<SourceChooser> again = window->findChild<SourceChooser*>();
        list = again->findChild<QTreeWidget*>(QStringLiteral("SourceList"));
        QTRY_VERIFY_WITH_TIMEOUT(list->topLevelItemCount() > 0, 20000);
        // The source stored by the first choice is selected when the list opens again.
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("test:1"));
        click(again->findChild<QPushButton*>(QStringLiteral("CancelSource")));
        QCOMPARE(env->settings->read(SettingsKeys::CaptureSource), QStringLiteral("test:1"));
    }

    void captureIntoSlotThree()
    {
        exam().setPicture(1, writePicture(QStringLiteral("one.bmp"), Qt::red, "BMP"));
        // A path to a missing file, to check that capturing into another slot leaves it untouched.
        exam().setPicture(4, QStringLiteral("/nowhere/four.bmp"));
        ImageWindow* window = openWindow();
        // Clears the missing-file message raised when the window opened, so only messages from the
        // capture are checked.
        env->dialogs.messages.clear();
        captureInto(window, 3);
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));

        // The name is the digits of the time given to TestEnvironment in init, in the image
        // folder.
        const QString expected = folder + QDir::separator() + QStringLiteral("20021231230509.bmp");
        QCOMPARE(exam().picture(3), expected);
        QCOMPARE(exam().picture(1), env->path(QStringLiteral("one.bmp")));
        QVERIFY(exam().picture(2).isEmpty());
        QCOMPARE(exam().picture(4), QStringLiteral("/nowhere/four.bmp"));
        QCOMPARE(env->session->selectedSlot, 3);

        QFile file(expected);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(30);
        QCOMPARE(header.left(2), QByteArray("BM"));
        // Byte 28 of a BMP header holds the bits per pixel; 24 means three bytes per pixel with no
        // alpha.
        QCOMPARE(qFromLittleEndian<quint16>(header.constData() + 28), quint16(24));
        QImage stored(expected);
        QCOMPARE(stored.size(), SaneTestDevice::pictureSize());

        // The main view shows it at full size, its box a thumbnail; the magnifier is usable.
        QCOMPARE(window->mainView()->picture().size(), SaneTestDevice::pictureSize());
        // Both sides are converted to the same format, so pixel data is compared rather than
        // storage format.
        QCOMPARE(window->mainView()->picture().convertToFormat(QImage::Format_RGB888),
                 stored.convertToFormat(QImage::Format_RGB888));
        QVERIFY(showsAPicture(slotBox(window, 3)->image(), slotBox(window, 3)->rect()));
        QVERIFY(control(window, QStringLiteral("ChkF"))->isEnabled());
        // The rebuild after a capture names the new slot and the new file.
        QCOMPARE(refresh->calls.last(), std::make_pair(3, expected));
        // The capture panel is hidden again once the capture ends.
        QVERIFY(!control<QFrame>(window, QStringLiteral("CapturePanel"))->isVisible());
    }

    // Both captures happen at the same fixed time, so the second file gets the -2 suffix instead
    // of overwriting the first.
    void twoCapturesInOneSecondKeepBothFiles()
    {
        ImageWindow* window = openWindow();
        captureInto(window, 1);
        const QString first = exam().picture(1);
        QFile firstFile(first);
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        // Keeps the first file's bytes to prove later that the second capture left it untouched.
        const QByteArray firstBytes = firstFile.readAll();
        firstFile.close();
        captureInto(window, 2);
        QCOMPARE(exam().picture(1), first);
        QCOMPARE(exam().picture(2), folder + QDir::separator() + QStringLiteral("20021231230509-2.bmp"));
        // The names are sorted, so the suffixed name comes first.
        QCOMPARE(capturedFiles(),
                 (QStringList{QStringLiteral("20021231230509-2.bmp"), QStringLiteral("20021231230509.bmp")}));
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        QCOMPARE(firstFile.readAll(), firstBytes);
    }

    // Four ways a capture can fail before any picture arrives, each with a part of the expected
    // message.
    void captureThatBringsNoPictureChangesNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("imageFolder");
        QTest::addColumn<QString>("said");
        QTest::newRow("no source chosen")
            << QString() << QStringLiteral("images") << QStringLiteral("还没有选择图像源");
        QTest::newRow("device missing") << QStringLiteral("test:9") << QStringLiteral("images")
                                        << QStringLiteral("无法打开图像源“test:9”");
        QTest::newRow("no image folder")
            << SaneTestDevice::deviceName() << QString() << QStringLiteral("没有设置图像文件夹");
        QTest::newRow("image folder missing")
            << SaneTestDevice::deviceName() << QStringLiteral("gone") << QStringLiteral("图像文件夹不存在：");
    }
    void captureThatBringsNoPictureChangesNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, imageFolder);
        QFETCH(QString, said);
        env->settings->write(SettingsKeys::CaptureSource, source);
        // An empty folder name stands for no folder setting at all; any other name is turned into
        // a path under the environment, which for gone does not exist.
        const QString folderSetting = imageFolder.isEmpty() ? QString() : env->path(imageFolder);
        env->settings->write(SettingsKeys::ImageFolder, folderSetting);
        const QString earlier = writePicture(QStringLiteral("earlier.bmp"), Qt::green, "BMP");
        exam().setPicture(1, earlier);
        ImageWindow* window = openWindow();
        // The refresh count is taken after opening, so only rebuilds caused by the failed capture
        // would change it.
        const int refreshes = refresh->calls.size();
        click(control(window, QStringLiteral("CommandCap")));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isCapturing(), 20000);

        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString message = env->dialogs.messages.first().text;
        QVERIFY2(message.contains(said), qPrintable(message));
        // Only the missing-folder row names a folder that does not exist; its message must contain
        // that path with native separators.
        if (!folderSetting.isEmpty() && imageFolder != QLatin1String("images"))
            QVERIFY2(message.contains(QDir::toNativeSeparators(folderSetting)), qPrintable(message));
        QCOMPARE(exam().picture(1), earlier);
        // The earlier green picture still fills the main view and its thumbnail.
        QCOMPARE(window->mainView()->picture().pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(thumbnailColour(window, 1), QColor(Qt::green));
        QCOMPARE(refresh->calls.size(), refreshes);
        QVERIFY(capturedFiles().isEmpty());
    }

    void anotherExamInHandTakesTheSlots()
    {
        // A slow device, for the capture below: a few bytes at a time, each after a pause.
        device.configure({QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 64"),
                          QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 200000")});
        exam().setPicture(1, writePicture(QStringLiteral("one.bmp"), Qt::red, "BMP"));
        exam().setPicture(3, writePicture(QStringLiteral("three.bmp"), Qt::green, "BMP"));
        ImageWindow* window = openWindow();
        click(slotBox(window, 3));

        // A stored report reopened while the window is open: its pictures, slot 1 selected.
        StoredExam stored;
        // Index 1 of StoredExam's pictures shows in slot 2, as the blue thumbnail below checks.
        stored.pictures[1] = writePicture(QStringLiteral("two.bmp"), Qt::blue, "BMP");
        // Reopening replaces all slots and resets the selection to slot 1, even though slot 3 was
        // selected.
        exam().reopen(stored);
        QCOMPARE(thumbnailColour(window, 1), QColor(Qt::black));
        QCOMPARE(thumbnailColour(window, 2), QColor(Qt::blue));
        QCOMPARE(thumbnailColour(window, 3), QColor(Qt::black));
        QCOMPARE(env->session->selectedSlot, 1);
        QCOMPARE(window->framedSlot(), 1);
        // Slot 1 of the reopened exam is empty, so the main view is empty and the rebuild records
        // an empty path.
        QVERIFY(window->mainView()->picture().isNull());
        QCOMPARE(refresh->calls.last(), std::make_pair(1, QString()));

        // A capture still running when the next patient's report starts goes to no one:
        // the new report's slots stay empty.
        click(slotBox(window, 4));
        click(control(window, QStringLiteral("CommandCap")));
        // Checked right after the click, so the capture must already be running when the call
        // returns.
        QVERIFY(window->isCapturing());
        // A new report starts while the slow capture is still reading.
        exam().startNew(ReportForm());
        QTRY_VERIFY_WITH_TIMEOUT(!window->isCapturing(), 20000);
        // After the capture ends, no slot of the new report may hold its picture.
        for (int slot = 1; slot <= 4; ++slot) {
            QVERIFY(exam().picture(slot).isEmpty());
            QCOMPARE(thumbnailColour(window, slot), QColor(Qt::black));
        }
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));
    }

    void cancelledCaptureChangesNothing()
    {
        // A slow device: a few bytes at a time, each after a pause.
        device.configure({QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 64"),
                          QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 200000")});
        ImageWindow* window = openWindow();
        // No slot was selected beforehand, so the capture targets slot 1.
        click(control(window, QStringLiteral("CommandCap")));
        QVERIFY(window->isCapturing());
        QFrame* panel = control<QFrame>(window, QStringLiteral("CapturePanel"));
        QVERIFY(panel->isVisible());
        QVERIFY(!control(window, QStringLiteral("CommandCap"))->isEnabled());
        QProgressBar* progress = control<QProgressBar>(window, QStringLiteral("CaptureProgress"));
        // Progress must move above zero before the cancel, so cancellation is tested mid-read.
        QTRY_VERIFY(progress->value() > 0);
        // The window answers meanwhile; slots do not change under a running capture.
        click(slotBox(window, 2));
        // Selecting another slot during a capture is ignored, and the selection stays on slot 1.
        QCOMPARE(env->session->selectedSlot, 1);
        click(control(window, QStringLiteral("CmdCancelCapture")));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isCapturing(), 20000);
        QVERIFY(!panel->isVisible());
        // Cancelling raises exactly one message and leaves no file, path or picture behind.
        QCOMPARE(env->dialogs.messageTexts(), QStringList{QStringLiteral("没有采集到新图片：采集已取消。")});
        QVERIFY(exam().picture(1).isEmpty());
        QVERIFY(window->mainView()->picture().isNull());
        QVERIFY(capturedFiles().isEmpty());
        QVERIFY(control(window, QStringLiteral("CommandCap"))->isEnabled());
    }

    void loadPictures()
    {
        const QString jpeg = writePicture(QStringLiteral("scan.jpg"), Qt::blue, "JPEG");
        const QString png = writePicture(QStringLiteral("scan.png"), Qt::yellow, "PNG");
        // A file whose content is plain text, named as a bitmap.
        const QString broken = env->touch(QStringLiteral("broken.bmp"), "not a picture");
        ImageWindow* window = openWindow();
        click(slotBox(window, 2));
        // Answers the next file dialog with this path; with no answer queued the dialog counts as
        // cancelled.
        env->dialogs.fileNames.enqueue(jpeg);
        click(control(window, QStringLiteral("CmdLoadPicture")));

        const UserDialogs::FileRequest& request = env->dialogs.fileRequests.first();
        QCOMPARE(request.title, QStringLiteral("打开图片文件"));
        const QStringList filters = request.filter.split(QStringLiteral(";;"));
        // Three filters separated by ";;": the all-files pattern *.*, then bitmaps, then JPEG. The
        // bitmap filter is the one preselected.
        QCOMPARE(filters.size(), 3);
        QVERIFY(filters[0].startsWith(QStringLiteral("所有文件 (*.*)")));
        QVERIFY(filters[1].startsWith(QStringLiteral("位图文件(*.BMP")));
        QVERIFY(filters[2].startsWith(QStringLiteral("JPEG图片(*.JPG")));
        QCOMPARE(request.selectedFilter, filters[1]);

        // The slot refers to the file where it is, in its own format.
        QCOMPARE(exam().picture(2), jpeg);
        QCOMPARE(window->windowTitle(), kCaptionPrefix + jpeg);
        // JPEG is lossy, so the colour is compared with a tolerance.
        QVERIFY(isNear(thumbnailColour(window, 2), Qt::blue));
        QCOMPARE(window->mainView()->picture().size(), QSize(64, 48));
        QVERIFY(control(window, QStringLiteral("ChkF"))->isEnabled());
        QCOMPARE(refresh->calls.last(), std::make_pair(2, jpeg));
        QVERIFY(capturedFiles().isEmpty());

        env->dialogs.fileNames.enqueue(png);
        click(control(window, QStringLiteral("CmdLoadPicture")));
        QCOMPARE(exam().picture(2), png);
        QVERIFY(isNear(thumbnailColour(window, 2), Qt::yellow));

        // Not a picture: said so, and nothing changes.
        env->dialogs.fileNames.enqueue(broken);
        click(control(window, QStringLiteral("CmdLoadPicture")));
        // The broken file raises exactly one message, naming its path, and the slot keeps the PNG.
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY(env->dialogs.messages.first().text.contains(broken));
        QCOMPARE(exam().picture(2), png);
        QCOMPARE(window->windowTitle(), kCaptionPrefix + png);
        QVERIFY(isNear(window->mainView()->picture().pixelColor(0, 0), Qt::yellow));
        QVERIFY(isNear(thumbnailColour(window, 2), Qt::yellow));
    }

    // A picture cut short (the headers and five of its hundred rows) is refused with the
    // reason wherever it comes in: loaded into a slot, shown at opening or on selection.
    void aCutShortPictureIsRefused()
    {
        const QString cut = writePicture(QStringLiteral("cut.bmp"), Qt::red, "BMP", {100, 100});
        // 54 bytes of BMP headers plus five rows; a row of 100 pixels at 3 bytes each is 300
        // bytes, already a multiple of 4, so it needs no padding.
        QVERIFY(QFile::resize(cut, 54 + 5 * 300));
        const QString reason = QStringLiteral("图片文件不完整，可能没有写完或已经损坏");
        exam().setPicture(2, cut);
        ImageWindow* window = openWindow();
        // The cut picture in slot 2 is refused when the window opens, even though slot 1 is the
        // one shown.
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY(env->dialogs.messages.last().text.contains(reason));

        const QString blue = writePicture(QStringLiteral("blue.bmp"), Qt::blue, "BMP");
        env->dialogs.fileNames.enqueue(blue);
        // Loads into slot 1, the slot selected at opening.
        click(control(window, QStringLiteral("CmdLoadPicture")));
        env->dialogs.fileNames.enqueue(cut);
        click(control(window, QStringLiteral("CmdLoadPicture")));
        QCOMPARE(env->dialogs.messages.size(), 2);
        QVERIFY(env->dialogs.messages.last().text.contains(cut));
        QVERIFY(env->dialogs.messages.last().text.contains(reason));
        // The refused second load leaves slot 1 and the view on the blue picture.
        QCOMPARE(exam().picture(1), blue);
        QVERIFY(isNear(thumbnailColour(window, 1), Qt::blue));
        QVERIFY(isNear(window->mainView()->picture().pixelColor(0, 0), Qt::blue));

        click(slotBox(window, 2));
        QCOMPARE(env->dialogs.messages.size(), 3);
        QVERIFY(env->dialogs.messages.last().text.contains(reason));
        // Selecting the cut slot refuses it again and empties the main view.
        QVERIFY(window->mainView()->picture().isNull());
    }

    // A FIFO in the image folder, loaded or named by the exam, is refused at once with its
    // name: opening it for reading would wait for a writer for ever.
    void aFifoIsRefusedWithoutWaiting()
    {
        const QString fifo = env->path(QStringLiteral("images/fifo.bmp"));
        // mkfifo returns 0 on success; the FIFO sits inside the image folder.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // If a load blocks on the FIFO, the watchdog ends the run after 30 seconds instead of
        // letting it hang.
        const Watchdog watchdog("loading a FIFO into a slot", std::chrono::seconds(30));
        ImageWindow* window = openWindow();
        const QString blue = writePicture(QStringLiteral("blue.bmp"), Qt::blue, "BMP");
        env->dialogs.fileNames.enqueue(blue);
        click(control(window, QStringLiteral("CmdLoadPicture")));
        env->dialogs.fileNames.enqueue(fifo);
        click(control(window, QStringLiteral("CmdLoadPicture")));
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY(env->dialogs.messages.last().text.contains(fifo));
        // The message must name the FIFO and say it is not a regular file.
        QVERIFY(env->dialogs.messages.last().text.contains(QStringLiteral("不是普通文件")));
        QCOMPARE(exam().picture(1), blue);

        // The exam points straight at the FIFO, to test refusal on selection as well as on load.
        exam().setPicture(2, fifo);
        click(slotBox(window, 2));
        QCOMPARE(env->dialogs.messages.size(), 2);
        QVERIFY(env->dialogs.messages.last().text.contains(fifo));
        QVERIFY(env->dialogs.messages.last().text.contains(QStringLiteral("不是普通文件")));
        QVERIFY(window->mainView()->picture().isNull());
    }

    // A transparent picture shows on white, in its slot and in the main view, whatever
    // the slot showed before.
    void aTransparentPictureShowsOnWhite()
    {
        ImageWindow* window = openWindow();
        // Slot 1 first shows opaque blue, so the later check for white shows that the old content
        // is not left behind the transparent picture.
        env->dialogs.fileNames.enqueue(writePicture(QStringLiteral("blue.bmp"), Qt::blue, "BMP"));
        click(control(window, QStringLiteral("CmdLoadPicture")));
        QVERIFY(isNear(thumbnailColour(window, 1), Qt::blue));
        QImage clear(64, 48, QImage::Format_ARGB32);
        // Every pixel is fully transparent.
        clear.fill(Qt::transparent);
        const QString png = env->path(QStringLiteral("clear.png"));
        QVERIFY(clear.save(png, "PNG"));
        env->dialogs.fileNames.enqueue(png);
        click(control(window, QStringLiteral("CmdLoadPicture")));
        QVERIFY(env->dialogs.messages.isEmpty());
        // Both the thumbnail and the main view show white where the picture is transparent.
        QCOMPARE(thumbnailColour(window, 1), QColor(Qt::white));
        QCOMPARE(window->mainView()->picture().pixelColor(10, 10), QColor(Qt::white));
    }

    void cancelledLoad()
    {
        exam().setPicture(1, writePicture(QStringLiteral("one.bmp"), Qt::red, "BMP"));
        ImageWindow* window = openWindow();
        env->dialogs.fileNames.enqueue(writePicture(QStringLiteral("two.png"), Qt::blue, "PNG"));
        click(control(window, QStringLiteral("CmdLoadPicture")));
        QPushButton* magnifier = control(window, QStringLiteral("ChkF"));
        // The magnifier is switched on so the test can check that a cancelled load switches it
        // off.
        click(magnifier);
        QVERIFY(magnifier->isChecked());
        const int refreshes = refresh->calls.size();
        // Cancelling empties the caption, the view and the magnifier but keeps the slot's path,
        // and it still rebuilds once.
        click(control(window, QStringLiteral("CmdLoadPicture"))); // no answer scripted: cancelled

        QCOMPARE(window->windowTitle(), kCaptionPrefix);
        QVERIFY(window->mainView()->picture().isNull());
        QVERIFY(!magnifier->isEnabled());
        QVERIFY(!magnifier->isChecked());
        QVERIFY(!control<PictureBox>(window, QStringLiteral("Picview"))->isVisible());
        QCOMPARE(exam().picture(1), env->path(QStringLiteral("two.png")));
        QVERIFY(isNear(thumbnailColour(window, 1), Qt::blue));
        QCOMPARE(refresh->calls.size(), refreshes + 1);
    }

    void openingWithADeletedFile()
    {
        exam().setPicture(1, writePicture(QStringLiteral("one.bmp"), Qt::red, "BMP"));
        exam().setPicture(2, env->path(QStringLiteral("deleted.bmp")));
        exam().setPicture(3, writePicture(QStringLiteral("three.jpg"), Qt::green, "JPEG"));
        exam().setPicture(4, writePicture(QStringLiteral("four.png"), Qt::blue, "PNG"));
        ImageWindow* window = openWindow();
        // One message for the missing file: its path, a carriage return, then the missing-file
        // text.
        QCOMPARE(env->dialogs.messageTexts(), QStringList{exam().picture(2) + QChar(13) + kMissingFile});
        QCOMPARE(thumbnailColour(window, 1), QColor(Qt::red));
        QCOMPARE(thumbnailColour(window, 2), QColor(Qt::black));
        QVERIFY(isNear(thumbnailColour(window, 3), Qt::green));
        QVERIFY(isNear(thumbnailColour(window, 4), Qt::blue));
        QCOMPARE(window->mainView()->picture().pixelColor(0, 0), QColor(Qt::red));
        // The path stays: the file may come back.
        QCOMPARE(exam().picture(2), env->path(QStringLiteral("deleted.bmp")));
        // The missing file triggers no rebuild; the only one is for slot 1, selected at opening.
        QCOMPARE(refresh->calls, (QList<std::pair<int, QString>>{{1, exam().picture(1)}}));
    }

    void selectingSlots()
    {
        // A 40 by 30 picture, so the main view's size shows which slot's picture it holds.
        exam().setPicture(2, writePicture(QStringLiteral("two.bmp"), Qt::red, "BMP", {40, 30}));
        ImageWindow* window = openWindow();
        env->dialogs.fileNames.enqueue(writePicture(QStringLiteral("one.bmp"), Qt::blue, "BMP"));
        click(control(window, QStringLiteral("CmdLoadPicture")));
        QPushButton* magnifier = control(window, QStringLiteral("ChkF"));
        click(magnifier);
        QVERIFY(magnifier->isChecked());

        click(slotBox(window, 2));
        QCOMPARE(env->session->selectedSlot, 2);
        QCOMPARE(window->framedSlot(), 2);
        QVERIFY(!magnifier->isChecked()); // every selection switches the magnifier off
        QVERIFY(!control<PictureBox>(window, QStringLiteral("Picview"))->isVisible());
        QCOMPARE(window->mainView()->picture().size(), QSize(40, 30));
        QCOMPARE(window->windowTitle(), kCaptionPrefix + exam().picture(2));
        // The caption is shown both as the window title and in the main window's status bar.
        QCOMPARE(mainWindow->statusBar()->currentMessage(), kCaptionPrefix + exam().picture(2));
        QCOMPARE(refresh->calls.last(), std::make_pair(2, exam().picture(2)));

        // The frame lies exactly around Picture2: blue just outside each side, nowhere else.
        const QImage shown = window->grab().toImage();
        // Geometry in the window's coordinates, matching the grabbed image.
        const QRect box = slotBox(window, 2)->geometry();
        const QColor blue(0, 0, 255);
        const QPoint middle = box.center();
        QCOMPARE(shown.pixelColor(box.left() - 1, middle.y()), blue);
        // box.left() + box.width() is the first column past the box, so this samples the second
        // column outside.
        QCOMPARE(shown.pixelColor(box.left() + box.width() + 1, middle.y()), blue);
        QCOMPARE(shown.pixelColor(middle.x(), box.top() - 1), blue);
        QCOMPARE(shown.pixelColor(middle.x(), box.top() + box.height() + 1), blue);
        // No blue four pixels out or three below, so the frame is thin; slot 1's edge is not blue,
        // so only one box is framed.
        QVERIFY(shown.pixelColor(box.left() - 4, middle.y()) != blue);
        QVERIFY(shown.pixelColor(middle.x(), box.top() + box.height() + 3) != blue);
        const QRect first = slotBox(window, 1)->geometry();
        QVERIFY(shown.pixelColor(first.left() - 1, first.center().y()) != blue);

        // An empty slot empties the view; caption and status line name no file.
        click(slotBox(window, 4));
        // An empty slot gives an empty view and a title without a file, and raises no message.
        QVERIFY(window->mainView()->picture().isNull());
        QCOMPARE(window->windowTitle(), kCaptionPrefix);
        QCOMPARE(mainWindow->statusBar()->currentMessage(), kCaptionPrefix);
        QCOMPARE(refresh->calls.last(), std::make_pair(4, QString()));
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void clearingSlots()
    {
        for (int slot = 1; slot <= 4; ++slot)
            exam().setPicture(slot, writePicture(QStringLiteral("%1.bmp").arg(slot), Qt::red, "BMP"));
        ImageWindow* window = openWindow();
        click(slotBox(window, 3));
        click(control(window, QStringLiteral("CmdClearSelectPic")));
        // Clearing removes the frame from every box but keeps the selection on slot 3.
        QCOMPARE(window->framedSlot(), 0);
        QCOMPARE(env->session->selectedSlot, 3);
        QVERIFY(exam().picture(3).isEmpty());
        QVERIFY(!exam().picture(2).isEmpty() && !exam().picture(4).isEmpty());
        // Clearing forgets the path only; the file stays on disk.
        QVERIFY(QFile::exists(env->path(QStringLiteral("3.bmp")))); // no file is deleted
        QCOMPARE(thumbnailColour(window, 3), QColor(Qt::black));
        QCOMPARE(thumbnailColour(window, 4), QColor(Qt::red));
        QVERIFY(window->mainView()->picture().isNull());
        QCOMPARE(refresh->calls.last(), std::make_pair(3, QString()));
        // The next capture goes into slot 3.
        click(control(window, QStringLiteral("CommandCap")));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isCapturing(), 20000);
        QVERIFY(exam().picture(3).startsWith(folder));

        click(slotBox(window, 2));
        click(control(window, QStringLiteral("CmdClearAllPic")));
        // Clearing all slots selects and frames slot 1 again, whichever slot was selected before.
        QCOMPARE(env->session->selectedSlot, 1);
        QCOMPARE(window->framedSlot(), 1);
        for (int slot = 1; slot <= 4; ++slot) {
            QVERIFY(exam().picture(slot).isEmpty());
            QCOMPARE(thumbnailColour(window, slot), QColor(Qt::black));
        }
        QCOMPARE(refresh->calls.last(), std::make_pair(1, QString()));
        click(control(window, QStringLiteral("CommandCap")));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isCapturing(), 20000);
        QVERIFY(exam().picture(1).startsWith(folder));
    }

    void magnifier()
    {
        // Four quarters of different colours, 200 x 160 pixels (3000 x 2400 twips).
        QImage quarters(200, 160, QImage::Format_RGB32);
        quarters.fill(Qt::red);
        // Red top-left, green top-right, white bottom-left and blue bottom-right, split at x 100
        // and y 80.
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 200; ++x)
                if (x >= 100 || y >= 80)
                    quarters.setPixelColor(x, y,
                                           x >= 100 && y >= 80 ? Qt::blue
                                           : x >= 100          ? Qt::green
                                                               : Qt::white);
        const QString path = env->path(QStringLiteral("quarters.png"));
        quarters.save(path);
        ImageWindow* window = openWindow();
        env->dialogs.fileNames.enqueue(path);
        click(control(window, QStringLiteral("CmdLoadPicture")));
        MainView* view = window->mainView();
        PictureBox* magnified = control<PictureBox>(window, QStringLiteral("Picview"));

        // Off: the default pointer and nothing else.
        sendMouse(view, QEvent::MouseMove, QPoint(100, 80));
        // Off, the view sets no cursor of its own and draws no frame.
        QVERIFY(!view->testAttribute(Qt::WA_SetCursor));
        QVERIFY(!view->frame());

        click(control(window, QStringLiteral("ChkF")));
        QVERIFY(magnified->isVisible());
        QVERIFY(view->isFrameVisible());
        // Magnification 2 sets the frame's size.
        control<QSlider>(window, QStringLiteral("Slider1"))->setValue(2);
        // At 15 twips a pixel, 100 by 80 pixels is 1500 by 1200 twips, the middle of the picture.
        sendMouse(view, QEvent::MouseMove, QPoint(100, 80)); // 1500, 1200 twips
        QVERIFY(view->testAttribute(Qt::WA_SetCursor));
        QVERIFY(view->frame());
        // The frame's edges are checked in twips around the pointer.
        QCOMPARE(view->frame()->left.x1(), 1500.0 - 640);
        QCOMPARE(view->frame()->right.x1(), 1500.0 + 635);
        // Not live: the magnifier waits for a click at the remembered point.
        QCOMPARE(magnified->image().pixelColor(5, 5), QColor(Qt::black));
        sendMouse(view, QEvent::MouseButtonPress, QPoint(100, 80), Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, QPoint(100, 80), Qt::LeftButton);
        const QImage& shown = magnified->image();
        // The frame is centred where the quarters meet, so each corner of the magnified image
        // shows a different quarter.
        QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(shown.width() - 5, 5), QColor(Qt::green));
        QCOMPARE(shown.pixelColor(5, shown.height() - 5), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(shown.width() - 5, shown.height() - 5), QColor(Qt::blue));

        // Near an edge the frame stays where it was.
        sendMouse(view, QEvent::MouseMove, QPoint(20, 80));
        QCOMPARE(view->frame()->left.x1(), 1500.0 - 640);

        // Live: the magnifier follows the pointer, here deep in the blue quarter.
        control<QCheckBox>(window, QStringLiteral("ChkFM"))->setChecked(true);
        // With live mode on, a move alone updates the magnified image, here from 2250 by 1800
        // twips.
        sendMouse(view, QEvent::MouseMove, QPoint(150, 120));
        QCOMPARE(magnified->image().pixelColor(5, 5), QColor(Qt::blue));

        // The window scale resizes the magnifier in the frame's top-right corner.
        control<QSlider>(window, QStringLiteral("Slider2"))->setValue(4);
        // Scale 4 makes it 10240 by 7680 twips, four times the base size, which is 683 by 512
        // pixels.
        QCOMPARE(magnified->size(), QSize(pixels(10240), pixels(7680)));
        QWidget* screen = control<QWidget>(window, QStringLiteral("PicScreen"));
        // The magnifier sits against PicScreen's top-right corner.
        QCOMPARE(magnified->x(), screen->width() - magnified->width());
        QCOMPARE(magnified->y(), 0);

        // Pressing the button again hides both the magnifier and the frame.
        click(control(window, QStringLiteral("ChkF")));
        QVERIFY(!magnified->isVisible());
        QVERIFY(!view->isFrameVisible());
    }

    void inversions()
    {
        ImageWindow* window = openWindow();
        env->dialogs.fileNames.enqueue(writePicture(QStringLiteral("red.bmp"), Qt::red, "BMP"));
        click(control(window, QStringLiteral("CmdLoadPicture")));
        MainView* view = window->mainView();
        click(control(window, QStringLiteral("Invert")));
        QVERIFY(view->isShownInverted());
        // Cyan is red with every channel inverted, from 255, 0, 0 to 0, 255, 255.
        QCOMPARE(view->grab().toImage().pixelColor(10, 10), QColor(Qt::cyan));
        // The Invert button changes only what is painted, not the drawing.
        QCOMPARE(view->drawing().pixelColor(10, 10), QColor(Qt::red)); // only on screen
        click(control(window, QStringLiteral("Invert")));
        QCOMPARE(view->grab().toImage().pixelColor(10, 10), QColor(Qt::red));

        sendMouse(view, QEvent::MouseButtonDblClick, QPoint(10, 10), Qt::LeftButton);
        // A double click inverts the drawing itself.
        QCOMPARE(view->drawing().pixelColor(10, 10), QColor(Qt::cyan));
        // The magnifier's source picture stays as loaded.
        QCOMPARE(view->picture().pixelColor(10, 10), QColor(Qt::red)); // the magnifier's source
        sendMouse(view, QEvent::MouseButtonDblClick, QPoint(10, 10), Qt::LeftButton);
        QCOMPARE(view->drawing().pixelColor(10, 10), QColor(Qt::red));
    }

    void layoutAndScrolling()
    {
        ImageWindow* window = openWindow();
        // Leaves any maximised state the window may have been opened in, so the resize takes
        // effect.
        window->showNormal();
        // 9600 by 6800 twips asks for 640 by 453 pixels.
        window->resize(pixels(9600), pixels(6800));
        QTRY_COMPARE(window->height(), pixels(6800));
        // The layout goes by the outer size, frame included.
        const QSize outer = window->frameGeometry().size() * 15;
        QWidget* screen = control<QWidget>(window, QStringLiteral("PicScreen"));
        // PicScreen sits 1200 twips from the left and 465 from the top, with 385 twips kept to the
        // right and 700 below.
        QCOMPARE(screen->geometry(), QRect(pixels(1200), pixels(465), pixels(outer.width() - 1200 - 385),
                                           pixels(outer.height() - 465 - 700)));
        QScrollBar* horizontal = control<QScrollBar>(window, QStringLiteral("Hs"));
        QScrollBar* vertical = control<QScrollBar>(window, QStringLiteral("Sx"));
        // The scroll bars sit right against PicScreen's bottom and right edges.
        QCOMPARE(horizontal->geometry().top(), screen->geometry().top() + screen->height());
        QCOMPARE(vertical->geometry().left(), screen->geometry().left() + screen->width());
        QPushButton* close = control(window, QStringLiteral("CommandShut"));
        // The close button sits 360 twips above the 700-twip bottom margin.
        QCOMPARE(close->y(), pixels(outer.height() - 700 - 360));

        // A picture wider than 16-bit twips scrolls all the way.
        env->dialogs.fileNames.enqueue(
            writePicture(QStringLiteral("wide.png"), Qt::gray, "PNG", {3000, 200}));
        click(control(window, QStringLiteral("CmdLoadPicture")));
        // 3000 pixels is 45000 twips, above 32767, the largest signed 16-bit value.
        const int widthTwips = 3000 * 15;
        // The maximum is the picture's width minus the visible width, both in twips.
        QCOMPARE(horizontal->maximum(), widthTwips - (outer.width() - 1200 - 385));
        QVERIFY(horizontal->maximum() > 32767);
        QCOMPARE(horizontal->singleStep(), 100);
        QCOMPARE(horizontal->pageStep(), 100);
        QVERIFY(horizontal->isEnabled());
        QCOMPARE(vertical->maximum(), 0); // smaller than the frame: does not scroll
        QVERIFY(!vertical->isEnabled());
        horizontal->setValue(horizontal->maximum());
        // Scrolled to the end, the view is shifted left by the maximum in pixels, and its right
        // edge meets PicScreen's.
        QCOMPARE(window->mainView()->x(), -pixels(horizontal->maximum()));
        QCOMPARE(window->mainView()->x() + window->mainView()->width(), screen->width());

        // A window made lower than 2000 twips springs back to 2000.
        window->resize(window->width(), 40);
        // The window's height is held at a minimum of 2000 twips: 2000 / 15 = 133.33, rounded up
        // to 134 pixels.
        QTRY_COMPARE(window->frameGeometry().height(), int(std::ceil(2000 / 15.0)));
    }

    void capturedPicturesReachTheEditor()
    {
        mainWindow->show();
        mainWindow->showReportEditor();
        ReportEditor* editor = mainWindow->reportEditor();
        // The editor must be active before its capture action opens the image window.
        QVERIFY(QTest::qWaitForWindowActive(editor));
        editor->captureAction()->trigger();
        ImageWindow* window = mainWindow->imageWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Captures into slot 3, which then stays selected after the window closes.
        captureInto(window, 3);
        QVERIFY(!exam().picture(3).isEmpty());
        click(control(window, QStringLiteral("CommandShut")));
        // Closing destroys the window, and the main window then reports none.
        QTRY_VERIFY(!mainWindow->imageWindow());
        QCOMPARE(env->session->selectedSlot, 3);

        // Coming back to the editor draws the picture in the bottom-left quarter.
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // The editor's pic4 box shows all four slots as quarters.
        PictureBox* pictures = editor->findChild<PictureBox*>(QStringLiteral("pic4"));
        const QSize half = pictures->image().size() / 2;
        // Slot 3 draws in the bottom-left quarter and the top-right stays black; the wait allows
        // the editor to redraw after activation.
        QTRY_VERIFY(showsAPicture(pictures->image(), QRect(QPoint(0, half.height()), half)));
        QVERIFY(!showsAPicture(pictures->image(), QRect(QPoint(half.width(), 0), half)));
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void closingDuringACaptureStopsIt()
    {
        // A slow device, so the capture is still reading when the close button is pressed.
        device.configure({QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 64"),
                          QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 200000")});
        ImageWindow* window = openWindow();
        click(control(window, QStringLiteral("CommandCap")));
        QVERIFY(window->isCapturing());
        click(control(window, QStringLiteral("CommandShut")));
        // Closing during a capture stops it: no path is stored and no file is left in the image
        // folder.
        QTRY_VERIFY(!mainWindow->imageWindow());
        QVERIFY(exam().picture(1).isEmpty());
        QVERIFY(capturedFiles().isEmpty());
    }
};

// Generates main(), which creates the application and runs every private slot of ImageWindowTest,
// calling init and cleanup around each test.
QTEST_MAIN(ImageWindowTest)
#include "tst_imagewindow.moc"
