// The demonstrations: the toolkit's blocks read at chosen moments, the
// player on a fake clock (passes, pauses, rest, fades, what stops it), and
// the sheet a setting's play button opens, with its switch.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/feature_demo/demo_kit.h"
#include "ui/feature_demo/feature_demo_player.h"
#include "ui/feature_demo/feature_demo_scene.h"
#include "ui/navigator_test_window.h"
#include "ui/widgets/feature_demo.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

DemoKit kitAt(double t, double total = 9)
{
    VelminaColors colors = VelminaColors::of(nullptr);
    return DemoKit(t, total, colors, QColor(Qt::gray), false, {QStringLiteral("Sans")}, {QStringLiteral("Sans")});
}

TEST(DemoKitTiming, PhaseWindowAndPulseAtTheirEdges)
{
    struct Case {
        double t;
        double phase;  // phase(1, 2)
        double window; // window(1, 3)
        double pulse;  // pulse(5)
    };
    for (const Case &c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 0}, Case{1.5, 0.5, 1, 0}, Case{2, 1, 1, 0},
                          Case{3.25, 1, 0, 0}, Case{4.91, 1, 0, 0.5}, Case{5, 1, 0, 1}, Case{5.09, 1, 0, 0.5},
                          Case{5.18, 1, 0, 0}, Case{7, 1, 0, 0}}) {
        const DemoKit kit = kitAt(c.t);
        EXPECT_NEAR(kit.phase(1, 2), c.phase, 1e-9) << c.t;
        EXPECT_NEAR(kit.window(1, 3), c.window, 1e-9) << c.t;
        EXPECT_NEAR(kit.pulse(5), c.pulse, 1e-9) << c.t;
    }
}

TEST(DemoKitTiming, TypedTextNeverCutsAnEmojiAndIsEmptyAtItsStart)
{
    const QString text = QStringLiteral("Hi 👋🏽 ok");
    EXPECT_EQ(kitAt(1).typed(text, 1, 2), QString());
    EXPECT_EQ(kitAt(0).typed(text, 1, 2), QString());
    EXPECT_EQ(kitAt(2).typed(text, 1, 2), text);
    // Every moment gives whole characters: a waving hand with its skin tone
    // appears all at once.
    for (double t = 1; t <= 2; t += 0.01) {
        const QString shown = kitAt(t).typed(text, 1, 2);
        EXPECT_TRUE(text.startsWith(shown));
        EXPECT_TRUE(shown.size() <= 3 || shown.size() >= 7) << shown.toStdString();
    }
}

TEST(DemoKitPlacement, NothingAtZeroOpacityAndFullOpacityAboveOne)
{
    const DemoKit kit = kitAt(0);
    const DemoView child = kit.box({10, 10}, Qt::red, 0, QStringLiteral("thing"));
    EXPECT_TRUE(kit.place(child, {.left = 5, .top = 5, .opacity = 0}).isEmpty());
    EXPECT_TRUE(kit.place(child, {.left = 5, .top = 5, .opacity = -1}).isEmpty());
    const DemoView bright = kit.place(child, {.left = 5, .top = 7, .opacity = 3});
    ASSERT_EQ(bright.items.size(), 1);
    EXPECT_EQ(bright.items[0].opacity, 1);
    EXPECT_EQ(DemoView::placed(bright.items[0]), QRectF(5, 7, 10, 10));
    // From the right and the bottom, scaled about the centre.
    const DemoView corner = kit.place(child, {.right = 10, .bottom = 20, .scale = 2});
    EXPECT_EQ(DemoView::placed(corner.items[0]), QRectF(340 - 20 - 5, 300 - 30 - 5, 20, 20));
}

TEST(DemoKitFinger, FadesAtItsEndsAndPressesAtTaps)
{
    const QList<DemoFingerPoint> path{{1, 10, 10}, {2, 110, 10}, {3, 110, 10}};
    struct Case {
        double t;
        bool drawn;
        double opacity;
        double press;
    };
    for (const Case &c : {Case{0.9, false, 0, 0}, Case{1, true, 0, 0}, Case{2.34, true, 1, 0}, Case{2.5, true, 1, 1},
                          Case{2.66, true, 1, 0}, Case{3, true, 0, 0}, Case{3.1, false, 0, 0}}) {
        const DemoKit kit = kitAt(c.t);
        const DemoView finger = kit.finger(path, {}, {2.5});
        const DemoItem *item = finger.find(QStringLiteral("finger"));
        EXPECT_EQ(item != nullptr, c.drawn) << c.t;
        const DemoFingerState state = kit.fingerAt(path, {}, {2.5});
        EXPECT_NEAR(state.opacity, c.opacity, 1e-9) << c.t;
        EXPECT_NEAR(state.press, c.press, 1e-9) << c.t;
    }
    // Half-way along a segment in time is half-way in space (eased).
    EXPECT_NEAR(kitAt(1.5).fingerAt(path, {}, {}).position.x(), 60, 1e-9);
    // A hold presses in over 0.15 s and stays pressed.
    EXPECT_NEAR(kitAt(2.5).fingerAt(path, {{2.0, 2.8}}, {}).press, 1, 1e-9);
    const DemoItem *centred = kitAt(2.5).finger(path).find(QStringLiteral("finger"));
    EXPECT_EQ(DemoView::placed(*centred), QRectF(110 - 36, 10 - 36, 72, 72));
}

