/*
 * Turns a saved report into DICOM objects and stores them on the PACS. preparePacsExport copies
 * the report, picture paths, PDF and stored identity into a plain value and derives the Patient
 * ID. sendPacsExport checks the dictionary and the peer, then builds every dataset before
 * connecting, so an unreadable picture stops the sending before anything goes out. It then stores
 * the objects in order over one association. Each object gets the same patient and study
 * attributes from addCommon, so the pictures (series 1) and the report (series 2) land in one
 * study.
 */
#include "dicom/PacsExport.h"

#include "dicom/DicomAssociation.h"
#include "dicom/DicomText.h"
#include "render/PictureLoader.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QImage>
#include <vector>

namespace
{

// Fixed series numbers: the pictures are always series 1 and the report document series 2, for
// every sending of the exam.
constexpr int kImageSeriesNumber = 1;
constexpr int kReportSeriesNumber = 2;

// The dataset is owned here and moved into the send list; `what` names the object in error
// messages.
struct PacsObject {
    std::unique_ptr<DcmDataset> dataset;
    QString what; // how messages name it
};

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

void put(DcmDataset& dataset, const DcmTagKey& tag, const QString& value)
{
    dataset.putAndInsertString(tag, utf8(value).constData());
}

// What every object of the study carries: patient, study, series, equipment and its
// own identity.
void addCommon(DcmDataset& dataset, const PacsExport& data, const char* sopClass, const QString& sopInstance,
               const QString& modality, const QString& seriesUid, int seriesNumber, int instanceNumber)
{
    const ReportRecord& report = data.report;
    const DicomStudy& study = data.study;
    // An invalid exam date, or one equal to the record's zero date, falls back to the day the
    // sending was prepared.
    const QDate examDate = report.examDate.isValid() && report.examDate != ReportRecord::zeroDate()
                               ? report.examDate
                               : data.createdAt.date();
    // The worklist's own name value travels while the report still names that patient.
    const QString personName = !study.personName.isEmpty() && study.patientName == report.patientName
                                   ? study.personName
                                   : DicomText::personName(report.patientName);

    // ISO_IR 192 declares UTF-8, which matches how put encodes every value.
    put(dataset, DCM_SpecificCharacterSet, QStringLiteral("ISO_IR 192"));
    put(dataset, DCM_SOPClassUID, QString::fromLatin1(sopClass));
    put(dataset, DCM_SOPInstanceUID, sopInstance);
    put(dataset, DCM_InstanceCreationDate, DicomText::dateValue(data.createdAt.date()));
    put(dataset, DCM_InstanceCreationTime, DicomText::timeValue(data.createdAt.time()));

    put(dataset, DCM_PatientName, personName);
    put(dataset, DCM_PatientID, data.patient.id);
    // An issuer is set only for an ID made up from the station. The comment tells PACS users that
    // the workstation generated the ID because the exam had no outpatient or inpatient number.
    if (!data.patient.issuer.isEmpty()) {
        put(dataset, DCM_IssuerOfPatientID, data.patient.issuer);
        put(dataset, DCM_PatientComments,
            QStringLiteral("病人ID由超声工作站 %1 生成：检查时没有门诊号、住院号。")
                .arg(data.patient.issuer));
    }
    put(dataset, DCM_PatientBirthDate, DicomText::dateValue(report.birthDate));
    put(dataset, DCM_PatientSex, DicomText::dicomSex(report.sex));

    put(dataset, DCM_StudyInstanceUID, study.studyInstanceUid);
    put(dataset, DCM_StudyDate, DicomText::dateValue(examDate));
    // Taken from the stored identity rather than the clock, so every sending of the exam carries
    // the same study time while the content and creation times change.
    put(dataset, DCM_StudyTime, DicomText::timeValue(study.studyTime));
    // Cut to the character limits of the value representations: 16 for these two short strings, 64
    // for the description and institution.
    put(dataset, DCM_AccessionNumber, DicomText::limited(study.accessionNumber, 16));
    put(dataset, DCM_StudyID, DicomText::limited(report.examNo.trimmed(), 16));
    put(dataset, DCM_ReferringPhysicianName, DicomText::personName(report.referringDoctor));
    put(dataset, DCM_StudyDescription, DicomText::limited(report.examPart.simplified(), 64));

    put(dataset, DCM_Modality, modality);
    put(dataset, DCM_SeriesInstanceUID, seriesUid);
    put(dataset, DCM_SeriesNumber, QString::number(seriesNumber));
    put(dataset, DCM_InstanceNumber, QString::number(instanceNumber));
    put(dataset, DCM_ContentDate, DicomText::dateValue(data.createdAt.date()));
    put(dataset, DCM_ContentTime, DicomText::timeValue(data.createdAt.time()));

    // The Manufacturer attribute is inserted with an empty value rather than left out.
    put(dataset, DCM_Manufacturer, QString());
    put(dataset, DCM_InstitutionName, DicomText::limited(data.institution.simplified(), 64));
}

// Pixel data is padded to an even length, as every DICOM value is.
void putBytes(DcmDataset& dataset, const DcmTagKey& tag, const QByteArray& bytes)
{
    // An odd byte count gets one trailing zero byte. For example, 5 bytes become 6, and RGB pixels
    // of an odd width times an odd height are always an odd count.
    QByteArray padded = bytes;
    if (padded.size() % 2 != 0)
        padded.append('\0');
    dataset.putAndInsertUint8Array(tag, reinterpret_cast<const Uint8*>(padded.constData()),
                                   static_cast<unsigned long>(padded.size()));
}

Result<PacsObject> pictureObject(const PacsExport& data, int slot)
{
    const QString path = data.report.imagePath(slot);
    // The file read may differ from the report's path, but the UID lookup below goes by the path.
    const QString& file = data.pictureFiles[size_t(slot - 1)];
    const QString what = QStringLiteral("图%1").arg(slot);
    if (!QFileInfo::exists(file))
        return failure(QStringLiteral("%1的文件不存在：%2").arg(what, path));
    // Only a JPEG source is marked lossy below; any other format counts as uncompressed.
    const bool lossy = pictureFormat(file) == "jpeg";
    // Converting to RGB888 gives three bytes per pixel; a file that fails to load yields a null
    // image.
    const QImage picture = loadPicture(file).convertToFormat(QImage::Format_RGB888);
    if (picture.isNull())
        return failure(QStringLiteral("%1不是可用的图片：%2").arg(what, path));

    // Rows of red, green, blue without the line padding QImage keeps.
    const qsizetype rowBytes = qsizetype(picture.width()) * 3;
    // QImage pads scan lines to 4-byte boundaries, so rows are copied one by one. At width 641
    // each row is 1923 bytes of pixels, while the line in memory is 1924 bytes.
    QByteArray pixels(rowBytes * picture.height(), Qt::Uninitialized);
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(pixels.data() + y * rowBytes, picture.constScanLine(y), size_t(rowBytes));

    // Every picture of a saved report got its identifier with the save; a path changed
    // behind the program's back has none.
    const QString instanceUid = data.study.pictureInstanceUids.value(path);
    // The identifier comes from DicomStudy::complete at the save. A path with none fails the whole
    // sending instead of getting a new UID that would duplicate the picture.
    if (instanceUid.isEmpty())
        return failure(QStringLiteral("%1没有保存过的DICOM标识：%2").arg(what, path));
    auto dataset = std::make_unique<DcmDataset>();
    // The instance number is the slot, so pictures keep numbers 1–4 even when a slot before them
    // is empty.
    addCommon(*dataset, data, UID_SecondaryCaptureImageStorage, instanceUid, QStringLiteral("US"),
              data.study.imageSeriesUid, kImageSeriesNumber, slot);
    // The series' own attributes, which the document's series does not have.
    put(*dataset, DCM_Laterality, DicomText::laterality(data.report.examPart));
    put(*dataset, DCM_PerformingPhysicianName, DicomText::personName(data.report.examDoctor));
    // Frames taken from the ultrasound machine's video output.
    put(*dataset, DCM_ConversionType, QStringLiteral("DV"));
    put(*dataset, DCM_ImageType, QStringLiteral("DERIVED\\SECONDARY"));
    put(*dataset, DCM_PatientOrientation, QString());
    put(*dataset, DCM_DateOfSecondaryCapture, DicomText::dateValue(data.createdAt.date()));
    put(*dataset, DCM_TimeOfSecondaryCapture, DicomText::timeValue(data.createdAt.time()));
    // Three interleaved 8-bit samples per pixel (planar configuration 0 means R, G, B per pixel),
    // unsigned, matching the copied buffer.
    dataset->putAndInsertUint16(DCM_SamplesPerPixel, 3);
    put(*dataset, DCM_PhotometricInterpretation, QStringLiteral("RGB"));
    dataset->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    dataset->putAndInsertUint16(DCM_Rows, Uint16(picture.height()));
    dataset->putAndInsertUint16(DCM_Columns, Uint16(picture.width()));
    dataset->putAndInsertUint16(DCM_BitsAllocated, 8);
    dataset->putAndInsertUint16(DCM_BitsStored, 8);
    dataset->putAndInsertUint16(DCM_HighBit, 7);
    dataset->putAndInsertUint16(DCM_PixelRepresentation, 0);
    // A JPEG file has already lost detail; a viewer must not take it for the original.
    put(*dataset, DCM_LossyImageCompression, lossy ? QStringLiteral("01") : QStringLiteral("00"));
    // ISO_10918_1 names JPEG as the compression the source went through.
    if (lossy)
        put(*dataset, DCM_LossyImageCompressionMethod, QStringLiteral("ISO_10918_1"));
    putBytes(*dataset, DCM_PixelData, pixels);
    return PacsObject{std::move(dataset), what};
}

PacsObject reportObject(const PacsExport& data)
{
    auto dataset = std::make_unique<DcmDataset>();
    // The instance number is the report object counter, so each new report object sent is numbered
    // after the previous one.
    addCommon(*dataset, data, UID_EncapsulatedPDFStorage, data.study.reportInstanceUid, QStringLiteral("DOC"),
              data.study.reportSeriesUid, kReportSeriesNumber, data.study.reportInstances);
    // Made by this workstation; the page names the patient.
    put(*dataset, DCM_ConversionType, QStringLiteral("WSD"));
    put(*dataset, DCM_BurnedInAnnotation, QStringLiteral("YES"));
    put(*dataset, DCM_AcquisitionDateTime, QString());
    put(*dataset, DCM_DocumentTitle, QStringLiteral("超声检查报告"));
    // The concept name sequence is present but holds no items.
    dataset->insertEmptyElement(DCM_ConceptNameCodeSequence);
    put(*dataset, DCM_MIMETypeOfEncapsulatedDocument, QStringLiteral("application/pdf"));
    // The declared length is the PDF's own size; putBytes may add one padding byte after it.
    dataset->putAndInsertUint32(DCM_EncapsulatedDocumentLength, Uint32(data.reportPdf.size()));
    putBytes(*dataset, DCM_EncapsulatedDocument, data.reportPdf);
    return PacsObject{std::move(dataset), QStringLiteral("报告（PDF）")};
}

// Uses the same non-blank test as DicomStudy::complete, so every slot listed here had a UID
// assigned at the save.
QList<int> pictureSlots(const ReportRecord& report)
{
    QList<int> filled;
    for (int slot = 1; slot <= 4; ++slot) {
        if (!report.imagePath(slot).trimmed().isEmpty())
            filled.append(slot);
    }
    return filled;
}

} // namespace

