/*
 * Runs two independent flows in front of the signed-in user: ban notices, and the chain of prompts
 * after sign-in. A notice is guarded by one flag from its request until its dialog has closed. The
 * prompts are guarded by a running flag and a done flag tied to the current account; when the
 * conditions for showing them are not met, a timer asks again. Both flows run as detached
 * coroutines, so each looks at whether the object still exists before it touches its state again.
 */
#include "ui/gate/gate_prompts.h"

#include "config/app_version.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "ui/gate/administrative_ban_notice.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/whats_new/whats_new_screen.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace velmina {

GatePrompts::GatePrompts(GateContext &context)
    : m_context(context)
{
}

GatePrompts::~GatePrompts()
{
    if (m_promptsRetryTimer)
        m_promptsRetryTimer->cancel();
}

QString GatePrompts::changelogSeenKey(const QString &userId)
{
    return QStringLiteral("velmina.changelog.") + userId + QStringLiteral(".seen");
}

// This preference holds a yes or no, unlike the changelog key, which holds the version text last
// shown. User "42" gives "velmina.account-security-setup.42.seen".
QString GatePrompts::accountSecuritySetupSeenKey(const QString &userId)
{
    return QStringLiteral("velmina.account-security-setup.") + userId + QStringLiteral(".seen");
}

void GatePrompts::showEntityBanNotice(const Json &event)
{
    // A notice that arrives while one is shown is dropped.
    if (m_banNoticeShowing)
        return;
    // Raised here and not inside the coroutine, so it already stands when the next event comes.
    // Without a navigator it is lowered at once, as no dialog will run to do so.
    m_banNoticeShowing = true;
    if (!m_context.rootNavigator()) {
        m_banNoticeShowing = false;
        return;
    }
    spawnDetached(runBanNotice(event));
}

