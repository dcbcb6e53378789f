#pragma once

#include <QWidget>
#include <array>
#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class PartTableModel;
class PhraseDictionary;
class QTabWidget;
class QTableView;
class Session;

// Page "辞典设置": the parts of the phrase dictionary in a grid, and the four phrase
// lists of the part in hand, one per tab. Part rows and stored lists reach the
// dictionary file at once.
class DictionaryPage final : public QWidget
{
    Q_OBJECT
public:
    explicit DictionaryPage(Session& session, QWidget* parent = nullptr);
    ~DictionaryPage() override;

    // Opens the dictionary file and shows its parts; a file that cannot be opened
    // leaves the page empty, after saying why.
    void bind(const QString& dictionaryPath);

    // The list position of the phrase being edited, -1 when none.
    void setEditIndex(int index) { m_editIndex = index; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* currentList() const;
    QStringList entries(const QListWidget* list) const;
    void setEntries(QListWidget* list, const QStringList& entries);
    int currentPartRow() const;

    void showPartPhrases(int row);
    void fitListScrollExtent();
    void tabChanged(int tab);

    void addPart();
    void deletePart();
    void editPhrase();
    void deletePhrase();
    void addPhrase();
    void storeList();
    void warn(const QString& text);
    QString modelError() const;

    Session& m_session;
    std::unique_ptr<PhraseDictionary> m_dictionary;
    // Holds queries on the dictionary's connection: declared after it, so it goes first.
    std::unique_ptr<PartTableModel> m_model;
    QLabel* m_source;
    QLabel* m_status; // what the last 保存 stored
    QTableView* m_grid;
    QTabWidget* m_tabs;
    std::array<QListWidget*, 4> m_lists{};
    QPlainTextEdit* m_edit;
    QPushButton* m_addPhrase;
    int m_editIndex = -1;
};