TEST(DemoKitFrame, SheetRisesFromBelowTheStage)
{
    const DemoKit kit = kitAt(0);
    const DemoView content = kit.box({10, 10}, Qt::red, 0);
    EXPECT_TRUE(kit.sheet(content, 0, 176).isEmpty());
    for (const double p : {0.5, 1.0}) {
        const DemoItem *sheet = kit.sheet(content, p, 176).find(QStringLiteral("sheet"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_NEAR(DemoView::placed(*sheet).top(), 300 - 176 * p, 1e-9) << p;
        EXPECT_NEAR(DemoView::placed(*sheet).height(), 176, 1e-9);
    }
}

TEST(DemoKitFrame, ScreenDrawsTheLastViewAboveOverAndTheBar)
{
    const DemoKit kit = kitAt(0);
    const DemoView first = kit.box({1, 1}, Qt::red, 0, QStringLiteral("first"));
    const DemoView last = kit.box({1, 1}, Qt::red, 0, QStringLiteral("last"));
    const DemoView over = kit.box({1, 1}, Qt::red, 0, QStringLiteral("over"));
    const DemoView frame = kit.screen(QStringLiteral("Подарки"), {first, last}, true, over);
    QStringList order;
    for (const DemoItem &item : frame.items)
        if (!item.role.isEmpty() && item.role != QStringLiteral("icon") && item.role != QStringLiteral("line"))
            order << item.role;
    EXPECT_EQ(order, (QStringList{QStringLiteral("background"), QStringLiteral("first"), QStringLiteral("app-bar"),
                                  QStringLiteral("text"), QStringLiteral("over"), QStringLiteral("last")}));
}

TEST(DemoKitFrame, SwitchButtonAndScrim)
{
    const DemoKit kit = kitAt(0);
    const DemoView half = kit.toggle(0.5);
    const DemoItem *knob = half.find(QStringLiteral("knob"));
    EXPECT_NEAR(knob->rect.center().x(), 19, 1e-9);
    const DemoView pressed = kit.primaryButton(QStringLiteral("Go"), 1);
    EXPECT_NEAR(DemoView::placed(*pressed.find(QStringLiteral("primary-button"))).width(), (340 - 28) * 0.95, 1e-6);
    EXPECT_TRUE(kit.scrim(0).isEmpty());
    EXPECT_NEAR(kit.scrim(1).find(QStringLiteral("scrim"))->opacity, 0.28, 1e-9);
}

// A scene that shows the moment it was built for.
DemoScene probeScene(int seconds = 6)
{
    return {.title = QStringLiteral("Проба"), .subtitle = QStringLiteral("Сцена"), .loopSeconds = seconds,
            .builder = [](const DemoKit &kit) {
                DemoView frame = kit.box(kDemoStage, kit.colors().bgBody, 0, QStringLiteral("background"));
                kit.text(QStringLiteral("Текст"), kit.style(14)).appendTo(frame, {20, 20});
                frame.items.back().value = kit.t();
                return frame;
            }};
}

class DemoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = showNavigatorTestWindow(clock, {400, 600}, QStringLiteral("light"));
        window.media->setReducedMotion(false);
    }
    FeatureDemoPlayer *show(std::optional<int> repeat, DemoScene scene = probeScene())
    {
        auto *player = new FeatureDemoPlayer(std::move(scene), {.clock = clock}, repeat, window.root.get());
        player->setGeometry(0, 0, 340, 303);
        player->show();
        QCoreApplication::processEvents();
        return player;
    }
    void advance(double seconds)
    {
        // In frame-sized steps, as the loop's timer fires.
        for (double left = seconds; left > 1e-9; left -= 0.016)
            clock.advance(std::chrono::microseconds(qint64(std::min(left, 0.016) * 1e6)));
    }
    FakeClock clock;
    NavigatorTestWindow window;
};

