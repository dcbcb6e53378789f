/*
 * Snapshots the editor's form and the record's four picture paths when the report is saved or
 * opened, and compares later snapshots against it.
 */
#include "editor/SaveTracker.h"

#include "shared/ReportRecord.h"

SaveTracker::Contents SaveTracker::contentsOf(const ReportForm& form, const ReportRecord& record)
{
    return {form, {record.imagePath1, record.imagePath2, record.imagePath3, record.imagePath4}};
}

void SaveTracker::markSaved(const ReportForm& form, const ReportRecord& record)
{
    m_saved = contentsOf(form, record);
}

void SaveTracker::markUnsaved()
{
    m_saved.reset();
}

bool SaveTracker::hasUnsavedChanges(const ReportForm& form, const ReportRecord& record) const
{
    // With no snapshot, whether after markUnsaved or before any markSaved, the report always
    // counts as changed.
    return !m_saved || *m_saved != contentsOf(form, record);
}
