#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class Session;

// Page "报告格式": the fonts and sizes of the report's main title and subtitle (each
// shown in its own font as a live preview), the subtitle text and the number caption.
class ReportFormatPage final : public QWidget
{
    Q_OBJECT
public:
    explicit ReportFormatPage(Session& session, QWidget* parent = nullptr);

    struct Values {
        QString mainTitleFont; // fontslist's text
        QString subTitleFont;  // secfontslist's font family
        QString subTitle;      // secfontslist's text
        QString mainTitleSize;
        QString subTitleSize;
        QString numberLabel;
    };
    Values values() const;
    // The opening's fonts step: texts, the subtitle's font, the two sizes (whose change
    // resizes the preview), the number caption.
    void setValues(const Values& values);
    // " 20" … " 40" into both size lists, keeping the sizes already shown.
    void fillSizeLists();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseMainTitleFont();
    void chooseSubTitleFont();

    Session& m_session;
    QLineEdit* m_mainTitle;
    QComboBox* m_mainTitleSize;
    QLineEdit* m_subTitle;
    QComboBox* m_subTitleSize;
    QLineEdit* m_numberLabel;
};
