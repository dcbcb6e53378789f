#pragma once

#include "dicom/DicomSettings.h"
#include "dicom/PacsExport.h"

#include <QObject>

class Session;

// One sending of a report to the PACS, run off the user-interface thread. It belongs to
// the application, not to the report editor, so closing the editor never loses its
// answer: a failure is told through the session's dialogs in any case. Deletes itself
// when the answer is in.
class PacsSendJob final : public QObject
{
    Q_OBJECT
public:
    PacsSendJob(Session& session, DicomSettings settings, PacsExport data);
    void start();

signals:
    void progressed(int percent);
    // `text` says what was sent, or why nothing (or not all) was.
    void finished(bool sent, const QString& text);

private:
    Session& m_session;
    DicomSettings m_settings;
    PacsExport m_data;
};
