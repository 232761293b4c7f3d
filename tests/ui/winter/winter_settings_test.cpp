// The winter settings page: rows that hide with their main switch, a row's
// tap, the reset and its snack bar, the picture choosers with their locks
// and heights, and the preview that follows the options alone.

#include "winter_fixture.h"

#include "state/winter/winter_backup.h"
#include "state/winter/winter_game.h"
#include "theme/media_settings.h"
#include "theme/velmina_theme.h"
#include "theme/winter_app_palette.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/winter_appearance_preview.h"
#include "ui/settings/winter_look_choosers.h"
#include "ui/settings/winter_settings_screen.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/winter/winter_avatar_garland.h"
#include "ui/winter/winter_header_garland.h"
#include "ui/winter/winter_snowfall.h"
#include "utils/async.h"

#include "support/wheel_turn.h"

#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QLabel>

namespace velmina::testing {
namespace {

// Drives the settings page with simulated clicks and wheel turns, steps its motion with a
// hand-advanced clock, and reads the outcome from the preferences, the rows, the snack bars and
// the grabbed pixels. Each test calls open() before it touches the page, since open() builds the
// stores, hangs the scope on the root and pushes the screen. State is checked in both directions:
// a click must reach `winter`, and a value written to `winter` must show on the page. Between a
// change and a check that depends on finished motion comes settle(), while the checks of motion
// itself run before it.
const QString kAccount = QStringLiteral("6650a1f0c0ffee0000000001");

// The fixture owns the game and the backup and lends them to the scope as bare pointers. The other
// pointers stay null until open() makes their objects; media, navigator and overlays are children
// of the root, so Qt deletes them with it.
class WinterSettings : public WinterWindow {
protected:
    std::unique_ptr<WinterGame> game;
    std::unique_ptr<WinterBackup> backup;
    MediaSettings *media = nullptr;
    OverlayHost *overlays = nullptr;
    Navigator *navigator = nullptr;
    WinterSettingsScreen *screen = nullptr;
    // Read through a lambda whenever the scope asks, so a test signs out or changes the account by
    // editing this before open().
    QString account = kAccount;

