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
#include "ui/settings/appearance_settings_screen.h"
#include "theme/theme_preferences.h"
#include "utils/completion.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>

namespace velmina::testing {
namespace {

const QString kBorisChat = QStringLiteral("c-boris");
const QString kBoris = QStringLiteral("6650a1f0c0ffee00000000b2");

class AppearanceScreenTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        QCursor::setPos(-100, -100);
        SignedInWindowTest::SetUp();
        overlays = new OverlayHost(&root, clock);
    }
    void TearDown() override
    {
        AppLang::resetForTest();
        SignedInWindowTest::TearDown();
    }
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
        return processEventsUntil([&] {
            OverlayLayer *layer = overlays->topLayer();
            return layer && !layer->isAnimating() && layer->findChild<QWidget *>(name);
        });
    }
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }

    OverlayHost *overlays = nullptr;
};

TEST(WallpaperTitle, NamesEachKindOfId)
{
    const QList<ChatThemePreset> presets{{QStringLiteral("loc_ocean"), QStringLiteral("Морской бриз"), QStringLiteral("neon")},
                                         {QStringLiteral("loc_nameless"), QString(), QStringLiteral("neon")}};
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
    ASSERT_EQ(appearanceThemeChoices().size(), 7);
    EXPECT_EQ(appearanceThemeIndex(QStringLiteral("aurora")), 0);
    state->appearance().applyServerSettings(Json{{"theme", "aurora"}}, {});
    Q_EMIT state->changed();
    settle();
    if (state->appearance().themeMode() == u"aurora") {
        EXPECT_EQ(screen->themeRow()->subtitle(), QStringLiteral("Системная"));
    }
    click(screen->themeRow());
    ASSERT_TRUE(sheetOpen(QStringLiteral("appearance-theme-sheet")));
    const QString mode = state->appearance().themeMode();
    int checked = 0;
    for (const AppearanceThemeChoice &choice : appearanceThemeChoices()) {
        auto *row = overlays->topLayer()->findChild<AppearanceRow *>(QStringLiteral("theme-") + choice.id);
        ASSERT_TRUE(row) << choice.id.toStdString();
        checked += row->isChecked() ? 1 : 0;
        EXPECT_EQ(row->isChecked(), choice.id == mode);
    }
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
    ASSERT_TRUE(processEventsUntil([&] { return state->appearance().themeMode() == u"dark"; }));
    ASSERT_TRUE(processEventsUntil([&] { return screen->themeRow()->subtitle() == u"Тёмная"; }));

    // The preview draws its button in the accent the theme holds now.
    GlobalAppearancePreview *preview = screen->preview();
    const auto accentSeen = [&] {
        const QImage shot = preview->grab().toImage();
        return shot.pixelColor(preview->accentRect().topLeft() + QPoint(6, 14));
    };
    theme->setAppPalette(AppColorPalette::presets().back());
    settle();
    const QColor coral = VelminaColors::of(preview).accent;
    EXPECT_EQ(accentSeen().rgb(), coral.rgb());
    theme->setAppPalette(AppColorPalette::classic());
    settle();
    EXPECT_NE(accentSeen().rgb(), coral.rgb()) << "the preview kept the old accent";
    EXPECT_EQ(accentSeen().rgb(), VelminaColors::of(preview).accent.rgb());
}

