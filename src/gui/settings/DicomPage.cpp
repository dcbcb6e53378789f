/*
 * Builds the DICOM settings page from one station group and two peer groups, PACS and worklist,
 * which share one builder and one test routine. setValues fills the boxes from DicomSettings.
 * values() reads them back trimmed and returns the first failure it meets, so a caller gets either
 * complete settings or one message. Each peer's 测试连接 calls values() first, so a page that does not
 * validate never reaches the network. The check itself runs through runInBackground, and its
 * completion re-enables the button and writes the outcome into that peer's label.
 */
#include "settings/DicomPage.h"

#include "common/NonDefaultButton.h"
#include "dicom/DicomNetwork.h"
#include "dicom/DicomStudy.h"
#include "shared/BackgroundJob.h"
#include "shared/Clock.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace
{

// Builds an AE title box: 16 characters at most, which is the DICOM limit for an AE title, and the
// validator is owned by the box.
QLineEdit* makeAeTitleBox(const QString& name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(16);
    // Plain ASCII without the backslash, which separates DICOM values.
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[ -\\[\\]-~]*")), box));
    return box;
}

// The validator lets partial input such as an empty box stay while typing, so portValue checks the
// text again when it is read. The width fits six zero digits plus 16 pixels.
QLineEdit* makePortBox(const QString& name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(5);
    box->setValidator(new QIntValidator(1, 65535, box));
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    return box;
}

// Zero or a negative port shows an empty box, and portValue reads an empty box back as 0, so port
// 0 round-trips through the page.
QString portText(int port)
{
    return port > 0 ? QString::number(port) : QString();
}

// The port a box holds: 0 when empty, nothing when it is no port number.
std::optional<int> portValue(const QLineEdit* box)
{
    // Trimmed, so " 104 " reads as 104.
    const QString text = box->text().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int port = text.toInt(&ok);
    // "abc" fails toInt, while "0" and "70000" fall outside the range. All three give nullopt,
    // which values() turns into a message.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

// Also used for the "testing" notice, which counts as good. Only the colour style differs between
// good and bad.
void showResult(QLabel* label, const QString& text, bool good)
{
    label->setText(text);
    label->setStyleSheet(good ? QStringLiteral("color: #007000;") : QStringLiteral("color: #c00000;"));
}

} // namespace

DicomPage::DicomPage(const Clock& clock, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_stationAeTitle(makeAeTitleBox(QStringLiteral("txtStationAE"), this)),
      m_stationPort(makePortBox(QStringLiteral("txtStationPort"), this)), m_uidRoot(new QLineEdit(this)),
      m_sendAfterSave(new QCheckBox(QStringLiteral("保存后自动发送到PACS"), this)),
      m_onlyThisStation(new QCheckBox(QStringLiteral("只列出本机的预约"), this))
{
    // Set before any test can run, because values() and testConnection put these names into their
    // messages.
    m_pacs.name = QStringLiteral("PACS");
    m_worklist.name = QStringLiteral("工作列表服务器");
    m_sendAfterSave->setObjectName(QStringLiteral("chkSendAfterSave"));
    m_onlyThisStation->setObjectName(QStringLiteral("chkOnlyThisStation"));
    m_onlyThisStation->setToolTip(
        QStringLiteral("只查询预约给本机 AE 名称（预约检查的“设备 AE 名称”）的检查，不列出其他检查室的病人"));

    m_uidRoot->setObjectName(QStringLiteral("txtUidRoot"));
    m_uidRoot->setMaxLength(40);
    // Digits and dots only. An empty root stands for the toolkit's default, which the placeholder
    // shows, and values() passes the text on to checkUidRoot.
    m_uidRoot->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_uidRoot));
    m_uidRoot->setPlaceholderText(QStringLiteral("空：使用 DCMTK 的默认根 %1").arg(toolkitUidRoot()));

    auto* station = new QGroupBox(QStringLiteral("本机"), this);
    auto* stationRows = new QVBoxLayout(station);
    auto* stationRow = new QHBoxLayout;
    stationRow->addWidget(new QLabel(QStringLiteral("AE 名称："), station));
    stationRow->addWidget(m_stationAeTitle, 1);
    stationRow->addWidget(new QLabel(QStringLiteral("端口："), station));
    stationRow->addWidget(m_stationPort);
    auto* stationNote = new QLabel(QStringLiteral("（在 PACS 和 RIS 上登记本机时使用）"), station);
    stationRow->addWidget(stationNote);
    stationRows->addLayout(stationRow);
    auto* uidRow = new QHBoxLayout;
    uidRow->addWidget(new QLabel(QStringLiteral("UID 根："), station));
    uidRow->addWidget(m_uidRoot, 1);
    stationRows->addLayout(uidRow);
    auto* uidNote =
        new QLabel(QStringLiteral("医院应填写自己的 UID 根（数字和点，最多 40 个字符）：本机生成的"
                                  "检查、序列和图像 UID 都以它开头。"),
                   station);
    uidNote->setWordWrap(true);
    stationRows->addWidget(uidNote);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(station);
    QGroupBox* pacs =
        buildPeerGroup(m_pacs, QStringLiteral("PACS（接收报告的图像和 PDF）"), QStringLiteral("Pacs"));
    // The cast holds because buildPeerGroup always gives its group a QFormLayout. A different
    // layout there would break this line and the one for the worklist.
    static_cast<QFormLayout*>(pacs->layout())->addRow(m_sendAfterSave);
    layout->addWidget(pacs);
    QGroupBox* worklist = buildPeerGroup(m_worklist, QStringLiteral("工作列表服务器（RIS 的检查预约）"),
                                         QStringLiteral("Worklist"));
    static_cast<QFormLayout*>(worklist->layout())->addRow(m_onlyThisStation);
    layout->addWidget(worklist);
    layout->addStretch();
}