TEST_F(DemoPlayerTest, ReducedMotionRestsOnTheStillFrame)
{
    window.media->setReducedMotion(true);
    FeatureDemoPlayer *player = show(3);
    EXPECT_FALSE(player->isRunning());
    EXPECT_NEAR(player->value(), 0.62, 1e-9);
    EXPECT_NEAR(player->barShare(), 0.62, 1e-9);
    EXPECT_NEAR(player->seconds(), 0.62 * 6, 1e-9);
    advance(1);
    EXPECT_NEAR(player->value(), 0.62, 1e-9);
    saveScreenshot(player, QStringLiteral("feature_demo_player_resting"));
    // A click plays it: the person asked for the motion.
    QTest::mouseClick(player, Qt::LeftButton);
    EXPECT_TRUE(player->isRunning());
    advance(0.6);
    EXPECT_NEAR(player->value(), 0.72, 0.01);
}

TEST_F(DemoPlayerTest, ThreePassesThenRestAndATapPlaysThreeMore)
{
    FeatureDemoPlayer *player = show(3);
    EXPECT_TRUE(player->isRunning());
    advance(6 * 2.5);
    EXPECT_TRUE(player->isRunning());
    EXPECT_NEAR(player->value(), 0.5, 0.01);
    saveScreenshot(player, QStringLiteral("feature_demo_player_running"));
    advance(6 * 0.6);
    EXPECT_FALSE(player->isRunning());
    EXPECT_NEAR(player->value(), 0.62, 1e-9);
    int clicks = 0;
    QObject::connect(player, &QAbstractButton::clicked, player, [&] { ++clicks; });
    QTest::mouseClick(player, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(player->isRunning());
    // The pass in progress counts as the first: from 0.62, 2.38 loops.
    advance(6 * 2.3);
    EXPECT_TRUE(player->isRunning());
    advance(6 * 0.1);
    EXPECT_FALSE(player->isRunning());
    EXPECT_NEAR(player->value(), 0.62, 1e-9);
}

TEST_F(DemoPlayerTest, ATapFreezesTheFrameAndAnotherResumesItWithoutJumping)
{
    FeatureDemoPlayer *player = show(3);
    advance(2.0);
    QTest::mouseClick(player, Qt::LeftButton);
    EXPECT_FALSE(player->isRunning());
    const double frozen = player->value();
    EXPECT_NEAR(frozen, 2.0 / 6, 0.01);
    const double shown = player->frame().all(QStringLiteral("text")).front()->value;
    advance(60);
    EXPECT_EQ(player->value(), frozen);
    EXPECT_EQ(player->frame().all(QStringLiteral("text")).front()->value, shown);
    saveScreenshot(player, QStringLiteral("feature_demo_player_paused"));
    QTest::mouseClick(player, Qt::LeftButton);
    EXPECT_TRUE(player->isRunning());
    advance(0.5);
    EXPECT_NEAR(player->value(), frozen + 0.5 / 6, 0.01);
}

TEST_F(DemoPlayerTest, EndlessLoopKeepsGoing)
{
    FeatureDemoPlayer *player = show(std::nullopt);
    advance(6 * 10.25);
    EXPECT_TRUE(player->isRunning());
    EXPECT_NEAR(player->value(), 0.25, 0.01);
}

TEST_F(DemoPlayerTest, SeamFadeCoversTheStageAtBothEndsAndTheBarKeepsASliver)
{
    FeatureDemoPlayer *player = show(std::nullopt);
    EXPECT_NEAR(player->seamFade(), 1, 1e-9);
    EXPECT_NEAR(player->barShare(), 0.001, 1e-12);
    saveScreenshot(player, QStringLiteral("feature_demo_player_bar_0"));
    advance(1);
    EXPECT_EQ(player->seamFade(), 0);
    advance(4.9);
    EXPECT_GT(player->seamFade(), 0.5);
}

TEST_F(DemoPlayerTest, NoTimerWhileHidden)
{
    FeatureDemoPlayer *player = show(std::nullopt);
    EXPECT_TRUE(player->isRunning());
    player->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(player->isRunning());
    EXPECT_EQ(clock.pendingTimers(), 0);
    player->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(player->isRunning());
}

TEST_F(DemoPlayerTest, OneImageButtonForAssistiveTechnology)
{
    FeatureDemoPlayer *player = show(3);
    EXPECT_EQ(player->accessibleName(), QStringLiteral("Демонстрация: Проба. Сцена"));
    EXPECT_TRUE(player->findChildren<QWidget *>().isEmpty());
}

TEST(DemoPlayerText, TwiceTheTextSizeLeavesTheStageAlone)
{
    FakeClock clock;
    QList<QRectF> sizes;
    for (const double scale : {1.0, 2.0}) {
        NavigatorTestWindow window = showNavigatorTestWindow(clock, {400, 600}, QStringLiteral("light"), scale);
        auto *player = new FeatureDemoPlayer(probeScene(), {.clock = clock}, 3, window.root.get());
        sizes << player->frame().all(QStringLiteral("text")).front()->rect;
    }
    EXPECT_EQ(sizes[0], sizes[1]);
}

class DemoSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = showNavigatorTestWindow(clock, {400, 420}, QStringLiteral("light"));
        new FeatureDemoPlayers(window.root.get(), [this](FeatureDemo demo) -> QWidget * {
            return new FeatureDemoPlayer(featureDemoScene(demo), {.clock = clock});
        });
        anchor = new QWidget(window.navigator);
    }
    QWidget *sheet() const
    {
        OverlayLayer *layer = window.overlays->topLayer();
        return layer ? layer->findChild<QWidget *>(QStringLiteral("feature-demo-sheet")) : nullptr;
    }
    VelminaSwitch *control() const
    {
        return sheet() ? sheet()->findChild<VelminaSwitch *>(QStringLiteral("feature-demo-switch")) : nullptr;
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    FakeClock clock;
    NavigatorTestWindow window;
    QWidget *anchor = nullptr;
};

