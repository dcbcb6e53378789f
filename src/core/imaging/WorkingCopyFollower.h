#pragma once

#include "imaging/WorkingCopy.h"
#include "imaging/WorkingCopyRefresh.h"

class Session;

// Holds the one working copy of the program and keeps it on the selected slot's
// picture: the image window calls refreshWorkingCopy() after every change of the slot or
// its picture, the adjustment dialog when it opens. It follows whether the dialog is
// shown or not.
class WorkingCopyFollower final : public WorkingCopyRefresh
{
public:
    explicit WorkingCopyFollower(const Session& session) : m_session(session) {}

    WorkingCopy& copy() { return m_copy; }
    void refreshWorkingCopy() override;

private:
    const Session& m_session;
    WorkingCopy m_copy;
};
