/*
 * Builds the settings page that picks the user dictionary file and where exam records are kept: a
 * local .mdb file, or a server database given by host, port, database and user. A stacked widget
 * shows the file page or the server page according to the radio buttons, and examDatabaseLocation
 * turns whichever is chosen into one location string, a path or a server URI;
 * setExamDatabaseLocation fills the page back from such a string. Testing the server and creating
 * its table run in the background through runServerCall, which disables both server buttons
 * meanwhile. The database check runs in the background as well; when it finds damaged indexes it
 * offers to rebuild them on m_rebuildJob and reports the copy saved beforehand.
 */
#include "settings/DatabasePage.h"

#include "common/NonDefaultButton.h"
#include "settings/ServerDatabaseFields.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"
#include "store/ServerAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

namespace
{
// The same filter serves the open and the save dialogs, so only .mdb files are offered.
const QString kDatabaseFilter = QStringLiteral("数据库 (*.mdb)");

// A confirmed name that names an existing file, as a full path; empty otherwise.
QString existingFile(const QString& name)
{
    const QFileInfo info(name);
    // A folder, an empty name from a cancelled dialog or a file that does not exist all give an
    // empty string, which callers take as leaving the field unchanged.
    return !name.isEmpty() && info.isFile() ? info.absoluteFilePath() : QString();
}
} // namespace

