#pragma once

#include "editor/ReportEntry.h"

#include <array>
#include <optional>

// Whether the report in the editor holds anything the exam table has not received:
// the editor's texts and the report's four pictures are compared with what they were
// when the report was last saved or opened.
class SaveTracker
{
public:
    // The editor and the pictures as they are now are stored (or were just opened).
    void markSaved(const ReportForm& form, const ReportRecord& record);
    // The report came in with changes that were never saved: it counts as changed
    // until it is saved.
    void markUnsaved();
    bool hasUnsavedChanges(const ReportForm& form, const ReportRecord& record) const;

private:
    struct Contents {
        ReportForm form;
        std::array<QString, 4> pictures;
        bool operator==(const Contents&) const = default;
    };
    static Contents contentsOf(const ReportForm& form, const ReportRecord& record);

    std::optional<Contents> m_saved;
};
