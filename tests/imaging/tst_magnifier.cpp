/*
 * Checks the magnifier's geometry and drawing helpers and the viewer's layout against fixed
 * numbers, in twips unless a test converts to pixels. frameAt returns an optional frame of four
 * lines around the pointer, present only while the enlarged region fits inside the picture. region
 * and windowSize give the shown area and the window it fills, both scaled by the magnification.
 * drawEnlarged and drawFrame paint into plain QImages, so each test checks single pixels without
 * showing a window.
 */
#include "imaging/Magnifier.h"
#include "imaging/ViewerLayout.h"

#include <QPainter>
#include <QTest>

// The magnifier's geometry in twips, its enlarged copy, and the viewer's layout.
class MagnifierTest : public QObject
{
    Q_OBJECT
private slots:
    void frameAroundThePointerAtTwoTimes()
    {
        const QPointF pointer(3000, 2000);
        // With s = 2 the region is 2560 x 1920 halved, 1280 x 960, centred on the pointer: 3000 -
        // 640 = 2360 and 2000 - 480 = 1520. The top and bottom lines run to the region's right
        // side at 3640, while the right line sits 5 twips inside it at 3635.
        const auto frame = Magnifier::frameAt(pointer, 2, QSizeF(10000, 8000));
        QVERIFY(frame);
        // 640 left, 635 right, 480 up and down.
        QCOMPARE(frame->left.x1(), 2360.0);
        QCOMPARE(frame->left.x2(), 2360.0);
        QCOMPARE(frame->right.x1(), 3635.0);
        QCOMPARE(frame->top.y1(), 1520.0);
        QCOMPARE(frame->bottom.y1(), 2480.0);
        QCOMPARE(frame->top.p1(), QPointF(2360, 1520));
        QCOMPARE(frame->top.p2(), QPointF(3640, 1520));
        QCOMPARE(frame->bottom.p2(), QPointF(3640, 2480));
        QCOMPARE(frame->left.p2(), QPointF(2360, 2480));
        QCOMPARE(frame->right.p2(), QPointF(3635, 2480));
        QCOMPARE(Magnifier::region(pointer, 2), QRectF(2360, 1520, 1280, 960));
    }

