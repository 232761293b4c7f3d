#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmina {

// Every key with its value, in the order the keys were first stored.
using SecureEntries = QList<std::pair<QString, QString>>;

// The app's store of secrets: text keys to text values. Its one
// implementation on this platform is WindowsVault; everything that keeps a
// secret reaches it through this interface (or a front over it), so tests can
// hand in a fake. Operations fail by throwing (see utils/storage_errors.h).
class SecureStorageInterface {
public:
    virtual ~SecureStorageInterface() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> containsKey(QString key) = 0;
    virtual QCoro::Task<SecureEntries> readAll() = 0;
    // Complete once the change is saved.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace velmina
