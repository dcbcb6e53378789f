#pragma once

#include "editor/PhraseInsertion.h"
#include "editor/ReportEntry.h"
#include "editor/ReportSaver.h"

#include <QMainWindow>
#include <memory>

class EditorDicomCommands;
class QAction;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QScrollBar;
class PictureBox;
class PhraseDictionary;
class PhrasePicker;
class Session;

// The output the editor's 打印 and 导出PDF ask the main window for: the report in hand.
enum class EditorOutput { Print, ExportPdf };

// The report editor "报告设计": shows the exam in hand (patient particulars, examined
// part, findings, impression, doctors, result, fee and age) beside its four pictures, and
// fills every change the doctor makes into it at once, so the exam in hand is always what
// the editor shows. When another exam comes into hand the editor shows that one. A
// top-level window of its own, not closed with the main window; its opening steps run
// once, when it is created. Closing it with changes that were never saved asks first;
// its 预览 hands the exam over without asking, and 报告设计 brings it back whole.
class ReportEditor final : public QMainWindow
{
    Q_OBJECT
public:
    explicit ReportEditor(Session& session);
    ~ReportEditor() override;

    // Draws the four pictures of the exam in hand into the panel `pic4`.
    void drawPictures();

    // What the controls hold now.
    ReportForm form() const;
    // Shows a patient's particulars (name, sex, birth date, outpatient and inpatient
    // numbers, department, referring doctor) from the form; the other controls stay.
    void setPatientFields(const ReportForm& form);

    // "保存": the exam in hand to the exam table.
    ReportSaver::Outcome save();
    // Before the exam in hand is left (this editor closes, or another exam comes into
    // hand): asks about unsaved changes, 是 saving them here. True when it may be left.
    bool settleUnsaved();

    QAction* saveAction() const { return m_save; }
    QAction* previewAction() const { return m_preview; }
    QAction* captureAction() const { return m_capture; }
    QAction* timesAction() const { return m_times; }

signals:
    // Text for the main window's status line (empty clears it).
    void statusTextChanged(const QString& text);
    // "预览": the main window previews the exam in hand (at 0.75 with the title sizes as
    // stored) before the editor closes.
    void previewRequested();
    // The editor closed; the exam in hand stays.
    void closed();
    // "保存" wrote the report to the exam table.
    void reportSaved();
    // "打印" or "导出PDF" (also after 保存并打印 / 保存并导出PDF saved): the report in hand.
    void outputRequested(EditorOutput output);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    // The toolbar of the day's common steps, each with its shortcut in the tooltip.
    void buildToolbar();
    // 保存并打印 / 保存并导出PDF: the output follows only a save that wrote the report.
    void saveThenOutput(EditorOutput output);
    QGroupBox* buildPatientGroup();
    QGroupBox* buildPartGroup();
    QGroupBox* buildFindingsGroup();
    QGroupBox* buildImpressionGroup();
    QWidget* buildRightColumn();
    void open();
    // The controls show the exam in hand.
    void showExam();
    // Every change of a control goes into the exam in hand.
    void fillExamOnEveryChange();
    void fillExam();
    void examReplaced();

    void ageChanged();
    // The age box follows a birth date typed or reopened: the age on the visit date.
    void showAgeForBirthDate();
    void sliderChanged(int value);
    void selectPart();
    void kindClicked();
    void insertFindingsPhrase();
    void addImpressionItem();
    void insertTimes();
    void preview();
    void ageLeft();

    void openDictionary();
    PhraseKind phraseKind() const;
    // The rows of the dictionary table `part`, read afresh through the open dictionary.
    QList<PartRow> partRows() const;

    Session& m_session;
    // The phrase dictionary stays open while the editor lives.
    std::unique_ptr<PhraseDictionary> m_dictionary;

    QLineEdit* m_name = nullptr;
    QComboBox* m_sex = nullptr;
    QLineEdit* m_age = nullptr;
    QScrollBar* m_ageSlider = nullptr;
    QLineEdit* m_birthDate = nullptr;
    QLineEdit* m_inpatient = nullptr;
    QLineEdit* m_bed = nullptr;
    QLineEdit* m_examNo = nullptr;
    QLineEdit* m_outpatient = nullptr;
    QLineEdit* m_examDate = nullptr;
    QComboBox* m_department = nullptr;
    PhrasePicker* m_partPicker = nullptr;
    QPlainTextEdit* m_examPart = nullptr;
    QRadioButton* m_basic = nullptr;
    QRadioButton* m_normal = nullptr;
    QRadioButton* m_abnormal = nullptr;
    PhrasePicker* m_findingsPicker = nullptr;
    QPlainTextEdit* m_findings = nullptr;
    PhrasePicker* m_impressionPicker = nullptr;
    QPlainTextEdit* m_impression = nullptr;
    QComboBox* m_examDoctor = nullptr;
    QComboBox* m_referringDoctor = nullptr;
    QRadioButton* m_negative = nullptr;
    QRadioButton* m_positive = nullptr;
    QLineEdit* m_fee = nullptr;
    PictureBox* m_pictures = nullptr;

    QAction* m_save = nullptr;
    QAction* m_preview = nullptr;
    QAction* m_capture = nullptr;
    QAction* m_times = nullptr;
    QAction* m_print = nullptr;
    QAction* m_exportPdf = nullptr;
    QAction* m_saveAndPrint = nullptr;
    QAction* m_saveAndExportPdf = nullptr;
    EditorDicomCommands* m_dicom = nullptr;

    // The day the editor opened, from which the age box counts.
    QDate m_openedOn;
    bool m_showingExam = false; // the controls are being set from the exam in hand
    bool m_closing = false;
    bool m_handingOver = false; // the preview hand-off closes without asking

    bool m_drawingPictures = false;
    bool m_lostActivationToOwnMessage = false;
};
