#include "PostgresTestServer.h"
#include "QueryReopen.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "common/PictureBox.h"
#include "editor/ReportEditor.h"
#include "imaging/ImageWindow.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"
#include "store/PictureCache.h"
#include "store/PictureTable.h"
#include "store/ServerAddress.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <memory>

// Two examination rooms on one server database, in real windows: the pictures one room
// captured reach the other room's page through the server, a room whose picture files
// are gone still prints them, a cached copy changed on disk is never printed, and
// pictures changed on the server are refused and named.

namespace
{

const QColor kRed(220, 30, 30);
const QColor kBlue(30, 60, 220);

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first page of a PDF as pixels; a poppler tool that does not run ends the test run.
QImage firstPage(const QString& pdf)
{
    const QString stem = pdf + QStringLiteral("-page");
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                   QStringLiteral("-singlefile"), pdf, stem});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("pdftoppm did not run (Debian package poppler-utils): %s", qPrintable(process.errorString()));
    return QImage(stem + QStringLiteral(".png"));
}

// How many pixels of the page are near this colour.
int pixelsNear(const QImage& page, const QColor& colour)
{
    int near = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                60)
                ++near;
        }
    return near;
}

// One workstation: its own folder, settings, dialogs and main window, on the shared server.
struct Room {
    explicit Room(const QString& server)
    {
        const QString dictionary = env.path(QStringLiteral("Systemdoc.mdb"));
        if (!createPhraseDictionary(dictionary))
            qFatal("cannot make the phrase dictionary");
        env.settings->write(SettingsKeys::Dictionary, dictionary);
        env.settings->write(SettingsKeys::ExamDatabase, server);
        env.settings->write(SettingsKeys::Unit, QStringLiteral("人民医院"));
        window = std::make_unique<MainWindow>(*env.session);
        window->startUp();
        window->resize(1024, 768);
    }
    QAction* action(const char* name) const { return child<QAction>(window.get(), name); }
    ExamInHand& exam() const { return env.session->exam(); }

