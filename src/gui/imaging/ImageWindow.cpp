/*
 * The "图片" window of an exam: a column of slot thumbnails, a main view in a scrollable frame with
 * a magnifier beside it, and commands to capture, load and clear pictures. The slots' files are
 * read when the window opens and whenever another exam comes into hand. Captures run as a
 * background job on the device stored in the settings and file their result into the slot that was
 * selected when they started. When the device delivers a live picture, that picture owns the main
 * view; opening and closing it run in the background, and a generation counter makes news from a
 * detached or outdated picture count for nothing. Each change to the slots or the main view ends
 * by asking the session's working-copy refresh, when one is set, to refresh.
 */
#include "imaging/ImageWindow.h"

#include "common/PictureBox.h"
#include "common/Twips.h"
#include "imaging/CaptureFiles.h"
#include "imaging/CaptureOptions.h"
#include "imaging/CaptureSources.h"
#include "imaging/LiveVideo.h"
#include "imaging/Magnifier.h"
#include "imaging/MainView.h"
#include "imaging/SaneCaptureSource.h"
#include "imaging/SourceChooser.h"
#include "imaging/WorkingCopyRefresh.h"
#include "render/PictureCheck.h"
#include "shared/BackgroundJob.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "shell/DatabasePaths.h"
#include "store/SettingsStore.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace
{
// One step scrolls 100 twips, and the bars' values are twips too.
constexpr int kScrollStep = 100; // twips, small and large step alike
constexpr int kFrameWidth = 4;   // pixels, the window's drawing width
// For this many milliseconds after a capture, the captured frame stays in the main view instead of
// new live frames.
constexpr int kCapturedFrameHoldMs = 700;

QRect pixels(const QRectF& twips)
{
    // Each of the four values is converted on its own.
    return QRect(twipsToPixels(twips.left()), twipsToPixels(twips.top()), twipsToPixels(twips.width()),
                 twipsToPixels(twips.height()));
}

void place(QWidget* widget, const QRectF& twips)
{
    widget->setGeometry(pixels(twips));
}

QSize pixelSize(const QSizeF& twips)
{
    return QSize(twipsToPixels(twips.width()), twipsToPixels(twips.height()));
}

// The picture on the magnifier toggle: a magnifying glass.
QIcon magnifierIcon()
{
    QPixmap picture(40, 40);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
    // The handle runs from (25,25) to (37,37); the lens rim drawn next at centre (16,16) with
    // radius 12 reaches about (24.5,24.5) on that diagonal, so the handle starts right at the rim.
    painter.drawLine(QPointF(25, 25), QPointF(37, 37));
    painter.setPen(QPen(QColor(40, 40, 40), 3));
    painter.setBrush(QColor(200, 230, 255));
    painter.drawEllipse(QPointF(16, 16), 12, 12);
    return QIcon(picture);
}

// Used both as a filter entry and as the selected filter, so the two strings always match.
const QString kFileFilterBmp = QStringLiteral("位图文件(*.BMP *.bmp)");

// Closing a device waits for GStreamer's threads: done off the window's thread.
void closeInBackground(QObject* window, std::shared_ptr<LiveVideo> live)
{
    // The shared pointer lives in the job's lambda, so the device object outlives the window's
    // hold on it until close returns. The result is ignored.
    runInBackground(
        window,
        [live = std::move(live)](BackgroundJob&) {
            live->close();
            return true;
        },
        [](bool) {});
}
} // namespace

ImageWindow::ImageWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session), m_slots(session),
      m_captureJob(std::make_unique<BackgroundJob>()), m_searchJob(std::make_unique<BackgroundJob>())
{
    setObjectName(QStringLiteral("viewform"));
    setWindowTitle(QStringLiteral("图片"));
    setAttribute(Qt::WA_DeleteOnClose);
    // buildControls connects the cancel button to m_captureJob, so both jobs are already created
    // in the initializer list.
    buildControls();
    connect(m_captureJob.get(), &BackgroundJob::progressChanged, this, [this](int percent) {
        // A negative percent turns the bar into a busy indicator (range 0 to 0); any other percent
        // is shown on a 0 to 100 scale.
        m_captureProgress->setRange(0, percent < 0 ? 0 : 100);
        m_captureProgress->setValue(qMax(percent, 0));
    });
    connect(m_captureJob.get(), &BackgroundJob::finished, this, &ImageWindow::finishCapture);
    connect(m_searchJob.get(), &BackgroundJob::finished, this, [this] {
        // The devices found go to the chooser set by chooseSource, if there is one.
        if (m_chooser)
            m_chooser->showDevices(m_devices);
    });
    connect(&session.exam(), &ExamInHand::replaced, this, &ImageWindow::examReplaced);
    // The restored size; the window opens maximised.
    resize(pixelSize(QSizeF(9600, 6800)));
    // Runs after the connections, so the first pictures and the live view are handled like any
    // later ones.
    open();
}

