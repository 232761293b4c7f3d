#pragma once

// "Номер телефона и контакты": the account's mobile number (link, change,
// unlink), access recovery by SMS, who sees the number and who finds the
// account by it with their exceptions, the separate consent to show the
// number to everyone, and the phone book. Every change of the number or of
// SMS recovery is first authorised with `requireManagementToken`; privacy
// saves and consent receipts go without it. One action at a time; each ends
// with a reload, and nothing that arrives after the page closed or the
// account changed is applied.
//
// `PhoneAccountEntry` is the page's row on the account hub: it takes no room
// until the server's phone capabilities say "enabled" true.

#include "utils/json.h"

#include "ui/layout/navigator.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace velmina {

class AccountSettingsRow;
class AppState;
class PhoneIdentityApi;

class PhoneAccountEntry : public QWidget {
    Q_OBJECT
public:
    // Without a state the capabilities read as {"enabled": false}.
    explicit PhoneAccountEntry(AppState *state, QWidget *parent = nullptr);

    const std::optional<Json> &capabilities() const { return m_capabilities; }
    AccountSettingsRow *row() const { return m_row; }
    bool shown() const { return m_row != nullptr; }

private:
    static QCoro::Task<> load(QPointer<PhoneAccountEntry> self);
    void open();

    AppState *m_state;
    std::optional<Json> m_capabilities;
    AccountSettingsRow *m_row = nullptr;
};

class PhoneAccountScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr int kMaxExceptions = 100;

    PhoneAccountScreen(AppState &state, Json capabilities, QWidget *parent = nullptr);
    ~PhoneAccountScreen() override;

    // ---- what tests read
    const std::optional<Json> &account() const { return m_account; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &errorText() const { return m_error; }
    const Json &capabilities() const { return m_capabilities; }
    QWidget *body() const;

    // The rule of the kind ("visibility" or "search") in the account's
    // answer: {"mode": "nobody", "always": [], "never": []} when missing, a
    // missing mode as "nobody", a missing list as empty.
    static Json ruleOf(const std::optional<Json> &account, const QString &kind);
    // The capabilities' first object with the id "phone-distribution".
    static std::optional<Json> consentDocumentOf(const Json &capabilities);
    // The receipt bodies (a fresh random version-4 request id each).
    static Json grantReceipt(const Json &document, const Json &scope);
    static Json withdrawalReceipt(const Json &document);

    // ---- the actions (the controls run them)
    void reload();
    void change();
    void setSmsRecovery(bool enabled);
    void unlink();
    void setMode(const QString &kind, const QString &mode);
    void editExceptions(const QString &kind, const QString &list);
    void withdrawDisplayConsent();

private:
    using Action = std::function<QCoro::Task<>(QPointer<PhoneAccountScreen>)>;
    static QCoro::Task<> runLoad(QPointer<PhoneAccountScreen> self);
    // `place` names the control the action belongs to ("number",
    // "visibility", "search", "links"): its failure is shown beside it.
    static QCoro::Task<> guarded(QPointer<PhoneAccountScreen> self, Action action, QString place);
    static QCoro::Task<> changeStep(QPointer<PhoneAccountScreen> self);
    static QCoro::Task<> smsStep(QPointer<PhoneAccountScreen> self, bool enabled);
    static QCoro::Task<> unlinkStep(QPointer<PhoneAccountScreen> self);
    static QCoro::Task<> modeStep(QPointer<PhoneAccountScreen> self, QString kind, QString mode);
    static QCoro::Task<> exceptionsStep(QPointer<PhoneAccountScreen> self, QString kind, QString list);
    static QCoro::Task<bool> requestDisplayConsent(QPointer<PhoneAccountScreen> self);
    static QCoro::Task<> withdrawStep(QPointer<PhoneAccountScreen> self);
    static QCoro::Task<> savePrivacy(QPointer<PhoneAccountScreen> self, QString kind, Json rule);
    static bool isCurrent(const QPointer<PhoneAccountScreen> &self);
    bool hasNumber() const;
    bool distributionActive() const;
    void rebuild();
    QWidget *privacySection(const QString &kind, const QString &title);

    AppState &m_state;
    Json m_capabilities;
    std::unique_ptr<PhoneIdentityApi> m_api;
    QString m_actor;
    std::optional<Json> m_account;
    bool m_loading = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    // Where the error line stands; a failed load's stands at the end.
    QString m_errorPlace;
    int m_loads = 0;
    QScrollArea *m_scroll = nullptr;
    std::optional<int> m_scrollTarget;
};

} // namespace velmina
