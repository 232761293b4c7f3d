// The winter look over a window: when snow falls and moves, the flakes'
// count and colour, the header garland, the title's hat, the appearance
// card, the palettes, and the screens of all of them.

#include "winter_fixture.h"

#include "config/performance_settings.h"
#include "theme/app_color_palette.h"
#include "theme/winter_app_palette.h"
#include "ui/chat_look/custom_chat_background.h"
#include "ui/chat_look/pattern_wallpaper.h"
#include "ui/glass/ambient_background.h"
#include "ui/glass/glass_surface.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/settings/winter_appearance_card.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_brand_hat.h"
#include "ui/winter/winter_header_garland.h"
#include "ui/winter/sprite_layer.h"
#include "ui/winter/winter_snowfall.h"
#include "ui/bubbles/video_viewer_screen.h"
#include "ui/call_history/call_rows_view.h"
#include "ui/calls/call_controls.h"
#include "ui/new_chat/create_chat_screen.h"
#include "ui/chats/winter_announcement.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/winter/winter_indoor.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

// The counts come out of one rule: the window's area as a share of a 390 by 844 one, held between
// bounds, times a base for the snow setting, times the density, then rounded. The rows of the
// table pin each part of it separately, so a change to one part fails its own row.
TEST(WinterSnow, FlakeCountFollowsTheAreaWithinItsBounds)
{
    struct Case {
        QSizeF size;
        WinterSnow snow;
        double density;
        int flakes;
    };
    // The table gives the bases away: light is 30 at an area of 1, storm is 286 / 2.2 = 130, and
    // more is 154 / 2.2 = 70. A 1920 by 1080 window is 6.3 times the 390 by 844 one, so without
    // the upper bound it would get 441 flakes instead of 154. For 200 by 200 the share is 0.1215,
    // and 70 * 0.1215 = 8.5 rounds up to 9.
    const Case cases[] = {
        {{390, 844}, WinterSnow::light, 1.0, 30},
        {{390, 844}, WinterSnow::storm, 2.2, 286},
        {{1920, 1080}, WinterSnow::more, 1.0, 154}, // area held at 2.2
        {{40, 40}, WinterSnow::light, 1.0, 4},      // a tenth of 30 is 3; at least 4
        {{200, 200}, WinterSnow::more, 1.0, 9},     // an area of 0.12: 8.5 flakes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size.width());
        EXPECT_EQ(snowFlakeCount(c.size, c.snow, c.density), c.flakes);
    }
    // A window with no width gets no flakes at all, even though the count for a tiny window never
    // drops below 4 in the table above.
    EXPECT_TRUE(snowFrame({0, 300}, 1, WinterSnow::light, WinterFlake::mixed, WinterWind::breeze, true, 1)
                    .fragments.empty());
}

TEST(WinterSnow, FlakesTakeTheThemesColourAndFadeAtTheEdges)
{
    // A crystal's arm is opaque: the flake colour itself.
    EXPECT_EQ(winterFlakeAtlas(true).toImage().pixel(54, 10), 0xFFF2FAFFu);
    // The same atlas pixel is read in both themes, so only the colour can differ. It lies 18 px
    // into the crystal's cell, which starts at x = 36, as the check of sourceLeft below shows.
    EXPECT_EQ(winterFlakeAtlas(false).toImage().pixel(54, 10), 0xFF6E93ABu);
    EXPECT_EQ(snowFrame({390, 844}, 0, WinterSnow::light, WinterFlake::soft, WinterWind::calm, true, 1).color,
              0xFFF2FAFFu);
    // This frame is taken for the light theme, with snow light enough that the number of fragments
    // is the 30 known from the count test.
    const SnowFrame frame =
        snowFrame({390, 844}, 3.0, WinterSnow::light, WinterFlake::mixed, WinterWind::calm, false, 1);
    // An ASSERT, because the loop and the reads of fragments 0 and 1 below mean nothing, or go out
    // of bounds, on a shorter list.
    ASSERT_EQ(frame.fragments.size(), 30u);
    for (const auto &f : frame.fragments) {
        EXPECT_LE(f.opacity, 0.52 + 1e-9);
        // A flake may travel 20 px past the top and the bottom, so the lower limit is 844 + 20 =
        // 864. There it must be fully transparent, or it would pop in and out when it wraps. The
        // 1e-9 takes in flakes lying exactly on a limit in spite of floating point error.
        if (f.y < -20 + 1e-9 || f.y > 864 - 1e-9) {
            EXPECT_DOUBLE_EQ(f.opacity, 0);
        }
    }
    // Flake 0 is a crystal of the mixed snow; flake 1 a soft one.
    EXPECT_EQ(frame.fragments[0].sourceLeft, 36);
    EXPECT_EQ(frame.fragments[1].sourceLeft, 0);
}

// The window of the fixture starts on December 10, 2026, within the season, so a test that only
// calls startWinter() has the look on. Tests that need another date set the clock before that
// call.
class WinterLook : public WinterWindow {
protected:
    // The announcement at the top of a column, as the chat list holds it,
    // in the window shown at the size.
    WinterAnnouncement *showAnnouncement(QSize size, std::function<void()> onSettings = {})
    {
        // The layout is made on the root and takes the card in, which makes the root its parent.
        // The fixture's destructor then deletes the card with the other children, so tests only
        // borrow the pointer returned here.
        auto *column = new QVBoxLayout(&root);
        auto *card = new WinterAnnouncement(std::move(onSettings));
        column->addWidget(card);
        column->addStretch();
        showRoot(size);
        return card;
    }
};

