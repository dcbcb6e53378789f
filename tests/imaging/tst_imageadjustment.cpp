/*
 * Checks the adjustment tables, BgrPixels mapping, means and WorkingCopy against formulas written
 * out here. realApply runs the production tables through BgrPixels, while referenceApply evaluates
 * each pixel directly. firstDifference compares the two results byte by byte, padding included.
 * The WorkingCopy tests first rebuild from a saved file, then apply adjustments and compare each
 * result with the reference taken from the file's pixels and means. Further cases cover padding,
 * empty or broken files, grey styles and parsing typed offsets.
 */
#include "imaging/AdjustmentRules.h"
#include "imaging/BgrPixels.h"
#include "imaging/WorkingCopy.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>

// The working copy and the three adjustments, checked against a plain per-pixel
// evaluation of the rules on a picture that holds every byte value in every channel and
// every sum of three channels.

namespace
{

// Channels in the order a 24-bit row stores them; the defaulted == lets QCOMPARE compare pixels.
struct Bgr {
    int blue;
    int green;
    int red;
    bool operator==(const Bgr&) const = default;
};

// Chooses which adjustment both apply functions run and how they read the values list.
enum class Kind { ColourBalance, BrightnessContrast, Grey };

// The rules evaluated pixel by pixel, each step in double precision kept in single
// precision where the rules say so.
int reference_balance(int offset, int value)
{
    // A zero offset returns the value untouched.
    if (offset == 0)
        return value;
    if (offset > 0) {
        // The product is made in double, then cut to float before flooring. Offset 13 on 100 gives
        // 112.99999999999999 in double, which becomes 113.0 in float, so the floor is 113 rather
        // than 112.
        const float t = float((offset / 100.0 + 1) * value);
        // Clamps at 255: +50 on 200 gives 300, stored as 255.
        return std::floor(t) > 255 ? 255 : int(std::floor(t));
    }
    // Offset -93 on 100 gives about 6.999999999999995, which rounds to 7.0 in float, so the floor
    // is 7; -100 gives 0.
    const float t = float((1 - std::abs(offset) / 100.0) * value);
    return std::floor(t) > 0 ? int(std::floor(t)) : 0;
}

int reference_brightnessContrast(int mean, int brightness, int contrast, int value)
{
    double v = value;
    // Positive contrast scales values above the mean up and divides the rest by the same factor.
    // With +50 and mean 100: 150 gives 225, 80 gives 53.33 floored to 53, and 100 gives 66.
    if (contrast > 0) {
        const float t =
            value > mean ? float((contrast / 100.0 + 1) * value) : float(value / (contrast / 100.0 + 1));
        v = std::floor(t) > 255 ? 255 : std::floor(t);
    } else if (contrast < 0) {
        // Negative contrast pulls each value toward the mean by |contrast| percent of its
        // distance. With -50, mean 100: 150 gives 125 and 81 gives 90.5.
        const float t = value > mean ? float(value - (std::abs(contrast) * (value - mean)) / 100.0)
                                     : float((std::abs(value - mean) * std::abs(contrast)) / 100.0 + value);
        // nearbyint in the default rounding mode rounds halves to even, so 90.5 becomes 90.
        v = std::nearbyint(t);
    }
    // Brightness acts after contrast: -50 halves 101 to 50.5, giving 50, and 103 to 51.5, giving
    // 52. +20 on 225 gives 270, clamped to 255.
    if (brightness < 0)
        v = std::nearbyint((1 - std::abs(brightness) / 100.0) * v);
    else if (brightness > 0)
        v = std::min(255.0, std::nearbyint((brightness / 100.0 + 1) * v));
    return int(v);
}

int reference_grey(const Bgr& p)
{
    // The plain average rounded half to even: 10, 20, 31 average 20.33 and give 20; 1, 1, 0
    // average 0.67 and give 1.
    return int(std::nearbyint((p.blue + p.green + p.red) / 3.0));
}

Bgr pixelAt(const QImage& image, int x, int y)
{
    // Assumes three bytes a pixel with blue first, matching setPixel.
    const uchar* p = image.constScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// QImage::fill leaves the padding bytes of 24-bit rows as they come: zero them all.
QImage blankPicture(int width, int height)
{
    QImage image(width, height, BgrPixels::Format);
    // Zeroing the whole buffer makes padding bytes equal in every picture, so byte comparisons
    // that cover padding are meaningful.
    std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
    return image;
}

void setPixel(QImage& image, int x, int y, const Bgr& value)
{
    uchar* p = image.scanLine(y) + 3 * x;
    p[0] = uchar(value.blue);
    p[1] = uchar(value.green);
    p[2] = uchar(value.red);
}

// 257 x 260 pixels (771 pixel bytes and one padding byte a row): rows 0-255 hold every
// byte value in each channel, rows 256-258 every channel sum 0..765, the last row the
// pixel under test in its first place.
QImage craftedPicture(const Bgr& underTest = {0, 0, 0})
{
    QImage image = blankPicture(257, 260);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 257; ++x)
            setPixel(image, x, y, {x % 256, y, (7 * x + 13 * y) % 256});
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x < 257; ++x) {
            // Sums run 0..256, 257..513 and 514..770, the last clamped to 765. Blue fills first,
            // then green, then red: a sum of 600 gives 255, 255, 90.
            const int sum = std::min(765, 257 * k + x);
            const int blue = std::min(sum, 255);
            const int green = std::clamp(sum - 255, 0, 255);
            setPixel(image, x, 256 + k, {blue, green, sum - blue - green});
        }
    // The row's own pixel sits at (0, 259), where the test reads it directly.
    setPixel(image, 0, 259, underTest);
    return image;
}