// The event is copied into the coroutine because the caller's reference may end while the dialog
// is still open.
QCoro::Task<> GatePrompts::runBanNotice(Json event)
{
    QPointer<GatePrompts> self(this);
    Navigator *navigator = m_context.rootNavigator();
    OverlayHost *host = navigator ? OverlayHost::of(navigator) : nullptr;
    if (host)
        host->clearSnacks();
    if (navigator)
        navigator->popToFirst();
    // Trimming and lower-casing make " Channel " count as "channel"; a missing or unknown kind is
    // worded as a ban of the user.
    QString kind = readText(event, {"entityType", "type"}).trimmed().toLower();
    if (kind != QLatin1String("channel") && kind != QLatin1String("group") && kind != QLatin1String("bot"))
        kind = QStringLiteral("user");
    AdministrativeBanNotice notice = administrativeBanNoticeForKind(kind, readText(event, {"reason"}).trimmed());
    std::exception_ptr failure;
    if (navigator) {
        try {
            auto showing = showAdministrativeBanDialog(navigator, std::move(notice));
            co_await std::move(showing);
        } catch (...) {
            // The failure is kept and thrown again at the end, so the cleaning up below runs
            // first. If the object is gone by then, the failure is dropped with it.
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    if (Navigator *again = self->m_context.rootNavigator())
        if (OverlayHost *after = OverlayHost::of(again))
            after->clearSnacks();
    // Cleared also after a failure, or no later notice could show.
    self->m_banNoticeShowing = false;
    if (failure)
        std::rethrow_exception(failure);
}

// Can be called at any time and as often as wished. A new account clears the done flag but not the
// running one: a run for the previous account finishes first and then calls back here.
void GatePrompts::maybeShowPostSignInPrompts()
{
    const QString accountId = m_context.session().currentUserId().trimmed();
    if (m_promptsAccountId != accountId) {
        m_promptsAccountId = accountId;
        m_promptsDone = false;
    }
    // These cases return without arming the timer, so another call is needed once the lock is
    // ready or the sign-in is complete.
    if (!m_context.appLockReady || m_promptsRunning || m_promptsDone || !m_context.session().hasAccessToken()
        || accountId.isEmpty())
        return;
    Navigator *navigator = m_context.rootNavigator();
    const bool home = navigator && navigator->depth() <= 1;
    // Without the hook the window counts as being in the foreground.
    const bool foreground = !m_context.deps.windowResumed || m_context.deps.windowResumed();
    if (home && !m_context.session().callSessionId() && foreground) {
        m_promptsRetryTimer.reset();
        // Set before the deferred start, so a second call made before the event loop turns does
        // not queue a second run.
        m_promptsRunning = true;
        QPointer<GatePrompts> self(this);
        QTimer::singleShot(0, this, [self, accountId] {
            if (self)
                spawnDetached(self->runPrompts(accountId));
        });
        return;
    }
    if (!m_promptsRetryTimer || !m_promptsRetryTimer->isActive()) {
        QPointer<GatePrompts> self(this);
        // Checks once a second while the user is elsewhere, in the background or in a call. If a
        // call ends after 3.5 s, the checks at 1, 2 and 3 s re-arm the timer and the one at 4 s
        // starts the prompts.
        m_promptsRetryTimer = m_context.deps.clock.singleShot(kPromptRetry, [self] {
            if (!self)
                return;
            self->m_promptsRetryTimer.reset();
            self->maybeShowPostSignInPrompts();
        });
    }
}

QCoro::Task<> GatePrompts::runPrompts(QString accountId)
{
    QPointer<GatePrompts> self(this);
    bool failed = false;
    try {
        auto changelog = maybeShowChangelog(accountId);
        co_await std::move(changelog);
        // The release notes may have stayed open for long, so account, lock and navigator are
        // tested again before the second prompt.
        if (self && self->m_context.session().currentUserId() == accountId && self->m_context.appLockReady
            && self->m_context.rootNavigator()) {
            auto security = self->maybeShowAccountSecuritySetup(accountId);
            co_await std::move(security);
        }
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Post-sign-in prompts failed: %1").arg(QString::fromUtf8(error.what())));
        failed = true;
    }
    if (!self)
        co_return;
    const bool same = self->m_context.session().currentUserId() == accountId;
    // A failed run is not done: the next pass tries again.
    self->m_promptsDone = same && !failed;
    self->m_promptsRunning = false;
    // If the account changed from A to B during the run, B's own call was turned away by the
    // running flag. That flag has just been cleared, so B gets its pass now.
    if (!same)
        self->maybeShowPostSignInPrompts();
}

QCoro::Task<bool> GatePrompts::maybeShowChangelog(QString userId)
{
    if (userId.isEmpty() || !m_context.deps.preferences)
        co_return false;
    const QString key = changelogSeenKey(userId);
    if (m_context.deps.preferences->getString(key) == m_context.deps.versionText)
        co_return false;
    // Stored before the page is awaited, so the version is on record even if the app closes while
    // the page is still open.
    m_context.deps.preferences->setString(key, m_context.deps.versionText);
    Navigator *navigator = m_context.rootNavigator();
    if (!navigator)
        co_return false;
    // The one version text every page shows.
    auto *page = new WhatsNewScreen({.productVersionText = appVersionAndBuild()});
    auto showing = m_context.awaitPage(page, QStringLiteral("WhatsNewScreen"), [] {});
    co_await std::move(showing);
    co_return true;
}

QCoro::Task<> GatePrompts::maybeShowAccountSecuritySetup(QString userId)
{
    if (userId.isEmpty() || m_securitySetupShown.contains(userId) || m_context.session().callSessionId())
        co_return;
    if (m_context.deps.preferences && m_context.deps.preferences->getBool(accountSecuritySetupSeenKey(userId)).value_or(false))
        co_return;
    QPointer<GatePrompts> self(this);
    std::optional<qint64> version;
    try {
        auto asking = m_context.session().accountSecuritySetupVersion();
        version = co_await std::move(asking);
    } catch (const std::exception &) {
        co_return; // the prompt waits for another run
    }
    // The answer took time, so the user and the call are tested again. An empty version does not
    // equal 1, and the prompt is then shown.
    if (!self || self->m_context.session().currentUserId() != userId || version == 1
        || self->m_context.session().callSessionId())
        co_return;
    // Noted before the page opens, so a later pass in the same run of the app does not show it to
    // this user again.
    self->m_securitySetupShown.insert(userId);
    QWidget *page = nullptr;
    if (self->m_context.deps.buildAccountSecuritySetup)
        page = self->m_context.deps.buildAccountSecuritySetup();
    // Covers both a missing builder and one that returned null.
    if (!page) {
        page = pushedPlaceholder(QStringLiteral("AccountLoginSecurityScreen"), l10n::tr(QStringLiteral("Защита входа")));
        page->setProperty("setupForm", true);
    }
    auto showing = self->m_context.awaitPage(page, QStringLiteral("AccountLoginSecurityScreen"), [] {});
    co_await std::move(showing);
}

} // namespace velmina
