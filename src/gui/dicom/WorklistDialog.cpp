/*
 * The constructor builds the filter row, the table, the note and the buttons, then queries at
 * once. query runs DicomNetwork::findScheduledPatients in the background with a snapshot of the
 * date, the name and an optional station AE title. m_querying keeps a single request in flight at
 * a time. The answer goes to showPatients, which fills the table, lists distinct character-set
 * notes and selects the first row. choose emits patientChosen for the selected row and accepts the
 * dialog. 确定 is enabled only while a row is selected.
 */
#include "dicom/WorklistDialog.h"

#include "common/NonDefaultButton.h"
#include "dicom/DicomNetwork.h"
#include "dicom/WorklistTable.h"
#include "shared/BackgroundJob.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

WorklistDialog::WorklistDialog(Session& session, const DicomSettings& settings, QWidget* parent)
    : QDialog(parent), m_session(session), m_settings(settings), m_date(new QDateEdit(this)),
      m_name(new QLineEdit(this)), m_query(makeNonDefaultButton(QStringLiteral("查询"), this)),
      m_table(new WorklistTable(this)), m_note(new QLabel(this)), m_status(new QLabel(this)),
      m_ok(makeNonDefaultButton(QStringLiteral("确定"), this))
{
    setObjectName(QStringLiteral("worklist"));
    setWindowTitle(QStringLiteral("工作列表"));
    m_date->setObjectName(QStringLiteral("dateWorklist"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    // The date starts at the session clock's today.
    m_date->setDate(session.clock().today());
    // The box is wide enough for a full date in the display format plus 48 pixels.
    m_date->setMinimumWidth(m_date->fontMetrics().horizontalAdvance(QStringLiteral("0000年00月00日")) + 48);
    m_name->setObjectName(QStringLiteral("txtWorklistName"));
    m_name->setPlaceholderText(QStringLiteral("姓名中的字（可空）"));
    m_query->setObjectName(QStringLiteral("cmdWorklistQuery"));
    m_status->setObjectName(QStringLiteral("lblWorklistStatus"));
    m_ok->setObjectName(QStringLiteral("cmdWorklistOK"));
    auto* cancel = makeNonDefaultButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdWorklistCancel"));

    m_table->setObjectName(QStringLiteral("gridWorklist"));
    m_note->setObjectName(QStringLiteral("lblWorklistNote"));
    m_note->setWordWrap(true);
    // The character-set note is shown in red and stays hidden until an answer brings one.
    m_note->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_note->hide();

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("日期："), this));
    filter->addWidget(m_date);
    filter->addSpacing(12);
    filter->addWidget(new QLabel(QStringLiteral("姓名："), this));
    // The name box takes the spare width of the filter row.
    filter->addWidget(m_name, 1);
    filter->addWidget(m_query);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_note);
    layout->addLayout(buttons);
    resize(900, 420);

    connect(m_query, &QPushButton::clicked, this, &WorklistDialog::query);
    // Enter in the name box queries the same way the button does.
    connect(m_name, &QLineEdit::returnPressed, this, &WorklistDialog::query);
    connect(m_ok, &QPushButton::clicked, this, &WorklistDialog::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click chooses the row that the click has just selected.
    connect(m_table, &QTableView::doubleClicked, this, &WorklistDialog::choose);
    connect(m_table, &WorklistTable::patientSelectionChanged, this,
            [this] { m_ok->setEnabled(m_table->selectedPatient() != nullptr); });
    // The dialog starts with no list, so 确定 starts disabled.
    m_ok->setEnabled(false);
    m_name->setFocus();
    // The answer arrives later, through the dialog's event loop.
    query();
}

void WorklistDialog::query()
{
    // A second click or Enter during a running request is ignored.
    if (m_querying)
        return;
    m_querying = true;
    // The button stays disabled until the answer arrives.
    m_query->setEnabled(false);
    m_status->setText(QStringLiteral("正在查询工作列表……"));
    runInBackground(
        this,
        [station = m_settings.station(), peer = m_settings.worklist,
         question = WorklistQuery{m_date->date(), m_name->text(),
                                  m_settings.onlyThisStation ? m_settings.stationAeTitle : QString()}](
            BackgroundJob&) { return DicomNetwork::findScheduledPatients(station, peer, question); },
        [this](const Result<QList<ScheduledPatient>>& answer) {
            m_querying = false;
            m_query->setEnabled(true);
            if (!answer) {
                // A failure empties the table, so patients from an earlier answer cannot be
                // chosen.
                showPatients({});
                m_status->setText(QStringLiteral("查询失败。"));
                m_session.dialogs().warn(QStringLiteral("无法查询工作列表：\r") + answer.error());
                return;
            }
            showPatients(*answer);
        });
}

const QList<ScheduledPatient>& WorklistDialog::patients() const
{
    return m_table->patients();
}

void WorklistDialog::showPatients(const QList<ScheduledPatient>& patients)
{
    m_table->setPatients(patients);
    QStringList notes;
    for (const ScheduledPatient& patient : patients) {
        // Each distinct note is listed once. For example, 50 patients with the same note give one
        // line.
        if (!patient.characterSetNote.isEmpty() && !notes.contains(patient.characterSetNote))
            notes.append(patient.characterSetNote);
    }
    m_note->setText(notes.join(QLatin1Char('\n')));
    m_note->setVisible(!notes.isEmpty());
    // The status line shows either the count of patients or that none were found.
    m_status->setText(patients.isEmpty() ? QStringLiteral("没有找到预约的超声检查。")
                                         : QStringLiteral("共 %1 位患者。").arg(patients.size()));
    // Selecting row 0 raises patientSelectionChanged, which enables 确定.
    if (!patients.isEmpty())
        m_table->selectRow(0);
}

void WorklistDialog::choose()
{
    const ScheduledPatient* patient = m_table->selectedPatient();
    // With no selected row, neither a click on 确定 nor a double click does anything.
    if (!patient)
        return;
    emit patientChosen(*patient);
    accept();
}