ImageWindow::~ImageWindow()
{
    // Detaches the live picture and closes it in the background before the jobs are stopped.
    stopLiveView();
    // Stop and wait for the work before the source it uses goes.
    m_captureJob.reset();
    m_searchJob.reset();
}

QPushButton* ImageWindow::addButton(const QString& name, const QString& caption, const QRect& twips)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    // None of the window's buttons becomes a default button that Enter would press.
    button->setAutoDefault(false);
    place(button, twips);
    return button;
}

void ImageWindow::buildControls()
{
    m_chooseSource =
        addButton(QStringLiteral("CmdSelectTawin"), QStringLiteral("Twain源..."), {60, 60, 1080, 360});
    m_capture = addButton(QStringLiteral("CommandCap"), QStringLiteral("采\u3000集"), {60, 450, 1080, 360});
    m_load = addButton(QStringLiteral("CmdLoadPicture"), QStringLiteral("载\u3000入"), {60, 840, 1080, 360});
    for (int slot = 1; slot <= ImageSlots::kCount; ++slot) {
        auto* box = new PictureBox(pixelSize(QSizeF(960, 720)), Qt::black, this);
        box->setObjectName(QStringLiteral("Picture%1").arg(slot));
        box->setAccessibleName(QStringLiteral("图片%1").arg(slot));
        // Boxes of 960 by 720 twips, one under another: slot n has its top at 1260 + (n - 1) * 795
        // twips, so slot 2 starts at 2055. The event filter turns a click on a box into selecting
        // its slot.
        box->move(twipsToPixels(120), twipsToPixels(1260 + (slot - 1) * 795));
        box->installEventFilter(this);
        m_boxes[size_t(slot - 1)] = box;
    }
    m_clearAll =
        addButton(QStringLiteral("CmdClearAllPic"), QStringLiteral("全部清除"), {45, 4440, 1080, 360});
    m_clearSelected =
        addButton(QStringLiteral("CmdClearSelectPic"), QStringLiteral("选择清除"), {45, 4845, 1080, 360});
    m_magnifier = addButton(QStringLiteral("ChkF"), QString(), {45, 5250, 1080, 870});
    m_magnifier->setCheckable(true);
    m_magnifier->setIcon(magnifierIcon());
    m_magnifier->setIconSize(QSize(40, 40));
    m_magnifier->setAccessibleName(QStringLiteral("放大镜"));
    m_magnifier->setToolTip(QStringLiteral("放大镜"));
    // Enabled again once a picture is shown: by a live start, a capture, a load or filling the
    // selected slot.
    m_magnifier->setEnabled(false);
    m_invert = addButton(QStringLiteral("Invert"), QStringLiteral("反  转"), {45, 6165, 1080, 405});
    m_close = addButton(QStringLiteral("CommandShut"), QStringLiteral("关闭"), {45, 6600, 1080, 360});

    const auto addLabel = [this](const QString& name, const QString& caption, const QPointF& at) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(name);
        label->adjustSize();
        label->move(twipsToPixels(at.x()), twipsToPixels(at.y()));
    };
    const auto addSlider = [this](const QString& name, const QRectF& twips) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(name);
        slider->setRange(1, 4);
        slider->setValue(1);
        slider->setSingleStep(1);
        // The page step is larger than the 1 to 4 range, so a click on the trough goes straight to
        // an end: 1 + 5 is clamped to 4.
        slider->setPageStep(5);
        slider->setTickPosition(QSlider::TicksBelow);
        place(slider, twips);
        return slider;
    };
    addLabel(QStringLiteral("Label1"), QStringLiteral("图像放大倍率"), {1350, 150});
    m_magnification = addSlider(QStringLiteral("Slider1"), {2565, 75, 960, 330});
    addLabel(QStringLiteral("Label2"), QStringLiteral("放大窗口缩放倍率"), {3735, 150});
    m_windowScale = addSlider(QStringLiteral("Slider2"), {5250, 75, 960, 330});
    m_realTime = new QCheckBox(QStringLiteral("实时放大"), this);
    m_realTime->setObjectName(QStringLiteral("ChkFM"));
    m_realTime->adjustSize();
    m_realTime->move(twipsToPixels(6375), twipsToPixels(120));
    m_properties = addButton(QStringLiteral("Cmdshuxing"), QStringLiteral("图片属性"), {7680, 60, 1080, 360});

    m_screen = new QFrame(this);
    m_screen->setObjectName(QStringLiteral("PicScreen"));
    m_screen->setAutoFillBackground(true);
    QPalette screenColours = m_screen->palette();
    screenColours.setColor(QPalette::Window, palette().color(QPalette::WindowText)); // the menu-text colour
    m_screen->setPalette(screenColours);
    place(m_screen, {1200, 465, 7965, 5610});
    // The main view is a child of the frame and scrolls by being moved to negative offsets inside
    // it.
    m_mainView = new MainView(m_screen);
    // Also a child of the frame and created after the main view, so it lies above it; it is sized
    // for scale 1, the window-scale slider's first value.
    m_magnifierView = new PictureBox(pixelSize(Magnifier::windowSize(1)), Qt::black, m_screen);
    m_magnifierView->setObjectName(QStringLiteral("Picview"));
    m_magnifierView->setCursor(Qt::ForbiddenCursor);
    m_magnifierView->hide();

    m_horizontal = new QScrollBar(Qt::Horizontal, this);
    m_horizontal->setObjectName(QStringLiteral("Hs"));
    m_vertical = new QScrollBar(Qt::Vertical, this);
    m_vertical->setObjectName(QStringLiteral("Sx"));
    for (QScrollBar* bar : {m_horizontal, m_vertical}) {
        bar->setRange(0, 0);
        bar->setSingleStep(kScrollStep);
        bar->setPageStep(kScrollStep);
        // The bars count twips: a horizontal value of 300 moves the view left by the pixel width
        // of 300 twips.
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            m_mainView->move(-twipsToPixels(m_horizontal->value()), -twipsToPixels(m_vertical->value()));
        });
    }

    // Shown only while capturing; layOut centres it over the frame.
    m_capturePanel = new QFrame(this);
    m_capturePanel->setObjectName(QStringLiteral("CapturePanel"));
    m_capturePanel->setFrameShape(QFrame::StyledPanel);
    m_capturePanel->setAutoFillBackground(true);
    auto* panelLayout = new QVBoxLayout(m_capturePanel);
    panelLayout->addWidget(new QLabel(QStringLiteral("正在采集图像……")));
    m_captureProgress = new QProgressBar;
    m_captureProgress->setObjectName(QStringLiteral("CaptureProgress"));
    panelLayout->addWidget(m_captureProgress);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("CmdCancelCapture"));
    cancel->setAutoDefault(false);
    panelLayout->addWidget(cancel, 0, Qt::AlignRight);
    m_capturePanel->resize(twipsToPixels(4200), m_capturePanel->sizeHint().height());
    m_capturePanel->hide();

    m_liveState = new QLabel(QStringLiteral("正在打开视频设备…"), this);
    m_liveState->setObjectName(QStringLiteral("LiveViewState"));
    m_liveState->setAutoFillBackground(true);
    m_liveState->setMargin(twipsToPixels(120));
    m_liveState->adjustSize();
    m_liveState->hide();

    m_captureKey = new QShortcut(this);
    m_captureKey->setObjectName(QStringLiteral("CaptureKey"));
    // The key is read from the capture options in updateCaptureKey and fires only while this
    // window is active.
    m_captureKey->setContext(Qt::WindowShortcut);
    m_captureKey->setAutoRepeat(false); // a pedal held down captures once
    m_holdCaptured = new QTimer(this);
    m_holdCaptured->setSingleShot(true);
    // Started after a capture with a live picture; showLiveFrame drops frames until it runs out.
    m_holdCaptured->setInterval(kCapturedFrameHoldMs);

    connect(m_captureKey, &QShortcut::activated, this, &ImageWindow::capture);
    connect(m_chooseSource, &QPushButton::clicked, this, &ImageWindow::chooseSource);
    connect(m_capture, &QPushButton::clicked, this, &ImageWindow::capture);
    // Only asks the job to stop; finishCapture still runs when the job finishes.
    connect(cancel, &QPushButton::clicked, m_captureJob.get(), &BackgroundJob::cancel);
    connect(m_load, &QPushButton::clicked, this, &ImageWindow::loadFromFile);
    connect(m_clearAll, &QPushButton::clicked, this, &ImageWindow::clearAllSlots);
    connect(m_clearSelected, &QPushButton::clicked, this, &ImageWindow::clearSelectedSlot);
    connect(m_magnifier, &QPushButton::toggled, this, &ImageWindow::setMagnifierOn);
    connect(m_windowScale, &QSlider::valueChanged, this, &ImageWindow::resizeMagnifier);
    connect(m_invert, &QPushButton::clicked, m_mainView, &MainView::toggleShownInversion);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // The properties button is only passed on as the adjustmentAsked signal.
    connect(m_properties, &QPushButton::clicked, this, &ImageWindow::adjustmentAsked);
    connect(m_mainView, &MainView::pointerMoved, this, &ImageWindow::followPointer);
    connect(m_mainView, &MainView::clicked, this, [this] {
        // With real-time magnifying off, a click magnifies the last point remembered by
        // followPointer; with it on, followPointer already magnifies on every move.
        if (m_magnifier->isChecked() && !m_realTime->isChecked())
            magnifyAt(m_lastPoint);
    });
    connect(m_mainView, &MainView::doubleClicked, m_mainView, &MainView::invertDrawing);
}

