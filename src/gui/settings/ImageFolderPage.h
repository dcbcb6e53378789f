#pragma once

#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QTreeView;

// Page "图像采集": the folder that receives captured images, picked from a drive list
// (the mounted file systems) and a folder tree, or typed.
class ImageFolderPage final : public QWidget
{
    Q_OBJECT
public:
    explicit ImageFolderPage(QWidget* parent = nullptr);

    QString folder() const;
    void setFolderText(const QString& folder);
    // Moves the folder tree to `folder`; the tree's change copies it into the text box.
    void showFolderInTree(const QString& folder);

private:
    void fillDrives();

    QComboBox* m_drives;
    QFileSystemModel* m_model;
    QTreeView* m_folders;
    QLineEdit* m_folder;
};
