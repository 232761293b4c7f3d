// The appearance page in a signed-in window: the theme's row and sheet, the
// preview following the theme, the interface scale's slider, the language
// rows, wallpaper titles and a wallpaper put into a chat through the picker.

#include "ui/signed_in_window_test.h"

#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "state/settings/appearance_settings.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "support/test_support.h"
#include "theme/chat_local_themes.h"
#include "theme/text_style.h"
#include "theme/velmina_colors.h"
#include "ui/chats/chat_convenience_settings.h"
#include "ui/glass/glass_scope.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/appearance_chat_look.h"
#include "ui/settings/app_palette_screen.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/bubbles/message_delivery_mark.h"
#include "theme/theme_preferences.h"
#include "theme/quick_reaction_settings.h"
#include "ui/widgets/feature_demo.h"
#include "ui/settings/winter_appearance_card.h"
#include "ui/widgets/velmina_switch.h"
#include "utils/completion.h"

#include <QtCore/QTemporaryDir>
#include "support/wheel_turn.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>

namespace velmina::testing {
namespace {

// Drives the settings page with mouse, key and wheel events, then checks what the widgets show
// against what the state, the preferences and the test server hold. The window tests open a page
// through the fixture, click into sheets that stand on the shared overlay host, and poll for the
// result, because saves and sheet animations end some turns of the event loop later. A second
// fixture builds on the first and adds a signed-in account on the server, so a refused save can be
// told from a kept one. The plain tests need no window: they check title tables, the rule for a
// valid reaction and the order and survival of stored reactions.
const QString kBorisChat = QStringLiteral("c-boris");
const QString kBoris = QStringLiteral("6650a1f0c0ffee00000000b2");

// Holds what the window tests share: the overlay host under the window's root and helpers that
// open the page, click and wait. A test must call open() before it touches a row, since SetUp
// builds no page.
class AppearanceScreenTest : public SignedInWindowTest {
protected:
    // The base SetUp has to end first, because the overlay host is built from root and clock,
    // which belong to the base fixture.
    void SetUp() override
    {
        // The pointer is parked away from the window, so no widget under test starts out hovered
        // and changes its colours in a grabbed picture.
        QCursor::setPos(-100, -100);
        // A fatal assertion inside a called function leaves that function alone; the wrapper ends
        // this SetUp too, before an overlay host is built on a window that failed to come up.
        ASSERT_NO_FATAL_FAILURE(SignedInWindowTest::SetUp());
        overlays = new OverlayHost(&root, clock);
    }
    // The language is held behind static calls and outlives the fixture, so it is put back here.
    // Without this a test that ends in Russian would hand that language to the next one in the
    // same process.
    void TearDown() override
    {
        AppLang::resetForTest();
        SignedInWindowTest::TearDown();
    }
    // Builds the page and shows it at the given size. Tests that click far down the page ask for a
    // tall one, such as 400 by 3000, so their targets lie within the window.
    AppearanceSettingsScreen *open(QSize size = {400, 820})
    {
        auto *screen = new AppearanceSettingsScreen(*state, options);
        showPage(screen, size);
        return screen;
    }
    template <typename T = QAbstractButton>
    T *shownPart(const QString &name)
    {
        for (T *found : root.findChildren<T *>(name))
            if (found->isVisibleTo(&root))
                return found;
        return nullptr;
    }
    // A sheet standing with its rows laid out.
    bool sheetOpen(const QString &name)
    {
        // Three things must hold at once: a top layer exists, it has stopped moving, and it
        // contains the named widget. A click sent while the sheet still slides would aim at a
        // place the row is about to leave. On a timeout the result is false, which callers turn
        // into a fatal failure.
        return processEventsUntil([&] {
            OverlayLayer *layer = overlays->topLayer();
            return layer && !layer->isAnimating() && layer->findChild<QWidget *>(name);
        });
    }
    // Clicks the middle of the widget and lets the events it caused run. A null widget is recorded
    // as a failure and ends this helper, not the calling test, so a caller that goes on to
    // dereference the same pointer asserts it first.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // An empty string means that no snack is showing, so tests use isEmpty() both to prove silence
    // and to wait for a message.
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }

