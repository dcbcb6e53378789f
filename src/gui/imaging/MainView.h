#pragma once

#include "imaging/Magnifier.h"

#include <QImage>
#include <QWidget>
#include <optional>

// The image window's main view: the selected slot's picture at full size. It keeps
// the picture it was last given apart from what is drawn over it later (inversions,
// adjustments); the magnifier samples the picture. Positions it reports are twips.
class MainView final : public QWidget
{
    Q_OBJECT
public:
    explicit MainView(QWidget* parent = nullptr);

    // The view takes the picture's size; a null picture empties it.
    void setPicture(const QImage& picture);
    // One frame of a live picture: like a new picture, but a frame of the same size
    // keeps the magnifier frame and a shown inversion where they are.
    void showLiveFrame(const QImage& frame);
    const QImage& picture() const { return m_picture; }
    // What the view keeps drawn: the picture with whatever was drawn over it.
    QImage& drawing() { return m_drawing; }
    QSizeF sizeInTwips() const;

    // Copies `picture` onto the kept drawing from its top-left corner (an adjusted
    // picture of the working copy); the picture itself stays as it was given.
    void drawOver(const QImage& picture);
    // Inverts the kept drawing itself.
    void invertDrawing();
    // Inverts what is shown without touching the kept drawing; again shows it as kept.
    void toggleShownInversion();
    bool isShownInverted() const { return m_shownInverted; }

    // The magnifier frame: shown or not, and where it stands (it stays put when the
    // pointer comes too near an edge).
    void setFrameVisible(bool visible);
    void moveFrame(const Magnifier::Frame& frame);
    bool isFrameVisible() const { return m_frameVisible; }
    const std::optional<Magnifier::Frame>& frame() const { return m_frame; }

    static double pixelsPerTwip();

signals:
    void pointerMoved(const QPointF& twips);
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateFrameArea();
    void replacePicture(const QImage& picture);

    QImage m_picture;
    QImage m_drawing;
    bool m_shownInverted = false;
    bool m_frameVisible = false;
    std::optional<Magnifier::Frame> m_frame;
};
