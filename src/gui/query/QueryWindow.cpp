/*
 * Builds the query window over the exam database and drives it. open checks the database and the
 * date range before the private constructor lays out the button row, the statistics band, the
 * criterion band and the grid. The grid shows an ExamRecordSet model. selectRows refills that
 * model for the shared DateRangeBox in a chosen column order, and the buttons act on the grid's
 * current row. Retrieval fills the statistics boxes from the radio option and list that are
 * checked. currentRowExam positions the database's own cursor on a row's bookmark, so the main
 * window can reopen that row after reopenRequested.
 */
#include "query/QueryWindow.h"

#include "common/Twips.h"
#include "query/ExamRecordSet.h"
#include "query/RecordNavigator.h"
#include "query/ReportReopening.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "shell/DateRangeBox.h"
#include "store/ExamDatabase.h"
#include "store/ServerAddress.h"
#include "store/SettingsStore.h"
#include "store/StudyTable.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

// Id of the 全部 option in the criterion button group. It is the only option with no list beside it,
// so the list indices 0 to 3 match the option ids 0 to 3.
constexpr int AllOption = 4;

QString badRangeMessage()
{
    return QStringLiteral("日期范围的日期格式不正确，请重新设定！");
}

// The button is at least 375 twips high, and taller when its caption needs it. Its width is fixed
// in twips.
QPushButton* makeButton(const QString& name, const QString& caption, double widthTwips)
{
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    button->setFixedSize(twipsToPixels(widthTwips),
                         std::max(twipsToPixels(375), button->sizeHint().height()));
    button->setAutoDefault(false);
    return button;
}

// A read-only box for one retrieval figure. It is filled only by retrieve.
QLineEdit* makeFigureBox(const QString& name, double widthTwips)
{
    auto* box = new QLineEdit;
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setMinimumWidth(twipsToPixels(widthTwips));
    return box;
}

QLabel* makeLabel(const QString& name, const QString& caption)
{
    auto* label = new QLabel(caption);
    label->setObjectName(name);
    return label;
}

} // namespace

// The order of checks matters: the database is opened before the date range is looked at, and the
// window is built only after both pass. If the first selection of rows fails, the unique_ptr
// deletes the half-built window and the caller gets nullptr. An empty order column means the rows
// come in stored order, with no sort indicator.
QueryWindow* QueryWindow::open(Session& session, const DateRangeBox& dateRange, QWidget* parent)
{
    Result<std::unique_ptr<ExamDatabase>> exam = openExamDatabase(session.settings());
    if (!exam) {
        session.dialogs().critical(QStringLiteral("查询窗口无法打开。") + QChar(13) + exam.error());
        return nullptr;
    }
    if (!dateRange.beginDate().isValid() || !dateRange.endDate().isValid()) {
        session.dialogs().inform(badRangeMessage());
        return nullptr;
    }
    std::unique_ptr<QueryWindow> window(new QueryWindow(session, dateRange, std::move(*exam), parent));
    if (!window->selectRows({}))
        return nullptr;
    return window.release();
}

