/*
 * Ties the main window, the tray icon, the shell and the stored "windows." preferences together.
 * initialize has to run first: it reads the zoom, connects the shell's events, then sets up the
 * window, routes the start arguments, and sets up the tray and autostart; unread counts and frame
 * colours that arrive earlier are ignored. Window events lead to the focus, save and close
 * handlers, and tray clicks use the same setters as the settings. m_windowVisible decides whether
 * the place is saved and the taskbar flashes, m_trayReady whether closing hides or quits, and
 * m_quitting makes quitting one-way. Asynchronous steps hold a QPointer and stop after a wait if
 * the service is gone.
 */
#include "services/windows_desktop_service.h"

#include "config/app_version.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "platform/windows_shell.h"
#include "utils/async.h"
#include "utils/json.h"
#include "utils/windows_log.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

const QString kZoom = QStringLiteral("windows.zoom");
const QString kBounds = QStringLiteral("windows.bounds");
const QString kMaximized = QStringLiteral("windows.maximized");
const QString kAutostart = QStringLiteral("windows.autostart");
const QString kStartHidden = QStringLiteral("windows.start_hidden");
const QString kCloseToTray = QStringLiteral("windows.close_to_tray");
const QString kBadge = QStringLiteral("windows.badge");
const QString kFlash = QStringLiteral("windows.flash");
const QString kTrayHintShown = QStringLiteral("windows.tray_hint_shown");

constexpr double kMinZoom = 0.8;
constexpr double kMaxZoom = 1.6;
const QString kProductTitle = QStringLiteral("Velmina для Windows");

// A NaN would pass through std::clamp unchanged, because every comparison with it is false, so
// non-finite values become 1.0 first. 2.0 gives 1.6 and 0.5 gives 0.8.
double clampZoom(double value) { return std::clamp(std::isfinite(value) ? value : 1.0, kMinZoom, kMaxZoom); }

} // namespace

WindowsDesktopService::WindowsDesktopService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

WindowsDesktopService::~WindowsDesktopService() = default;

bool WindowsDesktopService::detectPortable(const QString &environmentValue, const QString &programDir)
{
    if (environmentValue == QLatin1String("1"))
        return true;
    // An empty directory is ruled out because QDir takes it as the current directory, where an
    // unrelated portable.txt could be found.
    return !programDir.isEmpty() && QFileInfo::exists(QDir(programDir).filePath(QStringLiteral("portable.txt")));
}

// ---- preferences ----

bool WindowsDesktopService::flag(const QString &key, bool fallback) const
{
    // The fallback covers both a missing preferences object and a key that was not stored yet.
    return m_deps.preferences ? m_deps.preferences->getBool(key).value_or(fallback) : fallback;
}

void WindowsDesktopService::writeFlag(const QString &key, bool value)
{
    if (m_deps.preferences)
        m_deps.preferences->setBool(key, value);
}

// These five flags count as on until something else is stored, so a fresh profile starts with the
// system, hidden, and closes to the tray.
bool WindowsDesktopService::autostartEnabled() const { return flag(kAutostart, true); }
bool WindowsDesktopService::startHidden() const { return flag(kStartHidden, true); }
bool WindowsDesktopService::closeToTray() const { return flag(kCloseToTray, true); }
bool WindowsDesktopService::badgeEnabled() const { return flag(kBadge, true); }
bool WindowsDesktopService::flashEnabled() const { return flag(kFlash, true); }

// ---- start ----

QCoro::Task<> WindowsDesktopService::initialize(QStringList arguments)
{
    if (m_initialized)
        co_return;
    // Set before the rest runs, so a second call cannot connect the signals twice.
    m_initialized = true;
    if (m_deps.preferences) {
        if (!m_deps.preferences->isLoaded())
            m_deps.preferences->load();
        m_zoom = clampZoom(m_deps.preferences->getDouble(kZoom).value_or(1.0));
    }
    // A later start brings this window forward and passes its links on. They are routed without
    // atStart, so initialLink keeps what this process was started with.
    connect(&m_deps.shell, &WindowsShell::secondInstances, this, [this](const QStringList &later) {
        WindowsLog::write(QStringLiteral("A second start handed over %1 arguments").arg(later.size()));
        spawnDetached(showWindow());
        routeArguments(later);
    });
    // A session end only saves the window state. quitRequested goes straight to quit(), past the
    // quit guard.
    connect(&m_deps.shell, &WindowsShell::events, this, [this](const QString &name) {
        if (name == QLatin1String("sessionEnding"))
            spawnDetached(saveWindowState());
        else if (name == QLatin1String("quitRequested"))
            spawnDetached(quit());
    });
    // Both conditions are needed: a start without --autostart shows the window even when the
    // preference says hidden.
    const bool hidden = arguments.contains(QStringLiteral("--autostart")) && startHidden();
    setUpWindow(hidden);
    // hideToTray normally schedules the trim, but a hidden start does not pass through it, so the
    // first trim is scheduled here.
    if (!m_windowVisible)
        m_trimTimer = m_deps.clock.singleShot(60s, [this] { trimIfHidden(); });
    routeArguments(arguments, true);
    setUpTray();
    if (!m_deps.portable) {
        syncAutostart();
        // The shell is a parameter and not a capture: parameters are copied into the coroutine
        // frame, while captures would die with this temporary lambda at the first suspension.
        spawnDetached([](WindowsShell *shell) -> QCoro::Task<> {
            auto registering = shell->registerIntegration();
            co_await std::move(registering);
        }(&m_deps.shell));
    }
}

