/*
 * Turns incoming links into pages pushed over the gate. A classified link goes into a pending
 * slot, and a zero-delay timer runs the matching opener, which either leaves the slot filled when
 * its conditions are unmet or empties it and starts a detached wait. Open marks and busy flags
 * hold back repeats while a page or request is under way, and the code that runs after the wait
 * releases them. Closing a posts or sticker pack page also looks for the next waiting link. Reset
 * tokens skip the slots and open at once.
 */
#include "ui/gate/gate_links.h"

#include "l10n/tr.h"
#include "services/app_links.h"
#include "state/wait_guard.h"
#include "ui/auth/external_auth_screen.h"
#include "ui/auth/sign_in_window.h"
#include "ui/auth/password_recovery_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/placeholder_screen.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace velmina {

using Kind = AppLinkAction::Kind;

GateLinks::GateLinks(GateContext &context)
    : m_context(context)
{
}

void GateLinks::later(void (GateLinks::*step)())
{
    // The step runs from the event loop, after the current handler has returned. Passing this as
    // the context object drops the call if the object is destroyed first.
    QTimer::singleShot(0, this, [this, step] { (this->*step)(); });
}

void GateLinks::handleIncomingAppLink(const QUrl &link)
{
    const AppLinkAction action = classifyAppLink(link);
    switch (action.kind) {
    case Kind::externalAuthCallback:
        // The slot holds one link, so a newer callback replaces one that is still waiting.
        m_pendingExternalAuthCallback = link;
        later(&GateLinks::openPendingExternalAuth);
        return;
    case Kind::cloudCallback:
        m_pendingCloudCallback = link;
        later(&GateLinks::openPendingCloudCallback);
        return;
    case Kind::profile:
        // The open mark is set on arrival, not when the page appears, so it covers both the
        // waiting and the shown profile. The same reference arriving twice opens one page.
        if (m_openProfileRef == action.value)
            return;
        m_openProfileRef = action.value;
        m_pendingProfileRef = action.value;
        later(&GateLinks::openPendingProfile);
        return;
    case Kind::posts:
        // The pending slot is emptied at the moment the open mark is set, so checking both covers
        // a reference from its arrival until its page closes. A different reference overwrites the
        // one that is waiting.
        if (m_openPostsLink == action.value || m_pendingPostsLink == action.value)
            return;
        m_pendingPostsLink = action.value;
        later(&GateLinks::openPendingPostsLink);
        return;
    case Kind::stickerPack:
        if (m_openStickerPack == action.value || m_pendingStickerPack == action.value)
            return;
        m_pendingStickerPack = action.value;
        later(&GateLinks::openPendingStickerPack);
        return;
    case Kind::resetToken:
        // Repeats of a token are ignored while its screen is up. Closing the screen clears the
        // mark, and the same link can then open it again.
        if (m_lastResetToken == action.value)
            return;
        m_lastResetToken = action.value;
        openResetToken(action.value);
        return;
    case Kind::ignored:
        return;
    }
}

void GateLinks::openResetToken(const QString &token)
{
    // No sign-in or lock needed: a reset is how a locked-out user gets back in.
    auto *page = new ResetPasswordScreen(m_context.deps.signIn, token, false);
    // The callback can run after this object is gone, hence the guarded pointer. It also compares
    // tokens: if a second reset link came while the first screen was open, closing the first must
    // leave the second one's mark alone.
    QPointer<GateLinks> self(this);
    spawnDetached(m_context.awaitPage(page, QStringLiteral("ResetPasswordScreen"), [self, token] {
        if (self && self->m_lastResetToken == token)
            self->m_lastResetToken.reset();
    }));
}

void GateLinks::openPendingProfile()
{
    // Returning here leaves the reference pending, so a later pass can still open it.
    if (!m_context.appLockReady || !m_pendingProfileRef || m_pendingProfileRef->isEmpty() || !m_context.signedIn())
        return;
    // The slot is emptied before the page is built, so another pass cannot open the same request
    // twice.
    const QString ref = *std::exchange(m_pendingProfileRef, std::nullopt);
    QWidget *page = m_context.deps.buildProfilePage ? m_context.deps.buildProfilePage(ref) : nullptr;
    if (!page) {
        page = pushedPlaceholder(QStringLiteral("ProfileScreen"), l10n::tr(QStringLiteral("Профиль")));
        page->setProperty("reference", ref);
    }
    QPointer<GateLinks> self(this);
    // With profile "a" open, a link to "b" moves the mark to "b" and opens a second page. When "a"
    // closes, its reference no longer matches and the mark for "b" stays.
    spawnDetached(m_context.awaitPage(page, QStringLiteral("ProfileScreen"), [self, ref] {
        if (self && self->m_openProfileRef == ref)
            self->m_openProfileRef.reset();
    }));
}

