#pragma once

#include "utils/json.h"

#include <QtCore/QString>
#include <optional>

namespace velmina {

// What a send was prepared for: the account, the chat and the composer's
// generation at that moment.
struct ComposerSendLease {
    QString accountId;
    QString chatId;
    quint64 generation = 0;
};

// What a send noted before its first wait: the account, the chat and the
// composer generation (in the lease), the reply target, the message being
// edited and the composer text.
struct ComposerSendSnapshot {
    ComposerSendLease lease;
    std::optional<Json> replyTo;
    std::optional<QString> editingMessageId;
    QString text;
};

// The id a send replies to: the reply target's "_id", empty without one.
QString replyTargetId(const std::optional<Json> &reply);

// Tells the chat screen whether a send it prepared is still the one the
// composer shows, so that a failure after an asynchronous step puts the text
// back only when nothing changed meanwhile. Every change of the composer's
// text starts a new generation; a lease holds only within its own.
class ComposerSendGuard {
public:
    // Starts a new generation when the text differs from the last one noted.
    void noteComposerText(const QString &text);
    ComposerSendLease lease(const QString &accountId, const QString &chatId) const;
    bool holds(const ComposerSendLease &lease, const QString &accountId, const QString &chatId) const;

private:
    quint64 m_generation = 0;
    QString m_lastText;
};

} // namespace velmina