    // Set anew by SetUp for each test, as GoogleTest makes a fresh fixture object per test.
    OverlayHost *overlays = nullptr;
};

TEST(WallpaperTitle, NamesEachKindOfId)
{
    // The second preset has an id but an empty title. It proves that finding the id is not enough:
    // "loc_nameless" ends with the same title as an id nobody knows.
    const QList<ChatThemePreset> presets{{QStringLiteral("loc_ocean"), QStringLiteral("Морской бриз"), QStringLiteral("neon")},
                                         {QStringLiteral("loc_nameless"), QString(), QStringLiteral("neon")}};
    // The first five rows are different ways of having no wallpaper of one's own, from a missing
    // id to the padded "  default ", whose blanks must not matter. The JSON row is recognised by
    // its type, not by being JSON. The last rows cover built-in ids, then presets, then the
    // catch-all.
    const std::pair<std::optional<QString>, const char *> cases[] = {
        {std::nullopt, "По умолчанию"},
        {QString(), "По умолчанию"},
        {QStringLiteral("  default "), "По умолчанию"},
        {QStringLiteral("chat_app_default"), "По умолчанию"},
        {QStringLiteral("pets_dark"), "По умолчанию"},
        {QStringLiteral("{\"type\":\"custom_image\",\"path\":\"x\"}"), "Своя картинка"},
        // A map that is no picture falls through to the last rows.
        {QStringLiteral("{\"type\":\"other\"}"), "Выбранный фон"},
        {QStringLiteral("custom_white"), "Обычный белый"},
        {QStringLiteral("ambient_contacts"), "Как в контактах"},
        {QStringLiteral("love_hearts"), "Любовный фон"},
        {QStringLiteral("matrix"), "Матрица"},
        {QStringLiteral("space"), "Космос"},
        {QStringLiteral("loc_ocean"), "Морской бриз"},
        {QStringLiteral("loc_nameless"), "Выбранный фон"},
        {QStringLiteral("never_heard_of"), "Выбранный фон"},
    };
    for (const auto &[id, title] : cases) {
        EXPECT_EQ(wallpaperTitle(id, presets), QString::fromUtf8(title)) << id.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(AppearanceScreenTest, AnUnknownThemeModeShowsSystemAndTheSheetChecksNoRow)
{
    AppearanceSettingsScreen *screen = open();
    // Fatal, because the loop below walks this list and would check nothing if it came back empty.
    ASSERT_EQ(appearanceThemeChoices().size(), 7);
    // An unlisted mode maps to index 0, the system row, and not to -1, so a caller can index the
    // list with the result.
    EXPECT_EQ(appearanceThemeIndex(QStringLiteral("aurora")), 0);
    // The value comes in the way a server's settings do, past the sheet, which could not offer it.
    // The notice is then sent by hand so that the open page reads the state again.
    state->appearance().applyServerSettings(Json{{"theme", "aurora"}}, {});
    Q_EMIT state->changed();
    settle();
    // The subtitle is checked when the state kept the unlisted value as it came; if the state
    // replaced it, the sheet checks below still hold for whatever mode it has now.
    if (state->appearance().themeMode() == u"aurora") {
        EXPECT_EQ(screen->themeRow()->subtitle(), QStringLiteral("Системная"));
    }
    click(screen->themeRow());
    ASSERT_TRUE(sheetOpen(QStringLiteral("appearance-theme-sheet")));
    // Read once the sheet stands and kept, so it serves both as the expected check and, after
    // Escape, as proof that closing left the mode alone.
    const QString mode = state->appearance().themeMode();
    int checked = 0;
    for (const AppearanceThemeChoice &choice : appearanceThemeChoices()) {
        auto *row = overlays->topLayer()->findChild<AppearanceRow *>(QStringLiteral("theme-") + choice.id);
        ASSERT_TRUE(row) << choice.id.toStdString();
        checked += row->isChecked() ? 1 : 0;
        // Compared with the raw mode, not with the index that falls back to 0. With "aurora" in
        // force no id is equal, so every row must be unchecked, including the system row the page
        // names in its subtitle.
        EXPECT_EQ(row->isChecked(), choice.id == mode);
    }
    // The sum is 0 for an unlisted mode and 1 for a listed one; two checked rows would mean the
    // rows are not exclusive.
    EXPECT_LE(checked, 1);
    // Closing without a choice changes nothing and says nothing.
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    EXPECT_EQ(state->appearance().themeMode(), mode);
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(AppearanceScreenTest, AThemeChosenInTheSheetIsStoredAndThePreviewRepaintsWithThePalette)
{
    AppearanceSettingsScreen *screen = open();
    click(screen->themeRow());
    ASSERT_TRUE(sheetOpen(QStringLiteral("appearance-theme-sheet")));
    click(overlays->topLayer()->findChild<AppearanceRow *>(QStringLiteral("theme-dark")));
    // The state and the page are waited for one after the other, since the row's subtitle follows
    // the state's change and may lag behind it.
    ASSERT_TRUE(processEventsUntil([&] { return state->appearance().themeMode() == u"dark"; }));
    ASSERT_TRUE(processEventsUntil([&] { return screen->themeRow()->subtitle() == u"Тёмная"; }));

    // The preview draws its button in the accent the theme holds now.
    GlobalAppearancePreview *preview = screen->preview();
    // Grabs the preview anew on each call, so it reads the colour painted now and not one from
    // before a palette change. The point lies 6 px right of and 14 px below the accent area's
    // corner.
    const auto accentSeen = [&] {
        const QImage shot = preview->grab().toImage();
        return shot.pixelColor(preview->accentRect().topLeft() + QPoint(6, 14));
    };
    // The last preset stands in for any palette whose accent differs from the classic one. The
    // inequality further down rests on that difference.
    theme->setAppPalette(AppColorPalette::presets().back());
    settle();
    const QColor coral = VelminaColors::of(preview).accent;
    // Compared through rgb(), because QColor's own equality also looks at the colour's spec and
    // alpha, which may differ between a theme colour and a pixel read from an image.
    EXPECT_EQ(accentSeen().rgb(), coral.rgb());
    theme->setAppPalette(AppColorPalette::classic());
    settle();
    EXPECT_NE(accentSeen().rgb(), coral.rgb()) << "the preview kept the old accent";
    // Differing from the old accent is not enough; the preview must also match the accent its own
    // theme lookup gives now.
    EXPECT_EQ(accentSeen().rgb(), VelminaColors::of(preview).accent.rgb());
}

TEST_F(AppearanceScreenTest, TheScaleSliderStopsFrom85To125By5)
{
    AppearanceSettingsScreen *screen = open();
    QSlider *slider = screen->scaleSlider();
    QList<int> stops;
    // A slider position is a step number, not a percentage. With a minimum of 85 and a step of 5,
    // position 3 is 85 + 3 * 5 = 100, which is why the start value below is 3.
    for (int at = slider->minimum(); at <= slider->maximum(); ++at)
        stops.append(kAppScaleMinPercent + at * kAppScaleStepPercent);
    EXPECT_EQ(stops, (QList<int>{85, 90, 95, 100, 105, 110, 115, 120, 125}));
    EXPECT_EQ(slider->value(), 3) << "100 % at the start";

    // Dragged to its right end: every step shows, 125 % stays.
    slider->setFocus();
    const QPoint from = slider->rect().center();
    // The press lands where the handle stands: nine stops make eight intervals, and 100 % is the
    // third of them, so 3/8 of the width. Pressing elsewhere would hit the groove and test a jump
    // instead of a drag.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 8, from.y()));
    // The moves run 40 px past the right edge in steps of 12 px, so the drag crosses the stops
    // between and then leaves the slider. The value has to stay at the last stop out there.
    for (int x = slider->width() * 3 / 8; x <= slider->width() + 40; x += 12)
        QTest::mouseMove(slider, QPoint(x, from.y()));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 40, from.y()));
    settle();
    // The state holds a factor, the label a percentage: 125 % is 1.25 here and 0.85 after the Home
    // key takes the slider to its first stop.
    EXPECT_DOUBLE_EQ(state->appearance().appFontScale(), 1.25);
    EXPECT_EQ(screen->scaleLabel()->text(), QStringLiteral("Масштаб интерфейса: 125%"));
    QTest::keyClick(slider, Qt::Key_Home);
    settle();
    EXPECT_DOUBLE_EQ(state->appearance().appFontScale(), 0.85);
    EXPECT_EQ(screen->scaleLabel()->text(), QStringLiteral("Масштаб интерфейса: 85%"));
}

TEST_F(AppearanceScreenTest, TheLanguageSwitchesThoughItsWriteFails)
{
    AppearanceSettingsScreen *screen = open();
    EXPECT_TRUE(screen->languageRow(QStringLiteral("system"))->isChecked());
    // A store under a plain file: every write of it fails.
    QTemporaryDir dir;
    // Opening for writing creates the file, and closing leaves it there. A path that treats it as
    // a folder cannot be created, whatever rights the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Declared after dir, so it is destroyed before the temporary folder is removed.
    Preferences refusing(dir.filePath(QStringLiteral("file/prefs.json")));
    refusing.load();
    selectAppLanguage(QStringLiteral("en"), &refusing);
    // Forces the doomed write to happen now. Without it the checks below could pass merely because
    // the write had not been tried yet.
    refusing.flushNow();
    // The code in use and the stored choice are separate values: "system" is a choice but no
    // language code. For "en" both must read the same.
    EXPECT_EQ(AppLang::code(), QStringLiteral("en"));
    EXPECT_EQ(AppLang::choice(), QStringLiteral("en"));
    selectAppLanguage(QStringLiteral("klingon"), &refusing);
    EXPECT_EQ(AppLang::choice(), QStringLiteral("en")) << "an unknown choice changes nothing";

    // The row on the page: the choice stored, its check moved.
    click(screen->languageRow(QStringLiteral("ru")));
    EXPECT_EQ(AppLang::code(), QStringLiteral("ru"));
    // The row writes to the state's own preferences, not to the refusing store above, so this is
    // the place where the choice can be found.
    EXPECT_EQ(state->preferences()->getString(QStringLiteral("app_language_v1")), QStringLiteral("ru"));
    EXPECT_TRUE(screen->languageRow(QStringLiteral("ru"))->isChecked());
    EXPECT_FALSE(screen->languageRow(QStringLiteral("system"))->isChecked());
}

TEST_F(AppearanceScreenTest, APickerClosedWithoutAChatChangesNothing)
{
    // One private chat is enough to give the picker a row; without any, closing it unpicked would
    // prove little.
    load(Json::array({listedPrivateChat(kBorisChat, kBoris, "Борис", 100)}));
    AppearanceSettingsScreen *screen = open();
    EXPECT_EQ(screen->carouselSelection(), QStringLiteral("chat_app_default"));
    EXPECT_EQ(screen->chatLookRow()->subtitle(), QStringLiteral("По умолчанию"));
    // A wallpaper card does not apply anything by itself. It opens the picker, and the chat picked
    // there is what receives the wallpaper.
    click(screen->wallpaperCard(QStringLiteral("loc_ocean")));
    ASSERT_TRUE(sheetOpen(QStringLiteral("appearance-chat-picker")));
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    // Checks for a missing value and not for a default id: backing out must not write an entry for
    // the chat at all.
    EXPECT_FALSE(state->wallpapers().chatWallpaperId(kBorisChat).has_value());
    EXPECT_EQ(screen->carouselSelection(), QStringLiteral("chat_app_default"));
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(AppearanceScreenTest, AWallpaperGoesIntoThePickedChatAndTheRowNamesIt)
{
    load(Json::array({listedPrivateChat(kBorisChat, kBoris, "Борис", 100)}));
    AppearanceSettingsScreen *screen = open();
    click(screen->wallpaperCard(QStringLiteral("loc_ocean")));
    // Checked right after the click and before the picker is used, so a carousel that moved too
    // early would be caught here.
    EXPECT_EQ(screen->carouselSelection(), QStringLiteral("chat_app_default")) << "nothing changes before a chat is picked";
    ASSERT_TRUE(sheetOpen(QStringLiteral("appearance-chat-picker")));
    saveScreenshot(&root, QStringLiteral("appearance_chat_picker_full_400_light"));
    // The row's name is built from the chat's id, "pick-chat-c-boris" here, so the test does not
    // depend on the order of the chats.
    click(overlays->topLayer()->findChild<AppearanceRow *>(QStringLiteral("pick-chat-") + kBorisChat));
    ASSERT_TRUE(processEventsUntil([&] { return screen->carouselSelection() == u"loc_ocean"; }));
    // The id is stored for the chat, while the title "Морской бриз" is looked up for display, as
    // the message below shows.
    EXPECT_EQ(state->wallpapers().chatWallpaperId(kBorisChat), QStringLiteral("loc_ocean"));
    // The prefix pins the chat's name and the separator and leaves the rest of the subtitle open.
    EXPECT_TRUE(screen->chatLookRow()->subtitle().startsWith(QStringLiteral("Борис · ")))
        << screen->chatLookRow()->subtitle().toStdString();
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Фон «Морской бриз» установлен в чате"))) << snack().toStdString();
}

TEST_F(AppearanceScreenTest, ASecondGuardedChangeIsDroppedWhileTheFirstSaves)
{
    AppearanceSettingsScreen *screen = open();
    ASSERT_EQ(screen->glassChips().size(), 3);
    EXPECT_TRUE(screen->glassChips()[0]->isChecked()) << "automatic when nothing is stored";
    // Keeps the first save pending for as long as the test wants: its task waits on this
    // completion until complete() is called further down. The shared pointer is copied into the
    // lambda, so both sides hold it.
    auto first = std::make_shared<Completion<std::optional<QString>>>();
    // Counts how many of the two changes really started. Each lambda adds one as its first act,
    // before it can suspend.
    int ran = 0;
    spawnDetached(screen->applySetting([first, &ran]() -> QCoro::Task<std::optional<QString>> {
        ++ran;
        // Captures live in the lambda object and not in the coroutine's frame, so first is used up
        // before the suspension and the resumed part does not go back to it.
        auto wait = first->wait();
        co_return co_await std::move(wait);
    }));
    settle();
    EXPECT_TRUE(screen->saving());
    for (QAbstractButton *chip : screen->glassChips()) {
        EXPECT_FALSE(chip->isEnabled()) << "a guarded control waits while a change saves";
    }
    spawnDetached(screen->applySetting([&ran]() -> QCoro::Task<std::optional<QString>> {
        ++ran;
        co_return std::nullopt;
    }));
    settle();
    // A dropped change is never started, not even queued: were it run after the first, the count
    // would reach 2.
    EXPECT_EQ(ran, 1) << "the second change was not dropped";
    // The task's result is an optional error text. Completing with a text makes the save a failed
    // one, which must free the guard just as a good one does and put the text in the snack.
    first->complete(QStringLiteral("Сервер занят"));
    settle();
    EXPECT_FALSE(screen->saving());
    EXPECT_EQ(snack(), QStringLiteral("Сервер занят"));
    EXPECT_TRUE(screen->glassChips()[1]->isEnabled());

    // A chip through the guard: stored once the disk has it, shown checked.
    click(screen->glassChips()[2]);
    // Both conditions are needed, since the chip must be checked and the guard must be free again
    // before the store is read.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->saving() && screen->glassChips()[2]->isChecked(); }));
    EXPECT_EQ(loadLiquidGlassPreference(*state->preferences()), LiquidGlassPreference::off);
    // Reads the raw key beside the typed loader. Both could change together and still agree, while
    // preferences already on disk would no longer be understood.
    EXPECT_EQ(state->preferences()->getString(QStringLiteral("vlk_liquid_glass_choice_v2")), QStringLiteral("off"));
    // The chosen chip again: nothing to save.
    click(screen->glassChips()[2]);
    EXPECT_FALSE(screen->saving());
}

TEST_F(AppearanceScreenTest, TheFrostedLookShowsTheBlurWhichIsStoredOnReleaseOnly)
{
    GlassLookSettings look(*state->preferences());
    // open() hands the page the state and the options alone, so the scope is set up under root
    // before the page is built.
    auto *scope = new VelminaGlassScope(&root, &clock);
    // The performance mode is fixed to balanced, so the outcome does not hang on the machine that
    // runs the test.
    bindGlassScope(*scope, look, [] { return std::optional(VelminaPerformanceMode::balanced); });
    AppearanceSettingsScreen *screen = open();
    ASSERT_TRUE(screen->glassLookBlock()->isVisibleTo(&root));
    EXPECT_FALSE(screen->blurRow()->isVisibleTo(&root)) << "no blur for the clear look";
    // The second chip is the frosted look. Choosing it must reach the look object, the page and
    // the store, which the next three checks take in turn.
    click(screen->glassLookChips()[1]);
    EXPECT_EQ(look.look(), GlassLook::frosted);
    ASSERT_TRUE(screen->blurRow()->isVisibleTo(&root));
    EXPECT_EQ(state->preferences()->getString(QStringLiteral("liquid_glass_look_v1")), QStringLiteral("frosted"));

    QSlider *slider = screen->blurSlider();
    const QString blurKey = QString::fromLatin1(GlassLookSettings::frostBlurKey);
    // The drag starts at 6/10 of the width and goes left in steps of 10 px. On a slider 300 px
    // wide that is a press at 180, then moves at 180, 170 and so on to 0.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() * 6 / 10, slider->height() / 2));
    for (int x = slider->width() * 6 / 10; x >= 0; x -= 10)
        QTest::mouseMove(slider, QPoint(x, slider->height() / 2));
    settle();
    EXPECT_DOUBLE_EQ(look.frostBlur(), 0.0) << "the glass follows the drag";
    // The fallback of -1 keeps a scope without any frost value from passing as one whose blur is
    // 0.
    EXPECT_DOUBLE_EQ(scope->frost().value_or(-1), 0.0);
    // The drag has already changed the look and the scope, so this proves that the live value and
    // the stored one part ways until the button is released.
    EXPECT_FALSE(state->preferences()->contains(blurKey)) << "nothing is stored while dragging";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(0, slider->height() / 2));
    settle();
    // Zero is a real choice and has to be stored as such; it must not be treated like a blur that
    // was never set.
    EXPECT_EQ(state->preferences()->getDouble(blurKey), 0.0);

    // Glass off: the look's block goes, the chips stay.
    scope->set(std::nullopt, std::nullopt);
    settle();
    EXPECT_FALSE(screen->glassLookBlock()->isVisibleTo(&root));
    EXPECT_TRUE(screen->glassChips()[0]->isVisibleTo(&root));
}


// The chat sections against the real test server: a form the server keeps
// goes there and to the device; a refusal keeps the old form everywhere.
class ChatLookSectionsTest : public AppearanceScreenTest {
protected:
    // The steps build on each other: the window first, then the real server behind it, then a
    // reset of the server, and the sign-in last. Signing in before the reset would tie the session
    // to what an earlier test left on the server.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppearanceScreenTest::SetUp());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
    }
    // The bodies of the profile updates the server has received, oldest first, so back() is the
    // latest save. The list is empty until something is sent, so a test checks that before it
    // takes back().
    std::vector<Json> updates() { return bodiesOf(QStringLiteral("POST /api/users/update")); }
    ChatLookSections *sections(QSize size = {400, 820}) { return open(size)->chatLook(); }
    // Reads the form kept on the device for this account. It is a different value from the state's
    // messageBubbleStyle(), which mirrors the server, and the two may differ: after "ribbon" is
    // chosen the state still says "rounded".
    QString storedBubbleStyle()
    {
        return options.bubbleStyle(kAnna, QStringLiteral("<none>"));
    }
};

TEST(ChatLookTitles, CheckColoursAndShapes)
{
    ASSERT_EQ(checkColorValues().size(), 9);
    // The first nine rows are the offered values, the last three fall back to the automatic title.
    // "#0a84ff" is among them because the match is case-sensitive: the same colour in small
    // letters is not recognised.
    const std::pair<const char *, const char *> colours[] = {
        {"auto", "Авто"},        {"#0A84FF", "Синий"},   {"#00C7BE", "Бирюзовый"}, {"#34C759", "Зелёный"},
        {"#FF9500", "Оранжевый"}, {"#FF3B30", "Красный"}, {"#AF52DE", "Фиолетовый"}, {"#FFFFFF", "Белый"},
        {"#8E8E93", "Серый"},    {"#0a84ff", "Авто"},    {"", "Авто"},              {"#123456", "Авто"},
    };
    for (const auto &[value, title] : colours) {
        EXPECT_EQ(checkColorTitle(QString::fromLatin1(value)), QString::fromUtf8(title)) << value;
    }
    EXPECT_EQ(checkShapeTitle(QStringLiteral("circle")), QStringLiteral("Круг"));
    EXPECT_EQ(checkShapeTitle(QStringLiteral("square")), QStringLiteral("Квадрат"));
    EXPECT_EQ(checkShapeTitle(QStringLiteral("check")), QStringLiteral("Галочка"));
    EXPECT_EQ(checkShapeTitle(QStringLiteral("Circle")), QStringLiteral("Галочка"));
    // Three bubble choices in a row: wide enough, or text not scaled past 16 px.
    EXPECT_TRUE(bubbleChoicesThreePerRow(339, 1.0));
    EXPECT_FALSE(bubbleChoicesThreePerRow(339, 1.5));
    EXPECT_TRUE(bubbleChoicesThreePerRow(340, 1.5));
    EXPECT_TRUE(bubbleChoicesThreePerRow(200, 16.0 / 12));
}

TEST_F(ChatLookSectionsTest, RoundedIsStoredOnTheServerAndTheDeviceAndARefusalKeepsTheOldForm)
{
    // The account's server value "rounded" alone reads as the tailed form.
    ChatLookSections *look = sections();
    ASSERT_NE(look, nullptr);
    // The device has no choice of its own yet. This start matters for the later step where the
    // same word, once picked by hand, does mean the rounded form.
    EXPECT_EQ(look->bubbleStyleInEffect(), QStringLiteral("tailed"));
    ASSERT_NE(look->bubbleChoice(QStringLiteral("tailed")), nullptr);
    EXPECT_TRUE(look->bubbleChoice(QStringLiteral("tailed"))->isChecked());
    EXPECT_FALSE(look->bubbleChoice(QStringLiteral("rounded"))->isChecked());
    ASSERT_EQ(look->bubbleChoices().size(), 8);

    click(look->bubbleChoice(QStringLiteral("classic")));
    // Waits for the device's copy and then checks the state and the request, so all three places
    // are seen to hold the new form.
    ASSERT_TRUE(processEventsUntil([&] { return storedBubbleStyle() == u"classic"; }));
    EXPECT_EQ(state->appearance().messageBubbleStyle(), QStringLiteral("classic"));
    ASSERT_FALSE(updates().empty());
    EXPECT_EQ(updates().back()["settings"]["appearance"]["messageBubbleStyle"], "classic");
    EXPECT_TRUE(look->bubbleChoice(QStringLiteral("classic"))->isChecked());

    click(look->bubbleChoice(QStringLiteral("rounded")));
    ASSERT_TRUE(processEventsUntil([&] { return storedBubbleStyle() == u"rounded"; }));
    EXPECT_EQ(updates().back()["settings"]["appearance"]["messageBubbleStyle"], "rounded");
    // The server's value is again what it was at the start, but the device now holds "rounded" as
    // well, and that makes it take effect.
    EXPECT_EQ(look->bubbleStyleInEffect(), QStringLiteral("rounded"));
    EXPECT_TRUE(look->bubbleChoice(QStringLiteral("rounded"))->isChecked());

    // A device-only form sends nothing.
    const size_t sent = updates().size();
    click(look->bubbleChoice(QStringLiteral("ribbon")));
    ASSERT_TRUE(processEventsUntil([&] { return storedBubbleStyle() == u"ribbon"; }));
    EXPECT_EQ(updates().size(), sent);
    // The server's side keeps the last form that was sent to it; the device's form overrides it in
    // what the page shows.
    EXPECT_EQ(state->appearance().messageBubbleStyle(), QStringLiteral("rounded"));

    // The server refuses: the text is shown and the form stays everywhere.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/users/update"}, {"status", 200}, {"body", nullptr}});
    // The fault answers with status 200 and a null body, so a success status alone must not count
    // as a saved form.
    click(look->bubbleChoice(QStringLiteral("compact")));
    // The snack is the one thing a refusal changes, so it is what the wait looks for. The forms
    // checked afterwards are meant to stay as they were and could not be waited on.
    ASSERT_TRUE(processEventsUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(storedBubbleStyle(), QStringLiteral("ribbon"));
    EXPECT_EQ(state->appearance().messageBubbleStyle(), QStringLiteral("rounded"));
    EXPECT_EQ(look->bubbleStyleInEffect(), QStringLiteral("ribbon"));
    EXPECT_TRUE(look->bubbleChoice(QStringLiteral("ribbon"))->isChecked());
    EXPECT_FALSE(look->bubbleChoice(QStringLiteral("compact"))->isChecked());
}

TEST_F(ChatLookSectionsTest, TheCheckSheetSavesAColourAndAShapeAndTheTileFollows)
{
    ChatLookSections *look = sections({400, 900});
    QAbstractButton *readTile = look->checkTile(true);
    ASSERT_NE(readTile, nullptr);
    // The tile's description reads colour, then shape. The read mark and the delivered one have
    // their own values, which is what lets a later check prove that saving one leaves the other
    // alone.
    EXPECT_EQ(readTile->accessibleDescription(), QStringLiteral("Синий · Галочка"));
    EXPECT_EQ(look->checkTile(false)->accessibleDescription(), QStringLiteral("Авто · Галочка"));
    click(readTile);
    ASSERT_TRUE(sheetOpen(QStringLiteral("message-check-sheet")));
    QWidget *sheet = overlays->topLayer()->findChild<QWidget *>(QStringLiteral("message-check-sheet"));
    auto *swatch = sheet->findChild<QAbstractButton *>(QStringLiteral("message-check-color-#34C759"));
    ASSERT_NE(swatch, nullptr);
    EXPECT_TRUE(sheet->findChild<QAbstractButton *>(QStringLiteral("message-check-color-#0A84FF"))->isChecked());
    click(swatch);
    ASSERT_TRUE(processEventsUntil([&] { return state->appearance().readCheckColor() == u"#34C759"; }));
    // The choices are disabled while a save runs, and a click on a disabled button does nothing.
    // Without this wait the shape picked next could be lost.
    ASSERT_TRUE(processEventsUntil([&] { return swatch->isEnabled(); }));
    EXPECT_TRUE(swatch->isChecked());
    auto *square = sheet->findChild<QAbstractButton *>(QStringLiteral("message-check-shape-square"));
    ASSERT_NE(square, nullptr);
    click(square);
    EXPECT_TRUE(square->isChecked()) << "the choice shows at once";
    // The state takes it at once; the server has it once the save ends.
    ASSERT_TRUE(processEventsUntil([&] { return square->isEnabled() && state->appearance().readCheckShape() == u"square"; }));
    // Taken from the latest request: the save of the shape also carries the colour saved before
    // it, so neither overwrites the other on the server.
    const Json sent = updates().back()["settings"]["appearance"];
    EXPECT_EQ(sent["readCheckColor"], "#34C759");
    EXPECT_EQ(sent["readCheckShape"], "square");
    EXPECT_EQ(state->appearance().deliveredCheckShape(), QStringLiteral("check")) << "the other mark stays";

    // A refused save shows the text and puts back what the state holds.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/users/update"}, {"status", 200}, {"body", nullptr}});
    auto *red = sheet->findChild<QAbstractButton *>(QStringLiteral("message-check-color-#FF3B30"));
    click(red);
    // The snack tells of the refusal, and the button being enabled again tells that the save is
    // over and the old choice has been put back.
    ASSERT_TRUE(processEventsUntil([&] { return !snack().isEmpty() && red->isEnabled(); }));
    EXPECT_FALSE(red->isChecked());
    EXPECT_TRUE(swatch->isChecked());
    EXPECT_EQ(state->appearance().readCheckColor(), QStringLiteral("#34C759"));
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    // The page hears of the put-back with the state's next notice.
    EXPECT_TRUE(processEventsUntil([&] {
        // The test's clock stands still unless it is moved. Each poll moves it by one notice
        // window, so a notice held back for that long can go out and the tile can follow.
        clock.advance(AppState::kNotifyWindow);
        return readTile->accessibleDescription() == QStringLiteral("Зелёный · Квадрат");
    })) << readTile->accessibleDescription().toStdString();
}

TEST_F(ChatLookSectionsTest, TheTextSizeSliderRunsFrom12To24AndThePreviewGrows)
{
    ChatLookSections *look = sections();
    QSlider *slider = look->chatFontSlider();
    EXPECT_EQ(slider->minimum(), 12);
    EXPECT_EQ(slider->maximum(), 24);
    EXPECT_EQ(look->chatFontLabel()->text(), QStringLiteral("16 px"));
    // Taken at the starting size of 16 px, as the measure for the growth after the End key.
    const int before = look->sample()->height();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    settle();
    EXPECT_DOUBLE_EQ(state->appearance().chatFontPx(), 24.0);
    EXPECT_EQ(look->chatFontLabel()->text(), QStringLiteral("24 px"));
    // The height follows in a later layout pass, so it is waited for and not read right after the
    // key.
    ASSERT_TRUE(processEventsUntil([&] { return look->sample()->height() > before; }));
    EXPECT_GE(look->sample()->height(), 238 + 8 * 6) << "at least the height the size asks for";
    // Runs a paint before the bubbles are read, so that their places belong to the 24 px text and
    // not to the earlier size.
    look->sample()->grab();
    ASSERT_EQ(look->sample()->bubbles().size(), 4);
    EXPECT_LE(look->sample()->bubbles().last().bottom(), look->sample()->height()) << "every message fits";
    QTest::keyClick(slider, Qt::Key_Home);
    settle();
    EXPECT_DOUBLE_EQ(state->appearance().chatFontPx(), 12.0);
}

TEST_F(ChatLookSectionsTest, AWheelTurnOverASliderScrollsThePageUntilTheSliderHasTheFocus)
{
    // Opened lower than usual, so the page is taller than its view and has somewhere to scroll.
    open({400, 700});
    auto *page = root.findChild<QScrollArea *>(QStringLiteral("appearance-scroll"));
    ASSERT_TRUE(page);
    for (const QString &name : {QStringLiteral("appearance-chat-font"), QStringLiteral("appearance-scale")}) {
        auto *slider = root.findChild<QSlider *>(name);
        ASSERT_TRUE(slider) << name.toStdString();
        // The margin of 200 px above and below keeps the slider off the view's edges, where the
        // wheel event might miss it.
        page->ensureWidgetVisible(slider, 0, 200);
        settle();
        const int value = slider->value();
        const double chatFont = state->appearance().chatFontPx();
        // Two turns over the slider, as a person scrolling past it.
        for (int turn = 0; turn < 2; ++turn) {
            const int pageBefore = page->verticalScrollBar()->value();
            // The turn goes whichever way the page still has room. At the very end it turns back,
            // since a page that cannot move would look like one that ignored the wheel.
            const int notches = pageBefore < page->verticalScrollBar()->maximum() ? 2 : -2;
            turnWheelAt(root, slider->mapTo(&root, slider->rect().center()), notches);
            settle();
            EXPECT_EQ(slider->value(), value) << name.toStdString() << " took the turn meant for the page";
            EXPECT_NE(page->verticalScrollBar()->value(), pageBefore) << name.toStdString() << ": the page did not scroll";
            // The turn has just carried the slider away, so it is brought back under the pointer's
            // target for the second round.
            page->ensureWidgetVisible(slider, 0, 200);
            settle();
        }
        EXPECT_DOUBLE_EQ(state->appearance().chatFontPx(), chatFont);
        // Focused by the keyboard, the wheel is the slider's.
        slider->setFocus(Qt::TabFocusReason);
        // One notch is enough to show a change because both sliders stand between their ends: 16
        // within 12 to 24, and position 3 of the scale.
        turnWheelAt(root, slider->mapTo(&root, slider->rect().center()), -1);
        settle();
        EXPECT_NE(slider->value(), value) << name.toStdString() << " focused, yet the wheel does not move it";
        // Puts the value back before the next slider is tried, so that its run starts from the
        // page as it was.
        slider->setValue(value);
        settle();
        slider->clearFocus();
    }
}

TEST_F(ChatLookSectionsTest, BubbleChoicesThreePerRowAt339AndOneWithLargeText)
{
    ChatLookSections *look = sections({400, 900});
    QWidget *grid = look->findChild<QWidget *>(QStringLiteral("message-bubble-styles"));
    ASSERT_NE(grid, nullptr);
    QAbstractButton *first = look->bubbleChoices()[0];
    QAbstractButton *second = look->bubbleChoices()[1];
    // The grid lays its choices out at the width it is given.
    grid->resize(339, grid->heightForWidth(339));
    EXPECT_EQ(first->y(), second->y()) << "three per row";
    // Whole-number division: (339 - 8) / 3 is 331 / 3, so each choice is 110 px wide.
    EXPECT_EQ(first->width(), (339 - 8) / 3);
    media->setTextScaler({.systemScale = 1.5});
    settle();
    // The height is asked for again at the same width, because it depends on the text scale: one
    // choice per row makes the grid much taller than three.
    grid->resize(339, grid->heightForWidth(339));
    EXPECT_GT(second->y(), first->y()) << "one per row with text at 1.5";
    EXPECT_EQ(first->width(), 339);
    // One pixel more crosses the bound while the text stays at 1.5, so the width alone brings
    // three per row back.
    grid->resize(340, grid->heightForWidth(340));
    EXPECT_EQ(first->y(), second->y()) << "wide enough for three again";
}

TEST_F(ChatLookSectionsTest, AWhiteReadMarkGetsADiscOnLightOnly)
{
    ChatLookSections *look = sections();
    // The missing shape leaves the current one as it is, and true selects the read mark. An empty
    // result means that no error text came back, so the white colour is in force before anything
    // is painted.
    ASSERT_EQ(runTask(state->appearance().setCheckMarks(QStringLiteral("#FFFFFF"), true, std::nullopt)), std::nullopt);
    theme->setThemeKey(QStringLiteral("light"));
    settle();
    QAbstractButton *tile = look->checkTile(true);
    const QImage light = tile->grab().toImage();
    // The sample is taken 17 px from the left at half the tile's height, beside the mark and on
    // the disc. The same point is read again in the dark theme.
    const QColor lightDisc = light.pixelColor(14 + 3, tile->height() / 2);
    EXPECT_EQ(lightDisc, VelminaColors::of(tile).surface) << "the disc stands behind a white mark on light";
    theme->setThemeKey(QStringLiteral("dark"));
    settle();
    const QImage dark = tile->grab().toImage();
    // The surface colour is looked up again after the switch, so the pixel is held against the
    // dark theme's surface and not the light one's.
    EXPECT_NE(dark.pixelColor(14 + 3, tile->height() / 2), VelminaColors::of(tile).surface);
}

TEST_F(ChatLookSectionsTest, Screenshots)
{
    installFontFallbacks();
    ChatLookSections *look = sections();
    ASSERT_EQ(runTask(state->appearance().setCheckMarks(QStringLiteral("#FFFFFF"), true, QStringLiteral("circle"))),
              std::nullopt);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        // Tall enough that the page can show these sections in one picture.
        resize({400, 1400});
        saveScreenshot(look, QStringLiteral("appearance_chat_look_400_%1").arg(key));
    }
    theme->setThemeKey(QStringLiteral("light"));
    media->setTextScaler({.systemScale = 1.5});
    resize({280, 2000});
    saveScreenshot(look, QStringLiteral("appearance_chat_look_280_scale150_light"));
    // The scale and the size go back to normal first; otherwise the sheet would be drawn with
    // enlarged text under a file name that says otherwise.
    media->setTextScaler({});
    resize({400, 820});
    click(look->checkTile(true));
    ASSERT_TRUE(sheetOpen(QStringLiteral("message-check-sheet")));
    saveScreenshot(&root, QStringLiteral("appearance_check_sheet_400_light"));
}

TEST(QuickReaction, WhichTextsAreOneReaction)
{
    // What counts is one emoji as a reader sees it, not one code point. The heart is two code
    // points and the family seven, four people and three joiners, yet both pass. The degree sign
    // and "a" are single characters but no reactions, and a trailing blank is not trimmed away.
    const std::pair<const char *, bool> cases[] = {
        {"\u2764\uFE0F", true},
        {"\U0001F44D", true},
        {"\U0001F525", true},
        // A family joined by zero-width joiners is one character.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", true},
        {"\u00B0", false},
        {"a", false},
        {"\U0001F44D\U0001F44D", false},
        {" ", false},
        {"", false},
        {"\u2764\uFE0F ", false},
    };
    for (const auto &[text, valid] : cases) {
        EXPECT_EQ(QuickReactionSettings::isValidReaction(QString::fromUtf8(text)), valid) << text;
    }
}

// Takes its arguments as parameters, which a coroutine copies into its own frame, so they survive
// the suspension; what the pointers point to must outlive the task. The answer is written before
// done is set, so waiting for done is enough to read it.
QCoro::Task<> storeReaction(QuickReactionSettings *quick, std::optional<QString> emoji, std::optional<QString> *answer,
                            bool *done)
{
    *answer = co_await quick->setReaction(emoji);
    *done = true;
}

TEST(QuickReaction, FreshHeartStoredOffSurvivesAndStoresRunInCallOrder)
{
    TempDir dir;
    const QString path = dir.path() + QStringLiteral("/prefs.json");
    {
        // The inner block ends the life of this store and its settings before the file is read
        // again, which stands for a restart.
        Preferences preferences(path);
        preferences.load();
        QuickReactionSettings quick(&preferences);
        EXPECT_EQ(quick.reaction(), QuickReactionSettings::defaultReaction()) << "a fresh install has the heart";
        int changes = 0;
        QObject::connect(&quick, &QuickReactionSettings::changed, [&] { ++changes; });
        // Both answers start as "x", so an empty optional afterwards proves that the task wrote
        // it.
        std::optional<QString> first = QStringLiteral("x");
        std::optional<QString> second = QStringLiteral("x");
        bool firstDone = false;
        bool secondDone = false;
        spawnDetached(storeReaction(&quick, QString::fromUtf8("\U0001F525"), &first, &firstDone));
        // Started without waiting for the first. Both must finish, and the reaction left in force
        // has to be the one asked for last, whichever write takes longer.
        spawnDetached(storeReaction(&quick, std::nullopt, &second, &secondDone));
        ASSERT_TRUE(processEventsUntil([&] { return firstDone && secondDone; }));
        EXPECT_EQ(first, std::nullopt);
        EXPECT_EQ(second, std::nullopt);
        EXPECT_EQ(quick.reaction(), std::nullopt) << "the later store is the one in force";
        EXPECT_EQ(preferences.getString(QString::fromLatin1(QuickReactionSettings::key)), QString())
            << "off is the empty text, not a removed key";
        EXPECT_EQ(changes, 2);
        // The degree sign is turned away with an error text, and the reaction stays off instead of
        // falling back to the heart.
        EXPECT_TRUE(runTask(quick.setReaction(QStringLiteral("\u00B0"))).has_value());
        EXPECT_EQ(quick.reaction(), std::nullopt);
        // Puts the values on disk before the block ends, so the second store finds them.
        preferences.flushNow();
    }
    Preferences again(path);
    again.load();
    QuickReactionSettings restarted(&again);
    // The empty text must be read as "off". If it were treated like a missing key, the default
    // heart would come back here.
    EXPECT_EQ(restarted.reaction(), std::nullopt) << "off survives a restart";

    // A stored text that is no reaction leaves the heart.
    ASSERT_EQ(again.setString(QString::fromLatin1(QuickReactionSettings::key), QString::fromUtf8("\U0001F44D\U0001F44D")),
              std::nullopt);
    // Two thumbs were written straight to the key, past the check in setReaction(). Reading
    // therefore has to check too, and here it falls back to the default.
    EXPECT_EQ(QuickReactionSettings(&again).reaction(), QuickReactionSettings::defaultReaction());
}

TEST(QuickReaction, ARefusedWriteKeepsTheOldReactionInMemoryAndFile)
{
    QTemporaryDir dir;
    // A plain file takes the place where the store's path needs a folder, so writing the
    // preferences has to fail.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences refusing(dir.filePath(QStringLiteral("file/prefs.json")));
    refusing.load();
    QuickReactionSettings quick(&refusing);
    // Here the result is awaited, unlike a language choice: a reaction that could not be saved is
    // reported and does not take effect.
    EXPECT_EQ(runTask(quick.setReaction(QString::fromUtf8("\U0001F525"))), QStringLiteral("Could not save quick reaction"));
    EXPECT_EQ(quick.reaction(), QuickReactionSettings::defaultReaction());
    // The key must be gone from memory as well. Left behind, it could be written by a later flush
    // or read by the next settings object.
    EXPECT_FALSE(refusing.contains(QString::fromLatin1(QuickReactionSettings::key)));
}

TEST_F(AppearanceScreenTest, TheQuickReactionSwitchTurnsItOffAndOnAgainWithTheHeart)
{
    auto *quick = new QuickReactionSettings(state->preferences(), &root);
    // Starts from the fire and not the default, so that switching on again can be told apart: the
    // heart means a reset, the fire would mean the old choice was remembered.
    ASSERT_EQ(runTask(quick->setReaction(QString::fromUtf8("\U0001F525"))), std::nullopt);
    AppearanceSettingsScreen *screen = open({400, 3000});
    QuickReactionCard *card = screen->quickReaction();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->toggle()->value());
    EXPECT_TRUE(card->pickRow()->isVisibleTo(&root));
    click(card->toggle());
    // Watches the object made above and not the card, which shows that the page works on that same
    // object and keeps no copy of its own.
    ASSERT_TRUE(processEventsUntil([&] { return !quick->reaction(); }));
    EXPECT_FALSE(card->pickRow()->isVisibleTo(&root)) << "no pick row while off";
    click(card->toggle());
    ASSERT_TRUE(processEventsUntil([&] { return quick->reaction().has_value(); }));
    EXPECT_EQ(quick->reaction(), QuickReactionSettings::defaultReaction()) << "on again is the heart, not the fire";
    EXPECT_TRUE(card->pickRow()->isVisibleTo(&root));
}