TEST_F(AppearanceScreenTest, TheScaleSliderStopsFrom85To125By5)
{
    AppearanceSettingsScreen *screen = open();
    QSlider *slider = screen->scaleSlider();
    QList<int> stops;
    for (int at = slider->minimum(); at <= slider->maximum(); ++at)
        stops.append(kAppScaleMinPercent + at * kAppScaleStepPercent);
    EXPECT_EQ(stops, (QList<int>{85, 90, 95, 100, 105, 110, 115, 120, 125}));
    EXPECT_EQ(slider->value(), 3) << "100 % at the start";

    // Dragged to its right end: every step shows, 125 % stays.
    slider->setFocus();
    const QPoint from = slider->rect().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 8, from.y()));
    for (int x = slider->width() * 3 / 8; x <= slider->width() + 40; x += 12)
        QTest::mouseMove(slider, QPoint(x, from.y()));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 40, from.y()));
    settle();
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
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences refusing(dir.filePath(QStringLiteral("file/prefs.json")));
    refusing.load();
    selectAppLanguage(QStringLiteral("en"), &refusing);
    refusing.flushNow();
    EXPECT_EQ(AppLang::code(), QStringLiteral("en"));
    EXPECT_EQ(AppLang::choice(), QStringLiteral("en"));
    selectAppLanguage(QStringLiteral("klingon"), &refusing);
    EXPECT_EQ(AppLang::choice(), QStringLiteral("en")) << "an unknown choice changes nothing";

    // The row on the page: the choice stored, its check moved.
    click(screen->languageRow(QStringLiteral("ru")));
    EXPECT_EQ(AppLang::code(), QStringLiteral("ru"));
    EXPECT_EQ(state->preferences()->getString(QStringLiteral("app_language_v1")), QStringLiteral("ru"));
    EXPECT_TRUE(screen->languageRow(QStringLiteral("ru"))->isChecked());
    EXPECT_FALSE(screen->languageRow(QStringLiteral("system"))->isChecked());
}

