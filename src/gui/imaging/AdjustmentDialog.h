#pragma once

#include "imaging/AdjustmentRules.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QTabWidget;
class Session;
class WorkingCopyFollower;

// The dialog "图片属性": colour balance, brightness and contrast, or removing the colour
// of the selected slot's picture for viewing. Each apply works on the working copy and
// hands the result to the image window's main view; the slot's file stays as it is.
// "另存为新图片" keeps the adjusted picture as a new file that the selected slot takes.
// A tool window above the window that opens it; it frees the working copy when it
// closes and deletes itself.
class AdjustmentDialog final : public QWidget
{
    Q_OBJECT
public:
    AdjustmentDialog(Session& session, WorkingCopyFollower& follower, QWidget* parent);

signals:
    // The adjusted picture, to be drawn over the main view from its top-left corner.
    void pictureAdjusted(const QImage& picture);
    // The adjusted picture was kept as the new file `path`: the selected slot takes it.
    void savedAsNewPicture(const QString& path, const QImage& picture);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildColourPage();
    QWidget* buildBrightnessPage();
    QWidget* buildGreyPage();

    // The texts show the sliders' values; with the lock on, green and blue follow red.
    void syncChannelTexts();
    void showMeans();
    void apply();
    void keepAsNewPicture();
    GreyStyle greyStyle() const;

    Session& m_session;
    WorkingCopyFollower& m_follower;

    QTabWidget* m_pages = nullptr;
    std::array<QSlider*, 3> m_channelSliders{}; // red, green, blue
    std::array<QLineEdit*, 3> m_channelTexts{};
    QLineEdit* m_typedText = nullptr; // the text whose typing moves its slider just now
    QScrollBar* m_brightness = nullptr;
    QScrollBar* m_contrast = nullptr;
    std::array<QLineEdit*, 3> m_meanTexts{}; // red, green, blue
    std::array<QRadioButton*, 3> m_greyOptions{};
    QCheckBox* m_lock = nullptr;
    QPushButton* m_saveAsNew = nullptr;
};
