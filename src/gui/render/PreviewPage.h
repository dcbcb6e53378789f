#pragma once

#include <QWidget>
#include <memory>

class ImageSurface;

// One preview page: a white page window inside the main window's client area that
// keeps everything drawn on it and repaints it after being covered. It shows one sheet
// of a page surface: the first, or a further one the report preview continued on.
class PreviewPage final : public QWidget
{
    Q_OBJECT
public:
    PreviewPage(std::shared_ptr<ImageSurface> surface, int sheet, QWidget* parent = nullptr);

    // Shared so that a renderer keeps a valid surface even if the page closes meanwhile.
    std::shared_ptr<ImageSurface> surface() const { return m_surface; }
    int sheet() const { return m_sheet; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<ImageSurface> m_surface;
    int m_sheet;
};
