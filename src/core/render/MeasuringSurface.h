#pragma once

#include "render/DrawingSurface.h"

// A surface that measures and moves like a page but keeps no drawing: the register book
// lays out its preview on it to find where each page starts, without painting pages
// nobody looks at.
class MeasuringSurface final : public DrawingSurface
{
public:
    MeasuringSurface(double width, double height) : m_width(width), m_height(height) {}

    double width() const override { return m_width; }
    double height() const override { return m_height; }
    // A fresh page: default font, position at the top-left.
    void newPage() override { resetState(); }

protected:
    void drawText(double, double, const QString&, const QFont&) override {}
    void drawLine(double, double, double, double, int) override {}
    // Pictures are taken as drawn: nothing is read.
    bool drawPicture(const QString&, const QRectF&) override { return true; }

private:
    double m_width;
    double m_height;
};
