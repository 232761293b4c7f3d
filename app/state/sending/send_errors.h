#pragma once

// The send-error vocabulary shared by the message road, media and the
// history loads: one user-facing text for every raw error, which failed
// results are worth another attempt, and the kind of a send's failure that
// callers branch on (the text is only for display).

#include "utils/json.h"

#include <QtCore/QString>
#include <optional>

namespace velmina {

enum class SendErrorKind {
    None,            // sent, kept in the outbox for later, or handled locally
    Empty,           // nothing to send
    NotSignedIn,     // no session, or its token belongs to another account
    AccountChanging, // a switch is under way
    AccountChanged,  // the account changed while the send ran
    NotStored,       // the outbox record could not be written
    SecurityCheck,   // the server asks for the security check first
    Refused,         // the server or the network refused it
};

struct SendOutcome {
    SendErrorKind kind = SendErrorKind::None;
    QString text; // what the user is shown; empty when sent

    static SendOutcome failed(SendErrorKind kind, QString text) { return {kind, std::move(text)}; }
    bool sent() const { return kind == SendErrorKind::None; }
    // The text to show; none when sent.
    std::optional<QString> error() const { return sent() ? std::nullopt : std::optional(text); }
};

// None for a blank error and for a cancelled request (it shows nothing).
std::optional<QString> sendErrorText(const std::optional<QString> &error);
// A failed result map that a later attempt may get through.
bool isTransientSendError(const Json &result);

} // namespace velmina
