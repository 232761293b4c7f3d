/*
 * Lays a child widget over the app's root that shows a checking page, the lock screen or an error
 * page and makes what lies below inert. Lifecycle changes, host events, an idle timer and
 * asynchronous reads of the settings only alter a few flags; cover() turns these into one state,
 * and sync() builds the page for it, so a changed flag shows only after sync(). An event filter on
 * the root and its children keeps the gate on top. Coroutines that touch members hold a QPointer
 * to the gate and test it after waiting, as it may be gone by then.
 */
#include "ui/gate/app_lock_gate.h"

#include "l10n/tr.h"
#include "platform/windows_shell.h"
#include "services/security_service.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/gate/lock_screen.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/storage_errors.h"
#include "utils/windows_log.h"

#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The root's property naming the gate that covers it.
constexpr char kCoveringGate[] = "velminaAppLockGate";

// The root as assistive technology sees it: while a gate covers it, the
// gate is its only child, so nothing of the app below is read out or
// reached; otherwise its children as usual.
class CoveredRootAccessible final : public QAccessibleWidget {
public:
    explicit CoveredRootAccessible(QWidget *root)
        : QAccessibleWidget(root, root->isWindow() ? QAccessible::Window : QAccessible::Client)
    {
    }
    // This and the three lookups below ask coveringGate() afresh, so their answers agree with each
    // other and change as soon as the cover comes or goes.
    int childCount() const override { return coveringGate() ? 1 : QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (AppLockGate *gate = coveringGate())
            return index == 0 ? QAccessible::queryAccessibleInterface(gate) : nullptr;
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // While covered, the app's own widgets answer -1, in line with child(), which doesn't hand
        // them out either.
        if (AppLockGate *gate = coveringGate())
            return child && child->object() == gate ? 0 : -1;
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // A point outside the gate gives nothing and does not fall back to the widgets below.
        if (AppLockGate *gate = coveringGate()) {
            QAccessibleInterface *cover = QAccessible::queryAccessibleInterface(gate);
            return cover && cover->rect().contains(x, y) ? cover : nullptr;
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    // Null when the property is empty, as after the gate's destructor, or when the gate is there
    // but not covering, as with the quiet notice; the root then shows its usual children.
    AppLockGate *coveringGate() const
    {
        auto *gate = qobject_cast<AppLockGate *>(widget()->property(kCoveringGate).value<QObject *>());
        return gate && gate->covering() ? gate : nullptr;
    }
};

// Qt asks factories about all kinds of objects, so only a widget that carries a gate in the
// property is taken. Null leaves the others to their usual interfaces.
QAccessibleInterface *coveredRootFactory(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && object->property(kCoveringGate).value<QObject *>())
        return new CoveredRootAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// The root's interface is made by the factory above, even where one was made
// before the gate came.
void useCoveredRootInterface(QWidget *root)
{
    // A static initialiser runs once per process, so a second gate does not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(coveredRootFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Qt caches one interface per object, and a cached one would hide the factory. An interface of
    // another type is therefore deleted, and the next query builds and caches the right one.
    QAccessibleInterface *known = QAccessible::queryAccessibleInterface(root);
    if (known && !dynamic_cast<CoveredRootAccessible *>(known)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
        QAccessible::queryAccessibleInterface(root);
    }
}

} // namespace

namespace {

// Text for the log. An empty pointer and an exception not derived from std::exception both end in
// the fixed text at the bottom.
QString errorText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// The settings once, within the time limit; a time-out throws.
QCoro::Task<ProtectedSettings> readProtectedSettings(SecurityService &security, Clock &clock)
{
    // Shared by this function and the reading coroutine, so the slot still exists if the reading
    // finishes after a time-out has ended this function.
    auto settings = std::make_shared<std::optional<ProtectedSettings>>();
    // Security and slot are passed as arguments, not captured: the closure dies at the end of this
    // statement, while the coroutine's frame keeps its parameters.
    auto reading = [](SecurityService &security, std::shared_ptr<std::optional<ProtectedSettings>> into) -> QCoro::Task<> {
        into->emplace(co_await security.loadProtectedSettings());
    }(security, settings);
    const WaitResult result = co_await waitAtMost(clock, AppLockGate::kReadLimit, std::move(reading));
    if (result.outcome == WaitOutcome::TimedOut)
        throw TimeoutError(QStringLiteral("The secure store did not answer within 5 s"));
    if (result.error)
        std::rethrow_exception(result.error);
    // Filled by now: neither a time-out nor an error was reported, so the reading ran to its end.
    co_return **settings;
}

// The app's windows that stand above or beside its main one: the popup
// stack (the active popup first), then every shown popup or dialog window.
QList<QPointer<QWidget>> popupsAndDialogs()
{
    // Guarded pointers, because closing one window may delete another in the list. The active
    // popup can be listed twice; setInert() skips it the second time as it is no longer visible.
    QList<QPointer<QWidget>> out;
    if (QWidget *active = QApplication::activePopupWidget())
        out.append(active);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && (top->windowType() == Qt::Popup || qobject_cast<QDialog *>(top)))
            out.append(top);
    }
    return out;
}

