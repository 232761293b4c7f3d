// The location page over a scripted position source: each way the reading
// ends, the place's texts and links, sending, and a page closed while the
// reading runs; the page loading, located and denied, narrow and wide,
// light and dark.

#include "services/open_link.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat/location_picker_screen.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::saveScreenshot;

namespace {

// The fields are the script: a test sets them before the source is handed over. Left alone, it is
// enabled, permitted and answers at once with `fix`, so a case changes just what it is about.
class ScriptedPositions final : public PositionSource {
public:
    bool enabled = true;
    LocationPermission current = LocationPermission::granted;
    LocationPermission asked = LocationPermission::granted;
    // Empty lets the reading succeed; a kind makes currentPosition() throw a PositionError of that
    // kind.
    std::optional<PositionError::Kind> fails;
    bool hold = false;
    // Counts the calls of requestPermission(), which tells a permission that was asked for from
    // one merely read.
    int requests = 0;
    // Shared, so a test can copy the pointer before the source moves into a page and still open
    // the gate once page and source are gone.
    std::shared_ptr<Completion<bool>> released = std::make_shared<Completion<bool>>();
    GeoPosition fix{55.7558, 37.6173, 14.6};

    bool serviceEnabled() const override { return enabled; }
    LocationPermission permission() const override { return current; }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        ++requests;
        co_return asked;
    }
    QCoro::Task<GeoPosition> currentPosition() override
    {
        // What the reading answers is fixed when it starts: a page closed
        // while it is held takes this source with it.
        const std::optional<PositionError::Kind> failure = fails;
        const GeoPosition position = fix;
        if (hold) {
            // The coroutine's own copy keeps the gate alive while it is suspended. After the wait
            // the body uses the locals `failure` and `position` and no member, so it may resume
            // when the source no longer exists.
            const auto gate = released;
            auto waiting = gate->wait();
            co_await std::move(waiting);
        }
        // Thrown after the gate, so a held reading that is to fail stays pending until it is
        // released.
        if (failure)
            throw PositionError(*failure, "failed");
        co_return position;
    }
};

class RecordingLinks final : public UrlLauncher {
public:
    std::vector<QUrl> opened;
    bool launch(const QUrl &url, LaunchMode) override
    {
        // Keeps the address for the test and reports success, without starting a browser.
        opened.push_back(url);
        return true;
    }
};

// The system's answer as a task. The flag is a by-value parameter, so it is copied into the
// coroutine and depends on no caller's variable.
QCoro::Task<bool> allowed(bool answer) { co_return answer; }

} // namespace

// Each row scripts a source, runs determinePosition() to its end and compares the text, the denied
// flag and the number of permission requests. "service off" and "throws" fail with the denied flag
// off: a failed reading is not by itself a refused permission.
TEST(LocationPicker, EachWayTheReadingEnds)
{
    struct Case {
        const char *name;
        std::function<void(ScriptedPositions &)> script;
        bool windowsAllows;
        QString status;
        bool denied;
        int requests;
    };
    // The request count separates paths that end alike: "denied forever when asked" and "denied
    // forever" share a text, but the first asks once and the second not at all. "granted when
    // asked" leaves `asked` at its default, granted, so one request leads to a fix.
    const std::vector<Case> cases{
        {"fix", [](ScriptedPositions &) {}, true, QStringLiteral("Моё местоположение"), false, 0},
        {"service off", [](ScriptedPositions &s) { s.enabled = false; }, true, QStringLiteral("Службы геолокации отключены."),
         false, 0},
        {"denied", [](ScriptedPositions &s) { s.current = s.asked = LocationPermission::denied; }, true,
         QStringLiteral("Нет доступа к геолокации."), true, 1},
        {"granted when asked", [](ScriptedPositions &s) { s.current = LocationPermission::denied; }, true,
         QStringLiteral("Моё местоположение"), false, 1},
        {"denied forever when asked",
         [](ScriptedPositions &s) {
             s.current = LocationPermission::denied;
             s.asked = LocationPermission::deniedForever;
         },
         true, QStringLiteral("Доступ к геолокации запрещен навсегда."), true, 1},
        {"denied forever", [](ScriptedPositions &s) { s.current = LocationPermission::deniedForever; }, true,
         QStringLiteral("Доступ к геолокации запрещен навсегда."), true, 0},
        {"access error", [](ScriptedPositions &s) { s.fails = PositionError::Kind::access; }, true,
         QStringLiteral("Нет доступа к геолокации."), true, 0},
        {"throws", [](ScriptedPositions &s) { s.fails = PositionError::Kind::other; }, true,
         QStringLiteral("Ошибка при получении локации."), false, 0},
        {"windows refuses", [](ScriptedPositions &) {}, false, QStringLiteral("system says no"), true, 0},
    };
    for (const Case &c : cases) {
        ScriptedPositions source;
        c.script(source);
        const bool windows = c.windowsAllows;
        LocationPickerState state(source, [windows] { return allowed(windows); }, QStringLiteral("system says no"));
        // The state reads as loading before determinePosition() has been called, so a page has a
        // text to show from its first moment.
        EXPECT_EQ(state.status(), QStringLiteral("Определение местоположения..."));
        EXPECT_TRUE(state.loading());
        velmina::testing::runTask(state.determinePosition());
        EXPECT_EQ(state.status(), c.status) << c.name;
        EXPECT_EQ(state.permissionDenied(), c.denied) << c.name;
        EXPECT_FALSE(state.loading()) << c.name;
        EXPECT_EQ(source.requests, c.requests) << c.name;
        // A result must exist exactly when the row expects the text of a successful reading, which
        // is so in "fix" and "granted when asked".
        EXPECT_EQ(state.result().has_value(), c.status == QStringLiteral("Моё местоположение")) << c.name;
    }
}