// Fills the caller's PeerFields with widgets owned by the new group. Object names come from the
// prefix: "Pacs" gives txtPacsAE, txtPacsHost, txtPacsPort, cmdEchoPacs and lblEchoPacs.
QGroupBox* DicomPage::buildPeerGroup(PeerFields& fields, const QString& caption, const QString& objectPrefix)
{
    auto* group = new QGroupBox(caption, this);
    fields.aeTitle = makeAeTitleBox(QStringLiteral("txt%1AE").arg(objectPrefix), group);
    fields.host = new QLineEdit(group);
    fields.host->setObjectName(QStringLiteral("txt%1Host").arg(objectPrefix));
    fields.port = makePortBox(QStringLiteral("txt%1Port").arg(objectPrefix), group);
    fields.test = makeNonDefaultButton(QStringLiteral("测试连接"), group);
    fields.test->setObjectName(QStringLiteral("cmdEcho%1").arg(objectPrefix));
    fields.result = new QLabel(group);
    fields.result->setObjectName(QStringLiteral("lblEcho%1").arg(objectPrefix));
    fields.result->setWordWrap(true);
    fields.result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("AE 名称："), fields.aeTitle);
    auto* address = new QHBoxLayout;
    address->addWidget(fields.host, 1);
    address->addWidget(new QLabel(QStringLiteral("端口："), group));
    address->addWidget(fields.port);
    form->addRow(QStringLiteral("主机地址："), address);
    auto* test = new QHBoxLayout;
    test->addWidget(fields.test);
    test->addWidget(fields.result, 1);
    form->addRow(test);

    // fields refers to m_pacs or m_worklist, members of this page, and the connection is tied to
    // this page.
    connect(fields.test, &QPushButton::clicked, this, [this, &fields] { testConnection(fields); });
    return group;
}

