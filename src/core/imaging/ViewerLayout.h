#pragma once

#include <QRectF>
#include <QSizeF>

// Where the image window's view parts go for a given outer window size, in twips:
// the clipping frame fills the window right of the slot column, the two scroll bars
// run along its bottom and right edges, the magnifier window sits in the frame's
// top-right corner and the close button rests on the horizontal bar.
struct ViewerLayout {
    static constexpr double kMinimumWindowHeight = 2000;

    QRectF screen;
    double magnifierLeft = 0; // inside the frame
    QRectF horizontalBar;
    QRectF verticalBar;
    double closeButtonTop = 0;

    static ViewerLayout forWindow(const QSizeF& window, double magnifierWidth);
};

// A scroll bar's maximum in whole twips (halves to even): the picture's extent beyond
// the frame, negative when the picture is smaller. Pictures of any size fit.
int scrollMaximum(double pictureTwips, double frameTwips);
