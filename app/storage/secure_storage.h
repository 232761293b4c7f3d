#pragma once

#include "storage/secure_storage_interface.h"

#include <QtCore/QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;

// The small key-value store for values that are not session tokens but must
// still be kept safe: chat drafts, appearance settings, bot tokens, the
// records of an external sign-in or a cloud disk connection in progress.
// Every value lives in the vault; a value that an older version left in the
// preferences under the same key is moved into the vault when it is first
// read, and any such copy is dropped when the key is written or deleted.
//
// Holds only references to the vault and the preferences, which outlive it,
// so it can be copied into work that runs on after its owner is gone.
class SecureStorage {
public:
    // `preferences` may be null (not available): only the vault is used then.
    explicit SecureStorage(SecureStorageInterface &vault, Preferences *preferences = nullptr);

    // The vault's value, else the preference moved into the vault. A failing
    // vault read counts as not found.
    QCoro::Task<std::optional<QString>> readValue(QString key) const;
    // Completes when the value is in the vault; a vault failure is raised and
    // leaves any preference of the key in place.
    QCoro::Task<> writeValue(QString key, QString value) const;
    // Completes when the key is gone from the vault and the preferences.
    QCoro::Task<> deleteValue(QString key) const;

private:
    // The preferences store once it is loaded, else null.
    Preferences *startupPreferences() const;

    SecureStorageInterface *m_vault;
    Preferences *m_preferences;
};

} // namespace velmina
