/*
 * Edits the phrase dictionary as a grid of examination parts next to four tabbed phrase lists. The
 * grid is backed by a PartTableModel over the dictionary's own SQL connection, and the lists show
 * the selected part's phrase columns. bind opens the dictionary and the model. Selecting a row
 * decodes each phrase column into its list with loadPhraseList. Phrase edits stay in the widgets
 * until 保存(&S) encodes the current tab's list with encodePhraseList and writes it into that part's
 * column. Parts are added and deleted straight through the model, and every failure reaches the
 * user through the session's dialogs with describeSqlError text.
 */
#include "settings/DictionaryPage.h"

#include "common/NonDefaultButton.h"
#include "settings/PartTableModel.h"
#include "settings/PhraseEditing.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "store/PhraseDictionary.h"
#include "store/PhraseList.h"
#include "store/SqlDatabase.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>

namespace
{
// Tab number, list, caption and phrase column belong together.
struct PhraseTab {
    // Object name of the tab's QListWidget.
    const char* list;
    const char16_t* caption;
    // Chooses the record column through phraseColumn.
    PhraseKind kind;
};
// Index i is tab i and m_lists[i]. Every lookup by m_tabs->currentIndex() relies on this order,
// and the loops count to 4 to match it.
const PhraseTab kTabs[4] = {
    {"List4", u"部位描述", PhraseKind::Basic},
    {"List5", u"正常用语", PhraseKind::Normal},
    {"List6", u"异常用语", PhraseKind::Abnormal},
    {"List7", u"提示用语", PhraseKind::Impression},
};
// A reference to PartColumns::Name, used for the visible name column and for the status text.
const QString& kPartColumn = PartColumns::Name;
} // namespace

