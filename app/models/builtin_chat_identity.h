#pragma once

// The fixed identity under which the support chat and the service's system
// chat are shown, whatever the server sends for them.

#include <QtCore/QString>
#include <optional>

namespace velmina {

struct BuiltinChatIdentity {
    QString id{}; // the chat kind: "support" or "velmina_system"
    QString name{};
    QString description{};
    QString status{}; // shown under the title instead of a presence line

    // Texts translated now, in the language active at this call.
    static BuiltinChatIdentity support();
    static BuiltinChatIdentity system();
    // "support" or "velmina_system" exactly; absent for any other kind.
    static std::optional<BuiltinChatIdentity> forId(const std::optional<QString> &kind);
};

// Absent for the notes chat (id or kind "local_notes"), else forId(kind).
std::optional<BuiltinChatIdentity> builtinChatIdentityFor(const QString &chatId, const std::optional<QString> &kind);

} // namespace velmina