QImage referenceApply(const QImage& source, Kind kind, const QList<int>& values, const ChannelMeans& means)
{
    // Only pixel bytes are written, so the padding stays zero from blankPicture.
    QImage result = blankPicture(source.width(), source.height());
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const Bgr p = pixelAt(source, x, y);
            Bgr out{};
            switch (kind) {
            case Kind::ColourBalance: // values: red, green, blue offsets
                out = {reference_balance(values[2], p.blue), reference_balance(values[1], p.green),
                       reference_balance(values[0], p.red)};
                break;
            case Kind::BrightnessContrast: // values: brightness, contrast
                out = {reference_brightnessContrast(means.blue, values[0], values[1], p.blue),
                       reference_brightnessContrast(means.green, values[0], values[1], p.green),
                       reference_brightnessContrast(means.red, values[0], values[1], p.red)};
                break;
            case Kind::Grey: {
                const int g = reference_grey(p);
                out = {g, g, g};
            }
            }
            setPixel(result, x, y, out);
        }
    return result;
}

// Runs the production tables; values are passed in the list's order, and the grey path here always
// uses the Standard style.
QImage realApply(const QImage& source, Kind kind, const QList<int>& values, const ChannelMeans& means)
{
    QImage result = blankPicture(source.width(), source.height());
    switch (kind) {
    case Kind::ColourBalance:
        BgrPixels::mapChannels(source, result, colourBalanceTables(values[0], values[1], values[2]));
        break;
    case Kind::BrightnessContrast:
        BgrPixels::mapChannels(source, result, brightnessContrastTables(means, values[0], values[1]));
        break;
    case Kind::Grey:
        BgrPixels::mapGrey(source, result, greyTable(GreyStyle::Standard, means));
        break;
    }
    return result;
}