void GateLinks::openPendingPostsLink()
{
    // The navigator is checked before the slot is emptied: without one, awaitPage would delete the
    // page at once and the link would be lost. A page already open also keeps the next link
    // waiting.
    if (!m_context.appLockReady || m_openPostsLink || !m_pendingPostsLink || !m_context.signedIn()
        || !m_context.rootNavigator())
        return;
    const QString ref = *std::exchange(m_pendingPostsLink, std::nullopt);
    m_openPostsLink = ref;
    // The route name follows the reference's form: "profile:42" gives PostsProfileScreen,
    // "notifications" gives PostsActivityScreen, and the rest give PostDetailScreen. A built page
    // and its placeholder share the name.
    const QString name = ref.startsWith(QLatin1String("profile:")) ? QStringLiteral("PostsProfileScreen")
                         : ref == QLatin1String("notifications") ? QStringLiteral("PostsActivityScreen")
                                                                  : QStringLiteral("PostDetailScreen");
    QWidget *page = m_context.deps.buildPostsPage ? m_context.deps.buildPostsPage(ref) : nullptr;
    if (!page) {
        page = pushedPlaceholder(name, l10n::tr(QStringLiteral("Публикации")));
        page->setProperty("reference", ref);
    }
    QPointer<GateLinks> self(this);
    spawnDetached(m_context.awaitPage(page, name, [self] {
        if (!self)
            return;
        // The mark must be cleared first, since the opener returns while it is set. If post 7
        // arrived while post 5 was open, it opens now.
        self->m_openPostsLink.reset();
        self->openPendingPostsLink();
    }));
}

void GateLinks::openPendingStickerPack()
{
    // A waiting posts link gets its turn first; the pack's own conditions are then checked
    // separately.
    openPendingPostsLink();
    if (!m_context.appLockReady || m_stickerPackOpen || !m_pendingStickerPack || !m_context.signedIn()
        || !m_context.rootNavigator())
        return;
    const QString code = *std::exchange(m_pendingStickerPack, std::nullopt);
    m_openStickerPack = code;
    m_stickerPackOpen = true;
    QWidget *page = m_context.deps.buildStickerPackPage ? m_context.deps.buildStickerPackPage(code) : nullptr;
    if (!page) {
        page = pushedPlaceholder(QStringLiteral("WorkshopSharedPackScreen"), l10n::tr(QStringLiteral("Набор стикеров")));
        page->setProperty("packCode", code);
    }
    QPointer<GateLinks> self(this);
    spawnDetached(m_context.awaitPage(page, QStringLiteral("WorkshopSharedPackScreen"), [self] {
        if (!self)
            return;
        // Both the flag and the mark are released before the openers run, or the next pack would
        // be turned away. Cloud and sign-in callbacks get another chance here too; each opener
        // returns by itself when nothing is waiting.
        self->m_stickerPackOpen = false;
        self->m_openStickerPack.reset();
        self->openPendingStickerPack();
        self->openPendingCloudCallback();
        self->openPendingExternalAuth();
    }));
}

void GateLinks::openPendingCloudCallback()
{
    // While one callback is being finished, a newer one stays in the slot for a later pass.
    if (!m_context.appLockReady || m_cloudConnectBusy || !m_pendingCloudCallback || !m_context.signedIn()
        || !m_context.rootNavigator())
        return;
    const QUrl link = *std::exchange(m_pendingCloudCallback, std::nullopt);
    m_cloudConnectBusy = true;
    spawnDetached(finishCloudCallback(link));
}

