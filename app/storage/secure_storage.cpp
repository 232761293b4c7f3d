#include "storage/secure_storage.h"

#include "config/preferences.h"
#include "utils/atomic_file.h"

#include <QtCore/QFileInfo>

namespace velmina {

namespace {

// A secret leaves the preferences file for the vault. The start-up's ".bak"
// copy of the file would still hold it in the clear, so the copy is renewed
// from the file as it is now (still a good copy, just without the secret).
void dropFromPreferences(Preferences &preferences, const QString &key)
{
    if (!preferences.contains(key))
        return;
    preferences.remove(key);
    const QString backup = preferences.filePath() + QStringLiteral(".bak");
    if (QFileInfo::exists(backup)) {
        preferences.flushNow(); // the copy is made from the file without the secret
        copyFileOver(preferences.filePath(), backup);
    }
}

} // namespace

SecureStorage::SecureStorage(SecureStorageInterface &vault, Preferences *preferences)
    : m_vault(&vault)
    , m_preferences(preferences)
{
}

Preferences *SecureStorage::startupPreferences() const
{
    // The start-up loads the preferences before it creates anything that
    // holds a SecureStorage; a store that is not loaded is not available.
    return m_preferences && m_preferences->isLoaded() ? m_preferences : nullptr;
}

// Each operation works on a copy of this small object, so that it runs to its
// end even when the object it was called on is gone.

QCoro::Task<std::optional<QString>> SecureStorage::readValue(QString key) const
{
    const SecureStorage self = *this;
    std::optional<QString> stored;
    try {
        auto reading = self.m_vault->read(key);
        stored = co_await std::move(reading);
    } catch (...) {
        stored.reset();
    }
    if (stored)
        co_return stored;

    Preferences *preferences = self.startupPreferences();
    if (!preferences)
        co_return std::nullopt;
    std::optional<QString> legacy = preferences->getString(key);
    if (!legacy)
        co_return std::nullopt;
    try {
        auto moving = self.m_vault->write(key, *legacy);
        co_await std::move(moving);
        // Dropped only once the vault holds it; a failed move is retried by
        // the next read.
        dropFromPreferences(*preferences, key);
    } catch (...) {
    }
    co_return legacy;
}

QCoro::Task<> SecureStorage::writeValue(QString key, QString value) const
{
    const SecureStorage self = *this;
    auto writing = self.m_vault->write(key, std::move(value));
    co_await std::move(writing);
    if (Preferences *preferences = self.startupPreferences())
        dropFromPreferences(*preferences, key);
}

QCoro::Task<> SecureStorage::deleteValue(QString key) const
{
    const SecureStorage self = *this;
    auto removing = self.m_vault->remove(key);
    co_await std::move(removing);
    if (Preferences *preferences = self.startupPreferences())
        dropFromPreferences(*preferences, key);
}

} // namespace velmina
