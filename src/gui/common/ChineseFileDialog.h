#pragma once

#include <QFileDialog>
#include <QStyledItemDelegate>

// Qt's own file dialog as a doctor meets it whatever the machine's locale: the list's
// sizes, types and dates in Chinese (its model formats them by the system locale, and
// Qt's Chinese translation lacks the type names), with the side bar and the columns
// fitting a 1024×768 screen.
class ChineseFileDialog final : public QFileDialog
{
    Q_OBJECT
public:
    // `startPath` is a folder, or a file whose folder is shown with the file selected.
    ChineseFileDialog(QWidget* parent, const QString& title, const QString& startPath, const QString& filter);

    // The first chosen file after exec(); empty when cancelled.
    QString chosenFile() const;
};

// The detail list's texts: size in 字节/KB/MB, "文件夹" or "<后缀> 文件", and the date as
// yyyy-MM-dd HH:mm.
class ChineseFileListDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // What the list shows in this cell.
    static QString textFor(const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
