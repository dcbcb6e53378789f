#include "Watchdog.h"
#include "render/PictureCheck.h"
#include "render/PictureLoader.h"
#include "shared/ReportRecord.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

// Pictures a report names but cannot draw in full: missing, foreign and cut-short files.

namespace
{
QByteArray encoded(const char* format)
{
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(pngCrc(body), crc.data());
    return chunk + body + crc;
}

// A PNG whose header announces 100 000 x 100 000 pixels: 40 GB decoded, far beyond what
// any workstation lets one picture take.
QByteArray hugePngHeader()
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(100000), header.data());
    qToBigEndian(quint32(100000), header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    // The pixel data: an empty deflate stream (the size is read before it).
    const QByteArray pixels("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", pixels) +
           pngChunk("IEND", {});
}
} // namespace

class PictureCheckTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test picture");
        return path;
    }

private slots:
    void problems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        const QString truncated = QStringLiteral("图片文件不完整，可能没有写完或已经损坏");
        for (const char* format : {"BMP", "JPEG", "PNG"}) {
            const QByteArray whole = encoded(format);
            const QString name = QStringLiteral("picture.") + QString::fromLatin1(format).toLower();
            QTest::addRow("%s whole", format) << name << whole << QString();
            QTest::addRow("%s cut at two thirds", format)
                << name << whole.left(whole.size() * 2 / 3) << truncated;
        }
        QTest::newRow("JPEG with padding after its end")
            << QStringLiteral("padded.jpg") << encoded("JPEG") + QByteArray(16, '\0') << QString();
        QTest::newRow("not a picture") << QStringLiteral("notes.bmp") << QByteArray("not a picture")
                                       << QStringLiteral("文件不是可用的图片");
        QTest::newRow("empty") << QStringLiteral("empty.jpg") << QByteArray()
                               << QStringLiteral("文件不是可用的图片");
        QTest::newRow("too large for the memory")
            << QStringLiteral("huge.png") << hugePngHeader()
            << QStringLiteral("图片太大（100000×100000 像素），超出本机可用的内存");
    }
    void problems()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QCOMPARE(pictureProblem(write(name, bytes)), problem);
    }

    // The picture itself only when it can be drawn in full; a transparent one on white.
    void loadingWholePictures()
    {
        const QByteArray bmp = encoded("BMP");
        const auto cut = loadWholePicture(write(QStringLiteral("cut.bmp"), bmp.left(bmp.size() / 2)));
        QVERIFY(!cut);
        QCOMPARE(cut.error(), QStringLiteral("图片文件不完整，可能没有写完或已经损坏"));
        const auto whole = loadWholePicture(write(QStringLiteral("whole.bmp"), bmp));
        QVERIFY(whole);
        QCOMPARE(whole->size(), QSize(320, 240));

        QImage halfClear(4, 4, QImage::Format_ARGB32);
        halfClear.fill(Qt::transparent);
        halfClear.setPixel(0, 0, qRgba(0, 0, 255, 255));
        QVERIFY(halfClear.save(dir.filePath(QStringLiteral("clear.png")), "PNG"));
        const auto shown = loadWholePicture(dir.filePath(QStringLiteral("clear.png")));
        QVERIFY(shown);
        QVERIFY(!shown->hasAlphaChannel());
        QCOMPARE(shown->pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(shown->pixelColor(3, 3), QColor(Qt::white));
    }

    // A picture cut short (printed after 是 on the print question, shown, sent) shows its
    // missing rows in one fixed grey, never in whatever the memory held before.
    void cutShortPicturesShowGreyForMissingRows_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("missingRow"); // in the decoded picture
        QTest::addColumn<int>("presentRow");
        // A BMP stores its rows bottom up: the top ones are missing.
        QTest::newRow("BMP") << QByteArray("BMP") << QSize() << 0 << 239;
        QTest::newRow("BMP scaled down") << QByteArray("BMP") << QSize(160, 120) << 0 << 119;
        QTest::newRow("JPEG") << QByteArray("JPEG") << QSize() << 239 << 0;
    }
    void cutShortPicturesShowGreyForMissingRows()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, target);
        QFETCH(int, missingRow);
        QFETCH(int, presentRow);
        const QByteArray whole = encoded(format.constData());
        const QString path = write(QStringLiteral("cut.") + QString::fromLatin1(format).toLower(),
                                   whole.left(whole.size() * 2 / 3));
        // Memory left dirty by a picture decoded before, as a workstation's is.
        for (int i = 0; i < 8; ++i)
            QImage(320, 240, QImage::Format_RGB32).fill(qRgb(250, 10, 10));
        const QImage picture = loadPicture(path, target);
        QVERIFY(!picture.isNull());
        for (int x = 0; x < picture.width(); ++x)
            QCOMPARE(QColor(picture.pixel(x, missingRow)), QColor(0x80, 0x80, 0x80));
        const QImage reference = loadPicture(
            write(QStringLiteral("whole.") + QString::fromLatin1(format).toLower(), whole), target);
        QCOMPARE(picture.pixel(7, presentRow), reference.pixel(7, presentRow));
    }

    // A 7000 x 5000 photograph is an ordinary picture (Qt's own limit refused it).
    void largePictures()
    {
        QImage photograph(7000, 5000, QImage::Format_RGB888);
        photograph.fill(QColor(90, 120, 150));
        const QString path = dir.filePath(QStringLiteral("large.jpg"));
        QVERIFY(photograph.save(path, "JPEG"));
        photograph = QImage();
        const auto loaded = loadWholePicture(path);
        QVERIFY2(loaded, qPrintable(loaded ? QString() : loaded.error()));
        QCOMPARE(loaded->size(), QSize(7000, 5000));
    }

    // A FIFO named like a picture (nobody writes to it) would block the opening for ever:
    // every way of reading a picture refuses it at once, and the report names it.
    void fifosAreRefusedWithoutWaiting()
    {
        const QString fifo = dir.filePath(QStringLiteral("fifo.bmp"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString reason = QStringLiteral("文件不是普通文件（可能是管道或设备），不能作为图片读取");
        const Watchdog watchdog("reading a FIFO as a picture", std::chrono::seconds(20));
        QCOMPARE(pictureProblem(fifo), reason);
        QCOMPARE(loadWholePicture(fifo).error(), reason);
        QVERIFY(loadPicture(fifo, QSize(64, 64)).isNull());
        QVERIFY(pictureFormat(fifo).isEmpty());
        ReportRecord report;
        report.imagePath1 = fifo;
        QCOMPARE(unprintablePictures(report),
                 QStringList{QStringLiteral("图片1：%1（%2）").arg(fifo, reason)});
    }

    void reportNamesEachPictureBySlot()
    {
        ReportRecord report;
        report.imagePath1 = write(QStringLiteral("good.jpg"), encoded("JPEG"));
        report.imagePath2 = dir.filePath(QStringLiteral("gone.bmp"));
        const QByteArray png = encoded("PNG");
        report.imagePath4 = write(QStringLiteral("cut.png"), png.left(png.size() / 2));
        QCOMPARE(unprintablePictures(report),
                 (QStringList{QStringLiteral("图片2：%1（文件不存在）").arg(report.imagePath2),
                              QStringLiteral("图片4：%1（图片文件不完整，可能没有写完或已经损坏）")
                                  .arg(report.imagePath4)}));
        report.imagePath2.clear();
        report.imagePath4.clear();
        QVERIFY(unprintablePictures(report).isEmpty());
    }
};

QTEST_GUILESS_MAIN(PictureCheckTest)
#include "tst_picturecheck.moc"
