#pragma once

// The trusted-device tokens the account-security screens obtain, one per
// user (kept under the user id and the e-mail address), sent back with
// account-security and sign-in requests so the server recognises the device.
// They live in the secure storage's default group; this object remembers
// what it has read so each key is read at most once per process.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class TrustedDeviceStore {
public:
    // Reads one key of the secure storage (none when absent); throws on a
    // storage error.
    using Reader = std::function<QCoro::Task<std::optional<QString>>(QString key)>;
    // Writes one key; throws on a storage error.
    using Writer = std::function<QCoro::Task<>(QString key, QString value)>;

    TrustedDeviceStore(Reader read, Writer write);

    // "trusted_device_v1_" and the lower-case hex SHA-256 of the identifier,
    // trimmed and lower-cased.
    static QString keyFor(const QString &identifier);

    // The stored token, or none. A read error answers none and is not
    // remembered (the next call reads again).
    QCoro::Task<std::optional<QString>> read(QString identifier);
    // Stores the token under the user id and, when given, the e-mail; write
    // errors are thrown.
    QCoro::Task<> save(QString userId, QString email, QString token);

private:
    Reader m_read;
    Writer m_write;
    QHash<QString, std::optional<QString>> m_cache;
};

} // namespace velmina
