#pragma once

// Signing in, registering, confirming a login challenge or linking a sign-in
// method through an outside identity provider ("yandex" or "vk"). The flow
// leaves the app: the server hands out an authorization URL, a pending
// record of the flow is kept in the vault (never in the preferences: it
// holds the client proof and any management token), the system browser
// opens the URL and the provider sends the browser back to the app with a
// callback link. The finish proves the flow with the record and succeeds
// only for the account that started it, within ten minutes, with the state
// the record expects, and once.

#include "state/state_area.h"
#include "services/open_link.h"

#include <QtCore/QSet>
#include <QtCore/QUrl>

namespace velmina {

class ExternalSignIn final : public StateArea {
public:
    static constexpr qint64 kLastsMs = 600'000;
    static constexpr qint64 kAheadMs = 30'000;
    static inline const QString kClientInstanceKey = QStringLiteral("external_auth_client_instance");

    explicit ExternalSignIn(AppState &state) : StateArea(state) {}

    // At least "providers" (empty on failure).
    QCoro::Task<Json> externalSignInCapabilities();
    // The URL to open in the browser; throws a StateError with the text.
    QCoro::Task<QUrl> startExternalSignIn(QString provider, bool addingAccount, std::function<bool()> isCurrent,
                                          std::optional<Json> confirmationChallenge, QString localFlowId,
                                          std::optional<QString> managementToken,
                                          std::optional<QString> providerVariant = std::nullopt);
    // The server's result; throws a StateError with the text.
    QCoro::Task<Json> finishExternalSignIn(QString provider, std::optional<QUrl> callback, Json extraFields);
    QCoro::Task<Json> requestExternalAuth(QString provider, QString action, Json body, bool link);
    // The provider's record when it is usable by the current account.
    QCoro::Task<std::optional<Json>> externalAuthPendingRecord(QString provider);

    // Hands an authorization URL to the system browser, and only one on the
    // provider's own host over https.
    static bool openInBrowser(UrlLauncher &launcher, const QUrl &url, const QString &host);

private:
    QCoro::Task<QString> clientInstanceId();

    // Providers whose finish is running: a second callback waits for nothing
    // and changes nothing.
    QSet<QString> m_finishing;
};

} // namespace velmina
