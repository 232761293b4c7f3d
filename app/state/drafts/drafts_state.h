#pragma once

// The signed-in account's unsent composer texts as the screens use them: the
// chat screen writes on every key, often without notifying so the chat list
// does not rebuild per key, and a later notifying write publishes the silent
// ones; the chat list compares `revision()` to decide on rebuilding. Holding
// and writing the drafts (900 ms after the last change, one write a burst)
// is ChatDrafts'.

#include "state/state_area.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace velmina {

class DraftsState final : public StateArea {
public:
    explicit DraftsState(AppState &state) : StateArea(state) {}

    // Sets or removes (blank text) the draft of a chat.
    void setChatDraft(const QString &chatId, const QString &text, bool notifyChange = true);
    std::optional<QString> chatDraft(const QString &chatId) const;
    // The account's stored drafts merged in once; concurrent callers share it.
    QCoro::Task<> loadChatDrafts();
    // The unsent comment under what `subject` names (a channel post's
    // discussion, a post), kept while the app runs so that leaving its page
    // loses nothing (blank text removes it); the account's own.
    void setCommentDraft(const QString &subject, const QString &text);
    QString commentDraft(const QString &subject) const;
    qint64 revision() const { return m_revision; }
    void dispose() { m_unnotified.clear(); }

private:
    void publish();

    QHash<QString, QString> m_commentDrafts; // by account and subject
    QSet<QString> m_unnotified;
    QSet<QString> m_loading;
    qint64 m_revision = 0;
};

} // namespace velmina