// Walks the snowfall through its states in one run: outdoors, indoors, in a call over an indoor
// page, and outdoors again. The steps build on each other, since the room count and the options
// carry over from one to the next.
TEST_F(WinterLook, SnowfallFollowsTheSeasonTheRoomsAndTheCall)
{
    bool inCall = false;
    startWinter();
    // The hook reads a plain local variable, and setting that notifies nobody. Each change of
    // inCall below is therefore followed by a change of a preference or of the room count before
    // the snow is checked.
    auto *snow = new WinterSnowfall(&root, false, {.inCall = [&inCall] { return inCall; }});
    showRoot({400, 800});
    EXPECT_TRUE(snow->snowing());
    EXPECT_TRUE(snow->isVisible());
    EXPECT_TRUE(snow->moving());
    EXPECT_EQ(snow->geometry(), root.rect());
    // The snowfall covers the whole root, so without this attribute it would swallow every click
    // meant for the page below.
    EXPECT_TRUE(snow->testAttribute(Qt::WA_TransparentForMouseEvents));

    auto *scope = WinterThemeScope::nearest(&root);
    scope->addRoom(1);
    EXPECT_TRUE(snow->fading()) << "indoors the snow fades out";
    EXPECT_FALSE(snow->moving());
    // The fade runs on the fake clock, so a jump by its full length ends it without any waiting.
    // Until then the snow is still a visible widget, only no longer moving.
    clock.advance(WinterSnowfall::kFade);
    EXPECT_FALSE(snow->isVisible()) << "indoors";
    inCall = true;
    winter->setSnow(WinterSnow::storm);
    EXPECT_TRUE(snow->isVisible()) << "a call keeps the snow over an indoor page";
    // The setting is storm by now, but during a call light snow is shown. The chosen storm is kept
    // and comes back at the end of the call, as checked further down.
    EXPECT_EQ(snow->shownSnow(), WinterSnow::light);
    winter->setOption(WinterSwitch::calls, false);
    EXPECT_FALSE(snow->snowing());
    inCall = false;
    // The room is given back before the calls option returns, so the count is 0 again and the snow
    // belongs to the open window rather than to a call.
    scope->addRoom(-1);
    winter->setOption(WinterSwitch::calls, true);
    EXPECT_EQ(snow->shownSnow(), WinterSnow::storm);
    clock.advance(WinterSnowfall::kFade);
    EXPECT_DOUBLE_EQ(snow->opacity(), 1);

    winter->setActive(false);
    // No clock time passes between the two lines: switching the look off hides the snow at once,
    // while entering a room fades it.
    EXPECT_FALSE(snow->isVisible());
    EXPECT_FALSE(winterClock->ticking()) << "nothing listens to the clock";
}

// Asks winterAnimates() directly, with no widget involved, as the system's wish, the person's
// switch and the battery option change. The scope holds the reduceMotion function rather than its
// result, so flipping the local variable is enough to change the answer.
TEST_F(WinterLook, AnimationFollowsTheSwitchTheSystemAndTheBatterySaving)
{
    bool reduce = true;
    startWinter([&reduce] { return reduce; });
    EXPECT_FALSE(winterAnimates(&root)) << "the system asks for stillness and the person never chose";
    // Animation is on by default, yet the default does not count as a choice. Going off and on
    // again ends at the same value but leaves it chosen, and from then on it outweighs the
    // system's wish.
    winter->setOption(WinterSwitch::animateSnow, false);
    winter->setOption(WinterSwitch::animateSnow, true);
    EXPECT_TRUE(winterAnimates(&root)) << "the person's own choice wins";
    winter->setOption(WinterSwitch::saveBattery, true);
    EXPECT_FALSE(winterAnimates(&root)) << "saving battery without performance settings stands still";
    reduce = false;
    winter->setOption(WinterSwitch::animateSnow, false);
    EXPECT_FALSE(winterAnimates(&root));
}

// Separates two things that sound alike: the saver of the performance settings, which stops the
// snow by itself, and the winter option saveBattery, which extends the stop to the garlands. The
// option only has this effect while the saver is active, as the last step shows.
TEST_F(WinterLook, TheBatterySaverStillsTheSnowAndTheSavingOptionTheGarlandsToo)
{
    PerformanceSettings performance;
    performance.setMode(VelminaPerformanceMode::balanced);
    // startWinter() has no way to pass performance settings, so its steps are repeated here with
    // them. The order matters: the scope takes references to the preferences and the winter clock,
    // so both must exist before it.
    winter = std::make_unique<WinterThemePreferences>(
        WinterThemePreferences::Deps{.preferences = prefs, .clock = clock, .zone = kWinterZone});
    winter->init(nullptr, {});
    winterClock = std::make_unique<WinterClock>(WinterClock::Deps{.clock = clock, .frames = frames});
    new WinterThemeScope(&root, {.preferences = *winter, .clock = *winterClock, .performance = &performance});
    auto *column = new QVBoxLayout(&root);
    auto *garland = new WinterHeaderGarland(20);
    column->addWidget(garland);
    column->addStretch();
    auto *snow = new WinterSnowfall(&root);
    showRoot({400, 600});
    ASSERT_TRUE(snow->moving());
    ASSERT_TRUE(garland->moving());

    // "Беречь заряд" off: the garlands move on, the snow stands still.
    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(15, false);
    // The saver needs more than being enabled, so the test makes sure it is really active.
    // Otherwise the checks after it would say nothing about saving.
    ASSERT_TRUE(performance.batterySaverActive());
    EXPECT_FALSE(snow->moving());
    // Standing still is not the same as being gone: the flakes stay on screen, and only their
    // movement ends.
    EXPECT_TRUE(snow->snowing());
    EXPECT_TRUE(garland->moving());
    // "Беречь заряд" on: both stand still.
    winter->setOption(WinterSwitch::saveBattery, true);
    EXPECT_FALSE(winterAnimates(&root));
    EXPECT_FALSE(garland->moving());
    EXPECT_FALSE(snow->moving());
    EXPECT_FALSE(winterClock->ticking()) << "nothing moves, so no timer";
    // The saveBattery option stays on here. Both move again only because the saver itself is no
    // longer active.
    performance.setBatterySaverEnabled(false);
    EXPECT_TRUE(garland->moving());
    EXPECT_TRUE(snow->moving());
}

// Two garlands hang in one window so that each option can be seen to reach the one and not the
// other. The last argument of the second makes it a call strip, which follows the general garlands
// option but not the one for headers.
TEST_F(WinterLook, HeaderGarlandShowsByItsOptionsAndBlinksOnlyWhenMoving)
{
    startWinter();
    auto *column = new QVBoxLayout(&root);
    auto *header = new WinterHeaderGarland(20);
    auto *call = new WinterHeaderGarland(26, false, true);
    column->addWidget(header);
    column->addWidget(call);
    showRoot({400, 200});
    EXPECT_TRUE(header->isActive());
    EXPECT_EQ(header->height(), 20);
    EXPECT_TRUE(header->moving());
    winter->setOption(WinterSwitch::headerGarlands, false);
    EXPECT_FALSE(header->isActive());
    EXPECT_TRUE(call->isActive()) << "the call strip ignores the headers option";
    winter->setGarlandMotion(WinterGarlandMotion::steady);
    // Still active and lit, but with no subscription to the winter clock, so it costs no timer.
    EXPECT_FALSE(call->moving()) << "a steady garland takes no beat";
    winter->setOption(WinterSwitch::garlands, false);
    EXPECT_FALSE(call->isActive());
    // A garland that is off gives up its height, so the column closes the gap instead of keeping
    // an empty strip.
    EXPECT_EQ(call->height(), 0);
}

