/*
 * Exercises the capture path. It names and writes capture files, checks the target folder, encodes
 * 24-bit BMP bytes, and acquires pictures from the SANE test backend through SaneCaptureSource.
 * Every test that uses the device first calls configure on the shared SaneTestDevice and then
 * makes a fresh source, so a test's options apply only to its own acquisitions. Failures come back
 * as Result values, and the tests search their error text for an expected phrase and often for the
 * path involved. Small mounted file systems supply the read-only and full-disk cases, and those
 * tests skip where mounting is impossible.
 */
#include "SaneTestDevice.h"
#include "SmallFileSystem.h"
#include "imaging/BmpFile.h"
#include "imaging/CaptureFiles.h"
#include "imaging/CaptureToFile.h"
#include "imaging/SaneCaptureSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

namespace
{
// Returns an empty array when the file cannot be opened, so a content comparison fails instead of
// reading nothing silently.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads a little-endian 32-bit BMP header field; the caller must keep offset + 4 within the array.
quint32 field32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The 16-bit counterpart, used here for the bits-per-pixel field at offset 28.
quint16 field16(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// How many clearly different colours a picture holds (a solid picture has one).
int distinctColours(const QImage& picture)
{
    // Samples every seventh pixel each way and keeps alpha plus the top three bits of each colour
    // channel, so near colours fall together: 0x12 and 0x1f in one channel both become 0x00.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            colours.insert(picture.pixel(x, y) & 0xffe0e0e0);
    return int(colours.size());
}
} // namespace

// Capture files and the SANE source, with the real test device.
class CaptureTest : public QObject
{
    Q_OBJECT
private:
    // The shared backend; its configure call sets the option lines the next acquisition sees.
    SaneTestDevice device;
    // Shared scratch folder; files written by one test stay for later ones, so a test cannot
    // assume a base name is still free.
    QTemporaryDir folder;
    // Passed as the cancel flag; false lets each acquisition run to the end, true stops it.
    std::atomic_bool notCancelled = false;

    // Configures the device, acquires one picture with no progress callback, and returns a null
    // QImage on failure, copying the error text out only when error is given.
    QImage acquire(const QStringList& configuration = {}, QString* error = nullptr)
    {
        device.configure(configuration);
        SaneCaptureSource source;
        const Result<QImage> picture = source.acquire(SaneTestDevice::deviceName(), {}, notCancelled);
        if (!picture && error)
            *error = picture.error();
        return picture.value_or(QImage());
    }

private slots:
    // The base name is year, month, day, hour, minute and second, each zero-padded, giving 14
    // digits; the cases include single-digit fields and midnight.
    void nameFromTheMomentOfTheCapture()
    {
        QCOMPARE(CaptureFiles::baseName(QDateTime(QDate(2002, 12, 31), QTime(23, 5, 9))),
                 QStringLiteral("20021231230509"));
        QCOMPARE(CaptureFiles::baseName(QDateTime(QDate(2002, 6, 9), QTime(13, 31, 47))),
                 QStringLiteral("20020609133147"));
        QCOMPARE(CaptureFiles::baseName(QDateTime(QDate(2003, 1, 1), QTime(0, 0, 0))),
                 QStringLiteral("20030101000000"));
    }

    // The first write takes base.bmp, and later writes with the same base count up with -2, -3,
    // leaving earlier files' contents untouched.
    void secondCaptureInTheSameSecondGetsItsOwnName()
    {
        const QString base = QStringLiteral("20021231230509");
        const Result<QString> first = CaptureFiles::writeNewFile(folder.path(), base, "first");
        QVERIFY2(first, first ? "" : qPrintable(first.error()));
        QCOMPARE(*first, folder.path() + QDir::separator() + base + QStringLiteral(".bmp"));
        const Result<QString> second = CaptureFiles::writeNewFile(folder.path(), base, "second");
        const Result<QString> third = CaptureFiles::writeNewFile(folder.path(), base, "third");
        QVERIFY(second && third);
        QCOMPARE(*second, folder.path() + QDir::separator() + base + QStringLiteral("-2.bmp"));
        QCOMPARE(*third, folder.path() + QDir::separator() + base + QStringLiteral("-3.bmp"));
        QCOMPARE(readAll(*first), QByteArray("first"));
        QCOMPARE(readAll(*second), QByteArray("second"));
    }

    // Rows are an unset folder, a path that does not exist, and a path to a regular file, which
    // must be refused with the same phrase as a missing folder.
    void folderThatCannotTakeCaptures_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("said");
        QTest::newRow("not set") << QString() << QStringLiteral("没有设置图像文件夹");
        QTest::newRow("missing") << folder.filePath(QStringLiteral("gone"))
                                 << QStringLiteral("图像文件夹不存在");
        QTest::newRow("a file") << folder.filePath(QStringLiteral("plain"))
                                << QStringLiteral("图像文件夹不存在");
    }
    void folderThatCannotTakeCaptures()
    {
        QFETCH(QString, folder);
        QFETCH(QString, said);
        // Creates the regular file the "a file" row points at; the data function only builds its
        // path.
        QFile(this->folder.filePath(QStringLiteral("plain"))).open(QIODevice::WriteOnly);
        const Result<> checked = CaptureFiles::checkFolder(folder);
        QVERIFY(!checked);
        QVERIFY2(checked.error().contains(said), qPrintable(checked.error()));
        // The message must show the folder with native separators.
        QVERIFY2(checked.error().contains(QDir::toNativeSeparators(folder)), qPrintable(checked.error()));
        // The scratch folder itself passes, so each failure comes from the path and not from the
        // checker.
        QVERIFY(CaptureFiles::checkFolder(this->folder.path()));
    }

