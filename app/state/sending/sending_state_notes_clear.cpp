// Clearing the notes chat: an empty list written after every change that
// was queued before it, so that an append still under way cannot write its
// notes back over the cleared file. A failed earlier change does not stop it.

#include "state/sending/sending_state.h"

namespace velmina {

QCoro::Task<> SendingState::clearLocalNotes(QString accountId)
{
    const SharedTask<bool> run(completing(runNotesClear(m_localNotesWrite, accountId)));
    m_localNotesWrite = run;
    co_await run.result();
}

QCoro::Task<> SendingState::runNotesClear(std::optional<SharedTask<bool>> previous, QString accountId)
{
    QCoro::Task<> turn = afterPrevious(std::move(previous));
    co_await std::move(turn);
    QCoro::Task<> write = writeLocalNotes({}, accountId);
    co_await std::move(write);
}

} // namespace velmina
