#pragma once

#include "shared/Result.h"

#include <QByteArray>

class SettingsStore;
struct ReportRecord;

// The report page of a record as a PDF document on A4 paper, drawn as "打印" draws it
// (titles and labels from the settings at this moment, scale 1).
Result<QByteArray> renderReportPdf(const ReportRecord& report, const SettingsStore& settings);