// The quick reaction's and the check marks' titles carry their
// demonstrations, and a tap on one opens it.
TEST_F(AppearanceScreenTest, TheQuickReactionAndCheckMarkTitlesOpenTheirDemonstrations)
{
    AppearanceSettingsScreen *screen = open({400, 3000});
    // Pairs each section with the demonstration it must offer, so a button placed in the wrong
    // section fails.
    const struct {
        QWidget *section;
        FeatureDemo demo;
    } cases[] = {{screen->quickReaction(), FeatureDemo::doubleTapReaction},
                 {screen->chatLook(), FeatureDemo::readReceipts}};
    for (const auto &c : cases) {
        ASSERT_NE(c.section, nullptr);
        FeatureDemoButton *button = nullptr;
        // The button is found by the demonstration it opens, because a section may hold more than
        // one of them.
        for (FeatureDemoButton *candidate : c.section->findChildren<FeatureDemoButton *>())
            if (candidate->demo() == c.demo)
                button = candidate;
        ASSERT_NE(button, nullptr) << static_cast<int>(c.demo);
        EXPECT_TRUE(button->isVisibleTo(&root));
        // The button is brought into the view first, as a click on its middle would otherwise land
        // outside the visible page.
        qobject_cast<QScrollArea *>(screen->findChild<QScrollArea *>(QStringLiteral("appearance-scroll")))
            ->ensureWidgetVisible(button);
        settle();
        click(button);
        ASSERT_TRUE(sheetOpen(QStringLiteral("feature-demo-sheet")));
        // The sheet carries its demonstration's number in a property. Comparing it proves that the
        // right one opened and not just any.
        EXPECT_EQ(overlays->topLayer()->findChild<QWidget *>(QStringLiteral("feature-demo-sheet"))->property("demo").toInt(),
                  static_cast<int>(c.demo));
        QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
        // The sheet has to be gone before the next round, or sheetOpen() would accept the old one
        // at once.
        ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    }
}

