/*
 * Shows the Chinese file dialog over a temporary folder holding one picture file and one
 * subfolder, while main sets the process locale to English before the application is built. It
 * checks that Qt's own captions come out in Chinese and that ChineseFileListDelegate::textFor
 * gives the list's size, type and date columns. It also checks that the dialog and each column are
 * wide enough for what they hold.
 */
#include "TestEnvironment.h"
#include "common/ChineseFileDialog.h"
#include "common/QtTranslations.h"

#include <QApplication>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// The file dialog on a machine whose locale is English: what its list shows.
class ChineseFileDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestApplication();
        // Without the installed translation the caption check below cannot pass, so the run stops
        // here with a message naming the package.
        QVERIFY2(installQtChineseTranslations(),
                 "Qt's Chinese translation (qt6-translations-l10n) is not installed");
    }

    void listSpeaksChineseAndFitsTheScreen()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("图像")));
        QFile picture(folder.filePath(QStringLiteral("a.bmp")));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        // 41000 bytes in 1024-byte kilobytes is about 40.04, which matches the 40 KB expected in
        // column 1.
        picture.write(QByteArray(41000, 'x'));
        // A fixed modification time makes the expected date text in column 3 exact.
        QVERIFY(picture.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(10, 30)),
                                    QFileDevice::FileModificationTime));
        picture.close();

        ChineseFileDialog dialog(nullptr, QStringLiteral("载入"), picture.fileName(),
                                 QStringLiteral("图片 (*.bmp)"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Qt's own captions in Chinese on an English machine.
        const QString fileNameCaption = child<QLabel>(&dialog, "fileNameLabel")->text();
        QVERIFY2(fileNameCaption.contains(QStringLiteral("文件名")), qPrintable(fileNameCaption));
        auto* list = child<QTreeView>(&dialog, "treeView");
        QVERIFY(qobject_cast<ChineseFileListDelegate*>(list->itemDelegate()));
        auto* model = qobject_cast<QFileSystemModel*>(list->model());
        QVERIFY(model);
        // QFileSystemModel fills its rows asynchronously, so this waits until both entries, the
        // file and the subfolder, are listed.
        QTRY_COMPARE(model->rowCount(model->index(folder.path())), 2);

        const QModelIndex file = model->index(picture.fileName());
        const QModelIndex subfolder = model->index(folder.filePath(QStringLiteral("图像")));
        // Reads the delegate's text for another column of the same row, as the list would draw it.
        const auto text = [](const QModelIndex& row, int column) {
            return ChineseFileListDelegate::textFor(row.siblingAtColumn(column));
        };
        QCOMPARE(text(file, 1), QStringLiteral("40 KB"));
        QCOMPARE(text(file, 2), QStringLiteral("BMP 文件"));
        QCOMPARE(text(file, 3), QStringLiteral("2026-12-17 10:30"));
        QCOMPARE(text(subfolder, 1), QString());
        QCOMPARE(text(subfolder, 2), QStringLiteral("文件夹"));

        // The whole dialog on the screen, and each column wide enough for its text.
        const QRect screen = dialog.screen()->availableGeometry();
        QVERIFY(dialog.width() <= screen.width() && dialog.height() <= screen.height());
        const QFontMetrics metrics = list->fontMetrics();
        // Columns 1 to 3 must be strictly wider than the file's text in the list's font; column 0
        // only has to have some width.
        for (int column = 1; column <= 3; ++column)
            QVERIFY2(list->header()->sectionSize(column) > metrics.horizontalAdvance(text(file, column)),
                     qPrintable(text(file, column)));
        QVERIFY(list->header()->sectionSize(0) > 0);
    }
};

int main(int argc, char** argv)
{
    // The system locale Qt's model would format sizes and dates by.
    qputenv("LC_ALL", "en_US.UTF-8");
    QApplication app(argc, argv);
    ChineseFileDialogTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chinesefiledialog.moc"
