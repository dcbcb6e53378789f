#include "dicom/WorklistDialog.h"

#include "common/NonDefaultButton.h"
#include "dicom/DicomNetwork.h"
#include "shared/BackgroundJob.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/TextRules.h"
#include "shared/UserDialogs.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

const QStringList kColumns{QStringLiteral("时间"),     QStringLiteral("姓名"),     QStringLiteral("性别"),
                           QStringLiteral("出生日期"), QStringLiteral("患者ID"),   QStringLiteral("住院号"),
                           QStringLiteral("科别"),     QStringLiteral("送检医师"), QStringLiteral("检查项目"),
                           QStringLiteral("检查单号")};

const int kProcedureColumn = 8;

QStringList rowTexts(const ScheduledPatient& p)
{
    return {p.scheduledTime.isValid() ? p.scheduledTime.toString(QStringLiteral("HH:mm")) : QString(),
            p.patientName,
            p.sex,
            p.birthDate.isValid() ? TextRules::dateBoxText(p.birthDate) : QString(),
            p.patientId,
            p.admissionId,
            p.department,
            p.referringDoctor,
            p.procedure,
            p.accessionNumber};
}

} // namespace

WorklistDialog::WorklistDialog(Session& session, const DicomSettings& settings, QWidget* parent)
    : QDialog(parent), m_session(session), m_settings(settings), m_date(new QDateEdit(this)),
      m_name(new QLineEdit(this)), m_query(makeNonDefaultButton(QStringLiteral("查询"), this)),
      m_table(new QTableWidget(0, int(kColumns.size()), this)), m_status(new QLabel(this)),
      m_ok(makeNonDefaultButton(QStringLiteral("确定"), this))
{
    setObjectName(QStringLiteral("worklist"));
    setWindowTitle(QStringLiteral("工作列表"));
    m_date->setObjectName(QStringLiteral("dateWorklist"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    m_date->setDate(session.clock().today());
    m_date->setMinimumWidth(m_date->fontMetrics().horizontalAdvance(QStringLiteral("0000年00月00日")) + 48);
    m_name->setObjectName(QStringLiteral("txtWorklistName"));
    m_name->setPlaceholderText(QStringLiteral("姓名中的字（可空）"));
    m_query->setObjectName(QStringLiteral("cmdWorklistQuery"));
    m_status->setObjectName(QStringLiteral("lblWorklistStatus"));
    m_ok->setObjectName(QStringLiteral("cmdWorklistOK"));
    auto* cancel = makeNonDefaultButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdWorklistCancel"));

    m_table->setObjectName(QStringLiteral("gridWorklist"));
    m_table->setHorizontalHeaderLabels(kColumns);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Columns as wide as what they show; the exam description takes the room left.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(kProcedureColumn, QHeaderView::Stretch);

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("日期："), this));
    filter->addWidget(m_date);
    filter->addSpacing(12);
    filter->addWidget(new QLabel(QStringLiteral("姓名："), this));
    filter->addWidget(m_name, 1);
    filter->addWidget(m_query);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(900, 420);

    connect(m_query, &QPushButton::clicked, this, &WorklistDialog::query);
    connect(m_name, &QLineEdit::returnPressed, this, &WorklistDialog::query);
    connect(m_ok, &QPushButton::clicked, this, &WorklistDialog::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &WorklistDialog::choose);
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_ok->setEnabled(!m_table->selectedItems().isEmpty()); });
    m_ok->setEnabled(false);
    m_name->setFocus();
    query();
}

void WorklistDialog::query()
{
    if (m_querying)
        return;
    m_querying = true;
    m_query->setEnabled(false);
    m_status->setText(QStringLiteral("正在查询工作列表……"));
    runInBackground(
        this,
        [station = m_settings.stationAeTitle, peer = m_settings.worklist,
         question = WorklistQuery{m_date->date(), m_name->text()}](BackgroundJob&) {
            return DicomNetwork::findScheduledPatients(station, peer, question);
        },
        [this](const Result<QList<ScheduledPatient>>& answer) {
            m_querying = false;
            m_query->setEnabled(true);
            if (!answer) {
                showPatients({});
                m_status->setText(QStringLiteral("查询失败。"));
                m_session.dialogs().warn(QStringLiteral("无法查询工作列表：\r") + answer.error());
                return;
            }
            showPatients(*answer);
        });
}

void WorklistDialog::showPatients(const QList<ScheduledPatient>& patients)
{
    m_patients = patients;
    m_table->clearContents();
    m_table->setRowCount(int(patients.size()));
    for (int row = 0; row < patients.size(); ++row) {
        const QStringList texts = rowTexts(patients.at(row));
        for (int column = 0; column < texts.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(texts.at(column)));
    }
    m_status->setText(patients.isEmpty() ? QStringLiteral("没有找到预约的超声检查。")
                                         : QStringLiteral("共 %1 位患者。").arg(patients.size()));
    if (!patients.isEmpty())
        m_table->selectRow(0);
}

void WorklistDialog::choose()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_patients.size() || m_table->selectedItems().isEmpty())
        return;
    emit patientChosen(m_patients.at(row));
    accept();
}
