#pragma once

#include <QtCore/QByteArray>
#include <memory>
#include <optional>

namespace velmina {

class AppPaths;

// Protection of small secrets at rest, bound to the current user: on Windows
// DPAPI (CryptProtectData / CryptUnprotectData), elsewhere AES-256-GCM under
// a per-user key kept in a file only the user can read. Either answer is
// absent when the platform refuses; for unprotect that covers data that was
// changed or protected for someone else, which callers treat as damaged.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    virtual std::optional<QByteArray> protect(const QByteArray &plain) = 0;
    virtual std::optional<QByteArray> unprotect(const QByteArray &blob) = 0;
};

// The platform's implementation. Elsewhere than Windows the key file lives
// in the data folder of `paths` and is created at the first protect.
std::unique_ptr<DataProtection> createDataProtection(const AppPaths &paths);

} // namespace velmina
