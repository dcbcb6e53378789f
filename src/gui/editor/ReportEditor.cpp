/*
 * Builds the report editor window: patient, exam part, findings and impression groups on the left,
 * and the picture panel, doctors, result and fee on the right, with menu and toolbar commands to
 * save, preview, print, export and insert. Every edited field feeds the session's exam in hand
 * through fillExam. The exception is while showExam copies the exam into the fields under
 * m_showingExam, and a replaced exam is shown again. The age box, its slider and the birth date
 * keep each other in step, counted from the day the editor opened. Phrase pickers filled from the
 * phrase dictionary write part, findings and impression text, and closing either settles unsaved
 * changes or hands the exam over to preview.
 */
#include "editor/ReportEditor.h"

#include "common/PictureBox.h"
#include "common/Twips.h"
#include "editor/EditorDicomCommands.h"
#include "editor/PhrasePicker.h"
#include "editor/ReportImagePanel.h"
#include "editor/UnsavedReport.h"
#include "shared/Clock.h"
#include "shared/Fonts.h"
#include "shared/Session.h"
#include "shared/TextRules.h"
#include "shared/UserDialogs.h"
#include "store/PhraseDictionary.h"
#include "store/SettingsStore.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{

// In the mask each '0' is a digit position that may be left blank, and the character after ';'
// fills the blanks.
const QString kDateMask = QStringLiteral("0000年00月00日;_");

// Long enough to be read after looking up from the keyboard.
constexpr int savedMessageMilliseconds = 10000;

// The report texts: cyan on dark green in 14.25 point Song.
void styleReportText(QPlainTextEdit* box)
{
    QFont font(Fonts::songName());
    font.setPointSizeF(14.25);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QColor(0, 128, 0));
    palette.setColor(QPalette::Text, QColor(0, 255, 255));
    // The hint text is a dimmer cyan so it reads apart from typed text.
    palette.setColor(QPalette::PlaceholderText, QColor(0, 200, 200));
    box->setPalette(palette);
}

// The phrase pickers: blue on light green in 12 point Song. Their list drops below the
// box instead of opening with the chosen entry under the pointer, where a quick second
// click would choose the same phrase again.
void stylePicker(QComboBox* combo)
{
    QFont font(Fonts::songName());
    font.setPointSizeF(12);
    combo->setFont(font);
    QPalette palette = combo->palette();
    for (const auto role : {QPalette::Base, QPalette::Button, QPalette::Window})
        palette.setColor(role, QColor(192, 255, 192));
    for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(role, QColor(0, 0, 255));
    combo->setPalette(palette);
    // combobox-popup: 0 gives the drop-down list described above; the colours are repeated in the
    // sheet alongside the palette.
    combo->setStyleSheet(
        QStringLiteral("QComboBox { color: #0000ff; background-color: #c0ffc0; combobox-popup: 0; }"));
}

// A maxLength of 0 or less leaves QLineEdit's own limit in place.
QLineEdit* makeLineEdit(const QString& name, int maxLength = 0)
{
    auto* box = new QLineEdit;
    box->setObjectName(name);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    return box;
}

// A template so that PhrasePicker gets the same setup as a plain combo; NoInsert keeps text typed
// into editable combos from becoming list entries.
template <typename Combo = QComboBox> Combo* makeCombo(const QString& name, bool editable)
{
    auto* combo = new Combo;
    combo->setObjectName(name);
    combo->setEditable(editable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(6);
    return combo;
}

QPlainTextEdit* makeReportText(const QString& name, const QString& hint, bool scrollBar)
{
    auto* box = new QPlainTextEdit;
    box->setObjectName(name);
    box->setPlaceholderText(hint);
    box->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Tab moves the focus on instead of typing a tab into the report.
    box->setTabChangesFocus(true);
    styleReportText(box);
    return box;
}

QGroupBox* makeGroup(const QString& name, const QString& caption)
{
    auto* group = new QGroupBox(caption);
    group->setObjectName(name);
    return group;
}

// Each entry's second part is the text shown; a filled list starts on its first entry, and an
// empty one stays blank.
void fillList(QComboBox* combo, const QList<SettingsStore::Entry>& entries)
{
    for (const auto& entry : entries)
        combo->addItem(entry.second);
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}

} // namespace

