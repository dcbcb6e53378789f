#pragma once

#include "imaging/CaptureToFile.h"
#include "imaging/ImageSlots.h"
#include "imaging/ViewerLayout.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QShortcut;
class QSlider;
class QTimer;
class BackgroundJob;
class LiveVideo;
class MainView;
class PictureBox;
class Session;
class SourceChooser;

// The image window "图片": brings pictures into the four slots of the report in hand,
// captured from a picture source or loaded from files, and shows the selected slot's
// picture at full size with a magnifier. With a video source chosen the main view
// shows its live picture, and a capture (also by the capture key, from a foot pedal,
// say) keeps the newest frame. A top-level window of its own; its opening steps run
// once, when it is created.
class ImageWindow final : public QWidget
{
    Q_OBJECT
public:
    ImageWindow(Session& session, QWidget* parent);
    ~ImageWindow() override;

    MainView* mainView() const { return m_mainView; }
    // The slot whose box carries the frame; 0 when none does.
    int framedSlot() const { return m_framedSlot; }
    bool isCapturing() const;
    // A picture file made outside the window (an adjusted picture saved as a new one)
    // fills the selected slot: its path, thumbnail and the main view, as a capture does.
    void fillSelectedSlot(const QString& path, const QImage& picture);
    // The sources the chooser lists and captures use from now on, in place of the
    // devices of this computer (a test pattern tried without a capture card); only
    // while no capture or search runs.
    void useCaptureSource(std::unique_ptr<CaptureSource> source);
    bool isLive() const { return m_live != nullptr; }
    // A video device is being started for the live picture ("正在打开视频设备…").
    bool isOpeningLive() const { return m_openingLive; }

signals:
    // Text for the main window's status line.
    void statusTextChanged(const QString& text);
    // "图片属性": the adjustment dialog is asked for.
    void adjustmentAsked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QPushButton* addButton(const QString& name, const QString& caption, const QRect& twips);
    void open();
    // The four slots drawn afresh from the exam in hand, slot 1 selected.
    void showExamPictures();
    // Another exam in hand: its pictures take the slots.
    void examReplaced();

    void chooseSource();
    void capture();
    void finishCapture();
    void setCapturing(bool capturing);
    const std::shared_ptr<CaptureSource>& source();
    void updateCaptureKey();

    // The live picture of the chosen source, when it is a video device. Devices start
    // and stop off the window's thread; a start superseded meanwhile is let go.
    void startLiveView();
    void liveViewOpened(int generation, const Result<std::shared_ptr<LiveVideo>>& live);
    void setOpeningLive(bool opening);
    // The playing picture, no longer listened to (null when none plays).
    std::shared_ptr<LiveVideo> detachLiveView();
    void stopLiveView();
    void showLiveFrame(int generation);
    void loseLiveView(int generation, const QString& reason);

    void loadFromFile();
    void selectSlot(int slot);
    void clearSelectedSlot();
    void clearAllSlots();
    // The picture of an existing file, decoded down to `target` when given; a file that
    // holds no readable picture is reported.
    QImage readPicture(const QString& path, const QSize& target = {}) const;
    void showSlotPicture(int slot);
    void frameSlot(int slot);
    void drawThumbnail(int slot, const QImage& picture);
    void showInMainView(const QImage& picture);
    void refreshWorkingCopy();

    void layOut();
    void updateScrollRanges();
    void setMagnifierOn(bool on);
    void resizeMagnifier(int scale);
    void keepMagnifierInTheCorner();
    void followPointer(const QPointF& twips);
    void magnifyAt(const QPointF& centre);

    Session& m_session;
    ImageSlots m_slots;
    ViewerLayout m_layout;
    int m_framedSlot = 0;
    QPoint m_lastPoint; // twips, where the frame was last placed

    // Declared before the jobs: a job still running is stopped before the source goes.
    // Shared with a device start still running when the window closes.
    std::shared_ptr<CaptureSource> m_source;
    std::unique_ptr<BackgroundJob> m_captureJob;
    std::unique_ptr<BackgroundJob> m_searchJob;
    Result<CapturedPicture> m_captured;
    Result<QList<CaptureDevice>> m_devices;
    int m_captureSlot = 1; // 0: the capture's exam is no longer in hand
    QPointer<SourceChooser> m_chooser;
    std::shared_ptr<LiveVideo> m_live;
    int m_liveGeneration = 0; // news from a live picture already replaced is ignored
    bool m_openingLive = false;
    QLabel* m_liveState = nullptr;
    QShortcut* m_captureKey = nullptr;
    QTimer* m_holdCaptured = nullptr; // the frame just captured stays a moment in the view

    QPushButton* m_chooseSource = nullptr;
    QPushButton* m_capture = nullptr;
    QPushButton* m_load = nullptr;
    std::array<PictureBox*, ImageSlots::kCount> m_boxes{};
    QPushButton* m_clearAll = nullptr;
    QPushButton* m_clearSelected = nullptr;
    QPushButton* m_magnifier = nullptr;
    QPushButton* m_invert = nullptr;
    QPushButton* m_close = nullptr;
    QSlider* m_magnification = nullptr;
    QSlider* m_windowScale = nullptr;
    QCheckBox* m_realTime = nullptr;
    QPushButton* m_properties = nullptr;
    QFrame* m_screen = nullptr;
    MainView* m_mainView = nullptr;
    PictureBox* m_magnifierView = nullptr;
    QScrollBar* m_horizontal = nullptr;
    QScrollBar* m_vertical = nullptr;
    QFrame* m_capturePanel = nullptr;
    QProgressBar* m_captureProgress = nullptr;
};
