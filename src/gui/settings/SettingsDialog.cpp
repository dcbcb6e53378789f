/*
 * Builds the non-modal settings dialog of seven tab pages and moves settings between those pages
 * and the settings store. load fills every page from the stored settings and takes a snapshot,
 * m_shown, of what the pages show. storeSettings gathers the pages' values, refuses them when the
 * exam database location or DICOM values fail, and opens a newly chosen exam database first, on a
 * background job when it is on a server. writeSettings then writes everything in one batch against
 * m_shown and refreshes the snapshot. useRestoredData writes the locations of restored data at
 * once and points the pages at them.
 */
#include "settings/SettingsDialog.h"

#include "common/NonDefaultButton.h"
#include "settings/BackupPage.h"
#include "settings/DatabasePage.h"
#include "settings/DicomPage.h"
#include "settings/DictionaryPage.h"
#include "settings/HospitalPage.h"
#include "settings/ImageFolderPage.h"
#include "settings/ReportFormatPage.h"
#include "settings/SystemSettings.h"
#include "shared/BackgroundJob.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "shell/DatabasePaths.h"
#include "store/ExamDatabase.h"
#include "store/ServerAddress.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>

// Not a child of the main window: 退出 leaves the dialog open.
SettingsDialog::SettingsDialog(Session& session, QWidget* mainWindow)
    : QDialog(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_session(session), m_pages(new QTabWidget(this)), m_hospital(new HospitalPage(session, m_pages)),
      m_imageFolder(new ImageFolderPage(m_pages)), m_reportFormat(new ReportFormatPage(session, m_pages)),
      m_databases(new DatabasePage(session, m_pages)), m_dictionary(new DictionaryPage(session, m_pages)),
      m_dicom(new DicomPage(session.clock(), m_pages)), m_backup(new BackupPage(session, m_pages))
{
    // WA_DeleteOnClose deletes the dialog on every close, so each opening builds it anew and runs
    // load again.
    setObjectName(QStringLiteral("sysset"));
    setWindowTitle(QStringLiteral("系统设置"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    m_pages->setObjectName(QStringLiteral("SSTab1"));
    // showPage takes a Page value as a tab index, so this order of tabs must match the Page
    // enumeration.
    m_pages->addTab(m_hospital, QStringLiteral("医院信息"));
    m_pages->addTab(m_imageFolder, QStringLiteral("图像采集"));
    m_pages->addTab(m_reportFormat, QStringLiteral("报告格式"));
    m_pages->addTab(m_databases, QStringLiteral("用户辞典"));
    m_pages->addTab(m_dictionary, QStringLiteral("辞典设置"));
    m_pages->addTab(m_dicom, QStringLiteral("DICOM"));
    m_pages->addTab(m_backup, QStringLiteral("备份"));
    connect(m_backup, &BackupPage::restoredDataChosen, this, &SettingsDialog::useRestoredData);

    auto* ok = m_ok = makeNonDefaultButton(QStringLiteral("确定(&Y)"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto* apply = m_apply = makeNonDefaultButton(QStringLiteral("应用(&U)"), this);
    apply->setObjectName(QStringLiteral("cmdApply"));
    auto* close = makeNonDefaultButton(QStringLiteral("关闭(&Q)"), this);
    close->setObjectName(QStringLiteral("cmdClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(apply);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);

    // accept is overridden to store and then close only on success; 关闭 closes without storing
    // anything.
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::accept);
    connect(apply, &QPushButton::clicked, this, [this] { storeSettings(AfterStore::StayOpen); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // Every button of the dialog and its pages is made by makeNonDefaultButton: Enter
    // belongs to the text boxes.
    load(mainWindow);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::load(QWidget* mainWindow)
{
    // No phrase of the dictionary page is being edited when the dialog opens.
    m_dictionary->setEditIndex(-1);
    // Activating the layout first makes sizeHint reflect the filled pages; the size is fixed
    // before centring, which needs the final width and height.
    layout()->activate();
    setFixedSize(sizeHint().expandedTo(QSize(640, 520)));
    centreOn(mainWindow);

    // Taken before the pages are filled, so writeSettings compares against what was stored when
    // the dialog opened.
    m_shown = m_session.settings().snapshot();
    const SystemSettings stored = readSystemSettings(m_session.settings());
    m_hospital->setUnitName(stored.unit);
    m_databases->setExamDatabaseLocation(stored.examDatabase);
    m_databases->setDictionaryPath(stored.dictionary);
    m_imageFolder->setFolderText(stored.imageFolder);
    m_imageFolder->setCaptureOptions(stored.captureKey, stored.captureSelectsNextEmpty);
    // The capture source is read straight from its key; it is not part of SystemSettings.
    m_imageFolder->showCaptureSource(m_session.settings().read(SettingsKeys::CaptureSource));

    // An empty folder setting means none has been chosen yet and is not tested; a new
    // image folder holds no picture yet, so only its existence counts.
    if (!stored.imageFolder.isEmpty() && folderExistsOrWarn(stored.imageFolder, m_session.dialogs()))
        m_imageFolder->showFolderInTree(stored.imageFolder);

    m_reportFormat->setValues({stored.mainTitleFont, stored.subTitleFont, stored.subTitle,
                               stored.mainTitleSize, stored.subTitleSize, stored.numberLabel});
    m_hospital->setLists(stored.lists);
    // Runs after setValues, so the stored sizes stay as the shown texts.
    m_reportFormat->fillSizeLists();
    m_dicom->setValues(readDicomSettings(m_session.settings()));
    m_backup->setValues(stored.backupFolder, stored.backupReminderDays,
                        ServerAddress::isServerLocation(stored.examDatabase));

    // The dictionary page opens its file only after the stored database paths pass
    // checkDatabasePaths.
    if (checkDatabasePaths(m_session.settings(), m_session.dialogs()))
        m_dictionary->bind(stored.dictionary);
}

void SettingsDialog::centreOn(const QWidget* mainWindow)
{
    if (!mainWindow)
        return;
    const QRect frame = mainWindow->frameGeometry();
    // Centres on the main window's frame: a frame at left 100, 1000 wide, and a dialog 640 wide
    // give x = 100 + 500 - 320 = 280.
    move(frame.left() + frame.width() / 2 - width() / 2, frame.top() + frame.height() / 2 - height() / 2);
}

void SettingsDialog::showPage(int page)
{
    m_pages->setCurrentIndex(page);
}

void SettingsDialog::storeSettings(AfterStore after)
{
    SystemSettings values;
    values.unit = m_hospital->unitName();
    values.imageFolder = m_imageFolder->folder();
    values.captureKey = m_imageFolder->captureKey();
    values.captureSelectsNextEmpty = m_imageFolder->selectsNextEmptySlot();
    const ReportFormatPage::Values format = m_reportFormat->values();
    values.mainTitleFont = format.mainTitleFont;
    values.subTitleFont = format.subTitleFont;
    values.subTitle = format.subTitle;
    values.mainTitleSize = format.mainTitleSize;
    values.subTitleSize = format.subTitleSize;
    values.numberLabel = format.numberLabel;
    values.lists = m_hospital->lists();
    values.dictionary = m_databases->dictionaryPath();
    values.backupFolder = m_backup->folder();
    values.backupReminderDays = m_backup->reminderDaysText();

    // A value that cannot be stored keeps every setting as it was.
    const Result<QString> examDatabase = m_databases->examDatabaseLocation();
    if (!examDatabase) {
        refuseStore(examDatabase.error(), Databases);
        return;
    }
    values.examDatabase = *examDatabase;
    const Result<DicomSettings> dicom = m_dicom->values();
    if (!dicom) {
        refuseStore(dicom.error(), Dicom);
        return;
    }
    // A newly chosen exam database is opened now: a foreign file or an unreachable server
    // would otherwise fail only at the first save, with a report in hand.
    const QString& location = values.examDatabase;
    // An empty or unchanged location needs no test open, and the values are written at once.
    if (location.isEmpty() || location == m_session.settings().read(SettingsKeys::ExamDatabase)) {
        writeSettings(values, *dicom, after);
        return;
    }
    const auto examDatabaseUsable = [](const QString& location) -> Result<> {
        // The opened database is only a test: it is released when the if statement ends.
        if (const Result<std::unique_ptr<ExamDatabase>> exam = ExamDatabase::open(location); !exam)
            return failure(exam.error());
        return {};
    };
    // values and the DICOM settings are copied into the lambda, because for a server it runs after
    // storeSettings has returned.
    const auto finish = [this, values, dicom = *dicom, after](const Result<>& usable) {
        if (usable)
            writeSettings(values, dicom, after);
        else
            refuseStore(usable.error(), Databases);
    };
    // A local file is opened on the calling thread, and the result is acted on at once.
    if (!ServerAddress::isServerLocation(location)) {
        finish(examDatabaseUsable(location));
        return;
    }
    // A server may take seconds to answer: the window goes on meanwhile, 确定/应用 wait.
    setStoring(true);
    runInBackground(
        this, [location, examDatabaseUsable](BackgroundJob&) { return examDatabaseUsable(location); },
        [this, finish](const Result<>& usable) {
            // The buttons are enabled again before the result is acted on, whether the open
            // succeeded or not.
            setStoring(false);
            finish(usable);
        });
}

void SettingsDialog::refuseStore(const QString& reason, Page page)
{
    // "\r" puts the reason on a line of its own.
    m_session.dialogs().warn(QStringLiteral("设置没有保存：\r") + reason);
    showPage(page);
}

void SettingsDialog::setStoring(bool storing)
{
    m_ok->setEnabled(!storing);
    m_apply->setEnabled(!storing);
}

void SettingsDialog::writeSettings(const SystemSettings& values, const DicomSettings& dicom, AfterStore after)
{
    // Every value changed in the dialog reaches the disk in one write, or none does.
    SettingsBatch batch(m_session.settings(), m_shown);
    // Each step runs only when the one before succeeded; the first failure's error is the one
    // shown.
    Result<> stored = writeSystemSettings(m_session.settings(), values);
    if (stored)
        stored = writeDicomSettings(m_session.settings(), dicom);
    if (stored)
        stored = batch.commit();
    if (!stored) {
        // The dialog stays open with every edit, so nothing is lost.
        m_session.dialogs().warn(QStringLiteral("设置没有保存成功：\r") + stored.error());
        return;
    }
    // The new snapshot makes later 应用 presses compare against what is now stored.
    m_shown = m_session.settings().snapshot();
    // StayOpen, used by 应用, leaves the dialog open after a successful write.
    if (after == AfterStore::Close)
        close();
}

void SettingsDialog::accept()
{
    storeSettings(AfterStore::Close);
}

void SettingsDialog::useRestoredData(const BackupRestore::Restored& restored)
{
    SettingsStore& settings = m_session.settings();
    SettingsBatch batch(settings);
    // A default Result<> is success, so the first use goes ahead.
    Result<> stored;
    // Empty values are skipped, and once a write fails none of the later ones is tried.
    const auto use = [&](const SettingKey& key, const QString& value) {
        if (stored && !value.isEmpty())
            stored = settings.write(key, value);
    };
    use(SettingsKeys::ExamDatabase, restored.examDatabase);
    use(SettingsKeys::Dictionary, restored.dictionary);
    use(SettingsKeys::ImageFolder, restored.imageFolder);
    if (stored)
        stored = batch.commit();
    if (!stored) {
        m_session.dialogs().warn(QStringLiteral("设置没有改为恢复的数据：\r") + stored.error());
        return;
    }
    // The pages show the new places, so a later 确定 keeps them; other edits stay as typed.
    if (!restored.examDatabase.isEmpty())
        m_databases->setExamDatabaseLocation(restored.examDatabase);
    if (!restored.dictionary.isEmpty()) {
        m_databases->setDictionaryPath(restored.dictionary);
        // The dictionary page rebinds to the restored file, so its parts come from there at once.
        m_dictionary->bind(restored.dictionary);
    }
    if (!restored.imageFolder.isEmpty())
        m_imageFolder->setFolderText(restored.imageFolder);
    // The snapshot includes the restored locations, so a later 确定 does not treat them as edits to
    // undo.
    m_shown = settings.snapshot();
    m_session.dialogs().inform(QStringLiteral("已改用恢复的数据。"));
}