// Checks the hat against the title's own font metrics instead of fixed pixels, so the test holds
// with whatever font the machine provides.
TEST_F(WinterLook, HatSitsOverTheMiddleOfTheFirstLetterAndGrowsWithTheText)
{
    startWinter();
    auto *title = new QLabel(QStringLiteral("Velmina"), &root);
    QFont font = title->font();
    font.setPixelSize(20);
    title->setFont(font);
    title->setGeometry(24, 30, 200, 30);
    auto *hat = new WinterBrandHat(title);
    showRoot({400, 100});
    ASSERT_TRUE(hat->isActive());
    EXPECT_TRUE(hat->isVisible());
    const QFontMetricsF metrics(font);
    const double letter = metrics.horizontalAdvance(QStringLiteral("В"));
    EXPECT_NEAR(hat->anchorInTitle().x(), letter / 2, 1e-9);
    // A QLabel centres its text vertically by default, so in a label 30 px high the text starts at
    // (30 - height) / 2 and its baseline lies one ascent lower. The hat sits 0.655 of the font
    // size above that, which is 13.1 px at 20 px.
    const double baseline = (30 - metrics.height()) / 2 + metrics.ascent();
    EXPECT_NEAR(hat->anchorInTitle().y(), baseline - 0.655 * 20, 1e-9);
    const double width = hat->hatBoxInTitle().width();
    EXPECT_NEAR(width, 1.42 * letter, 1e-9);

    // Only the title's font is changed. The hat has to notice that by itself, as nobody calls it.
    font.setPixelSize(30);
    title->setFont(font);
    EXPECT_NEAR(hat->hatBoxInTitle().width(), 1.42 * QFontMetricsF(font).horizontalAdvance(QStringLiteral("В")), 1e-9);
    // The text grows by 1.5, from 20 to 30 px. The check asks for just 1.3, as the advance of a
    // letter need not scale exactly with the font size.
    EXPECT_GT(hat->hatBoxInTitle().width(), width * 1.3);

    winter->setOption(WinterSwitch::hat, false);
    EXPECT_FALSE(hat->isVisible());
}

TEST_F(WinterLook, CardInNovemberTurnsTheLookOnEarly)
{
    // Must come before startWinter(), which loads the preferences at the clock's time. On November
    // 12 the season has not begun, so the look starts out off.
    clock.setWallMicros(winterMicros(2026, 11, 12));
    startWinter();
    auto *column = new QVBoxLayout(&root);
    auto *card = new WinterAppearanceCard;
    column->addWidget(card);
    column->addStretch();
    showRoot({400, 400});
    card->refresh(); // as the appearance page does when it shows
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->masterRow()->subtitle(), QStringLiteral("Включится само 1 декабря, можно и раньше"));
    EXPECT_FALSE(card->masterSwitch()->value());
    // The click lands on the row, 100 px from its left edge, and still turns the look on: the row
    // as a whole acts as the button, not just the switch in it.
    QTest::mouseClick(card->masterRow(), Qt::LeftButton, {}, QPoint(100, card->masterRow()->height() / 2));
    EXPECT_TRUE(winter->active());
    EXPECT_EQ(card->masterRow()->subtitle(), QStringLiteral("Включено заранее"));
    EXPECT_TRUE(card->masterSwitch()->value());
    // The other way in: the switch itself turns the look off again, going through the same
    // preference as the row.
    card->masterSwitch()->toggle();
    EXPECT_FALSE(winter->active());
}

// The two backgrounds take the pattern by different routes. The default one can use it as its own
// artwork, while a chat with a wallpaper of its own gets a separate child widget laid over it.
// Both routes must obey the same options.
TEST_F(WinterLook, ChatBackgroundsWearThePatternWhileTheLookAndItsPatternAreOn)
{
    startWinter();
    auto *column = new QVBoxLayout(&root);
    auto *byDefault = new CustomChatBackground(std::nullopt, Qt::white);
    auto *plain = new CustomChatBackground(QStringLiteral("custom_white"), Qt::white);
    column->addWidget(byDefault);
    column->addWidget(plain);
    showRoot({400, 600});
    EXPECT_TRUE(byDefault->winterPatternShown()) << "the default look takes the pattern as its artwork";
    EXPECT_TRUE(plain->winterPatternShown()) << "the pattern lies over a chat's own wallpaper";
    // The layer is found by its type among the children. It has to cover the whole background and
    // let clicks through to what lies below it.
    auto *layer = plain->findChild<WinterChatWallpaper *>();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->geometry(), plain->rect());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));

    winter->setWallpaperStyle(WinterWallpaper::night);
    EXPECT_TRUE(byDefault->findChild<WinterChatWallpaper *>()->isVisible()) << "no artwork of its own for the night";
    winter->setOption(WinterSwitch::wallpaper, false);
    EXPECT_FALSE(byDefault->winterPatternShown());
    EXPECT_FALSE(plain->winterPatternShown());
    // The option is turned back on first, so that the checks after setActive(false) can only pass
    // because of the look itself.
    winter->setOption(WinterSwitch::wallpaper, true);
    winter->setActive(false);
    EXPECT_FALSE(byDefault->winterPatternShown());
    EXPECT_FALSE(plain->winterPatternShown());
}

// Asks paletteInUse() for the result each time instead of looking at a theme, since it is the one
// place where the person's own palette and the winter one are weighed against each other.
TEST_F(WinterLook, PaletteInUseIsWinterOnlyWhileTheLookAndItsColoursAreOn)
{
    startWinter();
    const AppColorPalette own = AppColorPalette::classic();
    winter->setPaletteStyle(WinterPalette::ice);
    const AppColorPalette ice = paletteInUse(winter.get(), own);
    EXPECT_EQ(ice.id(), QStringLiteral("winter_ice"));
    EXPECT_EQ(ice.accent().rgb(), 0xFF2F6690u);
    EXPECT_EQ(ice.fields().darkExtra.value(PaletteRole::accent).rgb(), 0xFF9CCBF0u);
    EXPECT_EQ(ice.fields().lightExtra.value(PaletteRole::danger).rgb(), 0xFFAD4842u);
    // QColor::name() gives only the red, green and blue parts, and rgb() always reports full
    // alpha. These checks therefore pin the colours but not their transparency.
    EXPECT_EQ(ice.fields().darkExtra.value(PaletteRole::border).name(), QStringLiteral("#33404c"));
    EXPECT_EQ(ice.fields().lightExtra.value(PaletteRole::sidebar).name(), QStringLiteral("#ebf3f9"));
    winter->setOption(WinterSwitch::colors, false);
    // The whole palette is compared, not just the accent, so no single winter colour can remain in
    // the person's own one.
    EXPECT_EQ(paletteInUse(winter.get(), own), own);
    winter->setOption(WinterSwitch::colors, true);
    winter->setActive(false); // an "off" override for the season
    EXPECT_EQ(paletteInUse(winter.get(), own), own);
}

