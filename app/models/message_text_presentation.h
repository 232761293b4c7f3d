#pragma once

// The parsed form of a message text that the bubbles draw: an assistant
// reply split into reasoning, text, proposed actions and a diff summary, and
// the markup blocks of the text. Parsed once per message and text.

#include "models/message_markup.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <mutex>
#include <optional>

namespace velmina {

struct Message;

// A proposed action in an assistant reply: a fenced block "```action_…".
struct AiAction {
    QString kind{};    // "action_" and a word, as in the reply
    QString title{};   // the rest of the block's first line, trimmed
    QString payload{}; // the block's body, trimmed
    bool closed = false; // the closing backquotes have arrived
};

struct AiParsedContent {
    QString reasoning{};
    QString text{};
    QList<AiAction> actions{};
    // Present only when the text carried a diff summary.
    std::optional<qint64> filesChanged{};
    std::optional<qint64> linesAdded{};
    std::optional<qint64> linesRemoved{};
};

class AiMessageParser {
public:
    // A plain text, or the transcript of a streamed reply ("data: {…}" lines).
    static AiParsedContent parse(const QString &text);
    // Cuts the action blocks and diff summaries out of a text.
    static AiParsedContent parseContent(const QString &text, const QString &reasoning);
};

struct MessageTextPresentation {
    AiParsedContent content{};
    QList<MessageMarkupBlock> blocks{}; // of content.text

    // The presentation of a message's text, cached on the message for its
    // two most recent texts (so an edit does not reparse the old text).
    static std::shared_ptr<const MessageTextPresentation> of(const Message &message, const QString &text);
};

// The per-message cache behind MessageTextPresentation::of. It lives inside
// the message, so it goes when the message goes; a copied message starts
// with an empty one.
class MessagePresentationCache {
public:
    MessagePresentationCache() = default;
    MessagePresentationCache(const MessagePresentationCache &) {}
    MessagePresentationCache &operator=(const MessagePresentationCache &) { return *this; }

    std::shared_ptr<const MessageTextPresentation> find(const QString &text) const;
    void store(const QString &text, std::shared_ptr<const MessageTextPresentation> presentation) const;

private:
    struct Entry {
        QString text{};
        std::shared_ptr<const MessageTextPresentation> presentation{};
    };
    mutable std::mutex m_mutex;
    mutable Entry m_entries[2];
    mutable int m_count = 0;
};

} // namespace velmina
