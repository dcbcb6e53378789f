/*
 * Opens the settings dialog's dictionary page on a phrase dictionary made by
 * createPhraseDictionary and seeded with two parts. It drives the page's grid, phrase lists, edit
 * box and buttons, and checks both what the widgets show and what the part table then holds.
 * Fixture builds the file, seeds it through its own Dictionary connection and points the settings
 * at it. open then shows the dialog and looks up its widgets by object name, so tests do any extra
 * seeding before open. Questions and errors go to env.dialogs, whose recorded messages and queued
 * answers the tests read and script.
 */
#include "TestEnvironment.h"
#include "settings/SettingsDialog.h"
#include "store/PhraseDictionary.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace
{
// Ends each phrase in the seeded column values.
const QChar kSeparator(0x25E3);

// Item texts in list order, for comparison with an expected QStringList.
QStringList items(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Plain SQL on the dictionary file, beside the dialog's own connection.
class Dictionary
{
public:
    // Naming the connection after the path keeps it apart from the default connection; a file that
    // cannot be opened aborts the whole run.
    explicit Dictionary(const QString& path) : m_name(QStringLiteral("fixture-") + path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open the fixture dictionary");
    }
    ~Dictionary()
    {
        // Closes and then removes the named connection; the handles used in exec and rows are
        // locals that are already gone by now.
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Values bind by position, in list order, to the statement's ? marks; any failure aborts the
    // run with the driver's error text.
    void exec(const QString& statement, const QVariantList& values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec())
            qFatal("%s", qPrintable(query.lastError().text()));
    }
    // One list per part row in rowid order: index 0 is the part name and indexes 1 to 4 are the
    // four phrase columns, matching tabs 0 to 3.
    QList<QVariantList> rows() const
    {
        QSqlQuery query(
            QStringLiteral("select 部位, 基本用语, 正常用语, 异常用语, 提示用语 from part order by rowid"),
            QSqlDatabase::database(m_name));
        QList<QVariantList> rows;
        while (query.next())
            rows.append({query.value(0), query.value(1), query.value(2), query.value(3), query.value(4)});
        return rows;
    }

private:
    QString m_name;
};

struct Fixture {
    // Row 0 is 肝, with phrases in three columns, the second without a final separator and the
    // third NULL; row 1 is 胆囊, with only its name. The exam database setting points to a touched
    // file.
    Fixture()
    {
        dictionaryPath = env.path(QStringLiteral("Systemdoc.mdb"));
        if (const Result<> created = createPhraseDictionary(dictionaryPath); !created)
            qFatal("%s", qPrintable(created.error()));
        dictionary = std::make_unique<Dictionary>(dictionaryPath);
        dictionary->exec(QStringLiteral("insert into part values (?, ?, ?, ?, ?)"),
                         {QStringLiteral("肝"), QStringLiteral("肝脏形态正常") + kSeparator,
                          QStringLiteral("甲◣乙"), QVariant(), QStringLiteral("肝未见异常") + kSeparator});
        dictionary->exec(QStringLiteral("insert into part (部位) values (?)"), {QStringLiteral("胆囊")});
        env.settings->write(SettingsKeys::Dictionary, dictionaryPath);
        env.settings->write(SettingsKeys::ExamDatabase, env.touch(QStringLiteral("exams.mdb")));
    }
    // Tests that change the seed rows or settings do so before this call, because the page loads
    // when the dialog is built and shown here.
    void open()
    {
        dialog = new SettingsDialog(*env.session, nullptr);
        dialog->show();
        dialog->showPage(SettingsDialog::Dictionary);
        grid = find<QTableView>("PartGrid");
        tabs = find<QTabWidget>("SSTab2");
        edit = find<QPlainTextEdit>("txtEdit");
    }
    // dialog is a QPointer, so this does nothing if the dialog is already gone; the body runs
    // before the members are destroyed, so the dialog goes before the Dictionary connection and
    // env.
    ~Fixture() { delete dialog; }

    template <typename T> T* find(const char* name) const { return child<T>(dialog, name); }
    void click(const char* button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    void selectPart(int row) const { grid->setCurrentIndex(grid->model()->index(row, 0)); }
    // Tab i's list: List4 for tab 0 through List7 for tab 3, each showing column i + 1 of rows().
    QListWidget* list(int tab) const
    {
        const char* names[] = {"List4", "List5", "List6", "List7"};
        return find<QListWidget>(names[tab]);
    }

    // Declared first, so it is destroyed last, after the dialog and the connection.
    TestEnvironment env;
    QString dictionaryPath;
    std::unique_ptr<Dictionary> dictionary;
    QPointer<SettingsDialog> dialog;
    QTableView* grid = nullptr;
    QTabWidget* tabs = nullptr;
    QPlainTextEdit* edit = nullptr;
};
} // namespace

class DictionaryEditorTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initTestApplication(); }

    void gridShowsThePartNames()
    {
        Fixture f;
        f.open();
        QVERIFY(f.env.dialogs.messages.isEmpty());
        const QAbstractItemModel* model = f.grid->model();
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 2);
        // Exactly one column is expected to be unhidden: the part name column.
        int visible = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (f.grid->isColumnHidden(column))
                continue;
            ++visible;
            QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), QStringLiteral("检查部位"));
            QCOMPARE(model->index(0, column).data().toString(), QStringLiteral("肝"));
            QCOMPARE(model->index(1, column).data().toString(), QStringLiteral("胆囊"));
        }
        QCOMPARE(visible, 1);
        QCOMPARE(f.find<QLabel>("AdodcDataDic")->text(), f.dictionaryPath);
        QStringList captions;
        for (int i = 0; i < f.tabs->count(); ++i)
            captions << f.tabs->tabText(i);
        QCOMPARE(captions, (QStringList{u"部位描述"_qs, u"正常用语"_qs, u"异常用语"_qs, u"提示用语"_qs}));
    }

    void partPhrasesAreListedAndStored()
    {
        Fixture f;
        f.open();
        f.selectPart(0);
        QCOMPARE(items(f.list(0)), QStringList{u"肝脏形态正常"_qs});
        // The unterminated 甲◣乙 still splits into two items, and the NULL third column gives an
        // empty list.
        QCOMPARE(items(f.list(1)), (QStringList{u"甲"_qs, u"乙"_qs}));
        QCOMPARE(items(f.list(2)), QStringList{});
        QCOMPARE(items(f.list(3)), QStringList{u"肝未见异常"_qs});
        f.tabs->setCurrentIndex(1);
        f.click("CommandSaveDB");
        QVERIFY(f.env.dialogs.messages.isEmpty());
        // Only the selected tab's column is written, at once.
        const QVariantList row = f.dictionary->rows().at(0);
        // On save, each item is followed by the separator, the last one included.
        QCOMPARE(row.at(2).toString(), QStringLiteral("甲◣乙◣"));
        QVERIFY(row.at(3).isNull());
        QCOMPARE(row.at(1).toString(), QStringLiteral("肝脏形态正常◣"));
    }

    void emptyListIsStoredAsOneBlank()
    {
        Fixture f;
        f.open();
        f.selectPart(1);
        QCOMPARE(f.list(0)->count(), 0);
        f.click("CommandSaveDB");
        // An empty list is stored as a single space, not as NULL or an empty string.
        QCOMPARE(f.dictionary->rows().at(1).at(1).toString(), QStringLiteral(" "));
        // The lists follow the row; coming back shows the stored blank as one entry.
        f.selectPart(0);
        f.selectPart(1);
        QCOMPARE(items(f.list(0)), QStringList{u" "_qs});
    }

    void editReplacesInPlaceAndAddAppends()
    {
        Fixture f;
        f.open();
        f.selectPart(0);
        f.tabs->setCurrentIndex(1);
        auto* add = f.find<QPushButton>("Comfresh");
        // The add button stays disabled until Commandedit loads an item into the edit box.
        QVERIFY(!add->isEnabled());

        f.list(1)->setCurrentRow(1);
        f.click("Commandedit");
        QCOMPARE(f.edit->toPlainText(), QStringLiteral("乙"));
        QCOMPARE(f.dialog->findChild<QWidget*>(QStringLiteral("SSTab2")) != nullptr, true);
        QVERIFY(add->isEnabled());
        f.edit->selectAll();
        typeText(f.edit, QStringLiteral("丙"));
        // With an item loaded, Comfresh replaces that item in its own row, then empties the box
        // and disables itself again.
        f.click("Comfresh");
        QCOMPARE(items(f.list(1)), (QStringList{u"甲"_qs, u"丙"_qs}));
        QVERIFY(f.edit->toPlainText().isEmpty());
        QVERIFY(!add->isEnabled());

        // Nothing being edited now: the phrase goes to the end.
        f.list(1)->setCurrentRow(0);
        typeText(f.edit, QStringLiteral("丁"));
        f.click("Comfresh");
        QCOMPARE(items(f.list(1)), (QStringList{u"甲"_qs, u"丙"_qs, u"丁"_qs}));

        f.list(1)->setCurrentRow(0);
        // CommandDel removes the current row, here the first.
        f.click("CommandDel");
        QCOMPARE(items(f.list(1)), (QStringList{u"丙"_qs, u"丁"_qs}));
        f.click("CommandSaveDB");
        // The save writes the list as it stands after the replace, the append and the delete.
        QCOMPARE(f.dictionary->rows().at(0).at(2).toString(), QStringLiteral("丙◣丁◣"));
    }

    void enterInThePhraseBoxIsRefused()
    {
        Fixture f;
        f.open();
        typeText(f.edit, QStringLiteral("甲"));
        QTest::keyClick(f.edit, Qt::Key_Return);
        QTest::keyClick(f.edit, Qt::Key_Enter);
        QCOMPARE(f.edit->toPlainText(), QStringLiteral("甲"));
        // Return and Enter each raise their own refusal, and neither reaches the text.
        QCOMPARE(f.env.dialogs.messageTexts(), (QStringList{u"不能使用回车键！"_qs, u"不能使用回车键！"_qs}));
        QCOMPARE(f.env.dialogs.messages.first().buttons, UserDialogs::Buttons::Ok);
    }

    void changingTheTabClearsThePhraseBox()
    {
        Fixture f;
        f.open();
        auto* add = f.find<QPushButton>("Comfresh");
        QCOMPARE(add->toolTip(), QStringLiteral("更新或添加部位描述"));
        typeText(f.edit, QStringLiteral("甲"));
        f.tabs->setCurrentIndex(1);
        QVERIFY(f.edit->toPlainText().isEmpty());
        // The tooltip follows the current tab's caption.
        QCOMPARE(add->toolTip(), QStringLiteral("更新或添加正常用语"));
        f.tabs->setCurrentIndex(3);
        QCOMPARE(add->toolTip(), QStringLiteral("更新或添加提示用语"));
    }

    void deletingAPartAsksFirst()
    {
        Fixture f;
        f.open();
        f.selectPart(0);
        // The dialog's questions take these answers in order; Cancel leaves both the table and the
        // grid unchanged.
        f.env.dialogs.answers.enqueue(UserDialogs::Answer::Cancel);
        f.click("comdel");
        QCOMPARE(f.env.dialogs.messages.size(), 1);
        const UserDialogs::Message asked = f.env.dialogs.messages.first();
        QCOMPARE(asked.text, QStringLiteral("删除记录将会丢失信息并且不可恢复,真删除吗?"));
        QCOMPARE(asked.title, QStringLiteral("删除"));
        QCOMPARE(asked.icon, UserDialogs::Icon::Warning);
        QCOMPARE(asked.buttons, UserDialogs::Buttons::OkCancel);
        QCOMPARE(asked.defaultAnswer, UserDialogs::Answer::Cancel);
        QCOMPARE(f.dictionary->rows().size(), 2);
        QCOMPARE(f.grid->model()->rowCount(), 2);

        f.env.dialogs.answers.enqueue(UserDialogs::Answer::Ok);
        f.click("comdel");
        // With Ok, the first part's row is deleted in the file and in the grid, and the remaining
        // 胆囊 row becomes current.
        QCOMPARE(f.dictionary->rows().size(), 1);
        QCOMPARE(f.dictionary->rows().at(0).at(0).toString(), QStringLiteral("胆囊"));
        QCOMPARE(f.grid->model()->rowCount(), 1);
        QCOMPARE(f.grid->currentIndex().row(), 0);
    }

    void newPartIsWrittenAndNamedInTheGrid()
    {
        Fixture f;
        f.open();
        f.click("comadd");
        // comadd writes a new row at once with an empty name, makes it current and opens an inline
        // editor in the grid.
        QCOMPARE(f.dictionary->rows().size(), 3);
        QCOMPARE(f.dictionary->rows().at(2).at(0).toString(), QString());
        QCOMPARE(f.grid->currentIndex().row(), 2);
        auto* editor = f.grid->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        typeText(editor, QStringLiteral("脾"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The item delegate commits on its next turn of the event loop.
        QTRY_COMPARE(f.dictionary->rows().at(2).at(0).toString(), QStringLiteral("脾"));

        // Its phrases are stored into the new row, not another one.
        typeText(f.edit, QStringLiteral("脾脏大小正常"));
        f.click("Comfresh");
        f.click("CommandSaveDB");
        QCOMPARE(f.dictionary->rows().at(2).at(1).toString(), QStringLiteral("脾脏大小正常◣"));
        QVERIFY(f.dictionary->rows().at(1).at(1).isNull());
    }

    void identicalRowsAreStoredOneByOne()
    {
        Fixture f;
        // Adds a second 胆囊 row with NULL phrases, identical to row 1 in every column.
        f.dictionary->exec(QStringLiteral("insert into part (部位) values (?)"), {QStringLiteral("胆囊")});
        f.open();
        f.selectPart(2);
        typeText(f.edit, QStringLiteral("胆囊壁毛糙"));
        f.click("Comfresh");
        f.click("CommandSaveDB");
        // Only row 2 changes, so the save does not find its row by column values alone.
        QVERIFY(f.dictionary->rows().at(1).at(1).isNull());
        QCOMPARE(f.dictionary->rows().at(2).at(1).toString(), QStringLiteral("胆囊壁毛糙◣"));
    }

    void failedStoreIsReportedAndTheListKept()
    {
        Fixture f;
        // The trigger makes every update on part fail with the given message, while inserts and
        // reads still work.
        f.dictionary->exec(QStringLiteral("create trigger full before update on part "
                                          "begin select raise(abort, 'database or disk is full'); end"));
        f.open();
        f.selectPart(0);
        f.tabs->setCurrentIndex(1);
        typeText(f.edit, QStringLiteral("丙"));
        f.click("Comfresh");
        f.click("CommandSaveDB");
        // Exactly one message, carrying both the unsaved notice and the database's error text.
        QCOMPARE(f.env.dialogs.messages.size(), 1);
        QVERIFY2(f.env.dialogs.messages.first().text.contains(QStringLiteral("没有保存")),
                 qPrintable(f.env.dialogs.messages.first().text));
        QVERIFY(f.env.dialogs.messages.first().text.contains(QStringLiteral("full")));
        // The edited list survives the failed store, and the file keeps the seeded value.
        QCOMPARE(items(f.list(1)), (QStringList{u"甲"_qs, u"乙"_qs, u"丙"_qs}));
        QCOMPARE(f.dictionary->rows().at(0).at(2).toString(), QStringLiteral("甲◣乙"));
    }

    void storingWithoutAPartIsReported()
    {
        Fixture f;
        f.open();
        // Clearing the current index leaves no part to store into.
        f.grid->setCurrentIndex({});
        typeText(f.edit, QStringLiteral("甲"));
        f.click("Comfresh");
        f.click("CommandSaveDB");
        QCOMPARE(f.env.dialogs.messages.size(), 1);
        // The refusal is a single message, and no row is added.
        QCOMPARE(f.dictionary->rows().size(), 2);
    }

    void failingCheckLeavesThePageUnbound()
    {
        Fixture f;
        // Any other file name than Systemdoc.mdb fails the database check.
        f.env.settings->write(SettingsKeys::Dictionary, f.env.touch(QStringLiteral("Other.mdb")));
        f.open();
        // The page is left without rows: either no model is set or the model is empty.
        QVERIFY(!f.grid->model() || f.grid->model()->rowCount() == 0);
        // The buttons act on empty lists without harm.
        f.click("Commandedit");
        f.click("CommandDel");
        f.click("comdel");
        f.click("comadd");
        QVERIFY(f.env.dialogs.messages.isEmpty());
    }

    void fileThatIsNoDictionaryIsReported()
    {
        // Uses a bare environment in which the dictionary file is a text file under the expected
        // name.
        TestEnvironment env;
        env.settings->write(SettingsKeys::Dictionary,
                            env.touch(QStringLiteral("Systemdoc.mdb"), "Standard Jet DB, not ours"));
        env.settings->write(SettingsKeys::ExamDatabase, env.touch(QStringLiteral("exams.mdb")));
        SettingsDialog dialog(*env.session, nullptr);
        // The constructor alone, without show or showPage, already reports the unreadable
        // dictionary.
        QCOMPARE(env.dialogs.messages.size(), 1);
        QVERIFY(env.dialogs.messages.first().text.startsWith(QStringLiteral("用户辞典无法打开")));
        QVERIFY(env.dialogs.messages.first().text.contains(QStringLiteral("Systemdoc.mdb")));
    }

    void longPhrasesWidenTheList()
    {
        Fixture f;
        // Gives the second part one phrase of 80 characters.
        f.dictionary->exec(QStringLiteral("update part set 基本用语 = ? where 部位 = ?"),
                           {QString(80, QChar(0x6C34)) + kSeparator, QStringLiteral("胆囊")});
        f.open();
        f.selectPart(0);
        // The first part's phrases leave scrollExtent at 0.
        QCOMPARE(f.list(0)->property("scrollExtent").toInt(), 0);
        f.selectPart(1);
        const int extent = f.list(0)->property("scrollExtent").toInt();
        QVERIFY(extent > f.list(0)->width());
        // The new extent must reach the scroll bar as a nonzero range, which is polled until it
        // does.
        QTRY_VERIFY(f.list(0)->horizontalScrollBar()->maximum() > 0);
    }
};

QTEST_MAIN(DictionaryEditorTest)
#include "tst_dictionaryeditor.moc"