// Follows one indoor page through its life under the navigator: pushed, covered, uncovered and
// popped. The room count of the scope must be 1 exactly while the page is on top, and the snow
// must follow the count.
TEST_F(WinterLook, AnIndoorPageFadesTheSnowOutWhileItIsTheTopPage)
{
    startWinter();
    auto *snow = new WinterSnowfall(&root);
    auto *navigator = new Navigator(&root);
    navigator->setGeometry(root.rect());
    auto *list = new QWidget;
    spawnDetached(withoutResult(navigator->push(list, QStringLiteral("list"))));
    showRoot({400, 600});
    // The navigator sits in no layout, so it does not follow the root. Its first geometry was
    // taken before the window got its size.
    navigator->setGeometry(root.rect());
    auto *scope = WinterThemeScope::nearest(&root);
    ASSERT_EQ(scope->rooms(), 0);

    auto *viewer = new QWidget;
    auto *indoor = new WinterIndoor(viewer);
    spawnDetached(withoutResult(navigator->push(viewer, QStringLiteral("viewer"))));
    // Ends the page transition at once, so the test doesn't depend on its length. The count still
    // waits for the event loop, which is why it is checked before and after processing events.
    navigator->finishTransition();
    EXPECT_EQ(scope->rooms(), 0) << "counted only after the frame";
    processEventsUntil([&] { return indoor->counted(); });
    EXPECT_EQ(scope->rooms(), 1);
    EXPECT_TRUE(snow->fading());
    clock.advance(WinterSnowfall::kFade / 2);
    // Half of the fade should leave about half of the opacity. The margin of 0.06 allows for the
    // fade advancing in frames rather than continuously.
    EXPECT_NEAR(snow->opacity(), 0.5, 0.06);
    clock.advance(WinterSnowfall::kFade);
    EXPECT_FALSE(snow->isVisible());

    // Covered by another page it is not counted; back on top it is again.
    auto *above = new QWidget;
    spawnDetached(withoutResult(navigator->push(above, QStringLiteral("above"))));
    navigator->finishTransition();
    processEventsUntil([&] { return !indoor->counted(); });
    EXPECT_EQ(scope->rooms(), 0);
    EXPECT_TRUE(snow->isVisible()) << "the snow comes back";
    navigator->pop();
    navigator->finishTransition();
    processEventsUntil([&] { return indoor->counted(); });
    EXPECT_EQ(scope->rooms(), 1);

    navigator->pop();
    navigator->finishTransition();
    // The wait looks at the scope and not at the indoor object, which may be gone together with
    // its page. The scope belongs to the root and stays until the fixture is torn down.
    processEventsUntil([&] { return scope->rooms() == 0; });
    EXPECT_EQ(scope->rooms(), 0) << "a closed viewer leaves the count";
}

// A page under the snow that counts Qt's repaints of it.
class PaintedArea : public QWidget {
public:
    // In the widget's own coordinates. In the header, which is 56 px high, only the rows from 40
    // on remain, and they lie beneath the garland. So the garland too is drawn over an edge
    // between two colours.
    QRect spot{40, 40, 300, 200};
    QColor spotColor{0xFF2F6690};
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Counts every paint event, including those caused by grabbing the window. A test must
        // therefore read the counter before it calls paintedAfresh().
        ++paints;
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        painter.fillRect(spot, spotColor);
    }
};

// What the window shows: its backing store, as Qt and the snow left it.
QImage shownOf(QWidget &window)
{
    // Both helpers convert to the same format, because QImage takes images of different formats as
    // unequal even if they look the same.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
}

// What Qt paints of the window afresh, every widget and the snow.
QImage paintedAfresh(QWidget &window) { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Proves that frames are drawn straight into the window. Each frame is checked from two sides: the
// widgets below got no paint event, and the picture on screen still matches what a full repaint
// would give. Either check alone could pass with a broken drawing path.
TEST_F(WinterLook, AFrameOfSnowAndABlinkOfTheGarlandRepaintNoWidgetUnderThem)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the Windows build repaints under the snow: drawing straight into the window is proven on X11 only";
#endif
    startWinter();
    winter->setSnow(WinterSnow::storm);
    auto *column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new PaintedArea;
    header->setFixedHeight(56);
    auto *headerColumn = new QVBoxLayout(header);
    // The margin of 36 and the garland's 20 fill the header's 56 px exactly, so the garland hangs
    // along its lower edge.
    headerColumn->setContentsMargins(0, 36, 0, 0);
    auto *garland = new WinterHeaderGarland(20);
    headerColumn->addWidget(garland);
    column->addWidget(header);
    auto *page = new PaintedArea;
    column->addWidget(page, 1);
    auto *snow = new WinterSnowfall(&root);
    showRoot({1200, 800});
    // A window that is not yet exposed has nothing on screen to grab, and the first paint must be
    // over before the repaints are counted.
    processEventsUntil([&] { return root.windowHandle()->isExposed() && page->paints > 0; });
    ASSERT_TRUE(snow->moving());
    ASSERT_TRUE(garland->moving());
    // One beat of the winter clock from start to end: time passes, the clock asks for a frame, the
    // test hands it out, and queued events run so that any repaint it caused gets counted. Exactly
    // one request must be pending, as the snow and the garland share the clock. A failed ASSERT in
    // the lambda leaves only the lambda, not the test.
    auto nextFrame = [&] {
        clock.advance(winterClock->interval());
        ASSERT_EQ(frames.pending(), 1);
        frames.deliver(clock.monotonic());
        QCoreApplication::processEvents();
    };
    // The first frame only starts the clock's count.
    nextFrame();
    QImage before = shownOf(root);
    // The garland blinks on every third frame.
    for (int frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        // Reset each round, because the comparison at the end of the previous one repainted both
        // widgets.
        header->paints = page->paints = 0;
        nextFrame();
        EXPECT_EQ(header->paints + page->paints, 0) << "nothing under the snow or the garland is repainted";
        EXPECT_TRUE(snow->lastFrameDirect());
        // Taken before paintedAfresh(), so that it holds the result of the direct drawing and
        // nothing that a full repaint might have touched.
        const QImage shown = shownOf(root);
        EXPECT_NE(shown, before) << "the flakes moved";
        // Steps of up to 2 are accepted, since blending half transparent flakes can round
        // differently on the two paths. A flake left behind or a missing one would give a much
        // larger step.
        EXPECT_LE(largestColourStep(shown, paintedAfresh(root)), 2) << "the window shows what Qt would paint";
        before = shown;
    }
    // The sixth frame is one of the garland's, so it has drawn by now. Six frames hold two blinks.
    EXPECT_TRUE(garland->lastFrameDirect());

    // A change under the snow shows, and the frames after it keep it.
    page->spotColor = QColor(0xFF1B2A36);
    // Only the spot is marked dirty, so this is a partial repaint below moving flakes. The frames
    // after it must not bring the old colour back when they clear away the flakes of the frame
    // before.
    page->update(page->spot);
    processEventsUntil([&] { return page->paints > 0; });
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        nextFrame();
        EXPECT_LE(largestColourStep(shownOf(root), paintedAfresh(root)), 2);
    }
    // Snow that stops leaves no flake behind.
    winter->setSnow(WinterSnow::off);
    QCoreApplication::processEvents();
    EXPECT_FALSE(snow->isVisible());
    // Exactly 0 and not 2: with no flakes left to blend, any difference would be a leftover.
    EXPECT_EQ(largestColourStep(shownOf(root), paintedAfresh(root)), 0);
    // Standing still, the garland asks for nothing by itself.
    winter->setGarlandMotion(WinterGarlandMotion::steady);
    // Up to here the garland alone kept the clock running. Once it is steady as well, nobody
    // listens and the timer ends.
    QCoreApplication::processEvents();
    EXPECT_FALSE(winterClock->ticking());
}

