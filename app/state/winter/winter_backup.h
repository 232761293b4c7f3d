#pragma once

// Where the winter screens ask for a copy of an account's winter progress
// and tree to be kept outside the app, brought back, or a postcard handed to
// another program. No copy ever leaves the app here: a restore brings
// nothing back, a refresh does nothing and handing a file over fails; the
// screens still call it at the same points so their flows stay whole.

#include <QtCore/QHash>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;

// Keeps no postcard renderer: the tree room draws its postcard itself, and
// no copy leaving the app would ever ask for one.
class WinterBackup {
public:
    explicit WinterBackup(Preferences &preferences);

    // One restore per account and process; every caller gets its answer.
    QCoro::Task<bool> restore(const QString &accountId);
    void refresh(const QString &accountId);
    QCoro::Task<bool> shareFile(const QString &path);
    // No tree (either format) and no game state stored for the account.
    bool isEmpty(const QString &accountId) const;
    // How many restores have been started (one per account).
    int restoresStarted() const { return int(m_restores.size()); }

private:
    Preferences &m_preferences;
    QHash<QString, bool> m_restores;
};

} // namespace velmina
