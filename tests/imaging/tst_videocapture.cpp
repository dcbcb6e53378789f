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
#include "shell/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

namespace
{
const QString kTestSource = QStringLiteral("视频:测试图案");
// A moving picture at the rate of a scanner's video output.
const QString kMovingPattern =
    QStringLiteral("videotestsrc is-live=true pattern=ball ! "
                   "capsfilter caps=\"video/x-raw,width=320,height=240,framerate=30/1\"");

// Every pixel of `picture` has this colour.
bool allPixelsAre(const QImage& picture, const QColor& colour)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != colour.rgb())
                return false;
    return true;
}
} // namespace

// Capture from a video source: GStreamer's test pattern stands in for the capture card.
class VideoCaptureTest : public QObject
{
    Q_OBJECT
private:
    SaneTestDevice device;
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<MainWindow> mainWindow;
    QString folder;

    ExamInHand& exam() const { return env->session->exam(); }

    // The image window with the test pattern among its sources, chosen in "Twain源...".
    ImageWindow* openWithTestSource(const QString& pipeline)
    {
        mainWindow->findChild<QAction*>(QStringLiteral("capture"))->trigger();
        ImageWindow* window = mainWindow->imageWindow();
        [&] {
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }();
        window->useCaptureSource(std::make_unique<CaptureSources>(
            std::make_unique<SaneCaptureSource>(), VideoCaptureSource::fromPipeline(kTestSource, pipeline)));
        click(window->findChild<QPushButton*>(QStringLiteral("CmdSelectTawin")));
        auto* chooser = window->findChild<SourceChooser*>();
        auto* list = chooser->findChild<QTreeWidget*>(QStringLiteral("SourceList"));
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(list->topLevelItemCount() > 0, 20000);
            const QList<QTreeWidgetItem*> found = list->findItems(kTestSource, Qt::MatchExactly);
            QCOMPARE(found.size(), 1);
            list->setCurrentItem(found.first());
        }();
        click(chooser->findChild<QPushButton*>(QStringLiteral("ChooseSource")));
        return window;
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    QString writePicture(const QString& name, const QColor& colour)
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = env->path(name);
        picture.save(path, "BMP");
        return path;
    }
    static QColor thumbnailColour(ImageWindow* window, int slot)
    {
        const QImage& image = window->findChild<PictureBox*>(QStringLiteral("Picture%1").arg(slot))->image();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

private slots:
    void initTestCase() { initTestApplication(); }
    void init()
    {
        device.configure();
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
    }

    // The file holds the frame's own pixels, whether the capture starts the video for
    // one frame or takes the newest frame of the live picture.
    void savedFileHoldsTheFramesPixels()
    {
        const QColor colour(0x33, 0x66, 0xcc);
        std::unique_ptr<VideoCaptureSource> source = VideoCaptureSource::fromPipeline(
            kTestSource, QStringLiteral("videotestsrc pattern=solid-color foreground-color=0xff3366cc ! "
                                        "capsfilter caps=\"video/x-raw,format=BGRx,width=320,height=240\""));
        const CaptureRequest request{kTestSource, folder, QStringLiteral("20021231230509")};
        const std::atomic_bool cancelled = false;
        const Result<CapturedPicture> single = captureToFile(
            *source, request, [](int) {}, cancelled);
        VERIFY_SUCCEEDS(single);
        QCOMPARE(single->path, folder + QDir::separator() + QStringLiteral("20021231230509.bmp"));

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
            const QByteArray header = file.read(30);
            QCOMPARE(header.left(2), QByteArray("BM"));
            QCOMPARE(qFromLittleEndian<quint16>(header.constData() + 28), quint16(24));
            const QImage stored(path);
            QCOMPARE(stored.size(), QSize(320, 240));
            QVERIFY2(allPixelsAre(stored, colour), qPrintable(path));
        }
    }

    void lostSourceStopsTheLiveViewAndKeepsTheSlots_data()
    {
        QTest::addColumn<QString>("pipeline");
        QTest::addColumn<QString>("reason");
        QTest::newRow("picture ends")
            << QStringLiteral("videotestsrc is-live=true num-buffers=15 ! "
                              "capsfilter caps=\"video/x-raw,width=320,height=240,framerate=30/1\"")
            << QStringLiteral("视频源不再送来画面");
        QTest::newRow("device fails") << QStringLiteral("videotestsrc is-live=true ! "
                                                        "video/x-raw,width=320,height=240,framerate=30/1 ! "
                                                        "identity error-after=15")
                                      << QString();
    }
    void lostSourceStopsTheLiveViewAndKeepsTheSlots()
    {
        QFETCH(QString, pipeline);
        QFETCH(QString, reason);
        exam().setPicture(1, writePicture(QStringLiteral("one.bmp"), Qt::red));
        exam().setPicture(3, writePicture(QStringLiteral("three.bmp"), Qt::green));
        ImageWindow* window = openWithTestSource(pipeline);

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
        env->settings->write(SettingsKeys::CaptureSelectsNextEmpty, QStringLiteral("1"));
        exam().setPicture(2, writePicture(QStringLiteral("two.bmp"), Qt::green));
        ImageWindow* window = openWithTestSource(kMovingPattern);
        QTRY_VERIFY_WITH_TIMEOUT(!window->mainView()->picture().isNull(), 20000);
        QVERIFY(window->isLive());
        const QImage first = window->mainView()->picture().copy();
        QTRY_VERIFY_WITH_TIMEOUT(window->mainView()->picture() != first, 20000); // it moves

        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        for (int press = 0; press < 3; ++press) {
            QTest::keyClick(window, Qt::Key_F9);
            QVERIFY(window->isCapturing());
            QTRY_VERIFY_WITH_TIMEOUT(!window->isCapturing(), 20000);
        }
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));

        const QString base = folder + QDir::separator() + QStringLiteral("20021231230509");
        QCOMPARE(exam().picture(1), base + QStringLiteral(".bmp"));
        QCOMPARE(exam().picture(2), env->path(QStringLiteral("two.bmp")));
        QCOMPARE(exam().picture(3), base + QStringLiteral("-2.bmp"));
        QCOMPARE(exam().picture(4), base + QStringLiteral("-3.bmp"));
        for (const QString& path : {exam().picture(1), exam().picture(3), exam().picture(4)})
            QCOMPARE(QImage(path).size(), QSize(320, 240));
        QCOMPARE(env->session->selectedSlot, 4); // no empty slot is left to move to
        QCOMPARE(window->framedSlot(), 4);
        QVERIFY(window->isLive()); // the live picture goes on
        QVERIFY(window->mainView()->picture().size() == QSize(320, 240));
    }
};

QTEST_MAIN(VideoCaptureTest)
#include "tst_videocapture.moc"