// Expects the form saveWindowState writes: four strings in the order left, top, width, height.
// Anything else, JSON numbers included, gives nullopt, and setUpWindow then centres a window of
// the default size.
std::optional<QRectF> WindowsDesktopService::acceptedBounds(const std::optional<Json> &stored,
                                                            const std::optional<QList<QRectF>> &displays)
{
    if (!stored || !stored->is_array() || stored->size() != 4)
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const Json &item = (*stored)[static_cast<std::size_t>(i)];
        if (!item.is_string())
            return std::nullopt;
        bool ok = false;
        values[i] = toQString(item.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    // The lower limits equal the minimum size set in setUpWindow. A stored width of 300 becomes
    // 480 before the displays are checked.
    const QRectF bounds(values[0], values[1], std::clamp(values[2], 480.0, 8000.0),
                        std::clamp(values[3], 560.0, 8000.0));
    // Without a display list the bounds are taken unchecked; an empty list refuses them, since the
    // loop finds no area.
    if (!displays)
        return bounds;
    for (const QRectF &area : *displays) {
        const QRectF overlap = bounds.intersected(area);
        // One display alone must show enough of the window to grab. On a 1920 by 1080 area at 0,0,
        // a window with left 1800 overlaps by 120 and is refused, while left 1700 overlaps by 220
        // and passes. A top of -8 is still accepted, -20 is not, as the upper edge would be out of
        // reach.
        if (overlap.width() >= 160 && overlap.height() >= 60 && bounds.top() >= area.top() - 8)
            return bounds;
    }
    return std::nullopt;
}

void WindowsDesktopService::setUpWindow(bool hidden)
{
    DesktopWindow &window = m_deps.window;
    connect(&window, &DesktopWindow::closeRequested, this, &WindowsDesktopService::requestClose);
    connect(&window, &DesktopWindow::geometryChanged, this, &WindowsDesktopService::scheduleSave);
    connect(&window, &DesktopWindow::restored, this, &WindowsDesktopService::changed);
    connect(&window, &DesktopWindow::minimized, this, &WindowsDesktopService::onFocusLost);
    connect(&window, &DesktopWindow::focusLost, this, &WindowsDesktopService::onFocusLost);
    connect(&window, &DesktopWindow::focusGained, this, &WindowsDesktopService::onFocusGained);
    // With interception on, closing arrives as closeRequested and requestClose decides what
    // happens. quit() turns it off again before it destroys the window.
    window.setCloseIntercepted(true);

    const std::optional<QRectF> bounds = acceptedBounds(
        m_deps.preferences ? m_deps.preferences->value(kBounds) : std::nullopt,
        m_deps.displays ? m_deps.displays->visibleAreas() : std::nullopt);
    const bool maximized = flag(kMaximized, false);
    window.prepare(WindowOptions{.size = bounds ? bounds->size() : QSizeF(1180, 760),
                                 .centered = !bounds,
                                 .minimumSize = QSizeF(480, 560),
                                 .title = l10n::tr(kProductTitle)});
    m_windowVisible = !hidden;
    if (bounds)
        window.setBounds(*bounds);
    if (hidden) {
        window.hide();
        return;
    }
    if (maximized)
        window.maximize();
    window.show();
    window.focus();
}

// ---- window events ----

void WindowsDesktopService::scheduleSave()
{
    // Moving or resizing reports many changes; each one puts a new 700 ms timer in place of the
    // stored one.
    m_saveTimer = m_deps.clock.singleShot(700ms, [this] { spawnDetached(saveWindowState()); });
}

void WindowsDesktopService::onFocusLost()
{
    m_windowFocused = false;
    Q_EMIT changed();
}

void WindowsDesktopService::onFocusGained()
{
    // Only the change from unfocused to focused counts; m_windowFocused starts as true, so a gain
    // before any loss does nothing.
    if (m_windowFocused)
        return;
    m_windowFocused = true;
    if (m_flashing) {
        m_flashing = false;
        spawnDetached(m_deps.shell.stopFlash());
    }
    const Duration now = m_deps.clock.monotonic();
    // Clears at most once in five seconds: after a clear at 10 s, a focus at 13 s does nothing and
    // one at 16 s clears again.
    if (!m_lastClear || now - *m_lastClear > Duration(5s)) {
        m_lastClear = now;
        if (m_deps.clearNotifications)
            m_deps.clearNotifications();
    }
    Q_EMIT changed();
}

void WindowsDesktopService::requestClose()
{
    if (m_quitting)
        return;
    // Without a working tray icon a hidden window could not be reopened from there, so closing
    // quits instead.
    if (closeToTray() && m_trayReady)
        spawnDetached(hideToTray());
    else
        spawnDetached(quitAsked());
}

QCoro::Task<> WindowsDesktopService::quitAsked()
{
    if (m_quitting)
        co_return;
    if (m_quitGuard) {
        // The guard may wait for an answer for a long time, and the service can be destroyed
        // meanwhile. If two questions overlap and both are answered yes, the m_quitting check in
        // quit() lets only the first through.
        QPointer<WindowsDesktopService> self(this);
        auto asking = m_quitGuard();
        const bool go = co_await std::move(asking);
        if (!self || !go)
            co_return;
    }
    co_await quit();
}

QCoro::Task<> WindowsDesktopService::saveWindowState()
{
    Preferences *prefs = m_deps.preferences;
    // A hidden window is not saved, which is why hideToTray saves before it clears
    // m_windowVisible.
    if (!prefs || !prefs->isLoaded() || !m_windowVisible)
        co_return;
    const DesktopWindow &window = m_deps.window;
    const bool maximized = window.isMaximized();
    prefs->setBool(kMaximized, maximized);
    // The maximised flag is stored by now, but the bounds of such a window are not its normal
    // place. Skipping them keeps the last normal bounds for the next start.
    if (maximized || window.isMinimized() || window.isFullScreen())
        co_return;
    const QRectF bounds = window.bounds();
    QStringList texts;
    // acceptedBounds reads the values back in this order. A width of 1180 is stored as "1180.0",
    // with a decimal point in any system language.
    for (const double value : {bounds.left(), bounds.top(), bounds.width(), bounds.height()})
        texts << QString::number(value, 'f', 1);
    prefs->setStringList(kBounds, texts);
}

// ---- show, hide, quit ----

QCoro::Task<> WindowsDesktopService::showWindow()
{
    QPointer<WindowsDesktopService> self(this);
    m_windowVisible = true;
    if (m_deps.window.isMinimized())
        m_deps.window.restore();
    m_deps.window.show();
    m_deps.window.focus();
    auto activate = m_deps.shell.activate();
    co_await std::move(activate);
    if (!self)
        co_return;
    // onFocusGained may already have stopped the flashing while activate was awaited. The flag is
    // cleared before the next wait so that the stop is not sent twice.
    if (m_flashing) {
        m_flashing = false;
        auto stop = m_deps.shell.stopFlash();
        co_await std::move(stop);
        if (!self)
            co_return;
    }
    spawnDetached(updateBadge(false));
    Q_EMIT changed();
}

QCoro::Task<> WindowsDesktopService::hideToTray()
{
    QPointer<WindowsDesktopService> self(this);
    auto save = saveWindowState();
    co_await std::move(save);
    if (!self)
        co_return;
    m_windowVisible = false;
    m_windowFocused = false;
    m_deps.window.hide();
    Q_EMIT changed();
    // The window may be shown again within these 20 seconds, so trimIfHidden checks its visibility
    // when the timer fires.
    m_trimTimer = m_deps.clock.singleShot(20s, [this] { trimIfHidden(); });
    Preferences *prefs = m_deps.preferences;
    // A missing value and a stored false both differ from true, so the hint is due in either case.
    // The flag is written before the callback runs.
    if (prefs && prefs->isLoaded() && prefs->getBool(kTrayHintShown) != true) {
        prefs->setBool(kTrayHintShown, true);
        if (m_onFirstHide)
            m_onFirstHide();
    }
}

void WindowsDesktopService::trimIfHidden()
{
    if (m_deps.window.isVisible())
        return;
    if (m_deps.clearImageCache)
        m_deps.clearImageCache();
    spawnDetached(m_deps.shell.trimMemory());
}

QCoro::Task<> WindowsDesktopService::quit()
{
    if (m_quitting)
        co_return;
    // Set before the first wait, so a close or a second quit that arrives during the save returns
    // at once.
    m_quitting = true;
    // A failed save must not keep the app from quitting, so its exception is dropped.
    try {
        auto save = saveWindowState();
        co_await std::move(save);
    } catch (...) {
    }
    if (m_deps.tray)
        m_deps.tray->remove();
    m_deps.window.setCloseIntercepted(false);
    // exitProcess is the fallback for when destroy reports that the window could not be destroyed.
    if (!m_deps.window.destroy() && m_deps.exitProcess)
        m_deps.exitProcess();
}

// ---- tray ----

QString WindowsDesktopService::trayTooltip() const
{
    if (m_unreadCount <= 0)
        return kProductTitle + QLatin1Char(' ') + appVersionAndBuild();
    return l10n::trFormat(QStringLiteral("{0} — непрочитанных чатов: {1}"), {kProductTitle, m_unreadCount});
}

// The keys must match those in onTrayItem. The check marks are read when the list is built, so a
// changed setting shows only after refreshTrayMenu sets a new menu. The autostart item is left out
// of a portable copy, where syncAutostart does nothing.
QList<TrayMenuItem> WindowsDesktopService::trayMenu() const
{
    QList<TrayMenuItem> items{TrayMenuItem{QStringLiteral("show"), l10n::tr(QStringLiteral("Открыть Velmina"))}, TrayMenuItem{}};
    if (!m_deps.portable)
        items.append(TrayMenuItem{QStringLiteral("autostart"), l10n::tr(QStringLiteral("Запускать вместе с Windows")), true,
                      autostartEnabled()});
    items.append(TrayMenuItem{QStringLiteral("tray"), l10n::tr(QStringLiteral("Сворачивать сюда при закрытии")), true, closeToTray()});
    items.append(TrayMenuItem{});
    items.append(TrayMenuItem{QStringLiteral("exit"), l10n::trAt(QStringLiteral("Выйти"), "tray")});
    return items;
}

static QString trayIconFor(int unread)
{
    return unread > 0 ? QStringLiteral(":/velmina/images/tray_icon_unread.svg")
                      : QStringLiteral(":/velmina/images/tray_icon.svg");
}

void WindowsDesktopService::setUpTray()
{
    TrayIcon *tray = m_deps.tray;
    if (!tray) {
        m_trayReady = false;
        return;
    }
    connect(tray, &TrayIcon::activated, this, [this] { spawnDetached(showWindow()); });
    connect(tray, &TrayIcon::menuItemClicked, this, &WindowsDesktopService::onTrayItem);
    // The chain stops at the first step that fails, and m_trayReady is true only when the icon,
    // tooltip and menu were all accepted.
    m_trayReady = tray->setIcon(trayIconFor(m_unreadCount)) && tray->setTooltip(trayTooltip())
               && tray->setMenu(trayMenu());
}

void WindowsDesktopService::onTrayItem(const QString &key)
{
    if (key == QLatin1String("show"))
        spawnDetached(showWindow());
    else if (key == QLatin1String("autostart"))
        setAutostart(!autostartEnabled());
    else if (key == QLatin1String("tray"))
        setCloseToTray(!closeToTray());
    else if (key == QLatin1String("exit"))
        spawnDetached(quitAsked());
}

void WindowsDesktopService::refreshTrayMenu()
{
    // Emitted even without a tray, because the setters rely on this call to announce their change.
    Q_EMIT changed();
    if (m_trayReady)
        m_deps.tray->setMenu(trayMenu());
}

QCoro::Task<> WindowsDesktopService::updateBadge(bool withIcon)
{
    QPointer<WindowsDesktopService> self(this);
    // With the badge switched off a count of 0 is sent, while the tray icon and tooltip keep
    // following the real count.
    auto badge = m_deps.shell.setBadge(badgeEnabled() ? m_unreadCount : 0);
    co_await std::move(badge);
    // m_trayReady also guarantees that the tray pointer is set. The lines below read m_unreadCount
    // after the wait, so they show the newest count.
    if (!self || !m_trayReady)
        co_return;
    if (withIcon)
        m_deps.tray->setIcon(trayIconFor(m_unreadCount));
    m_deps.tray->setTooltip(trayTooltip());
}

void WindowsDesktopService::setUnreadCount(int count)
{
    if (!m_initialized || count == m_unreadCount)
        return;
    // Worked out before the old count is overwritten. The icon has two looks only: 0 to 1 changes
    // it, 3 to 5 changes just the badge and the tooltip.
    const bool iconChanges = (count > 0) != (m_unreadCount > 0);
    m_unreadCount = count;
    spawnDetached(updateBadge(iconChanges));
}

void WindowsDesktopService::flashIfBackground()
{
    if (m_windowFocused || !flashEnabled() || !m_windowVisible)
        return;
    m_flashing = true;
    spawnDetached(m_deps.shell.flash());
}

// ---- settings ----

void WindowsDesktopService::setAutostart(bool on)
{
    // The flag has to be written first, because syncAutostart reads it back to choose between
    // enabling and disabling.
    writeFlag(kAutostart, on);
    syncAutostart();
    refreshTrayMenu();
}

void WindowsDesktopService::setStartHidden(bool on)
{
    writeFlag(kStartHidden, on);
    refreshTrayMenu();
}

void WindowsDesktopService::setCloseToTray(bool on)
{
    writeFlag(kCloseToTray, on);
    refreshTrayMenu();
}

void WindowsDesktopService::setShowBadge(bool on)
{
    writeFlag(kBadge, on);
    spawnDetached(updateBadge(false));
    refreshTrayMenu();
}

void WindowsDesktopService::setFlashTaskbar(bool on)
{
    writeFlag(kFlash, on);
    if (!on)
        spawnDetached(m_deps.shell.stopFlash());
    refreshTrayMenu();
}

void WindowsDesktopService::syncAutostart()
{
    if (!m_deps.autostart || m_deps.portable)
        return;
    // The entry passes --autostart, the argument initialize looks for when it decides on a hidden
    // start. As this also runs at each start of a non-portable copy, the entry follows the current
    // program path.
    m_deps.autostart->configure(QStringLiteral("Velmina"), m_deps.programPath, {QStringLiteral("--autostart")});
    if (autostartEnabled())
        m_deps.autostart->enable();
    else
        m_deps.autostart->disable();
}

void WindowsDesktopService::setZoom(double value)
{
    const double limited = clampZoom(value);
    // Compared after clamping, so asking for 2.0 while the zoom is already 1.6 stores and signals
    // nothing.
    if (std::abs(limited - m_zoom) < 0.001)
        return;
    m_zoom = limited;
    if (m_deps.preferences)
        m_deps.preferences->setDouble(kZoom, limited);
    Q_EMIT zoomChanged(m_zoom);
    Q_EMIT changed();
}

void WindowsDesktopService::syncWindowBrightness(bool dark)
{
    // m_darkFrame is empty at first and equals neither true nor false, so the first call after
    // initialize reaches the window.
    if (!m_initialized || m_darkFrame == dark)
        return;
    m_darkFrame = dark;
    m_deps.window.setDarkFrame(dark);
}

// ---- app links ----

void WindowsDesktopService::routeArguments(const QStringList &arguments, bool atStart)
{
    for (const QString &argument : arguments) {
        const QUrl url(argument.trimmed(), QUrl::StrictMode);
        // Plain arguments such as --autostart have no scheme and are skipped here. A path like
        // C:/x parses with the scheme "c" and is dropped by the check below.
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("velmina") && scheme != QLatin1String("https") && scheme != QLatin1String("http"))
            continue;
        // The link is kept here in addition to being queued or published below, so initialLink and
        // the pending list can both hold it.
        if (atStart && !m_initialLink)
            m_initialLink = url;
        if (m_linkListeners == 0)
            m_pendingLinks.append(url);
        else
            Q_EMIT appLink(url);
    }
}

QList<QUrl> WindowsDesktopService::takePendingLinks()
{
    return std::exchange(m_pendingLinks, {});
}

QMetaObject::Connection WindowsDesktopService::listenToAppLinks(QObject *context,
                                                                std::function<void(const QUrl &)> handler)
{
    // From the first listener on, routeArguments emits links instead of queuing them. Links queued
    // earlier are not replayed, so a new listener gets them through takePendingLinks.
    ++m_linkListeners;
    // When the last counted context is destroyed the count returns to 0 and new links are queued
    // again.
    if (context)
        connect(context, &QObject::destroyed, this, [this] { --m_linkListeners; });
    return connect(this, &WindowsDesktopService::appLink, context ? context : this, std::move(handler));
}

} // namespace velmina
