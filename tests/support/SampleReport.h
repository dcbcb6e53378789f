#pragma once

#include "editor/ReportEntry.h"
#include "render/ReportPage.h"
#include "shared/ReportRecord.h"

#include <QStringList>

// The report the tests and benchmarks draw, save and print, as the editor shows it: an
// examination filled in as a doctor fills one in.
inline ReportForm sampleForm()
{
    ReportForm form;
    form.patientName = QStringLiteral("张三");
    form.sex = QStringLiteral("男");
    form.birthDateText = QStringLiteral("1970年01月05日");
    form.examDateText = QStringLiteral("2002年06月09日");
    form.bedNo = QStringLiteral("12");
    form.outpatientNo = QStringLiteral("3456");
    form.examNo = QStringLiteral("1214");
    form.inpatientNo = QStringLiteral("789");
    form.department = QStringLiteral("内科");
    form.examPart = QStringLiteral("肝、胆");
    form.findings = QStringLiteral("肝脏大小正常。");
    form.impression = QStringLiteral("1.肝胆未见异常。\n");
    form.examDoctor = QStringLiteral("李医生");
    return form;
}

// The same report as it is drawn, without pictures.
inline ReportRecord sampleReport()
{
    return ReportEntry::recordOf(sampleForm());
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
