#pragma once

#include "query/Retrieval.h"
#include "shared/ExamInHand.h"

#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class DateRangeBox;
class ExamDatabase;
class ExamRecordSet;
class RecordNavigator;
class Session;

// The query window "查询": the stored examinations of the date range in a grid, with
// retrieval and statistics, find by name, delete and reopening a report in the editor.
// It holds the exam database open while it is open.
class QueryWindow final : public QWidget
{
    Q_OBJECT
public:
    // Opens the exam database named in the settings and builds the window over the rows of
    // the date range. When the database cannot be opened, or the range holds no valid
    // dates, the user is told why and nothing is built.
    static QueryWindow* open(Session& session, const DateRangeBox& dateRange, QWidget* parent = nullptr);
    ~QueryWindow() override;

    ExamRecordSet& records() const { return *m_records; }
    QTableView* grid() const { return m_grid; }

    void retrieve();         // 检索
    void find();             // 查找
    void deleteCurrentRow(); // 删除
    void reopenCurrentRow(); // 打开: asks for the reopen when there is a current row
    // The current row as the editor shows it; nothing, after saying why, when it cannot
    // be read.
    std::optional<StoredExam> currentRowExam();
    // The exam database this window lists (its rows' bookmarks belong to it).
    QString examDatabaseLocation() const;
    void refresh(); // 刷新: the date range again, in date order

signals:
    // 打开 on a current row: the main window takes the row with currentRowExam(), makes
    // it the exam in hand once the one there may be left, and closes this window.
    void reopenRequested();

private:
    QueryWindow(Session& session, const DateRangeBox& dateRange, std::unique_ptr<ExamDatabase> exam,
                QWidget* parent);
    QWidget* buildButtons();
    QGroupBox* buildResultBand();
    QGroupBox* buildCriterionBand();
    void fillLists();
    void chooseCriterion(int option);
    Retrieval::Request retrievalRequest() const;
    // Holds the range's rows in the given order; false (after saying why) when it cannot.
    bool selectRows(const QString& orderColumn);
    void showSortIndicator();
    void sortByColumn(int column);
    int currentRow() const;
    void setCurrentRow(int row);

    Session& m_session;
    const DateRangeBox& m_dateRange;
    std::unique_ptr<ExamDatabase> m_exam;
    ExamRecordSet* m_records = nullptr;

    QTableView* m_grid = nullptr;
    RecordNavigator* m_navigator = nullptr;
    QLineEdit* m_total = nullptr;
    QLineEdit* m_found = nullptr;
    QLineEdit* m_rate = nullptr;
    QLineEdit* m_fees = nullptr;
    QList<QRadioButton*> m_options; // check1..check4, OpAll
    QList<QComboBox*> m_lists;      // Combo1..Combo4
};