// Has no parent yet; sync() puts it into the gate's layout, which makes the gate its owner.
QWidget *checkingPage()
{
    auto *page = new PageBackground;
    page->setObjectName(QStringLiteral("app-lock-checking"));
    auto *box = new QVBoxLayout(page);
    box->setContentsMargins(16, 12, 16, 0);
    box->addWidget(new CompactActivityNotice(l10n::tr(QStringLiteral("Проверяем защиту приложения…"))), 0,
                   Qt::AlignHCenter | Qt::AlignTop);
    box->addStretch(1);
    return page;
}

} // namespace

// Covers the whole root from the start and begins the first check itself. The shell may be null;
// then there are no host events and no idle lock.
AppLockGate::AppLockGate(Deps deps, QWidget *root)
    : QWidget(root)
    , m_deps(std::move(deps))
    , m_root(root)
{
    setObjectName(QStringLiteral("AppLockGate"));
    setGeometry(root->rect());
    root->installEventFilter(this);
    // Must be set before the next call: the factory recognises the root by this property and would
    // decline it otherwise.
    root->setProperty(kCoveringGate, QVariant::fromValue<QObject *>(this));
    useCoveredRootInterface(root);
    // Children that already exist send no ChildAdded event any more, so they are watched here;
    // later ones are picked up in eventFilter().
    for (QObject *child : root->children())
        watchChild(child);
    connect(&m_deps.lifecycle, &AppLifecycle::stateChanged, this, &AppLockGate::onLifecycle);
    connect(&m_deps.security, &SecurityService::pinEnabledChanged, this, &AppLockGate::sync);
    if (m_deps.shell)
        connect(m_deps.shell, &WindowsShell::events, this, &AppLockGate::onHostEvent);
    m_idleTimer = m_deps.clock.repeating(kIdleTick, [this] { spawnDetached(checkIdle()); });
    sync();
    spawnDetached(initLockState());
}

AppLockGate::~AppLockGate()
{
    // Without a valid gate in the property the root's accessible interface falls back to its
    // ordinary children.
    m_root->removeEventFilter(this);
    m_root->setProperty(kCoveringGate, QVariant());
}

AppLockGate::Cover AppLockGate::cover() const
{
    // A re-check stays quiet when settings were read before, no PIN is known and nothing is
    // locked. During the first check or a retry m_settingsLoaded is false, so the page covers the
    // app until the answer is there.
    const bool quiet = m_checking && m_settingsLoaded && !m_deps.security.pinKnownSet() && !m_locked;
    if (m_checking && !quiet)
        return Cover::checking;
    // Tested before the lock, so a failed check shows the page with the retry button even if
    // m_locked is set.
    if (m_error)
        return Cover::error;
    return m_locked ? Cover::lock : Cover::none;
}

// Shown only once kNoticeDelay has passed, so a quick re-check leaves no flicker.
bool AppLockGate::quietNoticeShown() const
{
    return cover() == Cover::none && m_checking && m_noticeDue;
}

// Null while another page, or none, is shown; sync() relies on this to notice a missing lock
// screen.
LockScreen *AppLockGate::lockScreen() const { return qobject_cast<LockScreen *>(m_page); }

void AppLockGate::reportReady()
{
    if (m_deps.onReadyChanged)
        m_deps.onReadyChanged(!m_locked && !m_error);
}

