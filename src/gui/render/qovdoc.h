#pragma once

#include <QWidget>
#include <memory>

class ImageSurface;

// One preview page: a white page window inside the main window's client area that
// keeps everything drawn on it and repaints it after being covered.
class qovdoc final : public QWidget {
    Q_OBJECT
public:
    // The page's size in twips.
    qovdoc(double widthTwips, double heightTwips, QWidget* parent = nullptr);
    ~qovdoc() override;

    // Shared so that a renderer keeps a valid surface even if the page closes meanwhile.
    std::shared_ptr<ImageSurface> surface() const { return m_surface; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<ImageSurface> m_surface;
};
