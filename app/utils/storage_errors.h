#pragma once

// The kinds of failure that the stores of secrets raise. Each carries a plain
// message (never a secret value); callers tell them apart by type.

#include <QtCore/QString>
#include <stdexcept>

namespace velmina {

class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// A file could not be read, written, moved or found. `path` may be empty.
class FileSystemError : public StorageError {
public:
    FileSystemError(const QString &message, QString path = {})
        : StorageError(path.isEmpty() ? message : message + QStringLiteral(", path = '") + path + QLatin1Char('\''))
        , m_path(std::move(path))
        , m_reason(message)
    {
    }
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Stored text of the wrong shape.
class FormatError : public StorageError {
public:
    using StorageError::StorageError;
};

// The operation cannot go on in the present state.
class StateError : public StorageError {
public:
    using StorageError::StorageError;
};

// A wait ran past its limit.
class TimeoutError : public StorageError {
public:
    using StorageError::StorageError;
};

// AES-GCM refused the data: wrong key, wrong associated data or changed bytes.
class AuthenticationError : public StorageError {
public:
    AuthenticationError()
        : StorageError(QStringLiteral("Authentication failed"))
    {
    }
};

} // namespace velmina