PatientIdentity patientIdentity(const DicomStudy& study, const ReportRecord& report,
                                const QString& stationAeTitle)
{
    // The first non-blank of worklist ID, outpatient number and inpatient number wins, trimmed and
    // cut to 64 characters, with no issuer.
    for (const QString& given : {study.patientId, report.outpatientNo, report.inpatientNo}) {
        if (!given.trimmed().isEmpty())
            return {DicomText::limited(given.trimmed(), 64), {}};
    }
    // A digest of the study's UID: the same exam keeps it, another exam's differs.
    const QByteArray digest =
        QCryptographicHash::hash(study.studyInstanceUid.toLatin1(), QCryptographicHash::Sha1)
            .toHex()
            .toUpper();
    // The made-up ID is the station AE title, a hyphen and the first 16 hex digits of the SHA-1 of
    // the study UID, for example "US1-" followed by 16 uppercase hex characters; that title is
    // also the issuer.
    const QString station = stationAeTitle.trimmed();
    return {station + QLatin1Char('-') + QString::fromLatin1(digest.left(16)), station};
}

PacsExport preparePacsExport(const DicomStudy& study, const ReportRecord& report, const QByteArray& reportPdf,
                             const QString& institution, const QString& stationAeTitle, const QDateTime& now)
{
    PacsExport data;
    data.report = report;
    // The files to read start as the report's own paths.
    for (int slot = 1; slot <= 4; ++slot)
        data.pictureFiles[size_t(slot - 1)] = report.imagePath(slot);
    data.reportPdf = reportPdf;
    data.institution = institution;
    data.study = study;
    data.patient = patientIdentity(study, report, stationAeTitle);
    data.createdAt = now;
    return data;
}

