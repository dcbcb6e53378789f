/*
 * Opens and runs one DICOM association through DCMTK as the requesting side, and turns each DCMTK
 * condition or DIMSE status into a Chinese sentence that names the peer. open() first checks the
 * dictionary and the settings. It then sets up the network, proposes one presentation context per
 * abstract syntax and hands the network and association to a new object. echo(), find() and
 * store() each take a fresh message ID for their request. A failed DIMSE exchange, or an
 * association that accepted no context, sets m_broken. The destructor reads m_broken to choose
 * abort over release before it frees both DCMTK handles.
 */
#include "dicom/DicomAssociation.h"

#include "shared/FailureCause.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/dul.h>

#include <csignal>
#include <mutex>

namespace
{

// Seconds to wait: for the TCP connection, for the association answer, for each response.
constexpr int kConnectSeconds = 10;
constexpr int kAssociationSeconds = 15;
constexpr int kResponseSeconds = 60;

void prepareProcess()
{
    // The once_flag runs this process-wide setup a single time, even when several threads open
    // associations at once. dcmConnectionTimeout is a DCMTK global, so the 10 seconds apply to
    // every connection in the process.
    static std::once_flag once;
    std::call_once(once, [] {
        // A peer that drops the connection while we write must give an error, not
        // end the program with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        dcmConnectionTimeout.set(kConnectSeconds);
    });
}

// DCMTK's own text, for matching; readableCause() words it for the doctor.
QString conditionText(const OFCondition& condition)
{
    // DCMTK condition text is taken as local 8-bit text; connectionFailure() matches English words
    // such as "refused" in it.
    return QString::fromLocal8Bit(condition.text());
}

// What the peer's administrator needs to let this station in.
QString registrationHint(const QString& peerName, const DicomStation& station)
{
    // Both the trimmed AE title and the listening port go into the hint, because a peer
    // administrator usually needs both to register the station.
    return QStringLiteral("请在%1中登记本机AE名称“%2”（本机地址，端口 %3）。")
        .arg(peerName, station.aeTitle.trimmed())
        .arg(station.port);
}

// Reads the reject parameters that ASC_requestAssociation left in `params`. The default case
// prints the reason as four lowercase hex digits: a reason of 7 gives "0007".
QString rejectionReason(T_ASC_Parameters* params, const QString& peerName, const DicomPeer& peer,
                        const DicomStation& station)
{
    T_ASC_RejectParameters rejection{};
    ASC_getRejectParameters(params, &rejection);
    switch (rejection.reason) {
    case ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED:
        // Some servers (DCMTK's archive among them) give this reason for a calling
        // station they do not admit, too.
        return QStringLiteral(
                   "%1拒绝了连接：它不认可被叫 AE 名称“%2”，或者不接受本机。请核对系统设置中%1的 AE "
                   "名称；若无误，")
                   .arg(peerName, peer.aeTitle.trimmed()) +
               registrationHint(peerName, station);
    case ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED:
        return QStringLiteral("%1拒绝了连接：本机的 AE 名称“%2”没有在%1上登记。")
                   .arg(peerName, station.aeTitle.trimmed()) +
               registrationHint(peerName, station);
    case ASC_REASON_SP_PRES_TEMPORARYCONGESTION:
    case ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED:
        return QStringLiteral("%1暂时繁忙，拒绝了连接。请稍后再试。").arg(peerName);
    default:
        return QStringLiteral("%1拒绝了连接（原因代码 %2）。请核对本机和%1的 AE 名称。")
            .arg(peerName)
            .arg(int(rejection.reason), 4, 16, QLatin1Char('0'));
    }
}

// The checks run from most to least specific and the first match wins. Unknown host comes first,
// then a non-DICOM answer, a close before any answer, refused, timed out and unreachable. Anything
// else falls back to readableCause(). The "PDU" test comes before the "closed" test, so a garbled
// answer is reported as a wrong port and not as a missing registration.
QString connectionFailure(const OFCondition& condition, const QString& peerName, const DicomPeer& peer,
                          const DicomStation& station)
{
    const QString address = QStringLiteral("%1:%2").arg(peer.host.trimmed()).arg(peer.port);
    const QString text = conditionText(condition);
    if (condition.module() == OFM_dcmnet && condition.code() == DULC_UNKNOWNHOST)
        return QStringLiteral("找不到%1的主机“%2”。请核对主机地址。").arg(peerName, peer.host.trimmed());
    // Something answered, but not in DICOM: a web server's "HTTP/1.1 ..." arrives as
    // PDU type 0x48, the "H".
    if (condition.module() == OFM_dcmnet &&
        (condition.code() == DULC_UNRECOGNIZEDPDUTYPE || condition == DUL_ILLEGALPDU ||
         condition == DUL_ILLEGALPDULENGTH || condition == DUL_UNEXPECTEDPDU ||
         condition == DUL_UNSUPPORTEDPEERPROTOCOL || text.contains(QLatin1String("PDU"))))
        return QStringLiteral("对方不是DICOM服务（可能填成了网页端口）：%1（%2）的应答不是 DICOM 的。"
                              "请核对%1的 DICOM 端口（常用 104、11112 或 4242，不是网页的 80、8042）。")
            .arg(peerName, address);
    // Closed before any answer: what a PACS does to a station it does not know, and
    // what some other services do with bytes they cannot read.
    if (condition == DUL_PEERABORTEDASSOCIATION || condition == DUL_NETWORKCLOSED ||
        text.contains(QLatin1String("closed"), Qt::CaseInsensitive))
        return QStringLiteral("%1（%2）没有应答就断开了连接：%1可能没有登记本机。").arg(peerName, address) +
               registrationHint(peerName, station) +
               QStringLiteral("若已登记，请核对端口是否是%1的 DICOM 端口。").arg(peerName);
    // This case and the later ones match words in the DCMTK or operating-system message text,
    // because no specific condition is compared for them.
    if (text.contains(QLatin1String("refused"), Qt::CaseInsensitive))
        return QStringLiteral("无法连接到%1（%2）：对方拒绝连接。%1的程序没有运行，或端口填错了。")
            .arg(peerName, address);
    // The message names kConnectSeconds, the TCP connect limit (10 seconds), not the association
    // timeout.
    if (text.contains(QLatin1String("timed out"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("timeout"), Qt::CaseInsensitive))
        return QStringLiteral("无法连接到%1（%2）：%3 秒内没有响应。请检查网络、主机地址和防火墙。")
            .arg(peerName, address)
            .arg(kConnectSeconds);
    if (text.contains(QLatin1String("unreachable"), Qt::CaseInsensitive))
        return QStringLiteral("无法连接到%1（%2）：网络不通。").arg(peerName, address);
    return QStringLiteral("无法连接到%1（%2）：%3").arg(peerName, address, readableCause(text));
}

// Pads to four uppercase hex digits: 0x110 gives "0x0110" and 0xa700 gives "0xA700".
QString hexStatus(unsigned status)
{
    return QStringLiteral("0x") + QString::number(status, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

// Without the data dictionary DCMTK cannot resolve tags, so open() calls this before it touches
// the network.
Result<> checkDicomDictionary()
{
    if (dcmDataDict.isDictionaryLoaded())
        return {};
    return failure(
        QStringLiteral("DICOM 数据字典没有装好（DCMTK 的 dicom.dic 找不到），无法进行 DICOM 通信。"));
}

Result<std::unique_ptr<DicomAssociation>>
DicomAssociation::open(const DicomStation& station, const DicomPeer& peer, const QString& peerName,
                       const std::vector<const char*>& abstractSyntaxes)
{
    // All validation runs before ASC_initializeNetwork, so bad settings fail without opening a
    // socket or allocating DCMTK state.
    prepareProcess();
    if (Result<> dictionary = checkDicomDictionary(); !dictionary)
        return failure(dictionary.error());
    if (Result<> calling = checkAeTitle(station.aeTitle, QStringLiteral("本机")); !calling)
        return failure(calling.error());
    if (Result<> checked = checkPeer(peer, peerName); !checked)
        return failure(checked.error());

    T_ASC_Network* network = nullptr;
    // NET_REQUESTOR with port 0 opens no listening port; kAssociationSeconds is the ACSE timeout
    // for this network.
    OFCondition condition = ASC_initializeNetwork(NET_REQUESTOR, 0, kAssociationSeconds, &network);
    if (condition.bad())
        return failure(QStringLiteral("无法使用网络：%1").arg(readableCause(conditionText(condition))));

    T_ASC_Parameters* params = nullptr;
    ASC_createAssociationParameters(&params, ASC_DEFAULTMAXPDU);
    const std::string calling = station.aeTitle.trimmed().toStdString();
    const std::string called = peer.aeTitle.trimmed().toStdString();
    ASC_setAPTitles(params, calling.c_str(), called.c_str(), nullptr);
    const std::string address = QStringLiteral("%1:%2").arg(peer.host.trimmed()).arg(peer.port).toStdString();
    ASC_setPresentationAddresses(params, OFStandard::getHostName().c_str(), address.c_str());

    // Explicit little endian is listed first and implicit little endian second; the same two are
    // offered for every abstract syntax.
    const char* transferSyntaxes[] = {UID_LittleEndianExplicitTransferSyntax,
                                      UID_LittleEndianImplicitTransferSyntax};
    // Context IDs go 1, 3, 5 and so on: three abstract syntaxes are proposed as contexts 1, 3 and
    // 5.
    T_ASC_PresentationContextID contextId = 1; // presentation context IDs are odd
    for (const char* syntax : abstractSyntaxes) {
        ASC_addPresentationContext(params, contextId, syntax, transferSyntaxes, 2);
        contextId += 2;
    }

    T_ASC_Association* association = nullptr;
    // DUL_NOBLOCK with kAssociationSeconds bounds the wait for the peer's accept or reject.
    condition = ASC_requestAssociation(network, params, &association, nullptr, nullptr, DUL_NOBLOCK,
                                       kAssociationSeconds);
    if (condition.bad()) {
        // A rejection carries a reason the peer chose, so it gets the reason-specific text; every
        // other failure is a transport or protocol problem.
        const QString reason = condition == DUL_ASSOCIATIONREJECTED
                                   ? rejectionReason(params, peerName, peer, station)
                                   : connectionFailure(condition, peerName, peer, station);
        // The association holds the parameters once it exists and frees them with itself.
        if (association)
            ASC_destroyAssociation(&association);
        else
            ASC_destroyAssociationParameters(&params);
        // The network is dropped on every failure path, because the object that would own it is
        // never built.
        ASC_dropNetwork(&network);
        return failure(reason);
    }
    // From here the DicomAssociation owns both handles, so any early return frees them through the
    // destructor.
    auto opened =
        std::unique_ptr<DicomAssociation>(new DicomAssociation(network, association, peerName, station));
    // If the peer accepted the association but none of the proposed contexts, `opened` is
    // destroyed on return. m_broken makes that destruction an abort instead of a release.
    if (ASC_countAcceptedPresentationContexts(params) == 0) {
        opened->m_broken = true;
        return failure(
            QStringLiteral("%1接受了连接，但不支持本机要用的服务。请核对%1的设置。").arg(peerName));
    }
    return opened;
}

DicomAssociation::DicomAssociation(T_ASC_Network* network, T_ASC_Association* association, QString peerName,
                                   DicomStation station)
    : m_network(network), m_association(association), m_peerName(std::move(peerName)),
      m_station(std::move(station))
{
}

// Releases the association when it is healthy, and aborts when it is broken or the release itself
// fails. It then destroys the association before dropping the network it uses.
DicomAssociation::~DicomAssociation()
{
    if (m_broken || ASC_releaseAssociation(m_association).bad())
        ASC_abortAssociation(m_association);
    ASC_destroyAssociation(&m_association);
    ASC_dropNetwork(&m_network);
}

unsigned short DicomAssociation::nextMessageId()
{
    // Pre-increment, so the first request on an association gets message ID 1, which
    // communicationFailure() relies on.
    return ++m_messageId;
}

QString DicomAssociation::communicationFailure(const QString& what, const OFCondition& condition)
{
    // Any failed exchange leaves the association in an unknown state, so the destructor will abort
    // it rather than attempt a release.
    m_broken = true;
    if (condition == DIMSE_NODATAAVAILABLE || condition == DUL_READTIMEOUT)
        return QStringLiteral("%1在 %2 秒内没有应答%3。").arg(m_peerName).arg(kResponseSeconds).arg(what);
    if (condition == DUL_PEERABORTEDASSOCIATION || condition == DUL_NETWORKCLOSED) {
        // Accepting the association and aborting at the first request is how some PACS
        // (Orthanc among them) turn away a station they do not know.
        if (m_messageId == 1)
            return QStringLiteral("%1在处理%2时中断了连接：%1可能没有登记本机。").arg(m_peerName, what) +
                   registrationHint(m_peerName, m_station);
        return QStringLiteral("%1在处理%2时中断了连接。").arg(m_peerName, what);
    }
    return QStringLiteral("与%1通信失败（%2）：%3")
        .arg(m_peerName, what, readableCause(conditionText(condition)));
}

Result<> DicomAssociation::echo()
{
    DIC_US status = 0;
    DcmDataset* detail = nullptr;
    const OFCondition condition =
        DIMSE_echoUser(m_association, nextMessageId(), DIMSE_NONBLOCKING, kResponseSeconds, &status, &detail);
    // DCMTK returns the status detail as a dataset the caller must delete; it is freed whether or
    // not the exchange succeeded.
    delete detail;
    if (condition.bad())
        return failure(communicationFailure(QStringLiteral("连接测试"), condition));
    // Only STATUS_Success counts for C-ECHO; any other status is reported in hex.
    if (status != STATUS_Success)
        return failure(
            QStringLiteral("%1对连接测试的应答是失败（状态 %2）。").arg(m_peerName, hexStatus(status)));
    return {};
}

namespace
{

struct FindResponses {
    std::vector<std::unique_ptr<DcmDataset>> identifiers;
};

// DCMTK calls this once per pending response. Each identifier is copied into an owned dataset, so
// the returned list does not depend on the pointer handed to the callback. Responses without an
// identifier are skipped.
void collectFindResponse(void* data, T_DIMSE_C_FindRQ*, int, T_DIMSE_C_FindRSP*, DcmDataset* identifier)
{
    if (identifier)
        static_cast<FindResponses*>(data)->identifiers.push_back(std::make_unique<DcmDataset>(*identifier));
}

} // namespace

Result<std::vector<std::unique_ptr<DcmDataset>>> DicomAssociation::find(const char* abstractSyntax,
                                                                        DcmDataset& query)
{
    const T_ASC_PresentationContextID contextId =
        ASC_findAcceptedPresentationContextID(m_association, abstractSyntax);
    // 0 means the peer did not accept a context for this abstract syntax during negotiation.
    if (contextId == 0)
        return failure(QStringLiteral("%1不提供工作列表查询服务。请核对%1的地址和端口。").arg(m_peerName));

    T_DIMSE_C_FindRQ request{};
    request.MessageID = nextMessageId();
    // strlcpy bounds the copy by the fixed-size UID field of the request.
    OFStandard::strlcpy(request.AffectedSOPClassUID, abstractSyntax, sizeof(request.AffectedSOPClassUID));
    request.DataSetType = DIMSE_DATASET_PRESENT;
    request.Priority = DIMSE_PRIORITY_MEDIUM;

    FindResponses responses;
    int responseCount = 0;
    T_DIMSE_C_FindRSP response{};
    DcmDataset* detail = nullptr;
    const OFCondition condition =
        DIMSE_findUser(m_association, contextId, &request, &query, responseCount, collectFindResponse,
                       &responses, DIMSE_NONBLOCKING, kResponseSeconds, &response, &detail);
    delete detail;
    if (condition.bad())
        return failure(communicationFailure(QStringLiteral("查询"), condition));
    // Matches are gathered by the callback while responses are pending; this final status decides
    // whether any of them are returned.
    if (response.DimseStatus != STATUS_Success)
        return failure(
            QStringLiteral("%1没有完成查询（状态 %2）。").arg(m_peerName, hexStatus(response.DimseStatus)));
    return std::move(responses.identifiers);
}

Result<> DicomAssociation::store(DcmDataset& object, const QString& what)
{
    OFString sopClass;
    OFString sopInstance;
    // The SOP class chooses the presentation context and both UIDs fill the request, so they are
    // read from the object itself.
    object.findAndGetOFString(DCM_SOPClassUID, sopClass);
    object.findAndGetOFString(DCM_SOPInstanceUID, sopInstance);
    const T_ASC_PresentationContextID contextId =
        ASC_findAcceptedPresentationContextID(m_association, sopClass.c_str());
    if (contextId == 0)
        return failure(QStringLiteral("%1不接收%2这类对象。").arg(m_peerName, what));

    T_DIMSE_C_StoreRQ request{};
    request.MessageID = nextMessageId();
    OFStandard::strlcpy(request.AffectedSOPClassUID, sopClass.c_str(), sizeof(request.AffectedSOPClassUID));
    OFStandard::strlcpy(request.AffectedSOPInstanceUID, sopInstance.c_str(),
                        sizeof(request.AffectedSOPInstanceUID));
    request.DataSetType = DIMSE_DATASET_PRESENT;
    request.Priority = DIMSE_PRIORITY_MEDIUM;

    T_DIMSE_C_StoreRSP response{};
    DcmDataset* detail = nullptr;
    const OFCondition condition =
        DIMSE_storeUser(m_association, contextId, &request, nullptr, &object, nullptr, nullptr,
                        DIMSE_NONBLOCKING, kResponseSeconds, &response, &detail);
    delete detail;
    if (condition.bad())
        return failure(communicationFailure(what, condition));
    const unsigned status = response.DimseStatus;
    // Success, or one of the warnings: the object is stored (perhaps with corrections).
    if (status == STATUS_Success || (status & 0xf000) == 0xb000)
        return {};
    QString cause;
    // Failures are grouped by their high bits. 0xA701 & 0xff00 is 0xA700 (out of resources),
    // 0xA9xx means the data set does not match its class and 0xCxxx cannot be processed. Every
    // other status is reported as a refusal.
    if ((status & 0xff00) == 0xa700)
        cause = QStringLiteral("存储空间不足");
    else if ((status & 0xff00) == 0xa900)
        cause = QStringLiteral("对象与其类别不符");
    else if ((status & 0xf000) == 0xc000)
        cause = QStringLiteral("无法处理");
    else
        cause = QStringLiteral("拒绝");
    return failure(
        QStringLiteral("%1没有保存%2：%3（状态 %4）。").arg(m_peerName, what, cause, hexStatus(status)));
}
