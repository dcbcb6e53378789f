#pragma once

#include <QStringList>
#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class Session;

// Page "医院信息": the unit name and the three name lists (examining doctors, referring
// doctors, departments). Text1 feeds the list of the selected option.
class HospitalPage final : public QWidget
{
    Q_OBJECT
public:
    explicit HospitalPage(Session& session, QWidget* parent = nullptr);

    QString unitName() const;
    void setUnitName(const QString& name);
    // Indexed by NameList.
    std::array<QStringList, 3> lists() const;
    void setLists(const std::array<QStringList, 3>& lists);

protected:
    // Delete in a name list removes its chosen name.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectList(int list);
    void addEnteredName();
    void clearLists();
    // Removes the chosen name of the list last clicked and stores that list at once.
    void removeChosenName();

    Session& m_session;
    QLineEdit* m_unit;
    std::array<QRadioButton*, 3> m_options{};
    QLabel* m_prompt;
    QLineEdit* m_entry;
    std::array<QListWidget*, 3> m_lists{};
    int m_selectedList = 0;
    int m_lastClickedList = -1;
};