ReportEditor::ReportEditor(Session& session) : m_session(session)
{
    setObjectName(QStringLiteral("reporter"));
    setWindowTitle(QStringLiteral("报告设计"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Made before buildControls, which asks it for the worklist button, and before buildMenus,
    // which adds its actions to the file menu.
    m_dicom = new EditorDicomCommands(session, *this);
    // Only saves that wrote a row emit reportSaved, and the DICOM commands may then send the
    // report.
    connect(this, &ReportEditor::reportSaved, m_dicom, &EditorDicomCommands::reportSaved);
    buildControls();
    buildMenus();
    buildToolbar();
    // Present from the start, so that the first message does not shift the form.
    statusBar()->setObjectName(QStringLiteral("editorStatus"));
    // Lists and the exam are filled only after every widget and action exists.
    open();
}

ReportEditor::~ReportEditor() = default;

void ReportEditor::buildMenus()
{
    // Each command gets an object name and a shortcut; buildToolbar later reads the shortcut back
    // for its tooltip.
    const auto command = [this](const QString& text, const char* name, const QKeySequence& shortcut) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        return action;
    };
    m_save = command(QStringLiteral("保存"), "save", QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(m_save, &QAction::triggered, this, &ReportEditor::save);
    m_preview = command(QStringLiteral("预览"), "preview", QKeySequence(Qt::Key_F5));
    connect(m_preview, &QAction::triggered, this, &ReportEditor::preview);
    m_print = command(QStringLiteral("打印"), "printReport", QKeySequence(Qt::CTRL | Qt::Key_P));
    // Printing and exporting are left to whoever listens to outputRequested.
    connect(m_print, &QAction::triggered, this, [this] { emit outputRequested(EditorOutput::Print); });
    m_exportPdf = command(QStringLiteral("导出PDF"), "exportPdf", QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_exportPdf, &QAction::triggered, this,
            [this] { emit outputRequested(EditorOutput::ExportPdf); });
    m_saveAndPrint =
        command(QStringLiteral("保存并打印"), "saveAndPrint", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(m_saveAndPrint, &QAction::triggered, this, [this] { saveThenOutput(EditorOutput::Print); });
    m_saveAndExportPdf = command(QStringLiteral("保存并导出PDF"), "saveAndExportPdf",
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    connect(m_saveAndExportPdf, &QAction::triggered, this,
            [this] { saveThenOutput(EditorOutput::ExportPdf); });
    m_capture = command(QStringLiteral("采集图像"), "capture", QKeySequence(Qt::CTRL | Qt::Key_G));

    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("menuFile"));
    file->addAction(m_save);
    file->addAction(m_saveAndPrint);
    file->addAction(m_saveAndExportPdf);
    file->addSeparator();
    file->addAction(m_dicom->sendAction());
    file->addAction(m_dicom->worklistAction());
    file->addSeparator();
    file->addAction(m_preview);
    file->addAction(m_print);
    file->addAction(m_exportPdf);
    file->addAction(m_capture);

    QMenu* insert = menuBar()->addMenu(QStringLiteral("插入(&I)"));
    insert->setObjectName(QStringLiteral("menuInsert"));
    m_times = insert->addAction(QStringLiteral("乘号"));
    m_times->setObjectName(QStringLiteral("times"));
    m_times->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(m_times, &QAction::triggered, this, &ReportEditor::insertTimes);
}

void ReportEditor::buildToolbar()
{
    QToolBar* bar = addToolBar(QStringLiteral("常用"));
    bar->setObjectName(QStringLiteral("editorTools"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The null entry stands for a separator between the single commands and the save-then-output
    // commands.
    for (QAction* action : {m_save, m_preview, m_print, m_exportPdf, m_capture,
                            static_cast<QAction*>(nullptr), m_saveAndPrint, m_saveAndExportPdf}) {
        if (!action) {
            bar->addSeparator();
            continue;
        }
        bar->addAction(action);
        // Gives tooltips such as "保存（Ctrl+S）", with the shortcut written in the platform's own
        // notation.
        action->setToolTip(QStringLiteral("%1（%2）")
                               .arg(action->text(), action->shortcut().toString(QKeySequence::NativeText)));
    }
}

void ReportEditor::saveThenOutput(EditorOutput output)
{
    // Output follows only when the save wrote a row; a refused or failed save requests nothing.
    if (ReportSaver::wroteRow(save()))
        emit outputRequested(output);
}

void ReportEditor::buildControls()
{
    auto* central = new QWidget;
    auto* columns = new QHBoxLayout(central);

    auto* left = new QVBoxLayout;
    left->addWidget(buildPatientGroup());
    left->addWidget(buildPartGroup());
    // Stretch factors 3 and 2 split spare height between findings and impression, three fifths to
    // two fifths.
    left->addWidget(buildFindingsGroup(), 3);
    left->addWidget(buildImpressionGroup(), 2);
    // The left column has stretch 1 and the right column none, so extra width goes to the form.
    columns->addLayout(left, 1);
    columns->addWidget(buildRightColumn());
    setCentralWidget(central);
}

QGroupBox* ReportEditor::buildPatientGroup()
{
    QGroupBox* group = makeGroup(QStringLiteral("FramePatient"), QStringLiteral("被检查人情况"));
    auto* grid = new QGridLayout(group);

    m_name = makeLineEdit(QStringLiteral("name_"));
    m_sex = makeCombo(QStringLiteral("xblist"), true);
    // The box starts showing '男' before the list is filled in open().
    m_sex->setEditText(QStringLiteral("男"));
    // At most three characters, enough for ages such as "100".
    m_age = makeLineEdit(QStringLiteral("Agetext"), 3);
    m_age->setText(QStringLiteral("1"));
    // Wide enough for four digits plus room for the frame.
    m_age->setMaximumWidth(m_age->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    m_ageSlider = new QScrollBar(Qt::Horizontal);
    m_ageSlider->setObjectName(QStringLiteral("HScroll1"));
    // Starts at 1 to 100; ageChanged and showAgeForBirthDate move the maximum through
    // ageSliderMaximum.
    m_ageSlider->setRange(1, 100);
    m_ageSlider->setValue(1);
    m_ageSlider->setMinimumWidth(120);
    m_birthDate = makeLineEdit(QStringLiteral("old_"));
    m_birthDate->setInputMask(kDateMask);
    m_inpatient = makeLineEdit(QStringLiteral("zhuyuan"), 9);
    m_bed = makeLineEdit(QStringLiteral("bed_"), 9);
    m_examNo = makeLineEdit(QStringLiteral("index_"), 9);
    m_outpatient = makeLineEdit(QStringLiteral("inold_"), 9);
    m_examDate = makeLineEdit(QStringLiteral("edate"));
    m_examDate->setReadOnly(true);
    m_department = makeCombo(QStringLiteral("hospitalpart"), true);
    const int dateWidth = m_birthDate->fontMetrics().horizontalAdvance(QStringLiteral("0000年00月00日")) + 16;
    m_birthDate->setMinimumWidth(dateWidth);
    m_examDate->setMinimumWidth(dateWidth);

    auto* age = new QHBoxLayout;
    age->addWidget(m_age);
    age->addWidget(m_ageSlider, 1);

    // A screen reader names each field by its own label, not by the group's caption.
    const auto addField = [grid](int row, int column, const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        // The accessible name drops the full-width colon, so "姓名：" becomes "姓名".
        field->setAccessibleName(QString(caption).remove(QStringLiteral("：")));
        // Field column c takes grid columns 2c for the label and 2c+1 for the field, so column 2
        // uses grid columns 4 and 5.
        grid->addWidget(label, row, column * 2, Qt::AlignRight);
        grid->addWidget(field, row, column * 2 + 1);
    };
    // Three fields a row, in the order Tab visits them, so that the editor fits a
    // 1024x768 screen beside the picture panel.
    addField(0, 0, QStringLiteral("姓名："), m_name);
    addField(0, 1, QStringLiteral("性别："), m_sex);
    auto* ageLabel = new QLabel(QStringLiteral("年龄："));
    ageLabel->setBuddy(m_age);
    m_age->setAccessibleName(QStringLiteral("年龄"));
    m_ageSlider->setAccessibleName(QStringLiteral("年龄滑块"));
    // The age takes the cells addField(0, 2, …) would use, but with box and slider sharing one
    // layout.
    grid->addWidget(ageLabel, 0, 4, Qt::AlignRight);
    grid->addLayout(age, 0, 5);
    addField(1, 0, QStringLiteral("出生日期："), m_birthDate);
    addField(1, 1, QStringLiteral("住院号："), m_inpatient);
    addField(1, 2, QStringLiteral("床号："), m_bed);
    addField(2, 0, QStringLiteral("Ｂ超号："), m_examNo);
    addField(2, 1, QStringLiteral("门诊号："), m_outpatient);
    addField(2, 2, QStringLiteral("就诊日期："), m_examDate);
    addField(3, 0, QStringLiteral("科别："), m_department);
    // Row 3, grid column 3: just to the right of the department field.
    grid->addWidget(m_dicom->makeWorklistButton(), 3, 3, Qt::AlignLeft);

    // textChanged, so ages set from code, such as by the slider, also move the birth date.
    connect(m_age, &QLineEdit::textChanged, this, &ReportEditor::ageChanged);
    // Only what the doctor types: a birth date set from the age must not move the age.
    connect(m_birthDate, &QLineEdit::textEdited, this, &ReportEditor::showAgeForBirthDate);
    connect(m_ageSlider, &QScrollBar::valueChanged, this, &ReportEditor::sliderChanged);
    // Keeps the end of a long outpatient number in view after every change, including ones made
    // from code.
    connect(m_outpatient, &QLineEdit::textChanged, this, [this] { m_outpatient->end(false); });
    // These boxes get the focus handling in eventFilter; only the age box also reacts to losing
    // the focus.
    for (QLineEdit* box : {m_age, m_bed, m_examNo, m_inpatient})
        box->installEventFilter(this);
    return group;
}

QGroupBox* ReportEditor::buildPartGroup()
{
    QGroupBox* group = makeGroup(QStringLiteral("FramePart"), QStringLiteral("检查部位"));
    auto* layout = new QHBoxLayout(group);
    m_partPicker = makeCombo<PhrasePicker>(QStringLiteral("part1"), false);
    stylePicker(m_partPicker);
    // The part list is wider than the six characters makeCombo sets.
    m_partPicker->setMinimumContentsLength(8);
    m_examPart = makeReportText(QStringLiteral("Text1"), QStringLiteral("此处输入检查部位"), false);
    // Room for two lines of text plus the frame.
    m_examPart->setFixedHeight(m_examPart->fontMetrics().lineSpacing() * 2 + 12);
    m_partPicker->setAccessibleName(QStringLiteral("检查部位列表"));
    m_examPart->setAccessibleName(QStringLiteral("检查部位"));
    layout->addWidget(m_partPicker, 0, Qt::AlignTop);
    layout->addWidget(m_examPart, 1);
    connect(m_partPicker, &PhrasePicker::chosen, this, &ReportEditor::selectPart);
    return group;
}

QGroupBox* ReportEditor::buildFindingsGroup()
{
    QGroupBox* group = makeGroup(QStringLiteral("FrameFindings"), QStringLiteral("图像特征"));
    auto* layout = new QVBoxLayout(group);
    auto* pickers = new QHBoxLayout;
    m_basic = new QRadioButton(QStringLiteral("基本描述"));
    m_basic->setObjectName(QStringLiteral("Optionj"));
    m_basic->setChecked(true);
    m_normal = new QRadioButton(QStringLiteral("正常描述"));
    m_normal->setObjectName(QStringLiteral("Optionz"));
    m_abnormal = new QRadioButton(QStringLiteral("异常描述"));
    m_abnormal->setObjectName(QStringLiteral("Optiony"));
    m_findingsPicker = makeCombo<PhrasePicker>(QStringLiteral("typicality"), false);
    stylePicker(m_findingsPicker);
    pickers->addWidget(m_basic);
    pickers->addWidget(m_normal);
    pickers->addWidget(m_abnormal);
    pickers->addWidget(m_findingsPicker, 1);
    m_findingsPicker->setAccessibleName(QStringLiteral("图像特征用语"));
    m_findings = makeReportText(QStringLiteral("Text2"), QStringLiteral("此处输入图像特征"), true);
    m_findings->setAccessibleName(QStringLiteral("图像特征"));
    layout->addLayout(pickers);
    layout->addWidget(m_findings, 1);
    for (QRadioButton* option : {m_basic, m_normal, m_abnormal})
        connect(option, &QRadioButton::clicked, this, &ReportEditor::kindClicked);
    connect(m_findingsPicker, &PhrasePicker::chosen, this, &ReportEditor::insertFindingsPhrase);
    return group;
}

QGroupBox* ReportEditor::buildImpressionGroup()
{
    QGroupBox* group = makeGroup(QStringLiteral("FrameImpression"), QStringLiteral("超声提示"));
    auto* layout = new QVBoxLayout(group);
    m_impressionPicker = makeCombo<PhrasePicker>(QStringLiteral("impression"), false);
    stylePicker(m_impressionPicker);
    m_impressionPicker->setAccessibleName(QStringLiteral("超声提示用语"));
    m_impression = makeReportText(QStringLiteral("Text3"), QStringLiteral("此处输入超声提示"), true);
    m_impression->setAccessibleName(QStringLiteral("超声提示"));
    layout->addWidget(m_impressionPicker);
    layout->addWidget(m_impression, 1);
    connect(m_impressionPicker, &PhrasePicker::chosen, this, &ReportEditor::addImpressionItem);
    return group;
}

QWidget* ReportEditor::buildRightColumn()
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    QGroupBox* pictures = makeGroup(QStringLiteral("FramePictures"), QStringLiteral("超声图片"));
    auto* picturesLayout = new QVBoxLayout(pictures);
    // Sized from 5120 by 3840 twips, a 4:3 frame.
    m_pictures = new PictureBox(QSize(twipsToPixels(5120), twipsToPixels(3840)), Qt::black);
    m_pictures->setObjectName(QStringLiteral("pic4"));
    m_pictures->setAccessibleName(QStringLiteral("超声图片"));
    picturesLayout->addWidget(m_pictures);
    layout->addWidget(pictures);

    QGroupBox* doctors = makeGroup(QStringLiteral("FrameDoctors"), QStringLiteral("医师"));
    auto* doctorsLayout = new QFormLayout(doctors);
    m_examDoctor = makeCombo(QStringLiteral("jclist"), true);
    m_referringDoctor = makeCombo(QStringLiteral("sjlist"), true);
    doctorsLayout->addRow(QStringLiteral("检查医师"), m_examDoctor);
    doctorsLayout->addRow(QStringLiteral("送检医师"), m_referringDoctor);
    m_examDoctor->setAccessibleName(QStringLiteral("检查医师"));
    m_referringDoctor->setAccessibleName(QStringLiteral("送检医师"));
    layout->addWidget(doctors);

    auto* lower = new QHBoxLayout;
    QGroupBox* result = makeGroup(QStringLiteral("FrameResult"), QStringLiteral("结果"));
    auto* resultLayout = new QHBoxLayout(result);
    m_negative = new QRadioButton(QStringLiteral("阴性"));
    m_negative->setObjectName(QStringLiteral("Option1"));
    m_negative->setChecked(true);
    m_positive = new QRadioButton(QStringLiteral("阳性"));
    m_positive->setObjectName(QStringLiteral("Option2"));
    resultLayout->addWidget(m_negative);
    resultLayout->addWidget(m_positive);
    lower->addWidget(result);

    QGroupBox* fee = makeGroup(QStringLiteral("FrameFee"), QStringLiteral("诊断收费（元）"));
    auto* feeLayout = new QHBoxLayout(fee);
    m_fee = makeLineEdit(QStringLiteral("Text4"));
    m_fee->setAccessibleName(QStringLiteral("诊断收费（元）"));
    feeLayout->addWidget(m_fee);
    lower->addWidget(fee);
    layout->addLayout(lower);
    layout->addStretch(1);
    return column;
}

void ReportEditor::open()
{
    // The age box counts from the day the editor opens, not from the program's start.
    m_openedOn = m_session.clock().today();

    openDictionary();

    // The box already shows '男' as its edit text; the two items make the list.
    m_sex->addItem(QStringLiteral("男"));
    m_sex->addItem(QStringLiteral("女"));

    const SettingsStore& settings = m_session.settings();
    fillList(m_examDoctor, settings.readSection(SettingsKeys::ExaminingDoctors.section));
    fillList(m_referringDoctor, settings.readSection(SettingsKeys::ReferringDoctors.section));
    fillList(m_department, settings.readSection(SettingsKeys::Departments.section));

    // Shown before the change connections exist, and under m_showingExam, so filling the fields
    // does not write back into the exam.
    showExam();
    fillExamOnEveryChange();
    connect(&m_session.exam(), &ExamInHand::replaced, this, &ReportEditor::examReplaced);
    // Only the exam number box changes; m_showingExam keeps its textChanged from writing the form
    // back into the exam.
    connect(&m_session.exam(), &ExamInHand::examNumberAssigned, this, [this] {
        m_showingExam = true;
        m_examNo->setText(m_session.exam().form().examNo);
        m_showingExam = false;
    });
}

void ReportEditor::showExam()
{
    // While this is set, fillExam ignores the field changes below, so a half-copied form never
    // reaches the exam.
    m_showingExam = true;
    const ExamInHand& exam = m_session.exam();
    const ReportForm& shown = exam.form();
    // The age first: its rule sets the birth date, which the exam's own date then replaces.
    m_age->setText(shown.age);
    m_name->setText(shown.patientName);
    m_sex->setCurrentText(shown.sex);
    // Replaces the birth date the age rule derived just above.
    m_birthDate->setText(shown.birthDateText);
    m_inpatient->setText(shown.inpatientNo);
    m_bed->setText(shown.bedNo);
    m_examNo->setText(shown.examNo);
    m_outpatient->setText(shown.outpatientNo);
    m_examDate->setText(shown.examDateText);
    m_department->setCurrentText(shown.department);
    m_examPart->setPlainText(shown.examPart);
    m_findings->setPlainText(shown.findings);
    m_impression->setPlainText(shown.impression);
    m_examDoctor->setCurrentText(shown.examDoctor);
    m_referringDoctor->setCurrentText(shown.referringDoctor);
    (shown.negative ? m_negative : m_positive)->setChecked(true);
    m_fee->setText(shown.fee);
    // A stored or typed birth date gives the age on the visit date.
    showAgeForBirthDate();
    m_showingExam = false;
}

void ReportEditor::fillExamOnEveryChange()
{
    for (QLineEdit* box :
         {m_name, m_age, m_birthDate, m_inpatient, m_bed, m_examNo, m_outpatient, m_examDate, m_fee})
        connect(box, &QLineEdit::textChanged, this, &ReportEditor::fillExam);
    for (QComboBox* combo : {m_sex, m_department, m_examDoctor, m_referringDoctor})
        connect(combo, &QComboBox::currentTextChanged, this, &ReportEditor::fillExam);
    for (QPlainTextEdit* text : {m_examPart, m_findings, m_impression})
        connect(text, &QPlainTextEdit::textChanged, this, &ReportEditor::fillExam);
    // Only the negative button is watched: toggling either one toggles it, so every change of
    // result arrives here.
    connect(m_negative, &QRadioButton::toggled, this, &ReportEditor::fillExam);
}

void ReportEditor::fillExam()
{
    // Writes the whole form each time, not just the field that changed.
    if (!m_showingExam)
        m_session.exam().fillFromEditor(form());
}

void ReportEditor::examReplaced()
{
    // A replacement arriving during closing must not refill a window that is going away.
    if (m_closing)
        return;
    showExam();
    // The previous exam's pictures leave the panel with it.
    m_pictures->clear();
    // Only the active window draws now; an inactive one draws on its next WindowActivate in
    // event().
    if (isActiveWindow())
        drawPictures();
}

void ReportEditor::openDictionary()
{
    // A missing dictionary was reported at start-up; a damaged, foreign or locked one is
    // named here, so the empty part list is not taken for an empty dictionary.
    const QString path = m_session.settings().read(SettingsKeys::Dictionary);
    // With no path set or no such file, the part list stays empty without a second warning.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    Result<std::unique_ptr<PhraseDictionary>> dictionary = PhraseDictionary::open(path);
    // An open failure is carried into rows, so both kinds of failure end in the one warning below.
    Result<QList<PartRow>> rows = dictionary ? (*dictionary)->rows() : failure(dictionary.error());
    if (!rows) {
        m_session.dialogs().warn(QStringLiteral("常用语词典无法使用，部位列表将是空的：\r") + rows.error());
        return;
    }
    // Kept only when its rows could be read; partRows reads from it again on each part choice.
    m_dictionary = std::move(*dictionary);
    for (const PartRow& row : *rows) {
        // Rows with an empty name are left out of the list.
        if (!row.nameText().isEmpty())
            m_partPicker->addItem(row.nameText());
    }
    if (m_partPicker->count() > 0)
        m_partPicker->setCurrentIndex(0);
}

ReportForm ReportEditor::form() const
{
    ReportForm form;
    form.patientName = m_name->text();
    form.sex = m_sex->currentText();
    form.age = m_age->text();
    form.birthDateText = m_birthDate->text();
    form.examDateText = m_examDate->text();
    form.bedNo = m_bed->text();
    form.examNo = m_examNo->text();
    form.outpatientNo = m_outpatient->text();
    form.inpatientNo = m_inpatient->text();
    form.department = m_department->currentText();
    form.examPart = m_examPart->toPlainText();
    form.findings = m_findings->toPlainText();
    form.impression = m_impression->toPlainText();
    form.examDoctor = m_examDoctor->currentText();
    form.referringDoctor = m_referringDoctor->currentText();
    form.fee = m_fee->text();
    form.negative = m_negative->isChecked();
    return form;
}

void ReportEditor::ageChanged()
{
    // ageYears gives no value for text that is not an age, such as an empty box.
    const std::optional<int> years = ReportEntry::ageYears(m_age->text());
    if (!years) {
        // An emptied box is waiting for the next digit: the rule waits until the
        // doctor leaves it.
        if (!m_age->hasFocus())
            m_age->setText(QStringLiteral("1")); // runs this rule again, for age 1
        return;
    }
    if (*years > ReportEntry::oldestAge) {
        m_session.dialogs().warn(QStringLiteral("年龄不能超过%1岁。").arg(ReportEntry::oldestAge));
        // The slider holds the last accepted age, e.g. 40, and putting "40" back runs this rule
        // again for 40.
        m_age->setText(QString::number(m_ageSlider->value())); // the age accepted last
        return;
    }
    // Derived from the opening day; setText does not emit textEdited, so showAgeForBirthDate is
    // not started by this change.
    m_birthDate->setText(TextRules::dateBoxText(ReportEntry::birthDateForAge(m_openedOn, *years)));
    m_ageSlider->setMaximum(ReportEntry::ageSliderMaximum(*years));
    // setValue emits valueChanged, and sliderChanged then finds the same text and stops, ending
    // the loop.
    m_ageSlider->setValue(*years);
}

void ReportEditor::showAgeForBirthDate()
{
    const QDate birth = TextRules::parseDateBoxText(m_birthDate->text());
    // Uses the visit date in the exam date box, or the opening day when that box is empty or
    // unreadable.
    const QDate shownVisit = TextRules::parseDateText(m_examDate->text());
    const QDate visit = shownVisit.isValid() ? shownVisit : m_openedOn;
    // A birth date that cannot be read or lies after the visit leaves the age as it is, and so
    // does one older than oldestAge.
    if (!birth.isValid() || birth > visit)
        return;
    const int years = ReportEntry::ageOn(birth, visit);
    if (years > ReportEntry::oldestAge)
        return;
    // The age shown must not move the birth date it was worked out from.
    const QSignalBlocker ageBlocker(m_age);
    const QSignalBlocker sliderBlocker(m_ageSlider);
    m_age->setText(QString::number(years));
    m_ageSlider->setMaximum(ReportEntry::ageSliderMaximum(years));
    m_ageSlider->setValue(years);
}

void ReportEditor::ageLeft()
{
    if (!ReportEntry::ageYears(m_age->text()))
        m_age->setText(QStringLiteral("1"));
}

// Setting the text only when it differs keeps the age box and slider from feeding each other
// without end.
void ReportEditor::sliderChanged(int value)
{
    const QString text = QString::number(value);
    if (m_age->text() != text)
        m_age->setText(text);
}

bool ReportEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving an emptied or non-numeric age box restores age 1.
    if (event->type() == QEvent::FocusOut && watched == m_age)
        ageLeft();
    if (event->type() == QEvent::FocusIn) {
        // After the focus change has placed the caret (a click puts it under the mouse).
        if (watched == m_age)
            QTimer::singleShot(0, m_age, &QLineEdit::selectAll);
        else if (auto* box = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, box, [box] { box->end(false); });
    }
    // The filter never eats the event, so the boxes keep their normal handling.
    return QMainWindow::eventFilter(watched, event);
}

// Abnormal when neither of the other two buttons is checked.
PhraseKind ReportEditor::phraseKind() const
{
    if (m_basic->isChecked())
        return PhraseKind::Basic;
    if (m_normal->isChecked())
        return PhraseKind::Normal;
    return PhraseKind::Abnormal;
}

void ReportEditor::selectPart()
{
    const QString part = m_partPicker->currentText();
    // The part joins the exam part text and gets a heading in findings. Findings are replaced only
    // when they changed, because setPlainText resets the caret and clears the undo history.
    m_examPart->setPlainText(PhraseInsertion::addExamPart(m_examPart->toPlainText(), part));
    const QString findings = PhraseInsertion::addFindingsHeading(m_findings->toPlainText(), part);
    if (findings != m_findings->toPlainText())
        m_findings->setPlainText(findings);
    const QList<PartRow> rows = partRows();
    QStringList parts;
    for (const PartRow& row : rows)
        parts.append(row.nameText());
    QTextCursor cursor = m_findings->textCursor();
    // Puts the caret where this part's phrases belong in the new findings text, worked out against
    // the names of all parts.
    cursor.setPosition(int(PhraseInsertion::phrasePosition(findings, part, parts)));
    m_findings->setTextCursor(cursor);

    // Both pickers are refilled from this part's rows for the chosen kind, replacing any earlier
    // entries.
    const PhraseInsertion::PartPhrases phrases = PhraseInsertion::phrasesForPart(rows, part, phraseKind());
    m_findingsPicker->clear();
    m_findingsPicker->addItems(phrases.findings);
    m_impressionPicker->clear();
    m_impressionPicker->addItems(phrases.impression);
}

QList<PartRow> ReportEditor::partRows() const
{
    // Reads the dictionary again on each call; no dictionary, or a failed read, gives an empty
    // list.
    return m_dictionary ? m_dictionary->rows().value_or(QList<PartRow>()) : QList<PartRow>();
}

void ReportEditor::kindClicked()
{
    // Without a chosen part there is nothing to list, and no heading to write.
    if (!m_partPicker->currentText().isEmpty())
        selectPart();
}

void ReportEditor::insertFindingsPhrase()
{
    const QString phrase = m_findingsPicker->currentText();
    m_findingsPicker->setToolTip(phrase);
    // Goes in at the findings box's current caret, where selectPart or the doctor left it.
    m_findings->textCursor().insertText(phrase);
    m_findings->setFocus();
}

void ReportEditor::addImpressionItem()
{
    const QString phrase = m_impressionPicker->currentText();
    m_impressionPicker->setToolTip(phrase);
    const QString text = PhraseInsertion::addImpressionItem(m_impression->toPlainText(), phrase);
    // When the text comes back unchanged, the box and its caret are left as they were.
    if (text != m_impression->toPlainText()) {
        m_impression->setPlainText(text);
        m_impression->moveCursor(QTextCursor::End);
    }
    m_impression->setFocus();
}

void ReportEditor::insertTimes()
{
    // Like a findings phrase, the sign goes in at the findings caret, whatever box has the focus.
    m_findings->textCursor().insertText(PhraseInsertion::multiplicationSign());
}

void ReportEditor::setPatientFields(const ReportForm& form)
{
    m_name->setText(form.patientName);
    m_sex->setCurrentText(form.sex);
    m_birthDate->setText(form.birthDateText);
    m_outpatient->setText(form.outpatientNo);
    m_inpatient->setText(form.inpatientNo);
    m_department->setCurrentText(form.department);
    m_referringDoctor->setCurrentText(form.referringDoctor);
}

ReportSaver::Outcome ReportEditor::save()
{
    // ReportSaver saves the exam in hand, not the widgets; fillExam has kept that exam current
    // with every edit.
    const ReportSaver::Outcome outcome = ReportSaver::save(m_session);
    if (ReportSaver::wroteRow(outcome)) {
        // Said where the doctor looks, without a box to click away.
        statusBar()->showMessage(QStringLiteral("报告已保存"), savedMessageMilliseconds);
        // Emitted only after a row was written, so sending after a save never follows a refused
        // save.
        emit reportSaved();
    }
    return outcome;
}

bool ReportEditor::settleUnsaved()
{
    // The save callback tells the settling step whether a row was written.
    return UnsavedReport::settle(m_session, [this] { return ReportSaver::wroteRow(save()); });
}

void ReportEditor::preview()
{
    // The exam in hand holds what the editor shows; the editor closes without asking and
    // 报告设计 opens the exam again.
    emit previewRequested();
    // Marks the close as a handover, so closeEvent skips asking about unsaved changes.
    m_handingOver = true;
    close();
}

void ReportEditor::drawPictures()
{
    // Read by event(): a deactivation while this is set came from a message shown while drawing.
    m_drawingPictures = true;
    drawReportImages(m_pictures->image(), m_session.exam().withPictureFiles(m_session.exam().report()),
                     m_session.dialogs(), [this](const QString& text) { emit statusTextChanged(text); });
    m_drawingPictures = false;
    // Repaints the panel so the newly drawn image shows.
    m_pictures->update();
}

bool ReportEditor::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        // A file message shown while drawing takes the activation away; getting it
        // back must not draw again, or the message would return for ever.
        if (m_drawingPictures)
            m_lostActivationToOwnMessage = true;
        break;
    case QEvent::WindowActivate:
        if (m_lostActivationToOwnMessage)
            m_lostActivationToOwnMessage = false;
        else
            drawPictures();
        break;
    default:
        break;
    }
    // Every event is still passed on to QMainWindow.
    return QMainWindow::event(event);
}

void ReportEditor::closeEvent(QCloseEvent* event)
{
    // Set first so an exam replaced while settling does not refill the closing window.
    m_closing = true;
    if (!m_handingOver && !settleUnsaved()) {
        // The close was cancelled: the editor stays open and follows exam changes again.
        m_closing = false;
        event->ignore();
        return;
    }
    // Clears the status text that picture drawing reported.
    emit statusTextChanged(QString());
    // The dictionary is released as soon as the editor closes.
    m_dictionary.reset();
    emit closed();
    QMainWindow::closeEvent(event);
}