TEST(LocationPicker, ThePlaceReadsAsCoordinatesAndAccuracy)
{
    // Five decimals, padded with zeros: 55.7558 reads as 55.75580.
    EXPECT_EQ(locationCoordinatesText(55.7558, 37.6173), QStringLiteral("55.75580, 37.61730"));
    // Rounded to the nearest metre: 14.6 gives 15, where cutting the fraction would give 14.
    EXPECT_EQ(locationAccuracyText(14.6), QStringLiteral("Точность около 15 м"));
    // The link carries the plain numbers, latitude first, without the zeros the text is padded
    // with.
    EXPECT_EQ(locationMapUrl(55.7558, 37.6173).toString(),
              QStringLiteral("https://www.google.com/maps/search/?api=1&query=55.7558,37.6173"));
}

namespace {

// A window with a navigator for the location page, plus what the page reports to. The clock is
// declared first and so is destroyed last, after the widgets under `root`.
struct PageScreen {
    FakeClock clock;
    QWidget root;
    Navigator *navigator;
    RecordingLinks links;
    int settingsOpened = 0;
    PageScreen(int width = 400, const QString &theme = QStringLiteral("light"))
    {
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(theme);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&root);
        box->addWidget(navigator);
        navigator->push(new QWidget); // the chat below
        root.resize(width, 760);
        root.show();
    }
    // Pushes the page over a source and waits for its reading to begin.
    LocationPickerScreen *open(std::unique_ptr<ScriptedPositions> source, std::optional<QVariant> *result = nullptr,
                               bool *closed = nullptr, bool windowsAllows = true)
    {
        // The page takes over the source, while `links` and the settings callback refer back to
        // this object, which must stay in place while the page is used.
        auto *page = new LocationPickerScreen(
            std::move(source), [windowsAllows] { return allowed(windowsAllows); }, links, [this] { ++settingsOpened; });
        // The lambda captures nothing and gets all it needs as parameters. Parameters are copied
        // into the coroutine; captures would sit in the temporary closure, which is gone after
        // this statement while the push is still awaited.
        spawnDetached([](Navigator *nav, QWidget *p, std::optional<QVariant> *out, bool *done) -> QCoro::Task<> {
            auto pushed = nav->push(p);
            std::optional<QVariant> value = co_await std::move(pushed);
            if (out)
                *out = value;
            // Set after the result, so a test that waits for `closed` can read the result at once.
            if (done)
                *done = true;
        }(navigator, page, result, closed));
        EXPECT_TRUE(processEventsUntil([&] { return page->isVisible(); }));
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        return page;
    }
};

} // namespace