void ImageWindow::open()
{
    // The slots' pictures come first; a live picture that opens later takes over the main view.
    showExamPictures();
    updateCaptureKey();
    startLiveView();
}

void ImageWindow::showExamPictures()
{
    // Each (re)load starts with slot 1 selected and framed, and with empty boxes and an empty
    // view, so a missing file leaves its box blank.
    m_slots.select(1);
    frameSlot(1);
    for (PictureBox* box : m_boxes)
        box->clear();
    showInMainView(QImage());
    for (int slot = 1; slot <= ImageSlots::kCount; ++slot) {
        const QString path = m_slots.file(slot);
        // A missing file is reported and its slot left empty on screen.
        if (!fileExistsOrWarn(path, m_session.dialogs()))
            continue;
        // Slot 1 is also shown at full size; the others are decoded down to their boxes.
        const QImage picture = readPicture(path, slot == 1 ? QSize() : m_boxes[size_t(slot - 1)]->size());
        if (slot == 1)
            showInMainView(picture);
        drawThumbnail(slot, picture);
    }
    // Refreshed once after all slots are read rather than once per slot.
    refreshWorkingCopy();
}

void ImageWindow::examReplaced()
{
    // A capture still running was for the exam that left: its picture goes to no one.
    if (isCapturing()) {
        // Slot 0 marks the capture's picture as unwanted: finishCapture returns early once the job
        // ends.
        m_captureSlot = 0;
        m_captureJob->cancel();
    }
    // Turned off because the magnified part belonged to the exam that left.
    m_magnifier->setChecked(false);
    showExamPictures();
}

