#pragma once

#include <QtCore/QString>

namespace velmina {

class Preferences;

// The persisted list of unfinished uploads under one preference key; the
// media area keeps its jobs here.
class PendingUploadStore {
public:
    PendingUploadStore(Preferences *preferences, QString key)
        : m_preferences(preferences)
        , m_key(std::move(key))
    {
    }

    const QString &key() const { return m_key; }
    Preferences *preferences() const { return m_preferences; }

private:
    Preferences *m_preferences;
    QString m_key;
};

} // namespace velmina
