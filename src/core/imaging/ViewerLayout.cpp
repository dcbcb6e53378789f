/*
 * Computes the image window's view rectangles from the outer window size, and rounds scroll bar
 * maximums to whole twips.
 */
#include "imaging/ViewerLayout.h"

#include <cmath>

namespace
{
constexpr QPointF kScreenTopLeft(1200, 465);
constexpr double kRightMargin = 385;
constexpr double kBottomMargin = 700;
constexpr double kHorizontalBarHeight = 300;
constexpr double kVerticalBarWidth = 285;
constexpr double kCloseButtonHeight = 360;
} // namespace

ViewerLayout ViewerLayout::forWindow(const QSizeF& window)
{
    ViewerLayout layout;
    // Example: a 5000×3000 window gives a screen at (1200, 465) that is 5000−1200−385 = 3415 wide
    // and 3000−465−700 = 1835 high.
    layout.screen = QRectF(kScreenTopLeft, QSizeF(window.width() - kScreenTopLeft.x() - kRightMargin,
                                                  window.height() - kScreenTopLeft.y() - kBottomMargin));
    layout.horizontalBar =
        QRectF(layout.screen.left(), layout.screen.bottom(), layout.screen.width(), kHorizontalBarHeight);
    layout.verticalBar =
        QRectF(layout.screen.right(), layout.screen.top(), kVerticalBarWidth, layout.screen.height());
    layout.closeButtonTop = std::abs(layout.horizontalBar.top() - kCloseButtonHeight);
    return layout;
}

int scrollMaximum(double pictureTwips, double frameTwips)
{
    // nearbyint rounds halves to even: 1000.5 gives 1000 and 1001.5 gives 1002.
    return int(std::nearbyint(pictureTwips - frameTwips));
}
