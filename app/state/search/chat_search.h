#pragma once

// The chat list's search field: the chats already on the client filtered at
// every keystroke, without a request, by title, handle, number, the last
// message and the unsent draft; chats whose title begins with the query come
// first, then those whose title holds it, then the rest.

#include "models/chat.h"
#include "state/state_area.h"

#include <QtCore/QStringList>
#include <unordered_map>

namespace velmina {

// The normalised text holds one of the tokens (false for an empty text or no tokens).
bool contactMatchesQuery(const QString &text, const QStringList &tokens);
bool titleStartsWithToken(const QString &title, const QStringList &tokens);

class ChatSearch final : public StateArea {
public:
    static constexpr std::size_t kMaxResults = 30;

    explicit ChatSearch(AppState &state) : StateArea(state) {}

    std::vector<ChatPtr> searchChats(const QString &query) const;
    bool chatMatchesQuery(const Chat &chat, const QString &loweredQuery, const QStringList &tokens) const;

private:
    // A chat's title and last message preview, normalised for search. Chats
    // and messages are immutable, so a chat object keeps its texts (for the
    // user they were made for) and a keystroke does not parse every
    // preview's markup again.
    struct Texts {
        std::weak_ptr<const Chat> chat;
        QString userId;
        QString title;
        QString normalizedTitle;
        QString normalizedPreview;
    };
    const Texts &textsOf(const ChatPtr &chat) const;
    Texts makeTexts(const Chat &chat) const;
    bool matches(const Chat &chat, const Texts &texts, const QString &loweredQuery, const QStringList &tokens) const;

    mutable std::unordered_map<const Chat *, Texts> m_texts;
};

} // namespace velmina
