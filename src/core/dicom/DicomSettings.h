#pragma once

#include "shared/Result.h"

#include <QString>

class SettingsStore;

// A DICOM application this station talks to: its AE title and network address.
struct DicomPeer {
    QString aeTitle;
    QString host;
    int port = 0;

    // Someone began to set this peer up: its commands are offered, and a value still
    // missing is named when one is used.
    bool isSetUp() const { return !aeTitle.trimmed().isEmpty() || !host.trimmed().isEmpty(); }
};

// This station as its DICOM peers register it: AE title and the port it listens on.
struct DicomStation {
    QString aeTitle;
    int port = 0;
};

// The DICOM settings: this station's AE title and port (what the PACS administrator
// registers for it), the PACS that receives reports and the modality worklist provider.
struct DicomSettings {
    QString stationAeTitle;
    int stationPort = 0;
    DicomPeer pacs;
    DicomPeer worklist;
    bool sendAfterSave = false;   // every successful save also sends the report to the PACS
    bool onlyThisStation = false; // the worklist lists only steps scheduled for this station's AE title
    QString uidRoot;              // begins every UID this station makes; empty: the toolkit's

    DicomStation station() const { return {stationAeTitle, stationPort}; }
};

// A station without stored values calls itself "ECHO" on port 104.
DicomSettings readDicomSettings(const SettingsStore& store);
// Writes every value in one atomic store write; the reason when it failed.
Result<> writeDicomSettings(SettingsStore& store, const DicomSettings& settings);

// An AE title holds 1 to 16 characters of plain ASCII without a backslash; spaces at
// either end do not count. `whose` names the owner in the message ("本机", "PACS").
Result<> checkAeTitle(const QString& title, const QString& whose);
// Whether `root` may begin this station's UIDs: digits in dot-separated parts without
// leading zeros, at most 40 characters, so that every UID made from it stays within 64.
// Empty is the toolkit's root.
Result<> checkUidRoot(const QString& root);
// Everything needed to reach `peer`, or what is missing; `name` is how the message names it.
Result<> checkPeer(const DicomPeer& peer, const QString& name);
