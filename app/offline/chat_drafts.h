#pragma once

#include "storage/chat_draft_store.h"
#include "utils/clock.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmina {

// The unsent texts of every account, held in memory for the screens and
// written back to the draft store 900 ms after the last change of an
// account, so a burst of keystrokes costs one write. Disposal (or
// destruction) writes every account's drafts at once, so nothing typed is
// lost when the app quits. Notifying screens is the owner's business.
class ChatDrafts {
public:
    static constexpr auto kSaveDelay = std::chrono::milliseconds(900);

    ChatDrafts(ChatDraftStore store, Clock &clock);
    ~ChatDrafts();
    ChatDrafts(const ChatDrafts &) = delete;
    ChatDrafts &operator=(const ChatDrafts &) = delete;

    // The draft of a chat, absent when there is none.
    std::optional<QString> draft(const QString &accountId, const QString &chatId) const;
    // Sets the draft as typed, or removes it when the text is blank; true when
    // it changed. A change (re)starts the account's save timer. Nothing for
    // an empty account or chat id, or after disposal.
    bool setDraft(const QString &accountId, const QString &chatId, const QString &text);

    // Merges the account's stored drafts in once; drafts already in memory
    // win for their chats. Concurrent callers share one load.
    QCoro::Task<> load(QString accountId);
    bool isLoaded(const QString &accountId) const { return m_loaded.contains(accountId); }

    // Cancels the save timers and starts the write of every account's
    // drafts. Later changes are ignored. Called by the destructor too.
    void dispose();

private:
    void scheduleSave(const QString &accountId);
    void startSave(const QString &accountId);
    QCoro::Task<bool> loadNow(QString accountId);

    ChatDraftStore m_store;
    Clock &m_clock;
    QHash<QString, ChatDraftMap> m_drafts;
    QSet<QString> m_loaded;
    std::map<QString, SharedTask<bool>> m_loading;
    std::map<QString, Timer> m_saveTimers;
    bool m_disposed = false;
    // Loads that finish after this object is gone see the token expired.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace velmina