// What the window shows after frames drawn straight into it, as on screen.
TEST_F(WinterLook, SnowAndGarlandFramesScreenshots)
{
    startWinter();
    auto *column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QLabel(QStringLiteral("Чаты"));
    header->setFixedHeight(48);
    column->addWidget(header);
    column->addWidget(new WinterHeaderGarland(20));
    for (int row = 0; row < 12; ++row)
        column->addWidget(new QLabel(QStringLiteral("Собеседник %1 · Привет! Как дела?").arg(row)));
    column->addStretch();
    auto *snow = new WinterSnowfall(&root);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            theme->setThemeKey(key);
            // A change of theme is animated. Finishing it first gives the picture its final
            // colours and not some in between.
            theme->finishAnimation();
            showRoot({width, 700});
            processEventsUntil([&] { return root.windowHandle()->isExposed(); });
            QCoreApplication::processEvents();
            // Four beats are enough to reach the garland's blink on every third frame, even though
            // the first one only starts the count.
            for (int frame = 0; frame < 4; ++frame) {
                clock.advance(winterClock->interval());
                frames.deliver(clock.monotonic());
                QCoreApplication::processEvents();
            }
#ifdef Q_OS_WIN
            EXPECT_FALSE(snow->lastFrameDirect()) << "the Windows build repaints under the snow";
#else
            EXPECT_TRUE(snow->lastFrameDirect());
#endif
#ifndef Q_OS_WIN
            // Wine's grab of the screen is not what Windows would show:
            // the comparison holds where the snow draws straight in.
            EXPECT_LE(largestColourStep(shownOf(root), paintedAfresh(root)), 2);
#endif
            // Saves the grabbed screen and not a new rendering of the root, which would repaint
            // everything and hide any mistake of the direct drawing.
            saveScreenshot(shownOf(root), QStringLiteral("winter_frames_%1_%2").arg(width).arg(key));
        }
}

// Takes a few areas out of an image, blacks the image out, and puts them back. Every pixel is then
// checked: those taken must have their old colour, all others must have stayed black.
TEST(SparseBackdrop, PutsBackExactlyWhatItTookAcrossItsTiles)
{
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    // Red holds x and green holds y, which both fit into a byte here, so no two pixels share a
    // colour. A tile put back one pixel off would be noticed everywhere. All colours are opaque,
    // so premultiplying leaves them unchanged.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, (x * y) % 256));
    // The copy shares its pixels with the image until the fill below changes the image. It then
    // keeps the old ones.
    const QImage original = image;
    // Across tile edges (32 px), at the image's edge and beyond it.
    const QRegion taken = QRegion(30, 30, 40, 5) | QRegion(0, 90, 10, 30) | QRegion(190, 0, 40, 40);
    SparseBackdrop backdrop;
    backdrop.take(image, taken);
    // The last rectangle runs from x = 190 to 230 in an image 200 px wide. What lies outside is
    // dropped and not remembered as taken.
    EXPECT_EQ(backdrop.region(), taken & image.rect());
    image.fill(Qt::black);
    backdrop.restore(image, QRegion(image.rect()));
    // An ASSERT ends the test at the first wrong pixel. With 24,000 pixels an EXPECT could bury
    // the report.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), taken.contains(QPoint(x, y)) ? original.pixel(x, y) : qRgb(0, 0, 0))
                << x << "," << y;
    backdrop.keepOnly(QRegion(0, 90, 10, 30));
    // The kept rectangle is 10 px wide and covers the rows 90 to 119. With tiles of 32 px that is
    // one column and two rows of tiles, 64 to 95 and 96 to 127.
    EXPECT_EQ(backdrop.tileCount(), 2) << "the two tiles of what it keeps; those of what it let go of go too";
}

