#include "state/winter/winter_backup.h"

#include "config/preferences.h"
#include "state/winter/winter_game.h"
#include "utils/account_key.h"

namespace velmina {

WinterBackup::WinterBackup(Preferences &preferences)
    : m_preferences(preferences)
{
}

QCoro::Task<bool> WinterBackup::restore(const QString &accountId)
{
    // Nothing is ever kept outside, so the one restore of an account answers
    // at once and a second caller gets the same answer.
    if (!m_restores.contains(accountId))
        m_restores.insert(accountId, false);
    co_return m_restores.value(accountId);
}

void WinterBackup::refresh(const QString &) {}

QCoro::Task<bool> WinterBackup::shareFile(const QString &) { co_return false; }

bool WinterBackup::isEmpty(const QString &accountId) const
{
    for (const char *prefix : {"winter_tree_v2_", "winter_tree_v1_"}) {
        if (m_preferences.contains(accountScopedKey(QString::fromLatin1(prefix), accountId)))
            return false;
    }
    return !m_preferences.contains(WinterGame::stateKey(accountId));
}

} // namespace velmina
