#pragma once

// What the gate puts in front of the signed-in user on its own: the notice
// of an administrative ban (one at a time, over the first route), and the
// prompts after sign-in, which wait for the home route, the foreground, the
// app lock and no call: the release notes once per account and version,
// then the login-protection setup once per run and user until it is done.

#include "ui/gate/gate_context.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <optional>

namespace velmina {

class GatePrompts : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kPromptRetry = std::chrono::seconds(1);

    explicit GatePrompts(GateContext &context);
    ~GatePrompts() override;

    void showEntityBanNotice(const Json &event);
    void maybeShowPostSignInPrompts();

    static QString changelogSeenKey(const QString &userId);
    static QString accountSecuritySetupSeenKey(const QString &userId);

private:
    QCoro::Task<> runBanNotice(Json event);
    QCoro::Task<> runPrompts(QString accountId);
    QCoro::Task<bool> maybeShowChangelog(QString userId);
    QCoro::Task<> maybeShowAccountSecuritySetup(QString userId);

    GateContext &m_context;
    bool m_banNoticeShowing = false;
    std::optional<QString> m_promptsAccountId;
    bool m_promptsDone = false;
    bool m_promptsRunning = false;
    Timer m_promptsRetryTimer;
    // Users shown the login-protection prompt in this run (never saved).
    QSet<QString> m_securitySetupShown;
};

} // namespace velmina
