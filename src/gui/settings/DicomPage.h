#pragma once

#include "dicom/DicomSettings.h"
#include "shared/Result.h"

#include <QWidget>

class Clock;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Page "DICOM": this station's AE title, port and UID root, the PACS and the worklist
// provider with a "测试连接" each (C-ECHO; for the worklist also a query for today, which
// tells how many steps it lists), whether every save also sends to the PACS and whether
// the worklist lists only this station's steps. The test uses what the page shows, stored
// or not, and runs off the user-interface thread; the values are stored only by the
// dialog's 确定/应用.
class DicomPage final : public QWidget
{
    Q_OBJECT
public:
    explicit DicomPage(const Clock& clock, QWidget* parent = nullptr);

    void setValues(const DicomSettings& settings);
    // What the page holds, or what is wrong with it (a port out of range, say).
    Result<DicomSettings> values() const;

private:
    struct PeerFields {
        QLineEdit* aeTitle = nullptr;
        QLineEdit* host = nullptr;
        QLineEdit* port = nullptr;
        QPushButton* test = nullptr;
        QLabel* result = nullptr;
        QString name; // how messages name the peer
    };

    QGroupBox* buildPeerGroup(PeerFields& fields, const QString& caption, const QString& objectPrefix);
    void testConnection(PeerFields& fields);

    const Clock& m_clock;
    QLineEdit* m_stationAeTitle;
    QLineEdit* m_stationPort;
    QLineEdit* m_uidRoot;
    PeerFields m_pacs;
    PeerFields m_worklist;
    QCheckBox* m_sendAfterSave;
    QCheckBox* m_onlyThisStation;
};
