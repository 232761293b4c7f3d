#pragma once

// Text rules of local search and of a few bubble decisions, over messages in
// their JSON form and, for the bubble's, as records.

// Complete, so that a map handed to a rule below is never tried against the
// record overloads as an incomplete type.
#include "models/message.h"
#include "models/message_markup.h"
#include "utils/json.h"

#include <QtCore/QStringList>
#include <optional>

namespace velmina {

class SearchText {
public:
    // Lower case, "ё" read as "е".
    static QString normalize(const QString &text);
    // Latin keys of the US layout read as the Russian letters on the same keys
    // ("ghbdtn" → "привет"; capitals stay capitals).
    static QString swapKeyboardLayout(const QString &text);
    // The normalised query, and its Russian reading when it looks typed in the
    // wrong layout; empty for a blank query.
    static QStringList tokens(const QString &query);
};

// What local search looks at in a message; absent for system messages and
// call logs, and for messages without text.
std::optional<QString> messageSearchText(const Json &message);

// The link tokens of a text, outside code blocks, in text order.
QList<MessageInlineToken> messageLinkTokens(const QString &text);

// The web host a query names ("Example.COM/page" → "example.com"), none
// when it holds white space or names no http(s) host of two or more labels
// with a letter top-level label (or an "xn--" one).
std::optional<QString> normalizeWebLink(const QString &text);

// A link's host, lower-cased and without one trailing "."; none when its
// target is no address.
std::optional<QString> linkHostOf(const MessageInlineToken &token);
// The host is the domain or one of its sub-domains.
bool hostMatchesDomain(const QString &host, const QString &domain);
// The link points to the domain or one of its subdomains.
bool linkMatchesDomain(const MessageInlineToken &token, const QString &domain);

// A "pin" or "unpin" notice.
bool isPinSystemMessage(const Json &message);
bool isPinSystemMessage(const Message &message);

// One of the group events the chat shows as a centred notice.
bool isGroupSystemEvent(const QString &type);

// Someone other than the signed-in user (id given; empty when signed out) has
// read the message.
bool messageReadByPeer(const Json &message, const QString &currentUserId);
bool messageReadByPeer(const Message &message, const QString &currentUserId);

} // namespace velmina