// Each edge of a rectangle is scaled and rounded by itself, and the size follows from the edges.
// Scaling position and size separately would open gaps or make overlaps at ratios such as 1.5.
TEST(SpriteLayerPixels, EdgesRoundOnTheirOwnSoTouchingRectanglesStayTouching)
{
    struct Case {
        double ratio;
        QRect logical;
        QRect device;
    };
    // At 1.5 two logical squares of the same size can differ on the device: the one at 1 runs from
    // 2 to 3 and is 1 px wide, while the one at 2 runs from 3 to 4.5, rounded to 5, and is 2 px
    // wide.
    const Case cases[] = {
        {1.0, {3, 5, 8, 8}, {3, 5, 8, 8}},
        {2.0, {3, 5, 8, 8}, {6, 10, 16, 16}},
        {1.5, {1, 1, 1, 1}, {2, 2, 1, 1}}, // 1.5 rounds to 2, 3 stays 3
        {1.5, {2, 2, 1, 1}, {3, 3, 2, 2}},
        {1.25, {0, 0, 8, 8}, {0, 0, 10, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(toDevicePixels(QRegion(c.logical), c.ratio), QRegion(c.device));
    }
    // Side by side the two squares span 0 to 2, which scales to 0 to 3, while their height of 1.5
    // rounds to 2. Rounding the width of each by itself would add up to 4.
    const QRegion halves = toDevicePixels(QRegion(0, 0, 1, 1) | QRegion(1, 0, 1, 1), 1.5);
    EXPECT_EQ(halves, QRegion(0, 0, 3, 2)) << "no gap and no overlap between neighbours";
}

TEST_F(WinterLook, AvatarsFromThirtyPixelsWearTheGarland)
{
    startWinter();
    // The number is the radius: 28 gives an avatar 56 px across, and 14 gives one of 28 px, just
    // below the limit of thirty.
    auto *big = new InitialsAvatar(QStringLiteral("Анна"), 28, &root);
    auto *small = new InitialsAvatar(QStringLiteral("Анна"), 14, &root);
    small->move(100, 0);
    showRoot({200, 100});
    // Both pictures are taken with the garland option on, as references. The later comparisons
    // need the drawing to be repeatable, down to the pixel.
    const QImage bigOn = big->grab().toImage(), smallOn = small->grab().toImage();
    winter->setOption(WinterSwitch::avatarGarlands, false);
    EXPECT_NE(big->grab().toImage(), bigOn) << "a 56 px avatar wears the garland";
    EXPECT_EQ(small->grab().toImage(), smallOn) << "a 28 px avatar never does";
    winter->setOption(WinterSwitch::avatarGarlands, true);
    EXPECT_EQ(big->grab().toImage(), bigOn);
    EXPECT_EQ(WinterAvatarGarland::of(big)->palette, winter->garlandPalette());
    // The avatar option is on again at this point, so this shows that the general garlands option
    // stands above it.
    winter->setOption(WinterSwitch::garlands, false);
    EXPECT_FALSE(WinterAvatarGarland::of(big).has_value());
}

// The lists that paint their rows themselves dress their avatars as the
// chat list does: the calls' history and the people picked for a new group.
TEST_F(WinterLook, PaintedRowsOfCallsAndOfPeopleWearTheAvatarGarland)
{
    startWinter();
    auto *calls = new CallRowsView(&root);
    CallRowItem call;
    call.title = QStringLiteral("Борис Морозов");
    call.avatar = {.name = call.title};
    call.status = QStringLiteral("Исходящий");
    calls->setItems({call});
    auto *people = new GroupFriendList(&root);
    auto user = std::make_shared<User>();
    user->id = QStringLiteral("u1");
    user->username = QStringLiteral("Анна Снегирёва");
    people->setRows({InviteCandidate{user, user->username}}, {}, [](const User &) { return std::nullopt; });
    showRoot({400, 200});
    // No layout manages the two views, so they are placed by hand, each as high as its own size
    // hint.
    calls->setGeometry(0, 0, 400, calls->sizeHint().height());
    people->setGeometry(0, 100, 400, people->sizeHint().height());
    for (QWidget *rows : std::initializer_list<QWidget *>{calls, people}) {
        SCOPED_TRACE(rows->metaObject()->className());
        const QImage on = rows->grab().toImage();
        winter->setOption(WinterSwitch::avatarGarlands, false);
        EXPECT_NE(rows->grab().toImage(), on) << "its avatars wear the garland";
        winter->setOption(WinterSwitch::avatarGarlands, true);
        EXPECT_EQ(rows->grab().toImage(), on);
        winter->setActive(false);
        EXPECT_NE(rows->grab().toImage(), on) << "the garland goes with the look";
        // Restores the look for the second view, whose reference picture is taken at the top of
        // the loop and must show the garland.
        winter->setActive(true);
    }
}

// The same two lists as in the test before, this time for the eye: laid out in one column, with a
// section header and several rows, in both themes and at a narrow and a wide size.
TEST_F(WinterLook, PaintedRowsScreenshots)
{
    startWinter();
    root.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *calls = new CallRowsView;
    std::vector<CallRowItem> items;
    items.push_back({.header = true, .title = QStringLiteral("Сегодня"), .first = true});
    for (const QString &name : {QStringLiteral("Борис Морозов"), QStringLiteral("Вера Снегирёва")}) {
        CallRowItem call;
        call.title = name;
        call.avatar = {.name = name};
        call.kindIcon = hugeIcon(0xF5BB);
        call.status = QStringLiteral("Исходящий");
        call.time = QStringLiteral("12:40");
        call.canCall = true;
        call.hairline = true;
        items.push_back(call);
    }
    calls->setItems(items);
    column->addWidget(calls);
    auto *people = new GroupFriendList;
    std::vector<InviteCandidate> rows;
    for (const QString &name : {QStringLiteral("Анна Снегирёва"), QStringLiteral("Григорий Ёлкин")}) {
        auto user = std::make_shared<User>();
        user->id = name;
        user->username = name;
        rows.push_back({user, name});
    }
    people->setRows(rows, {QStringLiteral("Анна Снегирёва")}, [](const User &) { return std::nullopt; });
    column->addWidget(people);
    column->addStretch();
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            theme->setThemeKey(key);
            theme->finishAnimation();
            showRoot({width, 420});
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("winter_avatar_rows_%1_%2").arg(width).arg(key));
        }
}

// Unlike the test with a plain page, no WinterIndoor is added here. The count must come from the
// video screen itself.
TEST_F(WinterLook, TheVideoViewerIsIndoorsToo)
{
    startWinter();
    auto *snow = new WinterSnowfall(&root);
    auto *navigator = new Navigator(&root);
    // A plain page goes below the viewer, so that popping the viewer has something to return to.
    spawnDetached(withoutResult(navigator->push(new QWidget, QStringLiteral("chat"))));
    showRoot({400, 600});
    navigator->setGeometry(root.rect());
    auto *viewer = new VideoViewerScreen(
        VideoViewerRequest{QStringLiteral("c1"), {}, QStringLiteral("/uploads/clip.mp4"), QStringLiteral("clip.mp4"), {}},
        VideoViewerHooks{.clock = &clock});
    spawnDetached(withoutResult(navigator->push(viewer, QStringLiteral("video"))));
    navigator->finishTransition();
    auto *scope = WinterThemeScope::nearest(&root);
    processEventsUntil([&] { return scope->rooms() == 1; });
    EXPECT_EQ(scope->rooms(), 1);
    clock.advance(WinterSnowfall::kFade);
    EXPECT_FALSE(snow->isVisible()) << "the snow faded out over the video";
    navigator->pop();
    navigator->finishTransition();
    processEventsUntil([&] { return scope->rooms() == 0; });
    EXPECT_EQ(scope->rooms(), 0);
}