void ImageWindow::refreshWorkingCopy()
{
    if (WorkingCopyRefresh* refresh = m_session.workingCopyRefresh)
        refresh->refreshWorkingCopy();
}

const std::shared_ptr<CaptureSource>& ImageWindow::source()
{
    // Made on first use: one CaptureSources combining the SANE scanner source and the video
    // source. The shared pointer lets a live start running in the background keep it alive.
    if (!m_source)
        m_source = std::make_shared<CaptureSources>(std::make_unique<SaneCaptureSource>(),
                                                    std::make_unique<VideoCaptureSource>());
    return m_source;
}

void ImageWindow::useCaptureSource(std::unique_ptr<CaptureSource> source)
{
    // Capture and device search hold raw pointers to the current source, so neither may run while
    // it is replaced.
    Q_ASSERT(!isCapturing() && !m_searchJob->isRunning());
    const bool wasLive = isLive();
    stopLiveView();
    // stopLiveView comes first, because showSlotPicture does nothing while a live picture is set.
    if (wasLive)
        showSlotPicture(m_slots.selected());
    m_source = std::move(source);
}

void ImageWindow::updateCaptureKey()
{
    m_captureKey->setKey(CaptureOptions::captureKey(m_session.settings()));
}

void ImageWindow::startLiveView()
{
    const QString device = m_session.settings().read(SettingsKeys::CaptureSource);
    // Detaching raises the generation, so anything the earlier picture, or a start still running,
    // reports is ignored from now on.
    const std::shared_ptr<LiveVideo> previous = detachLiveView();
    if (previous)
        showSlotPicture(m_slots.selected());
    // With no device stored, or a device without a live picture, the earlier picture is only
    // closed and nothing opens.
    if (device.isEmpty() || !source()->hasLivePicture(device)) {
        if (previous)
            closeInBackground(this, previous);
        return;
    }
    setOpeningLive(true);
    // Read after detaching; any later detach raises the counter, which marks this start's result
    // as outdated.
    const int generation = m_liveGeneration;
    // The picture playing until now is closed first: a device plays for one reader at a time.
    runInBackground(
        this,
        [from = source(), device, previous](BackgroundJob&) {
            if (previous)
                previous->close();
            return from->startLive(device);
        },
        [this, generation](const Result<std::shared_ptr<LiveVideo>>& live) {
            liveViewOpened(generation, live);
        });
}

