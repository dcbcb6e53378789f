#pragma once

#include "editor/ReportEntry.h"
#include "render/ReportPage.h"
#include "shared/ReportRecord.h"
#include "shared/TextRules.h"

#include <QStringList>

// The report the tests and benchmarks draw, save and print: an examination filled in as
// a doctor fills one in, without pictures.
inline ReportRecord sampleReport()
{
    ReportRecord r;
    r.patientName = QStringLiteral("张三");
    r.sex = QStringLiteral("男");
    r.birthDate = QDate(1970, 1, 5);
    r.examDate = QDate(2002, 6, 9);
    r.bedNo = QStringLiteral("12");
    r.outpatientNo = QStringLiteral("3456");
    r.examNo = QStringLiteral("1214");
    r.inpatientNo = QStringLiteral("789");
    r.department = QStringLiteral("内科");
    r.examPart = QStringLiteral("肝、胆");
    r.findingsText = QStringLiteral("肝脏大小正常。");
    r.impressionText = QStringLiteral("1.肝胆未见异常。\n");
    r.examDoctor = QStringLiteral("李医生");
    return r;
}

// The editor's form showing a report (its pictures are the slots', not the form's): the
// texts, the dates as the date boxes show them, the result.
inline ReportForm formOf(const ReportRecord& r)
{
    ReportForm form;
    form.patientName = r.patientName;
    form.sex = r.sex;
    form.birthDateText = TextRules::dateBoxText(r.birthDate);
    form.examDateText =
        r.examDate == ReportRecord::zeroDate() ? QString() : TextRules::dateBoxText(r.examDate);
    form.bedNo = r.bedNo;
    form.examNo = r.examNo;
    form.outpatientNo = r.outpatientNo;
    form.inpatientNo = r.inpatientNo;
    form.department = r.department;
    form.examPart = r.examPart;
    form.findings = r.findingsText;
    form.impression = r.impressionText;
    form.examDoctor = r.examDoctor;
    form.referringDoctor = r.referringDoctor;
    form.negative = r.result != QStringLiteral("阳性");
    return form;
}

// A findings paragraph that takes a few lines: `sentences` long sentences.
inline QString longParagraph(int sentences)
{
    QString text;
    for (int i = 0; i < sentences; ++i)
        text += QStringLiteral(
                    "肝脏形态大小正常，包膜光整，实质回声均匀细密，肝内管道结构清晰，门静脉内径%1毫米。")
                    .arg(10 + i);
    return text;
}

// Findings of `paragraphs` paragraphs of two long sentences each, one a line as the
// editor stores them; 16 of them run beyond one sheet.
inline QString longFindings(int paragraphs)
{
    QStringList parts;
    for (int i = 0; i < paragraphs; ++i)
        parts.append(longParagraph(2));
    return parts.join(QLatin1Char('\n'));
}

// The titles as the settings give them: the unit in 20 points, the title line in 14.
inline ReportPageTitles sampleTitles(float scale)
{
    ReportPageTitles t;
    t.scale = scale;
    t.hospital = QStringLiteral("人民医院");
    t.mainTitleSize = 20;
    t.subTitleSize = 14;
    return t;
}

// The title line and the number caption the main window reads at start-up.
inline ReportPageLabels sampleLabels()
{
    return {QStringLiteral("超声检查报告"), QStringLiteral("B超号")};
}
