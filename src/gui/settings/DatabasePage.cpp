#include "settings/DatabasePage.h"

#include "common/NonDefaultButton.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "store/ExamDatabase.h"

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
      m_examButton(makeNonDefaultButton(QStringLiteral("选择"), this))
{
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
    examLayout->addLayout(options);
    examLayout->addLayout(examRow);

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
