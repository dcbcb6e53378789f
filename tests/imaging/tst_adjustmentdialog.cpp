/*
 * Drives the picture adjustment dialog on real widgets, in two setups. Fixture builds the dialog
 * directly over a session whose slot 1 holds a 4 x 1 BMP, with a WorkingCopyFollower supplying the
 * copy it works on. WiredFixture instead starts the main window, opens the image window and
 * presses its 图片属性 button, so the dialog, view and working copy are connected as in the program.
 * Each test checks the controls, the pixels that the pictureAdjusted signal carries, or the files
 * that 另存为新图片 writes. It also checks when the working copy is built and freed.
 */
#include "TestEnvironment.h"
#include "common/PictureBox.h"
#include "imaging/AdjustmentDialog.h"
#include "imaging/BgrPixels.h"
#include "imaging/ImageWindow.h"
#include "imaging/MainView.h"
#include "imaging/WorkingCopyFollower.h"
#include "render/RecordingSurface.h"
#include "render/ReportPage.h"
#include "shell/MainWindow.h"
#include "store/SettingsKeys.h"
#include "store/SettingsStore.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

// The adjustment dialog on real widgets over a working copy of real picture files.

namespace
{

// 4 x 1 pixels: two pure red, two dark grey (blue, green, red 40, 40, 40).
QImage halfRedPicture()
{
    QImage picture(4, 1, BgrPixels::Format);
    uchar* row = picture.scanLine(0);
    // Three bytes per pixel, in blue, green, red order, so the 12 bytes fill all four pixels of
    // the only row.
    const uchar bytes[12] = {0, 0, 255, 0, 0, 255, 40, 40, 40, 40, 40, 40};
    std::copy(std::begin(bytes), std::end(bytes), row);
    return picture;
}

// Dialog-only setup: the dialog's parent is a bare QWidget standing in for the image window.
struct Fixture {
    Fixture()
    {
        // The picture is saved to disk first, because the slot stores a path and the dialog reads
        // pixels from that file.
        QVERIFY(halfRedPicture().save(env.path(QStringLiteral("red.bmp"))));
        env.session->exam().setPicture(1, env.path(QStringLiteral("red.bmp")));
        env.session->selectedSlot = 1;
        dialog = new AdjustmentDialog(*env.session, follower, &imageWindow);
        dialog->show();
    }
    // dialog is a QPointer, so if the dialog has already deleted itself after 关闭, this delete is
    // given null and does nothing.
    ~Fixture() { delete dialog; }

    // qFatal stops the run with the missing name, rather than letting a later call go through a
    // null pointer.
    template <typename T> T* find(const char* name) const
    {
        T* child = dialog->findChild<T*>(QLatin1String(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
    QString text(const char* name) const { return find<QLineEdit>(name)->text(); }
    int value(const char* slider) const { return find<QSlider>(slider)->value(); }
    void click(const char* button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }

    TestEnvironment env;
    // Declared after env so that the session exists when the follower is built from it; member
    // order sets construction order.
    WorkingCopyFollower follower{*env.session};
    QWidget imageWindow;
    QPointer<AdjustmentDialog> dialog;
};

// The program as a doctor meets it: the main window, the image window opened from it
// with slot 1 holding a BMP file outside the image folder, and 图片属性 pressed.
struct WiredFixture {
    WiredFixture()
    {
        QDir().mkpath(imageFolder);
        // The picture file is written into the environment's root, not into this folder, so it
        // lies outside the image folder.
        QVERIFY(env.settings->write(SettingsKeys::ImageFolder, imageFolder).has_value());
        QVERIFY(halfRedPicture().save(original));
        // The bytes are kept so tests can prove that saving never rewrites the original file.
        originalBytes = contentOf(original);
        env.session->exam().setPicture(1, original);
        mainWindow.showImageWindow();
        window = mainWindow.imageWindow();
        // The window must be shown and exposed before a simulated click on its button can reach
        // it.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        click(window->findChild<QPushButton*>(QStringLiteral("Cmdshuxing")));
        // The main window owns the reference to the dialog that the button opened; QVERIFY fails
        // the test if none was created.
        dialog = mainWindow.adjustmentDialog();
        QVERIFY(dialog);
    }

    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void click(const char* name) const { click(dialog->findChild<QPushButton*>(QLatin1String(name))); }
    WorkingCopy& copy() const
    {
        // dynamic_cast to a reference throws std::bad_cast if the session's refresh hook is not a
        // WorkingCopyFollower.
        return dynamic_cast<WorkingCopyFollower&>(*env.session->workingCopyRefresh).copy();
    }
    // Sorted by name, so comparisons of the list are independent of directory order.
    QStringList imageFiles() const { return QDir(imageFolder).entryList(QDir::Files, QDir::Name); }

    // The fixed clock time is where the save test's expected file name 20021231230509 comes from.
    TestEnvironment env{QDateTime(QDate(2002, 12, 31), QTime(23, 5, 9))};
    QString imageFolder = env.path(QStringLiteral("images"));
    QString original = env.path(QStringLiteral("red.bmp"));
    QByteArray originalBytes;
    MainWindow mainWindow{*env.session};
    ImageWindow* window = nullptr;
    QPointer<AdjustmentDialog> dialog;
};

// Returns the first count pixels of row 0 as raw bytes, 3 per pixel.
QList<uchar> firstPixels(const QImage& image, int count)
{
    const uchar* row = image.constScanLine(0);
    return QList<uchar>(row, row + 3 * count);
}

} // namespace

class AdjustmentDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initTestApplication(); }

