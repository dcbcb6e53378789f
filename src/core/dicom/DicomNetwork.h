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
Result<> verify(const DicomStation& station, const DicomPeer& peer, const QString& peerName);

// Modality worklist C-FIND for ultrasound steps on the query's date, optionally only
// patients whose name contains the query's name and only steps for one station; asked
// in UTF-8, answers in the character set they declare converted, an answer declaring
// none read as UTF-8 or, when it is none, as GB18030 (with a note on the patient).
// Every text without control characters. Sorted by scheduled time, then name.
Result<QList<ScheduledPatient>> findScheduledPatients(const DicomStation& station, const DicomPeer& peer,
                                                      const WorklistQuery& query);

// The worklist's connection test: C-ECHO, then the query on one association; the number
// of steps the query found, or what failed (a server that answers the echo but no
// worklist query, such as a PACS, fails here).
Result<int> verifyWorklist(const DicomStation& station, const DicomPeer& peer, const WorklistQuery& query);

} // namespace DicomNetwork