// The first check and the retry. With a PIN set it always ends locked, whatever the time-out in
// minutes, since a fresh start has no time away to measure.
QCoro::Task<> AppLockGate::initLockState()
{
    QPointer<AppLockGate> self(this);
    m_checking = true;
    m_settingsLoaded = false;
    m_error = false;
    sync();
    try {
        std::optional<ProtectedSettings> settings;
        std::exception_ptr last;
        for (int attempt = 1; attempt <= 5 && !settings; ++attempt) {
            bool timedOut = false;
            try {
                settings = co_await readProtectedSettings(m_deps.security, m_deps.clock);
            } catch (const TimeoutError &) {
                timedOut = true;
                last = std::current_exception();
            } catch (...) {
                last = std::current_exception();
            }
            if (!self)
                co_return;
            // A result ends the loop through its condition. A time-out goes straight on to the
            // next attempt, as it has already used up the read limit, and may happen five times;
            // any other error gives up from the third attempt on.
            if (settings || timedOut)
                continue;
            if (attempt >= 3)
                break;
            co_await m_deps.clock.sleep(std::chrono::milliseconds(300));
            if (!self)
                co_return;
        }
        // Each attempt without a result has stored its exception, so there is one to rethrow.
        if (!settings)
            std::rethrow_exception(last);
        m_timeoutMinutes = settings->timeoutMinutes;
        m_secureScreen = settings->secureScreen;
        m_incognitoRecents = settings->incognitoRecents;
        m_locked = settings->hasPin;
        m_settingsLoaded = true;
        // Still part of the check: if this call throws, the gate ends in the error state.
        co_await m_deps.security.applyNotificationPrivacy(m_secureScreen || m_incognitoRecents || settings->hasPin);
    } catch (...) {
        if (!self)
            co_return;
        WindowsLog::write(QStringLiteral("AppLockGate init error: ") + errorText(std::current_exception()));
        // A failed check keeps the app covered and offers a retry; it never counts as unlocked.
        m_error = true;
    }
    if (!self)
        co_return;
    m_checking = false;
    sync();
    reportReady();
}

// Notes when the app lost the foreground and starts a re-check when it returns.
void AppLockGate::onLifecycle(LifecycleState now)
{
    const Duration at = m_deps.clock.monotonic();
    if (now == LifecycleState::resumed) {
        std::optional<Duration> since = m_awaySince;
        // Without having been hidden, the app is re-checked only after at least kInactiveRecheck
        // of inactivity, so a brief loss of focus costs nothing.
        if (!since && m_inactiveSince && at - *m_inactiveSince >= kInactiveRecheck)
            since = m_inactiveSince;
        m_awaySince.reset();
        m_inactiveSince.reset();
        if (since)
            spawnDetached(recheckLockOnResume(*since));
        return;
    }
    if (!m_inactiveSince)
        m_inactiveSince = at;
    // Time away counts from the first loss of focus: inactive at 100 s and hidden at 103 s gives
    // 100. Later events don't move either stamp, as both are set only when empty.
    if (now == LifecycleState::hidden && !m_awaySince)
        m_awaySince = m_inactiveSince;
    // On the way out; their failures change nothing.
    const bool locked = m_locked;
    // The flags go in as values taken now, so the coroutine needs no gate. Screen protection is
    // only switched on here; switching it off is left to recheckLockOnResume() and
    // applyUnlockedPrivacy().
    spawnDetached([](SecurityService &security, bool preview, bool protect, bool privacy) -> QCoro::Task<> {
        try {
            co_await security.applyPreviewHidden(preview);
            if (protect)
                co_await security.applyScreenProtection(true);
            co_await security.applyNotificationPrivacy(privacy);
        } catch (const std::exception &) {
        }
    }(m_deps.security, m_incognitoRecents || locked, m_secureScreen || locked,
      m_secureScreen || m_incognitoRecents || locked));
}

