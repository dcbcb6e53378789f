#pragma once

#include "editor/PhraseInsertion.h"
#include "editor/ReportEntry.h"
#include "editor/ReportSaver.h"
#include "editor/SaveTracker.h"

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

// The report editor "报告设计": one report's patient particulars, examined part,
// findings, impression, doctors, result and fee, beside the report's four pictures.
// A top-level window of its own, not closed with the main window; its opening steps run
// once, when it is created. Closing it with changes that were never saved asks first.
class ReportEditor final : public QMainWindow
{
    Q_OBJECT
public:
    explicit ReportEditor(Session& session);
    ~ReportEditor() override;

    // The report opened here was handed over by an editor that closed before saving it:
    // it counts as changed until it is saved.
    void markUnsaved();
    bool hasUnsavedChanges() const;

    // Draws the four pictures of the report in hand into the panel `pic4`.
    void drawPictures();

    // What the controls hold now.
    ReportForm form() const;
    // Shows a patient's particulars (name, sex, birth date, outpatient and inpatient
    // numbers, department, referring doctor) from the form; the other controls stay.
    void setPatientFields(const ReportForm& form);

    // This editor opened on a stored report reopened into the report in hand: the result
    // options follow its result and the fee box shows feeText. It counts as saved.
    void showReopenedReport(const QString& feeText);

    QAction* saveAction() const { return m_save; }
    QAction* previewAction() const { return m_preview; }
    QAction* captureAction() const { return m_capture; }
    QAction* timesAction() const { return m_times; }

signals:
    // Text for the main window's status line (empty clears it).
    void statusTextChanged(const QString& text);
    // "预览": the record now holds what the editor shows; the main window previews it
    // (at 0.75 with the title sizes as stored) before the editor closes.
    void previewRequested();
    // The editor closed and the report in hand holds what it showed; unsavedChanges
    // tells whether that report still has changes the exam table has not received.
    void closed(bool unsavedChanges);
    // "保存" wrote the report to the exam table.
    void reportSaved();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    QGroupBox* buildPatientGroup();
    QGroupBox* buildPartGroup();
    QGroupBox* buildFindingsGroup();
    QGroupBox* buildImpressionGroup();
    QWidget* buildRightColumn();
    void open();
    void fillFromRecord();

    void ageChanged();
    // The age box follows a birth date typed or reopened: the age on the visit date.
    void showAgeForBirthDate();
    void sliderChanged(int value);
    void selectPart();
    void kindClicked();
    void insertFindingsPhrase();
    void addImpressionItem();
    void insertTimes();
    ReportSaver::Outcome save();
    void preview();
    // The closing question; false when the editor stays open.
    bool mayClose();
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
    EditorDicomCommands* m_dicom = nullptr;

    // The day the report was opened: its visit date, default numbers and age rule.
    QDate m_openedOn;
    SaveTracker m_saveTracker;
    bool m_handingOver = false; // the preview hand-off closes without asking

    bool m_drawingPictures = false;
    bool m_lostActivationToOwnMessage = false;
};
