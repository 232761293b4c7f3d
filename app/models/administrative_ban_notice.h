#pragma once

// The notice shown for a chat, a person or a bot that the service's
// administration blocked: its kind, title, message and reason. The state
// builds it when a banned chat is opened; the screens show it.

#include "models/chat.h"

#include <QtCore/QString>

namespace velmina {

// What the administration blocked and why; built only by the functions
// below.
class AdministrativeBanNotice {
public:
    const QString &kind() const { return m_kind; } // "channel", "group", "bot", "user", or as given
    const QString &title() const { return m_title; }
    const QString &message() const { return m_message; }
    const QString &reason() const { return m_reason; } // trimmed; "" when unknown

    // The dialog's body: the message, then the reason after a blank line.
    QString body() const;

private:
    friend AdministrativeBanNotice administrativeBanNoticeForKind(const QString &, const QString &);
    AdministrativeBanNotice() = default;
    QString m_kind, m_title, m_message, m_reason;
};

AdministrativeBanNotice administrativeBanNoticeForKind(const QString &kind, const QString &reason);
AdministrativeBanNotice administrativeBanNoticeForChat(const Chat &chat, const QString &currentUserId);

} // namespace velmina