QueryWindow::QueryWindow(Session& session, const DateRangeBox& dateRange, std::unique_ptr<ExamDatabase> exam,
                         QWidget* parent)
    : QWidget(parent), m_session(session), m_dateRange(dateRange), m_exam(std::move(exam))
{
    setObjectName(QStringLiteral("sqlform"));
    setWindowTitle(QStringLiteral("查询"));
    resize(twipsToPixels(11880), twipsToPixels(7275));
    m_records = new ExamRecordSet(m_exam->database(), this);
    // A failed read of rows is reported as it happens. The rows can be read again with 刷新.
    connect(m_records, &ExamRecordSet::rowsUnreadable, this, [this](const QString& reason) {
        m_session.dialogs().critical(QStringLiteral("查询窗口中的记录无法读出。") + QChar(13) + reason +
                                     QChar(13) + QStringLiteral("请稍后点“刷新”。"));
    });

    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setModel(m_records);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    // The row height follows the font, with 6 pixels of padding.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setSortIndicatorShown(false);
    // Clicking a header reselects the rows ordered by that column, always ascending. The header's
    // own sorting is not used.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &QueryWindow::sortByColumn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(twipsToPixels(60), 0, 0, 0);
    layout->addWidget(buildButtons());
    auto* bands = new QHBoxLayout;
    bands->addWidget(buildResultBand());
    bands->addWidget(buildCriterionBand());
    bands->addStretch(1);
    layout->addLayout(bands);
    QLabel* caption = makeLabel(QStringLiteral("DataGrid1Caption"), QStringLiteral("报告记录"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setAutoFillBackground(true);
    caption->setBackgroundRole(QPalette::Mid);
    layout->addWidget(caption);
    // The grid takes all the height below the two bands and follows every resize.
    layout->addWidget(m_grid, 1);

    // The lists are filled only after buildCriterionBand has created all four of them, because
    // fillLists addresses them by index.
    fillLists();
}

// m_exam is destroyed after this body runs but before the QWidget base deletes its remaining
// children. Deleting the grid and the model here keeps them from outliving the open database.
QueryWindow::~QueryWindow()
{
    // The grid's model reads through the database: it goes first.
    delete m_grid;
    delete m_records;
}

QWidget* QueryWindow::buildButtons()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(twipsToPixels(30));
    QPushButton* del = makeButton(QStringLiteral("CommandDel"), QStringLiteral("删除"), 1005);
    QPushButton* reopen = makeButton(QStringLiteral("oopen"), QStringLiteral("打开"), 1005);
    QPushButton* retrieval = makeButton(QStringLiteral("Command3"), QStringLiteral("检索"), 1005);
    QPushButton* print = makeButton(QStringLiteral("Command4"), QStringLiteral("打印搜索结果"), 1290);
    QPushButton* search = makeButton(QStringLiteral("CommandSearch"), QStringLiteral("查找"), 1065);
    QPushButton* refresh = makeButton(QStringLiteral("ComRefresh"), QStringLiteral("刷新"), 1065);
    // Printing the search result was never made: the button stays disabled.
    print->setEnabled(false);
    for (QPushButton* button : {del, reopen, retrieval, print, search, refresh})
        layout->addWidget(button);
    // The navigator moves through the grid created in the constructor, so m_grid must exist before
    // buildButtons runs.
    m_navigator = new RecordNavigator(*m_grid);
    m_navigator->setObjectName(QStringLiteral("Adodc1"));
    m_navigator->setFixedHeight(twipsToPixels(330));
    m_navigator->setCaption(shownLocation(m_exam->database().location()));
    layout->addWidget(m_navigator, 1);

    connect(del, &QPushButton::clicked, this, &QueryWindow::deleteCurrentRow);
    connect(reopen, &QPushButton::clicked, this, &QueryWindow::reopenCurrentRow);
    connect(retrieval, &QPushButton::clicked, this, &QueryWindow::retrieve);
    connect(search, &QPushButton::clicked, this, &QueryWindow::find);
    connect(refresh, &QPushButton::clicked, this, &QueryWindow::refresh);
    return row;
}

QGroupBox* QueryWindow::buildResultBand()
{
    auto* band = new QGroupBox(QStringLiteral("检索结果"));
    band->setObjectName(QStringLiteral("Frame2"));
    band->setMinimumWidth(twipsToPixels(5460));
    auto* grid = new QGridLayout(band);
    m_total = makeFigureBox(QStringLiteral("Text1"), 945);
    m_found = makeFigureBox(QStringLiteral("Text2"), 1065);
    m_rate = makeFigureBox(QStringLiteral("Text3"), 1035);
    m_fees = makeFigureBox(QStringLiteral("Text4"), 1230);
    grid->addWidget(makeLabel(QStringLiteral("Label3"), QStringLiteral("总记录数：")), 0, 0);
    grid->addWidget(makeLabel(QStringLiteral("Label4"), QStringLiteral("搜索到的记录数：")), 0, 1);
    grid->addWidget(makeLabel(QStringLiteral("Label5"), QStringLiteral("阳性率：")), 0, 2);
    grid->addWidget(makeLabel(QStringLiteral("Label6"), QStringLiteral("金额：")), 0, 3);
    grid->addWidget(m_total, 1, 0);
    grid->addWidget(m_found, 1, 1);
    grid->addWidget(m_rate, 1, 2);
    grid->addWidget(m_fees, 1, 3);
    return band;
}

QGroupBox* QueryWindow::buildCriterionBand()
{
    auto* band = new QGroupBox(QStringLiteral("检索条件"));
    band->setObjectName(QStringLiteral("Frame3"));
    band->setMinimumWidth(twipsToPixels(6255));
    auto* grid = new QGridLayout(band);
    auto* group = new QButtonGroup(band);
    const QStringList names{QStringLiteral("check1"), QStringLiteral("check2"), QStringLiteral("check3"),
                            QStringLiteral("check4"), QStringLiteral("OpAll")};
    const QStringList captions{QStringLiteral("按送检医师"), QStringLiteral("按检查医师"),
                               QStringLiteral("按受检者性别"), QStringLiteral("按科别"),
                               QStringLiteral("全部")};
    const double listWidths[] = {1185, 1140, 1170, 1170};
    // Each option's button id is its index. That id is what chooseCriterion receives when the
    // option is clicked.
    for (int i = 0; i < names.size(); ++i) {
        auto* option = new QRadioButton(captions.at(i));
        option->setObjectName(names.at(i));
        group->addButton(option, i);
        grid->addWidget(option, 0, i);
        m_options.append(option);
        if (i == AllOption)
            continue;
        auto* list = new QComboBox;
        list->setObjectName(QStringLiteral("Combo%1").arg(i + 1));
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setMinimumWidth(twipsToPixels(listWidths[i]));
        // A list stays disabled until its own option is clicked.
        list->setEnabled(false);
        grid->addWidget(list, 1, i);
        m_lists.append(list);
    }
    // Starting on 全部 matches the initial state in which every list is disabled.
    m_options.at(AllOption)->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, &QueryWindow::chooseCriterion);
    return band;
}