DatabasePage::DatabasePage(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_dictionary(new QLineEdit(this)),
      m_inFile(new QRadioButton(QStringLiteral("数据库文件"), this)),
      m_onServer(new QRadioButton(QStringLiteral("服务器数据库"), this)),
      m_examChoice(new QStackedWidget(this)),
      m_checkButton(makeNonDefaultButton(QStringLiteral("检查数据库"), this))
{
    m_checkButton->setObjectName(QStringLiteral("checkDatabase"));
    m_dictionary->setObjectName(QStringLiteral("Sysdiect"));
    m_inFile->setObjectName(QStringLiteral("examInFile"));
    m_onServer->setObjectName(QStringLiteral("examOnServer"));
    m_examChoice->setObjectName(QStringLiteral("examChoice"));
    auto* browse = makeNonDefaultButton(QStringLiteral("浏览"), this);
    browse->setObjectName(QStringLiteral("Command3"));

    auto* dictionaryGroup = new QGroupBox(QStringLiteral("选择用户辞典数据库"), this);
    auto* dictionaryRow = new QHBoxLayout(dictionaryGroup);
    dictionaryRow->addWidget(m_dictionary, 1);
    dictionaryRow->addWidget(browse);

    auto* examGroup = new QGroupBox(QStringLiteral("选择或新建一个用来保存就诊患者情况的数据库"), this);
    auto* examLayout = new QVBoxLayout(examGroup);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(m_inFile);
    kinds->addWidget(m_onServer);
    kinds->addStretch();
    m_examChoice->addWidget(makeFileChoice());
    m_examChoice->addWidget(makeServerChoice());
    auto* checkRow = new QHBoxLayout;
    checkRow->addStretch();
    checkRow->addWidget(m_checkButton);
    examLayout->addLayout(kinds);
    examLayout->addWidget(m_examChoice);
    examLayout->addLayout(checkRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dictionaryGroup);
    layout->addWidget(examGroup);
    layout->addStretch();

    // Checked before the toggled connection exists, so the stack keeps index 0, the file page
    // added first.
    m_inFile->setChecked(true);
    // toggled(bool) drives setCurrentIndex directly: true selects index 1, the server page, false
    // index 0, the file page; this depends on the order of the two addWidget calls above.
    connect(m_onServer, &QRadioButton::toggled, m_examChoice, &QStackedWidget::setCurrentIndex);
    connect(browse, &QPushButton::clicked, this, &DatabasePage::browseDictionary);
    connect(m_checkButton, &QPushButton::clicked, this, &DatabasePage::checkExamDatabase);
}

QWidget* DatabasePage::makeFileChoice()
{
    auto* page = new QWidget(m_examChoice);
    m_choose = new QRadioButton(QStringLiteral("选择"), page);
    m_create = new QRadioButton(QStringLiteral("新建"), page);
    m_examDatabase = new QLineEdit(page);
    m_examButton = makeNonDefaultButton(QStringLiteral("选择"), page);
    m_choose->setObjectName(QStringLiteral("Option3"));
    m_create->setObjectName(QStringLiteral("Option4"));
    m_examDatabase->setObjectName(QStringLiteral("txtkuname"));
    m_examButton->setObjectName(QStringLiteral("cmkuname"));

    auto* options = new QHBoxLayout;
    options->addWidget(m_choose);
    options->addWidget(m_create);
    options->addStretch();
    auto* examRow = new QHBoxLayout;
    examRow->addWidget(m_examDatabase, 1);
    examRow->addWidget(m_examButton);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(options);
    layout->addLayout(examRow);
    layout->addStretch();

    // The choose/create pair shares one button whose caption follows the choice.
    m_choose->setChecked(true);
    connect(m_choose, &QRadioButton::toggled, this, [this](bool chosen) {
        m_examButton->setText(chosen ? QStringLiteral("选择") : QStringLiteral("新建"));
    });
    connect(m_examButton, &QPushButton::clicked, this, &DatabasePage::chooseOrCreateExamDatabase);
    return page;
}

QWidget* DatabasePage::makeServerChoice()
{
    auto* page = new QWidget(m_examChoice);
    m_host = new QLineEdit(page);
    m_port = new QLineEdit(QString::number(ServerAddress::DefaultPort), page);
    m_serverDatabase = new QLineEdit(page);
    m_user = new QLineEdit(page);
    m_testButton = makeNonDefaultButton(QStringLiteral("测试连接"), page);
    m_createTableButton = makeNonDefaultButton(QStringLiteral("新建"), page);
    auto* hint = new QLabel(QStringLiteral("密码不保存在设置中：请写在本机用户的 ~/.pgpass 文件中"
                                           "（权限 0600，每行“主机:端口:数据库:用户名:密码”），"
                                           "或由环境变量 PGPASSWORD 提供。"),
                            page);
    m_host->setObjectName(QStringLiteral("serverHost"));
    m_port->setObjectName(QStringLiteral("serverPort"));
    m_serverDatabase->setObjectName(QStringLiteral("serverDatabaseName"));
    m_user->setObjectName(QStringLiteral("serverUser"));
    m_testButton->setObjectName(QStringLiteral("testConnection"));
    m_createTableButton->setObjectName(QStringLiteral("createServerTable"));
    hint->setObjectName(QStringLiteral("serverPasswordHint"));
    m_host->setPlaceholderText(QStringLiteral("主机名、IP 地址或 Unix 套接字文件夹"));
    m_user->setPlaceholderText(QStringLiteral("空：本机登录名"));
    // Five characters is enough for any TCP port number; whether the text is a valid port is
    // checked when the fields become an address.
    m_port->setMaxLength(5);
    hint->setWordWrap(true);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("主机"), page), 0, 0);
    fields->addWidget(m_host, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("端口"), page), 0, 2);
    fields->addWidget(m_port, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("数据库"), page), 1, 0);
    fields->addWidget(m_serverDatabase, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("用户名"), page), 1, 2);
    fields->addWidget(m_user, 1, 3);
    fields->setColumnStretch(1, 2);
    fields->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_testButton);
    buttons->addWidget(m_createTableButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(hint);

    connect(m_testButton, &QPushButton::clicked, this, &DatabasePage::testConnection);
    connect(m_createTableButton, &QPushButton::clicked, this, &DatabasePage::createServerTable);
    return page;
}

QString DatabasePage::dictionaryPath() const
{
    return m_dictionary->text();
}

void DatabasePage::setDictionaryPath(const QString& path)
{
    m_dictionary->setText(path);
}

bool DatabasePage::onServer() const
{
    return m_onServer->isChecked();
}

ServerDatabaseFields DatabasePage::serverFields() const
{
    // m_sslMode has no field on the page; it is carried over from the last location loaded, so
    // saving the fields does not drop it.
    return {m_host->text(), m_port->text(), m_serverDatabase->text(), m_user->text(), m_sslMode};
}

