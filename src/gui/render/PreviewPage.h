#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class ImageSurface;

// One preview page: a white page window inside the main window's client area that
// keeps everything drawn on it and repaints it after being covered. It shows one sheet
// of a page surface: the first, or a further one the report preview continued on. A
// register book page is drawn only when it is first shown or asked for.
class PreviewPage final : public QWidget
{
    Q_OBJECT
public:
    PreviewPage(std::shared_ptr<ImageSurface> surface, int sheet, QWidget* parent = nullptr);
    // A page of this size in pixels whose surface `draw` makes when it is first needed.
    using Drawer = std::function<std::shared_ptr<ImageSurface>()>;
    PreviewPage(Drawer draw, QSize size, QWidget* parent = nullptr);

    // Shared so that a renderer keeps a valid surface even if the page closes meanwhile.
    std::shared_ptr<ImageSurface> surface() const;
    int sheet() const { return m_sheet; }
    // Whether the page has been drawn yet.
    bool isDrawn() const { return m_surface != nullptr; }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable std::shared_ptr<ImageSurface> m_surface;
    Drawer m_draw;
    int m_sheet = 0;
    QSize m_size;
};