TEST_F(DemoSheetTest, TheSwitchRowOnlyWithBothReaderAndChange)
{
    struct Case {
        bool value, change, row;
    };
    for (const Case &c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                          Case{true, true, true}}) {
        showFeatureDemoSheet(anchor, FeatureDemo::readReceipts, c.value ? FeatureDemoValue([] { return true; }) : FeatureDemoValue(),
                             c.change ? FeatureDemoChange([](bool) {}) : FeatureDemoChange());
        settle();
        ASSERT_NE(sheet(), nullptr);
        EXPECT_EQ(control() != nullptr, c.row) << c.value << c.change;
        EXPECT_NE(sheet()->findChild<FeatureDemoPlayer *>(), nullptr);
        window.overlays->topLayer()->close();
        settle();
    }
}

TEST_F(DemoSheetTest, TheSwitchMovesOnlyOnceTheAwaitedChangeIsDone)
{
    bool setting = false;
    QList<bool> asked;
    showFeatureDemoSheet(anchor, FeatureDemo::readReceipts, [&] { return setting; },
                         [&](bool on) -> QCoro::Task<> {
                             asked << on;
                             co_await clock.sleep(std::chrono::seconds(1));
                             setting = on;
                         });
    settle();
    ASSERT_NE(control(), nullptr);
    saveScreenshot(window.root.get(), QStringLiteral("feature_demo_sheet_switch_short"));
    QTest::mouseClick(control(), Qt::LeftButton);
    settle();
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_FALSE(control()->value());
    clock.advance(std::chrono::seconds(1));
    settle();
    EXPECT_TRUE(control()->value());
    EXPECT_EQ(asked, QList<bool>{true});
}

TEST_F(DemoSheetTest, ClosingWhileTheChangeRunsIsHarmless)
{
    bool setting = false;
    showFeatureDemoSheet(anchor, FeatureDemo::readReceipts, [&] { return setting; },
                         [&](bool on) -> QCoro::Task<> {
                             co_await clock.sleep(std::chrono::seconds(1));
                             setting = on;
                         });
    settle();
    QTest::mouseClick(control(), Qt::LeftButton);
    window.overlays->topLayer()->close();
    settle();
    clock.advance(std::chrono::seconds(2));
    settle();
    EXPECT_TRUE(setting);
}

TEST_F(DemoSheetTest, AtMostMostOfAShortWindowAndScrolling)
{
    showFeatureDemoSheet(anchor, FeatureDemo::readReceipts);
    settle();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_LE(sheet()->height(), int(420 * 0.92) + 1);
    EXPECT_NE(sheet()->findChild<QScrollArea *>(QStringLiteral("feature-demo-scroll")), nullptr);
    for (const bool dark : {false, true}) {
        window.themes->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        settle();
        saveScreenshot(window.root.get(), QStringLiteral("feature_demo_sheet_short_%1").arg(dark ? u"dark" : u"light"));
    }
}

} // namespace