void QueryWindow::fillLists()
{
    const SettingsStore& settings = m_session.settings();
    // Lists 0 and 1 take the values of their settings sections in the order readSection returns
    // them. List 2 holds the two fixed sexes, and list 3 holds the departments.
    const QString sections[] = {SettingsKeys::ReferringDoctors.section,
                                SettingsKeys::ExaminingDoctors.section};
    for (int i = 0; i < 2; ++i) {
        for (const auto& entry : settings.readSection(sections[i]))
            m_lists.at(i)->addItem(entry.second);
    }
    m_lists.at(2)->addItems({QStringLiteral("男"), QStringLiteral("女")});
    for (const auto& entry : settings.readSection(SettingsKeys::Departments.section))
        m_lists.at(3)->addItem(entry.second);
    // A list with entries shows its first; an empty one stays empty.
    for (QComboBox* list : std::as_const(m_lists))
        list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

// Enables only the list beside the clicked option. For 全部 (id 4), no index matches, so all four
// lists are disabled.
void QueryWindow::chooseCriterion(int option)
{
    for (int i = 0; i < m_lists.size(); ++i)
        m_lists.at(i)->setEnabled(i == option);
}

// The range is read again at each call, because the date range box may have changed since the
// window opened.
bool QueryWindow::selectRows(const QString& orderColumn)
{
    const QDate from = m_dateRange.beginDate();
    const QDate to = m_dateRange.endDate();
    if (!from.isValid() || !to.isValid()) {
        m_session.dialogs().inform(badRangeMessage());
        return false;
    }
    const Result<> selected = m_records->select({from, to, orderColumn});
    if (!selected)
        m_session.dialogs().critical(selected.error());
    // The indicator is updated even when the selection fails. On success the first row becomes
    // current; for an empty result, setCurrentRow(0) does nothing.
    showSortIndicator();
    if (selected)
        setCurrentRow(0);
    return selected.has_value();
}

void QueryWindow::showSortIndicator()
{
    // The header marks the column the rows are ordered by; none for stored order.
    const QString order = m_records->source().orderColumn;
    int section = -1;
    // If no column has the order name, as with an empty one, section stays -1 and the indicator is
    // hidden. If several columns share the name, the last one is marked.
    for (int i = 0; i < m_records->columns().size(); ++i) {
        if (m_records->columns().at(i).name == order)
            section = i;
    }
    QHeaderView* header = m_grid->horizontalHeader();
    header->setSortIndicatorShown(section >= 0);
    header->setSortIndicator(section, Qt::AscendingOrder);
}

void QueryWindow::refresh()
{
    selectRows(ExamColumns::ExamDate);
}

void QueryWindow::sortByColumn(int column)
{
    if (column >= 0 && column < m_records->columns().size())
        selectRows(m_records->columns().at(column).name);
}

// With no current index, row() is -1. A row at or past the model's count also gives -1, so callers
// test for < 0 only.
int QueryWindow::currentRow() const
{
    const int row = m_grid->currentIndex().row();
    return row < m_records->rowCount() ? row : -1;
}

void QueryWindow::setCurrentRow(int row)
{
    if (row < 0 || row >= m_records->rowCount())
        return;
    // Keeps the current column when moving to another row, and uses column 0 when there is none.
    const QModelIndex index = m_records->index(row, std::max(0, m_grid->currentIndex().column()));
    m_grid->setCurrentIndex(index);
    m_grid->scrollTo(index);
}

Retrieval::Request QueryWindow::retrievalRequest() const
{
    Retrieval::Request request;
    request.from = m_dateRange.beginDate();
    request.to = m_dateRange.endDate();
    const Retrieval::Criterion criteria[] = {Retrieval::Criterion::ReferringDoctor,
                                             Retrieval::Criterion::ExamDoctor, Retrieval::Criterion::Sex,
                                             Retrieval::Criterion::Department};
    // Only the four options with lists are looked at. With 全部 checked, the criterion and value
    // keep their defaults. Example: with 按受检者性别 checked and 女 shown in its list, the request
    // carries Sex and "女".
    for (int i = 0; i < m_lists.size(); ++i) {
        if (m_options.at(i)->isChecked()) {
            request.criterion = criteria[i];
            request.value = m_lists.at(i)->currentText();
        }
    }
    return request;
}

void QueryWindow::retrieve()
{
    const Result<Retrieval::Outcome> outcome =
        Retrieval::retrieve(*m_records, retrievalRequest(), m_session.dialogs());
    if (!outcome) {
        m_session.dialogs().critical(outcome.error());
        return;
    }
    // When nothing was held, the figures from an earlier retrieval stay as they are.
    if (outcome->heldNothing)
        return;
    m_total->setText(outcome->total);
    // Without figures, only the total changes, and the other three boxes keep their earlier
    // values.
    if (const auto& figures = outcome->figures) {
        m_found->setText(figures->found);
        m_rate->setText(figures->rate);
        m_fees->setText(figures->feeTotal);
    }
}

void QueryWindow::find()
{
    UserDialogs& dialogs = m_session.dialogs();
    if (m_records->rowCount() == 0) {
        dialogs.inform(QStringLiteral("没有可以查找的记录。"));
        return;
    }
    const std::optional<QString> name =
        dialogs.inputText({QStringLiteral("请输入需要查找的姓名："), applicationTitle(), QString()});
    // Both a cancelled prompt and an empty name end the search silently.
    if (!name || name->isEmpty())
        return;
    const Result<int> row = m_records->findFirst(ExamColumns::Name, *name);
    // findFirst returns -1 when no row matches the name, which is reported as its own message and
    // not treated as an error.
    if (!row)
        dialogs.critical(row.error());
    else if (*row < 0)
        dialogs.inform(QStringLiteral("查找完毕，没有关于") + quotedUserText(*name) +
                       QStringLiteral("的信息！"));
    else
        setCurrentRow(*row);
}

void QueryWindow::deleteCurrentRow()
{
    UserDialogs& dialogs = m_session.dialogs();
    const int row = currentRow();
    if (row < 0) {
        dialogs.inform(QStringLiteral("没有可以删除的记录。"));
        return;
    }
    const UserDialogs::Answer answer = dialogs.message(
        {QStringLiteral("删除记录将会丢失信息并且不可恢复,真删除吗?"), QStringLiteral("删除"),
         UserDialogs::Icon::Warning, UserDialogs::Buttons::OkCancel, UserDialogs::Answer::Cancel});
    // Only an explicit Ok deletes. Cancel is also the answer given when the box is dismissed.
    if (answer != UserDialogs::Answer::Ok)
        return;
    if (const Result<> deleted = m_records->deleteRow(row); !deleted) {
        dialogs.critical(QStringLiteral("记录没有删除。") + QChar(13) + deleted.error());
        return;
    }
    // The row after the deleted one becomes current (the one before, at the end).
    setCurrentRow(std::min(row, m_records->rowCount() - 1));
}

void QueryWindow::reopenCurrentRow()
{
    if (currentRow() < 0) {
        m_session.dialogs().inform(QStringLiteral("没有可以打开的记录。"));
        return;
    }
    emit reopenRequested();
}

QString QueryWindow::examDatabaseLocation() const
{
    return m_exam->database().location();
}

std::optional<StoredExam> QueryWindow::currentRowExam()
{
    const int row = currentRow();
    if (row < 0)
        return std::nullopt;
    // The cursor must stand on the row's bookmark before storedExam and StudyTable::read use it,
    // because both read through that same cursor.
    TableCursor& cursor = m_exam->records();
    const ExamRecordSet::Bookmark bookmark = m_records->bookmark(row);
    if (const Result<> found =
            m_exam->database().readWithReconnect([&] { return cursor.setBookmark(bookmark); });
        !found) {
        m_session.dialogs().critical(QStringLiteral("记录无法打开。") + QChar(13) + found.error());
        return std::nullopt;
    }
    StoredExam stored = ReportReopening::storedExam(cursor);
    // Without its identity a sending would open a second study for the same exam.
    const Result<std::optional<DicomStudy>> study = StudyTable::read(m_exam->database(), cursor);
    if (!study) {
        m_session.dialogs().critical(QStringLiteral("记录无法打开。") + QChar(13) + study.error());
        return std::nullopt;
    }
    // A row with no stored study gets an empty DicomStudy rather than failing.
    stored.study = study->value_or(DicomStudy{});
    // Read with the row: the pictures here are then checked without a connection of their own.
    const Result<PictureCache::Held> held = PictureCache::heldFor(m_exam->database(), bookmark);
    if (!held) {
        m_session.dialogs().critical(QStringLiteral("记录无法打开。") + QChar(13) + held.error());
        return std::nullopt;
    }
    // Each of the three failures above shows its reason and returns nothing, so a partly read exam
    // is never handed out.
    stored.fetched.held = *held;
    return stored;
}
