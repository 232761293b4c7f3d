/*
 * Removes one account's stored preferences by rebuilding their key names from fixed prefixes and
 * the account id; with no id or no preferences it does nothing.
 */
#include "storage/native_offline_bridge.h"

#include "config/preferences.h"

namespace velmina {

NativeOfflineBridge::NativeOfflineBridge(Preferences *preferences)
    : m_preferences(preferences)
{
}

void NativeOfflineBridge::clearAccount(const QString &userId)
{
    if (userId.isEmpty() || !m_preferences)
        return;
    Preferences &prefs = *m_preferences;
    const QString active = QStringLiteral("velmina_media_active_account_id");
    if (prefs.getString(active) == userId)
        prefs.remove(active);
    for (const char *prefix : {"velmina_media_network_mode_", "velmina_media_private_", "velmina_media_group_",
                               "velmina_media_channel_"})
        prefs.remove(QString::fromLatin1(prefix) + userId);
    // The closing underscore keeps account "12" from also matching the keys of account "123".
    const QString exceptions = QStringLiteral("velmina_media_exception_") + userId + QLatin1Char('_');
    for (const QString &key : prefs.keys())
        if (key.startsWith(exceptions))
            prefs.remove(key);
    // These two keys carry no account id, so they go whichever account is cleared.
    prefs.remove(QStringLiteral("velmina_native_message_inbox_v1"));
    prefs.remove(QStringLiteral("velmina_native_media_cache_index_v1"));
}

} // namespace velmina