TEST_F(AppearanceScreenTest, APickerClosedWithoutAChatChangesNothing)
{
    load(Json::array({listedPrivateChat(kBorisChat, kBoris, "Борис", 100)}));
    AppearanceSettingsScreen *screen = open();
    EXPECT_EQ(screen->carouselSelection(), QStringLiteral("chat_app_default"));
    EXPECT_EQ(screen->chatLookRow()->subtitle(), QStringLiteral("По умолчанию"));
    click(screen->wallpaperCard(QStringLiteral("loc_ocean")));
    ASSERT_TRUE(sheetOpen(QStringLiteral("appearance-chat-picker")));
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    EXPECT_FALSE(state->wallpapers().chatWallpaperId(kBorisChat).has_value());
    EXPECT_EQ(screen->carouselSelection(), QStringLiteral("chat_app_default"));
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(AppearanceScreenTest, AWallpaperGoesIntoThePickedChatAndTheRowNamesIt)
{
    load(Json::array({listedPrivateChat(kBorisChat, kBoris, "Борис", 100)}));
    AppearanceSettingsScreen *screen = open();
    click(screen->wallpaperCard(QStringLiteral("loc_ocean")));
    EXPECT_EQ(screen->carouselSelection(), QStringLiteral("chat_app_default")) << "nothing changes before a chat is picked";
    ASSERT_TRUE(sheetOpen(QStringLiteral("appearance-chat-picker")));
    saveScreenshot(&root, QStringLiteral("appearance_chat_picker_full_400_light"));
    click(overlays->topLayer()->findChild<AppearanceRow *>(QStringLiteral("pick-chat-") + kBorisChat));
    ASSERT_TRUE(processEventsUntil([&] { return screen->carouselSelection() == u"loc_ocean"; }));
    EXPECT_EQ(state->wallpapers().chatWallpaperId(kBorisChat), QStringLiteral("loc_ocean"));
    EXPECT_TRUE(screen->chatLookRow()->subtitle().startsWith(QStringLiteral("Борис · ")))
        << screen->chatLookRow()->subtitle().toStdString();
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Фон «Морской бриз» установлен в чате"))) << snack().toStdString();
}

TEST_F(AppearanceScreenTest, ASecondGuardedChangeIsDroppedWhileTheFirstSaves)
{
    AppearanceSettingsScreen *screen = open();
    ASSERT_EQ(screen->glassChips().size(), 3);
    EXPECT_TRUE(screen->glassChips()[0]->isChecked()) << "automatic when nothing is stored";
    auto first = std::make_shared<Completion<std::optional<QString>>>();
    int ran = 0;
    spawnDetached(screen->applySetting([first, &ran]() -> QCoro::Task<std::optional<QString>> {
        ++ran;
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
    EXPECT_EQ(ran, 1) << "the second change was not dropped";
    first->complete(QStringLiteral("Сервер занят"));
    settle();
    EXPECT_FALSE(screen->saving());
    EXPECT_EQ(snack(), QStringLiteral("Сервер занят"));
    EXPECT_TRUE(screen->glassChips()[1]->isEnabled());

    // A chip through the guard: stored once the disk has it, shown checked.
    click(screen->glassChips()[2]);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->saving() && screen->glassChips()[2]->isChecked(); }));
    EXPECT_EQ(loadLiquidGlassPreference(*state->preferences()), LiquidGlassPreference::off);
    EXPECT_EQ(state->preferences()->getString(QStringLiteral("vlk_liquid_glass_choice_v2")), QStringLiteral("off"));
    // The chosen chip again: nothing to save.
    click(screen->glassChips()[2]);
    EXPECT_FALSE(screen->saving());
}

TEST_F(AppearanceScreenTest, TheFrostedLookShowsTheBlurWhichIsStoredOnReleaseOnly)
{
    GlassLookSettings look(*state->preferences());
    auto *scope = new VelminaGlassScope(&root, &clock);
    bindGlassScope(*scope, look, [] { return std::optional(VelminaPerformanceMode::balanced); });
    AppearanceSettingsScreen *screen = open();
    ASSERT_TRUE(screen->glassLookBlock()->isVisibleTo(&root));
    EXPECT_FALSE(screen->blurRow()->isVisibleTo(&root)) << "no blur for the clear look";
    click(screen->glassLookChips()[1]);
    EXPECT_EQ(look.look(), GlassLook::frosted);
    ASSERT_TRUE(screen->blurRow()->isVisibleTo(&root));
    EXPECT_EQ(state->preferences()->getString(QStringLiteral("liquid_glass_look_v1")), QStringLiteral("frosted"));

    QSlider *slider = screen->blurSlider();
    const QString blurKey = QString::fromLatin1(GlassLookSettings::frostBlurKey);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() * 6 / 10, slider->height() / 2));
    for (int x = slider->width() * 6 / 10; x >= 0; x -= 10)
        QTest::mouseMove(slider, QPoint(x, slider->height() / 2));
    settle();
    EXPECT_DOUBLE_EQ(look.frostBlur(), 0.0) << "the glass follows the drag";
    EXPECT_DOUBLE_EQ(scope->frost().value_or(-1), 0.0);
    EXPECT_FALSE(state->preferences()->contains(blurKey)) << "nothing is stored while dragging";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(0, slider->height() / 2));
    settle();
    EXPECT_EQ(state->preferences()->getDouble(blurKey), 0.0);

    // Glass off: the look's block goes, the chips stay.
    scope->set(std::nullopt, std::nullopt);
    settle();
    EXPECT_FALSE(screen->glassLookBlock()->isVisibleTo(&root));
    EXPECT_TRUE(screen->glassChips()[0]->isVisibleTo(&root));
}

TEST_F(AppearanceScreenTest, Screenshots)
{
    installFontFallbacks();
    load(Json::array({listedPrivateChat(kBorisChat, kBoris, "Борис", 100)}));
    AppearanceSettingsScreen *screen = open();
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            theme->setThemeKey(key);
            resize({width, 2600});
            saveScreenshot(&root, QStringLiteral("appearance_page_%1_%2").arg(width).arg(key));
        }
    theme->setThemeKey(QStringLiteral("light"));
    resize({400, 820});
    click(screen->themeRow());
    ASSERT_TRUE(sheetOpen(QStringLiteral("appearance-theme-sheet")));
    saveScreenshot(&root, QStringLiteral("appearance_theme_sheet_400_light"));
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    auto *palettes = new AppPaletteScreen(*state);
    spawnDetached(ignoreResult(navigator->push(palettes, QStringLiteral("palettes"))));
    settle();
    saveScreenshot(&root, QStringLiteral("appearance_palettes_400_light"));
}

} // namespace
} // namespace velmina::testing