Result<QString> DatabasePage::examDatabaseLocation() const
{
    // A file location is returned as typed, possibly empty; checkExamDatabase treats empty as
    // nothing chosen yet.
    if (!onServer())
        return m_examDatabase->text();
    // Server fields that do not form an address become a failure carrying the address's own
    // message.
    const Result<ServerAddress> address = serverFields().toAddress();
    if (!address)
        return failure(address.error());
    return address->uri();
}

void DatabasePage::setExamDatabaseLocation(const QString& location)
{
    // Anything that is not a server location is taken as a file path and switches the page to the
    // file choice.
    if (!ServerAddress::isServerLocation(location)) {
        m_examDatabase->setText(location);
        m_inFile->setChecked(true);
        return;
    }
    // An address that does not read (it may hold a password) fills nothing: the fields
    // ask for it anew and 确定 refuses them empty.
    const ServerDatabaseFields fields =
        ServerDatabaseFields::fromAddress(ServerAddress::parse(location).value_or(ServerAddress{}));
    m_host->setText(fields.host);
    m_port->setText(fields.port);
    m_serverDatabase->setText(fields.database);
    m_user->setText(fields.user);
    m_sslMode = fields.sslMode;
    // Checking the server button flips the stack to the server page through the toggled
    // connection.
    m_onServer->setChecked(true);
}

void DatabasePage::browseDictionary()
{
    const QString name =
        m_session.dialogs().openFileName({QStringLiteral("选择"), kDatabaseFilter, m_dictionary->text()});
    // Cancelling, or picking something that is not an existing file, leaves the field as it was.
    if (const QString path = existingFile(name); !path.isEmpty())
        m_dictionary->setText(path);
}

void DatabasePage::chooseOrCreateExamDatabase()
{
    UserDialogs& dialogs = m_session.dialogs();
    QString name;
    // In choose mode a cancelled dialog reaches existingFile below with an empty name and changes
    // nothing.
    if (m_choose->isChecked()) {
        name = dialogs.openFileName({QStringLiteral("选择"), kDatabaseFilter, m_examDatabase->text()});
    } else {
        name = dialogs.saveFileName({QStringLiteral("新建"), kDatabaseFilter, m_examDatabase->text()});
        if (name.isEmpty())
            return;
        // The file dialog does not add the extension by itself on every desktop.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".mdb");
        // An existing file is refused and left as it was: it may hold every report of the department.
        if (const Result<> created = createExamDatabase(name); !created) {
            dialogs.warn(created.error());
            return;
        }
    }
    // In create mode the new file exists by now, so its absolute path goes into the field.
    if (const QString path = existingFile(name); !path.isEmpty())
        m_examDatabase->setText(path);
}

void DatabasePage::runServerCall(QPushButton* button, const QString& busyText,
                                 std::function<Result<QString>()> call)
{
    // Saved so the clicked button gets its own caption back afterwards.
    const QString caption = button->text();
    // Both server buttons are disabled, not only the clicked one, so a test and a table creation
    // never run at once.
    m_testButton->setEnabled(false);
    m_createTableButton->setEnabled(false);
    button->setText(busyText);
    // The call runs on a background job; its result goes to the second lambda, which restores both
    // buttons and shows the returned text as information or the error as a warning.
    runInBackground(
        this, [call = std::move(call)](BackgroundJob&) { return call(); },
        [this, button, caption](const Result<QString>& said) {
            button->setText(caption);
            m_testButton->setEnabled(true);
            m_createTableButton->setEnabled(true);
            if (said)
                m_session.dialogs().inform(*said);
            else
                m_session.dialogs().warn(said.error());
        });
}

void DatabasePage::testConnection()
{
    const Result<ServerAddress> address = serverFields().toAddress();
    if (!address) {
        m_session.dialogs().warn(address.error());
        return;
    }
    runServerCall(m_testButton, QStringLiteral("正在连接…"),
                  [address = *address] { return testServerConnection(address); });
}

void DatabasePage::createServerTable()
{
    const Result<ServerAddress> address = serverFields().toAddress();
    if (!address) {
        m_session.dialogs().warn(address.error());
        return;
    }
    runServerCall(m_createTableButton, QStringLiteral("正在新建…"),
                  [address = *address] { return createServerExamTable(address); });
}

