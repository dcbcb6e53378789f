/*
 * Drives the settings dialog through Qt Test and checks what it shows, what it stores and what it
 * reports. Every test slot builds its own TestEnvironment (settings store, session and scripted
 * user dialogs), seeds values with write, and opens the dialog through the Dialog helper. It then
 * works the widgets by object name and reads back the store, the raw file bytes or the recorded
 * messages. Scripted replies (fonts, fileNames, answers) are queued on env.dialogs before the
 * click that uses them, and the tests treat an empty queue as a cancelled chooser. A few tests
 * start a MainWindow to check start-up messages and how the settings command shows the dialog.
 */
#include "DatabaseDamage.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "settings/SettingsDialog.h"
#include "shell/MainWindow.h"
#include "store/DatabaseCheck.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace
{
// Expected text that follows a missing file's path, after a carriage return, in the start-up
// messages.
const QString kFileMissing = QStringLiteral("文件不存在，可能已被移动或删除！");

// Collects the row texts in display order; an empty list gives an empty QStringList, which
// compares equal to QStringList{}.
QStringList items(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// A file that cannot be opened yields an empty array instead of failing the test, so callers
// compare contents only.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The store's backing file; used for byte-for-byte comparisons and to open a second, independent
// SettingsStore on the same file.
QString settingsFile(const TestEnvironment& env)
{
    return env.settings->filePath();
}

// A failed write is recorded as a test failure, but QVERIFY returns only from this helper, so the
// calling test keeps running.
void write(TestEnvironment& env, const char16_t* section, const QString& key, const QString& value)
{
    QVERIFY(env.settings->writeSetting(QString::fromUtf16(section), key, value));
}

// Overload for literal keys; the QString overload serves generated keys such as "name %1".
void write(TestEnvironment& env, const char16_t* section, const char16_t* key, const QString& value)
{
    write(env, section, QString::fromUtf16(key), value);
}

// Reads through the environment's store, not the file; a key never written compares equal to an
// empty QString, as the check after 关闭 relies on.
QString read(const TestEnvironment& env, const char16_t* section, const char16_t* key)
{
    return env.settings->readSetting(QString::fromUtf16(section), QString::fromUtf16(key));
}

// The dialog deletes itself on close; tests keep a guarded pointer.
struct Dialog {
    // Builds the dialog on the environment's session with the given parent widget (null in most
    // tests) and shows it at once, so clicks and geometry checks act on a visible window.
    explicit Dialog(TestEnvironment& env, QWidget* mainWindow = nullptr)
        : window(new SettingsDialog(*env.session, mainWindow))
    {
        window->show();
    }
    // Once the dialog has closed and deleted itself, the QPointer is null and this delete does
    // nothing, so no window is freed twice.
    ~Dialog() { delete window; }
    // Tests dereference the result directly, so a wrong object name fails at the point of use.
    template <typename T> T* find(const char* name) const { return child<T>(window.data(), name); }
    // A simulated left click at the button's centre, so the button's clicked handlers run as they
    // would for a user.
    void click(const char* button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    QPointer<SettingsDialog> window;
};
} // namespace

// Every test slot makes its own TestEnvironment, so no store, message or queue carries over from
// one test to the next.
class SyssetTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test slot.
    void initTestCase() { initTestApplication(); }

    // With nothing stored: no message, a non-modal window, seven tabs in a fixed order, empty
    // boxes and lists, and the default prompt and preview font.
    void emptyStoreOpensEmptyDialog()
    {
        TestEnvironment env;
        Dialog dialog(env);
        QVERIFY(env.dialogs.messages.isEmpty());
        QCOMPARE(dialog.window->windowTitle(), QStringLiteral("系统设置"));
        QVERIFY(!dialog.window->isModal());

        auto* pages = dialog.find<QTabWidget>("SSTab1");
        QStringList captions;
        for (int i = 0; i < pages->count(); ++i)
            captions << pages->tabText(i);
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("医院信息"), QStringLiteral("图像采集"),
                              QStringLiteral("报告格式"), QStringLiteral("用户辞典"),
                              QStringLiteral("辞典设置"), QStringLiteral("DICOM"), QStringLiteral("备份")}));
        // Each name is passed as the failure text, so a box that is not empty names itself.
        for (const char* text :
             {"Text2", "Text1", "SavPicDir", "fontslist", "secfontslist", "TextHao", "Sysdiect", "txtkuname"})
            QVERIFY2(dialog.find<QLineEdit>(text)->text().isEmpty(), text);
        for (const char* list : {"List1", "List2", "List3"})
            QCOMPARE(dialog.find<QListWidget>(list)->count(), 0);
        // Both size boxes hold sizes 20 through 40 inclusive (21 entries, each with a leading
        // blank) and show no current text until a size is stored.
        for (const char* sizes : {"MTSize", "LTSize"}) {
            auto* box = dialog.find<QComboBox>(sizes);
            QCOMPARE(box->currentText(), QString());
            QCOMPARE(box->count(), 21);
            QCOMPARE(box->itemText(0), QStringLiteral(" 20"));
            QCOMPARE(box->itemText(20), QStringLiteral(" 40"));
        }
        // The examining doctor option is the default, which matches the Label1 prompt checked
        // next.
        QCOMPARE(dialog.find<QRadioButton>("Option2")->isChecked(), true);
        QCOMPARE(dialog.find<QLabel>("Label1")->text(), QStringLiteral("请输入检查医师姓名"));
        QCOMPARE(dialog.find<QPushButton>("cmkuname")->text(), QStringLiteral("选择"));
        // With no stored font the preview falls back to this family at 12 points.
        QCOMPARE(dialog.find<QLineEdit>("fontslist")->font().family(), QStringLiteral("宋体"));
        QCOMPARE(dialog.find<QLineEdit>("fontslist")->font().pointSize(), 12);
        // Enter belongs to the text boxes: no button of the dialog or its pages is a default.
        for (const QPushButton* button : dialog.window->findChildren<QPushButton*>())
            QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
    }

    void storedValuesAreShown()
    {
        TestEnvironment env;
        write(env, u"unit", u"unit", QStringLiteral("人民医院"));
        write(env, u"fonts", u"SecTitle", QStringLiteral("超声诊断报告"));
        write(env, u"fonts", u"LittleTitle", QStringLiteral("楷体"));
        write(env, u"fonts", u"MTitle", QStringLiteral(" 26"));
        write(env, u"fonts", u"TXThao", QStringLiteral("B超号"));
        // Eleven names test ordering by number: in lexical key order "name 10" would sort right
        // after "name 1", and row 10 would then hold 医师9 instead of 医师10.
        for (int i = 0; i < 11; ++i)
            write(env, u"namesilt", QStringLiteral("name %1").arg(i), QStringLiteral("医师%1").arg(i));
        write(env, u"keshilist", u"keshi 0", QStringLiteral("内科"));
        Dialog dialog(env);
        QCOMPARE(dialog.find<QLineEdit>("Text2")->text(), QStringLiteral("人民医院"));
        QCOMPARE(dialog.find<QLineEdit>("secfontslist")->text(), QStringLiteral("超声诊断报告"));
        QCOMPARE(dialog.find<QLineEdit>("secfontslist")->font().family(), QStringLiteral("楷体"));
        // The stored size is shown and already sizes the preview.
        QCOMPARE(dialog.find<QComboBox>("MTSize")->currentText(), QStringLiteral(" 26"));
        // The stored text " 26", leading blank included, becomes a 26-point preview font.
        QCOMPARE(dialog.find<QLineEdit>("fontslist")->font().pointSize(), 26);
        QCOMPARE(dialog.find<QLineEdit>("TextHao")->text(), QStringLiteral("B超号"));
        const QStringList doctors = items(dialog.find<QListWidget>("List1"));
        QCOMPARE(doctors.size(), 11);
        QCOMPARE(doctors.at(10), QStringLiteral("医师10"));
        QCOMPARE(items(dialog.find<QListWidget>("List3")), QStringList{QStringLiteral("内科")});
    }

    // Three cases: a folder holding a picture, an empty existing folder, and a folder that was
    // never created.
    void imageFolderIsTested_data()
    {
        QTest::addColumn<QString>("folder"); // inside the temporary folder
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<bool>("exists");
        QTest::newRow("folder with a picture") << QStringLiteral("pictures") << true << true;
        QTest::newRow("folder without files") << QStringLiteral("empty") << false << true;
        QTest::newRow("missing folder") << QStringLiteral("gone") << false << false;
    }
    // The stored folder always fills the box; only the missing folder produces a message, and only
    // then does the tree have no current index.
    void imageFolderIsTested()
    {
        QFETCH(QString, folder);
        QFETCH(bool, hasFile);
        QFETCH(bool, exists);
        TestEnvironment env;
        const QString path = env.path(folder);
        // mkpath on path/sub creates the folder itself along with one subfolder.
        if (exists)
            QVERIFY(QDir().mkpath(path + QStringLiteral("/sub")));
        // touch takes a path relative to the temporary folder, so the picture lands inside the
        // tested folder.
        if (hasFile)
            env.touch(folder + QStringLiteral("/20020609100000.bmp"));
        write(env, u"capicture", u"savedir", path);

        Dialog dialog(env);
        QCOMPARE(dialog.find<QLineEdit>("SavPicDir")->text(), path);
        auto* tree = dialog.find<QTreeView>("Dir1");
        // The tree's current index is mapped back to a path through the file system model, to
        // check that the tree selected the stored folder.
        const auto* model = qobject_cast<const QFileSystemModel*>(tree->model());
        // A new image folder holds no picture yet: only a missing folder is reported, by its name.
        if (exists) {
            QVERIFY(env.dialogs.messages.isEmpty());
            QCOMPARE(model->filePath(tree->currentIndex()), path);
        } else {
            // The message is the path, a carriage return (QChar 13), then the text about the
            // missing folder.
            QCOMPARE(env.dialogs.messageTexts(),
                     QStringList{path + QChar(13) + QStringLiteral("文件夹不存在，可能已被移动或删除！")});
            QVERIFY(!tree->currentIndex().isValid());
        }
    }

    // Selecting a folder in the tree and choosing a drive both rewrite the folder box, and Apply
    // stores whatever the box holds.
    void folderTreeFillsTheFolderBox()
    {
        TestEnvironment env;
        const QString path = env.path(QStringLiteral("images"));
        QVERIFY(QDir().mkpath(path));
        Dialog dialog(env);
        auto* tree = dialog.find<QTreeView>("Dir1");
        const auto* model = qobject_cast<const QFileSystemModel*>(tree->model());
        tree->setCurrentIndex(model->index(path));
        QCOMPARE(dialog.find<QLineEdit>("SavPicDir")->text(), path);

        auto* drives = dialog.find<QComboBox>("Drive1");
        QVERIFY(drives->count() >= 1);
        QCOMPARE(drives->itemText(0), QDir::rootPath());
        drives->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, which Qt emits only on user interaction, so the
        // test emits it itself to run the dialog's handler.
        emit drives->activated(0);
        QCOMPARE(dialog.find<QLineEdit>("SavPicDir")->text(), QDir::rootPath());

        // Apply stores the drive root that the drive box just put into the folder box.
        dialog.click("cmdApply");
        QCOMPARE(read(env, u"capicture", u"savedir"), QDir::rootPath());
    }

    // The video capture options: F9 and off until set; a key typed in is stored as text.
    void captureKeyAndNextEmptySlotOption()
    {
        // The first dialog is inside a block, so it is deleted before the stored values are read
        // and a second dialog reloads them.
        TestEnvironment env;
        {
            Dialog dialog(env);
            QCOMPARE(dialog.find<QKeySequenceEdit>("CaptureKeyEdit")->keySequence(),
                     QKeySequence(Qt::Key_F9));
            QVERIFY(!dialog.find<QCheckBox>("AutoNextSlot")->isChecked());
            auto* key = dialog.find<QKeySequenceEdit>("CaptureKeyEdit");
            // Cleared first so that F8 replaces the default F9 instead of becoming a second key of
            // a longer sequence.
            key->clear();
            QTest::keyClick(key, Qt::Key_F8);
            dialog.find<QCheckBox>("AutoNextSlot")->setChecked(true);
            dialog.click("cmdApply");
        }
        // The key is stored by its text name and the checked box as "1"; the second dialog must
        // turn both back into widget state.
        QCOMPARE(read(env, u"capicture", u"capkey"), QStringLiteral("F8"));
        QCOMPARE(read(env, u"capicture", u"autonext"), QStringLiteral("1"));
        Dialog again(env);
        QCOMPARE(again.find<QKeySequenceEdit>("CaptureKeyEdit")->keySequence(), QKeySequence(Qt::Key_F8));
        QVERIFY(again.find<QCheckBox>("AutoNextSlot")->isChecked());
    }

    // Applying the same state twice writes identical bytes, and a later store that leaves the
    // subtitle alone keeps the subtitle font and size.
    void storingTwiceWritesTheSameAndKeepsTheSubtitleFont()
    {
        TestEnvironment env;
        {
            Dialog dialog(env);
            typeText(dialog.find<QLineEdit>("Text2"), QStringLiteral("人民医院"));
            typeText(dialog.find<QLineEdit>("Text1"), QStringLiteral("张医师"));
            // Return in the name box adds the name to the current list, the examining doctors by
            // default, which Apply stores as "name 0".
            QTest::keyClick(dialog.find<QLineEdit>("Text1"), Qt::Key_Return);
            // Queued for the subtitle font chooser opened by the next click.
            env.dialogs.fonts.enqueue(QFont(QStringLiteral("楷体"), 18));
            dialog.click("CommsecFont");
            // Choosing a font for an empty subtitle box fills it with the prompt text.
            QCOMPARE(dialog.find<QLineEdit>("secfontslist")->text(),
                     QStringLiteral("请在此写入副标题名称！"));
            // The size taken from a chosen font is shown as "18", without the leading blank the
            // list entries have.
            QCOMPARE(dialog.find<QComboBox>("LTSize")->currentText(), QStringLiteral("18"));
            dialog.click("cmdApply");
            const QByteArray first = fileBytes(settingsFile(env));
            dialog.click("cmdApply");
            // The second Apply must leave the file byte-for-byte the same as the first.
            QCOMPARE(fileBytes(settingsFile(env)), first);
            QCOMPARE(read(env, u"fonts", u"LittleTitle"), QStringLiteral("楷体"));
            QCOMPARE(read(env, u"namesilt", u"name 0"), QStringLiteral("张医师"));
            QCOMPARE(read(env, u"unit", u"unit"), QStringLiteral("人民医院"));
            dialog.click("cmdOK");
            // QTRY_VERIFY keeps processing events until the guarded pointer clears or the timeout
            // passes.
            QTRY_VERIFY(!dialog.window);
        }
        // A later store that leaves the subtitle alone keeps its font.
        Dialog again(env);
        typeText(again.find<QLineEdit>("TextHao"), QStringLiteral("B超号"));
        again.click("cmdApply");
        QCOMPARE(read(env, u"fonts", u"LittleTitle"), QStringLiteral("楷体"));
        // The size chosen in the first dialog survives a store made by a dialog that never touched
        // the subtitle.
        QCOMPARE(read(env, u"fonts", u"LTitle"), QStringLiteral("18"));
        QCOMPARE(read(env, u"fonts", u"TXThao"), QStringLiteral("B超号"));
    }

    // The list column indexes List1..List3 here and the section and key arrays further down; each
    // row also names the option, prompt and prompt colour.
    void enteredNameGoesToTheChosenList_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("examining") << QStringLiteral("Option2") << 0 << QStringLiteral("请输入检查医师姓名")
                                   << QColor(Qt::blue);
        QTest::newRow("referring") << QStringLiteral("Option1") << 1 << QStringLiteral("请输入送检医师姓名")
                                   << QColor(Qt::red);
        QTest::newRow("department") << QStringLiteral("ke") << 2 << QStringLiteral("请输入科别")
                                    << QColor(Qt::darkGreen);
    }
    void enteredNameGoesToTheChosenList()
    {
        QFETCH(QString, option);
        QFETCH(int, list);
        QFETCH(QString, prompt);
        QFETCH(QColor, colour);
        TestEnvironment env;
        Dialog dialog(env);
        // Start from another option so that choosing this one is a change.
        dialog.find<QRadioButton>(list == 2 ? "Option1" : "ke")->click();
        dialog.find<QRadioButton>(qPrintable(option))->click();
        auto* label = dialog.find<QLabel>("Label1");
        QCOMPARE(label->text(), prompt);
        // Each option also sets the prompt colour, read from the label's WindowText palette role.
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);

        auto* entry = dialog.find<QLineEdit>("Text1");
        typeText(entry, QStringLiteral("李四"));
        QTest::keyClick(entry, Qt::Key_Return);
        // The box is emptied after a name is added.
        QVERIFY(entry->text().isEmpty());
        // Neither an empty box nor a box of blanks adds an entry, so the chosen list ends with
        // exactly one name.
        QTest::keyClick(entry, Qt::Key_Return); // an empty box adds nothing
        typeText(entry, QStringLiteral("  "));
        QTest::keyClick(entry, Qt::Key_Return);
        const char* names[] = {"List1", "List2", "List3"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(items(dialog.find<QListWidget>(names[i])),
                     i == list ? QStringList{QStringLiteral("李四")} : QStringList{});
        // Nothing reaches the store before 应用.
        QVERIFY(env.settings->isEmpty());
        dialog.click("cmdApply");
        // The arrays run parallel to the list index: for list 1 the name is read from section
        // snamesilt, key "sname 0".
        const char16_t* sections[] = {u"namesilt", u"snamesilt", u"keshilist"};
        const char16_t* firstKeys[] = {u"name 0", u"sname 0", u"keshi 0"};
        QCOMPARE(read(env, sections[list], firstKeys[list]), QStringLiteral("李四"));
        // Exactly one key is stored, so the blank entries added nothing there either.
        QCOMPARE(env.settings->readSection(QString::fromUtf16(sections[list])).size(), 1);
    }

    // Removing one name renumbers the stored keys at once, leaves other sections alone, and the
    // Delete key does the same as the button.
    void oneNameIsRemovedAlone()
    {
        TestEnvironment env;
        for (int i = 0; i < 3; ++i)
            write(env, u"namesilt", QStringLiteral("name %1").arg(i), QStringLiteral("医师%1").arg(i));
        write(env, u"keshilist", u"keshi 0", QStringLiteral("内科"));
        Dialog dialog(env);
        auto* doctors = dialog.find<QListWidget>("List1");
        // Row 1 holds 医师1, the name the button then removes.
        doctors->setCurrentRow(1);
        dialog.click("cmdRemoveName");
        QCOMPARE(items(doctors), (QStringList{QStringLiteral("医师0"), QStringLiteral("医师2")}));
        // Stored at once, in order, with no stale last position left to bring 医师2 back twice.
        const QList<SettingsStore::Entry> stored = env.settings->readSection(QStringLiteral("namesilt"));
        // 医师2 moves from key "name 2" to "name 1" and "name 2" disappears, giving two keys in list
        // order.
        QCOMPARE(stored, (QList<SettingsStore::Entry>{{QStringLiteral("name 0"), QStringLiteral("医师0")},
                                                      {QStringLiteral("name 1"), QStringLiteral("医师2")}}));
        // Removing a doctor leaves the department section untouched.
        QCOMPARE(read(env, u"keshilist", u"keshi 0"), QStringLiteral("内科"));

        // The Delete key removes the chosen name of the focused list.
        doctors->setCurrentRow(0);
        doctors->setFocus();
        QTest::keyClick(doctors, Qt::Key_Delete);
        QCOMPARE(items(doctors), QStringList{QStringLiteral("医师2")});
        // The key press also rewrites the stored section at once: one key remains.
        QCOMPARE(env.settings->readSection(QStringLiteral("namesilt")).size(), 1);
    }

    // A chosen size is stored with its leading blank, and a typed size resizes the preview only
    // when it yields a positive number.
    void chosenSizeIsStoredWithItsLeadingBlank()
    {
        TestEnvironment env;
        Dialog dialog(env);
        auto* sizes = dialog.find<QComboBox>("MTSize");
        auto* preview = dialog.find<QLineEdit>("fontslist");
        // The entries carry a leading blank, so "24" without it would not be found.
        const int index = sizes->findText(QStringLiteral(" 24"));
        sizes->setCurrentIndex(index);
        // Emitted by hand for the same reason as the drive box: setCurrentIndex alone does not
        // emit activated.
        emit sizes->activated(index);
        QCOMPARE(preview->font().pointSize(), 24);
        dialog.click("cmdApply");
        QCOMPARE(read(env, u"fonts", u"MTitle"), QStringLiteral(" 24"));

        // A typed size resizes the preview only when it spells a positive number.
        sizes->setEditText(QStringLiteral("abc"));
        // Text with no number leaves the preview at its last size, 24.
        QCOMPARE(preview->font().pointSize(), 24);
        sizes->setEditText(QStringLiteral("30号"));
        // "30号" still gives 30: the trailing character does not stop the number from being read.
        QCOMPARE(preview->font().pointSize(), 30);
    }

    // The font buttons fill the title boxes and size box from the chosen font; a cancelled chooser
    // changes nothing, and clicking the main title box tries its text as a font.
    void fontChoosersFillTheirBoxes()
    {
        TestEnvironment env;
        Dialog dialog(env);
        auto* mainTitle = dialog.find<QLineEdit>("fontslist");
        auto* subTitle = dialog.find<QLineEdit>("secfontslist");
        typeText(subTitle, QStringLiteral("医学影像科"));
        // Consumed by the CommFont click below; the queue is empty again afterwards.
        env.dialogs.fonts.enqueue(QFont(QStringLiteral("黑体"), 28));
        dialog.click("CommFont");
        QCOMPARE(mainTitle->text(), QStringLiteral("黑体"));
        QCOMPARE(mainTitle->font().family(), QStringLiteral("黑体"));
        QCOMPARE(mainTitle->font().pointSize(), 28);
        // The size box follows the chosen font, showing "28" without a leading blank.
        QCOMPARE(dialog.find<QComboBox>("MTSize")->currentText(), QStringLiteral("28"));

        env.dialogs.fonts.enqueue(QFont(QStringLiteral("楷体"), 16));
        dialog.click("CommsecFont");
        QCOMPARE(subTitle->text(), QStringLiteral("医学影像科")); // a text of its own stays
        QCOMPARE(subTitle->font().family(), QStringLiteral("楷体"));

        // A cancelled chooser changes nothing.
        dialog.click("CommFont");
        QCOMPARE(mainTitle->text(), QStringLiteral("黑体"));

        // Clicking the main title box tries its text as a font name.
        mainTitle->setText(QStringLiteral("仿宋"));
        // The click alone must apply the typed family to the box's font; no chooser is involved.
        QTest::mouseClick(mainTitle, Qt::LeftButton);
        QCOMPARE(mainTitle->font().family(), QStringLiteral("仿宋"));
    }

    // Clearing the lists removes their stored keys at once; a later 关闭 cannot bring them back, and
    // other sections stay.
    void clearingListsRemovesStoredKeysAtOnce()
    {
        TestEnvironment env;
        for (int i = 0; i < 3; ++i)
            write(env, u"namesilt", QStringLiteral("name %1").arg(i), QStringLiteral("医师%1").arg(i));
        write(env, u"snamesilt", u"sname 0", QStringLiteral("王"));
        write(env, u"unit", u"unit", QStringLiteral("人民医院"));
        Dialog dialog(env);
        // A department that was never stored: its key is skipped quietly.
        dialog.find<QRadioButton>("ke")->click();
        typeText(dialog.find<QLineEdit>("Text1"), QStringLiteral("外科"));
        QTest::keyClick(dialog.find<QLineEdit>("Text1"), Qt::Key_Return);
        // Command2 empties all three lists, including the department list whose only name was
        // never stored, and must raise no message for it.
        dialog.click("Command2");
        QVERIFY(env.dialogs.messages.isEmpty());
        for (const char* list : {"List1", "List2", "List3"})
            QCOMPARE(dialog.find<QListWidget>(list)->count(), 0);
        // 关闭 discards unapplied edits, but the clearing was already written.
        dialog.click("cmdClose");
        QTRY_VERIFY(!dialog.window);
        // A fresh store opened on the file shows what actually reached the disk, not the
        // environment's cached state.
        const SettingsStore reread(settingsFile(env));
        QVERIFY(reread.readSection(SettingsKeys::ExaminingDoctors.section).isEmpty());
        QVERIFY(reread.readSection(SettingsKeys::ReferringDoctors.section).isEmpty());
        // The unit key in another section survives the clearing.
        QCOMPARE(reread.read(SettingsKeys::Unit), QStringLiteral("人民医院"));
    }

    // 关闭 drops a chosen dictionary and a typed unit; OK stores the chosen dictionary. A chooser
    // answer that names no file is ignored.
    void closeDiscardsAndOkStores()
    {
        TestEnvironment env;
        const QString oldDictionary = env.touch(QStringLiteral("Systemdoc.mdb"));
        // The slash becomes an underscore, so the second file is "copy_Systemdoc.mdb" beside the
        // first, in the same folder.
        const QString newDictionary =
            env.touch(QStringLiteral("copy/Systemdoc.mdb").replace(QLatin1Char('/'), QLatin1Char('_')));
        write(env, u"unit", u"sysdb", oldDictionary);
        {
            Dialog dialog(env);
            // Queued as the answer to the file chooser that Command3 opens.
            env.dialogs.fileNames.enqueue(newDictionary);
            dialog.click("Command3");
            QCOMPARE(env.dialogs.fileRequests.last().title, QStringLiteral("选择"));
            QCOMPARE(env.dialogs.fileRequests.last().filter, QStringLiteral("数据库 (*.mdb)"));
            // The chooser opens on the stored dictionary, with a 选择 title and an .mdb filter.
            QCOMPARE(env.dialogs.fileRequests.last().startPath, oldDictionary);
            QCOMPARE(dialog.find<QLineEdit>("Sysdiect")->text(), newDictionary);
            typeText(dialog.find<QLineEdit>("Text2"), QStringLiteral("人民医院"));
            dialog.click("cmdClose");
            QTRY_VERIFY(!dialog.window);
        }
        // Both edits were discarded: the dictionary keeps its stored path and the unit was never
        // written.
        QCOMPARE(read(env, u"unit", u"sysdb"), oldDictionary);
        QCOMPARE(read(env, u"unit", u"unit"), QString());

        Dialog dialog(env);
        // A name that names no file leaves the box as it was.
        env.dialogs.fileNames.enqueue(env.path(QStringLiteral("typed.mdb")));
        dialog.click("Command3");
        // typed.mdb does not exist, so the box keeps the stored dictionary.
        QCOMPARE(dialog.find<QLineEdit>("Sysdiect")->text(), oldDictionary);
        env.dialogs.fileNames.enqueue(newDictionary);
        dialog.click("Command3");
        dialog.click("cmdOK");
        QTRY_VERIFY(!dialog.window);
        // OK stores the second pick, the file that exists.
        QCOMPARE(read(env, u"unit", u"sysdb"), newDictionary);
    }

    // 新建 creates an empty exam database at once but stores its path only on 应用; cancelling creates
    // nothing, and 选择 takes an existing file unchanged.
    void newExamDatabaseIsCreatedAndStoredOnlyByApply()
    {
        TestEnvironment env;
        const QString old = env.touch(QStringLiteral("old.mdb"));
        write(env, u"mdb", u"mdb", old);
        Dialog dialog(env);
        // Option4 switches the shared button from 选择 to 新建.
        dialog.find<QRadioButton>("Option4")->click();
        QCOMPARE(dialog.find<QPushButton>("cmkuname")->text(), QStringLiteral("新建"));

        // A cancelled dialog creates nothing.
        dialog.click("cmkuname");
        QCOMPARE(dialog.find<QLineEdit>("txtkuname")->text(), old);

        const QString created = env.path(QStringLiteral("exams2002.mdb"));
        env.dialogs.fileNames.enqueue(created);
        dialog.click("cmkuname");
        QCOMPARE(env.dialogs.fileRequests.last().title, QStringLiteral("新建"));
        QCOMPARE(env.dialogs.fileRequests.last().filter, QStringLiteral("数据库 (*.mdb)"));
        QCOMPARE(env.dialogs.fileRequests.last().startPath, old);
        QVERIFY(env.dialogs.messages.isEmpty());
        QCOMPARE(dialog.find<QLineEdit>("txtkuname")->text(), created);
        // The created file must open as an exam database with no rows and 21 columns.
        const auto database = ExamDatabase::open(created);
        VERIFY_SUCCEEDS(database);
        QCOMPARE((*database)->records().rowCount().value_or(-1), 0);
        QCOMPARE((*database)->records().columns().size(), 21);

        // Creating the file did not touch the stored setting; only the Apply below does.
        QCOMPARE(read(env, u"mdb", u"mdb"), old);
        dialog.click("cmdApply");
        QCOMPARE(read(env, u"mdb", u"mdb"), created);

        // A name typed without extension gets the database extension.
        env.dialogs.fileNames.enqueue(env.path(QStringLiteral("exams2003")));
        // The typed name has no extension, so the created file and the box get ".mdb".
        dialog.click("cmkuname");
        QCOMPARE(dialog.find<QLineEdit>("txtkuname")->text(), env.path(QStringLiteral("exams2003.mdb")));

        // "选择" takes an existing file as it is.
        dialog.find<QRadioButton>("Option3")->click();
        QCOMPARE(dialog.find<QPushButton>("cmkuname")->text(), QStringLiteral("选择"));
        env.dialogs.fileNames.enqueue(old);
        dialog.click("cmkuname");
        QCOMPARE(env.dialogs.fileRequests.last().title, QStringLiteral("选择"));
        QCOMPARE(dialog.find<QLineEdit>("txtkuname")->text(), old);
        QVERIFY(env.dialogs.messages.isEmpty());
    }

    // A file that is no exam database is refused when the dialog stores it, and met at
    // start-up it is named at once.
    void foreignExamDatabaseIsRefused()
    {
        TestEnvironment env;
        const QString old = env.path(QStringLiteral("exams.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(old));
        write(env, u"mdb", u"mdb", old);
        const QString dictionary = env.path(QStringLiteral("Systemdoc.mdb"));
        VERIFY_SUCCEEDS(createPhraseDictionary(dictionary));
        // A file with the right extension whose bytes are plain text.
        const QString text = env.touch(QStringLiteral("notes.mdb"), "not a database at all");
        {
            Dialog dialog(env);
            // The text file goes through Apply and the dictionary through OK; each refusal keeps
            // the dialog, adds one message and leaves the stored path as it was.
            for (const QString& foreign : {text, dictionary}) {
                dialog.find<QLineEdit>("txtkuname")->setText(foreign);
                dialog.click(foreign == text ? "cmdApply" : "cmdOK");
                QVERIFY(dialog.window);
                QVERIFY2(
                    env.dialogs.messages.last().text.startsWith(QStringLiteral("设置没有保存：\r文件不是")),
                    qPrintable(env.dialogs.messages.last().text));
                QCOMPARE(read(env, u"mdb", u"mdb"), old);
            }
            QCOMPARE(env.dialogs.messages.size(), 2);
            // After a refusal the tab at index 3 is current.
            QCOMPARE(dialog.find<QTabWidget>("SSTab1")->currentIndex(), 3);
            // With the valid database put back, OK succeeds and the dialog closes.
            dialog.find<QLineEdit>("txtkuname")->setText(old);
            dialog.click("cmdOK");
            QTRY_VERIFY(!dialog.window);
        }
        // Written straight to the store, bypassing the dialog, so that start-up meets the foreign
        // file.
        write(env, u"mdb", u"mdb", text);
        write(env, u"unit", u"sysdb", dictionary);
        env.dialogs.messages.clear();
        MainWindow window(*env.session);
        window.startUp();
        // Start-up reports the foreign file in exactly one message that names its path.
        QTRY_COMPARE(env.dialogs.messages.size(), 1);
        QVERIFY2(env.dialogs.messages.first().text.contains(QStringLiteral("不是本系统的数据库：") + text),
                 qPrintable(env.dialogs.messages.first().text));
    }

    // 新建 on an existing file warns, keeps the file's bytes, and leaves the box empty.
    void newNeverOverwritesAFile()
    {
        TestEnvironment env;
        const QByteArray reports = "every report of the department";
        const QString existing = env.touch(QStringLiteral("exams.mdb"), reports);
        Dialog dialog(env);
        dialog.find<QRadioButton>("Option4")->click();
        env.dialogs.fileNames.enqueue(existing);
        dialog.click("cmkuname");
        QCOMPARE(env.dialogs.messages.size(), 1);
        QVERIFY(env.dialogs.messages.first().text.contains(QStringLiteral("已经存在")));
        QCOMPARE(env.dialogs.messages.first().icon, UserDialogs::Icon::Warning);
        QCOMPARE(fileBytes(existing), reports);
        // The box stays empty: the refused file is not taken as the new database.
        QVERIFY(dialog.find<QLineEdit>("txtkuname")->text().isEmpty());
    }

    // When the settings file cannot be written, OK shows one message naming the path and the
    // dialog stays open with its edits.
    void failedStoreIsReportedAndKeepsTheDialog()
    {
        TestEnvironment env;
        // The settings file would sit below an ordinary file: it cannot be written.
        SettingsStore blocked(env.touch(QStringLiteral("blocker")) + QStringLiteral("/settings.json"));
        // The session shares env.dialogs, so the failure message is recorded where the test reads
        // it.
        Session session(blocked, env.dialogs, env.clock);
        auto* window = new SettingsDialog(session, nullptr);
        QPointer<SettingsDialog> guard(window);
        window->show();
        typeText(child<QLineEdit>(window, "Text2"), QStringLiteral("人民医院"));
        QTest::mouseClick(child<QPushButton>(window, "cmdOK"), Qt::LeftButton);
        // The guard is still set: the dialog did not delete itself after the failed store.
        QVERIFY(guard);
        QVERIFY(window->isVisible());
        QCOMPARE(env.dialogs.messages.size(), 1);
        QVERIFY(env.dialogs.messages.first().text.startsWith(QStringLiteral("设置没有保存成功")));
        QVERIFY(env.dialogs.messages.first().text.contains(QStringLiteral("blocker")));
        QCOMPARE(child<QLineEdit>(window, "Text2")->text(), QStringLiteral("人民医院"));
        // This dialog was not made through the Dialog helper, so it is freed here.
        delete window;
    }

    // A refused value (a subtitle one character too long) keeps every setting as it was,
    // the unit changed with it too, and the dialog keeps every edit.
    void refusedValueStoresNothing()
    {
        // One value over the length limit refuses the whole store: the file bytes, a fresh read
        // and the environment's own store all keep the old unit.
        TestEnvironment env;
        write(env, u"unit", u"unit", QStringLiteral("人民医院"));
        const QByteArray before = fileBytes(settingsFile(env));
        Dialog dialog(env);
        auto* unit = dialog.find<QLineEdit>("Text2");
        unit->clear();
        typeText(unit, QStringLiteral("第二人民医院"));
        // MaxValueLength + 1 characters, one past the limit.
        const QString tooLong(SettingsStore::MaxValueLength + 1, QLatin1Char('a'));
        dialog.find<QLineEdit>("secfontslist")->setText(tooLong);
        dialog.click("cmdOK");
        QCOMPARE(env.dialogs.messages.size(), 1);
        QVERIFY(env.dialogs.messages.first().text.contains(QStringLiteral("设置值过长")));
        // The message names the key that was refused.
        QVERIFY(env.dialogs.messages.first().text.contains(QStringLiteral("SecTitle")));
        // The unit edited along with the subtitle was not written either: the file is unchanged
        // byte for byte.
        QCOMPARE(fileBytes(settingsFile(env)), before);
        QCOMPARE(SettingsStore(settingsFile(env)).read(SettingsKeys::Unit), QStringLiteral("人民医院"));
        QCOMPARE(env.settings->read(SettingsKeys::Unit), QStringLiteral("人民医院"));
        // The dialog stays open with both edits, so the user can shorten the subtitle and try
        // again.
        QVERIFY(dialog.window && dialog.window->isVisible());
        QCOMPARE(unit->text(), QStringLiteral("第二人民医院"));
        QCOMPARE(dialog.find<QLineEdit>("secfontslist")->text(), tooLong);
    }

    // Two copies of the program on one settings file, both dialogs open: each stores only
    // what it changed, so neither undoes the other's change.
    void twoCopiesStoreOnlyTheirOwnChanges()
    {
        // Two stores and two sessions on one file stand for two copies of the program; the second
        // dialog, opened before the first stored, must not write back its stale unit.
        TestEnvironment env;
        write(env, u"unit", u"unit", QStringLiteral("人民医院"));
        write(env, u"fonts", u"SecTitle", QStringLiteral("超声检查报告"));
        // An independent store on the same file, loaded before either dialog stores anything.
        SettingsStore secondStore(settingsFile(env));
        Session secondSession(secondStore, env.dialogs, env.clock);
        Dialog first(env);
        auto* second = new SettingsDialog(secondSession, nullptr);
        QPointer<SettingsDialog> secondGuard(second);
        second->show();

        auto* unit = first.find<QLineEdit>("Text2");
        unit->clear();
        typeText(unit, QStringLiteral("第二人民医院"));
        first.click("cmdOK");
        QTRY_VERIFY(!first.window);
        auto* subtitle = child<QLineEdit>(second, "secfontslist");
        subtitle->clear();
        typeText(subtitle, QStringLiteral("彩色超声报告"));
        // The second dialog changed only the subtitle; had it written its loaded unit, the first
        // dialog's change would be lost.
        QTest::mouseClick(child<QPushButton>(second, "cmdOK"), Qt::LeftButton);
        QTRY_VERIFY(!secondGuard);
        // The recorded messages are joined into the failure text, so any unexpected message is
        // shown.
        QVERIFY2(env.dialogs.messages.isEmpty(), qPrintable(env.dialogs.messageTexts().join(u'|')));

        const SettingsStore onDisk(settingsFile(env));
        QCOMPARE(onDisk.read(SettingsKeys::Unit), QStringLiteral("第二人民医院"));
        QCOMPARE(onDisk.read(SettingsKeys::SubTitle), QStringLiteral("彩色超声报告"));
    }

    // The dialog centres on its parent's frame and has a fixed size that fits a small screen.
    void dialogIsCentredOnTheMainWindow()
    {
        TestEnvironment env;
        QWidget main;
        main.setGeometry(100, 50, 1400, 900);
        main.show();
        Dialog dialog(env, &main);
        const QRect frame = main.frameGeometry();
        // Centre on centre with integer division: for a frame at x 100 and 1400 wide and a dialog
        // 800 wide, x = 100 + 700 - 400 = 400; y works the same way from the frame's top and
        // height.
        QCOMPARE(dialog.window->pos(),
                 QPoint(frame.left() + frame.width() / 2 - dialog.window->width() / 2,
                        frame.top() + frame.height() / 2 - dialog.window->height() / 2));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(dialog.window->minimumSize(), dialog.window->maximumSize());
        // Fits a 1024x768 screen less a title bar and a panel.
        QVERIFY(dialog.window->width() <= 1000 && dialog.window->height() <= 700);
    }

    // At start-up a missing exam database is reported, a non-modal settings dialog opens on the
    // tab at index 3, and start-up goes on.
    void startUpWithAMissingDatabaseOpensTheDatabasePage()
    {
        TestEnvironment env;
        const QString missing = env.path(QStringLiteral("gone.mdb"));
        write(env, u"mdb", u"mdb", missing);
        write(env, u"unit", u"sysdb", env.touch(QStringLiteral("Systemdoc.mdb")));
        MainWindow window(*env.session);
        window.startUp();
        // The same path-plus-text message appears twice, around the prompt for the system
        // database.
        const QString fileMessage = missing + QChar(13) + kFileMissing;
        QCOMPARE(env.dialogs.messageTexts(),
                 (QStringList{fileMessage, QStringLiteral("请指定系统数据库！"), fileMessage}));
        SettingsDialog* dialog = window.settingsDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        // Opens on the tab at index 3, the one checked after a refused database too.
        QCOMPARE(child<QTabWidget>(dialog, "SSTab1")->currentIndex(), 3);
        // Start-up went on past the dialog.
        QCOMPARE(window.output().ratio(), 0.75f);
    }

    // "检查数据库" checks the file named in the box; damaged indexes are rebuilt after a
    // copy when the doctor agrees, damaged rows are only reported.
    void checkDatabaseButton()
    {
        TestEnvironment env;
        const QString exams = env.path(QStringLiteral("exams.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(exams));
        QVERIFY(DatabaseDamage::addMarkedRows(exams));
        Dialog dialog(env);
        dialog.find<QLineEdit>("txtkuname")->setText(exams);
        QPushButton* check = dialog.find<QPushButton>("checkDatabase");

        dialog.click("checkDatabase");
        // The check is waited for by polling, not expected at once; afterwards the button is
        // enabled again.
        QTRY_COMPARE(env.dialogs.messages.size(), 1);
        QVERIFY(check->isEnabled());
        QCOMPARE(env.dialogs.messages.last().text, QStringLiteral("数据库检查完毕，没有发现问题：") + exams);

        QVERIFY(DatabaseDamage::damageExamNumberIndex(exams));
        // Yes is queued for the question asked when the check finds damaged indexes.
        env.dialogs.answers.enqueue(UserDialogs::Answer::Yes);
        dialog.click("checkDatabase");
        // Two more messages: one reports the damaged index, the other reports the rebuild and the
        // path of the copy saved first.
        QTRY_COMPARE(env.dialogs.messages.size(), 3);
        QVERIFY(env.dialogs.messages.at(1).text.contains(QStringLiteral("索引已经损坏")));
        // The copy is the database path with a suffix appended.
        const QString copy = exams + QStringLiteral(".bak-20020609-100000");
        QCOMPARE(env.dialogs.messages.at(2).text,
                 QStringLiteral("索引已经重建，数据库现在完好。\r修复前的数据库已另存为：") + copy);
        QVERIFY(QFileInfo::exists(copy));
        // Checked again directly through DatabaseCheck: after the rebuild the file is sound.
        QCOMPARE(DatabaseCheck::check(exams)->condition, DatabaseCheck::Condition::Sound);

        // Damage to the table itself yields one critical message saying it cannot be repaired
        // automatically; no answer is queued or needed.
        QVERIFY(DatabaseDamage::damageExamTable(exams));
        dialog.click("checkDatabase");
        QTRY_COMPARE(env.dialogs.messages.size(), 4);
        QCOMPARE(env.dialogs.messages.last().icon, UserDialogs::Icon::Critical);
        QVERIFY(env.dialogs.messages.last().text.contains(QStringLiteral("无法自动修复")));
        QVERIFY(check->isEnabled());
    }

    // The start-up check runs on a worker thread and speaks only when the file is damaged.
    void startUpNoticesADamagedDatabase()
    {
        TestEnvironment env;
        const QString exams = env.path(QStringLiteral("exams.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(exams));
        QVERIFY(DatabaseDamage::addMarkedRows(exams));
        // Rows are added and the exam number index damaged before start-up, so the start-up check
        // finds damage.
        QVERIFY(DatabaseDamage::damageExamNumberIndex(exams));
        write(env, u"mdb", u"mdb", exams);
        write(env, u"unit", u"sysdb", env.touch(QStringLiteral("Systemdoc.mdb")));
        MainWindow window(*env.session);
        window.startUp();
        // Waited for, because the check finishes on a worker thread after startUp returns.
        QTRY_COMPARE(env.dialogs.messages.size(), 1);
        QCOMPARE(env.dialogs.messages.first().icon, UserDialogs::Icon::Warning);
        QVERIFY2(env.dialogs.messages.first().text.startsWith(QStringLiteral("数据库文件已经损坏：") + exams),
                 qPrintable(env.dialogs.messages.first().text));
    }

    // The settings command opens one parentless dialog, brings back the same one while it is open,
    // and opens a fresh one after Escape closes it.
    void settingsMenuShowsOneDialog()
    {
        TestEnvironment env;
        const QString exams = env.touch(QStringLiteral("exams.mdb"));
        write(env, u"mdb", u"mdb", exams);
        MainWindow window(*env.session);
        window.show();
        // The menu action is found by object name and triggered directly.
        QAction* settings = child<QAction>(&window, "settings");
        settings->trigger();
        QPointer<SettingsDialog> first = window.settingsDialog();
        QVERIFY(first && first->isVisible());
        // The new dialog shows the stored exam database path.
        QCOMPARE(child<QLineEdit>(first.data(), "txtkuname")->text(), exams);
        settings->trigger();
        // Triggering again must return the dialog already open, not a second one.
        QCOMPARE(window.settingsDialog(), first.data());
        // A window of its own (退出 leaves it open), and only one.
        QVERIFY(!first->parent());
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Counts visible settings dialogs among all top-level widgets, which must be exactly one.
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](QWidget* w) { return qobject_cast<SettingsDialog*>(w) && w->isVisible(); }),
                 1);
        // Escape closes it like 关闭; the next command opens a fresh one.
        QTest::keyClick(first.data(), Qt::Key_Escape);
        QTRY_VERIFY(!first);
        // After the close the command creates a new dialog.
        settings->trigger();
        QVERIFY(window.settingsDialog());
    }
};

// Creates the application object and runs the test slots in declaration order; the included moc
// file supplies the meta-object code for this Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(SyssetTest)
#include "tst_settingsdialog.moc"
