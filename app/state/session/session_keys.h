#pragma once

// Preference keys that more than one of the session's operations reads or
// writes.

#include <QtCore/QString>

namespace velmina::session_keys {

// Set by an explicit sign-out; the next start then restores no session.
inline const QString kExplicitLogoutKey = QStringLiteral("explicitly_logged_out");

} // namespace velmina::session_keys