// The winter card heads the page; until the winter theme exists it is
// hidden and leaves no gap above the first title.
TEST_F(AppearanceScreenTest, TheWinterCardHeadsThePageAndTakesNoRoomYet)
{
    AppearanceSettingsScreen *screen = open({400, 3000});
    WinterAppearanceCard *winter = screen->winterCard();
    ASSERT_NE(winter, nullptr);
    auto *body = screen->findChild<QWidget *>(QStringLiteral("appearance-body"));
    ASSERT_TRUE(body);
    // Fatal, since the item at index 1 is read below.
    ASSERT_TRUE(body->layout()->count() > 1);
    EXPECT_EQ(body->layout()->itemAt(0)->widget(), winter);
    EXPECT_FALSE(winter->isVisibleTo(&root));
    const QWidget *firstTitle = body->layout()->itemAt(1)->widget();
    ASSERT_TRUE(firstTitle);
    // A hidden widget takes neither height nor spacing in a Qt box layout, so the title must start
    // exactly at the top margin. A spacer or fixed gap added for the card would push it down.
    EXPECT_EQ(firstTitle->y(), body->layout()->contentsMargins().top()) << "no room above the theme's title";
}

TEST_F(AppearanceScreenTest, Screenshots)
{
    installFontFallbacks();
    load(Json::array({listedPrivateChat(kBorisChat, kBoris, "Борис", 100)}));
    AppearanceSettingsScreen *screen = open();
    // Two themes and two widths give four pictures, such as appearance_page_400_light.
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            theme->setThemeKey(key);
            // Much taller than a real window, so that far more of the page fits in the picture
            // without scrolling.
            resize({width, 2600});
            saveScreenshot(&root, QStringLiteral("appearance_page_%1_%2").arg(width).arg(key));
        }
    // The loop ends dark and 1200 px wide, so the theme and the size are set back to what the next
    // file names say.
    theme->setThemeKey(QStringLiteral("light"));
    resize({400, 820});
    click(screen->themeRow());
    ASSERT_TRUE(sheetOpen(QStringLiteral("appearance-theme-sheet")));
    saveScreenshot(&root, QStringLiteral("appearance_theme_sheet_400_light"));
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    auto *palettes = new AppPaletteScreen(*state);
    // The push is started and not awaited; settle() gives the pushed page its turn to arrive
    // before the picture is taken.
    spawnDetached(withoutResult(navigator->push(palettes, QStringLiteral("palettes"))));
    settle();
    saveScreenshot(&root, QStringLiteral("appearance_palettes_400_light"));
}

} // namespace
} // namespace velmina::testing
