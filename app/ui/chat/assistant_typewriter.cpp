/*
 * Types an answer in by handing back a copy of the item list in which one row carries a shortened
 * record. apply() is meant to be called again as time moves on: it looks for a candidate, starts a
 * run if that id was not played before, then works out the text due from the time since the run
 * began. The list passed in is never altered, and the same pointer comes back whenever no run is
 * on.
 */
#include "ui/chat/assistant_typewriter.h"

#include "models/message.h"
#include "ui/bubbles/assistant_answer_rules.h"
#include "ui/chat/assistant_chat_rules.h"

#include <algorithm>

namespace velmina {

AiTypewriter::Items AiTypewriter::apply(Items items, const QString &ownUserId, qint64 nowMicros, Duration monotonic,
                                        bool still)
{
    if (!items)
        return items;
    QList<AiAnswerFacts> facts;
    for (const MessageListItem &item : *items)
        if (item.kind == MessageListItem::Kind::Message && item.message)
            facts.push_back({item.message->id, item.message->sender ? item.message->sender->id : QString(),
                             item.message->type, item.message->createdAt.micros});
    // Newest first; the stable sort keeps messages with equal stamps in their list order.
    std::stable_sort(facts.begin(), facts.end(),
                     [](const AiAnswerFacts &a, const AiAnswerFacts &b) { return a.createdAtMicros > b.createdAtMicros; });
    if (const std::optional<QString> id = aiTypewriterCandidate(facts, ownUserId, nowMicros);
        id && !m_played.contains(*id)) {
        // The id is recorded even when nothing will be typed (reduced motion or a limit notice),
        // so turning motion back on does not replay that answer. A new candidate also replaces a
        // run still under way, and the earlier answer then shows whole.
        m_played.insert(*id);
        m_id = *id;
        m_start = monotonic;
        // A limit notice stands as its card at once: nothing is typed in.
        const auto notice = std::find_if(items->begin(), items->end(), [&](const MessageListItem &item) {
            return item.kind == MessageListItem::Kind::Message && item.message && item.message->id == *id;
        });
        m_running = !still && !(notice != items->end() && isAiLimitNotice(*notice->message));
        m_source.reset();
        m_shown.reset();
    }
    if (!m_running)
        return items;
    auto found = std::find_if(items->begin(), items->end(), [&](const MessageListItem &item) {
        return item.kind == MessageListItem::Kind::Message && item.message && item.message->id == m_id;
    });
    // The row has left the list, so the run ends; its id stays in m_played and it does not resume
    // if the row comes back.
    if (found == items->end()) {
        m_running = false;
        return items;
    }
    const QString content = found->message->content.value_or(QString());
    const Duration elapsed = monotonic - m_start;
    if (typewriter::finished(content, elapsed)) {
        m_running = false;
        m_source.reset();
        m_shown.reset();
        return items;
    }
    const QString shown = typewriter::shownText(content, elapsed);
    // The same record while the shown text stays, so an unchanged frame
    // lays nothing out again.
    if (m_source != found->message || shown != m_shownText || !m_shown) {
        // m_source holds the full record the copy was cut from, so a replaced record forces a new
        // copy even if the text shown is the same.
        Message copy = *found->message;
        copy.content = shown;
        m_source = found->message;
        m_shown = Message::make(std::move(copy));
        m_shownText = shown;
    }
    // The index of the found row holds for this copy too, as both vectors have the same order.
    auto typed = std::make_shared<std::vector<MessageListItem>>(*items);
    (*typed)[std::size_t(found - items->begin())].message = m_shown;
    return typed;
}

} // namespace velmina