// Where two pictures of one shape first differ, padding included; empty when they agree.
QString firstDifference(const QImage& source, const QImage& actual, const QImage& expected)
{
    // Runs over bytesPerLine, so nonzero padding in either picture shows up; the source byte is
    // reported to locate the input.
    for (int y = 0; y < actual.height(); ++y)
        for (qsizetype i = 0; i < actual.bytesPerLine(); ++i)
            if (actual.constScanLine(y)[i] != expected.constScanLine(y)[i])
                return QStringLiteral("byte %1 of row %2 (source %3) is %4, reference %5")
                    .arg(i)
                    .arg(y)
                    .arg(source.constScanLine(y)[i])
                    .arg(actual.constScanLine(y)[i])
                    .arg(expected.constScanLine(y)[i]);
    return {};
}

// Means taken plainly in double precision.
ChannelMeans reference_means(const QImage& image)
{
    double blue = 0, green = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Bgr p = pixelAt(image, x, y);
            blue += p.blue;
            green += p.green;
            red += p.red;
        }
    const double count = double(image.width()) * image.height();
    // ChannelMeans takes red, green, blue, count; int() truncates, so 127.5 becomes 127.
    return {int(red / count), int(green / count), int(blue / count), qint64(count)};
}

QString writePicture(const QTemporaryDir& folder, const QString& name, const QImage& image)
{
    const QString path = folder.filePath(name);
    // qFatal stops the whole run if saving fails; the file suffix picks the format.
    if (!image.save(path))
        qFatal("cannot write the test picture %s", qPrintable(path));
    return path;
}

} // namespace

// Registers both types so QTest data columns can hold them.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Bgr)

class ImageAdjustmentTest : public QObject
{
    Q_OBJECT
private slots:
    void rulesMatchThePixelByPixelReference_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("mean"); // all three channel means
        QTest::addColumn<Bgr>("pixel");
        QTest::addColumn<Bgr>("expected");

