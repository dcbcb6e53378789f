#pragma once

#include <QImage>
#include <QWidget>

// A picture box that keeps its drawing: callers paint into image(), the widget shows
// it until they paint again.
class PictureBox final : public QWidget
{
    Q_OBJECT
public:
    PictureBox(const QSize& size, const QColor& background, QWidget* parent = nullptr);

    QImage& image() { return m_image; }
    const QImage& image() const { return m_image; }

    // A new size: what is drawn stays at the top left, new area gets the background.
    void resizePicture(const QSize& size);
    // Forgets what is drawn: the background all over.
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QColor m_background;
};
