#pragma once

#include <QRectF>
#include <QSizeF>

// Where the image window's view parts go for a given outer window size, in twips:
// the clipping frame fills the window right of the slot column, the two scroll bars
// run along its bottom and right edges and the close button rests on the horizontal
// bar. (The magnifier window keeps to the frame's top-right corner.)
struct ViewerLayout {
    static constexpr double kMinimumWindowHeight = 2000;

    QRectF screen;
    QRectF horizontalBar;
    QRectF verticalBar;
    double closeButtonTop = 0;

    static ViewerLayout forWindow(const QSizeF& window);
};

// A scroll bar's maximum in whole twips (halves to even): the picture's extent beyond
// the frame, negative when the picture is smaller. Pictures of any size fit.
int scrollMaximum(double pictureTwips, double frameTwips);
