#pragma once

#include <QtCore/QString>

namespace velmina {

class Preferences;

// The account's offline stores that live outside the app's own files: the
// automatic media download settings and the native inbox and media index.
class NativeOfflineBridge {
public:
    explicit NativeOfflineBridge(Preferences *preferences);

    // Forgets everything these stores keep for the account; nothing for an
    // empty id.
    void clearAccount(const QString &userId);

private:
    Preferences *m_preferences;
};

} // namespace velmina