QCoro::Task<> AppLockGate::recheckLockOnResume(Duration since)
{
    // A running check decides by itself, and a locked app has nothing to find out.
    if (m_checking || m_locked)
        co_return;
    QPointer<AppLockGate> self(this);
    m_checking = true;
    m_error = false;
    m_noticeDue = false;
    // Only the quiet form of the check depends on this timer; with a known PIN the checking page
    // covers the app at once.
    m_noticeTimer = m_deps.clock.singleShot(kNoticeDelay, [this] {
        m_noticeDue = true;
        sync();
    });
    sync();
    // Without a PIN the app stays usable through the re-check: what waits
    // for a usable app (a link handed over as the window came back) goes on.
    if (m_deps.onReadyChanged && m_deps.security.pinKnownSet())
        m_deps.onReadyChanged(false);
    try {
        const ProtectedSettings settings = co_await readProtectedSettings(m_deps.security, m_deps.clock);
        if (!self)
            co_return;
        m_timeoutMinutes = settings.timeoutMinutes;
        m_secureScreen = settings.secureScreen;
        m_incognitoRecents = settings.incognitoRecents;
        // Whole minutes, rounded down: 4 min 59 s away counts as 4 and stays open with a time-out
        // of 5, while 5 min 0 s locks. A time-out of 0 locks on every re-check if there is a PIN.
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(m_deps.clock.monotonic() - since).count();
        m_locked = settings.hasPin && minutes >= m_timeoutMinutes;
        if (m_locked) {
            co_await m_deps.security.applyNotificationPrivacy(true);
        } else {
            // Not locked, so the stricter values set on the way out are replaced by what the
            // settings ask for. The three calls share one time limit, and only a reported error
            // leads to the error page.
            std::vector<QCoro::Task<>> calls;
            calls.push_back(m_deps.security.applyScreenProtection(m_secureScreen));
            calls.push_back(m_deps.security.applyPreviewHidden(m_incognitoRecents));
            calls.push_back(m_deps.security.applyNotificationPrivacy(m_secureScreen || m_incognitoRecents));
            const WaitResult result = co_await waitAtMost(m_deps.clock, kReadLimit, whenAll(std::move(calls)));
            if (result.error)
                std::rethrow_exception(result.error);
        }
    } catch (...) {
        if (!self)
            co_return;
        WindowsLog::write(QStringLiteral("App lock recheck failed: ") + errorText(std::current_exception()));
        // The lock state could not be settled, so the app is covered until a retry succeeds.
        m_error = true;
    }
    if (!self)
        co_return;
    m_checking = false;
    // Dropping the timer first keeps the notice from becoming due after the check has ended.
    m_noticeTimer.reset();
    m_noticeDue = false;
    sync();
    reportReady();
}

// Runs on each tick of the idle timer. The time-out is read anew, so a change in the settings
// takes effect without a restart.
QCoro::Task<> AppLockGate::checkIdle()
{
    if (m_locked || !m_deps.security.pinKnownSet())
        co_return;
    QPointer<AppLockGate> self(this);
    try {
        const int timeout = co_await m_deps.security.lockTimeoutMinutes();
        if (!self)
            co_return;
        m_timeoutMinutes = timeout;
        // Without a shell the idle time counts as 0, which can never reach the minimum of 60 s.
        const std::int64_t idle = m_deps.shell ? co_await m_deps.shell->idleSeconds() : 0;
        if (!self)
            co_return;
        // A time-out of 5 locks after 300 s without input; 0 locks after 60 s, not on the first
        // tick. lockNow() tests the state again, as it may have changed during the waits above.
        if (idle >= std::max<std::int64_t>(std::int64_t(m_timeoutMinutes) * 60, 60))
            lockNow();
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("App lock idle check failed: ") + QString::fromUtf8(error.what()));
    }
}

// These two lock at once, without regard to the time-out.
void AppLockGate::onHostEvent(const QString &name)
{
    if (name == QLatin1String("sessionLocked") || name == QLatin1String("powerSuspended"))
        lockNow();
}

// Locks from a known state only: with no PIN there would be nothing to unlock with, and a running
// check sets m_locked itself.
void AppLockGate::lockNow()
{
    if (m_locked || m_checking || !m_deps.security.pinKnownSet())
        return;
    // The cover stands before the asynchronous call starts, so a slow or failing answer doesn't
    // delay it.
    m_locked = true;
    sync();
    if (m_deps.onReadyChanged)
        m_deps.onReadyChanged(false);
    spawnDetached([](SecurityService &security) -> QCoro::Task<> {
        try {
            co_await security.applyNotificationPrivacy(true);
        } catch (const std::exception &) {
        }
    }(m_deps.security));
}

// Called by the lock screen. Clearing the stamps keeps time spent away before the unlock from
// locking the app again on the next return.
void AppLockGate::unlock()
{
    m_locked = false;
    m_awaySince.reset();
    m_inactiveSince.reset();
    // The lock screen that called this goes on the next turn, not inside
    // its own handler.
    QTimer::singleShot(0, this, [this] { sync(); });
    reportReady();
    // The lock had forced notification privacy on, and perhaps preview hiding and screen
    // protection; they go back to the user's settings.
    spawnDetached(applyUnlockedPrivacy());
}