DictionaryPage::DictionaryPage(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_source(new QLabel(this)), m_status(new QLabel(this)),
      m_grid(new QTableView(this)), m_tabs(new QTabWidget(this)), m_edit(new QPlainTextEdit(this)),
      m_addPhrase(makeNonDefaultButton(QStringLiteral("添加(&A)"), this))
{
    m_source->setObjectName(QStringLiteral("AdodcDataDic"));
    m_source->setFrameShape(QFrame::Panel);
    m_source->setFrameShadow(QFrame::Sunken);
    m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_grid->setObjectName(QStringLiteral("PartGrid"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // AnyKeyPressed lets typing on a selected cell start editing the part name at once.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_tabs->setObjectName(QStringLiteral("SSTab2"));
    m_edit->setObjectName(QStringLiteral("txtEdit"));
    // Tab moves focus instead of inserting a tab character, and eventFilter blocks Return and
    // Enter, so a phrase stays on one line when typed.
    m_edit->setTabChangesFocus(true);
    m_edit->setMaximumHeight(70);
    m_addPhrase->setObjectName(QStringLiteral("Comfresh"));
    // Enabled only while the text box holds text, through the textChanged connection below.
    m_addPhrase->setEnabled(false);

    auto* addPart = makeNonDefaultButton(QStringLiteral("新增"), this);
    addPart->setObjectName(QStringLiteral("comadd"));
    auto* deletePart = makeNonDefaultButton(QStringLiteral("删除"), this);
    deletePart->setObjectName(QStringLiteral("comdel"));
    auto* edit = makeNonDefaultButton(QStringLiteral("编辑(E)"), this);
    edit->setObjectName(QStringLiteral("Commandedit"));
    auto* remove = makeNonDefaultButton(QStringLiteral("删除(&D)"), this);
    remove->setObjectName(QStringLiteral("CommandDel"));
    auto* store = makeNonDefaultButton(QStringLiteral("保存(&S)"), this);
    store->setObjectName(QStringLiteral("CommandSaveDB"));

    // Each list is owned by the tab widget, and its position i ties it to kTabs[i].
    for (int i = 0; i < 4; ++i) {
        m_lists[i] = new QListWidget(m_tabs);
        m_lists[i]->setObjectName(QLatin1String(kTabs[i].list));
        m_tabs->addTab(m_lists[i], QString::fromUtf16(kTabs[i].caption));
    }

    auto* parts = new QGroupBox(QStringLiteral("用户辞典"), this);
    auto* partsLayout = new QVBoxLayout(parts);
    partsLayout->addWidget(m_grid, 1);
    partsLayout->addWidget(m_source);
    auto* partButtons = new QHBoxLayout;
    partButtons->addWidget(addPart);
    partButtons->addWidget(deletePart);
    partsLayout->addLayout(partButtons);

    auto* phraseButtons = new QHBoxLayout;
    for (QPushButton* button : {m_addPhrase, edit, remove, store})
        phraseButtons->addWidget(button);
    auto* phrases = new QVBoxLayout;
    phrases->addWidget(m_tabs, 1);
    phrases->addWidget(m_edit);
    phrases->addLayout(phraseButtons);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    phrases->addWidget(m_status);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(parts, 2);
    layout->addLayout(phrases, 3);

    // Lets eventFilter see the text box's key presses before the box handles them.
    m_edit->installEventFilter(this);
    connect(m_edit, &QPlainTextEdit::textChanged, this,
            [this] { m_addPhrase->setEnabled(!m_edit->toPlainText().isEmpty()); });
    connect(m_tabs, &QTabWidget::currentChanged, this, &DictionaryPage::tabChanged);
    connect(addPart, &QPushButton::clicked, this, &DictionaryPage::addPart);
    connect(deletePart, &QPushButton::clicked, this, &DictionaryPage::deletePart);
    connect(edit, &QPushButton::clicked, this, &DictionaryPage::editPhrase);
    connect(remove, &QPushButton::clicked, this, &DictionaryPage::deletePhrase);
    connect(m_addPhrase, &QPushButton::clicked, this, &DictionaryPage::addPhrase);
    connect(store, &QPushButton::clicked, this, &DictionaryPage::storeList);
    // The tabs were added before currentChanged was connected, so the tooltip for tab 0 is set
    // here by hand.
    tabChanged(0);
}

DictionaryPage::~DictionaryPage() = default;

void DictionaryPage::bind(const QString& dictionaryPath)
{
    // The label takes the new path before opening, so on a failed open it names that path while
    // the previous dictionary and model stay bound.
    m_source->setText(QDir::toNativeSeparators(dictionaryPath));
    Result<std::unique_ptr<PhraseDictionary>> dictionary = PhraseDictionary::open(dictionaryPath);
    if (!dictionary) {
        warn(QStringLiteral("用户辞典无法打开：\r%1").arg(dictionary.error()));
        return;
    }
    // The grid's model reads through the old dictionary's connection: it goes first.
    m_grid->setModel(nullptr);
    m_model.reset();
    m_dictionary = std::move(*dictionary);
    // The model has no QObject parent and is owned by m_model.
    m_model = std::make_unique<PartTableModel>(nullptr, m_dictionary->database().connection());
    // On a failed read the grid is left without a model. currentPartRow then gives -1, so
    // storeList and deletePart stop, and addPart returns at once.
    if (!m_model->open()) {
        warn(QStringLiteral("用户辞典无法读取：\r%1").arg(modelError()));
        m_model.reset();
        return;
    }
    const int partColumn = m_model->fieldIndex(kPartColumn);
    m_model->setHeaderData(partColumn, Qt::Horizontal, QStringLiteral("检查部位"));
    m_grid->setModel(m_model.get());
    // Every column except the part name is hidden.
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_grid->setColumnHidden(column, column != partColumn);
    // setModel makes a new selection model, so this connection is made on each bind. A row change
    // refills all lists and drops unsaved list edits.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showPartPhrases(current.row()); });
}

QListWidget* DictionaryPage::currentList() const
{
    return m_lists[m_tabs->currentIndex()];
}

QStringList DictionaryPage::entries(const QListWidget* list) const
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

void DictionaryPage::setEntries(QListWidget* list, const QStringList& entries)
{
    list->clear();
    list->addItems(entries);
}

int DictionaryPage::currentPartRow() const
{
    // -1 with no model, and also when the grid has no current cell.
    return m_model ? m_grid->currentIndex().row() : -1;
}

void DictionaryPage::showPartPhrases(int row)
{
    // All lists are cleared first, so a row out of range, such as -1 after the last part is
    // deleted, leaves them empty. An empty column skips loadPhraseList.
    for (QListWidget* list : m_lists)
        list->clear();
    if (m_model && row >= 0 && row < m_model->rowCount()) {
        const QSqlRecord record = m_model->record(row);
        for (int i = 0; i < 4; ++i) {
            const QString text = record.value(phraseColumn(kTabs[i].kind)).toString();
            if (!text.isEmpty())
                setEntries(m_lists[i], loadPhraseList(text));
        }
    }
    fitListScrollExtent();
}

void DictionaryPage::fitListScrollExtent()
{
    QListWidget* list = currentList();
    // Only the current tab's list is fitted. The extent comes from PhraseEditing::scrollExtent and
    // is also kept as the list's "scrollExtent" property.
    const int extent = PhraseEditing::scrollExtent(entries(list), fontMetrics(), list->width());
    list->setProperty("scrollExtent", extent);
    if (extent <= 0)
        return;
    // The list scrolls as far as its widest item reaches.
    const int height = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setSizeHint(QSize(extent, height));
}

void DictionaryPage::tabChanged(int tab)
{
    // Clearing the box also disables the add button through textChanged.
    m_edit->clear();
    m_addPhrase->setToolTip(QStringLiteral("更新或添加") + QString::fromUtf16(kTabs[tab].caption));
}

bool DictionaryPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter are swallowed with a notice. Every other key goes on to the box.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_session.dialogs().inform(QStringLiteral("不能使用回车键！"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DictionaryPage::editPhrase()
{
    QListWidget* list = currentList();
    // -1 when no row is selected. addPhrase passes this to addOrReplace as the row being replaced.
    m_editIndex = list->currentRow();
    const QListWidgetItem* selected = list->currentItem();
    m_edit->setPlainText(selected ? selected->text() : QString());
}

void DictionaryPage::deletePhrase()
{
    QListWidget* list = currentList();
    if (list->currentRow() >= 0)
        delete list->takeItem(list->currentRow());
}

void DictionaryPage::addPhrase()
{
    QListWidget* list = currentList();
    QStringList texts = entries(list);
    PhraseEditing::addOrReplace(texts, list->currentRow(), m_editIndex, m_edit->toPlainText());
    setEntries(list, texts);
    m_edit->clear();
    // Reset, so the next add is not taken as an edit of the old row.
    m_editIndex = -1;
    fitListScrollExtent();
}

void DictionaryPage::storeList()
{
    // Only the current tab's list is written, into the selected part's row.
    const int row = currentPartRow();
    if (row < 0) {
        warn(QStringLiteral("没有选中检查部位，用语没有保存。\r请先在“用户辞典”中选择一个检查部位。"));
        return;
    }
    const int tab = m_tabs->currentIndex();
    // The column is looked up by name through the tab's kind.
    const int column = m_model->fieldIndex(phraseColumn(kTabs[tab].kind));
    // The list stays as edited whatever happens, so a failed store can be tried again.
    if (!m_model->setData(m_model->index(row, column), encodePhraseList(entries(m_lists[tab])))) {
        warn(QStringLiteral("“%1”没有保存到用户辞典：\r%2")
                 .arg(QString::fromUtf16(kTabs[tab].caption), modelError()));
        // The grid goes back to what the file holds; a cached change would block the next one.
        m_model->revertRow(row);
        m_status->clear();
        return;
    }
    // Confirms with the part's name, the tab and the count, e.g. "已保存“腹部”的正常用语（3 条）".
    const QString part = m_model->data(m_model->index(row, m_model->fieldIndex(kPartColumn))).toString();
    m_status->setText(QStringLiteral("已保存“%1”的%2（%3 条）")
                          .arg(part, QString::fromUtf16(kTabs[tab].caption))
                          .arg(m_lists[tab]->count()));
}

void DictionaryPage::addPart()
{
    if (!m_model)
        return;
    // The new row is written at once with an empty name; the name is typed in the grid.
    const int row = m_model->rowCount();
    const int partColumn = m_model->fieldIndex(kPartColumn);
    // The chain stops at the first failing step, and revertAll drops the half-made insertion.
    if (!m_model->insertRow(row) || !m_model->setData(m_model->index(row, partColumn), QString()) ||
        !m_model->submit()) {
        warn(QStringLiteral("不能新增检查部位：\r%1").arg(modelError()));
        m_model->revertAll();
        return;
    }
    // Read back with its rowid, so that later writes find it.
    m_model->select();
    const QModelIndex name = m_model->index(row, partColumn);
    // Moves to the new row's name cell and opens its editor, so the name can be typed at once.
    m_grid->setCurrentIndex(name);
    m_grid->edit(name);
}

void DictionaryPage::deletePart()
{
    const int row = currentPartRow();
    if (row < 0)
        return;
    // Cancel is the default answer, and only Ok goes on to delete.
    const UserDialogs::Answer answer = m_session.dialogs().message(
        {QStringLiteral("删除记录将会丢失信息并且不可恢复,真删除吗?"), QStringLiteral("删除"),
         UserDialogs::Icon::Warning, UserDialogs::Buttons::OkCancel, UserDialogs::Answer::Cancel});
    if (answer != UserDialogs::Answer::Ok)
        return;
    if (!m_model->removeRow(row)) {
        warn(QStringLiteral("检查部位没有删除：\r%1").arg(modelError()));
        // Drops the cached removal so the grid matches the file again.
        m_model->revertAll();
        return;
    }
    m_model->select();
    // Moves to the same row number or to the last row: with five rows 0–4, deleting row 4 selects
    // row 3, and the row change refills the lists. With no rows left the lists are cleared
    // directly.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(
            m_model->index(std::min(row, m_model->rowCount() - 1), m_model->fieldIndex(kPartColumn)));
    else
        showPartPhrases(-1);
}

void DictionaryPage::warn(const QString& text)
{
    m_session.dialogs().warn(text);
}

QString DictionaryPage::modelError() const
{
    // Describes the model's last error together with the dictionary's location. It expects m_model
    // and m_dictionary to be set, which holds wherever it is called.
    return describeSqlError(m_model->lastError(), m_dictionary->database().location(),
                            DatabaseRole::PhraseDictionary);
}