    // The page opened at the clock's time, `size` wide, signed in as
    // `account` (none when empty).
    WinterSettingsScreen &open(QSize size = {400, 900})
    {
        // The stores come first because the scope below refers to them. They share one `prefs` and
        // one `clock`, so a value or a time that a test sets before open() is what they start
        // from.
        winter = std::make_unique<WinterThemePreferences>(
            WinterThemePreferences::Deps{.preferences = prefs, .clock = clock, .zone = kWinterZone});
        winter->init(nullptr, {});
        winterClock = std::make_unique<WinterClock>(WinterClock::Deps{.clock = clock, .frames = frames});
        game = std::make_unique<WinterGame>(WinterGame::Deps{.preferences = prefs, .clock = clock, .zone = kWinterZone});
        backup = std::make_unique<WinterBackup>(prefs);
        new WinterThemeScope(&root, {.preferences = *winter,
                                     .clock = *winterClock,
                                     .game = game.get(),
                                     .backup = backup.get(),
                                     .accountId = [this] { return account; }});
        media = new MediaSettings(&root);
        navigator = new Navigator(&root);
        overlays = new OverlayHost(&root, clock);
        showRoot(size);
        // No layout sizes the navigator, so it takes the root's rectangle by hand, after
        // showRoot() has given the root its size. shoot() repeats this after its own resize.
        navigator->setGeometry(root.rect());
        screen = new WinterSettingsScreen;
        // The push is started detached because nothing here needs its result. The transition is
        // then ended at once instead of being stepped through on the clock.
        spawnDetached(withoutResult(navigator->push(screen)));
        navigator->finishTransition();
        processEventsUntil([&] { return screen->preview() != nullptr && screen->isVisible(); });
        return *screen;
    }
    // Ends two kinds of motion: the screen's own animations are finished directly, while the
    // preview's fade runs on the clock and needs its full length plus 20 ms for a last tick. The
    // events processed afterwards deliver what the changes have posted, so that sizes and
    // visibility can be read.
    void settle()
    {
        screen->finishAnimations();
        clock.advance(WinterAppearancePreview::kFade + 20ms);
        QCoreApplication::processEvents();
    }
    // Clicks at mid-height, `x` pixels from the row's left edge. The assertion leaves only this
    // helper when the row is missing; the calling test runs on and fails at its own checks.
    void clickRow(const QString &title, int x = 60)
    {
        VelminaSwitchListTile *tile = screen->toggle(title);
        ASSERT_TRUE(tile) << title.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(x, tile->height() / 2));
    }
    // Relies on the row's labels being found in order, title first and subtitle second; a row with
    // one label gives an empty string. The title must name an existing row, because the result of
    // toggle() is used unchecked.
    QString subtitleOf(const QString &title)
    {
        const QList<QLabel *> labels = screen->toggle(title)->findChildren<QLabel *>();
        return labels.size() > 1 ? labels[1]->text() : QString();
    }
    // Finds a tile by its visible label, the first match winning, and gives null when no label
    // matches. The strip itself must exist.
    WinterSample *sample(const QString &strip, const QString &label)
    {
        for (WinterSample *s : screen->samples(strip)->samples()) {
            if (s->label() == label)
                return s;
        }
        return nullptr;
    }
    // The order matters: the theme and the size change first, then the loop waits until the screen
    // reports the wanted shade, and only then is the remaining motion settled and the picture
    // saved.
    void shoot(const QString &name, QSize size, bool dark)
    {
        theme->setForceDark(dark);
        root.resize(size);
        navigator->setGeometry(root.rect());
        processEventsUntil([&] { return themeOf(screen).dark == dark; });
        // The condition never holds, so this simply runs the event loop until the limit of 400 is
        // used up.
        processEventsUntil([] { return false; }, 400);
        settle();
        saveScreenshot(&root, name);
    }
};

TEST_F(WinterSettings, TurningTheAnimationOffHidesSaveBatteryAndChangesItsLine)
{
    open();
    // A known value, read again at the end: hiding the row and showing it again must leave its
    // setting alone.
    winter->setOption(WinterSwitch::saveBattery, false);
    ASSERT_TRUE(screen->rowShown(QStringLiteral("Беречь заряд")));
    EXPECT_EQ(subtitleOf(QStringLiteral("Анимация зимы")), QStringLiteral("Снег падает, огни мерцают, камин горит"));
    clickRow(QStringLiteral("Анимация зимы"));
    EXPECT_FALSE(winter->option(WinterSwitch::animateSnow));
    // Has to be read before settle(), which ends the very animation it looks for.
    EXPECT_TRUE(screen->animating());
    settle();
    EXPECT_FALSE(screen->rowShown(QStringLiteral("Беречь заряд")));
    EXPECT_EQ(subtitleOf(QStringLiteral("Анимация зимы")), QStringLiteral("Снег и огни неподвижны"));
    clickRow(QStringLiteral("Анимация зимы"));
    settle();
    EXPECT_TRUE(screen->rowShown(QStringLiteral("Беречь заряд")));
    EXPECT_FALSE(screen->toggle(QStringLiteral("Беречь заряд"))->control()->value());
}

TEST_F(WinterSettings, SnowOffHidesTwoRowsAndGarlandsOffHideFour)
{
    open();
    // Any snow but `off`, together with garlands on, brings out both groups of dependent rows, so
    // their later absence means something.
    winter->setSnow(WinterSnow::light);
    winter->setOption(WinterSwitch::garlands, true);
    settle();
    // rowShown() takes a row's title as well as an internal name, and these lists mix the two.
    const QStringList snowRows{"flake", "wind"};
    const QStringList garlandRows{"На аватарах", "На шапках экранов", "winter-garland-samples", "garlandMotion"};
    for (const QString &row : snowRows + garlandRows)
        EXPECT_TRUE(screen->rowShown(row)) << row.toStdString();

    QList<QAbstractButton *> chips = screen->chips(QStringLiteral("snow"));
    ASSERT_EQ(chips.size(), 4);
    QTest::mouseClick(chips[0], Qt::LeftButton);
    EXPECT_EQ(winter->snow(), WinterSnow::off);
    EXPECT_TRUE(screen->animating());
    settle();
    for (const QString &row : snowRows)
        EXPECT_FALSE(screen->rowShown(row)) << row.toStdString();

    clickRow(QStringLiteral("Гирлянды"));
    settle();
    for (const QString &row : garlandRows)
        EXPECT_FALSE(screen->rowShown(row)) << row.toStdString();
    // The main switch stays when its dependent rows go, or the garlands could not be turned on
    // again from the page.
    EXPECT_TRUE(screen->rowShown(QStringLiteral("Гирлянды")));
    // The chip already chosen writes its value again.
    QTest::mouseClick(chips[0], Qt::LeftButton);
    EXPECT_EQ(winter->snow(), WinterSnow::off);
    EXPECT_TRUE(chips[0]->isChecked());
}

TEST_F(WinterSettings, ATapOnTheTextOrTheSwitchFlipsTheRowAlike)
{
    open();
    // The starting value is read rather than assumed, so the test holds for either default.
    const bool before = winter->option(WinterSwitch::snowCaps);
    clickRow(QStringLiteral("Снег на сообщениях"), 80);
    EXPECT_EQ(winter->option(WinterSwitch::snowCaps), !before);
    VelminaSwitchListTile *tile = screen->toggle(QStringLiteral("Снег на сообщениях"));
    // QTest sends the click to the widget it is given, without looking for a child under the
    // point. The switch's centre is therefore mapped into the tile's coordinates, and the tile
    // must handle both places itself.
    const QPoint onSwitch = tile->control()->mapTo(tile, tile->control()->rect().center());
    QTest::mouseClick(tile, Qt::LeftButton, {}, onSwitch);
    EXPECT_EQ(winter->option(WinterSwitch::snowCaps), before);
    EXPECT_EQ(tile->control()->value(), before);
}

TEST_F(WinterSettings, ResetPutsTheLookBackAndSaysSo)
{
    open();
    winter->setSnow(WinterSnow::storm);
    winter->setPaletteStyle(WinterPalette::ice);
    QTest::mouseClick(screen->resetButton(), Qt::LeftButton);
    // Snow only has to leave `storm`, whatever value the reset gives it, while the palette must
    // come back as pine exactly.
    EXPECT_NE(winter->snow(), WinterSnow::storm);
    EXPECT_EQ(winter->paletteStyle(), WinterPalette::pine);
    ASSERT_TRUE(overlays->currentSnack());
    EXPECT_TRUE(paintedTexts(overlays->currentSnack()).contains(QStringLiteral("Зимние настройки сброшены")));
}

TEST_F(WinterSettings, StripsGrowWithTheTextScaleUpToTwoSteps)
{
    // Each whole step above 1 adds 22 px, and two steps are the most: 92 becomes 92 + 22 = 114 at
    // scale 2 and 92 + 44 = 136 at scale 3, and scale 4 stays at 136. A scale below 1 does not
    // shrink the strip.
    struct Case {
        double scale;
        int hats;
        int wallpapers;
    };
    for (const Case &c : {Case{0.8, 92, 130}, Case{1, 92, 130}, Case{2, 114, 152}, Case{3, 136, 174}, Case{4, 136, 174}}) {
        EXPECT_EQ(WinterSamples::stripHeightFor(92, c.scale), c.hats) << c.scale;
        EXPECT_EQ(WinterSamples::stripHeightFor(130, c.scale), c.wallpapers) << c.scale;
    }
    open();
    winter->setOption(WinterSwitch::hat, true);
    media->setTextScaler({.appFontScale = 2});
    settle();
    // The same 114 as in the table, now reached through the app's font scale, which shows that the
    // page passes the scale on to its strips.
    EXPECT_EQ(screen->samples(QStringLiteral("winter-hat-samples"))->height(), 114);
    shoot(QStringLiteral("winter-settings-text-scale-2"), {400, 3400}, false);
}

TEST_F(WinterSettings, AWheelTurnOverAStripScrollsThePageUntilTheStripHasTheFocus)
{
    // A low window, so that the page is taller than its view and has somewhere to scroll.
    open({400, 600});
    auto *page = screen->findChild<QScrollArea *>(QStringLiteral("winter-settings-scroll"));
    ASSERT_TRUE(page);
    for (const QString &name : {QStringLiteral("winter-garland-samples"), QStringLiteral("winter-hat-samples")}) {
        WinterSamples *strip = screen->samples(name);
        ASSERT_TRUE(strip);
        page->ensureWidgetVisible(strip, 0, 150);
        QCoreApplication::processEvents();
        auto *along = strip->findChild<QScrollArea *>()->horizontalScrollBar();
        ASSERT_GT(along->maximum(), 0) << name.toStdString() << " has room to turn sideways";
        along->setValue(0);
        // Over the strip's middle, a person scrolling down the page.
        const QPoint over = strip->mapTo(&root, strip->rect().center());
        const int pageBefore = page->verticalScrollBar()->value();
        // At the bottom of the page a turn downwards could not move it, so the wheel is turned
        // upwards there; otherwise the check for a moved page would fail for no good reason.
        const int notches = pageBefore < page->verticalScrollBar()->maximum() ? 1 : -1;
        turnWheelAt(root, over, notches);
        QCoreApplication::processEvents();
        EXPECT_EQ(along->value(), 0) << name.toStdString() << " took the turn meant for the page";
        EXPECT_NE(page->verticalScrollBar()->value(), pageBefore) << name.toStdString() << ": the page did not scroll";
        // Focused (a tile clicked, or reached by Tab), the strip turns.
        strip->samples().front()->setFocus(Qt::TabFocusReason);
        // Mapped afresh, because the page has scrolled since and the strip now lies elsewhere in
        // the window.
        const QPoint again = strip->mapTo(&root, strip->rect().center());
        turnWheelAt(root, again, 1);
        QCoreApplication::processEvents();
        EXPECT_GT(along->value(), 0) << name.toStdString() << " focused, yet the wheel does not move it";
        // Another window active (Windows turns the wheel of the window under
        // the pointer): the strip focused in this one still turns.
        {
            QWidget elsewhere;
            elsewhere.show();
            QApplication::setActiveWindow(&elsewhere);
            // The strip has already turned once, so the second turn is measured from here and not
            // from 0.
            const int turned = along->value();
            turnWheelAt(root, again, 1);
            QCoreApplication::processEvents();
            EXPECT_GT(along->value(), turned) << name.toStdString() << " focused in a window in the background, yet the wheel does not move it";
        }
        // The other window is gone by now. Activating the root and taking the focus off the strip
        // gives the next strip in the loop the same unfocused start.
        QApplication::setActiveWindow(&root);
        screen->setFocus();
    }
}

TEST_F(WinterSettings, ALockedHatSaysHowToWinItAndKeepsTheCurrentOne)
{
    open();
    winter->setOption(WinterSwitch::hat, true);
    // The elf hat carries no lock, which makes it a current choice that a refused tap must leave
    // in place.
    winter->setHatStyle(WinterHat::elf);
    settle();
    WinterSample *antlers = sample(QStringLiteral("winter-hat-samples"), QStringLiteral("Оленьи рожки"));
    ASSERT_TRUE(antlers);
    EXPECT_EQ(antlers->lockHint(), winterLockHint());
    EXPECT_FALSE(sample(QStringLiteral("winter-hat-samples"), QStringLiteral("Эльф"))->lockHint());
    QTest::mouseClick(antlers, Qt::LeftButton);
    EXPECT_EQ(winter->hatStyle(), WinterHat::elf);
    ASSERT_TRUE(overlays->currentSnack());
    EXPECT_TRUE(paintedTexts(overlays->currentSnack()).contains(winterLockHint()));
    // A second locked tap replaces the first snack bar.
    QTest::mouseClick(sample(QStringLiteral("winter-garland-samples"), QStringLiteral("Сапфир")), Qt::LeftButton);
    QTest::mouseClick(antlers, Qt::LeftButton);
    ASSERT_TRUE(overlays->currentSnack());
    EXPECT_TRUE(paintedTexts(overlays->currentSnack()).contains(winterLockHint()));
    // Nothing waits behind it.
    overlays->hideSnack();
    EXPECT_EQ(overlays->currentSnack(), nullptr);
    shoot(QStringLiteral("winter-settings-locked-antlers"), {400, 2700}, false);

    // The locked drawing shows at 35 %: its ink off the page background,
    // away from the lock, is about 0.35 of the open drawing's.
    const auto ink = [&](WinterSample *tile) {
        // Only the tile's box is grabbed, without its label, and RGB32 leaves plain colours to
        // compare.
        const QImage image = tile->grab(tile->boxRect()).toImage().convertToFormat(QImage::Format_RGB32);
        // The box's own ground, beside the drawing.
        const QColor page = image.pixelColor(10, image.height() / 2);
        const QRect lock(QPoint(0, 0), QSize(28, 28));
        double sum = 0;
        // Inside the border, which is drawn whole either way.
        for (int y = 8; y < image.height() - 8; ++y)
            for (int x = 8; x < image.width() - 8; ++x) {
                // The 28 px square is moved to the middle of the image, and the pixels under it
                // are skipped: the lock is drawn only on the locked tile and would add ink that
                // the open one lacks.
                if (lock.translated(image.rect().center() - lock.center()).contains(x, y))
                    continue;
                const QColor c = image.pixelColor(x, y);
                // Distance from the ground over the three channels, so bare ground adds nothing.
                // Opacity scales it directly: ink of 40 on a ground of 240 differs by 200, and at
                // 35 % it blends to 170, which differs by 70, or 0.35 of 200.
                sum += std::abs(c.red() - page.red()) + std::abs(c.green() - page.green()) + std::abs(c.blue() - page.blue());
            }
        return sum;
    };
    const double lockedInk = ink(antlers);
    // The same tile is unlocked for one grab and locked again, so both sums come from the same
    // drawing at the same size. The last check of this test needs the lock back.
    antlers->setLockHint(std::nullopt);
    const double openInk = ink(antlers);
    antlers->setLockHint(winterLockHint());
    // Guards the division below and catches a tile that draws nothing.
    ASSERT_GT(openInk, 0);
    EXPECT_NEAR(lockedInk / openInk, 0.35, 0.08);

    // The current choice may be locked as well.
    winter->setHatStyle(WinterHat::antlers);
    EXPECT_TRUE(antlers->selected());
    EXPECT_TRUE(antlers->lockHint());
}

TEST_F(WinterSettings, AChosenSampleMovesItsBorderOverAFifthOfASecond)
{
    open();
    winter->setOption(WinterSwitch::hat, true);
    winter->setHatStyle(WinterHat::santa);
    settle();
    WinterSample *knit = sample(QStringLiteral("winter-hat-samples"), QStringLiteral("Вязаная"));
    WinterSample *santa = sample(QStringLiteral("winter-hat-samples"), QStringLiteral("Дед Мороз"));
    ASSERT_EQ(knit->selection(), 0);
    QTest::mouseClick(knit, Qt::LeftButton);
    EXPECT_EQ(winter->hatStyle(), WinterHat::knit);
    // Only the clock is moved here. settle() would carry the border past the halfway point that is
    // to be measured.
    clock.advance(WinterSample::kBorderMotion / 2);
    EXPECT_GT(knit->selection(), 0.5); // eased out: most of the way at half time
    EXPECT_LT(knit->selection(), 1);
    EXPECT_LT(santa->selection(), 0.5);
    clock.advance(WinterSample::kBorderMotion / 2 + 20ms); // and its last tick
    EXPECT_EQ(knit->selection(), 1);
    EXPECT_EQ(santa->selection(), 0);
}

TEST_F(WinterSettings, RewardsWonUnlockTheirSamplesOnceTheGameIsLoaded)
{
    // Seeded before open(), under the key of the account that will be signed in, so that the game
    // finds it when it loads. Antlers and rainbow are owned and sapphire is not, which is why
    // sapphire alone keeps its hint among the three tiles checked below.
    prefs.setString(WinterGame::stateKey(kAccount), QStringLiteral(R"({"owned":["hat_antlers","garland_rainbow"]})"));
    open();
    // The rewards load asynchronously, so the lock hints mean nothing until this holds.
    ASSERT_TRUE(processEventsUntil([&] { return screen->rewardsLoaded(); }));
    EXPECT_EQ(game->account(), kAccount);
    EXPECT_EQ(backup->restoresStarted(), 1);
    EXPECT_FALSE(sample(QStringLiteral("winter-hat-samples"), QStringLiteral("Оленьи рожки"))->lockHint());
    EXPECT_FALSE(sample(QStringLiteral("winter-garland-samples"), QStringLiteral("Радуга"))->lockHint());
    EXPECT_TRUE(sample(QStringLiteral("winter-garland-samples"), QStringLiteral("Сапфир"))->lockHint());
    // The same tap that is refused while the hat is locked now chooses it.
    QTest::mouseClick(sample(QStringLiteral("winter-hat-samples"), QStringLiteral("Оленьи рожки")), Qt::LeftButton);
    EXPECT_EQ(winter->hatStyle(), WinterHat::antlers);
}

TEST_F(WinterSettings, SignedOutThePageShowsWholeWithoutLoadingRewards)
{
    account.clear();
    open();
    // The condition is never met, so the loop runs for the whole limit and gives a load started by
    // mistake the time to show itself.
    processEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(screen->rewardsLoaded());
    EXPECT_FALSE(game->account());
    EXPECT_EQ(backup->restoresStarted(), 0);
    EXPECT_TRUE(screen->toggle(QStringLiteral("Ёлка в меню")));
}

TEST_F(WinterSettings, ThePreviewIsPlainWithEverythingOffAndDressesAvatarsBeforeDecember)
{
    // A date on which winter is not active, as the assertion after open() confirms, so whatever
    // the preview shows comes from the options and not from the season.
    clock.setWallMicros(winterMicros(2026, 11, 20));
    open();
    ASSERT_FALSE(winter->active());
    for (WinterSwitch s : {WinterSwitch::garlands, WinterSwitch::hat, WinterSwitch::colors, WinterSwitch::wallpaper,
                           WinterSwitch::snowCaps})
        winter->setOption(s, false);
    winter->setSnow(WinterSnow::off);
    settle();
    WinterAppearancePreview *preview = screen->preview();
    EXPECT_FALSE(preview->findChild<WinterHeaderGarland *>()->isActive());
    EXPECT_FALSE(preview->findChild<WinterSnowfall *>()->snowing());
    // With the winter colours off, the mock must use the accent of the theme the page itself has.
    EXPECT_EQ(preview->accent(), themeOf(screen).colors.accent);
    // The same two pointers are used again after the garlands are turned on, so the preview has to
    // dress its avatars in place rather than build new ones.
    const QList<InitialsAvatar *> avatars = preview->findChildren<InitialsAvatar *>();
    ASSERT_EQ(avatars.size(), 2);
    for (InitialsAvatar *avatar : avatars)
        EXPECT_FALSE(WinterAvatarGarland::of(avatar, true));
    shoot(QStringLiteral("winter-settings-everything-off"), {400, 1400}, false);

    winter->setOption(WinterSwitch::garlands, true);
    // Avatars need both switches: the main one for garlands and their own.
    winter->setOption(WinterSwitch::avatarGarlands, true);
    settle();
    for (InitialsAvatar *avatar : avatars)
        EXPECT_TRUE(WinterAvatarGarland::of(avatar, true));
    EXPECT_TRUE(preview->findChild<WinterHeaderGarland *>()->isActive());
}

TEST_F(WinterSettings, ThePreviewTakesTheChosenWinterPaletteInTheCurrentThemesShade)
{
    open({1200, 1400});
    winter->setOption(WinterSwitch::colors, true);
    settle();
    for (WinterPalette palette : winterChoices<WinterPalette>()) {
        // Choosing the palette already in use starts no fade. The accent then equals its target
        // from the beginning, and the halfway check would fail.
        const bool changes = palette != winter->paletteStyle();
        winter->setPaletteStyle(palette);
        // The mock cross-fades to a new palette.
        clock.advance(WinterAppearancePreview::kFade / 2);
        if (changes) {
            // Halfway through, the accent is still on its way and must differ from the target; the
            // second half of kFade then brings it there exactly.
            EXPECT_NE(screen->preview()->accent(),
                      VelminaTheme::build(QStringLiteral("light"), winterAppPalette(palette)).colors.accent);
        }
        clock.advance(WinterAppearancePreview::kFade / 2);
        EXPECT_EQ(screen->preview()->accent(),
                  VelminaTheme::build(QStringLiteral("light"), winterAppPalette(palette)).colors.accent);
        saveScreenshot(screen->preview(), QStringLiteral("winter-preview-") + winterName(palette));
    }
    theme->setForceDark(true);
    const QColor darkViolet =
        VelminaTheme::build(QStringLiteral("dark"), winterAppPalette(WinterPalette::violet)).colors.accent;
    // The new theme arrives through the event loop and its fade runs on the clock, so each poll
    // also advances the clock by 20 ms. A single advance made beforehand could pass before the
    // fade had begun.
    EXPECT_TRUE(processEventsUntil([&] {
        clock.advance(20ms);
        return screen->preview()->accent() == darkViolet;
    }));
    for (const bool dark : {false, true}) {
        const QString shade = dark ? QStringLiteral("dark") : QStringLiteral("light");
        shoot(QStringLiteral("winter-settings-1200-") + shade, {1200, 1400}, dark);
        shoot(QStringLiteral("winter-settings-400-") + shade, {400, 1400}, dark);
    }
}

} // namespace
} // namespace velmina::testing
