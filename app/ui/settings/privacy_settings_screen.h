#pragma once

// "Приватность": who sees and reaches the signed-in account, its birthday,
// read receipts and the live typing preview. The values live on the server
// (the account's settings.privacy); the page shows what the signed-in user
// holds, refreshes it when it opens and writes every change at once. A value
// on screen changes only after the server took it; the page belongs to the
// account that was signed in when it opened and drops every answer once
// another one is.

#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QDate>
#include <QtCore/QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;

namespace velmina {

class AppState;

class PrivacySettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr auto kRefreshLimit = std::chrono::seconds(8);
    // The thirteen keys, in the order the server is sent them.
    static const QStringList &keys();
    // The day a "YYYY-MM-DD" text names, none when it names no real day.
    static std::optional<QDate> birthdayDate(const QString &stored);
    // Where the picker opens: the stored day when it lies between 1900-01-01
    // and today, else the same day 18 years back.
    static QDate pickerStart(const QString &stored, const QDate &today);

    explicit PrivacySettingsScreen(AppState &state, QWidget *parent = nullptr);

    // What the page shows now: a text key's value, or a switch's.
    Json value(const QString &key) const { return m_values.value(key.toStdString(), Json()); }
    bool loaded() const { return m_loaded; }
    bool refreshing() const { return m_refreshing; }
    bool refreshFailed() const { return m_refreshFailed; }
    std::optional<QString> savingKey() const { return m_savingKey; }
    // The subtitle of a text key's row.
    QString visibilityLabel(const QString &key) const;
    QString birthdayText() const;

    void loadSettings();
    void saveSetting(const QString &key, Json value);

private:
    struct Choice {
        const char *value;
        const char *label;
    };
    static std::vector<Choice> choicesOf(const QString &key);
    static QString sheetTitleOf(const QString &key);
    static QCoro::Task<> runLoad(QPointer<PrivacySettingsScreen> self, int generation);
    static QCoro::Task<> runSave(QPointer<PrivacySettingsScreen> self, QString key, Json value);
    static QCoro::Task<> runChoice(QPointer<PrivacySettingsScreen> self, QString key);
    static QCoro::Task<> runBirthday(QPointer<PrivacySettingsScreen> self);
    bool sameAccount() const;
    bool usable() const { return !m_savingKey && m_loaded && !m_refreshing; }
    void applyUserSettings();
    void scheduleRebuild();
    void rebuild();
    QWidget *choiceRow(const QString &key, const char *title);

    AppState &m_state;
    std::optional<QString> m_accountId;
    Json m_values = Json::object();
    bool m_loaded = false;
    bool m_refreshing = true;
    bool m_refreshFailed = false;
    int m_refreshGeneration = 0;
    std::optional<QString> m_savingKey;
    bool m_rebuildQueued = false;
    QWidget *m_scaffold = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_savingBar = nullptr;
    QLabel *m_changed = nullptr;
};

} // namespace velmina
