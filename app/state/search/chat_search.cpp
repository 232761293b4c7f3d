/*
 * Splits the query into tokens, tests the chats of the sorted list one by one and ranks the hits
 * by how the title matched. One token found in one source is enough; the tokens need not all
 * occur. searchChats takes each chat's texts from the m_texts cache through textsOf, while
 * chatMatchesQuery builds them afresh and leaves the cache alone; both decide in matches.
 * loweredQuery and tokens must come from the same query, because handle and number are compared
 * with the first, and title, preview and draft with the second.
 */
#include "state/search/chat_search.h"

#include "models/search_text.h"
#include "state/chats/chats_state.h"
#include "state/drafts/drafts_state.h"
#include "state/previews/message_previews.h"

namespace velmina {

bool contactMatchesQuery(const QString &text, const QStringList &tokens)
{
    if (text.isEmpty() || tokens.isEmpty())
        return false;
    // The text is normalised here, so callers pass it raw; the tokens are compared as given.
    const QString normalized = SearchText::normalize(text);
    for (const QString &token : tokens)
        if (normalized.contains(token))
            return true;
    return false;
}

// Any token may open the title, not just the first: tokens "ann" and "lee" both count for the
// normalised title "lee ann".
bool titleStartsWithToken(const QString &title, const QStringList &tokens)
{
    if (title.isEmpty() || tokens.isEmpty())
        return false;
    const QString normalized = SearchText::normalize(title);
    for (const QString &token : tokens)
        if (normalized.startsWith(token))
            return true;
    return false;
}

namespace {

bool containsToken(const QString &normalized, const QStringList &tokens)
{
    for (const QString &token : tokens)
        if (normalized.contains(token))
            return true;
    return false;
}

} // namespace

// Leaves Texts::chat unset; textsOf fills it in before the entry is stored.
ChatSearch::Texts ChatSearch::makeTexts(const Chat &chat) const
{
    Texts texts;
    texts.userId = state().currentUserId();
    texts.title = state().chats().chatTitle(&chat);
    texts.normalizedTitle = SearchText::normalize(texts.title);
    if (chat.lastMessage)
        texts.normalizedPreview = SearchText::normalize(state().previews().messagePreview(chat.lastMessage.get()));
    return texts;
}

const ChatSearch::Texts &ChatSearch::textsOf(const ChatPtr &chat) const
{
    const auto found = m_texts.find(chat.get());
    // The key is a bare address that a new chat may reuse after the old one is freed, so the weak
    // pointer must still lead to this very chat. The user id check rebuilds texts made under
    // another account.
    if (found != m_texts.end() && found->second.chat.lock() == chat && found->second.userId == state().currentUserId())
        return found->second;
    // Entries of chats that are gone go before the table outgrows the list.
    if (m_texts.size() > 2 * state().chats().chats().size() + 64)
        std::erase_if(m_texts, [](const auto &entry) { return entry.second.chat.expired(); });
    Texts texts = makeTexts(*chat);
    texts.chat = chat;
    return m_texts.insert_or_assign(chat.get(), std::move(texts)).first->second;
}

bool ChatSearch::matches(const Chat &chat, const Texts &texts, const QString &loweredQuery, const QStringList &tokens) const
{
    // Without tokens nothing matches, not even a handle or a number.
    if (tokens.isEmpty())
        return false;
    if (!texts.normalizedTitle.isEmpty() && containsToken(texts.normalizedTitle, tokens))
        return true;
    const QString handle = chat.handle.value_or(QString()).toLower();
    if (!handle.isEmpty()) {
        if (handle.contains(loweredQuery))
            return true;
        // A handle stored without the sign is still found: "@ann" is tried whole, then as "ann".
        if (loweredQuery.startsWith(QLatin1Char('@'))) {
            const QString bare = loweredQuery.mid(1);
            if (!bare.isEmpty() && handle.contains(bare))
                return true;
        }
    }
    const QString number = chat.numericId ? QString::number(*chat.numericId) : QString();
    // "#12" becomes "12" and finds number 5123; a query with other characters left in it matches
    // no number.
    QString digits = loweredQuery;
    digits.remove(QLatin1Char('#'));
    if (!number.isEmpty() && !digits.isEmpty() && number.contains(digits))
        return true;
    if (chat.lastMessage && !texts.normalizedPreview.isEmpty() && containsToken(texts.normalizedPreview, tokens))
        return true;
    // The draft is looked up on each call instead of being cached, since it can change while the
    // chat object stays the same.
    if (const std::optional<QString> draft = state().drafts().chatDraft(chat.id))
        return contactMatchesQuery(*draft, tokens);
    return false;
}

bool ChatSearch::chatMatchesQuery(const Chat &chat, const QString &loweredQuery, const QStringList &tokens) const
{
    return matches(chat, makeTexts(chat), loweredQuery, tokens);
}

std::vector<ChatPtr> ChatSearch::searchChats(const QString &query) const
{
    const QStringList tokens = SearchText::tokens(query);
    if (tokens.isEmpty())
        return {};
    const QString lowered = query.toLower();
    std::vector<ChatPtr> startsWith, titled, others;
    const ChatsState::ChatList sorted = state().chats().sortedChats();
    for (const ChatPtr &chat : *sorted) {
        if (!chat || chat->id.isEmpty())
            continue;
        const Texts &texts = textsOf(chat);
        if (!matches(*chat, texts, lowered, tokens))
            continue;
        if (titleStartsWithToken(texts.title, tokens))
            startsWith.push_back(chat);
        else if (contactMatchesQuery(texts.title, tokens))
            titled.push_back(chat);
        else
            others.push_back(chat);
    }
    // Each bucket keeps the order of sortedChats. The cut comes only after the whole list was
    // scanned, so a late title match still displaces an earlier weaker one.
    startsWith.insert(startsWith.end(), titled.begin(), titled.end());
    startsWith.insert(startsWith.end(), others.begin(), others.end());
    if (startsWith.size() > kMaxResults)
        startsWith.resize(kMaxResults);
    return startsWith;
}

} // namespace velmina
