#pragma once

#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

// The preferences store: one JSON object of key-value pairs in the data
// folder. Values are read from memory; every change rewrites the file
// crash-safely. Secrets never go here (they live in the vault).
class Preferences : public QObject {
    Q_OBJECT
public:
    explicit Preferences(QString filePath, QObject *parent = nullptr);

    // Reads the file; a missing or unreadable file gives an empty store.
    void load();
    bool isLoaded() const { return m_loaded; }

    std::optional<Json> value(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    // Each answers an error text when the file could not be written; the new
    // value is kept in memory either way.
    std::optional<QString> setString(const QString &key, const QString &value);
    std::optional<QString> setBool(const QString &key, bool value);
    std::optional<QString> setInt(const QString &key, qint64 value);
    std::optional<QString> setDouble(const QString &key, double value);
    std::optional<QString> setStringList(const QString &key, const QStringList &value);
    std::optional<QString> setValue(const QString &key, Json value);
    std::optional<QString> remove(const QString &key);

    const QString &filePath() const { return m_filePath; }

Q_SIGNALS:
    void changed(const QString &key);

private:
    std::optional<QString> save();

    QString m_filePath;
    Json m_values = Json::object();
    bool m_loaded = false;
};

// Repairs the preferences file before anything reads it: a file that decodes
// as a JSON object is copied over its ".bak"; else a good ".bak" is copied
// back; else the file is renamed with ".damaged". Never fails; problems are
// logged as "Settings check failed: ...".
void checkSettingsFile(const QString &filePath);

} // namespace velmina
