/*
 * Chooses the one screen that fills the gate's slot and swaps it when the session state changes.
 * It starts with a splash and polls until the restore completes, a restored sign-in is usable or
 * the time limit passes; from then on session changes are compared with the tuple last shown. An
 * equal tuple keeps the existing widget, and a different one builds a new screen and discards the
 * old. Changes of sign-in also send the navigator back to its first route, one event-loop turn
 * later.
 */
#include "ui/gate/gate_router.h"

#include "storage/local_chat_options.h"
#include "ui/widgets/emoji_motion_settings.h"

#include "ui/gate/startup_permissions_gate.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/security_restriction_screen.h"
#include "ui/gate/session_restore_gate.h"
#include "ui/gate/splash_screen.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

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

} // namespace

GateRouter::GateRouter(GateContext &context, QVBoxLayout &slot, Hooks hooks)
    : m_context(context)
    , m_slot(slot)
    , m_hooks(std::move(hooks))
{
}

GateRouter::~GateRouter()
{
    // The poll's callback holds a bare this pointer, so it must not fire after destruction.
    if (m_bootstrapTimer)
        m_bootstrapTimer->cancel();
}

void GateRouter::start()
{
    // The start time has to be set before the first tick, which measures the wait from it. That
    // tick may already replace the splash if the session is ready.
    m_bootstrapStart = m_context.deps.clock.nowMicros();
    showScreen(new SplashScreen(m_context.deps.clock));
    bootstrapTick();
}

void GateRouter::bootstrapTick()
{
    GateSession &session = m_context.session();
    const bool authenticated = session.restoreAuthenticated() && session.tuple().authenticated;
    const auto waited = std::chrono::microseconds(m_context.deps.clock.nowMicros() - m_bootstrapStart);
    // Polling goes on only while all three hold: not completed, no restored sign-in, and time
    // left. Running out of time does not mean failure: the screen for an unfinished restore is
    // shown next.
    if (!session.tuple().completed && !authenticated && waited < kSplashLimit) {
        m_bootstrapTimer = m_context.deps.clock.singleShot(kSplashPoll, [this] { bootstrapTick(); });
        return;
    }
    m_bootstrapTimer.reset();
    // Has to be set before onSessionChanged, which does nothing until then. The ready hook follows
    // last, when the first real screen is in place.
    m_ready = true;
    onSessionChanged();
    if (m_hooks.ready)
        m_hooks.ready();
}

void GateRouter::rebuild()
{
    if (!m_ready)
        return;
    // Forgetting the shown tuple makes the comparison fail, so the screen is built anew even
    // though the session has not changed.
    m_shownTuple.reset();
    onSessionChanged();
}

void GateRouter::onSessionChanged()
{
    if (!m_ready)
        return;
    const SessionTuple tuple = m_context.session().tuple();
    if (m_shownTuple == tuple)
        return;
    m_shownTuple = tuple;
    showScreen(buildScreen(tuple));
}

// The order of the rows decides. An unfinished restore without sign-in comes before failure,
// failure before login, and a restriction before the main screen. A signed-in session whose
// restore is unfinished passes the first two rows and gets the main screen with the panel.
QWidget *GateRouter::buildScreen(const SessionTuple &tuple)
{
    if (!tuple.completed && !tuple.authenticated)
        return new SessionRestoreGate(true);
    if (tuple.failed && !tuple.authenticated) {
        // The callback lives in the screen, which may outlast the router by a moment, hence the
        // guarded pointer.
        QPointer<GateRouter> self(this);
        // The state runs one restore however often this is pressed.
        return new SessionRestoreGate(false, [self] {
            if (self)
                spawnDetached(self->m_context.session().initialize());
        });
    }
    // Past the restore rows: a change of sign-in, or a restriction that
    // starts, takes the navigator back to its first route.
    if (m_lastAuthenticated && *m_lastAuthenticated != tuple.authenticated)
        popToFirstLater();
    m_lastAuthenticated = tuple.authenticated;
    // Only the start of a restriction pops; when it is lifted the pages stay.
    if (tuple.restricted && !m_lastRestricted)
        popToFirstLater();
    m_lastRestricted = tuple.restricted;

    if (!tuple.authenticated)
        return new LoginScreen(m_context.deps.signIn, false);
    if (tuple.restricted)
        return new SecurityRestrictionScreen(
            m_context.deps.signIn, [build = m_context.deps.buildChatPage](const QString &chatId, const QString &title) {
                if (build)
                    return build(chatId, title);
                QWidget *page = pushedPlaceholder(QStringLiteral("ChatDetailScreen"), title);
                page->setProperty("chatId", chatId);
                return page;
            });

    // The main screen: the shell under the start-up permissions, with the
    // restore's panel across the top until the restore completes.
    auto *main = new QWidget;
    // showScreen recognises the main screen by this exact name and reports it as "MainShell"; the
    // two must be changed together.
    main->setObjectName(QStringLiteral("EmojiMotionSettings"));
    main->setProperty("accountId", tuple.accountId.value_or(QString()));
    if (LocalChatOptions *options = m_context.deps.chatOptions)
        new EmojiMotionSettings(*options, tuple.accountId.value_or(QString()), main);
    auto *stack = new QVBoxLayout(main);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (!tuple.completed) {
        stack->addWidget(makeSessionRepairPanel(l10n::tr(QStringLiteral("Восстанавливаем сессию"))));
    }
    QWidget *shell = m_context.deps.buildMainShell
                         ? m_context.deps.buildMainShell()
                         : new PlaceholderScreen({.name = QStringLiteral("MainShell"),
                                                  .title = l10n::tr(QStringLiteral("Чаты")),
                                                  .message = l10n::tr(QStringLiteral("Список чатов появится здесь."))});
    stack->addWidget(new StartupPermissionsGate(shell, m_context.deps.preferences), 1);
    // Deferred because the widget is only being built here; by the next event-loop turn showScreen
    // has placed it. With this as the context object, the call is dropped if the router is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_hooks.mainScreenShown)
            m_hooks.mainScreenShown();
    });
    return main;
}

void GateRouter::showScreen(QWidget *screen)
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
    m_slot.addWidget(screen);
    // While the view is hidden, the screen is left to appear together with its parent.
    if (m_screen && m_context.view.isVisible())
        screen->show();
    // Emitted last, so listeners find the new screen in the slot and its name already set.
    Q_EMIT screenChanged(m_screenName);
}

void GateRouter::popToFirstLater()
{
    QPointer<GateRouter> self(this);
    // Waits until the current session change has been worked through, so pages are not closed in
    // the middle of building a screen. The navigator is looked up only then, as it may have
    // changed.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (Navigator *navigator = self->m_context.rootNavigator())
            navigator->popToFirst();
    });
}

} // namespace velmina