        const auto balance = Kind::ColourBalance;
        const auto bc = Kind::BrightnessContrast;
        // With offsets -35, 100, 7 for red, green, blue: blue 200 gives 214, green 130 gives 260
        // clamped to 255, and red 77 gives 50.05 floored to 50.
        QTest::newRow("red +50 clamps at 255")
            << balance << QList{50, 0, 0} << 0 << Bgr{10, 20, 200} << Bgr{10, 20, 255};
        QTest::newRow("red +13 gives 113 in single precision")
            << balance << QList{13, 0, 0} << 0 << Bgr{100, 100, 100} << Bgr{100, 100, 113};
        QTest::newRow("red -93 gives 7 in single precision")
            << balance << QList{-93, 0, 0} << 0 << Bgr{100, 100, 100} << Bgr{100, 100, 7};
        QTest::newRow("red -100 empties red only")
            << balance << QList{-100, 0, 0} << 0 << Bgr{10, 20, 200} << Bgr{10, 20, 0};
        QTest::newRow("three offsets")
            << balance << QList{-35, 100, 7} << 0 << Bgr{200, 130, 77} << Bgr{214, 255, 50};
        QTest::newRow("contrast +50 about mean 100")
            << bc << QList{0, 50} << 100 << Bgr{150, 80, 100} << Bgr{225, 53, 66};
        QTest::newRow("contrast -50 halves to even")
            << bc << QList{0, -50} << 100 << Bgr{150, 81, 100} << Bgr{125, 90, 100};
        QTest::newRow("brightness -50 halves to even")
            << bc << QList{-50, 0} << 100 << Bgr{101, 103, 0} << Bgr{50, 52, 0};
        QTest::newRow("contrast +50 then brightness +20 clamps")
            << bc << QList{20, 50} << 100 << Bgr{150, 150, 150} << Bgr{255, 255, 255};
        // Contrast -100 moves 0 and 255 both to the mean 100, then brightness +100 doubles it to
        // 200.
        QTest::newRow("brightness +100 contrast -100")
            << bc << QList{100, -100} << 100 << Bgr{0, 255, 99} << Bgr{200, 200, 200};
        QTest::newRow("grey of 10, 20, 31")
            << Kind::Grey << QList<int>{} << 0 << Bgr{10, 20, 31} << Bgr{20, 20, 20};
        QTest::newRow("grey of 1, 1, 0") << Kind::Grey << QList<int>{} << 0 << Bgr{1, 1, 0} << Bgr{1, 1, 1};
    }
    void rulesMatchThePixelByPixelReference()
    {
        QFETCH(Kind, kind);
        QFETCH(QList<int>, values);
        QFETCH(int, mean);
        QFETCH(Bgr, pixel);
        QFETCH(Bgr, expected);

        const QImage source = craftedPicture(pixel);
        // Means are set directly, not measured, so the tables are built around the row's mean.
        const ChannelMeans means{mean, mean, mean, 1};
        const QImage adjusted = realApply(source, kind, values, means);
        // Checks the single pixel first for a readable failure, then the whole picture against the
        // reference.
        QCOMPARE(pixelAt(adjusted, 0, 259), expected);
        const QImage reference = referenceApply(source, kind, values, means);
        const QString difference = firstDifference(source, adjusted, reference);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void workingCopyFollowsTheFile()
    {
        // A real BMP file through the working copy: means of the file, contrast about them.
        QTemporaryDir folder;
        const QImage crafted = craftedPicture({7, 8, 9});
        WorkingCopy copy;
        // A BMP reloads exactly, and its means must match the double-precision reference.
        QVERIFY(copy.rebuild(writePicture(folder, QStringLiteral("crafted.bmp"), crafted)).has_value());
        QCOMPARE(copy.sourcePixels(), crafted);
        const ChannelMeans expected = reference_means(crafted);
        QCOMPARE(copy.means().red, expected.red);
        QCOMPARE(copy.means().green, expected.green);
        QCOMPARE(copy.means().blue, expected.blue);
        QCOMPARE(copy.means().pixelCount, expected.pixelCount);

        QVERIFY(copy.applyBrightnessContrast(-30, 40));
        QCOMPARE(copy.picture(), referenceApply(crafted, Kind::BrightnessContrast, {-30, 40}, expected));
        // The second result equals the reference from the file's pixels, so adjustments do not
        // stack.
        QVERIFY(copy.applyBrightnessContrast(15, -60));
        QCOMPARE(copy.picture(), referenceApply(crafted, Kind::BrightnessContrast, {15, -60}, expected));

        // PNG loads exactly, JPEG loads at its size.
        QVERIFY(copy.rebuild(writePicture(folder, QStringLiteral("crafted.png"), crafted)).has_value());
        QCOMPARE(copy.sourcePixels(), crafted);
        // JPEG is lossy, so only the size and depth are checked.
        QVERIFY(copy.rebuild(writePicture(folder, QStringLiteral("crafted.jpg"), crafted)).has_value());
        QCOMPARE(copy.info().width, 257);
        QCOMPARE(copy.info().height, 260);
        QCOMPARE(copy.info().bitsPerPixel, 24);
    }

    void applyingTwiceEqualsApplyingOnce()
    {
        QTemporaryDir folder;
        const QImage crafted = craftedPicture();
        WorkingCopy copy;
        QVERIFY(copy.rebuild(writePicture(folder, QStringLiteral("p.bmp"), crafted)).has_value());
        QVERIFY(copy.applyColourBalance(30, -20, 10));
        // A deep copy, so later applies cannot change the saved result.
        const QImage once = copy.picture().copy();
        QVERIFY(copy.applyColourBalance(30, -20, 10));
        QCOMPARE(copy.picture(), once);
        QVERIFY(once != crafted);
        // Every apply starts from the file's pixels: grey after a balance is grey alone.
        QVERIFY(copy.applyGrey(GreyStyle::Grey));
        // The reference uses the copy's own means; Grey and Standard share one table, as
        // greyStyles checks.
        QCOMPARE(copy.picture(), referenceApply(crafted, Kind::Grey, {}, copy.means()));
        QCOMPARE(copy.sourcePixels(), crafted);
    }

    void paddingIsNeitherReadNorWritten()
    {
        // 5 x 2 pixels: 15 pixel bytes and one padding byte a row.
        QImage picture = blankPicture(5, 2);
        for (int x = 0; x < 5; ++x) {
            setPixel(picture, x, 0, {10, 20, 30});
            setPixel(picture, x, 1, {30, 40, 50});
        }
        QTemporaryDir folder;
        WorkingCopy copy;
        QVERIFY(copy.rebuild(writePicture(folder, QStringLiteral("small.bmp"), picture)).has_value());
        // 15 pixel bytes rounded up to 16, counted over 10 pixels. Means: blue (10+30)/2 = 20,
        // green 30, red 40.
        QCOMPARE(copy.info().bytesPerRow, 16);
        QCOMPARE(copy.means().pixelCount, qint64(10));
        QCOMPARE(copy.means().blue, 20);
        QCOMPARE(copy.means().green, 30);
        QCOMPARE(copy.means().red, 40);

        // Padding full of 255 changes no mean.
        for (int y = 0; y < 2; ++y)
            picture.scanLine(y)[15] = 255;
        const ChannelMeans means = BgrPixels::means(picture);
        QCOMPARE(means.blue, 20);
        QCOMPARE(means.red, 40);

        // Contrast -100 turns every 0 into the mean, yet the padding stays 0.
        QVERIFY(copy.applyBrightnessContrast(0, -100));
        for (int y = 0; y < 2; ++y) {
            QCOMPARE(pixelAt(copy.picture(), 4, y), (Bgr{20, 30, 40}));
            QCOMPARE(copy.picture().constScanLine(y)[15], uchar(0));
        }
    }

    void halfRedMeans()
    {
        QImage picture = blankPicture(4, 1);
        setPixel(picture, 0, 0, {0, 0, 255});
        setPixel(picture, 1, 0, {0, 0, 255});
        QTemporaryDir folder;
        WorkingCopy copy;
        QVERIFY(copy.rebuild(writePicture(folder, QStringLiteral("half.bmp"), picture)).has_value());
        // 2 x 255 spread over 4 pixels is 127.5, truncated to 127.
        QCOMPARE(copy.means().red, 127);
        QCOMPARE(copy.means().green, 0);
        QCOMPARE(copy.means().blue, 0);
        QCOMPARE(copy.means().pixelCount, qint64(4));
    }

    void noPictureNoWorkingCopy()
    {
        QTemporaryDir folder;
        WorkingCopy copy;
        // Counts changed signals; only the load and the emptying rebuild should emit, and the
        // failed applies emit nothing.
        QSignalSpy changed(&copy, &WorkingCopy::changed);
        QVERIFY(copy.rebuild(writePicture(folder, QStringLiteral("a.bmp"), craftedPicture())).has_value());
        QVERIFY(!copy.isEmpty());

        // An empty slot frees the copy without complaint.
        QVERIFY(copy.rebuild(QString()).has_value());
        QVERIFY(copy.isEmpty());
        QCOMPARE(copy.means().red, 0);
        QCOMPARE(copy.means().pixelCount, qint64(0));
        QCOMPARE(copy.info().bytesPerRow, 0);
        QVERIFY(!copy.applyColourBalance(10, 10, 10));
        QVERIFY(!copy.applyBrightnessContrast(10, 10));
        QVERIFY(!copy.applyGrey(GreyStyle::Standard));
        QCOMPARE(changed.count(), 2);

        // A missing file and a file that is no picture free it too and say why.
        QVERIFY(copy.rebuild(folder.filePath(QStringLiteral("a.bmp"))).has_value());
        const auto missing = copy.rebuild(folder.filePath(QStringLiteral("gone.bmp")));
        QVERIFY(!missing.has_value());
        QVERIFY(missing.error().contains(QStringLiteral("文件不存在")));
        QVERIFY(copy.isEmpty());
        QFile text(folder.filePath(QStringLiteral("notes.bmp")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        const auto unreadable = copy.rebuild(text.fileName());
        QVERIFY(!unreadable.has_value());
        QVERIFY(unreadable.error().contains(QStringLiteral("文件不是可用的图片")));
        // A picture cut short is refused as printing refuses it, rather than copy
        // whatever the memory held for its missing rows.
        QImage whole(100, 100, QImage::Format_RGB888);
        whole.fill(Qt::red);
        QVERIFY(whole.save(folder.filePath(QStringLiteral("cut.bmp")), "BMP"));
        QFile cut(folder.filePath(QStringLiteral("cut.bmp")));
        // RGB888 rows of 100 pixels take 300 bytes, already a multiple of 4, so the cut keeps
        // exactly five rows.
        QVERIFY(cut.resize(54 + 5 * 300)); // the headers and five of its hundred rows
        const auto cutShort = copy.rebuild(cut.fileName());
        QVERIFY(!cutShort.has_value());
        QVERIFY(cutShort.error().contains(QStringLiteral("图片文件不完整")));
        QVERIFY(copy.isEmpty());

        // Clearing an already empty copy leaves it empty.
        copy.clear();
        QVERIFY(copy.isEmpty());
    }

    void greyStyles()
    {
        // Means 100, 90, 80: the threshold is their grey, 90.
        QImage picture = blankPicture(3, 1);
        setPixel(picture, 0, 0, {90, 90, 90});
        setPixel(picture, 1, 0, {91, 91, 91});
        setPixel(picture, 2, 0, {59, 89, 119});
        // Red (90+91+119)/3 = 100, green (90+91+89)/3 = 90, blue (90+91+59)/3 = 80.
        const ChannelMeans means = BgrPixels::means(picture);
        QCOMPARE(means.red, 100);
        QCOMPARE(means.green, 90);
        QCOMPARE(means.blue, 80);
        QImage result = blankPicture(3, 1);

        // A grey equal to the threshold 90 maps to black, and only greys above it map to white.
        BgrPixels::mapGrey(picture, result, greyTable(GreyStyle::BlackAndWhite, means));
        QCOMPARE(pixelAt(result, 0, 0), (Bgr{0, 0, 0}));
        QCOMPARE(pixelAt(result, 1, 0), (Bgr{255, 255, 255}));
        QCOMPARE(pixelAt(result, 2, 0), (Bgr{0, 0, 0})); // grey 89

        // Standard and Grey must build the same table.
        QCOMPARE(greyTable(GreyStyle::Standard, means), greyTable(GreyStyle::Grey, means));
        BgrPixels::mapGrey(picture, result, greyTable(GreyStyle::Standard, means));
        QCOMPARE(pixelAt(result, 1, 0), (Bgr{91, 91, 91}));
        QCOMPARE(pixelAt(result, 2, 0), (Bgr{89, 89, 89}));
    }

    // Offsets are clamped to -100..100 and rounded half to even. A leading number is read and
    // trailing text ignored; text with no number gives 0.
    void typedOffsets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::newRow("plain") << QStringLiteral("-35") << -35;
        QTest::newRow("above the range") << QStringLiteral("150") << 100;
        QTest::newRow("far below the range") << QStringLiteral("-99999999999") << -100;
        QTest::newRow("half to even down") << QStringLiteral("12.5") << 12;
        QTest::newRow("half to even up") << QStringLiteral("13.5") << 14;
        QTest::newRow("letters after") << QStringLiteral("40%") << 40;
        QTest::newRow("no number") << QStringLiteral("abc") << 0;
    }
    void typedOffsets()
    {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QCOMPARE(adjustmentFromText(text), offset);
    }
};

// Runs the tests without a GUI; the moc include serves the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(ImageAdjustmentTest)
#include "tst_imageadjustment.moc"