QCoro::Task<> GateLinks::finishCloudCallback(QUrl link)
{
    // The gate may go during either wait below, so members are reached only through this pointer
    // once the first wait is over. The link is taken by value so that it lives as long as the
    // coroutine.
    QPointer<GateLinks> self(this);
    bool failed = false;
    try {
        auto connecting = m_context.session().onYandexDiskConnected(link);
        co_await std::move(connecting);
        // The token is checked again because the session may have been signed out while the
        // connection was being made.
        if (self && self->m_context.session().hasAccessToken()) {
            const auto &build = self->m_context.deps.buildCloudDiskPage;
            QWidget *disk = build ? build() : pushedPlaceholder(QStringLiteral("YandexDiskScreen"), l10n::tr(QStringLiteral("Диск")));
            auto page = self->m_context.awaitPage(disk, QStringLiteral("YandexDiskScreen"), [] {});
            // This wait lasts until the disk page closes, so the busy flag stays set for all that
            // time.
            co_await std::move(page);
        }
    } catch (const StaleAnswer &) {
        // The account that started the connection was left meanwhile:
        // nothing of it lands in the one shown now.
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Cloud disk callback failed: %1").arg(QString::fromUtf8(error.what())));
        failed = true;
    }
    if (!self)
        co_return;
    // Success, a stale answer and a logged failure all arrive here and release the flag; only the
    // failure shows a message.
    self->m_cloudConnectBusy = false;
    if (failed) {
        if (OverlayHost *host = OverlayHost::of(&self->m_context.view))
            host->showSnack(l10n::tr(QStringLiteral(
                "Не удалось завершить подключение Диска. Повторите его в настройках текущего аккаунта.")));
    }
}

void GateLinks::openPendingExternalAuth()
{
    if (!m_context.appLockReady || m_externalAuthBusy || !m_pendingExternalAuthCallback)
        return;
    // This check comes before the session checks because a sign-in can be under way with no user
    // yet. Dropping the link, instead of keeping it, stops a later pass from using it a second
    // time.
    if (SignInWindow *window = SignInWindow::of(&m_context.view); window && window->externalScreensOpen() > 0) {
        // The sign-in screen in front handles its own callback.
        m_pendingExternalAuthCallback.reset();
        return;
    }
    // The user is noted now and compared again after the stored record is read, since the account
    // can change in between.
    const QString userId = m_context.session().currentUserId();
    if (userId.isEmpty() || !m_context.session().hasAccessToken() || !m_context.rootNavigator())
        return;
    const QUrl link = *std::exchange(m_pendingExternalAuthCallback, std::nullopt);
    const std::optional<QString> provider = externalAuthProviderFromCallback(link);
    // The slot is already empty at this point, so a link with no recognised provider is dropped.
    // The busy flag is not set yet and needs no release.
    if (!provider)
        return;
    m_externalAuthBusy = true;
    spawnDetached(finishExternalAuth(link, *provider, userId));
}

QCoro::Task<> GateLinks::finishExternalAuth(QUrl link, QString provider, QString userId)
{
    QPointer<GateLinks> self(this);
    auto reading = m_context.session().externalAuthPendingRecord(provider);
    std::optional<Json> record;
    try {
        record = co_await std::move(reading);
    } catch (const std::exception &error) {
        // The record stays empty after a failed read, so no screen opens and the code goes on to
        // release the busy flag.
        WindowsLog::write(QStringLiteral("External sign-in record unreadable: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!self)
        co_return;
    // The link is used only when it answers the sign-in this user started.
    if (record && isExternalAuthCallback(*record, provider, link)
        && self->m_context.session().currentUserId() == userId && self->m_context.appLockReady) {
        ExternalAuthScreen::Options options{.provider = provider,
                                            .callback = link,
                                            .addingAccount = readFlag(*record, {"addingAccount"}),
                                            .managementToken = readOptionalText(*record, {"managementToken"})};
        // A challenge that is absent or not an object leaves the option at its default.
        if (const Json *challenge = field(*record, "confirmationChallenge"); challenge && challenge->is_object())
            options.confirmationChallenge = *challenge;
        auto *page = new ExternalAuthScreen(self->m_context.deps.signIn, std::move(options));
        auto showing = self->m_context.awaitPage(page, QStringLiteral("ExternalAuthScreen"), [] {});
        co_await std::move(showing);
    }
    // Checked once more, because the object may have gone while the screen was open.
    if (self)
        self->m_externalAuthBusy = false;
}

} // namespace velmina
