#include "settings/DatabasePage.h"

#include "common/NonDefaultButton.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace
{
const QString kDatabaseFilter = QStringLiteral("数据库 (*.mdb)");

// A confirmed name that names an existing file, as a full path; empty otherwise.
QString existingFile(const QString& name)
{
    const QFileInfo info(name);
    return !name.isEmpty() && info.isFile() ? info.absoluteFilePath() : QString();
}
} // namespace

DatabasePage::DatabasePage(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_dictionary(new QLineEdit(this)),
      m_choose(new QRadioButton(QStringLiteral("选择"), this)),
      m_create(new QRadioButton(QStringLiteral("新建"), this)), m_examDatabase(new QLineEdit(this)),
      m_examButton(makeNonDefaultButton(QStringLiteral("选择"), this)),
      m_checkButton(makeNonDefaultButton(QStringLiteral("检查数据库"), this))
{
    m_checkButton->setObjectName(QStringLiteral("checkDatabase"));
    m_dictionary->setObjectName(QStringLiteral("Sysdiect"));
    m_choose->setObjectName(QStringLiteral("Option3"));
    m_create->setObjectName(QStringLiteral("Option4"));
    m_examDatabase->setObjectName(QStringLiteral("txtkuname"));
    m_examButton->setObjectName(QStringLiteral("cmkuname"));
    auto* browse = makeNonDefaultButton(QStringLiteral("浏览"), this);
    browse->setObjectName(QStringLiteral("Command3"));

    auto* dictionaryGroup = new QGroupBox(QStringLiteral("选择用户辞典数据库"), this);
    auto* dictionaryRow = new QHBoxLayout(dictionaryGroup);
    dictionaryRow->addWidget(m_dictionary, 1);
    dictionaryRow->addWidget(browse);

    auto* examGroup = new QGroupBox(QStringLiteral("选择或新建一个用来保存就诊患者情况的数据库"), this);
    auto* examLayout = new QVBoxLayout(examGroup);
    auto* options = new QHBoxLayout;
    options->addWidget(m_choose);
    options->addWidget(m_create);
    options->addStretch();
    auto* examRow = new QHBoxLayout;
    examRow->addWidget(m_examDatabase, 1);
    examRow->addWidget(m_examButton);
    auto* checkRow = new QHBoxLayout;
    checkRow->addStretch();
    checkRow->addWidget(m_checkButton);
    examLayout->addLayout(options);
    examLayout->addLayout(examRow);
    examLayout->addLayout(checkRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dictionaryGroup);
    layout->addWidget(examGroup);
    layout->addStretch();

    m_choose->setChecked(true);
    connect(m_choose, &QRadioButton::toggled, this, [this](bool chosen) {
        m_examButton->setText(chosen ? QStringLiteral("选择") : QStringLiteral("新建"));
    });
    connect(browse, &QPushButton::clicked, this, &DatabasePage::browseDictionary);
    connect(m_examButton, &QPushButton::clicked, this, &DatabasePage::chooseOrCreateExamDatabase);
    connect(m_checkButton, &QPushButton::clicked, this, &DatabasePage::checkExamDatabase);
}

QString DatabasePage::dictionaryPath() const
{
    return m_dictionary->text();
}

void DatabasePage::setDictionaryPath(const QString& path)
{
    m_dictionary->setText(path);
}

QString DatabasePage::examDatabasePath() const
{
    return m_examDatabase->text();
}

void DatabasePage::setExamDatabasePath(const QString& path)
{
    m_examDatabase->setText(path);
}

void DatabasePage::browseDictionary()
{
    const QString name =
        m_session.dialogs().openFileName({QStringLiteral("选择"), kDatabaseFilter, m_dictionary->text()});
    if (const QString path = existingFile(name); !path.isEmpty())
        m_dictionary->setText(path);
}

void DatabasePage::chooseOrCreateExamDatabase()
{
    UserDialogs& dialogs = m_session.dialogs();
    QString name;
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
    if (const QString path = existingFile(name); !path.isEmpty())
        m_examDatabase->setText(path);
}

void DatabasePage::checkExamDatabase()
{
    m_checkedPath = m_examDatabase->text();
    if (m_checkedPath.isEmpty()) {
        m_session.dialogs().inform(QStringLiteral("请先选择或新建保存就诊患者情况的数据库。"));
        return;
    }
    m_checkButton->setEnabled(false);
    m_checkButton->setText(QStringLiteral("正在检查…"));
    connect(&m_checkJob, &BackgroundJob::finished, this, &DatabasePage::reportCheck,
            Qt::SingleShotConnection);
    m_checkJob.start([this](BackgroundJob&) { m_checkReport = DatabaseCheck::check(m_checkedPath); });
}

void DatabasePage::reportCheck()
{
    UserDialogs& dialogs = m_session.dialogs();
    const QString shown = QDir::toNativeSeparators(m_checkedPath);
    m_checkButton->setEnabled(true);
    m_checkButton->setText(QStringLiteral("检查数据库"));
    if (!m_checkReport) {
        dialogs.critical(m_checkReport.error());
        return;
    }
    switch (m_checkReport->condition) {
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
    if (dialogs.ask(
            QStringLiteral("数据库的索引已经损坏（记录本身完好），查找重复的B超号时会漏掉已有的记录：%1\r"
                           "是否先备份数据库文件，再重建索引？")
                .arg(shown),
            UserDialogs::Buttons::YesNo, UserDialogs::Answer::Yes,
            UserDialogs::Icon::Warning) != UserDialogs::Answer::Yes)
        return;
    m_checkButton->setEnabled(false);
    m_checkButton->setText(QStringLiteral("正在修复…"));
    connect(&m_checkJob, &BackgroundJob::finished, this, &DatabasePage::reportRebuild,
            Qt::SingleShotConnection);
    const QDateTime now = m_session.clock().now();
    m_checkJob.start(
        [this, now](BackgroundJob&) { m_rebuildCopy = DatabaseCheck::rebuildIndexes(m_checkedPath, now); });
}

void DatabasePage::reportRebuild()
{
    m_checkButton->setEnabled(true);
    m_checkButton->setText(QStringLiteral("检查数据库"));
    if (!m_rebuildCopy) {
        m_session.dialogs().critical(m_rebuildCopy.error());
        return;
    }
    m_session.dialogs().inform(QStringLiteral("索引已经重建，数据库现在完好。\r修复前的数据库已另存为：%1")
                                   .arg(QDir::toNativeSeparators(*m_rebuildCopy)));
}