void ImageWindow::liveViewOpened(int generation, const Result<std::shared_ptr<LiveVideo>>& live)
{
    // An outdated start: a picture it managed to open is closed in the background rather than
    // kept.
    if (generation != m_liveGeneration) {
        if (live && *live)
            closeInBackground(this, *live);
        return;
    }
    setOpeningLive(false);
    if (!live) {
        // \r breaks the message; the window stays usable with still pictures.
        m_session.dialogs().warn(live.error() + QStringLiteral("\r实时画面没有打开。"));
        return;
    }
    if (!*live)
        return; // a still-picture device
    m_live = *live;
    // GStreamer's threads only post the news; the frame is taken here, the newest one.
    m_live->listen({[this, generation] {
                        // Both callbacks only queue work onto the window's thread, where the
                        // generation is checked again.
                        QMetaObject::invokeMethod(
                            this, [this, generation] { showLiveFrame(generation); }, Qt::QueuedConnection);
                    },
                    [this, generation](const QString& reason) {
                        QMetaObject::invokeMethod(
                            this, [this, generation, reason] { loseLiveView(generation, reason); },
                            Qt::QueuedConnection);
                    }});
    // Live frames can be magnified, so the toggle is enabled even while no slot has a picture.
    m_magnifier->setEnabled(true);
}

void ImageWindow::setOpeningLive(bool opening)
{
    m_openingLive = opening;
    // Capture stays disabled while a live picture is opening and while a capture runs.
    m_capture->setEnabled(!opening && !isCapturing());
    m_liveState->setVisible(opening);
    // Raised so the label shows over the frame and the main view.
    m_liveState->raise();
}

std::shared_ptr<LiveVideo> ImageWindow::detachLiveView()
{
    // News from the picture let go here, or from a start still running, is ignored.
    ++m_liveGeneration;
    setOpeningLive(false);
    if (m_live)
        m_live->listen({});
    return std::move(m_live);
}

void ImageWindow::stopLiveView()
{
    if (std::shared_ptr<LiveVideo> live = detachLiveView())
        closeInBackground(this, std::move(live));
}

void ImageWindow::showLiveFrame(int generation)
{
    if (generation != m_liveGeneration || !m_live)
        return;
    // The newest frame is taken even while frozen, so frames arriving during a capture are
    // dropped, not shown later.
    const LiveVideo::Frame frame = m_live->takeNewest();
    // Frozen while a capture takes the newest frame, and a moment after it.
    if (isCapturing() || m_holdCaptured->isActive() || frame.picture.isNull())
        return;
    const QSize before = m_mainView->size();
    m_mainView->showLiveFrame(frame.picture);
    // Scroll ranges are recomputed only when the frame size changed, not for each frame.
    if (m_mainView->size() != before)
        updateScrollRanges();
}

void ImageWindow::loseLiveView(int generation, const QString& reason)
{
    if (generation != m_liveGeneration)
        return;
    // Stopped first, since showSlotPicture does nothing while m_live is set.
    stopLiveView();
    showSlotPicture(m_slots.selected());
    const QString device = m_session.settings().read(SettingsKeys::CaptureSource);
    m_session.dialogs().warn(
        QStringLiteral("视频源“%1”的画面中断了：%2。\r实时画面已经停止，已采集的图片都还在。"
                       "\r请检查视频线和采集设备，然后点击“Twain源...”重新选择图像源。")
            .arg(device, reason));
}