void DicomPage::setValues(const DicomSettings& settings)
{
    m_stationAeTitle->setText(settings.stationAeTitle);
    m_stationPort->setText(portText(settings.stationPort));
    // Pairs each PeerFields with its peer in the settings, so both peers go through one loop body.
    for (auto [fields, peer] :
         {std::pair{&m_pacs, &settings.pacs}, std::pair{&m_worklist, &settings.worklist}}) {
        fields->aeTitle->setText(peer->aeTitle);
        fields->host->setText(peer->host);
        fields->port->setText(portText(peer->port));
    }
    m_sendAfterSave->setChecked(settings.sendAfterSave);
    m_onlyThisStation->setChecked(settings.onlyThisStation);
    m_uidRoot->setText(settings.uidRoot);
}

Result<DicomSettings> DicomPage::values() const
{
    DicomSettings settings;
    settings.stationAeTitle = m_stationAeTitle->text().trimmed();
    // Only the station's AE title goes through checkAeTitle. The peers' titles and hosts are taken
    // as trimmed text.
    if (Result<> station = checkAeTitle(settings.stationAeTitle, QStringLiteral("本机")); !station)
        return failure(station.error());
    // An empty station port is accepted and stored as 0.
    const std::optional<int> stationPort = portValue(m_stationPort);
    if (!stationPort)
        return failure(QStringLiteral("本机的端口必须是 1 到 65535 之间的数。"));
    settings.stationPort = *stationPort;
    // The first peer with a bad port ends the read, and the partly filled settings are dropped.
    for (auto [fields, peer] :
         {std::pair{&m_pacs, &settings.pacs}, std::pair{&m_worklist, &settings.worklist}}) {
        peer->aeTitle = fields->aeTitle->text().trimmed();
        peer->host = fields->host->text().trimmed();
        const std::optional<int> port = portValue(fields->port);
        if (!port)
            return failure(QStringLiteral("%1的端口必须是 1 到 65535 之间的数。").arg(fields->name));
        peer->port = *port;
    }
    settings.sendAfterSave = m_sendAfterSave->isChecked();
    settings.onlyThisStation = m_onlyThisStation->isChecked();
    settings.uidRoot = m_uidRoot->text().trimmed();
    if (Result<> root = checkUidRoot(settings.uidRoot); !root)
        return failure(root.error());
    return settings;
}

void DicomPage::testConnection(PeerFields& fields)
{
    // The whole page is validated, so a bad field anywhere, even the other peer's port, stops this
    // test and shows its message in this peer's label.
    const Result<DicomSettings> settings = values();
    if (!settings) {
        showResult(fields.result, settings.error(), false);
        return;
    }
    // The button stays disabled until done runs, so each peer has at most one test in flight.
    fields.test->setEnabled(false);
    showResult(fields.result, QStringLiteral("正在测试连接……"), true);
    const auto done = [&fields](const QString& text, bool good) {
        fields.test->setEnabled(true);
        showResult(fields.result, text, good);
    };
    // Built now from the box, so edits made while the test runs do not change the success text.
    const QString succeeded =
        QStringLiteral("连接成功：%1（%2）应答正常").arg(fields.name, fields.aeTitle->text().trimmed());
    if (&fields == &m_pacs) {
        runInBackground(
            this,
            [station = settings->station(), peer = settings->pacs, name = fields.name](BackgroundJob&) {
                return DicomNetwork::verify(station, peer, name);
            },
            [done, succeeded](const Result<>& answer) {
                done(answer ? succeeded + QStringLiteral("。") : answer.error(), bool(answer));
            });
        return;
    }
    // An echo alone passes against any DICOM server: ask the worklist what it has today.
    const WorklistQuery today{
        m_clock.today(), {}, settings->onlyThisStation ? settings->stationAeTitle : QString()};
    runInBackground(
        this,
        [station = settings->station(), peer = settings->worklist, today](BackgroundJob&) {
            return DicomNetwork::verifyWorklist(station, peer, today);
        },
        [done, succeeded](const Result<int>& answer) {
            done(answer ? succeeded +
                              QStringLiteral("，工作列表查询有应答：今天有 %1 项超声检查预约。").arg(*answer)
                        : answer.error(),
                 bool(answer));
        });
}
