#include "state/drafts/drafts_state.h"

#include "offline/chat_drafts.h"
#include "utils/windows_log.h"

namespace velmina {

void DraftsState::publish()
{
    ++m_revision;
    state().notifyListeners();
}

void DraftsState::setChatDraft(const QString &chatId, const QString &text, bool notifyChange)
{
    const QString account = state().currentUserId();
    if (account.isEmpty() || chatId.isEmpty())
        return;
    const bool changed = state().chatDrafts().setDraft(account, chatId, text);
    if (!notifyChange) {
        if (changed)
            m_unnotified.insert(account);
        return;
    }
    // A notifying write publishes the silent changes made before it.
    const bool silentBefore = m_unnotified.remove(account);
    if (changed || silentBefore)
        publish();
}

void DraftsState::setCommentDraft(const QString &subject, const QString &text)
{
    const QString account = state().currentUserId();
    if (account.isEmpty() || subject.isEmpty())
        return;
    const QString key = account + QLatin1Char('/') + subject;
    if (text.trimmed().isEmpty())
        m_commentDrafts.remove(key);
    else
        m_commentDrafts.insert(key, text);
}

QString DraftsState::commentDraft(const QString &subject) const
{
    return m_commentDrafts.value(state().currentUserId() + QLatin1Char('/') + subject);
}

std::optional<QString> DraftsState::chatDraft(const QString &chatId) const
{
    return state().chatDrafts().draft(state().currentUserId(), chatId);
}

QCoro::Task<> DraftsState::loadChatDrafts()
{
    const QString account = state().currentUserId();
    ChatDrafts &drafts = state().chatDrafts();
    if (account.isEmpty() || drafts.isLoaded(account))
        co_return;
    const WaitGuard owner = guard();
    // Only the caller that started the load publishes it.
    const bool first = !m_loading.contains(account);
    m_loading.insert(account);
    bool loaded = false;
    try {
        auto loading = drafts.load(account);
        // The loading mark is given back whatever changed: an account left
        // while its file was read must not stay marked as loading. The
        // drafts are the account's, keyed by it; they are published only
        // while it is the one signed in.
        co_await owner.waitRegardless(WaitGoesOn::OwnCleanup, std::move(loading));
        loaded = true;
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Loading local chat drafts failed: ") + QString::fromUtf8(error.what()));
    }
    if (first)
        m_loading.remove(account);
    if (loaded && first && !state().isDisposed() && state().currentUserId() == account)
        publish();
}

} // namespace velmina
