/*
 * Drives the image window's video capture end to end: GStreamer test pipelines and a PipeWire
 * camera started by the tests feed VideoCaptureSource, while the tests press the capture key, pick
 * sources in the source chooser and read back slot paths, BMP files, thumbnails and message texts.
 * Each test gets a fresh TestEnvironment with a fixed clock and a fresh MainWindow on its session,
 * so every capture is named 20021231230509, with -2 or -3 added when that name is taken. The
 * PipeWire service outlives single tests, and only its camera is unplugged after each one. Helpers
 * that check with QVERIFY do so inside an immediately called lambda, since those macros return
 * from a void function.
 */
#include "PipeWireTestCamera.h"
#include "ResultChecks.h"
#include "SaneTestDevice.h"
#include "TestEnvironment.h"
#include "common/PictureBox.h"
#include "imaging/CaptureSources.h"
#include "imaging/CaptureToFile.h"
#include "imaging/ImageWindow.h"
#include "imaging/LiveVideo.h"
#include "imaging/MainView.h"
#include "imaging/SaneCaptureSource.h"
#include "imaging/SourceChooser.h"
#include "imaging/VideoCaptureSource.h"
#include "imaging/VideoFormat.h"
#include "settings/SettingsDialog.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

namespace
{
// The name the source chooser lists for a pipeline source; the PipeWire camera is listed with the
// same 视频: prefix before its own name.
const QString kTestSource = QStringLiteral("视频:测试图案");
// A moving picture at the rate of a scanner's video output.
const QString kMovingPattern =
    QStringLiteral("videotestsrc is-live=true pattern=ball ! "
                   "capsfilter caps=\"video/x-raw,width=320,height=240,framerate=30/1\"");

// Every pixel of `picture` has this colour.
bool allPixelsAre(const QImage& picture, const QColor& colour)
{
    // Converting first makes pixel() return opaque 0xffRRGGBB values, comparable with colour.rgb()
    // whatever format the picture was loaded in; an empty picture counts as a match.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != colour.rgb())
                return false;
    return true;
}

// What two colour conversions (RGB to YUV and back) and JPEG coding cost a colour:
// 5 levels for raw YUY2 and 6 for MJPEG here.
constexpr int kFewLevels = 8;

// The largest difference of one colour channel between the two.
int channelDifference(const QColor& one, const QColor& other)
{
    return std::max({std::abs(one.red() - other.red()), std::abs(one.green() - other.green()),
                     std::abs(one.blue() - other.blue())});
}

// The largest channelDifference between any pixel of `picture` and `colour`.
int largestDeviation(const QImage& picture, const QColor& colour)
{
    // Starting at 0 means an empty picture reports no deviation; pixelColor reads any format, so
    // no conversion is needed here.
    int largest = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            largest = std::max(largest, channelDifference(picture.pixelColor(x, y), colour));
    return largest;
}
} // namespace

// Capture from a video source: GStreamer's test pattern stands in for the capture card.
class VideoCaptureTest : public QObject
{
    Q_OBJECT
private:
    // Configured again in init before each test.
    SaneTestDevice device;
    // Rebuilt in init; mainWindow is built on its session, so cleanup resets the window first.
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<MainWindow> mainWindow;
    // The images folder inside the environment, written to ImageFolder in init; every capture file
    // lands here.
    QString folder;

    // Started by the first test that needs it, for the rest of the program.
    std::unique_ptr<PipeWireTestCamera> pipeWire;

    // Valid only between init and cleanup, while env exists.
    ExamInHand& exam() const { return env->session->exam(); }