// Counts painted pixels in place of comparing with a stored picture, so small changes to the
// artwork do not break the test.
TEST_F(WinterLook, CallBackdropDrawsThePatternTheDriftAndTheGarland)
{
    startWinter();
    auto *backdrop = new WinterCallBackdrop(false, &root);
    backdrop->setGeometry(0, 0, 400, 700);
    showRoot({400, 700});
    ASSERT_TRUE(backdrop->isActive());
    EXPECT_TRUE(backdrop->garland()->isVisible());
    EXPECT_EQ(backdrop->garland()->geometry(), QRect(0, 2, 400, 26));
    EXPECT_TRUE(backdrop->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Renders the backdrop onto a transparent image, with its children but without the widget's
    // background, so that any pixel that is not transparent was painted by the winter art.
    // Counting starts at row 300, far below the garland, which ends at row 28.
    auto painted = [&] {
        QImage image(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        backdrop->render(&image, {}, {}, QWidget::DrawChildren);
        int count = 0;
        for (int y = 300; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) != 0;
        return count;
    };
    // The limit equals 80 full rows of the 400 px wide backdrop.
    EXPECT_GT(painted(), 400 * 80) << "the drift along the bottom";
    backdrop->setVideoShown(true);
    EXPECT_EQ(painted(), 0) << "over a video only the garland";
    EXPECT_TRUE(backdrop->garland()->isVisible());
    backdrop->setVideoShown(false);
    // The video is off again, so the empty picture below comes from the calls option alone. That
    // option takes the garland away too, unlike a video.
    winter->setOption(WinterSwitch::calls, false);
    EXPECT_FALSE(backdrop->isActive());
    EXPECT_EQ(painted(), 0);
    EXPECT_FALSE(backdrop->garland()->isActive());
}

// Goes through the card's whole use in one window: narrow and wide, without and with garlands, and
// then its buttons. The settings hook only sets a flag, which tells that the click arrived.
TEST_F(WinterLook, AnnouncementClosesForTheSeasonAndItsSwitchTurnsTheLookOff)
{
    startWinter();
    bool settings = false;
    WinterAnnouncement *card = showAnnouncement({400, 400}, [&settings] { settings = true; });
    ASSERT_TRUE(card->shown());
    EXPECT_GT(card->height(), 100);
    // At the width of a narrow list the wrapped texts keep all their lines.
    root.resize(300, 400); // held at the card's least width when wider
    QCoreApplication::processEvents();
    EXPECT_LT(card->width(), 400);
    for (QLabel *label : card->findChildren<QLabel *>())
        if (label->wordWrap() && label->isVisible()) {
            QCoreApplication::processEvents();
            // A label that wraps needs more height when it gets narrower. If the card kept the
            // height it had at 400 px, the last lines would be cut off.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    root.resize(400, 400);
    processEventsUntil([&] { return card->width() > 300; });
    QCoreApplication::processEvents();
    auto *garland = card->findChild<WinterHeaderGarland *>();
    ASSERT_TRUE(garland);
    EXPECT_TRUE(garland->isActive()) << "the card's own garland, whatever the headers option";
    EXPECT_EQ(garland->height(), 22);
    // Without garlands the card fits its content again, and with them.
    const int tall = card->height();
    winter->setOption(WinterSwitch::garlands, false);
    processEventsUntil([&] { return card->height() < tall; });
    EXPECT_LT(card->height(), tall);
    winter->setOption(WinterSwitch::garlands, true);
    processEventsUntil([&] { return card->height() == tall; });
    EXPECT_EQ(card->height(), tall);
    QTest::mouseClick(card->settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(settings);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(card->shown());
    EXPECT_FALSE(winter->showAnnouncement());
    EXPECT_TRUE(winter->active()) << "closing the card keeps the look";
    // Frames come every 16 ms, and the length of the animation need not be a multiple of that. One
    // more frame makes sure that the last one has run.
    clock.advance(WinterAnnouncement::kReveal + std::chrono::milliseconds(16)); // to its last frame
    EXPECT_EQ(card->height(), 0) << "no room taken";
}

// The season's start turns the card up by its height from the top over
// 220 ms on an eased curve, and the close button takes it away the same way.
TEST_F(WinterLook, AnnouncementOpensAndClosesByItsHeightFromTheTop)
{
    // One second before the season, so the card exists but is closed and takes no room. The test
    // can then watch the opening from its very start.
    clock.setWallMicros(QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59), kWinterZone).toMSecsSinceEpoch() * 1000);
    startWinter();
    WinterAnnouncement *card = showAnnouncement({400, 500});
    ASSERT_FALSE(card->shown());
    EXPECT_EQ(card->height(), 0);

    // The clock itself carries the preferences over midnight. Nothing else is called, so the start
    // of the season must reach an open window by itself.
    clock.advance(std::chrono::seconds(1)); // December 1, 00:00:00
    ASSERT_TRUE(card->shown());
    EXPECT_LT(card->revealed(), 0.05) << "it grows, it does not jump";
    QWidget *glass = card->findChild<VelminaGlassCard *>();
    ASSERT_TRUE(glass);
    // Its frames come every 16 ms: 48 ms in, then 112, then past the end.
    using std::chrono::milliseconds;
    const auto step = [&](milliseconds by) {
        clock.advance(by);
        QCoreApplication::processEvents(); // the card's garland learns of the scope once shown
    };
    step(milliseconds(48));
    // At 48 of 220 ms an even movement would stand at 0.22. Staying below 0.1 therefore proves the
    // easing, and being above 0.02 proves that it moves.
    EXPECT_GT(card->revealed(), 0.02);
    EXPECT_LT(card->revealed(), 0.1) << "eased in: slow at first";
    step(milliseconds(64));
    // Now 112 of 220 ms have passed, about half. The values are only stored, as the full height to
    // compare them with is not known before the end.
    const double half = card->revealed();
    const int halfHeight = card->height();
    const int halfCard = glass->height();
    EXPECT_NEAR(half, 0.5, 0.05);
    EXPECT_EQ(glass->y(), 4) << "cut from the bottom: the top stays in place";
    // Brings the total to 224 ms, the first frame past 220.
    step(milliseconds(112));
    EXPECT_EQ(card->revealed(), 1);
    const int full = card->height();
    // Of the 12 px, 4 lie above the card, as its y shows, and 8 below.
    EXPECT_EQ(full, glass->height() + 12) << "the card and its margins";
    // The visible height is the revealed share of the full height. One pixel of difference is left
    // for rounding to whole pixels.
    EXPECT_NEAR(halfHeight, half * full, 1);
    EXPECT_EQ(halfCard, glass->height()) << "the card keeps its size while it opens";

    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(card->shown());
    EXPECT_EQ(card->height(), full) << "closing takes its time too";
    step(milliseconds(112));
    EXPECT_NEAR(card->revealed(), 0.5, 0.05);
    EXPECT_TRUE(glass->isVisible());
    step(milliseconds(112));
    EXPECT_EQ(card->height(), 0);
    EXPECT_FALSE(glass->isVisible());
}

// With reduced motion the card skips its animation both ways. The clock is never advanced here, so
// any step that still waited for time would leave the height between 0 and full.
TEST_F(WinterLook, AnnouncementComesAndGoesAtOnceWhereThePlatformAsksForNoAnimations)
{
    startWinter([] { return true; });
    WinterAnnouncement *card = showAnnouncement({400, 500});
    ASSERT_TRUE(card->shown());
    EXPECT_EQ(card->revealed(), 1) << "the list's first look shows it as it stands";
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_EQ(card->height(), 0);
    EXPECT_EQ(card->revealed(), 0);
}

TEST_F(WinterLook, AnnouncementsOffButtonTurnsTheLookOffForTheSeason)
{
    startWinter();
    WinterAnnouncement *card = showAnnouncement({400, 400});
    ASSERT_TRUE(card->shown());
    QTest::mouseClick(card->offButton(), Qt::LeftButton);
    EXPECT_FALSE(winter->active());
    // The off button stores an override for one season, named by the year it begins in, and not a
    // permanent off. December 10, 2026 belongs to the season of 2026.
    EXPECT_EQ(winter->overrideSeason(), 2026);
    EXPECT_FALSE(winter->overrideOn());
    EXPECT_FALSE(card->shown());
}

// The look together: a header with its garland and hatted title, a chat
// pattern with a capped bubble, snow over all; then the card and each palette.
TEST_F(WinterLook, Screenshots)
{
    startWinter();
    auto *column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget;
    header->setFixedHeight(64);
    header->setAutoFillBackground(true);
    auto *title = new QLabel(QStringLiteral("Velmina"), header);
    QFont font = title->font();
    font.setPixelSize(22);
    font.setBold(true);
    title->setFont(font);
    title->setGeometry(24, 14, 200, 34);
    new WinterBrandHat(title);
    (new WinterHeaderGarland(20, false, false, header))->hangAlongParentBottom();
    column->addWidget(header);
    class ChatArea : public QWidget {
    public:
        // Set from outside by the screenshot loop, which goes through all the wallpaper kinds on
        // this one widget.
        WinterWallpaper kind = WinterWallpaper::snowflakes;
        void paintEvent(QPaintEvent *) override
        {
            const VelminaTheme &t = themeOf(this);
            QPainter p(this);
            p.fillRect(rect(), t.colors.bgBody);
            paintWinterWallpaper(p, size(), kind, t.colors.accent, t.dark);
            // The bubble keeps 16 px on each side in a narrow window and stops growing at 260 px.
            const QRectF bubble(16, 120, std::min(260, width() - 32), 64);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(t.inputs.incoming);
            p.drawRoundedRect(bubble, 16, 16);
            // The cap is given only the bubble's size, not its place, so the painter's origin is
            // moved to the bubble first.
            p.translate(bubble.topLeft());
            paintSnowCap(p, bubble.size(), 0, t.dark, false, 16);
        }
    };
    auto *chat = new ChatArea;
    column->addWidget(chat, 1);
    auto *card = new WinterAppearanceCard;
    column->addWidget(card);
    card->refresh();
    // Index 1 puts the announcement between the header and the chat, although it is made after
    // them.
    column->insertWidget(1, new WinterAnnouncement({}));
    auto *avatar = new InitialsAvatar(QStringLiteral("Анна Снегирёва"), 22, header);
    avatar->move(250, 10);
    new WinterSnowfall(&root);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            theme->setThemeKey(key);
            // The theme is handed the palette explicitly each time. Changing a winter preference
            // alone does not give these pictures their colours here.
            theme->setAppPalette(paletteInUse(winter.get(), AppColorPalette::classic()));
            theme->finishAnimation();
            showRoot({width, 700});
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            for (WinterWallpaper kind : winterChoices<WinterWallpaper>()) {
                chat->kind = kind;
                saveScreenshot(&root, QStringLiteral("winter_look_%1_%2_%3").arg(winterName(kind)).arg(width).arg(key));
            }
        }
    // The loop above leaves the last kind set. Going back to one pattern makes the palettes differ
    // in colour only.
    chat->kind = WinterWallpaper::snowflakes;
    for (WinterPalette palette : winterChoices<WinterPalette>()) {
        // Must come before paletteInUse() below, which reads the chosen style from the
        // preferences.
        winter->setPaletteStyle(palette);
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            theme->setThemeKey(key);
            theme->setAppPalette(paletteInUse(winter.get(), AppColorPalette::classic()));
            theme->finishAnimation();
            showRoot({400, 700});
            saveScreenshot(&root, QStringLiteral("winter_palette_%1_400_%2").arg(winterName(palette)).arg(key));
        }
    }
}

TEST_F(WinterLook, CallBackdropScreenshots)
{
    startWinter();
    root.setAutoFillBackground(true);
    // Made before the name, since among siblings Qt stacks the later one on top. The name must be
    // readable over the winter art.
    auto *backdrop = new WinterCallBackdrop(false, &root);
    auto *name = new QLabel(QStringLiteral("Борис Морозов"), &root);
    QFont font = name->font();
    font.setPixelSize(24);
    name->setFont(font);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            theme->setThemeKey(key);
            theme->setAppPalette(paletteInUse(winter.get(), AppColorPalette::classic()));
            theme->finishAnimation();
            showRoot({width, 700});
            // There is no layout in this window, so the backdrop and the name are fitted again
            // after every change of the root's size.
            backdrop->setGeometry(root.rect());
            name->setGeometry(0, 200, width, 40);
            name->setAlignment(Qt::AlignCenter);
            saveScreenshot(&root, QStringLiteral("winter_call_backdrop_%1_%2").arg(width).arg(key));
        }
}

} // namespace
} // namespace velmina::testing
