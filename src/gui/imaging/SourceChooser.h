#pragma once

#include "imaging/CaptureSource.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

// "Twain源...": the picture sources found, with vendor and model, to choose the one
// later captures use. The list arrives when the search is done; until then the dialog
// says it is searching.
class SourceChooser final : public QDialog
{
    Q_OBJECT
public:
    SourceChooser(const QString& current, QWidget* parent);

    void showDevices(const Result<QList<CaptureDevice>>& devices);
    QString chosenDevice() const;

private:
    QString m_current;
    QTreeWidget* m_list;
    QLabel* m_state;
    QPushButton* m_choose;
};
