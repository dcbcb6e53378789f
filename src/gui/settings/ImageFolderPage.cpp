/*
 * Builds the image capture page: a drive list and a folder tree pick the folder that receives
 * captured images, and a text box holds the result that folder() returns. Choosing a drive moves
 * the tree, and each change of the tree's current folder writes its native path into the box;
 * typing into the box does not move the tree. The video part holds the capture key, the
 * next-empty-slot option and a label for the chosen source's format, which showCaptureSource fills
 * in stages, the last one after a background query. Two further rows are shown disabled and are
 * never wired.
 */
#include "settings/ImageFolderPage.h"

#include "common/NonDefaultButton.h"
#include "imaging/VideoCaptureSource.h"
#include "shared/BackgroundJob.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>

ImageFolderPage::ImageFolderPage(QWidget* parent)
    : QWidget(parent), m_drives(new QComboBox(this)), m_model(new QFileSystemModel(this)),
      m_folders(new QTreeView(this)), m_folder(new QLineEdit(this)), m_captureKey(new QKeySequenceEdit(this)),
      m_nextEmpty(new QCheckBox(QStringLiteral("采集后自动选择下一个空白位置"), this)),
      m_videoFormat(new QLabel(this))
{
    m_drives->setObjectName(QStringLiteral("Drive1"));
    m_drives->setToolTip(QStringLiteral("选择驱动器"));
    m_folders->setObjectName(QStringLiteral("Dir1"));
    m_folders->setToolTip(QStringLiteral("选择用户保存图像的目录"));
    m_folder->setObjectName(QStringLiteral("SavPicDir"));
    m_folder->setToolTip(QStringLiteral("在上边选择或者输入路径"));

    // Only folders and drives are listed: no files, and no "." or ".." entries.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // The model starts gathering from the file system root; the tree shows that root's children.
    m_model->setRootPath(QDir::rootPath());
    m_folders->setModel(m_model);
    // Columns from 1 on, such as size and date, are hidden so the tree shows names only.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_folders->hideColumn(column);
    m_folders->setHeaderHidden(true);
    m_folders->setRootIndex(m_model->index(QDir::rootPath()));
    // Filled before the combo's connection below; activated fires only on a user's choice, not on
    // addItem.
    fillDrives();

    auto* group = new QGroupBox(QStringLiteral("设置用户保存图像的文件夹位置"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_drives);
    groupLayout->addWidget(m_folders, 1);
    groupLayout->addWidget(m_folder);

    m_captureKey->setObjectName(QStringLiteral("CaptureKeyEdit"));
    m_captureKey->setToolTip(QStringLiteral("在图片窗口中按这个键即采集（可接发出按键的脚踏开关）"));
    m_nextEmpty->setObjectName(QStringLiteral("AutoNextSlot"));
    auto* video = new QGroupBox(QStringLiteral("视频采集"), this);
    auto* videoLayout = new QFormLayout(video);
    videoLayout->addRow(QStringLiteral("采集键："), m_captureKey);
    videoLayout->addRow(m_nextEmpty);
    m_videoFormat->setObjectName(QStringLiteral("VideoFormat"));
    m_videoFormat->setWordWrap(true);
    videoLayout->addRow(QStringLiteral("视频格式："), m_videoFormat);

    // Not available yet: shown as in the layout, disabled.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addWidget(video);
    for (const char16_t* caption : {u"设置图像捕捉程序的位置", u"设置示例图像的位置"}) {
        auto* row = new QGroupBox(QString::fromUtf16(caption), this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->addWidget(new QLineEdit(row), 1);
        rowLayout->addWidget(makeNonDefaultButton(QStringLiteral("浏览"), row));
        row->setEnabled(false);
        layout->addWidget(row);
    }

    // One key captures: a sequence of several keys keeps its first.
    connect(m_captureKey, &QKeySequenceEdit::editingFinished, this, [this] {
        // A multi-key sequence keeps its first key combination: "Ctrl+A, B" becomes "Ctrl+A".
        const QKeySequence keys = m_captureKey->keySequence();
        if (keys.count() > 1)
            m_captureKey->setKeySequence(QKeySequence(keys[0]));
    });
    connect(m_drives, &QComboBox::activated, this,
            [this](int index) { showFolderInTree(m_drives->itemData(index).toString()); });
    connect(m_folders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index, such as when the selection is cleared, leaves the text
                // box as it is.
                if (current.isValid())
                    m_folder->setText(QDir::toNativeSeparators(m_model->filePath(current)));
            });
}

void ImageFolderPage::fillDrives()
{
    // The file system root always comes first, whatever volumes report.
    m_drives->addItem(QDir::rootPath(), QDir::rootPath());
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // Volumes not valid or not ready are skipped, as are the root already added and any root
        // already listed, so two mount entries with one root give one item.
        if (volume.isValid() && volume.isReady() && root != QDir::rootPath() && m_drives->findData(root) < 0)
            m_drives->addItem(root, root);
    }
}

QString ImageFolderPage::folder() const
{
    return m_folder->text();
}

void ImageFolderPage::setFolderText(const QString& folder)
{
    m_folder->setText(folder);
}

void ImageFolderPage::showFolderInTree(const QString& folder)
{
    // A path the model cannot resolve gives an invalid index, and the tree is left as it is.
    const QModelIndex index = m_model->index(folder);
    if (!index.isValid())
        return;
    // Making it current fires currentChanged, which writes the folder's path into the text box in
    // native form.
    m_folders->setCurrentIndex(index);
    m_folders->expand(index);
    m_folders->scrollTo(index);
}

QString ImageFolderPage::captureKey() const
{
    // PortableText is used both ways here and in setCaptureOptions, so the stored text does not
    // depend on the user's language.
    return m_captureKey->keySequence().toString(QKeySequence::PortableText);
}

bool ImageFolderPage::selectsNextEmptySlot() const
{
    return m_nextEmpty->isChecked();
}

void ImageFolderPage::setCaptureOptions(const QString& key, bool selectsNextEmptySlot)
{
    m_captureKey->setKeySequence(QKeySequence(key, QKeySequence::PortableText));
    m_nextEmpty->setChecked(selectsNextEmptySlot);
}

void ImageFolderPage::showCaptureSource(const QString& device)
{
    // Three outcomes: no source chosen yet, a source that is not a video device, or a video device
    // whose format is queried off the user interface thread.
    if (device.isEmpty()) {
        m_videoFormat->setText(QStringLiteral("还没有选择图像源（在图片窗口中点击“Twain源...”选择）"));
        return;
    }
    if (!VideoCaptureSource().owns(device)) {
        m_videoFormat->setText(QStringLiteral("图像源“%1”不是视频设备").arg(device));
        return;
    }
    // This text stays until the query's answer replaces it.
    m_videoFormat->setText(QStringLiteral("正在查询“%1”的画面格式……").arg(device));
    // device is copied into both lambdas, so they do not refer to the caller's argument after this
    // returns.
    runInBackground(
        this, [device](BackgroundJob&) { return VideoCaptureSource().format(device); },
        [this, device](const Result<VideoFormat>& format) {
            // Success shows the device with its format's description; failure shows the device
            // with the error text.
            m_videoFormat->setText(
                format ? QStringLiteral("%1：%2").arg(device, format->description())
                       : QStringLiteral("无法查询“%1”的画面格式：%2").arg(device, format.error()));
        });
}
