// Clearing the notes chat: an empty list written after every change that
// was queued before it, so that an append still under way cannot write its
// notes back over the cleared file. A failed earlier change does not stop it.

#include "state/sending/sending_state.h"

namespace velmina {

QCoro::Task<> SendingState::clearLocalNotes(QString accountId)
{
    // The account's own file is cleared whichever account is shown by the
    // time it is done; the caller awaits it through its own guard.
    const WaitGuard noted = guard();
    const SharedTask<bool> run(completing(runNotesClear(m_localNotesWrite, accountId)));
    m_localNotesWrite = run;
    QCoro::Task<bool> cleared = run.result();
    co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(cleared));
}

QCoro::Task<> SendingState::runNotesClear(std::optional<SharedTask<bool>> previous, QString accountId)
{
    // Its turn and its write go on through an account change: the file is
    // the account's own, and an earlier append must not outlive the clear.
    const WaitGuard noted = guard();
    QCoro::Task<> turn = afterPrevious(std::move(previous), noted);
    co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(turn));
    QCoro::Task<> write = writeLocalNotes({}, accountId);
    co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(write));
}

} // namespace velmina
