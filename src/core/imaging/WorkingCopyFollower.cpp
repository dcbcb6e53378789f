#include "imaging/WorkingCopyFollower.h"

#include "shared/Session.h"

void WorkingCopyFollower::refreshWorkingCopy()
{
    // A slot file that cannot be read leaves no working copy; the image window tells the
    // user when it shows that slot, so nothing is said here.
    (void)m_copy.rebuild(m_session.exam().pictureFile(m_session.selectedSlot));
}
