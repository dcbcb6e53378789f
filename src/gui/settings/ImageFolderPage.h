#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QTreeView;

// Page "图像采集": the folder that receives captured images, picked from a drive list
// (the mounted file systems) and a folder tree, or typed; and how a video source is
// captured from: the capture key, whether the next empty slot is selected after it, and
// the format the chosen video device plays in.
class ImageFolderPage final : public QWidget
{
    Q_OBJECT
public:
    explicit ImageFolderPage(QWidget* parent = nullptr);

    QString folder() const;
    void setFolderText(const QString& folder);
    // Moves the folder tree to `folder`; the tree's change copies it into the text box.
    void showFolderInTree(const QString& folder);

    // The key in portable text ("F9"); empty when none was given.
    QString captureKey() const;
    bool selectsNextEmptySlot() const;
    void setCaptureOptions(const QString& key, bool selectsNextEmptySlot);
    // The chosen picture source and, for a video device, the size and rate it plays
    // in; asking the device takes a moment, so the answer comes in later.
    void showCaptureSource(const QString& device);

private:
    void fillDrives();

    QComboBox* m_drives;
    QFileSystemModel* m_model;
    QTreeView* m_folders;
    QLineEdit* m_folder;
    QKeySequenceEdit* m_captureKey;
    QCheckBox* m_nextEmpty;
    QLabel* m_videoFormat;
};
