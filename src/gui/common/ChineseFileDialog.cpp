/*
 * A non-native QFileDialog in detail view, sized to the screen, whose list cells other than the
 * name are drawn with texts from ChineseFileListDelegate. The constructor finds the detail header
 * and the side-bar splitter among the children that QFileDialog has already built, and sizes the
 * columns for the widest texts the delegate produces. textFor formats a cell from the
 * QFileSystemModel behind the list, and initStyleOption puts that text in place of the model's
 * own. chosenFile is read once exec() has returned.
 */
#include "common/ChineseFileDialog.h"

#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>

namespace
{
// The detail list's columns as QFileSystemModel numbers them.
enum FileColumn { NameColumn = 0, SizeColumn = 1, TypeColumn = 2, DateColumn = 3 };
} // namespace

ChineseFileDialog::ChineseFileDialog(QWidget* parent, const QString& title, const QString& startPath,
                                     const QString& filter)
    : QFileDialog(parent, title, startPath, filter)
{
    // The program's own dialog everywhere, so that what follows applies to it.
    setOption(QFileDialog::DontUseNativeDialog);
    setViewMode(QFileDialog::Detail);
    const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // The dialog is at most 860×540 but keeps a margin on small screens. For example, a free area
    // 800 pixels wide gives min(860, 760) = 760.
    resize(qMin(860, screen.width() - 40), qMin(540, screen.height() - 80));

    // The delegate is parented to the dialog, so it is deleted with it.
    setItemDelegate(new ChineseFileListDelegate(this));
    // QFileDialog gives no access to its detail list's header and its side bar: they are
    // its only header view and its only splitter.
    if (auto* header = findChild<QHeaderView*>()) {
        // The last column no longer stretches. The name column takes whatever room the fixed-width
        // columns leave.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
        const QFontMetrics metrics = header->fontMetrics();
        // Three average character widths of padding go around each measured sample text.
        const int pad = 3 * metrics.averageCharWidth();
        // Each sample is the widest text textFor gives for its column: a one-decimal MB figure, a
        // suffix followed by 文件, and a full date with minutes.
        header->resizeSection(SizeColumn, metrics.horizontalAdvance(QStringLiteral("999.9 MB")) + pad);
        header->resizeSection(TypeColumn, metrics.horizontalAdvance(QStringLiteral("JPEG 文件")) + pad);
        header->resizeSection(DateColumn,
                              metrics.horizontalAdvance(QStringLiteral("2026-12-17 10:30")) + pad);
    }
    if (auto* split = findChild<QSplitter*>()) {
        // The side bar gets a short home path's width plus 24 pixels, and the file list gets the
        // rest of the dialog's width.
        const int side = fontMetrics().horizontalAdvance(QStringLiteral("/home/username")) + 24;
        split->setSizes({side, width() - side});
    }
}

QString ChineseFileDialog::chosenFile() const
{
    // value(0) gives an empty string when nothing was selected. A rejected dialog also gives an
    // empty string.
    return result() == QDialog::Accepted ? selectedFiles().value(0) : QString();
}

QString ChineseFileListDelegate::textFor(const QModelIndex& index)
{
    // Only a QFileSystemModel can give size, type and date, so any other model's display text is
    // passed through as it is.
    const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
    if (!model)
        return index.data().toString();
    switch (index.column()) {
    case SizeColumn: {
        // Folders get an empty size cell.
        if (model->isDir(index))
            return {};
        const qint64 bytes = model->size(index);
        // For example, 512 gives "512 字节", 1536 gives qRound(1.5) = 2 and so "2 KB", and 1572864
        // gives "1.5 MB".
        if (bytes < 1024)
            return QStringLiteral("%1 字节").arg(bytes);
        if (bytes < 1024 * 1024)
            return QStringLiteral("%1 KB").arg(qRound(bytes / 1024.0));
        return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
    }
    case TypeColumn: {
        if (model->isDir(index))
            return QStringLiteral("文件夹");
        // The suffix is the part after the last dot, so "photo.jpg" gives "JPG 文件". A file with no
        // suffix gives "文件".
        const QString suffix = model->fileInfo(index).suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
    case DateColumn:
        return model->lastModified(index).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    default:
        return index.data().toString();
    }
}

void ChineseFileListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The name column keeps the model's own text.
    if (index.column() != NameColumn)
        option->text = textFor(index);
}
