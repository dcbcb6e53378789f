/*
 * WorklistTable is a read-only QTableView with single-row selection over ScheduledPatientsModel.
 * The model holds its own list of patients and renders each cell through worklistCellText.
 * setPatients resets the model in one step, sizes the columns to their contents and announces a
 * selection change. selectedPatient and cellText read back through the model. The order of the
 * headers in kWorklistColumns must match the column numbers in worklistCellText.
 */
#include "dicom/WorklistTable.h"

#include "shared/TextRules.h"

#include <QAbstractTableModel>
#include <QHeaderView>

namespace
{

const QStringList kWorklistColumns{
    QStringLiteral("时间"),     QStringLiteral("姓名"),    QStringLiteral("性别"), QStringLiteral("出生日期"),
    QStringLiteral("患者ID"),   QStringLiteral("住院号"),  QStringLiteral("科别"), QStringLiteral("送检医师"),
    QStringLiteral("检查项目"), QStringLiteral("检查单号")};

// This is the index of 检查项目 in kWorklistColumns.
const int kProcedureColumn = 8;

QString worklistCellText(const ScheduledPatient& p, int column)
{
    switch (column) {
    case 0:
        // An invalid time or birth date gives an empty cell rather than placeholder text.
        return p.scheduledTime.isValid() ? p.scheduledTime.toString(QStringLiteral("HH:mm")) : QString();
    case 1:
        return p.patientName;
    case 2:
        return p.sex;
    case 3:
        return p.birthDate.isValid() ? TextRules::dateBoxText(p.birthDate) : QString();
    case 4:
        return p.patientId;
    case 5:
        return p.admissionId;
    case 6:
        return p.department;
    case 7:
        return p.referringDoctor;
    case 8:
        return p.procedure;
    case 9:
        return p.accessionNumber;
    default:
        return {};
    }
}

} // namespace

// The table's rows: the patients, one cell text at a time as the view asks for it.
class ScheduledPatientsModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    const QList<ScheduledPatient>& patients() const { return m_patients; }
    void setPatients(const QList<ScheduledPatient>& patients)
    {
        // A single reset, rather than one insert per row, lets the view rebuild once for the whole
        // list.
        beginResetModel();
        m_patients = patients;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override
    {
        // The table is flat: an index with a valid parent has no rows or columns.
        return parent.isValid() ? 0 : int(m_patients.size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(kWorklistColumns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only display text is given. A row past the end gives an empty value.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_patients.size())
            return {};
        return worklistCellText(m_patients.at(index.row()), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal headers have text, since the vertical header is hidden.
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= kWorklistColumns.size())
            return {};
        return kWorklistColumns.at(section);
    }

private:
    QList<ScheduledPatient> m_patients;
};

WorklistTable::WorklistTable(QWidget* parent) : QTableView(parent), m_model(new ScheduledPatientsModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The table is read-only, and a click selects one whole row.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    // Every row one line high, so the rows need not be measured either.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The exam description takes the room the other columns leave.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // This override of the Interactive mode set just above applies to one column only.
    horizontalHeader()->setSectionResizeMode(kProcedureColumn, QHeaderView::Stretch);
    // The selection model exists only after setModel, so this connection must come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &WorklistTable::patientSelectionChanged);
}

void WorklistTable::setPatients(const QList<ScheduledPatient>& patients)
{
    m_model->setPatients(patients);
    // Columns as wide as what they show, measured once for the whole list.
    resizeColumnsToContents();
    // The reset drops the old selection, so listeners such as the 确定 button are told here.
    emit patientSelectionChanged();
}

const QList<ScheduledPatient>& WorklistTable::patients() const
{
    return m_model->patients();
}

const ScheduledPatient* WorklistTable::selectedPatient() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    // The row number is checked against the list before it is used.
    if (rows.isEmpty() || rows.first().row() >= patients().size())
        return nullptr;
    // The pointer points into the model's list and stays valid only until the next setPatients.
    return &patients().at(rows.first().row());
}

QString WorklistTable::cellText(int row, int column) const
{
    // data() gives the display text, which is the same text the view draws.
    return m_model->index(row, column).data().toString();
}