    // 导出PDF into a new file of this room's folder, once the output has its pictures.
    QString exportPdf(const QString& name)
    {
        const QString pdf = env.path(name);
        env.dialogs.fileNames.enqueue(pdf);
        action("exportpdf")->trigger();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pdf), 20000); }();
        return pdf;
    }

    TestEnvironment env;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class RoomPicturesTest : public QObject
{
    Q_OBJECT

    QString server;

    static void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Room A writes a report with two pictures loaded in the image window and saves it.
    void captureAndSave(Room& room, const QString& patient, const QStringList& pictures)
    {
        room.action("newreport")->trigger();
        ReportEditor* editor = room.window->reportEditor();
        QVERIFY(editor);
        typeText(child<QLineEdit>(editor, "name_"), patient);
        room.action("capture")->trigger();
        QPointer<ImageWindow> images = room.window->imageWindow();
        QVERIFY(images);
        QVERIFY(QTest::qWaitForWindowExposed(images));
        for (int slot = 1; slot <= pictures.size(); ++slot) {
            click(child<PictureBox>(images, QStringLiteral("Picture%1").arg(slot).toLatin1().constData()));
            room.env.dialogs.fileNames.enqueue(pictures.at(slot - 1));
            click(child<QPushButton>(images, "CmdLoadPicture"));
        }
        click(child<QPushButton>(images, "CommandShut"));
        QTRY_VERIFY(!images || !images->isVisible());
        editor = room.window->reportEditor();
        QVERIFY(editor);
        editor->saveAction()->trigger();
        QVERIFY2(room.env.dialogs.messages.isEmpty(), qPrintable(room.env.dialogs.messageTexts().join(u'|')));
        QCOMPARE(editor->statusBar()->currentMessage(), QStringLiteral("报告已保存"));
    }

    QString picture(Room& room, const QString& name, const QColor& colour)
    {
        QImage image(320, 240, QImage::Format_RGB888);
        image.fill(colour);
        const QString path = room.env.path(name);
        if (!image.save(path, "BMP"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() { initTestApplication(); }
    void init()
    {
        server = testServer().newDatabase();
        VERIFY_SUCCEEDS(createExamDatabase(server));
        QDir(PictureCache::defaultFolder()).removeRecursively();
    }

    void picturesTravelWithTheReport()
    {
        Room a(server);
        Room b(server);
        const QString red = picture(a, QStringLiteral("甲室-1.bmp"), kRed);
        const QString blue = picture(a, QStringLiteral("甲室-2.bmp"), kBlue);
        const QByteArray redBytes = fileBytes(red);
        const QString patient = QStringLiteral("钱小红");
        captureAndSave(a, patient, {red, blue});

        // The pictures exist only on room A's disk: room B has neither file.
        const QString away = a.env.path(QStringLiteral("away"));
        QVERIFY(QDir().mkpath(away));
        QVERIFY(QFile::rename(red, away + QStringLiteral("/1.bmp")) &&
                QFile::rename(blue, away + QStringLiteral("/2.bmp")));

        reopenFromQuery(*b.window, patient);
        QCOMPARE(b.exam().picture(1), red); // the row's paths never change
        QCOMPARE(b.exam().picture(2), blue);
        QVERIFY(b.exam().pictureFile(1) != red);
        QImage page = firstPage(b.exportPdf(QStringLiteral("b.pdf")));
        QVERIFY2(b.env.dialogs.messages.isEmpty(), qPrintable(b.env.dialogs.messageTexts().join(u'|')));
        const int redArea = pixelsNear(page, kRed);
        QVERIFY2(redArea > 200, qPrintable(QString::number(redArea)));
        QVERIFY2(pixelsNear(page, kBlue) > 200, qPrintable(QString::number(pixelsNear(page, kBlue))));

        // Room B's cached copy of the red picture replaced by another whole picture: the
        // next export fetches it again and prints the red one.
        const QString copy = QDir(PictureCache::defaultFolder()).filePath(PictureTable::digest(redBytes));
        QCOMPARE(fileBytes(copy), redBytes);
        QFile tampered(copy);
        QVERIFY(tampered.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tampered.write(fileBytes(away + QStringLiteral("/2.bmp")));
        tampered.close();
        page = firstPage(b.exportPdf(QStringLiteral("b-again.pdf")));
        QVERIFY2(b.env.dialogs.messages.isEmpty(), qPrintable(b.env.dialogs.messageTexts().join(u'|')));
        QCOMPARE(pixelsNear(page, kRed), redArea);
        QCOMPARE(fileBytes(copy), redBytes);

        // Room A's own files are gone: it still prints its report, from the server.
        QDir(PictureCache::defaultFolder()).removeRecursively();
        a.window->printer().setOutputFormat(QPrinter::PdfFormat);
        const QString printed = a.env.path(QStringLiteral("a-printed.pdf"));
        a.window->printer().setOutputFileName(printed);
        a.action("print")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(printed), 20000);
        QVERIFY2(a.env.dialogs.messages.isEmpty(), qPrintable(a.env.dialogs.messageTexts().join(u'|')));
        page = firstPage(printed);
        QVERIFY(pixelsNear(page, kRed) > 200);
        QVERIFY(pixelsNear(page, kBlue) > 200);
    }

    // Bytes changed on the server are refused: reopening names the picture once, with
    // why; the page leaves its place blank after the print question, which names it again
    // with the same reason. Room B's own file of that name (another picture) is never drawn.
    void changedServerBytesAreRefused()
    {
        Room a(server);
        Room b(server);
        const QString red = picture(a, QStringLiteral("甲室-3.bmp"), kRed);
        const QString blue = picture(a, QStringLiteral("甲室-4.bmp"), kBlue);
        const QString patient = QStringLiteral("孙小兰");
        captureAndSave(a, patient, {red, blue});
        QVERIFY(QFile::remove(red) && QFile::remove(blue));
        const QString name = ServerAddress::parse(server)->database;
        const QString altered = testServer().run(
            name, QStringLiteral("UPDATE echopicture SET bytes = bytes || '\\x00'::bytea WHERE path = '%1'")
                      .arg(blue));
        QVERIFY2(altered.isEmpty(), qPrintable(altered));
        const QColor green(30, 200, 60);
        QImage sameName(320, 240, QImage::Format_RGB888);
        sameName.fill(green);
        QVERIFY(sameName.save(blue, "BMP"));

        reopenFromQuery(*b.window, patient);
        QCOMPARE(b.env.dialogs.messageTexts().size(), 1);
        const QString told = b.env.dialogs.messages.first().text;
        QVERIFY2(told.contains(QStringLiteral("图片2：") + QDir::toNativeSeparators(blue)) &&
                     told.contains(QStringLiteral("校验值不符")) && !told.contains(red),
                 qPrintable(told));
        QCOMPARE(b.exam().pictureFile(2), QString());
        b.env.dialogs.messages.clear();
        // 是 to the print question: printed without the picture.
        b.env.dialogs.answers.append(UserDialogs::Answer::Yes);
        const QImage page = firstPage(b.exportPdf(QStringLiteral("b-refused.pdf")));
        QCOMPARE(b.env.dialogs.messageTexts().size(), 1);
        const QString asked = b.env.dialogs.messages.first().text;
        QVERIFY2(asked.startsWith(QStringLiteral("以下图片无法打印")) &&
                     asked.contains(QStringLiteral("图片2：") + QDir::toNativeSeparators(blue)) &&
                     asked.contains(QStringLiteral("校验值不符")),
                 qPrintable(asked));
        QVERIFY(pixelsNear(page, kRed) > 200);
        QCOMPARE(pixelsNear(page, kBlue), 0);
        QCOMPARE(pixelsNear(page, green), 0);

        // Nothing goes to the PACS without it: one refusal naming it, no association.
        b.env.dialogs.messages.clear();
        b.env.settings->write(SettingsKeys::PacsAeTitle, QStringLiteral("PACS"));
        b.env.settings->write(SettingsKeys::PacsHost, QStringLiteral("127.0.0.1"));
        b.env.settings->write(SettingsKeys::PacsPort, QStringLiteral("1"));
        ReportEditor* editor = b.window->reportEditor();
        QVERIFY(editor);
        child<QAction>(editor, "sendPacs")->trigger();
        QTRY_COMPARE(b.env.dialogs.messageTexts().size(), 1);
        const QString refusal = b.env.dialogs.messages.first().text;
        QVERIFY2(refusal.startsWith(QStringLiteral("报告没有发送到PACS")) &&
                     refusal.contains(QDir::toNativeSeparators(blue)) &&
                     refusal.contains(QStringLiteral("校验值不符")),
                 qPrintable(refusal));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    RoomPicturesTest test;
    return runWithTestServer(argc, argv, test);
}

#include "tst_roompictures.moc"