void DatabasePage::checkExamDatabase()
{
    const Result<QString> location = examDatabaseLocation();
    if (!location) {
        m_session.dialogs().warn(location.error());
        return;
    }
    // Kept for reportCheck and the rebuild, which work on the location that was checked even if
    // the fields change meanwhile.
    m_checkedPath = *location;
    if (m_checkedPath.isEmpty()) {
        m_session.dialogs().inform(QStringLiteral("请先选择或新建保存就诊患者情况的数据库。"));
        return;
    }
    m_checkButton->setEnabled(false);
    m_checkButton->setText(QStringLiteral("正在检查…"));
    // Not the page's own job: closing the dialog does not wait for a server that is slow to answer.
    runInBackground(
        this, [location = m_checkedPath](BackgroundJob&) { return DatabaseCheck::check(location); },
        [this](const Result<DatabaseCheck::Report>& report) { reportCheck(report); });
}

void DatabasePage::reportCheck(const Result<DatabaseCheck::Report>& report)
{
    UserDialogs& dialogs = m_session.dialogs();
    const QString shown = shownLocation(m_checkedPath);
    m_checkButton->setEnabled(true);
    m_checkButton->setText(QStringLiteral("检查数据库"));
    // A check that could not run at all is shown as critical.
    if (!report) {
        dialogs.critical(report.error());
        return;
    }
    // A server keeps its own tables whole: reaching it and finding the table is the
    // whole check, and there is nothing for a workstation to rebuild.
    if (ServerAddress::isServerLocation(m_checkedPath)) {
        dialogs.inform(QStringLiteral("数据库服务器连接正常，检查记录表完好：%1").arg(shown));
        return;
    }
    // Sound and Damaged return here; only IndexesDamaged falls through to the offer to rebuild.
    switch (report->condition) {
    case DatabaseCheck::Condition::Sound:
        dialogs.inform(QStringLiteral("数据库检查完毕，没有发现问题：%1").arg(shown));
        return;
    case DatabaseCheck::Condition::Damaged:
        dialogs.critical(
            QStringLiteral("数据库文件已经损坏，无法自动修复：%1\r请停止使用它，换用备份的数据库文件。")
                .arg(shown));
        return;
    case DatabaseCheck::Condition::IndexesDamaged:
        break;
    }
    // Yes is the default answer; any other answer leaves the file untouched, with the button
    // already enabled again.
    if (dialogs.ask(
            QStringLiteral("数据库的索引已经损坏（记录本身完好），查找重复的B超号时会漏掉已有的记录：%1\r"
                           "是否先备份数据库文件，再重建索引？")
                .arg(shown),
            UserDialogs::Buttons::YesNo, UserDialogs::Answer::Yes,
            UserDialogs::Icon::Warning) != UserDialogs::Answer::Yes)
        return;
    m_checkButton->setEnabled(false);
    m_checkButton->setText(QStringLiteral("正在修复…"));
    // SingleShotConnection drops the connection after one finished signal, so repeated rebuilds on
    // this one member job do not stack reportRebuild calls.
    connect(&m_rebuildJob, &BackgroundJob::finished, this, &DatabasePage::reportRebuild,
            Qt::SingleShotConnection);
    const QDateTime now = m_session.clock().now();
    // The worker reads m_checkedPath and writes m_rebuildCopy directly; the check button stays
    // disabled until reportRebuild, so no new check can change them while it runs.
    m_rebuildJob.start(
        [this, now](BackgroundJob&) { m_rebuildCopy = DatabaseCheck::rebuildIndexes(m_checkedPath, now); });
}

void DatabasePage::reportRebuild()
{
    m_checkButton->setEnabled(true);
    m_checkButton->setText(QStringLiteral("检查数据库"));
    // m_rebuildCopy holds either the path of the copy saved before the rebuild or the reason the
    // rebuild failed.
    if (!m_rebuildCopy) {
        m_session.dialogs().critical(m_rebuildCopy.error());
        return;
    }
    m_session.dialogs().inform(QStringLiteral("索引已经重建，数据库现在完好。\r修复前的数据库已另存为：%1")
                                   .arg(QDir::toNativeSeparators(*m_rebuildCopy)));
}
