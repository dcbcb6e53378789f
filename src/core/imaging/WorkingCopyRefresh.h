#pragma once

// The working copy of the selected slot's picture (the one the adjustment dialog
// works on) follows the image window: after every change of the selected slot or of
// its picture (the window's opening, another exam in hand, a slot selection, a capture,
// a load, a clearing) the window calls refreshWorkingCopy(), which rebuilds the copy from
// session.exam().picture(session.selectedSlot), or frees it for an empty slot.
//
// Whoever owns the working copy implements this and sets Session::workingCopyRefresh;
// while nobody has, there is no working copy to rebuild and the window calls nothing.
class WorkingCopyRefresh
{
public:
    virtual ~WorkingCopyRefresh() = default;
    virtual void refreshWorkingCopy() = 0;
};