// A sent place closes the page with a map, the back button closes it with nothing. `closed` is
// needed beside the result, as an empty result alone could also mean a page still open.
TEST(LocationPicker, SendingReturnsTheMapAndTheWayBackReturnsNothing)
{
    PageScreen screen;
    std::optional<QVariant> result;
    bool closed = false;
    LocationPickerScreen *page = screen.open(std::make_unique<ScriptedPositions>(), &result, &closed);
    ASSERT_TRUE(processEventsUntil([&] { return !page->state().loading(); }));
    EXPECT_TRUE(page->sendButton()->isEnabled());
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("location-coordinates"))->text(), QStringLiteral("55.75580, 37.61730"));
    QTest::mouseClick(page->placeButton(), Qt::LeftButton);
    ASSERT_EQ(screen.links.opened.size(), 1u);
    EXPECT_EQ(screen.links.opened[0].host(), QStringLiteral("www.google.com"));
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    // Fake time does not pass by itself, so the condition moves it 100 ms at every check and lets
    // a timed closing finish.
    ASSERT_TRUE(processEventsUntil([&] {
        screen.clock.advance(std::chrono::milliseconds(100));
        return closed;
    }));
    ASSERT_TRUE(result);
    const QVariantMap map = result->toMap();
    EXPECT_EQ(map.value(QStringLiteral("lat")).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("lng")).toDouble(), 37.6173);
    EXPECT_EQ(map.value(QStringLiteral("address")).toString(), QStringLiteral("Моё местоположение"));

    // Denied: the panel covers the place, send stays off, its action opens the settings.
    PageScreen denied;
    auto source = std::make_unique<ScriptedPositions>();
    // Both fields are needed: with `asked` left granted, the request would turn the denial into a
    // fix.
    source->current = source->asked = LocationPermission::denied;
    bool deniedClosed = false;
    std::optional<QVariant> deniedResult;
    LocationPickerScreen *deniedPage = denied.open(std::move(source), &deniedResult, &deniedClosed);
    ASSERT_TRUE(processEventsUntil([&] { return !deniedPage->state().loading(); }));
    EXPECT_FALSE(deniedPage->sendButton()->isEnabled());
    auto *panel = deniedPage->findChild<QWidget *>(QStringLiteral("location-permission-panel"));
    ASSERT_TRUE(panel && panel->isVisible());
    QTest::mouseClick(deniedPage->findChild<VelminaFilledButton *>(QStringLiteral("location-open-settings")), Qt::LeftButton);
    EXPECT_EQ(denied.settingsOpened, 1);
    QTest::mouseClick(deniedPage->findChild<QAbstractButton *>(QStringLiteral("location-back")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] {
        denied.clock.advance(std::chrono::milliseconds(100));
        return deniedClosed;
    }));
    EXPECT_FALSE(deniedResult);
}

// Nothing is compared at the end: the test passes if the reading can resume after its page was
// destroyed without touching anything of it.
TEST(LocationPicker, APageClosedWhileReadingTakesNothing)
{
    auto source = std::make_unique<ScriptedPositions>();
    source->hold = true;
    // Copied before the move below, which leaves `source` null.
    const auto gate = source->released;
    PageScreen screen;
    bool closed = false;
    LocationPickerScreen *page = screen.open(std::move(source), nullptr, &closed);
    EXPECT_TRUE(page->state().loading());
    screen.navigator->pop();
    ASSERT_TRUE(processEventsUntil([&] {
        screen.clock.advance(std::chrono::milliseconds(100));
        return closed;
    }));
    // A deletion asked for with deleteLater() is a posted event that processEvents() may leave
    // waiting. Delivering it here makes sure the page is gone before the gate opens; otherwise the
    // reading could answer into a living page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gate->complete(true); // the reading answers into a page that is gone
    QCoreApplication::processEvents();
    SUCCEED();
}

// Loading, located and denied, narrow and wide, light and dark.
TEST(LocationPicker, Screens)
{
    // Two widths by two themes, three pictures each, make twelve; the suffix keeps their names
    // apart, as in location_denied_1200_dark.
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(theme);
            {
                PageScreen screen(width, theme);
                auto held = std::make_unique<ScriptedPositions>();
                held->hold = true;
                const auto gate = held->released;
                screen.open(std::move(held));
                saveScreenshot(&screen.root, QStringLiteral("location_loading_") + suffix);
                // One page gives two pictures: loading while the gate is shut, located once it
                // opens.
                gate->complete(true);
                QCoreApplication::processEvents();
                saveScreenshot(&screen.root, QStringLiteral("location_located_") + suffix);
            }
            {
                PageScreen screen(width, theme);
                auto denied = std::make_unique<ScriptedPositions>();
                denied->current = denied->asked = LocationPermission::denied;
                LocationPickerScreen *page = screen.open(std::move(denied));
                ASSERT_TRUE(processEventsUntil([&] { return !page->state().loading(); }));
                saveScreenshot(&screen.root, QStringLiteral("location_denied_") + suffix);
            }
        }
}
