#pragma once

// A window root with the theme, the winter preferences at a chosen local
// time and the winter scope over it, as the root view places them.

#include "config/preferences.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "state/winter/winter_theme_preferences.h"
#include "theme/theme_controller.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtWidgets/QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace velmina::testing {

// Frames only when the test hands them out.
class ManualFrames final : public FrameScheduler {
public:
    void requestFrame(std::function<void(Duration)> onFrame) override { m_pending.push_back(std::move(onFrame)); }
    int pending() const { return static_cast<int>(m_pending.size()); }
    void deliver(Duration stamp)
    {
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (auto &frame : pending)
            frame(stamp);
    }

private:
    std::vector<std::function<void(Duration)>> m_pending;
};

inline const QTimeZone kWinterZone = QTimeZone(3 * 3600);

inline std::int64_t winterMicros(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), kWinterZone).toMSecsSinceEpoch() * 1000;
}

class WinterWindow : public ::testing::Test {
protected:
    TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    FakeClock clock{winterMicros(2026, 12, 10)};
    ManualFrames frames;
    QWidget root;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<WinterThemePreferences> winter;
    std::unique_ptr<WinterClock> winterClock;

    void SetUp() override
    {
        prefs.load();
        theme = std::make_unique<ThemeController>(&root);
    }

    // What the window holds reads the preferences and the clock, which as
    // members would go before it: it goes first, newest first, the way
    // members do (a hat hidden with a closing window read freed preferences).
    ~WinterWindow() override
    {
        theme.reset();
        while (!root.children().isEmpty())
            delete root.children().last();
    }

    // The preferences made and loaded at the clock's time, the scope placed.
    WinterThemePreferences &startWinter(std::function<bool()> reduceMotion = {})
    {
        winter = std::make_unique<WinterThemePreferences>(
            WinterThemePreferences::Deps{.preferences = prefs, .clock = clock, .zone = kWinterZone});
        winter->init(nullptr, {});
        winterClock = std::make_unique<WinterClock>(WinterClock::Deps{.clock = clock, .frames = frames});
        new WinterThemeScope(&root, {.preferences = *winter, .clock = *winterClock, .reduceMotion = reduceMotion});
        return *winter;
    }

    void showRoot(QSize size)
    {
        root.resize(size);
        root.show();
        processEventsUntil([this] { return root.isVisible(); });
    }
};

} // namespace velmina::testing