    void readOnlyFolder()
    {
        // A 1 MB file system that is then made read-only; checkFolder must report it cannot write
        // there, and writeNewFile must fail naming the folder.
        SmallFileSystem disk(QStringLiteral("1m"));
        if (!disk.isMounted())
            QSKIP("cannot mount a small file system here");
        QVERIFY(disk.makeReadOnly());
        const Result<> checked = CaptureFiles::checkFolder(disk.path());
        QVERIFY(!checked);
        QVERIFY2(checked.error().contains(QStringLiteral("不能写入")), qPrintable(checked.error()));
        const Result<QString> written = CaptureFiles::writeNewFile(disk.path(), QStringLiteral("a"), "x");
        QVERIFY(!written);
        QVERIFY2(written.error().contains(disk.path()), qPrintable(written.error()));
    }

    void fullDiskLeavesNoHalfFile()
    {
        // 256 KiB cannot fit on a 64 KB file system, so the write fails; the error must say the
        // disk is full and name the folder.
        SmallFileSystem disk(QStringLiteral("64k"));
        if (!disk.isMounted())
            QSKIP("cannot mount a small file system here");
        const Result<QString> written = CaptureFiles::writeNewFile(
            disk.path(), QStringLiteral("20021231230509"), QByteArray(256 * 1024, 'x'));
        QVERIFY(!written);
        QVERIFY2(written.error().contains(QStringLiteral("磁盘已满")), qPrintable(written.error()));
        QVERIFY2(written.error().contains(disk.path()), qPrintable(written.error()));
        // No file remains, so a partly written file is removed on failure.
        QVERIFY(QDir(disk.path()).entryList(QDir::Files).isEmpty());
    }