// Both settings are read before either member changes, so a failed read leaves the old pair whole.
QCoro::Task<> AppLockGate::applyUnlockedPrivacy()
{
    QPointer<AppLockGate> self(this);
    try {
        const bool secure = co_await m_deps.security.secureScreenEnabled();
        if (!self)
            co_return;
        const bool incognito = co_await m_deps.security.incognitoRecentsEnabled();
        if (!self)
            co_return;
        m_secureScreen = secure;
        m_incognitoRecents = incognito;
        co_await m_deps.security.applyScreenProtection(secure);
        if (!self)
            co_return;
        co_await m_deps.security.applyPreviewHidden(incognito);
        if (!self)
            co_return;
        co_await m_deps.security.applyNotificationPrivacy(secure || incognito);
    } catch (const std::exception &) {
    }
}

// Brings the widget in line with the flags and may be called at any time: the page is rebuilt only
// on a change, while visibility, inertness, stacking and focus are set on every call.
void AppLockGate::sync()
{
    const Cover now = cover();
    const bool quiet = quietNoticeShown();
    // The last test catches a lock state whose page is not a lock screen, even if the cover looks
    // unchanged.
    if (now != m_shownCover || quiet != m_shownQuiet || (now == Cover::lock && !lockScreen())) {
        // Hidden now but deleted later, because sync() can run inside a click on this very page:
        // the retry button calls initLockState(), which gets here.
        if (m_page) {
            m_page->hide();
            m_page->deleteLater();
            m_page = nullptr;
            m_retry = nullptr;
        }
        // A widget takes no second layout while it has one, so the old one goes first.
        delete layout();
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        switch (now) {
        case Cover::checking:
            m_page = checkingPage();
            break;
        case Cover::lock:
            m_page = new LockScreen(m_deps.security, m_deps.clock, [this] { unlock(); });
            break;
        case Cover::error: {
            auto *page = new PageBackground;
            page->setObjectName(QStringLiteral("app-lock-error"));
            auto *column = new QWidget;
            auto *inner = new QVBoxLayout(column);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->setSpacing(0);
            // The warning glyph until the icon set carries its artwork: the lock.
            const VelminaIcon warning = VelminaIcons::hasArtwork(iconly(0xE94F)) ? iconly(0xE94F) : iconly(0xE939);
            inner->addWidget(themedIconLabel(warning, 36, [](const QWidget *w) { return VelminaColors::of(w).accent; }),
                             0, Qt::AlignHCenter);
            inner->addSpacing(20);
            inner->addWidget(centredLabel(l10n::tr(QStringLiteral("Не удалось проверить блокировку приложения")),
                                          [](const QWidget *w) {
                                              TextStyle style = themeOf(w).textTheme.bodyLarge.withSize(22).withWeight(400);
                                              style.families = familiesWithEmoji(displayFontFamilyOf(w));
                                              style.lineHeight = 1.2;
                                              style.color = VelminaColors::of(w).textMain;
                                              return style;
                                          }));
            inner->addSpacing(12);
            inner->addWidget(centredLabel(
                l10n::tr(QStringLiteral("Системное защищённое хранилище не ответило. Данные сохранены. Повторите проверку.")),
                [](const QWidget *w) {
                    TextStyle style = themeOf(w).textTheme.bodyMedium;
                    style.lineHeight = 1.4;
                    style.color = VelminaColors::of(w).textSec;
                    return style;
                }));
            inner->addSpacing(24);
            auto *retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")),
                                                  [this] { spawnDetached(initLockState()); }, hugeIcon(0xF130));
            retry->setObjectName(QStringLiteral("app-lock-retry"));
            inner->addWidget(retry, 0, Qt::AlignHCenter);
            m_retry = retry;
            auto *pageBox = new QVBoxLayout(page);
            pageBox->setContentsMargins(0, 0, 0, 0);
            pageBox->addWidget(new VelminaStatusLayout(column, 420, {24, 24, 24, 24}));
            m_page = page;
            break;
        }
        case Cover::none:
            // The quiet notice is a plain strip without a page background, so the app stays
            // visible beneath it.
            if (quiet) {
                auto *strip = new QWidget;
                strip->setObjectName(QStringLiteral("app-lock-quiet-notice"));
                auto *stripBox = new QVBoxLayout(strip);
                stripBox->setContentsMargins(16, 0, 16, 0);
                stripBox->addWidget(new CompactActivityNotice(l10n::tr(QStringLiteral("Проверяем защиту приложения…"))),
                                    0, Qt::AlignHCenter | Qt::AlignTop);
                stripBox->addStretch(1);
                m_page = strip;
            }
            break;
        }
        if (m_page)
            box->addWidget(m_page);
        m_shownCover = now;
        m_shownQuiet = quiet;
    }
    const bool covered = now != Cover::none;
    // The quiet notice lets the pointer through to the app.
    setAttribute(Qt::WA_TransparentForMouseEvents, !covered);
    setVisible(covered || quiet);
    // Repeated even when already covered, so children added since are disabled too.
    setInert(covered);
    if (isVisible())
        keepOnTop();
    // Focus comes last: disabling the widgets below may move it elsewhere. If the root isn't
    // visible yet, its Show event in eventFilter() does this instead.
    if (covered && m_page && m_root->isVisible())
        m_page->setFocus(Qt::OtherFocusReason);
}

