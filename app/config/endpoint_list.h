#pragma once

// The signed list of service origins, read from its wire form. Pure: the
// manager decides what to trust and keeps the result.

#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

// An origin the client may use: an https URI with a host.
bool isHttpsOrigin(const QString &origin);

struct EndpointList {
    qint64 version = 0;
    QStringList origins; // acceptable origins only, in the list's order
    QString publicKey;   // Base64 of the point that signed it
};

struct EndpointTrust {
    // The key a list must carry once one is pinned.
    std::optional<QString> pinnedKey;
    // Without a pinned key, only a list fetched from the built-in default
    // origin is trusted (the first trust pins its key).
    bool fromDefaultOrigin = false;
    // Lists older than this are refused (a downgrade); equal is accepted.
    qint64 minimumVersion = 0;
};

// The list a signed document vouches for, or none when the document is
// malformed, untrusted, badly signed, older than allowed or has no usable
// origin. Document: {"payload": JSON text, "signature": Base64 of r||s,
// "publicKey": Base64 of the 65-byte point}.
std::optional<EndpointList> readSignedEndpointList(const Json &document, const EndpointTrust &trust);

} // namespace velmina
