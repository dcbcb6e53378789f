#pragma once

#include "dicom/DicomSettings.h"
#include "dicom/ScheduledPatient.h"
#include "shared/Result.h"

#include <QList>

// The questions this station asks other DICOM applications. Each call opens its own
// association and blocks until the answer or a timeout, so callers run it off the
// user-interface thread; it touches no shared state and may run on any thread.
namespace DicomNetwork
{

// C-ECHO: whether `peer` answers this station (AE titles, address and port right).
Result<> verify(const QString& stationAeTitle, const DicomPeer& peer, const QString& peerName);

// Modality worklist C-FIND for ultrasound steps on the query's date, optionally only
// patients whose name contains the query's name; asked and answered in UTF-8, answers
// in another character set converted. Sorted by scheduled time, then name.
Result<QList<ScheduledPatient>> findScheduledPatients(const QString& stationAeTitle, const DicomPeer& peer,
                                                      const WorklistQuery& query);

} // namespace DicomNetwork