    ImageWindow* openImageWindow()
    {
        // Triggering the capture action opens the image window, which the main window then hands
        // out.
        mainWindow->findChild<QAction*>(QStringLiteral("capture"))->trigger();
        ImageWindow* window = mainWindow->imageWindow();
        [&] {
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }();
        return window;
    }
    // Chooses `device` in "Twain源..." as the doctor does.
    void chooseSource(ImageWindow* window, const QString& device)
    {
        // The chooser's list fills asynchronously, so the lambda waits up to 20 seconds for
        // entries and then requires exactly one exact match for `device`.
        click(window->findChild<QPushButton*>(QStringLiteral("CmdSelectTawin")));
        auto* chooser = window->findChild<SourceChooser*>();
        auto* list = chooser->findChild<QTreeWidget*>(QStringLiteral("SourceList"));
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(list->topLevelItemCount() > 0, 20000);
            const QList<QTreeWidgetItem*> found = list->findItems(device, Qt::MatchExactly);
            QCOMPARE(found.size(), 1);
            list->setCurrentItem(found.first());
        }();
        // Confirming starts the source; a video device opens off the window's thread, so callers
        // see isOpeningLive before isLive.
        click(chooser->findChild<QPushButton*>(QStringLiteral("ChooseSource")));
    }
    // The image window with the test pattern among its sources, chosen in "Twain源...".
    ImageWindow* openWithTestSource(const QString& pipeline)
    {
        ImageWindow* window = openImageWindow();
        // The window offers SANE plus one video source built from `pipeline` under the name
        // kTestSource.
        window->useCaptureSource(std::make_unique<CaptureSources>(
            std::make_unique<SaneCaptureSource>(), VideoCaptureSource::fromPipeline(kTestSource, pipeline)));
        chooseSource(window, kTestSource);
        return window;
    }
    // The PipeWire camera offering `colour`, listed by the device monitor.
    void startCamera(PipeWireTestCamera::Coding coding, const QColor& colour, const QSize& size)
    {
        // The service starts once per run; on failure the pointer is cleared so a later test tries
        // again, and this test fails. Callers must check QTest::currentTestFailed, because the
        // failed check returns only from this helper.
        if (!pipeWire) {
            pipeWire = std::make_unique<PipeWireTestCamera>();
            const QString failed = pipeWire->start();
            if (!failed.isEmpty())
                pipeWire.reset();
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        // Each call offers a camera with the given coding, colour and size; cleanup unplugs it
        // again.
        const QString failed = pipeWire->startCamera(coding, colour, size);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    QString writePicture(const QString& name, const QColor& colour)
    {
        // A 64 x 48 picture of one colour, saved as BMP under the environment and returned by path
        // for putting in a slot.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = env->path(name);
        picture.save(path, "BMP");
        return path;
    }
    static QColor thumbnailColour(ImageWindow* window, int slot)
    {
        // Reads the centre pixel of the thumbnail widget named Picture<slot>.
        const QImage& image = window->findChild<PictureBox*>(QStringLiteral("Picture%1").arg(slot))->image();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

private slots:
    void initTestCase() { initTestApplication(); }
    void init()
    {
        device.configure();
        // The fixed clock gives every capture the name 20021231230509.
        env = std::make_unique<TestEnvironment>(QDateTime(QDate(2002, 12, 31), QTime(23, 5, 9)));
        folder = env->path(QStringLiteral("images"));
        QDir().mkpath(folder);
        env->settings->write(SettingsKeys::ImageFolder, folder);
        mainWindow = std::make_unique<MainWindow>(*env->session);
    }
    void cleanup()
    {
        mainWindow.reset();
        env.reset();
        // Only the camera goes; the PipeWire service stays for the next test until
        // cleanupTestCase.
        if (pipeWire)
            pipeWire->unplugCamera();
    }
    void cleanupTestCase() { pipeWire.reset(); }

    // The format a device plays in, from the capabilities it states.
    void chosenFormat_data()
    {
        QTest::addColumn<QByteArray>("deviceCaps");
        QTest::addColumn<QString>("chosen"); // the description, or the failure's text
        // A typical USB HDMI grabber: full size as MJPEG only, raw video small or slow.
        QTest::newRow("grabber") << QByteArray(
                                        "video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1; "
                                        "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1; "
                                        "image/jpeg,width=1920,height=1080,framerate={ 60/1, 30/1 }; "
                                        "image/jpeg,width=1280,height=720,framerate=60/1")
                                 << QStringLiteral("1920×1080，30 帧/秒，MJPEG（解码后显示）");
        // Unlike the grabber row, where raw video at 5 frames per second loses to MJPEG at 30, at
        // equal size raw wins here at 25 against MJPEG's 30.
        QTest::newRow("raw before MJPEG at the same size")
            << QByteArray("image/jpeg,width=1280,height=720,framerate=30/1; "
                          "video/x-raw,format=NV12,width=1280,height=720,framerate=25/1")
            << QStringLiteral("1280×720，25 帧/秒，未压缩");
        // A range gives its largest size, and the rate 30 when the range holds it; the next row
        // shows a range above 30 giving its lowest rate, 50.
        QTest::newRow("ranges") << QByteArray("video/x-raw,format=YUY2,width=[ 16, 1024 ],height=[ 16, 768 ],"
                                              "framerate=[ 1/1, 60/1 ]")
                                << QStringLiteral("1024×768，30 帧/秒，未压缩");
        QTest::newRow("range above the preferred rate")
            << QByteArray("image/jpeg,width=800,height=600,framerate=[ 50/1, 60/1 ]")
            << QStringLiteral("800×600，50 帧/秒，MJPEG（解码后显示）");
        // 30000/1001 is described with two decimals, as 29.97.
        QTest::newRow("NTSC rate") << QByteArray("video/x-raw,format=UYVY,width=720,height=480,"
                                                 "framerate={ 30000/1001, 15/1 }")
                                   << QStringLiteral("720×480，29.97 帧/秒，未压缩");
        // With no format fast enough, the highest rate wins, 10 over 5, even at the smaller size.
        QTest::newRow("all too slow: the fastest")
            << QByteArray("video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1; "
                          "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1")
            << QStringLiteral("1280×720，10 帧/秒，未压缩");
        // Caps in DMABuf memory are skipped, so 1920 x 1080 in system memory is chosen over 3840 x
        // 2160.
        QTest::newRow("graphics memory left out")
            << QByteArray("video/x-raw(memory:DMABuf),format=NV12,width=3840,height=2160,framerate=30/1; "
                          "video/x-raw,format=NV12,width=1920,height=1080,framerate=30/1")
            << QStringLiteral("1920×1080，30 帧/秒，未压缩");
        // Neither raw video nor MJPEG: the error names the media type the device offers.
        QTest::newRow("nothing it can show")
            << QByteArray("video/x-h264,width=1920,height=1080,framerate=30/1")
            << QStringLiteral("设备送出的画面格式（video/x-h264）无法显示，需要未压缩视频或 MJPEG");
        QTest::newRow("nothing stated")
            << QByteArray("ANY") << QStringLiteral("设备没有说明它送出的画面格式");
    }
    void chosenFormat()
    {
        QFETCH(QByteArray, deviceCaps);
        QFETCH(QString, chosen);
        const Result<VideoFormat> format = VideoFormat::choose(deviceCaps);
        // One column holds either outcome: the description on success, the error text on failure.
        QCOMPARE(format ? format->description() : format.error(), chosen);
    }

    // The device path of a real camera: listed by the device monitor, started in the
    // format it offers (MJPEG decoded) off the window's thread, a frame kept with F9
    // in the camera's colour, the format named on the settings page, and the camera
    // unplugged mid-view stopping the live view with the slots kept.
    void virtualCameraCaptures_data()
    {
        QTest::addColumn<bool>("mjpeg");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("format");
        QTest::newRow("raw") << false << QSize(640, 480) << QStringLiteral("640×480，30 帧/秒，未压缩");
        QTest::newRow("MJPEG") << true << QSize(1280, 720)
                               << QStringLiteral("1280×720，30 帧/秒，MJPEG（解码后显示）");
    }
    void virtualCameraCaptures()
    {
        QFETCH(bool, mjpeg);
        QFETCH(QSize, size);
        QFETCH(QString, format);
        const QColor colour(0x33, 0x66, 0x99);
        startCamera(mjpeg ? PipeWireTestCamera::Coding::Mjpeg : PipeWireTestCamera::Coding::Raw, colour,
                    size);
        // startCamera fails the test without stopping it, so this stops before using a camera that
        // never started.
        if (QTest::currentTestFailed())
            return;
        const QString device = QStringLiteral("视频:") + PipeWireTestCamera::Name;
        // Slot 3 holds a picture from the start, to check later that losing the camera leaves it
        // in place.
        env->settings->write(SettingsKeys::CaptureSelectsNextEmpty, QStringLiteral("1"));
        exam().setPicture(3, writePicture(QStringLiteral("three.bmp"), Qt::green));

        ImageWindow* window = openImageWindow();
        chooseSource(window, device);
        // The device starts off the window's thread, which shows meanwhile that it does.
        QVERIFY(window->isOpeningLive());
        auto* state = window->findChild<QLabel*>(QStringLiteral("LiveViewState"));
        QVERIFY(state->isVisible());
        QCOMPARE(state->text(), QStringLiteral("正在打开视频设备…"));
        // Opening may take a while; if it never goes live, the failure text lists any message
        // boxes shown meanwhile, joined by |.
        QTRY_VERIFY2_WITH_TIMEOUT(window->isLive(), qPrintable(env->dialogs.messageTexts().join(u'|')),
                                  20000);
        QVERIFY(!state->isVisible());
        // The main view shows frames at the camera's own size, for MJPEG too once decoded.
        QTRY_COMPARE_WITH_TIMEOUT(window->mainView()->picture().size(), size, 20000);
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));

        // The key press reaches the window only once it is active.
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(window, Qt::Key_F9);
        // F9 starts a capture that runs asynchronously; this waits for it to end.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isCapturing(), 20000);
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));
        // Slot 1, the first empty one, takes the capture under the fixed clock's name.
        const QString captured = folder + QDir::separator() + QStringLiteral("20021231230509.bmp");
        QCOMPARE(exam().picture(1), captured);
        const QImage kept(captured);
        QCOMPARE(kept.size(), size);
        // The colour passes through conversions and, for MJPEG, coding, so the file matches the
        // camera's colour within kFewLevels per channel rather than exactly.
        const int deviation = largestDeviation(kept, colour);
        QVERIFY2(deviation <= kFewLevels, qPrintable(QStringLiteral("off by %1 levels").arg(deviation)));

        {
            // The dialog lives only in this block; its label shows the device, a full-width colon
            // and the format once that is known.
            SettingsDialog settings(*env->session, nullptr);
            auto* shown = settings.findChild<QLabel*>(QStringLiteral("VideoFormat"));
            QTRY_COMPARE_WITH_TIMEOUT(shown->text(), device + QStringLiteral("：") + format, 20000);
        }

        // What the settings dialog itself had to say (about databases this test has none of) is not ours.
        env->dialogs.messages.clear();
        // Unplugging mid-view must raise exactly one message, naming the device as interrupted.
        pipeWire->unplugCamera();
        QTRY_VERIFY_WITH_TIMEOUT(!env->dialogs.messages.isEmpty(), 20000);
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString message = env->dialogs.messages.first().text;
        QVERIFY2(message.contains(QStringLiteral("视频源“") + device + QStringLiteral("”的画面中断了")),
                 qPrintable(message));
        // The live view stops, while captured slot 1 and pre-filled slot 3 keep both their paths
        // and their thumbnails.
        QVERIFY(!window->isLive());
        QCOMPARE(exam().picture(1), captured);
        QCOMPARE(exam().picture(3), env->path(QStringLiteral("three.bmp")));
        QCOMPARE(thumbnailColour(window, 3), QColor(Qt::green));
        QVERIFY(channelDifference(thumbnailColour(window, 1), colour) <= kFewLevels);
    }

    // A device slow to start (here one whose first frame takes a second and a half)
    // leaves the window working: the capture key waits, the live view opens later.
    void slowDeviceStartsOffTheWindowsThread()
    {
        // identity's sleep-time is in microseconds, so every buffer, the first included, is held
        // 1.5 seconds.
        ImageWindow* window = openWithTestSource(
            QStringLiteral("videotestsrc ! capsfilter caps=\"video/x-raw,width=320,height=240\" ! "
                           "identity sleep-time=1500000"));
        QVERIFY(window->isOpeningLive());
        // While the device opens, the capture button is disabled and F9 starts no capture.
        QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("CommandCap"))->isEnabled());
        QTest::keyClick(window, Qt::Key_F9);
        QVERIFY(!window->isCapturing());
        QTRY_VERIFY_WITH_TIMEOUT(window->isLive(), 20000);
        QVERIFY(window->findChild<QPushButton*>(QStringLiteral("CommandCap"))->isEnabled());
        QVERIFY(!window->findChild<QLabel*>(QStringLiteral("LiveViewState"))->isVisible());
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));
    }

    // The file holds the frame's own pixels, whether the capture starts the video for
    // one frame or takes the newest frame of the live picture.
    void savedFileHoldsTheFramesPixels()
    {
        const QColor colour(0x33, 0x66, 0xcc);
        // A solid colour in BGRx gives every pixel the same value, so the saved file can be
        // compared exactly.
        std::unique_ptr<VideoCaptureSource> source = VideoCaptureSource::fromPipeline(
            kTestSource, QStringLiteral("videotestsrc pattern=solid-color foreground-color=0xff3366cc ! "
                                        "capsfilter caps=\"video/x-raw,format=BGRx,width=320,height=240\""));
        const CaptureRequest request{kTestSource, folder, QStringLiteral("20021231230509")};
        // Never set, so nothing cancels; the progress callback ignores its value.
        const std::atomic_bool cancelled = false;
        // With no live view running, the capture starts the video for this one frame.
        const Result<CapturedPicture> single = captureToFile(
            *source, request, [](int) {}, cancelled);
        VERIFY_SUCCEEDS(single);
        QCOMPARE(single->path, folder + QDir::separator() + QStringLiteral("20021231230509.bmp"));

        // With live video running, the capture takes the newest frame; the first file already
        // holds the name, so this one gets -2.
        const Result<std::shared_ptr<LiveVideo>> live = source->startLive(kTestSource);
        VERIFY_SUCCEEDS(live);
        QVERIFY(*live);
        const Result<CapturedPicture> frozen = captureToFile(
            *source, request, [](int) {}, cancelled);
        VERIFY_SUCCEEDS(frozen);
        QCOMPARE(frozen->path, folder + QDir::separator() + QStringLiteral("20021231230509-2.bmp"));

        for (const QString& path : {single->path, frozen->path}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The first 30 bytes reach the bits-per-pixel field of the BMP info header at offset
            // 28, which must be 24: three bytes per pixel, no alpha.
            const QByteArray header = file.read(30);
            QCOMPARE(header.left(2), QByteArray("BM"));
            QCOMPARE(qFromLittleEndian<quint16>(header.constData() + 28), quint16(24));
            const QImage stored(path);
            QCOMPARE(stored.size(), QSize(320, 240));
            // No tolerance here, unlike kFewLevels in the camera test.
            QVERIFY2(allPixelsAre(stored, colour), qPrintable(path));
        }
    }

    void lostSourceStopsTheLiveViewAndKeepsTheSlots_data()
    {
        QTest::addColumn<QString>("pipeline");
        QTest::addColumn<QString>("reason");
        // num-buffers=15 ends the stream after 15 frames, and the message gives its own reason for
        // that.
        QTest::newRow("picture ends")
            << QStringLiteral("videotestsrc is-live=true num-buffers=15 ! "
                              "capsfilter caps=\"video/x-raw,width=320,height=240,framerate=30/1\"")
            << QStringLiteral("视频源不再送来画面");
        // identity error-after=15 raises an error after 15 buffers; the empty reason leaves the
        // check at the text up to the colon.
        QTest::newRow("device fails") << QStringLiteral("videotestsrc is-live=true ! "
                                                        "video/x-raw,width=320,height=240,framerate=30/1 ! "
                                                        "identity error-after=15")
                                      << QString();
    }
    void lostSourceStopsTheLiveViewAndKeepsTheSlots()
    {
        QFETCH(QString, pipeline);
        QFETCH(QString, reason);
        // Slots 1 and 3 filled and slot 2 empty, to check that losing the source changes none of
        // them.
        exam().setPicture(1, writePicture(QStringLiteral("one.bmp"), Qt::red));
        exam().setPicture(3, writePicture(QStringLiteral("three.bmp"), Qt::green));
        ImageWindow* window = openWithTestSource(pipeline);

        // The source fails on its own after 15 frames, and exactly one message must follow.
        QTRY_VERIFY_WITH_TIMEOUT(!env->dialogs.messages.isEmpty(), 20000);
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString message = env->dialogs.messages.first().text;
        QVERIFY2(message.contains(QStringLiteral("视频源“") + kTestSource +
                                  QStringLiteral("”的画面中断了：") + reason),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("实时画面已经停止，已采集的图片都还在。")),
                 qPrintable(message));
        QVERIFY(!window->isLive());

        QCOMPARE(exam().picture(1), env->path(QStringLiteral("one.bmp")));
        QVERIFY(exam().picture(2).isEmpty());
        QCOMPARE(exam().picture(3), env->path(QStringLiteral("three.bmp")));
        QVERIFY(QFile::exists(exam().picture(1)) && QFile::exists(exam().picture(3)));
        QCOMPARE(thumbnailColour(window, 1), QColor(Qt::red));
        QCOMPARE(thumbnailColour(window, 3), QColor(Qt::green));
        // The selected slot's picture is back in the main view.
        QCOMPARE(window->mainView()->picture().size(), QSize(64, 48));
        QCOMPARE(window->mainView()->picture().pixelColor(5, 5), QColor(Qt::red));
    }

    // The doctor watches the moving picture and presses the capture key three times:
    // each frame goes into the next empty slot, past one that holds a picture.
    void captureKeyFillsTheNextEmptySlots()
    {
        // Each capture moves the selection to the next empty slot, so slot 2's picture is skipped.
        env->settings->write(SettingsKeys::CaptureSelectsNextEmpty, QStringLiteral("1"));
        exam().setPicture(2, writePicture(QStringLiteral("two.bmp"), Qt::green));
        ImageWindow* window = openWithTestSource(kMovingPattern);
        QTRY_VERIFY_WITH_TIMEOUT(!window->mainView()->picture().isNull(), 20000);
        QVERIFY(window->isLive());
        const QImage first = window->mainView()->picture().copy();
        // A changed picture shows that frames keep arriving live.
        QTRY_VERIFY_WITH_TIMEOUT(window->mainView()->picture() != first, 20000); // it moves

        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        for (int press = 0; press < 3; ++press) {
            QTest::keyClick(window, Qt::Key_F9);
            // The capture runs asynchronously: it is under way right after the key press, and each
            // one must end before the next press.
            QVERIFY(window->isCapturing());
            QTRY_VERIFY_WITH_TIMEOUT(!window->isCapturing(), 20000);
        }
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));

        const QString base = folder + QDir::separator() + QStringLiteral("20021231230509");
        QCOMPARE(exam().picture(1), base + QStringLiteral(".bmp"));
        QCOMPARE(exam().picture(2), env->path(QStringLiteral("two.bmp")));
        // The clock gives all three captures the same name, so the second and third get -2 and -3.
        QCOMPARE(exam().picture(3), base + QStringLiteral("-2.bmp"));
        QCOMPARE(exam().picture(4), base + QStringLiteral("-3.bmp"));
        for (const QString& path : {exam().picture(1), exam().picture(3), exam().picture(4)})
            QCOMPARE(QImage(path).size(), QSize(320, 240));
        QCOMPARE(env->session->selectedSlot, 4); // no empty slot is left to move to
        // The window frames the same slot the session selects.
        QCOMPARE(window->framedSlot(), 4);
        QVERIFY(window->isLive()); // the live picture goes on
        QVERIFY(window->mainView()->picture().size() == QSize(320, 240));
    }
};

QTEST_MAIN(VideoCaptureTest)
#include "tst_videocapture.moc"
