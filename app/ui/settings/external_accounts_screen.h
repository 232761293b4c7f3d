#pragma once

// "Связанные способы входа": the outside services (Yandex ID, VK ID) the
// account signs in through, with linking, unlinking and the choice of which
// of them confirm a new sign-in. Every change first asks for the account's
// management proof; a cancelled proof ends it silently. Nothing of another
// account is shown: after a switch the page takes no action and drops every
// late answer, and a refresh closes it.

#include "state/wait_guard.h"
#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace velmina {

class AppState;
class SignInSession;

class ExternalAccountsScreen : public NavigatorPage {
    Q_OBJECT
public:
    // The management token for one change; none when the person gave up.
    using ManagementProof = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;
    // The linking page for the provider (and VK's source) with the token;
    // the map it closes with, none when closed without one.
    using OpenLinking = std::function<QCoro::Task<std::optional<Json>>(QWidget *context, QString provider,
                                                                        std::optional<QString> source, QString token)>;
    struct Deps {
        AppState &state;
        // None: a stand-in that answers no token until the proof is wired.
        ManagementProof proof = {};
        // None: the sign-in flow's own page, pushed over this one.
        OpenLinking openLinking = {};
    };
    explicit ExternalAccountsScreen(Deps deps, QWidget *parent = nullptr);
    ~ExternalAccountsScreen() override;

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    std::optional<QString> errorText() const { return m_error; }
    const std::optional<Json> &settings() const { return m_settings; }

    // How many entries of "links" are objects for the provider.
    static int linkCount(const Json &settings, const QString &provider);
    // The confirmation list with the provider switched on (once) or off (every occurrence).
    static Json confirmationListWith(const Json &settings, const QString &provider, bool on);

    void reload();

private:
    bool isCurrent() const;
    bool controlsEnabled() const { return isCurrent() && !m_loading && !m_busy; }
    static QCoro::Task<> runLoad(QPointer<ExternalAccountsScreen> self);
    // The step answers whether it succeeded; a success reloads.
    using Step = std::function<QCoro::Task<bool>(QPointer<ExternalAccountsScreen> self, QString token)>;
    static QCoro::Task<> runProtected(QPointer<ExternalAccountsScreen> self, Step step);
    QCoro::Task<> link(QString provider, std::optional<QString> source);
    static QCoro::Task<bool> linkStep(QPointer<ExternalAccountsScreen> self, QString provider,
                                      std::optional<QString> source, QString token);
    static QCoro::Task<bool> unlinkStep(QPointer<ExternalAccountsScreen> self, QString provider, QString token);
    static QCoro::Task<bool> confirmationStep(QPointer<ExternalAccountsScreen> self, Json list, QString token);
    QCoro::Task<> confirmUnlink(QString provider);
    QCoro::Task<> toggleConfirmation(QString provider, bool isOn);
    void showMessage(const QString &text);
    void rebuild();
    QWidget *providerCard(const QString &provider);

    Deps m_deps;
    std::unique_ptr<SignInSession> m_signIn;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_refresh = nullptr;
    // The account the page was opened for.
    std::optional<WaitGuard> m_guard;
    std::optional<Json> m_settings;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_busy = false;
};

} // namespace velmina
