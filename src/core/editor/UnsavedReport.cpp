/*
 * Asks the doctor whether to save a changed exam before it is left, and turns the three answers
 * into save, discard or keep.
 */
#include "editor/UnsavedReport.h"

#include "shared/Session.h"
#include "shared/UserDialogs.h"

namespace UnsavedReport
{

bool settle(Session& session, const std::function<bool()>& save)
{
    ExamInHand& exam = session.exam();
    // An unchanged exam is left without asking anything.
    if (!exam.hasUnsavedChanges())
        return true;
    switch (session.dialogs().ask(QStringLiteral("报告尚未保存，是否保存？"),
                                  UserDialogs::Buttons::YesNoCancel, UserDialogs::Answer::Yes)) {
    case UserDialogs::Answer::Yes:
        return save();
    case UserDialogs::Answer::No:
        exam.discardChanges();
        return true;
    // Any answer other than Yes or No keeps the exam and its changes in hand.
    default:
        return false;
    }
}

} // namespace UnsavedReport
