/*
 * Builds the hospital page: a unit name box, three radio options that choose which of the three
 * name lists the entry box feeds, the lists themselves, and buttons that clear the lists or remove
 * one name. The option index, the list index and the NameList value are the same number, so
 * kOptions, kListNames, kListCaptions, m_options and m_lists line up by position. m_selectedList
 * follows the checked option and decides where Enter adds a name. m_lastClickedList follows the
 * list whose row last changed and decides what 删除 or Delete removes. Clearing and removing write
 * the stored settings at once; the unit name and added names are only read back through unitName()
 * and lists().
 */
#include "settings/HospitalPage.h"

#include "common/NonDefaultButton.h"
#include "settings/SystemSettings.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace
{
// One radio option: its object name, caption, the prompt shown under the options while it is
// checked, and the colour of both caption and prompt.
struct ListOption {
    const char* name;
    const char16_t* caption;
    const char16_t* prompt;
    Qt::GlobalColor colour;
};
// Indexed by NameList; each option's prompt takes the colour of its caption.
const ListOption kOptions[3] = {
    {"Option2", u"设置检查医师", u"请输入检查医师姓名", Qt::blue},
    {"Option1", u"设置送检医师", u"请输入送检医师姓名", Qt::red},
    {"ke", u"设置科别", u"请输入科别", Qt::darkGreen},
};
// Object names and column captions of the three lists, in the same order as kOptions, so option i
// feeds list i.
const char* const kListNames[3] = {"List1", "List2", "List3"};
const char16_t* const kListCaptions[3] = {u"检查医师", u"送检医师", u"科别"};

// Sets both text roles, so the same helper colours a label and a radio button whichever of the two
// roles the style paints the text with.
void setTextColour(QWidget* widget, Qt::GlobalColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}
} // namespace

HospitalPage::HospitalPage(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_unit(new QLineEdit(this)), m_prompt(new QLabel(this)),
      m_entry(new QLineEdit(this))
{
    m_unit->setObjectName(QStringLiteral("Text2"));
    m_prompt->setObjectName(QStringLiteral("Label1"));
    m_entry->setObjectName(QStringLiteral("Text1"));

    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(QStringLiteral("使用单位"), this));
    unitRow->addWidget(m_unit, 1);

    auto* optionRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_options[i] = new QRadioButton(QString::fromUtf16(kOptions[i].caption), this);
        m_options[i]->setObjectName(QLatin1String(kOptions[i].name));
        setTextColour(m_options[i], kOptions[i].colour);
        optionRow->addWidget(m_options[i]);
        // toggled fires on the option being left as well as on the one being checked; only the
        // checked one calls selectList, so a switch selects once.
        connect(m_options[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                selectList(i);
        });
    }
    optionRow->addStretch();

    auto* listsRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(QString::fromUtf16(kListCaptions[i]), this));
        m_lists[i] = new QListWidget(this);
        m_lists[i]->setObjectName(QLatin1String(kListNames[i]));
        column->addWidget(m_lists[i]);
        listsRow->addLayout(column);
        // Any row change in a list, by click or keyboard, makes it the target of 删除; the other
        // lists keep their own current rows.
        connect(m_lists[i], &QListWidget::currentRowChanged, this, [this, i] { m_lastClickedList = i; });
        // Routes the list's key presses through eventFilter so Delete removes the chosen name.
        m_lists[i]->installEventFilter(this);
    }

    auto* clear = makeNonDefaultButton(QStringLiteral("清除列表内容"), this);
    clear->setObjectName(QStringLiteral("Command2"));
    auto* remove = makeNonDefaultButton(QStringLiteral("删除"), this);
    remove->setObjectName(QStringLiteral("cmdRemoveName"));
    auto* clearRow = new QHBoxLayout;
    clearRow->addStretch();
    clearRow->addWidget(remove);
    clearRow->addWidget(clear);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(unitRow);
    auto* lists = new QGroupBox(this);
    auto* listsLayout = new QVBoxLayout(lists);
    listsLayout->addLayout(optionRow);
    listsLayout->addWidget(m_prompt);
    listsLayout->addWidget(m_entry);
    listsLayout->addLayout(listsRow);
    listsLayout->addLayout(clearRow);
    layout->addWidget(lists);

    connect(m_entry, &QLineEdit::returnPressed, this, &HospitalPage::addEnteredName);
    connect(clear, &QPushButton::clicked, this, &HospitalPage::clearLists);
    connect(remove, &QPushButton::clicked, this, &HospitalPage::removeChosenName);

    // The page opens on the examining doctors list, with its prompt text and colour already set.
    m_options[ExaminingDoctors]->setChecked(true);
    selectList(ExaminingDoctors);
}

QString HospitalPage::unitName() const
{
    return m_unit->text();
}

void HospitalPage::setUnitName(const QString& name)
{
    m_unit->setText(name);
}

std::array<QStringList, 3> HospitalPage::lists() const
{
    // Texts in display order; the array index is the NameList value, as removeChosenName relies
    // on.
    std::array<QStringList, 3> lists;
    for (int i = 0; i < 3; ++i)
        for (int row = 0; row < m_lists[i]->count(); ++row)
            lists[i].append(m_lists[i]->item(row)->text());
    return lists;
}

void HospitalPage::setLists(const std::array<QStringList, 3>& lists)
{
    // addItems appends to whatever the lists already hold.
    for (int i = 0; i < 3; ++i)
        m_lists[i]->addItems(lists[i]);
}

void HospitalPage::selectList(int list)
{
    m_selectedList = list;
    // list must be 0 to 2, since it indexes kOptions.
    m_prompt->setText(QString::fromUtf16(kOptions[list].prompt));
    setTextColour(m_prompt, kOptions[list].colour);
}

void HospitalPage::addEnteredName()
{
    // Enter in an empty box adds nothing: a blank line in a doctor list is never wanted.
    if (m_entry->text().trimmed().isEmpty())
        return;
    // The text goes in as typed, untrimmed; the box is emptied so the next name can follow at
    // once.
    m_lists[m_selectedList]->addItem(m_entry->text());
    m_entry->clear();
}

void HospitalPage::clearLists()
{
    // The stored keys go at once, not at the next 确定/应用.
    const Result<> removed = removeStoredListKeys(
        m_session.settings(), {m_lists[0]->count(), m_lists[1]->count(), m_lists[2]->count()});
    for (QListWidget* list : m_lists)
        list->clear();
    if (!removed)
        m_session.dialogs().warn(removed.error());
}

bool HospitalPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        for (int i = 0; i < 3; ++i)
            if (watched == m_lists[i]) {
                // Delete in a list makes that list the target even when its row never changed,
                // then the key press is consumed.
                m_lastClickedList = i;
                removeChosenName();
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

void HospitalPage::removeChosenName()
{
    // -1 until some list has had a row change or a Delete.
    if (m_lastClickedList < 0)
        return;
    QListWidget* list = m_lists[m_lastClickedList];
    const int row = list->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over, so it is deleted here.
    delete list->takeItem(row);
    const Result<> stored = replaceStoredNameList(
        m_session.settings(), static_cast<NameList>(m_lastClickedList), lists()[m_lastClickedList]);
    if (!stored)
        m_session.dialogs().warn(stored.error());
}
