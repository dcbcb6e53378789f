/*
 * Lists the capture devices a search found and reports the one the user picks. The dialog is built
 * with an empty list and a line saying it is searching. showDevices replaces the list and that
 * line once the search result arrives. chosenDevice is read after the dialog closes. 选定 stays
 * disabled while no row is selected, and a double-click on a row accepts at once.
 */
#include "imaging/SourceChooser.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

SourceChooser::SourceChooser(const QString& current, QWidget* parent)
    : QDialog(parent), m_current(current), m_list(new QTreeWidget), m_state(new QLabel)
{
    setObjectName(QStringLiteral("SourceChooser"));
    setWindowTitle(QStringLiteral("选择图像源"));
    m_list->setObjectName(QStringLiteral("SourceList"));
    m_list->setHeaderLabels({QStringLiteral("设备"), QStringLiteral("厂商"), QStringLiteral("型号")});
    m_list->setRootIsDecorated(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_state->setObjectName(QStringLiteral("SourceState"));
    m_state->setText(QStringLiteral("正在查找图像源……"));

    auto* buttons = new QDialogButtonBox;
    m_choose = buttons->addButton(QStringLiteral("选定"), QDialogButtonBox::AcceptRole);
    m_choose->setObjectName(QStringLiteral("ChooseSource"));
    m_choose->setEnabled(false);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelSource"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Keeps 选定 in step with the selection, so accepting with the button always has a row to
    // return.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_choose->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_state);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(560, 300);
}

void SourceChooser::showDevices(const Result<QList<CaptureDevice>>& devices)
{
    // Cleared first, so an error or an empty result leaves no rows from an earlier call and
    // chosenDevice then returns an empty string.
    m_list->clear();
    if (!devices) {
        m_state->setText(QStringLiteral("无法查找图像源：") + devices.error());
        return;
    }
    if (devices->isEmpty()) {
        m_state->setText(QStringLiteral("没有找到图像源。请确认设备已经连接并打开。"));
        return;
    }
    m_state->setText(QStringLiteral("请选择采集图片用的图像源："));
    for (const CaptureDevice& device : *devices) {
        auto* item = new QTreeWidgetItem(m_list, {device.name, device.vendor, device.model});
        // The device already in use becomes current. If several share that name, the last of them
        // wins.
        if (device.name == m_current)
            m_list->setCurrentItem(item);
    }
    // When the device in use is not among those found, or none was given, the first row is offered
    // instead.
    if (!m_list->currentItem())
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

QString SourceChooser::chosenDevice() const
{
    const QList<QTreeWidgetItem*> chosen = m_list->selectedItems();
    // Column 0 holds the device name, the same value compared against m_current in showDevices.
    return chosen.isEmpty() ? QString() : chosen.first()->text(0);
}