// Disables the root's other children and stops their painting, or undoes exactly that. Repeated
// calls with true only add children that are still enabled.
void AppLockGate::setInert(bool inert)
{
    if (inert) {
        for (QObject *child : m_root->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            // Widgets the app had disabled itself are not recorded, so uncovering doesn't enable
            // them by mistake. Child windows are left out, as they don't lie under the gate.
            if (!widget || widget == this || widget->isWindow() || !widget->isEnabled())
                continue;
            widget->setEnabled(false);
            widget->setUpdatesEnabled(false);
            m_disabled.emplace_back(widget);
        }
        // Only on the step from open to covered; m_inert still holds the old value here.
        if (!m_inert) {
            // Popup menus and open combo lists are windows of their own
            // above the cover, and a system dialog of the app would stand
            // beside it.
            for (const QPointer<QWidget> &popup : popupsAndDialogs()) {
                // Closing an earlier entry may have deleted or hidden this one.
                if (!popup || !popup->isVisible())
                    continue;
                if (auto *dialog = qobject_cast<QDialog *>(popup.data()))
                    dialog->reject();
                else
                    popup->close();
            }
        }
    } else if (m_inert) {
        // Some of these may have been deleted while covered; their guarded pointers are null.
        for (const QPointer<QWidget> &widget : m_disabled)
            if (widget) {
                widget->setUpdatesEnabled(true);
                widget->setEnabled(true);
            }
        m_disabled.clear();
    }
    const bool changed = inert != m_inert;
    m_inert = inert;
    if (changed && QAccessible::isActive()) {
        // What assistive technology reads of the window changed.
        QAccessibleEvent reorder(m_root, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

void AppLockGate::keepOnTop()
{
    // The last child is painted on top. Raising only when needed avoids a new round of stacking
    // changes.
    const QObjectList &siblings = m_root->children();
    if (!siblings.isEmpty() && siblings.last() != this)
        raise();
}

// The gate itself is left out, so its own raise() doesn't come back through the filter.
void AppLockGate::watchChild(QObject *child)
{
    if (child != this && child->isWidgetType())
        child->installEventFilter(this);
}

// Only observes and passes each event on. Corrections wait for the next turn of the event loop,
// when the event that prompted them has been handled.
bool AppLockGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_root) {
        switch (event->type()) {
        case QEvent::Resize:
            // No layout manages the gate within the root, so it follows the root's size by hand.
            setGeometry(m_root->rect());
            break;
        case QEvent::ChildAdded: {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            watchChild(child);
            // Built after the cover came: below it, and inert once built.
            QPointer<AppLockGate> self(this);
            // ChildAdded arrives while the child is still under construction, too early to treat
            // it as a finished widget.
            QTimer::singleShot(0, this, [self] {
                if (self && self->isVisible()) {
                    self->keepOnTop();
                    if (self->m_inert)
                        self->setInert(true);
                }
            });
            break;
        }
        case QEvent::Show:
            // Catches up on the focus that sync() could not give while the root was hidden.
            if (m_page && cover() != Cover::none)
                m_page->setFocus(Qt::OtherFocusReason);
            break;
        default:
            break;
        }
    } else if (isVisible() && (event->type() == QEvent::ZOrderChange || event->type() == QEvent::Show)) {
        // A layer that raised itself goes back below the cover.
        QPointer<AppLockGate> self(this);
        // A child shown just now may also be enabled still, so a covered app is made inert again
        // along with the restacking.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible()) {
                self->keepOnTop();
                if (self->m_inert)
                    self->setInert(true);
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmina
