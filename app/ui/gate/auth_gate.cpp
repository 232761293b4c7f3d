#include "ui/gate/auth_gate.h"

#include "config/preferences.h"
#include "config/site_hosts.h"
#include "l10n/tr.h"
#include "platform/windows_shell.h"
#include "services/notification_service.h"
#include "services/windows_desktop_service.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/gate/administrative_ban_notice.h"
#include "ui/auth/login_screen.h"
#include "ui/layout/placeholder_screen.h"
#include "ui/shell/chat_open_requests.h"
#include "ui/gate/session_restore_gate.h"
#include "ui/gate/splash_screen.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/whats_new/whats_new_screen.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

using Kind = AppLinkAction::Kind;

// The first key whose value, as text and trimmed, is neither empty nor "null".
QString firstPayloadText(const Json &payload, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Json *value = field(payload, key);
        if (!value)
            continue;
        const QString text = textForm(*value).trimmed();
        if (!text.isEmpty() && text != QLatin1String("null"))
            return text;
    }
    return {};
}

std::optional<Json> decodePayload(const QString &payload)
{
    std::optional<Json> decoded = parseJson(payload.toUtf8());
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    return decoded;
}

QString payloadChatId(const Json &payload, const QString &origin)
{
    const QString direct = firstPayloadText(payload, {"chatId", "chat_id", "conversationId", "conversation_id",
                                                      "dialogId", "dialog_id", "roomId", "room_id"});
    if (!direct.isEmpty())
        return direct;
    const QString link = firstPayloadText(payload, {"url", "link", "deepLink", "deeplink"});
    return AuthGate::chatAndMessageFromLink(link, origin).first;
}

QString payloadMessageId(const Json &payload, const QString &origin)
{
    const QString direct = firstPayloadText(
        payload, {"messageId", "message_id", "replyToMessageId", "reply_to_message_id", "replyToId", "reply_to_id",
                  "msgId", "msg_id", "_id", "id"});
    if (!direct.isEmpty())
        return direct;
    const QString link = firstPayloadText(payload, {"url", "link", "deepLink", "deeplink"});
    return AuthGate::chatAndMessageFromLink(link, origin).second;
}

bool mediaFlag(const Json &payload, bool acceptText)
{
    const Json *value = field(payload, "isVideo");
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return acceptText && value->is_string() && textForm(*value).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

NotificationCall callOf(const Json &payload, std::initializer_list<std::string_view> peerKeys, bool acceptTextFlag)
{
    NotificationCall call;
    for (std::string_view key : peerKeys) {
        if (const Json *value = field(payload, key); value && !textForm(*value).isEmpty()) {
            call.peer = textForm(*value);
            break;
        }
    }
    call.chatId = readText(payload, {"chatId"});
    call.callSessionId = readOptionalText(payload, {"callSessionId"});
    if (const Json *offer = field(payload, "offer"); offer && offer->is_object())
        call.offer = *offer;
    call.video = mediaFlag(payload, acceptTextFlag);
    call.callerName = readText(payload, {"fromName"});
    call.callerAvatar = readText(payload, {"fromAvatar"});
    return call;
}

bool chatIsBanned(const Chat &chat, const QString &userId)
{
    if (chat.isBanned)
        return true;
    for (const UserPtr &user : chat.participants)
        if (user && user->id != userId && user->isBanned)
            return true;
    return false;
}

// The restore's in-progress panel across the top of the main screen.
QWidget *makeSessionRepairPanel(const QString &text)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("SessionRepairPanel"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    row->addWidget(new VelminaSpinner(18, 2));
    auto *label = plainLabel(text);
    label->setObjectName(QStringLiteral("message"));
    applyTextStyle(label, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(600);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    row->addWidget(label, 1);
    return panel;
}

// UTF-8 Cyrillic read as Windows-1251 begins with "Р" or "С" followed by a
// character of the code page's upper half 0x80..0xBF ("Привет" turns into
// "РџСЂРёРІРµС‚"). A real title that begins with "Р" ("Работа") does not.
bool looksMisdecoded(const QString &title)
{
    static const QString upperHalf = QString::fromUtf16(u"\u0402\u0403\u201A\u0453\u201E\u2026\u2020\u2021\u20AC\u2030\u0409\u2039\u040A\u040C\u040B\u040F\u0452\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u2122\u0459\u203A\u045A\u045C\u045B\u045F\u00A0\u040E\u045E\u0408\u00A4\u0490\u00A6\u00A7\u0401\u00A9\u0404\u00AB\u00AC\u00AD\u00AE\u0407\u00B0\u00B1\u0406\u0456\u0491\u00B5\u00B6\u00B7\u0451\u2116\u0454\u00BB\u0458\u0405\u0455\u0457");
    return title.size() >= 2 && (title[0] == QChar(0x0420) || title[0] == QChar(0x0421)) && upperHalf.contains(title[1]);
}

PlaceholderScreen *pushedPlaceholder(const QString &name, const QString &title, const QString &message = {})
{
    return new PlaceholderScreen({.name = name, .title = title, .message = message, .withBack = true});
}

// A notification step nobody waits for: on a desktop without a notification
// facility it fails, which is no failure of what asked for it.
QCoro::Task<> notificationStep(QCoro::Task<> step, QString what)
{
    try {
        co_await std::move(step);
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Notifications: %1 failed: %2").arg(what, QString::fromUtf8(error.what())));
    }
}

QCoro::Task<bool> tapThrough(QPointer<AuthGate> gate, NotificationResponse response)
{
    if (!gate)
        co_return false;
    auto tap = gate->handleNotificationTap(std::move(response));
    co_return co_await std::move(tap);
}

} // namespace

AuthGate::AuthGate(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("AuthGate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    start();
}

AuthGate::~AuthGate()
{
    // The screens go after this body, and their teardown still reports to
    // the state (a closing chat page clears the open chat): a gate that is
    // going must not build a new screen from those reports.
    m_ready = false;
    disconnect(&m_deps.session, nullptr, this, nullptr);
    if (m_promptsRetryTimer)
        m_promptsRetryTimer->cancel();
    if (m_bootstrapTimer)
        m_bootstrapTimer->cancel();
    if (m_hostResumeTimer)
        m_hostResumeTimer->cancel();
    if (m_notificationRecheckTimer)
        m_notificationRecheckTimer->cancel();
}

QString AuthGate::currentScreenName() const
{
    return m_screenName;
}

QString AuthGate::changelogSeenKey(const QString &userId)
{
    return QStringLiteral("velmina.changelog.") + userId + QStringLiteral(".seen");
}

QString AuthGate::accountSecuritySetupSeenKey(const QString &userId)
{
    return QStringLiteral("velmina.account-security-setup.") + userId + QStringLiteral(".seen");
}

// ---- start, screen choice and the return to the first route -----------------

void AuthGate::start()
{
    m_appLockReady = m_deps.appLockReady.value();
    connect(&m_deps.appLockReady, &AppLockReadiness::changed, this, &AuthGate::syncAppLockReadiness);
    connect(&m_deps.session, &GateSession::changed, this, [this] {
        syncWindowsUnread();
        onSessionChanged();
    });
    if (m_deps.desktop) {
        m_deps.desktop->setOnFirstHide([notifications = QPointer(m_deps.notifications)] {
            if (!notifications)
                return;
            spawnDetached(notificationStep(
                notifications->showMessage(
                    QStringLiteral("Значок рядом с часами. Оттуда окно можно открыть снова или выйти."),
                    kBackgroundNoticeId, false, QStringLiteral("Velmina работает в фоне"),
                    MessageNotificationOptions{.allowReply = false}),
                QStringLiteral("the background notice")));
        });
    }
    if (m_deps.shell) {
        connect(m_deps.shell, &WindowsShell::events, this, [this](const QString &name) {
            if (name != QLatin1String("powerResumed") && name != QLatin1String("sessionUnlocked"))
                return;
            QPointer<AuthGate> self(this);
            m_hostResumeTimer = m_deps.clock.singleShot(kResumeDelay, [self] {
                if (self)
                    spawnDetached(self->m_deps.session.onLifecycleResume());
            });
        });
    }
    syncWindowsUnread();
    m_bootstrapStart = m_deps.clock.nowMicros();
    showScreen(new SplashScreen(m_deps.clock));
    bootstrapTick();
    if (m_deps.notifications) {
        QPointer<AuthGate> self(this);
        // Stays installed after the gate goes; a tap then goes to the fall-back.
        m_deps.notifications->setTapHandler(
            [self](NotificationResponse response) { return tapThrough(self, std::move(response)); });
    }
    afterFrame([this] { afterFirstFrame(); });
}

void AuthGate::afterFirstFrame()
{
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    if (m_deps.desktop) {
        // Through the service's listener count: until someone listens, the
        // service keeps every link for takePendingLinks.
        m_deps.desktop->listenToAppLinks(this, [this](const QUrl &link) { handleIncomingAppLink(link); });
        const QList<QUrl> queued = m_deps.desktop->takePendingLinks();
        for (const QUrl &link : queued)
            handleIncomingAppLink(link);
    }
    connect(&m_deps.session, &GateSession::banNotice, this, &AuthGate::showEntityBanNotice);
}

void AuthGate::afterFrame(std::function<void()> step)
{
    QTimer::singleShot(0, this, std::move(step));
}

void AuthGate::bootstrapTick()
{
    const bool authenticated = m_deps.session.restoreAuthenticated() && m_deps.session.tuple().authenticated;
    const auto waited = std::chrono::microseconds(m_deps.clock.nowMicros() - m_bootstrapStart);
    if (!m_deps.session.tuple().completed && !authenticated && waited < kSplashLimit) {
        m_bootstrapTimer = m_deps.clock.singleShot(kSplashPoll, [this] { bootstrapTick(); });
        return;
    }
    m_bootstrapTimer.reset();
    m_ready = true;
    onSessionChanged();
    QPointer<AuthGate> self(this);
    auto pending = [](QPointer<AuthGate> gate) -> QCoro::Task<> {
        auto calls = gate->handlePendingCallActions();
        co_await std::move(calls);
        if (!gate)
            co_return;
        auto clear = gate->clearCallNotificationWhenIdle();
        co_await std::move(clear);
    };
    spawnDetached(pending(self));
}

void AuthGate::rebuild()
{
    if (!m_ready)
        return;
    m_shownTuple.reset();
    onSessionChanged();
}

void AuthGate::onSessionChanged()
{
    if (!m_ready)
        return;
    const SessionTuple tuple = m_deps.session.tuple();
    if (m_shownTuple == tuple)
        return;
    m_shownTuple = tuple;
    showScreen(buildScreen(tuple));
}

QWidget *AuthGate::buildScreen(const SessionTuple &tuple)
{
    if (!tuple.completed && !tuple.authenticated)
        return new SessionRestoreGate(true);
    if (tuple.failed && !tuple.authenticated) {
        QPointer<AuthGate> self(this);
        // The state runs one restore however often this is pressed.
        return new SessionRestoreGate(false, [self] {
            if (self)
                spawnDetached(self->m_deps.session.initialize());
        });
    }
    // Past the restore rows: a change of sign-in, or a restriction that
    // starts, takes the navigator back to its first route.
    if (m_lastAuthenticated && *m_lastAuthenticated != tuple.authenticated)
        popToFirstLater();
    m_lastAuthenticated = tuple.authenticated;
    if (tuple.restricted && !m_lastRestricted)
        popToFirstLater();
    m_lastRestricted = tuple.restricted;

    if (!tuple.authenticated)
        return new LoginScreen(m_deps.signIn, false);
    if (tuple.restricted)
        return new PlaceholderScreen({.name = QStringLiteral("SecurityRestrictionScreen"),
                                      .title = l10n::tr(QStringLiteral("Аккаунт временно ограничен"))});

    // The main screen: the shell under the start-up permissions, with the
    // restore's panel across the top until the restore completes.
    auto *main = new QWidget;
    main->setObjectName(QStringLiteral("EmojiMotionSettings"));
    main->setProperty("accountId", tuple.accountId.value_or(QString()));
    auto *stack = new QVBoxLayout(main);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (!tuple.completed) {
        stack->addWidget(makeSessionRepairPanel(l10n::tr(QStringLiteral("Восстанавливаем сессию"))));
    }
    auto *permissions = new QWidget;
    permissions->setObjectName(QStringLiteral("StartupPermissionsGate"));
    auto *inner = new QVBoxLayout(permissions);
    inner->setContentsMargins(0, 0, 0, 0);
    if (m_deps.buildMainShell)
        inner->addWidget(m_deps.buildMainShell());
    else
        inner->addWidget(new PlaceholderScreen({.name = QStringLiteral("MainShell"),
                                                .title = l10n::tr(QStringLiteral("Чаты")),
                                                .message = l10n::tr(QStringLiteral("Список чатов появится здесь."))}));
    stack->addWidget(permissions, 1);
    afterFrame([this] { runFullPass(); });
    return main;
}

void AuthGate::showScreen(QWidget *screen)
{
    if (m_screen) {
        // Out of the tree at once; freed later, since a click on it may be
        // what changed the screen.
        m_screen->hide();
        m_screen->setParent(nullptr);
        m_screen->deleteLater();
    }
    m_screen = screen;
    // The screen's name: its own, or the shell's inside the main screen.
    m_screenName = screen->objectName() == QLatin1String("EmojiMotionSettings") ? QStringLiteral("MainShell")
                                                                                 : screen->objectName();
    WindowsLog::write(QStringLiteral("Start-up gate: %1").arg(m_screenName));
    static_cast<QVBoxLayout *>(layout())->addWidget(screen);
    if (m_screen && isVisible())
        screen->show();
    Q_EMIT screenChanged(m_screenName);
}

void AuthGate::popToFirstLater()
{
    QPointer<AuthGate> self(this);
    afterFrame([self] {
        if (!self)
            return;
        if (Navigator *navigator = self->rootNavigator())
            navigator->popToFirst();
    });
}

Navigator *AuthGate::rootNavigator() const
{
    return m_deps.rootNavigator ? m_deps.rootNavigator() : nullptr;
}

bool AuthGate::signedIn() const
{
    return m_deps.session.hasAccessToken() && !m_deps.session.currentUserId().isEmpty();
}

void AuthGate::syncWindowsUnread()
{
    if (m_deps.setUnreadCount)
        m_deps.setUnreadCount(m_deps.session.hasAccessToken() ? m_deps.session.unreadChatsCount() : 0);
}

void AuthGate::syncAppLockReadiness(bool ready)
{
    m_appLockReady = ready;
    if (ready)
        runLockPass();
}

void AuthGate::onWindowLifecycle(bool resumed)
{
    if (!resumed) {
        m_deps.session.markBackground();
        return;
    }
    spawnDetached(m_deps.session.onAppResumed(true));
    spawnDetached(clearCallNotificationWhenIdle());
    spawnDetached(openPendingNotification());
    QPointer<AuthGate> self(this);
    m_notificationRecheckTimer = m_deps.clock.singleShot(std::chrono::milliseconds(350), [self] {
        if (self)
            spawnDetached(self->openPendingNotification());
    });
}

// ---- the opener passes ------------------------------------------------------------

void AuthGate::runFullPass()
{
    maybeShowPostSignInPrompts();
    openPendingProfile();
    openPendingStickerPack();
    openPendingCloudCallback();
    openPendingExternalAuth();
    spawnDetached(openPendingNotification());
}

void AuthGate::runLockPass()
{
    maybeShowPostSignInPrompts();
    openPendingStickerPack();
    openPendingCloudCallback();
    openPendingExternalAuth();
}

QCoro::Task<> AuthGate::awaitPage(QWidget *page, QString routeName, std::function<void()> closed)
{
    QPointer<AuthGate> self(this);
    Navigator *navigator = rootNavigator();
    if (!navigator) {
        delete page;
        closed();
        co_return;
    }
    auto pushing = navigator->push(page, routeName);
    co_await std::move(pushing);
    if (self)
        closed();
}

// ---- app links ------------------------------------------------------------------

void AuthGate::handleIncomingAppLink(const QUrl &link)
{
    const AppLinkAction action = classifyAppLink(link);
    switch (action.kind) {
    case Kind::externalAuthCallback:
        m_pendingExternalAuthCallback = link;
        afterFrame([this] { openPendingExternalAuth(); });
        return;
    case Kind::cloudCallback:
        m_pendingCloudCallback = link;
        afterFrame([this] { openPendingCloudCallback(); });
        return;
    case Kind::profile:
        if (m_openProfileRef == action.value)
            return;
        m_openProfileRef = action.value;
        m_pendingProfileRef = action.value;
        afterFrame([this] { openPendingProfile(); });
        return;
    case Kind::posts:
        if (m_openPostsLink == action.value || m_pendingPostsLink == action.value)
            return;
        m_pendingPostsLink = action.value;
        afterFrame([this] { openPendingPostsLink(); });
        return;
    case Kind::stickerPack:
        if (m_openStickerPack == action.value || m_pendingStickerPack == action.value)
            return;
        m_pendingStickerPack = action.value;
        afterFrame([this] { openPendingStickerPack(); });
        return;
    case Kind::resetToken:
        if (m_lastResetToken == action.value)
            return;
        m_lastResetToken = action.value;
        openResetToken(action.value);
        return;
    case Kind::ignored:
        return;
    }
}

void AuthGate::openResetToken(const QString &token)
{
    // No sign-in or lock needed: a reset is how a locked-out user gets back in.
    auto *page = pushedPlaceholder(QStringLiteral("ResetPasswordScreen"), l10n::tr(QStringLiteral("Новый пароль")));
    page->setProperty("token", token);
    QPointer<AuthGate> self(this);
    spawnDetached(awaitPage(page, QStringLiteral("ResetPasswordScreen"), [self, token] {
        if (self && self->m_lastResetToken == token)
            self->m_lastResetToken.reset();
    }));
}

void AuthGate::openPendingProfile()
{
    if (!m_appLockReady || !m_pendingProfileRef || m_pendingProfileRef->isEmpty() || !signedIn())
        return;
    const QString ref = *std::exchange(m_pendingProfileRef, std::nullopt);
    auto *page = pushedPlaceholder(QStringLiteral("ProfileScreen"), l10n::tr(QStringLiteral("Профиль")));
    page->setProperty("reference", ref);
    QPointer<AuthGate> self(this);
    spawnDetached(awaitPage(page, QStringLiteral("ProfileScreen"), [self, ref] {
        if (self && self->m_openProfileRef == ref)
            self->m_openProfileRef.reset();
    }));
}

void AuthGate::openPendingPostsLink()
{
    if (!m_appLockReady || m_openPostsLink || !m_pendingPostsLink || !signedIn() || !rootNavigator())
        return;
    const QString ref = *std::exchange(m_pendingPostsLink, std::nullopt);
    m_openPostsLink = ref;
    const QString name = ref.startsWith(QLatin1String("profile:")) ? QStringLiteral("PostsProfileScreen")
                         : ref == QLatin1String("notifications") ? QStringLiteral("PostsActivityScreen")
                                                                  : QStringLiteral("PostDetailScreen");
    auto *page = pushedPlaceholder(name, l10n::tr(QStringLiteral("Публикации")));
    page->setProperty("reference", ref);
    QPointer<AuthGate> self(this);
    spawnDetached(awaitPage(page, name, [self] {
        if (!self)
            return;
        self->m_openPostsLink.reset();
        self->openPendingPostsLink();
    }));
}

void AuthGate::openPendingStickerPack()
{
    openPendingPostsLink();
    if (!m_appLockReady || m_stickerPackOpen || !m_pendingStickerPack || !signedIn() || !rootNavigator())
        return;
    const QString code = *std::exchange(m_pendingStickerPack, std::nullopt);
    m_openStickerPack = code;
    m_stickerPackOpen = true;
    auto *page = pushedPlaceholder(QStringLiteral("WorkshopSharedPackScreen"), l10n::tr(QStringLiteral("Набор стикеров")));
    page->setProperty("packCode", code);
    QPointer<AuthGate> self(this);
    spawnDetached(awaitPage(page, QStringLiteral("WorkshopSharedPackScreen"), [self] {
        if (!self)
            return;
        self->m_stickerPackOpen = false;
        self->m_openStickerPack.reset();
        self->openPendingStickerPack();
        self->openPendingCloudCallback();
        self->openPendingExternalAuth();
    }));
}

void AuthGate::openPendingCloudCallback()
{
    if (!m_appLockReady || m_cloudConnectBusy || !m_pendingCloudCallback || !signedIn() || !rootNavigator())
        return;
    const QUrl link = *std::exchange(m_pendingCloudCallback, std::nullopt);
    m_cloudConnectBusy = true;
    spawnDetached(finishCloudCallback(link));
}

QCoro::Task<> AuthGate::finishCloudCallback(QUrl link)
{
    QPointer<AuthGate> self(this);
    bool failed = false;
    try {
        auto connecting = m_deps.session.onYandexDiskConnected(link);
        co_await std::move(connecting);
        if (self && self->m_deps.session.hasAccessToken()) {
            auto page = self->awaitPage(pushedPlaceholder(QStringLiteral("YandexDiskScreen"), l10n::tr(QStringLiteral("Диск"))),
                                        QStringLiteral("YandexDiskScreen"), [] {});
            co_await std::move(page);
        }
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Cloud disk callback failed: %1").arg(QString::fromUtf8(error.what())));
        failed = true;
    }
    if (!self)
        co_return;
    self->m_cloudConnectBusy = false;
    if (failed) {
        if (OverlayHost *host = OverlayHost::of(self))
            host->showSnack(l10n::tr(QStringLiteral(
                "Не удалось завершить подключение Диска. Повторите его в настройках текущего аккаунта.")));
    }
}

void AuthGate::openPendingExternalAuth()
{
    if (!m_appLockReady || m_externalAuthBusy || !m_pendingExternalAuthCallback)
        return;
    if (m_externalAuthScreenOpen) {
        // The sign-in screen in front handles its own callback.
        m_pendingExternalAuthCallback.reset();
        return;
    }
    const QString userId = m_deps.session.currentUserId();
    if (userId.isEmpty() || !m_deps.session.hasAccessToken() || !rootNavigator())
        return;
    const QUrl link = *std::exchange(m_pendingExternalAuthCallback, std::nullopt);
    const std::optional<QString> provider = externalAuthProviderFromCallback(link);
    if (!provider)
        return;
    m_externalAuthBusy = true;
    spawnDetached(finishExternalAuth(link, *provider, userId));
}

QCoro::Task<> AuthGate::finishExternalAuth(QUrl link, QString provider, QString userId)
{
    QPointer<AuthGate> self(this);
    auto reading = m_deps.session.externalAuthPendingRecord(provider);
    std::optional<Json> record;
    try {
        record = co_await std::move(reading);
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("External sign-in record unreadable: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!self)
        co_return;
    // The link is used only when it answers the sign-in this user started.
    if (record && isExternalAuthCallback(*record, provider, link) && self->m_deps.session.currentUserId() == userId
        && self->m_appLockReady) {
        auto *page = pushedPlaceholder(QStringLiteral("ExternalAuthScreen"), l10n::tr(QStringLiteral("Вход через сервис")));
        page->setProperty("provider", provider);
        page->setProperty("addingAccount", readFlag(*record, {"addingAccount"}));
        self->m_externalAuthScreenOpen = true;
        auto showing = self->awaitPage(page, QStringLiteral("ExternalAuthScreen"), [self] {
            if (self)
                self->m_externalAuthScreenOpen = false;
        });
        co_await std::move(showing);
    }
    if (self)
        self->m_externalAuthBusy = false;
}

// ---- notification taps and call actions ---------------------------------------------

QString AuthGate::apiOrigin() const
{
    return m_deps.apiOrigin ? m_deps.apiOrigin() : QString();
}

std::pair<QString, QString> AuthGate::chatAndMessageFromLink(const QString &text, const QString &apiOrigin)
{
    QString link = text.trimmed();
    if (link.isEmpty())
        return {};
    if (!link.startsWith(QLatin1String("http")) && !link.startsWith(QLatin1String("velmina:")))
        link = apiOrigin + link;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QUrlQuery query(url);
    auto first = [&query](std::initializer_list<const char *> keys) {
        for (const char *key : keys)
            if (query.hasQueryItem(QLatin1String(key)))
                return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        return QString();
    };
    const QString chat = first({"chat", "chatId", "chat_id", "conversationId"});
    const QString message = first({"message", "messageId", "message_id"});
    if (!chat.isEmpty())
        return {chat, message};
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments[i] == QLatin1String("chat") || segments[i] == QLatin1String("chats")) {
            if (i + 1 < segments.size())
                return {segments[i + 1], i + 2 < segments.size() ? segments[i + 2] : message};
            break;
        }
    }
    return {QString(), message};
}

QCoro::Task<bool> AuthGate::handleNotificationTap(NotificationResponse response)
{
    if (!response.payload || response.payload->isEmpty())
        co_return false;
    QString reply = response.input.value_or(QString()).trimmed();
    if (reply.isEmpty())
        reply = response.inputs.value(QStringLiteral("reply")).trimmed();
    const QString action = response.actionId.value_or(QString());
    const QString payload = *response.payload;
    if (action == QLatin1String("reply_message") || !reply.isEmpty()) {
        auto replying = replyFromNotification(std::move(response));
        co_return co_await std::move(replying);
    }
    if (action == QLatin1String("accept_call")) {
        auto accepting = acceptCallFromNotification(payload);
        co_return co_await std::move(accepting);
    }
    if (action == QLatin1String("decline_call")) {
        auto declining = declineCallFromNotification(payload);
        co_return co_await std::move(declining);
    }
    if (action == QLatin1String("end_call")) {
        auto ending = endCallFromNotification(payload);
        co_return co_await std::move(ending);
    }
    // The voice player's controls belong to the player, which is not in
    // this build; the action is taken and does nothing.
    if (action.startsWith(QLatin1String("audio_")))
        co_return true;
    auto opening = openNotificationPayload(payload);
    co_return co_await std::move(opening);
}

QCoro::Task<> AuthGate::savePendingPayload(QString payload)
{
    if (!m_deps.notifications)
        co_return;
    auto saving = m_deps.notifications->savePendingNotificationPayload(std::move(payload));
    co_await std::move(saving);
}

QCoro::Task<> AuthGate::handInBackground(NotificationResponse response)
{
    if (!m_deps.notifications)
        co_return;
    auto handing = m_deps.notifications->handleNotificationActionInBackground(std::move(response));
    co_await std::move(handing);
}

bool AuthGate::isCurrentCall(const std::optional<QString> &callSessionId) const
{
    const std::optional<QString> current = m_deps.session.callSessionId();
    return !callSessionId || callSessionId->isEmpty() || !current || *current == *callSessionId;
}

QCoro::Task<bool> AuthGate::openNotificationPayload(QString payloadText)
{
    QPointer<AuthGate> self(this);
    try {
        if (!signedIn()) {
            auto saving = savePendingPayload(payloadText);
            co_await std::move(saving);
            co_return false;
        }
        const std::optional<Json> decoded = decodePayload(payloadText);
        if (!decoded)
            co_return false;
        const Json &payload = *decoded;
        const QString origin = apiOrigin();
        const std::optional<QString> kindField = readOptionalText(payload, {"kind"});
        if (kindField == QStringLiteral("posts") || readOptionalText(payload, {"messageType"}) == QStringLiteral("posts")) {
            QUrl url(readText(payload, {"url"}));
            if (url.scheme().isEmpty())
                url = QUrl(QStringLiteral("https://") + siteWebHost()).resolved(url);
            std::optional<QString> ref = parsePostsLink(url);
            if (!ref)
                co_return false;
            m_pendingPostsLink = *ref;
            if (!m_appLockReady) {
                auto saving = savePendingPayload(payloadText);
                co_await std::move(saving);
                co_return false;
            }
            openPendingPostsLink();
            co_return true;
        }
        const QString kind = kindField.value_or(QStringLiteral("message"));
        const QString chatId = payloadChatId(payload, origin);
        if (kind == QLatin1String("call")) {
            NotificationCall call = callOf(payload, {"from"}, false);
            call.chatId = chatId;
            if (m_deps.session.callPhase() == CallPhase::Idle) {
                const bool hasCaller = field(payload, "from") != nullptr;
                if (hasCaller && !chatId.isEmpty() && call.offer)
                    m_deps.session.onIncomingCallOffer(call);
                else if (hasCaller && !chatId.isEmpty())
                    m_deps.session.requestPendingOffer();
            } else {
                m_deps.session.markCallConnected();
            }
            co_return true;
        }
        if ((kind == QLatin1String("group_call_started") || kind == QLatin1String("channel_broadcast"))
            && !chatId.isEmpty()) {
            const bool group = kind == QLatin1String("group_call_started");
            const QString sessionId = group ? firstPayloadText(payload, {"groupCallId", "callId"})
                                            : readText(payload, {"broadcastId"});
            if (sessionId.isEmpty())
                co_return false;
            ChatPtr chat = m_deps.session.chatById(chatId);
            if (!chat) {
                try {
                    auto loading = m_deps.session.loadChatInfo(chatId);
                    co_await std::move(loading);
                } catch (const std::exception &) {
                }
                if (!self)
                    co_return false;
                chat = m_deps.session.chatById(chatId);
            }
            if (!chat || chat->type != (group ? QLatin1String("group") : QLatin1String("channel")))
                co_return false;
            auto asking = group ? m_deps.session.refreshGroupCall(chatId) : m_deps.session.broadcastForChat(chatId);
            const std::optional<LiveSessionState> live = co_await std::move(asking);
            if (!self)
                co_return false;
            const QString wanted = group ? QStringLiteral("active") : QStringLiteral("live");
            if (live && live->status == wanted && live->id == sessionId) {
                Navigator *navigator = rootNavigator();
                if (!navigator) {
                    auto saving = savePendingPayload(payloadText);
                    co_await std::move(saving);
                    co_return false;
                }
                const QString route = group ? QStringLiteral("/group/") + chatId + QStringLiteral("/call/") + sessionId
                                            : QStringLiteral("/channel/") + chatId + QStringLiteral("/broadcast/") + sessionId;
                navigator->popToFirst();
                auto *page = pushedPlaceholder(group ? QStringLiteral("GroupCallScreen") : QStringLiteral("ChannelBroadcastScreen"),
                                               group ? l10n::tr(QStringLiteral("Групповой звонок"))
                                                     : l10n::tr(QStringLiteral("Трансляция")));
                page->setProperty("source", QStringLiteral("notification"));
                page->setProperty("chatId", chatId);
                spawnDetached(awaitPage(page, route, [] {}));
                co_return true;
            }
            Json message{{"kind", "message"}, {"chatId", chatId.toStdString()}};
            auto opening = openNotificationPayload(QString::fromStdString(dumpJson(message)));
            co_return co_await std::move(opening);
        }
        if ((kind == QLatin1String("message") || kind == QLatin1String("support") || kind == QLatin1String("system"))
            && !chatId.isEmpty()) {
            auto opening = openChatFromPayload(payload, chatId, payloadText);
            co_return co_await std::move(opening);
        }
        const QString url = readText(payload, {"url"});
        if (url.contains(QLatin1String("?chat="))) {
            const QString link = url.startsWith(QLatin1String("http")) ? url : origin + url;
            const QString chat = QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("chat"), QUrl::FullyDecoded);
            if (!chat.isEmpty()) {
                Json message{{"kind", "message"}, {"chatId", chat.toStdString()}};
                auto opening = openNotificationPayload(QString::fromStdString(dumpJson(message)));
                co_return co_await std::move(opening);
            }
        }
        co_return false;
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Notification payload not opened: %1").arg(QString::fromUtf8(error.what())));
        co_return false;
    }
}

QCoro::Task<bool> AuthGate::openChatFromPayload(Json payload, QString chatId, QString payloadText)
{
    QPointer<AuthGate> self(this);
    if (!rootNavigator()) {
        auto saving = savePendingPayload(payloadText);
        co_await std::move(saving);
        co_return false;
    }
    const QString messageId = payloadMessageId(payload, apiOrigin());
    const QString key = chatId + QLatin1Char(':') + messageId;
    const Duration now = m_deps.clock.monotonic();
    // A repeated activation of the same notification opens the chat once.
    if (m_lastOpenedChatKey == key && m_lastOpenedChatAt && now - *m_lastOpenedChatAt < kRepeatedTap)
        co_return true;
    m_lastOpenedChatKey = key;
    m_lastOpenedChatAt = now;

    const bool localNotes = chatId == QLatin1String("local_notes");
    if (!m_deps.session.isInChatList(chatId) && !localNotes) {
        try {
            auto loading = m_deps.session.loadChatInfo(chatId);
            co_await std::move(loading);
        } catch (const std::exception &) {
        }
        if (!self)
            co_return false;
    }
    const ChatPtr chat = m_deps.session.chatById(chatId);
    const QString userId = m_deps.session.currentUserId();
    if (chat && chatIsBanned(*chat, userId))
        co_return true;
    if (!chat && !localNotes) {
        if (Navigator *navigator = rootNavigator())
            if (OverlayHost *host = OverlayHost::of(navigator))
                host->showSnack(l10n::tr(QStringLiteral("Не удалось открыть чат")));
        co_return true;
    }
    const QString payloadTitle = firstPayloadText(payload, {"title", "fromName", "chatTitle", "chatName"});
    QString title = chat ? chat->displayTitle(userId) : l10n::tr(QStringLiteral("Чат"));
    // A title decoded with the wrong code page: the payload's own is better.
    if (looksMisdecoded(title))
        title = payloadTitle.isEmpty() ? l10n::tr(QStringLiteral("Чат")) : payloadTitle;
    Navigator *navigator = rootNavigator();
    if (!navigator)
        co_return false;
    navigator->popToFirst();
    // With a main shell shown, the chat opens in its chats workspace.
    if (ChatOpenRequests *requests = ChatOpenRequests::of(this); requests && requests->liveRequestHandlers() > 0) {
        requests->open({.chatId = chatId,
                        .title = title,
                        .messageId = messageId.isEmpty() ? std::nullopt : std::optional(messageId)});
        co_return true;
    }
    auto *page = pushedPlaceholder(QStringLiteral("ChatDetailScreen"), title);
    page->setProperty("source", QStringLiteral("notification"));
    page->setProperty("chatId", chatId);
    if (!messageId.isEmpty())
        page->setProperty("messageId", messageId);
    spawnDetached(awaitPage(page, QStringLiteral("/chat/") + chatId, [] {}));
    co_return true;
}

QCoro::Task<bool> AuthGate::replyFromNotification(NotificationResponse response)
{
    QString text = response.input.value_or(QString()).trimmed();
    if (text.isEmpty())
        text = response.inputs.value(QStringLiteral("reply")).trimmed();
    const QString payloadText = response.payload.value_or(QString());
    if (payloadText.isEmpty() || text.isEmpty())
        co_return true;
    const Json payload = decodePayload(payloadText).value_or(Json::object());
    const QString kind = readOptionalText(payload, {"kind"}).value_or(QStringLiteral("message")).toLower().trimmed();
    const QString chatId = readText(payload, {"chatId"});
    if (chatId.isEmpty() || kind.startsWith(QLatin1String("call")))
        co_return true;
    QPointer<AuthGate> self(this);
    if (signedIn()) {
        std::optional<QString> replyTo = readOptionalText(payload, {"replyToMessageId"});
        if (replyTo && replyTo->isEmpty())
            replyTo.reset();
        auto sending = m_deps.session.sendMessage(chatId, text, replyTo);
        const std::optional<QString> error = co_await std::move(sending);
        if (self && response.notificationId && m_deps.notifications)
            spawnDetached(notificationStep(m_deps.notifications->cancel(*response.notificationId),
                                           QStringLiteral("cancelling the replied one")));
        if (!error)
            co_return true;
    }
    if (!self)
        co_return true;
    auto handing = handInBackground(std::move(response));
    co_await std::move(handing);
    co_return true;
}

QCoro::Task<bool> AuthGate::acceptCallFromNotification(QString payloadText)
{
    const std::optional<Json> payload = decodePayload(payloadText);
    if (!payload || readText(*payload, {"kind"}) != QLatin1String("call"))
        co_return true;
    if (!signedIn()) {
        auto handing = handInBackground({.actionId = QStringLiteral("accept_call"), .payload = payloadText});
        co_await std::move(handing);
        co_return true;
    }
    const NotificationCall call = callOf(*payload, {"from", "to", "callId"}, true);
    if (call.peer.isEmpty() || call.chatId.isEmpty())
        co_return true;
    QPointer<AuthGate> self(this);
    if (m_deps.session.callPhase() == CallPhase::Ringing && isCurrentCall(call.callSessionId)) {
        auto accepting = m_deps.session.acceptIncomingCall();
        co_await std::move(accepting);
    } else if (!call.offer) {
        auto saving = savePendingPayload(payloadText);
        co_await std::move(saving);
        if (!self)
            co_return true;
        m_deps.session.acceptCallFromNotification(call);
    } else {
        auto accepting = m_deps.session.acceptCallWithOffer(call);
        co_await std::move(accepting);
    }
    if (self && m_deps.notifications)
        spawnDetached(notificationStep(m_deps.notifications->clearCallNotification(),
                                       QStringLiteral("clearing the call's")));
    co_return true;
}

QCoro::Task<bool> AuthGate::declineCallFromNotification(QString payloadText)
{
    const std::optional<Json> payload = decodePayload(payloadText);
    if (!payload || readText(*payload, {"kind"}) != QLatin1String("call"))
        co_return true;
    const NotificationCall call = callOf(*payload, {"from", "to", "callId"}, false);
    QPointer<AuthGate> self(this);
    if (call.peer.isEmpty() || call.chatId.isEmpty() || !signedIn()) {
        auto handing = handInBackground({.actionId = QStringLiteral("decline_call"), .payload = payloadText});
        co_await std::move(handing);
    } else if (m_deps.session.callPhase() == CallPhase::Ringing && isCurrentCall(call.callSessionId)) {
        auto declining = m_deps.session.declineRingingCall();
        co_await std::move(declining);
    } else {
        auto rejecting = m_deps.session.rejectIncomingCall(call, QStringLiteral("notification"));
        co_await std::move(rejecting);
    }
    // A notification that cannot be cleared must not hand the declined call
    // to the fall-back, which would decline it a second time.
    if (self && m_deps.notifications) {
        auto clearing = notificationStep(m_deps.notifications->clearCallNotification(), QStringLiteral("clearing the call's"));
        co_await std::move(clearing);
    }
    co_return true;
}

QCoro::Task<bool> AuthGate::endCallFromNotification(QString payloadText)
{
    const Json payload = decodePayload(payloadText).value_or(Json::object());
    const NotificationCall call = callOf(payload, {"from", "to"}, false);
    m_deps.session.clearPendingCallAccept(call.callSessionId, call.chatId, call.peer);
    if (m_deps.session.callPhase() != CallPhase::Idle && isCurrentCall(call.callSessionId)) {
        auto ending = m_deps.session.endCallFromScreen();
        co_await std::move(ending);
    } else {
        auto handing = handInBackground({.actionId = QStringLiteral("end_call"), .payload = payloadText});
        co_await std::move(handing);
    }
    co_return true;
}

QCoro::Task<> AuthGate::openPendingNotification()
{
    if (!signedIn())
        co_return;
    QPointer<AuthGate> self(this);
    auto calls = handlePendingCallActions();
    co_await std::move(calls);
    if (!self)
        co_return;
    std::optional<QString> pending;
    try {
        auto reading = m_deps.session.takePendingSecret(QStringLiteral("pending_notification_payload"));
        pending = co_await std::move(reading);
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || !pending || pending->isEmpty() || pending == m_lastNotificationPayload)
        co_return;
    m_lastNotificationPayload = pending;
    auto opening = openNotificationPayload(*pending);
    const bool opened = co_await std::move(opening);
    if (self && !opened)
        self->m_lastNotificationPayload.reset();
}

QCoro::Task<> AuthGate::handlePendingCallActions()
{
    if (!signedIn())
        co_return;
    QPointer<AuthGate> self(this);
    try {
        auto acceptRead = m_deps.session.takePendingSecret(QStringLiteral("pending_call_accept"));
        const std::optional<QString> accept = co_await std::move(acceptRead);
        if (!self)
            co_return;
        if (accept && !accept->isEmpty()) {
            const std::optional<Json> payload = decodePayload(*accept);
            if (!payload)
                co_return;
            if (readText(*payload, {"kind"}) == QLatin1String("call")) {
                const NotificationCall call = callOf(*payload, {"from", "to"}, false);
                if (!call.peer.isEmpty() && !call.chatId.isEmpty() && call.offer) {
                    auto accepting = m_deps.session.acceptCallWithOffer(call);
                    co_await std::move(accepting);
                    if (!self)
                        co_return;
                } else if (!call.peer.isEmpty() && !call.chatId.isEmpty()) {
                    m_deps.session.acceptCallFromNotification(call);
                }
            }
        }
        auto declineRead = m_deps.session.takePendingSecret(QStringLiteral("pending_call_decline"));
        const std::optional<QString> decline = co_await std::move(declineRead);
        if (!self)
            co_return;
        if (decline && !decline->isEmpty()) {
            const std::optional<Json> payload = decodePayload(*decline);
            if (!payload)
                co_return;
            const NotificationCall call = callOf(*payload, {"from", "to"}, false);
            if (readText(*payload, {"kind"}) == QLatin1String("call") && !call.peer.isEmpty() && !call.chatId.isEmpty()) {
                auto rejecting = m_deps.session.rejectIncomingCall(call, QStringLiteral("notification"));
                co_await std::move(rejecting);
            }
        }
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Pending call actions failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<> AuthGate::clearCallNotificationWhenIdle()
{
    if (m_deps.session.callPhase() != CallPhase::Idle || !m_deps.notifications)
        co_return;
    auto clearing = notificationStep(m_deps.notifications->clearCallNotification(), QStringLiteral("clearing the call's"));
    co_await std::move(clearing);
}

// ---- ban notice and the prompts after sign-in ---------------------------------------

void AuthGate::showEntityBanNotice(const Json &event)
{
    // A notice that arrives while one is shown is dropped.
    if (m_banNoticeShowing)
        return;
    m_banNoticeShowing = true;
    if (!rootNavigator()) {
        m_banNoticeShowing = false;
        return;
    }
    spawnDetached(runBanNotice(event));
}

QCoro::Task<> AuthGate::runBanNotice(Json event)
{
    QPointer<AuthGate> self(this);
    Navigator *navigator = rootNavigator();
    OverlayHost *host = navigator ? OverlayHost::of(navigator) : nullptr;
    if (host)
        host->clearSnacks();
    if (navigator)
        navigator->popToFirst();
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
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    if (Navigator *again = self->rootNavigator())
        if (OverlayHost *after = OverlayHost::of(again))
            after->clearSnacks();
    // Cleared also after a failure, or no later notice could show.
    self->m_banNoticeShowing = false;
    if (failure)
        std::rethrow_exception(failure);
}

void AuthGate::maybeShowPostSignInPrompts()
{
    const QString accountId = m_deps.session.currentUserId().trimmed();
    if (m_promptsAccountId != accountId) {
        m_promptsAccountId = accountId;
        m_promptsDone = false;
    }
    if (!m_appLockReady || m_promptsRunning || m_promptsDone || !m_deps.session.hasAccessToken() || accountId.isEmpty())
        return;
    Navigator *navigator = rootNavigator();
    const bool home = navigator && navigator->depth() <= 1;
    const bool foreground = !m_deps.windowResumed || m_deps.windowResumed();
    if (home && !m_deps.session.callSessionId() && foreground) {
        m_promptsRetryTimer.reset();
        m_promptsRunning = true;
        QPointer<AuthGate> self(this);
        afterFrame([self, accountId] {
            if (self)
                spawnDetached(self->runPrompts(accountId));
        });
        return;
    }
    if (!m_promptsRetryTimer || !m_promptsRetryTimer->isActive()) {
        QPointer<AuthGate> self(this);
        m_promptsRetryTimer = m_deps.clock.singleShot(kPromptRetry, [self] {
            if (!self)
                return;
            self->m_promptsRetryTimer.reset();
            self->maybeShowPostSignInPrompts();
        });
    }
}

QCoro::Task<> AuthGate::runPrompts(QString accountId)
{
    QPointer<AuthGate> self(this);
    bool failed = false;
    try {
        auto changelog = maybeShowChangelog(accountId);
        co_await std::move(changelog);
        if (self && self->m_deps.session.currentUserId() == accountId && self->m_appLockReady && self->rootNavigator()) {
            auto security = self->maybeShowAccountSecuritySetup(accountId);
            co_await std::move(security);
        }
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Post-sign-in prompts failed: %1").arg(QString::fromUtf8(error.what())));
        failed = true;
    }
    if (!self)
        co_return;
    const bool same = self->m_deps.session.currentUserId() == accountId;
    // A failed run is not done: the next pass tries again.
    self->m_promptsDone = same && !failed;
    self->m_promptsRunning = false;
    if (!same)
        self->maybeShowPostSignInPrompts();
}

QCoro::Task<bool> AuthGate::maybeShowChangelog(QString userId)
{
    if (userId.isEmpty() || !m_deps.preferences)
        co_return false;
    const QString key = changelogSeenKey(userId);
    if (m_deps.preferences->getString(key) == m_deps.versionText)
        co_return false;
    m_deps.preferences->setString(key, m_deps.versionText);
    Navigator *navigator = rootNavigator();
    if (!navigator)
        co_return false;
    // The version number, then the build tag the notes were remembered by.
    auto *page = new WhatsNewScreen(
        {.productVersionText = QStringLiteral(VELMINA_VERSION " (") + m_deps.versionText + QLatin1Char(')')});
    auto showing = awaitPage(page, QStringLiteral("WhatsNewScreen"), [] {});
    co_await std::move(showing);
    co_return true;
}

QCoro::Task<> AuthGate::maybeShowAccountSecuritySetup(QString userId)
{
    if (userId.isEmpty() || m_securitySetupShown.contains(userId) || m_deps.session.callSessionId())
        co_return;
    if (m_deps.preferences && m_deps.preferences->getBool(accountSecuritySetupSeenKey(userId)).value_or(false))
        co_return;
    QPointer<AuthGate> self(this);
    std::optional<qint64> version;
    try {
        auto asking = m_deps.session.accountSecuritySetupVersion();
        version = co_await std::move(asking);
    } catch (const std::exception &) {
        co_return; // the prompt waits for another run
    }
    if (!self || self->m_deps.session.currentUserId() != userId || version == 1 || self->m_deps.session.callSessionId())
        co_return;
    self->m_securitySetupShown.insert(userId);
    auto *page = pushedPlaceholder(QStringLiteral("AccountLoginSecurityScreen"), l10n::tr(QStringLiteral("Защита входа")));
    page->setProperty("setupForm", true);
    auto showing = self->awaitPage(page, QStringLiteral("AccountLoginSecurityScreen"), [] {});
    co_await std::move(showing);
}

} // namespace velmina
