#pragma once

#include "dicom/DicomSettings.h"
#include "shared/Result.h"

#include <memory>
#include <vector>

class DcmDataset;
class OFCondition;
struct T_ASC_Association;
struct T_ASC_Network;

// One DICOM association to a peer, negotiated and run by DCMTK: C-ECHO, C-FIND and
// C-STORE on it, released (or aborted after a failure) when it is destroyed. Every
// failure comes back as a Chinese sentence that names the peer and the likely cause.
// An association belongs to the thread that opened it.
class DicomAssociation final
{
public:
    // Connects to `peer` as `station`, proposing each abstract syntax with the
    // uncompressed transfer syntaxes. `peerName` is how messages name the peer ("PACS").
    static Result<std::unique_ptr<DicomAssociation>> open(const DicomStation& station, const DicomPeer& peer,
                                                          const QString& peerName,
                                                          const std::vector<const char*>& abstractSyntaxes);
    ~DicomAssociation();
    DicomAssociation(const DicomAssociation&) = delete;
    DicomAssociation& operator=(const DicomAssociation&) = delete;

    Result<> echo();
    // The identifiers of every matching response, in the order they came.
    Result<std::vector<std::unique_ptr<DcmDataset>>> find(const char* abstractSyntax, DcmDataset& query);
    // Stores one object; `what` names it in a failure ("图1").
    Result<> store(DcmDataset& object, const QString& what);

private:
    DicomAssociation(T_ASC_Network* network, T_ASC_Association* association, QString peerName,
                     DicomStation station);
    QString communicationFailure(const QString& what, const OFCondition& condition);
    unsigned short nextMessageId();

    T_ASC_Network* m_network;
    T_ASC_Association* m_association;
    QString m_peerName;
    DicomStation m_station;
    bool m_broken = false; // the association failed: abort instead of releasing
    unsigned short m_messageId = 0;
};

// DCMTK's data dictionary is loaded; otherwise the reason (a broken installation).
Result<> checkDicomDictionary();