    void opensOnTheSelectedSlotsPicture()
    {
        Fixture f;
        QCOMPARE(f.dialog->windowTitle(), QStringLiteral("图片属性"));
        QCOMPARE(f.dialog->objectName(), QStringLiteral("FrmPicTools"));
        // A tool window without a task bar entry, above all windows.
        QVERIFY(f.dialog->windowFlags().testFlag(Qt::Tool));
        QVERIFY(f.dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(f.find<QTabWidget>("SSTab1")->tabText(1), QStringLiteral("亮度/对比度"));
        QCOMPARE(f.find<QPushButton>("CmdYes")->text(), QStringLiteral("确\u3000定(&Y)"));
        QCOMPARE(f.find<QPushButton>("CmdNo")->text(), QStringLiteral("关\u3000闭(&Q)"));
        // The copy is built as soon as the dialog opens on a filled slot.
        QVERIFY(!f.follower.copy().isEmpty());
        // Means of two red and two dark grey pixels.
        QCOMPARE(f.text("Text4"), QStringLiteral("147"));
        QCOMPARE(f.text("Text5"), QStringLiteral("20"));
        QCOMPARE(f.text("Text6"), QStringLiteral("20"));
        QVERIFY(f.find<QRadioButton>("Option1")->isChecked());
        QCOMPARE(f.text("Text1"), QStringLiteral("0"));
    }

    void slidersAndTexts()
    {
        Fixture f;
        QSlider* red = f.find<QSlider>("RedAdd");
        red->setValue(-35);
        QCOMPARE(f.text("Text1"), QStringLiteral("-35"));

        // Typed values set the slider, beyond the range clamped, halves to even.
        QLineEdit* greenText = f.find<QLineEdit>("Text2");
        greenText->selectAll();
        QTest::keyClicks(greenText, QStringLiteral("150"));
        // 150 is past the slider's top, so the slider stops at 100 and the text is rewritten to
        // match.
        QCOMPARE(f.value("GreenAdd"), 100);
        QCOMPARE(greenText->text(), QStringLiteral("100"));
        // A minus typed first stays while the number is typed; the text shows the value
        // once editing is finished.
        greenText->selectAll();
        QTest::keyClicks(greenText, QStringLiteral("-12.5"));
        // While typing, -12.5 already moves the slider to -12, but the raw text is left alone
        // until Return.
        QCOMPARE(f.value("GreenAdd"), -12);
        QCOMPARE(greenText->text(), QStringLiteral("-12.5"));
        QTest::keyClick(greenText, Qt::Key_Return);
        QCOMPARE(greenText->text(), QStringLiteral("-12"));
        // One page step takes red from -35 to -30.
        QTest::keyClick(red, Qt::Key_PageUp);
        QCOMPARE(f.value("RedAdd"), -30);

        // The brightness and contrast bars show their values in their labels.
        f.find<QScrollBar>("HScrollBright")->setValue(-50);
        f.find<QScrollBar>("HScrollDuibi")->setValue(25);
        QCOMPARE(f.find<QLabel>("Label8")->text(), QStringLiteral("-50"));
        QCOMPARE(f.find<QLabel>("Label9")->text(), QStringLiteral("25"));
    }

    void theLockTiesGreenAndBlueToRed()
    {
        Fixture f;
        f.find<QSlider>("RedAdd")->setValue(-10);
        f.find<QSlider>("BlueAdd")->setValue(25);
        // Checking the lock changes nothing by itself.
        QTest::mouseClick(f.find<QCheckBox>("ChkBright"), Qt::LeftButton);
        QVERIFY(f.find<QCheckBox>("ChkBright")->isChecked());
        // Blue keeps 25 even though red is -10; the lock only acts on the next change.
        QCOMPARE(f.value("BlueAdd"), 25);

        // Dragging blue to 40 snaps it back to red's value.
        f.find<QSlider>("BlueAdd")->setValue(40);
        QCOMPARE(f.value("BlueAdd"), -10);
        QCOMPARE(f.text("Text3"), QStringLiteral("-10"));
        // Typing into green snaps back too; moving red moves all three.
        QLineEdit* greenText = f.find<QLineEdit>("Text2");
        greenText->selectAll();
        QTest::keyClicks(greenText, QStringLiteral("7"));
        // Green snaps back to red's -10 rather than taking the typed 7.
        QCOMPARE(f.value("GreenAdd"), -10);
        QCOMPARE(greenText->text(), QStringLiteral("-10"));
        // One step right moves red from -10 to -9, and green and blue follow.
        QTest::keyClick(f.find<QSlider>("RedAdd"), Qt::Key_Right);
        QCOMPARE(f.value("GreenAdd"), -9);
        QCOMPARE(f.value("BlueAdd"), -9);
        QCOMPARE(f.text("Text2"), QStringLiteral("-9"));
        QCOMPARE(f.text("Text3"), QStringLiteral("-9"));
    }

    void applyHandsTheShownPagesAdjustmentToTheView()
    {
        Fixture f;
        // The first argument of each emission is the adjusted QImage.
        QSignalSpy adjusted(f.dialog.data(), &AdjustmentDialog::pictureAdjusted);
        QTabWidget* pages = f.find<QTabWidget>("SSTab1");

        f.find<QSlider>("RedAdd")->setValue(-50);
        f.find<QSlider>("GreenAdd")->setValue(50);
        f.click("CmdYes");
        QCOMPARE(adjusted.count(), 1);
        // The values scale by a percentage. Red at -50 gives 255 * 0.5 = 127.5 → 127 and 40 * 0.5
        // = 20. Green at +50 gives 40 * 1.5 = 60. Blue is unchanged.
        QCOMPARE(firstPixels(adjusted.last().at(0).value<QImage>(), 4),
                 (QList<uchar>{0, 0, 127, 0, 0, 127, 40, 60, 20, 40, 60, 20}));

        // Contrast -100 pulls every channel to its mean: 147, 20, 20.
        pages->setCurrentIndex(1);
        f.find<QScrollBar>("HScrollDuibi")->setValue(-100);
        f.click("CmdYes");
        QCOMPARE(firstPixels(adjusted.last().at(0).value<QImage>(), 2),
                 (QList<uchar>{20, 20, 147, 20, 20, 147}));

        // Grey: red (0, 0, 255) is 85; black and white thresholds at the grey of the
        // mean colour, 62.
        pages->setCurrentIndex(2);
        f.click("CmdYes");
        QCOMPARE(firstPixels(adjusted.last().at(0).value<QImage>(), 4),
                 (QList<uchar>{85, 85, 85, 85, 85, 85, 40, 40, 40, 40, 40, 40}));
        QRadioButton* blackAndWhite = f.find<QRadioButton>("Option3");
        QTest::mouseClick(blackAndWhite, Qt::LeftButton, {}, QPoint(8, blackAndWhite->height() / 2));
        QVERIFY(blackAndWhite->isChecked());
        f.click("CmdYes");
        QCOMPARE(firstPixels(adjusted.last().at(0).value<QImage>(), 4),
                 (QList<uchar>{255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0}));
        // Four presses of 确定 give four emissions.
        QCOMPARE(adjusted.count(), 4);
        // The file's pixels are untouched.
        QCOMPARE(f.follower.copy().sourcePixels(), halfRedPicture());
    }

    void anEmptySlotFreesTheWorkingCopy()
    {
        Fixture f;
        QSignalSpy adjusted(f.dialog.data(), &AdjustmentDialog::pictureAdjusted);
        // The image window selects the empty slot 2 and calls the hook.
        f.env.session->selectedSlot = 2;
        // refreshWorkingCopy is the hook the image window calls after a slot change.
        f.follower.refreshWorkingCopy();
        QVERIFY(f.follower.copy().isEmpty());
        QCOMPARE(f.text("Text4"), QStringLiteral("0"));
        QCOMPARE(f.text("Text5"), QStringLiteral("0"));
        QCOMPARE(f.text("Text6"), QStringLiteral("0"));
        f.click("CmdYes");
        // With an empty copy, 确定 emits nothing.
        QCOMPARE(adjusted.count(), 0);

        // Back on slot 1 the copy follows again, dialog shown or not.
        f.dialog->hide();
        f.env.session->selectedSlot = 1;
        f.follower.refreshWorkingCopy();
        QVERIFY(!f.follower.copy().isEmpty());
        QCOMPARE(f.text("Text4"), QStringLiteral("147"));
    }

    void theImageWindowOpensOneDialogAboveItself()
    {
        WiredFixture f;
        QVERIFY(f.dialog->isVisible());
        QCOMPARE(f.dialog->parentWidget(), f.window);
        QCOMPARE(f.dialog->findChild<QLineEdit*>(QStringLiteral("Text4"))->text(), QStringLiteral("147"));
        // A second press reuses the open dialog instead of creating another child.
        WiredFixture::click(f.window->findChild<QPushButton*>(QStringLiteral("Cmdshuxing")));
        QCOMPARE(f.mainWindow.adjustmentDialog(), f.dialog.data());
        QCOMPARE(f.window->findChildren<AdjustmentDialog*>().size(), 1);
    }

    void applyDrawsOverTheMainView()
    {
        WiredFixture f;
        MainView* view = f.window->mainView();
        f.dialog->findChild<QSlider*>(QStringLiteral("RedAdd"))->setValue(-50);
        f.click("CmdYes");
        // QColor takes red, green, blue: red 255 halved gives 127, and the grey pixel's red 40
        // halved gives 20.
        QCOMPARE(view->drawing().pixelColor(0, 0), QColor(127, 0, 0));
        QCOMPARE(view->drawing().pixelColor(3, 0), QColor(20, 40, 40));
        // The view's own picture, which the magnifier samples, stays the slot's.
        QCOMPARE(view->picture().pixelColor(0, 0), QColor(255, 0, 0));

        // Selecting the slot again shows its picture unadjusted.
        WiredFixture::click(f.window->findChild<PictureBox*>(QStringLiteral("Picture1")));
        QCOMPARE(view->drawing().pixelColor(0, 0), QColor(255, 0, 0));
    }

    void anEmptySlotInTheImageWindowFreesTheWorkingCopy()
    {
        WiredFixture f;
        QVERIFY(!f.copy().isEmpty());
        // Slot 2 holds no picture, so the follower empties the copy.
        WiredFixture::click(f.window->findChild<PictureBox*>(QStringLiteral("Picture2")));
        QVERIFY(f.copy().isEmpty());
        QCOMPARE(f.dialog->findChild<QLineEdit*>(QStringLiteral("Text4"))->text(), QStringLiteral("0"));

        // Closed, the dialog frees the copy; the next slot change builds it again.
        f.click("CmdNo");
        // QTRY_VERIFY spins the event loop until the QPointer clears.
        QTRY_VERIFY(f.dialog.isNull());
        // With the dialog gone, selecting a filled slot still rebuilds the copy.
        WiredFixture::click(f.window->findChild<PictureBox*>(QStringLiteral("Picture1")));
        QVERIFY(!f.copy().isEmpty());
    }

    void saveAsNewPictureNeverReplacesAFile()
    {
        WiredFixture f;
        QPushButton* saveAsNew = f.dialog->findChild<QPushButton*>(QStringLiteral("CmdSaveAsNew"));
        QCOMPARE(saveAsNew->text(), QStringLiteral("另存为新图片"));
        QVERIFY(!saveAsNew->isEnabled()); // nothing adjusted yet

        // A file of the name it would take is already there (a capture in the same second).
        const QString taken = QDir(f.imageFolder).filePath(QStringLiteral("20021231230509.bmp"));
        QFile existing(taken);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("an earlier capture");
        existing.close();

        f.dialog->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
        // Page 2 is the grey page; applying it is what enables the save button.
        f.click("CmdYes");
        QVERIFY(saveAsNew->isEnabled());
        f.click("CmdSaveAsNew");

        // The taken base name gets the suffix -2.
        const QString saved = QDir(f.imageFolder).filePath(QStringLiteral("20021231230509-2.bmp"));
        QCOMPARE(f.imageFiles(),
                 (QStringList{QStringLiteral("20021231230509-2.bmp"), QStringLiteral("20021231230509.bmp")}));
        QCOMPARE(WiredFixture::contentOf(taken), QByteArray("an earlier capture"));
        QCOMPARE(WiredFixture::contentOf(f.original), f.originalBytes);
        // Exactly one message is shown, naming the new file's path.
        QCOMPARE(f.env.dialogs.messageTexts().size(), 1);
        QVERIFY(f.env.dialogs.messageTexts().constFirst().contains(saved));

        // The selected slot now holds the grey picture, in the window and in the report.
        QCOMPARE(f.env.session->exam().picture(1), saved);
        QCOMPARE(firstPixels(BgrPixels::fromImage(QImage(saved)), 4),
                 (QList<uchar>{85, 85, 85, 85, 85, 85, 40, 40, 40, 40, 40, 40}));
        QCOMPARE(f.window->mainView()->picture().pixelColor(0, 0), QColor(85, 85, 85));
        QCOMPARE(f.copy().sourcePixels().pixelColor(0, 0), QColor(85, 85, 85));
        // After saving, the button is disabled again until the next apply.
        QVERIFY(!saveAsNew->isEnabled());
        RecordingSurface page(11906, 16838);
        // The report drawn from the exam now refers to the new file, not the original.
        drawReportPage(page, f.env.session->exam().report(), {}, {});
        QCOMPARE(page.pictures().size(), 1);
        QCOMPARE(page.pictures().constFirst().text, saved);
    }

    void saveAsNewPictureWithoutAFolderChangesNothing()
    {
        WiredFixture f;
        // An empty image folder setting leaves nowhere to save.
        QVERIFY(f.env.settings->write(SettingsKeys::ImageFolder, QString()).has_value());
        f.click("CmdYes");
        f.click("CmdSaveAsNew");
        QCOMPARE(f.env.dialogs.messageTexts().size(), 1);
        QVERIFY(f.env.dialogs.messageTexts().constFirst().startsWith(
            QStringLiteral("没有设置图像文件夹，调整后的图片无法保存。")));
        // The slot still names the original file and no file is written.
        QCOMPARE(f.env.session->exam().picture(1), f.original);
        QVERIFY(f.imageFiles().isEmpty());
    }

    void closingFreesTheWorkingCopy()
    {
        Fixture f;
        QVERIFY(!f.follower.copy().isEmpty());
        f.click("CmdNo");
        // The copy is freed as soon as 关闭 is pressed, before the dialog is deleted.
        QVERIFY(f.follower.copy().isEmpty());
        QTRY_VERIFY(f.dialog.isNull()); // deleted: the next opening starts afresh
    }
};

QTEST_MAIN(AdjustmentDialogTest)
#include "tst_adjustmentdialog.moc"
