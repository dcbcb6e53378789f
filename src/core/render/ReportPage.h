#pragma once

#include <QString>
#include <functional>

class DrawingSurface;
struct ReportRecord;

// The arguments of one report page output.
struct ReportPageTitles {
    float scale = 1;          // scale: the preview's scale, 1 on the printer
    QString hospital;         // the unit name, printed as the heading
    QString mainTitleFont;    // heading font; empty means "宋体"
    QString subTitleFont;     // title line font; empty means "宋体"
    double mainTitleSize = 0; // heading size in points before scaling; 0 or less: 20
    double subTitleSize = 0;  // title line size in points before scaling; 0 or less: 14
};

// Texts the main window read at start-up.
struct ReportPageLabels {
    QString subTitle;    // printed under the heading
    QString numberLabel; // printed before the exam number
};

// Draws the report in hand as the one-page examination report: heading, title line,
// exam number and rule, patient rows, up to four pictures, findings and impression as
// flowing text, doctor and date, page footer. The layout is relative to the surface's
// size and to measured text widths and scales with scale, so the preview is the printed
// page reduced. The record is only read. letEventsRun is called once near the end so
// that a preview page can repaint.
void drawReportPage(DrawingSurface& surface, const ReportRecord& report, const ReportPageTitles& titles,
                    const ReportPageLabels& labels, const std::function<void()>& letEventsRun = {});

class SettingsStore;

// The titles as the output commands read them from the settings at the moment of
// output: the unit name, the heading and title line fonts and their sizes (the leading
// number of the stored text; the main window's commands round it half to even, the
// editor's preview does not).
ReportPageTitles readReportPageTitles(const SettingsStore& settings, float scale, bool roundSizes);
