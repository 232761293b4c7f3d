/*
 * Finds the winter scope nearest to a widget, passes its changes on and answers whether effects
 * may move there. Preference changes and the scope's motionChanged both end in a follower's
 * callback, through a helper object that waits until the widget has a scope. winterAnimates reads
 * the current state at each call and stores nothing, so an answer kept by a caller can go stale
 * with the next change.
 */
#include "ui/winter/winter_theme_scope.h"

#include "config/performance_settings.h"
#include "theme/attached.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <tuple>

namespace velmina {

WinterThemeScope::WinterThemeScope(QWidget *host, Deps deps)
    : QObject(host)
    , m_deps(std::move(deps))
    , m_stills(m_deps.lifecycle)
{
    if (!m_deps.performance)
        return;
    // Only what decides where winter moves: the settings notify often.
    const auto motion = [performance = m_deps.performance] {
        return std::tuple(performance->isConstrained(), performance->batterySaverActive(), performance->effectiveMode());
    };
    // The mutable lambda carries the last tuple with it, starting from the values at connection
    // time, so a notification that leaves all three unchanged emits nothing.
    connect(m_deps.performance, &PerformanceSettings::changed, this, [this, motion, last = motion()]() mutable {
        if (motion() == last)
            return;
        last = motion();
        Q_EMIT motionChanged();
    });
}

WinterThemeScope *WinterThemeScope::nearest(const QWidget *widget) { return nearestAttached<WinterThemeScope>(widget); }

WinterThemePreferences *WinterThemeScope::of(const QWidget *widget)
{
    const WinterThemeScope *scope = nearest(widget);
    return scope ? &scope->preferences() : nullptr;
}

namespace {

// Connects a widget to its scope's preferences once it is shown in one.
class WinterFollower : public QObject {
public:
    WinterFollower(QWidget *widget, std::function<void()> onChange)
        : QObject(widget)
        , m_onChange(std::move(onChange))
    {
        widget->installEventFilter(this);
        // A widget not yet placed under a scope finds none here; the event filter then tries again
        // on Show or ParentChange.
        attach(widget);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once attached, no further lookup is made, so the signals are connected a single time and
        // later shows don't run the callback.
        if (!m_attached && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
            attach(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void attach(QWidget *widget)
    {
        WinterThemeScope *scope = WinterThemeScope::nearest(widget);
        if (!scope)
            return;
        m_attached = true;
        connect(&scope->preferences(), &WinterThemePreferences::changed, this, [this] { m_onChange(); });
        connect(scope, &WinterThemeScope::motionChanged, this, [this] { m_onChange(); });
        m_onChange();
    }

    std::function<void()> m_onChange;
    bool m_attached = false;
};

} // namespace

void WinterThemeScope::follow(QWidget *widget, std::function<void()> onChange)
{
    // The widget owns the follower as its QObject parent, which ends the connections with the
    // widget.
    new WinterFollower(widget, std::move(onChange));
}

void WinterThemeScope::addRoom(int delta)
{
    // The count is held at 0: with one room, a delta of -2 gives 0, not -1.
    m_rooms = std::max(0, m_rooms + delta);
    Q_EMIT roomsChanged();
}

bool winterAnimates(const QWidget *widget)
{
    const WinterThemeScope *scope = WinterThemeScope::nearest(widget);
    if (!scope)
        return false;
    const WinterThemePreferences &prefs = scope->preferences();
    if (!prefs.option(WinterSwitch::animateSnow))
        return false;
    // The platform's wish for stillness holds until the person sets the
    // animation themselves.
    if (!prefs.animateSnowSet() && scope->reduceMotion())
        return false;
    // With battery saving off the performance settings aren't asked at all; with it on, a scope
    // that has none keeps winter still.
    if (!prefs.option(WinterSwitch::saveBattery))
        return true;
    const PerformanceSettings *performance = scope->performance();
    return performance && !performance->isConstrained() && !performance->batterySaverActive()
        && performance->effectiveMode() != VelminaPerformanceMode::maximumOptimization;
}

} // namespace velmina