    void frameStaysPutNearTheEdges_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<bool>("follows");
        // Picture 10000 x 8000 twips, s = 2: at least 640 from the sides, 480 from top and bottom.
        QTest::newRow("left edge") << QPointF(640, 4000) << true;
        QTest::newRow("too far left") << QPointF(639.9, 4000) << false;
        QTest::newRow("right edge") << QPointF(9360, 4000) << true;
        // 9360 is 10000 - 640, the largest x that still fits; 0.1 twip more and frameAt returns
        // nothing.
        QTest::newRow("too far right") << QPointF(9360.1, 4000) << false;
        QTest::newRow("top edge") << QPointF(5000, 480) << true;
        QTest::newRow("too high") << QPointF(5000, 479) << false;
        QTest::newRow("bottom edge") << QPointF(5000, 7520) << true;
        QTest::newRow("too low") << QPointF(5000, 7521) << false;
    }
    void frameStaysPutNearTheEdges()
    {
        QFETCH(QPointF, pointer);
        QFETCH(bool, follows);
        QCOMPARE(Magnifier::frameAt(pointer, 2, QSizeF(10000, 8000)).has_value(), follows);
    }

    void pictureSmallerThanTheFrameNeverFollows()
    {
        // At s = 1 the region is 2560 x 1920, larger than a 2000 x 1600 picture, so no pointer
        // fits; a picture of exactly that size fits only with the pointer at its centre.
        QVERIFY(!Magnifier::frameAt(QPointF(1000, 800), 1, QSizeF(2000, 1600)));
        QVERIFY(Magnifier::frameAt(QPointF(1280, 960), 1, QSizeF(2560, 1920)));
    }

    void windowSizeAndShownRegion()
    {
        // The window grows with the magnification while the region shrinks by it: four times 2560
        // x 1920 for the window, and a quarter of it, 640 x 480, for the region at s = 4.
        QCOMPARE(Magnifier::windowSize(1), QSizeF(2560, 1920));
        QCOMPARE(Magnifier::windowSize(4), QSizeF(10240, 7680));
        QCOMPARE(Magnifier::region(QPointF(5000, 5000), 1).size(), QSizeF(2560, 1920));
        QCOMPARE(Magnifier::region(QPointF(5000, 5000), 4).size(), QSizeF(640, 480));
    }

    void rememberedPointRoundsHalvesToEvenWithoutSixteenBitLimit()
    {
        // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, and 40000 and 600000 pass
        // through past the 16-bit range.
        QCOMPARE(Magnifier::rememberedPoint(QPointF(2.5, 3.5)), QPoint(2, 4));
        QCOMPARE(Magnifier::rememberedPoint(QPointF(1234.4, 1234.6)), QPoint(1234, 1235));
        QCOMPARE(Magnifier::rememberedPoint(QPointF(40000.5, 600000)), QPoint(40000, 600000));
    }

    void enlargedCopyTakesThePixelEachPointFallsOn()
    {
        QImage picture(4, 2, QImage::Format_RGB32);
        const QRgb colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff,
                                0x111111, 0x222222, 0x333333, 0x444444};
        for (int i = 0; i < 8; ++i)
            picture.setPixel(i % 4, i / 4, 0xff000000 | colours[i]);
        QImage target(4, 4, QImage::Format_RGB32);
        // The middle two by two pixels, twice as large.
        Magnifier::drawEnlarged(picture, QRectF(1, 0, 2, 2), target);
        QCOMPARE(target.pixel(0, 0), picture.pixel(1, 0));
        QCOMPARE(target.pixel(1, 1), picture.pixel(1, 0));
        QCOMPARE(target.pixel(2, 0), picture.pixel(2, 0));
        QCOMPARE(target.pixel(3, 3), picture.pixel(2, 1));
        QCOMPARE(target.pixel(0, 2), picture.pixel(1, 1));
        // A region reaching past the picture shows black there.
        Magnifier::drawEnlarged(picture, QRectF(-2, -1, 4, 2), target);
        QCOMPARE(target.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(target.pixel(3, 1), qRgb(0, 0, 0));
        QCOMPARE(target.pixel(2, 2), picture.pixel(0, 0));
        QCOMPARE(target.pixel(3, 3), picture.pixel(1, 0));
    }

    void frameInvertsWhatLiesUnderIt()
    {
        QImage screen(200, 200, QImage::Format_RGB32);
        screen.fill(Qt::white);
        // At s = 1 the region is 2560 x 1920 around (1500, 1500), so the top line is at 1500 - 960
        // = 540 twips; at 1/15 pixel per twip the side lines fall near pixels 15 and 185, hence
        // the loop's bounds.
        const auto frame = Magnifier::frameAt(QPointF(1500, 1500), 1, QSizeF(3000, 3000));
        QVERIFY(frame);
        QPainter painter(&screen);
        Magnifier::drawFrame(painter, *frame, 1.0 / 15);
        painter.end();
        // The top line runs along y = 540 twips = 36 pixels, dashed: some of it is inverted.
        int inverted = 0;
        for (int x = 15; x < 180; ++x)
            inverted += screen.pixel(x, 36) == qRgb(0, 0, 0);
        // On white, inverted pixels turn black; a count well between none and all 165 checked
        // pixels means a dashed line.
        QVERIFY2(inverted > 40 && inverted < 160, "a dashed, inverting line");
        QCOMPARE(screen.pixel(100, 100), qRgb(255, 255, 255));
        // Its repaint region covers the line.
        QVERIFY(Magnifier::frameRegion(*frame, 1.0 / 15).contains(QPoint(100, 36)));
        QVERIFY(!Magnifier::frameRegion(*frame, 1.0 / 15).contains(QPoint(100, 100)));
    }

    void scrollMaxima_data()
    {
        QTest::addColumn<double>("picture");
        QTest::addColumn<double>("frame");
        QTest::addColumn<int>("maximum");
        // The maximum is picture minus frame, rounded half to even: 35.5 and 36.5 both give 36,
        // and a negative difference is kept.
        QTest::newRow("narrower picture") << 5000.0 << 7965.0 << -2965;
        QTest::newRow("lower picture") << 4000.0 << 5610.0 << -1610;
        QTest::newRow("half up to even") << 8000.5 << 7965.0 << 36;
        QTest::newRow("half down to even") << 8001.5 << 7965.0 << 36;
        QTest::newRow("beyond 16 bits") << 120000.0 << 7965.0 << 112035;
    }
    void scrollMaxima()
    {
        QFETCH(double, picture);
        QFETCH(double, frame);
        QFETCH(int, maximum);
        QCOMPARE(scrollMaximum(picture, frame), maximum);
    }

    void layoutFollowsTheWindow()
    {
        const ViewerLayout layout = ViewerLayout::forWindow(QSizeF(9600, 6800));
        // The screen's height is the window's minus 1165 twips, 6800 - 1165 = 5635, and the bar
        // starts right below it at 465 + 5635 = 6100.
        QCOMPARE(layout.screen, QRectF(1200, 465, 8015, 5635));
        QCOMPARE(layout.horizontalBar, QRectF(1200, 6100, 8015, 300));
        QCOMPARE(layout.verticalBar, QRectF(9215, 465, 285, 5635));
        QCOMPARE(layout.closeButtonTop, 6100.0 - 360);
        // The close button rests on the bar even when the window is at its lowest.
        const ViewerLayout low = ViewerLayout::forWindow(QSizeF(9600, 2000));
        // The same rule gives 2000 - 1165 = 835, so the bar starts at 1300 and the button at 940.
        QCOMPARE(low.screen.height(), 835.0);
        QCOMPARE(low.closeButtonTop, 1300.0 - 360);
    }
};

QTEST_GUILESS_MAIN(MagnifierTest)
#include "tst_magnifier.moc"