void ImageWindow::chooseSource()
{
    // The chooser starts on the stored device and deletes itself when closed.
    auto* chooser = new SourceChooser(m_session.settings().read(SettingsKeys::CaptureSource), this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    m_chooser = chooser;
    connect(chooser, &QDialog::accepted, this, [this, chooser] {
        const QString device = chooser->chosenDevice();
        if (device.isEmpty())
            return;
        // A failed store is reported, and the live view is then restarted anyway.
        if (const Result<> stored = m_session.settings().write(SettingsKeys::CaptureSource, device); !stored)
            m_session.dialogs().warn(QStringLiteral("设置没有保存成功：\r") + stored.error());
        startLiveView();
    });
    // open() returns at once, so the device search below runs while the chooser is on screen.
    chooser->open();
    // A search still running from an earlier chooser fills this one when it is done.
    CaptureSource* devices = source().get();
    // The list is filled in the background and handed to the chooser by the search job's finished
    // connection.
    m_searchJob->start([this, devices](BackgroundJob&) { m_devices = devices->devices(); });
}

void ImageWindow::capture()
{
    // Any press during a running capture is ignored; a pedal cannot start a second one.
    if (isCapturing())
        return;
    if (m_openingLive) {
        emit statusTextChanged(QStringLiteral("正在打开视频设备，请稍候再采集"));
        return;
    }
    const SettingsStore& settings = m_session.settings();
    // The file is named by the moment the button was pressed.
    const CaptureRequest request{settings.read(SettingsKeys::CaptureSource),
                                 settings.read(SettingsKeys::ImageFolder),
                                 CaptureFiles::baseName(m_session.clock().now())};
    // An empty device means none was ever chosen.
    if (request.device.isEmpty()) {
        m_session.dialogs().warn(
            QStringLiteral("还没有选择图像源。请先点击“Twain源...”选择采集图片用的设备。"));
        return;
    }
    // Nothing is acquired that could not be kept.
    if (const Result<> folder = CaptureFiles::checkFolder(request.folder); !folder) {
        m_session.dialogs().warn(folder.error());
        return;
    }
    // The target slot is fixed now; selectSlot refuses to change the selection while the capture
    // runs.
    m_captureSlot = m_slots.selected();
    CaptureSource* from = source().get();
    // Controls are disabled and the panel shown before the job starts, so no other command can
    // reach the source meanwhile.
    setCapturing(true);
    m_captureJob->start([this, from, request](BackgroundJob& job) {
        // Progress goes through the job to the panel's bar; the cancel flag lets captureToFile
        // stop early.
        m_captured = captureToFile(
            *from, request, [&job](int percent) { job.reportProgress(percent); }, job.cancelRequested());
    });
}

void ImageWindow::finishCapture()
{
    setCapturing(false);
    // Its exam left while it ran; a file already written stays in the image folder.
    if (m_captureSlot == 0)
        return;
    // A failed or cancelled capture leaves the slot as it was and shows the error.
    if (!m_captured) {
        m_session.dialogs().warn(m_captured.error());
        return;
    }
    const CapturedPicture captured = std::move(*m_captured);
    // Reset right after the move, so the result holds no picture between captures.
    m_captured = CapturedPicture{};
    m_slots.fill(m_captureSlot, captured.path);
    drawThumbnail(m_captureSlot, captured.picture);
    // With a live picture the main view takes the captured frame directly and stays frozen on it
    // for kCapturedFrameHoldMs; otherwise it is shown as a still picture.
    if (m_live) {
        m_mainView->showLiveFrame(captured.picture);
        m_holdCaptured->start();
    } else {
        showInMainView(captured.picture);
    }
    m_magnifier->setEnabled(true);
    refreshWorkingCopy();
    // With the option on, the next empty slot after the one just filled is selected; a zero result
    // leaves the selection alone.
    if (CaptureOptions::selectsNextEmptySlot(m_session.settings()))
        if (const int next = m_slots.nextEmpty(m_captureSlot))
            selectSlot(next);
    // A video source whose picture was lost plays again once it delivers.
    if (!m_live && !m_openingLive)
        startLiveView();
}

void ImageWindow::fillSelectedSlot(const QString& path, const QImage& picture)
{
    const int slot = m_slots.selected();
    // Fills the slot in the same order as a load: file, thumbnail, view, title and status line,
    // then the working copy.
    m_slots.fill(slot, path);
    drawThumbnail(slot, picture);
    showInMainView(picture);
    const QString caption = ImageSlots::caption(path);
    setWindowTitle(caption);
    emit statusTextChanged(caption);
    m_magnifier->setEnabled(true);
    refreshWorkingCopy();
}

bool ImageWindow::isCapturing() const
{
    return m_captureJob->isRunning();
}

void ImageWindow::setCapturing(bool capturing)
{
    // Choosing, capturing, loading and clearing are all locked while capturing.
    for (QWidget* control : {static_cast<QWidget*>(m_chooseSource), static_cast<QWidget*>(m_capture),
                             static_cast<QWidget*>(m_load), static_cast<QWidget*>(m_clearAll),
                             static_cast<QWidget*>(m_clearSelected)})
        control->setEnabled(!capturing);
    // Back to a busy indicator until the job reports its first percent.
    m_captureProgress->setRange(0, 0);
    m_capturePanel->setVisible(capturing);
    m_capturePanel->raise();
}

void ImageWindow::loadFromFile()
{
    UserDialogs::FileRequest request;
    request.title = QStringLiteral("打开图片文件");
    request.filter = QStringLiteral("所有文件 (*.*);;") + kFileFilterBmp +
                     QStringLiteral(";;JPEG图片(*.JPG *.jpg *.JPEG *.jpeg)");
    request.selectedFilter = kFileFilterBmp;
    request.startPath = m_session.settings().read(SettingsKeys::ImageFolder);
    const QString path = m_session.dialogs().openFileName(request);
    // A cancelled dialog empties the view and the title and turns the magnifier off, but the
    // selected slot keeps its file.
    if (path.isEmpty()) {
        setWindowTitle(ImageSlots::caption(QString()));
        showInMainView(QImage());
        m_magnifier->setChecked(false);
        m_magnifier->setEnabled(false);
        refreshWorkingCopy();
        return;
    }
    const Result<QImage> picture = loadWholePicture(path);
    if (!picture) {
        // The slot and the view keep what they had.
        m_session.dialogs().warn(QStringLiteral("无法载入图片：") + path + QChar(13) + picture.error() +
                                 QStringLiteral("（可以载入完整的 BMP、JPEG 和 PNG 图片）。"));
        return;
    }
    setWindowTitle(ImageSlots::caption(path));
    showInMainView(*picture);
    m_magnifier->setEnabled(true);
    const int slot = m_slots.selected();
    // The thumbnail is drawn before the slot records the file, then the working copy follows both.
    drawThumbnail(slot, *picture);
    m_slots.fill(slot, path);
    refreshWorkingCopy();
}

QImage ImageWindow::readPicture(const QString& path, const QSize& target) const
{
    // An empty target size reads the picture at full size; a failure is reported and gives a null
    // image.
    const Result<QImage> picture = loadWholePicture(path, target);
    if (!picture)
        m_session.dialogs().warn(path + QChar(13) + picture.error() + QStringLiteral("，无法显示。"));
    return picture.value_or(QImage());
}

void ImageWindow::showSlotPicture(int slot)
{
    // The live picture owns the main view, so a slot's picture is not shown over it.
    if (m_live)
        return;
    const QString path = m_slots.file(slot);
    showInMainView(fileExistsOrWarn(path, m_session.dialogs()) ? readPicture(path) : QImage());
}

void ImageWindow::selectSlot(int slot)
{
    // The selection stays on the slot the running capture will fill.
    if (isCapturing())
        return;
    m_magnifier->setChecked(false);
    m_slots.select(slot);
    showSlotPicture(slot);
    frameSlot(slot);
    const QString caption = ImageSlots::caption(m_slots.path(slot));
    setWindowTitle(caption);
    emit statusTextChanged(caption);
    refreshWorkingCopy();
}

void ImageWindow::clearSelectedSlot()
{
    // Slot 0 means no box is framed: paintEvent then draws nothing.
    frameSlot(0);
    const int slot = m_slots.selected();
    m_slots.clearSelected();
    showInMainView(QImage());
    // The slot selected before clearing is the one whose box is emptied.
    m_boxes[size_t(slot - 1)]->clear();
    refreshWorkingCopy();
}

void ImageWindow::clearAllSlots()
{
    m_slots.clearAll();
    // The frame returns to slot 1.
    frameSlot(1);
    showInMainView(QImage());
    for (PictureBox* box : m_boxes)
        box->clear();
    refreshWorkingCopy();
}

void ImageWindow::frameSlot(int slot)
{
    m_framedSlot = slot;
    update();
}

void ImageWindow::drawThumbnail(int slot, const QImage& picture)
{
    PictureBox* box = m_boxes[size_t(slot - 1)];
    // A null picture leaves the box as it was.
    if (picture.isNull())
        return;
    QPainter painter(&box->image());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled into the box's whole image, without keeping the picture's proportions.
    painter.drawImage(box->image().rect(), picture);
    box->update();
}

void ImageWindow::showInMainView(const QImage& picture)
{
    // While a live picture plays it owns the main view; the boxes show what was kept.
    if (m_live)
        return;
    m_mainView->setPicture(picture);
    updateScrollRanges();
}

void ImageWindow::paintEvent(QPaintEvent*)
{
    if (m_framedSlot == 0)
        return;
    QPainter painter(this);
    painter.setPen(QPen(QColor(0, 0, 255), kFrameWidth));
    // The frame is drawn on the window around the box; with a pen 4 pixels wide centred on the
    // edge, 2 pixels lie outside the box.
    painter.drawRect(QRectF(m_boxes[size_t(m_framedSlot - 1)]->geometry()));
}

bool ImageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int slot = 1; slot <= ImageSlots::kCount; ++slot) {
            // A left-button release on a box selects that slot and is consumed; other events go on
            // as usual.
            if (watched == m_boxes[size_t(slot - 1)]) {
                selectSlot(slot);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ImageWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void ImageWindow::layOut()
{
    // A minimized window keeps its last layout.
    if (isMinimized())
        return;
    const double pixelsPerTwip = MainView::pixelsPerTwip();
    const QSize outer = frameGeometry().size();
    // The lowest window height in twips, rounded up to whole pixels.
    const int lowest = int(std::ceil(ViewerLayout::kMinimumWindowHeight * pixelsPerTwip));
    if (outer.height() < lowest) {
        // The resize this causes lays the window out.
        resize(width(), lowest - (outer.height() - height()));
        return;
    }
    // The layout is computed in twips from the outer size of the window.
    m_layout = ViewerLayout::forWindow(QSizeF(outer) / pixelsPerTwip);
    place(m_screen, m_layout.screen);
    keepMagnifierInTheCorner();
    place(m_horizontal, m_layout.horizontalBar);
    place(m_vertical, m_layout.verticalBar);
    m_close->move(m_close->x(), twipsToPixels(m_layout.closeButtonTop));
    updateScrollRanges();
    const QRect screen = m_screen->geometry();
    // The capture panel and the live-state label stay centred over the frame.
    m_capturePanel->move(screen.center() - m_capturePanel->rect().center());
    m_liveState->move(screen.center() - m_liveState->rect().center());
}

void ImageWindow::updateScrollRanges()
{
    const QSizeF picture = m_mainView->sizeInTwips();
    const int horizontal = scrollMaximum(picture.width(), m_layout.screen.width());
    const int vertical = scrollMaximum(picture.height(), m_layout.screen.height());
    // A picture smaller than the frame does not scroll.
    m_horizontal->setRange(0, qMax(horizontal, 0));
    m_vertical->setRange(0, qMax(vertical, 0));
    m_horizontal->setEnabled(horizontal > 0);
    m_vertical->setEnabled(vertical > 0);
}

void ImageWindow::setMagnifierOn(bool on)
{
    m_magnifierView->setVisible(on);
    // The frame drawn on the main view marks the region being magnified.
    m_mainView->setFrameVisible(on);
    if (!on)
        m_mainView->unsetCursor();
}

void ImageWindow::resizeMagnifier(int scale)
{
    // The slider's 1 to 4 picks the magnifier window's size.
    m_magnifierView->resizePicture(pixelSize(Magnifier::windowSize(scale)));
    keepMagnifierInTheCorner();
}

void ImageWindow::keepMagnifierInTheCorner()
{
    // Right-aligned in the frame; wider than the frame, it is clipped on the left.
    m_magnifierView->move(m_screen->width() - m_magnifierView->width(), 0);
}

void ImageWindow::followPointer(const QPointF& twips)
{
    if (!m_magnifier->isChecked()) {
        m_mainView->unsetCursor();
        return;
    }
    m_mainView->setCursor(Qt::CrossCursor);
    const std::optional<Magnifier::Frame> frame =
        Magnifier::frameAt(twips, m_magnification->value(), m_mainView->sizeInTwips());
    // Outside a valid frame, neither the frame nor the remembered point moves.
    if (!frame)
        return;
    m_mainView->moveFrame(*frame);
    // Remembered here, so that a click without real-time magnifying enlarges this point.
    m_lastPoint = Magnifier::rememberedPoint(twips);
    if (m_realTime->isChecked())
        magnifyAt(twips);
}

void ImageWindow::magnifyAt(const QPointF& centre)
{
    const double pixelsPerTwip = MainView::pixelsPerTwip();
    const QRectF region = Magnifier::region(centre, m_magnification->value());
    // The region is worked out in twips and scaled to the picture's pixels before being drawn
    // enlarged into the magnifier's image.
    Magnifier::drawEnlarged(m_mainView->picture(),
                            QRectF(region.topLeft() * pixelsPerTwip, region.size() * pixelsPerTwip),
                            m_magnifierView->image());
    m_magnifierView->update();
}

void ImageWindow::closeEvent(QCloseEvent* event)
{
    // A capture still running stops; the slots keep what they have.
    m_captureJob->cancel();
    stopLiveView();
    QWidget::closeEvent(event);
}

void ImageWindow::changeEvent(QEvent* event)
{
    // The key is read anew whenever the window comes to the front, so a key changed in
    // the settings meanwhile counts.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        updateCaptureKey();
    QWidget::changeEvent(event);
}