Result<int> sendPacsExport(const DicomSettings& settings, const PacsExport& data,
                           const std::function<void(int, int)>& progress)
{
    // Both checks run before any picture is read or any connection is opened.
    if (Result<> dictionary = checkDicomDictionary(); !dictionary)
        return failure(dictionary.error());
    if (Result<> pacs = checkPeer(settings.pacs, QStringLiteral("PACS")); !pacs)
        return failure(pacs.error());

    // All pictures are built first. The first unreadable one returns its error with a request to
    // capture or clear that picture again, and nothing is sent.
    std::vector<PacsObject> objects;
    for (int slot : pictureSlots(data.report)) {
        Result<PacsObject> picture = pictureObject(data, slot);
        if (!picture)
            return failure(picture.error() + QStringLiteral("\r请重新采集或清除这张图片后再保存。"));
        objects.push_back(std::move(*picture));
    }
    // The report PDF always goes last, so total is the number of pictures plus one.
    objects.push_back(reportObject(data));
    const int total = int(objects.size());

    // Only the two storage SOP classes used here are proposed for the association.
    auto association = DicomAssociation::open(settings.station(), settings.pacs, QStringLiteral("PACS"),
                                              {UID_SecondaryCaptureImageStorage, UID_EncapsulatedPDFStorage});
    if (!association)
        return failure(association.error());
    // The first progress call (0, total) comes only after the association is open.
    if (progress)
        progress(0, total);
    // Objects go one at a time. A failed store returns at once, and objects stored before it stay
    // on the PACS.
    for (int i = 0; i < total; ++i) {
        if (Result<> stored = (*association)->store(*objects[size_t(i)].dataset, objects[size_t(i)].what);
            !stored)
            return failure(stored.error());
        if (progress)
            progress(i + 1, total);
    }
    return total;
}
