#pragma once

// Hands the winter preferences, the winter clock and the performance
// settings to a widget tree, and decides where winter may move.

#include "state/winter/winter_theme_preferences.h"
#include "ui/winter/winter_stills.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>

class QWidget;

namespace velmina {

class AppLifecycle;
class PerformanceSettings;
class WinterBackup;
class WinterClock;
class WinterGame;

class WinterThemeScope : public QObject {
    Q_OBJECT
public:
    struct Deps {
        WinterThemePreferences &preferences;
        WinterClock &clock;
        PerformanceSettings *performance = nullptr;
        // Whether the platform asks for no animations.
        std::function<bool()> reduceMotion = {};
        // The window's: the stills record again after the background.
        AppLifecycle *lifecycle = nullptr;
        // The winter games (their rewards unlock hats and garlands) and the
        // backup hooks the winter screens call; none in most tests.
        WinterGame *game = nullptr;
        WinterBackup *backup = nullptr;
        // The signed-in account's id, empty when signed out.
        std::function<QString()> accountId = {};
        // The winter settings page, which lies above this layer; the named
        // stand-in opens without it.
        std::function<QWidget *()> buildSettings = {};
    };
    WinterThemeScope(QWidget *host, Deps deps);

    static WinterThemeScope *nearest(const QWidget *widget);
    // The preferences of the nearest scope; none outside one (nothing
    // winter shows there).
    static WinterThemePreferences *of(const QWidget *widget);
    // Calls `onChange` whenever the preferences of the widget's scope or its
    // performance settings (which decide where winter may move) change,
    // from the first time the widget is shown inside one (and then at once).
    static void follow(QWidget *widget, std::function<void()> onChange);

    WinterThemePreferences &preferences() const { return m_deps.preferences; }
    WinterClock &clock() const { return m_deps.clock; }
    PerformanceSettings *performance() const { return m_deps.performance; }
    bool reduceMotion() const { return m_deps.reduceMotion && m_deps.reduceMotion(); }
    WinterGame *game() const { return m_deps.game; }
    WinterBackup *backup() const { return m_deps.backup; }
    QString accountId() const { return m_deps.accountId ? m_deps.accountId() : QString(); }
    QWidget *buildSettings() const { return m_deps.buildSettings ? m_deps.buildSettings() : nullptr; }

    // The cache of the pictures that never move, shared by every still.
    WinterStills &stills() { return m_stills; }

    // Indoor pages now shown (the snow fades out over them).
    int rooms() const { return m_rooms; }
    void addRoom(int delta);

Q_SIGNALS:
    void roomsChanged();
    // The performance settings changed: whether winter moves may differ.
    void motionChanged();

private:
    Deps m_deps;
    WinterStills m_stills;
    int m_rooms = 0;
};

// Whether winter effects may move at this place of the tree.
bool winterAnimates(const QWidget *widget);

} // namespace velmina