    // Each 5-pixel row has 15 bytes padded to 16, a multiple of 4, so two rows take 32 bytes after
    // the 54-byte header.
    void bitmapFileLayout()
    {
        // 5 x 2 pixels: 15 bytes of pixels and one of padding a row.
        QImage picture(5, 2, QImage::Format_RGB32);
        picture.fill(QColor(10, 20, 30));
        picture.setPixelColor(0, 0, QColor(255, 0, 0)); // top left
        picture.setPixelColor(4, 1, QColor(0, 0, 255)); // bottom right
        const Result<QByteArray> file = encodeBmp24(picture);
        QVERIFY(file);
        const QByteArray& bytes = *file;
        QCOMPARE(bytes.size(), 54 + 2 * 16);
        // Header offsets checked: 2 file size, 10 pixel data start, 18 width, 22 height (positive
        // means bottom-up), 28 bits per pixel, 30 compression (0 is none).
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(field32(bytes, 2), quint32(bytes.size()));
        QCOMPARE(field32(bytes, 10), 54u);
        QCOMPARE(qint32(field32(bytes, 18)), 5);
        QCOMPARE(qint32(field32(bytes, 22)), 2); // rows from the bottom up
        QCOMPARE(field16(bytes, 28), quint16(24));
        QCOMPARE(field32(bytes, 30), 0u);
        // First stored row is the bottom one: its last pixel blue (bytes B, G, R), then padding.
        QCOMPARE(bytes.mid(54 + 12, 4), QByteArray("\xff\x00\x00\x00", 4));
        // Second stored row is the top one: red first.
        QCOMPARE(bytes.mid(54 + 16, 3), QByteArray("\x00\x00\xff", 3));
        // Qt decoding the bytes must give back the same pixels; a null image cannot be encoded.
        QImage back;
        QVERIFY(back.loadFromData(bytes, "BMP"));
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), picture);
        QVERIFY(!encodeBmp24(QImage()));
    }

    // The test backend is listed first, with its vendor and model strings.
    void devicesListed()
    {
        device.configure();
        SaneCaptureSource source;
        const Result<QList<CaptureDevice>> devices = source.devices();
        QVERIFY2(devices, devices ? "" : qPrintable(devices.error()));
        QVERIFY(!devices->isEmpty());
        QCOMPARE(devices->first().name, SaneTestDevice::deviceName());
        QCOMPARE(devices->first().vendor, QStringLiteral("Noname"));
        QCOMPARE(devices->first().model, QStringLiteral("frontend-tester"));
    }

    // The default pattern has at least six coarse colours. The three-pass options deliver one
    // channel per frame in G, B, R order, and a read limit of 7 returns at most 7 bytes a read;
    // both must assemble the same picture.
    void colourPictureFromTheTestDevice()
    {
        QString error;
        const QImage picture = acquire({}, &error);
        QVERIFY2(!picture.isNull(), qPrintable(error));
        QCOMPARE(picture.size(), SaneTestDevice::pictureSize());
        QVERIFY2(distinctColours(picture) >= 6, "the colour pattern has several colours");
        // Frames delivered one channel at a time make the same picture, in any order.
        QCOMPARE(acquire({QStringLiteral("three-pass true"), QStringLiteral("three-pass-order GBR")}),
                 picture);
        // Lines delivered a few bytes at a time make the same picture too.
        QCOMPARE(acquire({QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 7")}), picture);
    }

    // Progress reports must never go down and must end at 100.
    void progressReachesTheEnd()
    {
        device.configure();
        SaneCaptureSource source;
        QList<int> seen;
        const Result<QImage> picture = source.acquire(
            SaneTestDevice::deviceName(), [&seen](int percent) { seen.append(percent); }, notCancelled);
        QVERIFY(picture);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 100);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

    // Rows cover an unknown device name, a device forced to report busy or an input/output error
    // on read, and a cancel flag set before the start; each expects a phrase in the error.
    void failuresSayWhy_data()
    {
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<QStringList>("configuration");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("said");
        QTest::newRow("no such device")
            << QStringLiteral("test:9") << QStringList() << false << QStringLiteral("无法打开图像源“test:9”");
        QTest::newRow("device busy") << SaneTestDevice::deviceName()
                                     << QStringList{QStringLiteral(
                                            "read-status-code \"SANE_STATUS_DEVICE_BUSY\"")}
                                     << false << QStringLiteral("正忙");
        QTest::newRow("input/output error")
            << SaneTestDevice::deviceName()
            << QStringList{QStringLiteral("read-status-code \"SANE_STATUS_IO_ERROR\"")} << false
            << QStringLiteral("通信时出错");
        QTest::newRow("cancelled") << SaneTestDevice::deviceName() << QStringList() << true
                                   << QStringLiteral("采集已取消");
    }
    void failuresSayWhy()
    {
        QFETCH(QString, deviceName);
        QFETCH(QStringList, configuration);
        QFETCH(bool, cancelled);
        QFETCH(QString, said);
        device.configure(configuration);
        SaneCaptureSource source;
        // Taken from the row; true cancels the acquisition.
        const std::atomic_bool stop = cancelled;
        // The test device's reader thread is cancelled asynchronously when the scan ends; caught
        // inside malloc it would keep the allocator's lock forever. Waiting at the start of the
        // frame lets it reach its blocking write into the full pipe first.
        const auto letTheReaderFillThePipe = [](int) { QThread::msleep(100); };
        // The sleeping progress callback runs for each report, delaying the frame as the comment
        // above describes.
        const Result<QImage> picture = source.acquire(deviceName, letTheReaderFillThePipe, stop);
        QVERIFY(!picture);
        QVERIFY2(picture.error().contains(said), qPrintable(picture.error()));
    }

    // Two captures with one request must get different paths, since writeNewFile adds a suffix to
    // a taken name. The stored file must be 24-bit and decode to the returned pixels.
    void captureWritesA24BitBitmap()
    {
        device.configure();
        SaneCaptureSource source;
        const CaptureRequest request{SaneTestDevice::deviceName(), folder.path(),
                                     QStringLiteral("20021231230509")};
        const Result<CapturedPicture> first = captureToFile(source, request, {}, notCancelled);
        QVERIFY2(first, first ? "" : qPrintable(first.error()));
        const Result<CapturedPicture> second = captureToFile(source, request, {}, notCancelled);
        QVERIFY(second);
        QVERIFY(first->path != second->path);
        const QByteArray bytes = readAll(second->path);
        QCOMPARE(field16(bytes, 28), quint16(24));
        QImage stored;
        QVERIFY(stored.load(first->path));
        QCOMPARE(stored.size(), SaneTestDevice::pictureSize());
        // Both sides are converted to RGB888 because the loaded BMP and the acquired picture need
        // not share a format.
        QCOMPARE(stored.convertToFormat(QImage::Format_RGB888),
                 first->picture.convertToFormat(QImage::Format_RGB888));
    }

    // A capture from an unknown device must fail with the fixed leading phrase, and the empty
    // folder must stay empty, so no file is made before acquisition succeeds.
    void failedCaptureWritesNothing()
    {
        device.configure();
        SaneCaptureSource source;
        QTemporaryDir empty;
        const CaptureRequest request{QStringLiteral("test:9"), empty.path(),
                                     QStringLiteral("20021231230509")};
        const Result<CapturedPicture> captured = captureToFile(source, request, {}, notCancelled);
        QVERIFY(!captured);
        QVERIFY2(captured.error().startsWith(QStringLiteral("没有采集到新图片")),
                 qPrintable(captured.error()));
        QVERIFY(QDir(empty.path()).entryList(QDir::Files).isEmpty());
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(CaptureTest)
#include "tst_capture.moc"
