/*
 * Checks how a theme key, a palette and optional font keys become a finished VelminaTheme, and how
 * a chat's own theme is chosen. Most tests pass the classic palette because it leaves the bases
 * unchanged, so the expected colours are those of the base itself. The chat tests run
 * ChatLocalThemes over FakeCatalog, whose counter shows how often a wallpaper palette is derived;
 * the fixture is new for each test, so counter and cache start empty. The font tests depend on
 * fonts installed on the machine and ask Qt which family was really matched.
 */
#include "theme/carried_fonts.h"
#include "theme/chat_local_themes.h"
#include "support/test_values.h"
#include "theme/color_utils.h"
#include "theme/velmina_theme.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontInfo>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

using velmina::testing::argb;

TEST(ThemeKeys, NormaliseToTheSixBaseIds)
{
    // Matching ignores case. "system" is no id of its own here: it ends as light, just as an
    // unknown key such as "ocean" does.
    const std::pair<const char *, const char *> cases[] = {
        {"light", "light"}, {"DARK", "dark"}, {"Neon", "neon"},     {"love", "love"},   {"forest", "forest"},
        {"sunset", "sunset"}, {"SYSTEM", "light"}, {"system", "light"}, {"ocean", "light"}, {"", "light"},
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(normalizeThemeMode(QString::fromLatin1(key)), QLatin1String(expected)) << key;
}

TEST(ThemeBuild, KeysPickTheirBasePalette)
{
    const AppColorPalette classic = AppColorPalette::classic();
    EXPECT_EQ(VelminaTheme::build(QStringLiteral("SYSTEM"), classic).scaffoldBackground.rgba(), 0xFFFBFCFEu);
    EXPECT_EQ(VelminaTheme::build(QStringLiteral("unknown"), classic).scaffoldBackground.rgba(), 0xFFFBFCFEu);
    const VelminaTheme neon = VelminaTheme::build(QStringLiteral("Neon"), classic);
    EXPECT_EQ(neon.scaffoldBackground.rgba(), 0xFF1B1E21u);
    EXPECT_TRUE(neon.dark);
    // Classic changes nothing in the base, so the palette carried by the theme can be compared
    // with the untouched neon one.
    EXPECT_TRUE(*neon.colors.webPalette == VelminaWebPalette::neon());
}

TEST(ThemeBuild, LightThemeValues)
{
    const VelminaTheme t = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic());
    EXPECT_FALSE(t.dark);
    EXPECT_EQ(t.scaffoldBackground.rgba(), 0xFFFBFCFEu);
    EXPECT_EQ(t.scheme.primary.rgba(), 0xFF355B7Bu);
    EXPECT_EQ(t.scheme.onPrimary.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(t.scheme.surfaceContainerHighest.rgba(), 0xFFFFFFFFu); // raised
    EXPECT_EQ(t.scheme.primaryContainer.rgba(), 0xFFECF3F8u);        // subtle
    // The accent at 14% over the sidebar colour. For red that is about 0.14 * 53 + 0.86 * 240, or
    // 214.
    EXPECT_EQ(t.scheme.secondaryContainer.rgba(),
              alphaBlend(withOpacity(argb(0xFF355B7B), 0.14), argb(0xFFF0F3F7)).rgba());
    // The text on the error colour is worked out from contrast, so a new error colour may flip it
    // between light and dark.
    EXPECT_EQ(t.scheme.onError.rgba(), readableTextOn(argb(0xFFB93A32)).rgba());
    // The leading 3D is the alpha, 61 of 255, so the light barrier covers about 24%; the dark
    // bases use 0x94, about 58%.
    EXPECT_EQ(t.components.dialog.barrier.rgba(), 0x3D161E26u);
    EXPECT_EQ(t.components.dialog.background.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(t.components.input.fill.rgba(), 0xFFEFF4F8u);
    EXPECT_EQ(t.components.card.radius, 18);
    EXPECT_EQ(t.components.snackBar.background.rgba(), 0xFF162434u);        // main text on light
    EXPECT_EQ(t.components.snackBar.foreground.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(t.components.hover.rgba(), 0xFFE1ECF5u);
    EXPECT_EQ(t.components.icons.back, iconly(0xE908));
    EXPECT_EQ(t.components.icons.close, hugeIcon(0xF659));
    // Text in outgoing bubbles follows the bubble colour #E2EDF7, not the page, so it is checked
    // through the same contrast helper.
    EXPECT_EQ(t.colors.textMsgOut.rgba(), readableTextOn(argb(0xFFE2EDF7)).rgba());
    EXPECT_EQ(t.colors.bgSidebar.rgba(), 0xFFF0F3F7u);
    // The QPalette has to agree with the theme: Window takes the page colour and Highlight the
    // accent.
    EXPECT_EQ(t.palette().color(QPalette::Window).rgba(), 0xFFFBFCFEu);
    EXPECT_EQ(t.palette().color(QPalette::Highlight).rgba(), 0xFF355B7Bu);
}

TEST(ThemeBuild, DarkSnackBarsAndBarriers)
{
    for (const char *id : {"dark", "neon", "love", "forest", "sunset"}) {
        const VelminaTheme t = VelminaTheme::build(QString::fromLatin1(id), AppColorPalette::classic());
        EXPECT_TRUE(t.dark) << id;
        EXPECT_EQ(t.components.dialog.barrier.rgba(), 0x940C1218u) << id;
        EXPECT_EQ(t.components.bottomSheet.barrier.rgba(), 0x940C1218u) << id;
        // On dark bases the snack bar is not inverted as on light: it is the surface moved 12%
        // toward white, and keeps the main text colour.
        EXPECT_EQ(t.components.snackBar.background.rgba(), lerpColor(t.colors.surface, Qt::white, 0.12).rgba());
        EXPECT_EQ(t.components.snackBar.foreground.rgba(), t.colors.textMain.rgba());
        EXPECT_TRUE(t.components.appBar.lightSystemIcons);
    }
}

TEST(ThemeBuild, PaletteScrimKeepsTheBaseOpacity)
{
    AppColorPalette::Fields f;
    f.id = QStringLiteral("custom");
    f.accent = argb(0xFF2862A0);
    // The override is fully opaque, but only its colour counts. The base's alpha 0x3D stays, so
    // the barrier dims the page instead of hiding it.
    f.lightExtra = {{PaletteRole::scrim, argb(0xFF400000)}};
    const VelminaTheme t = VelminaTheme::build(QStringLiteral("light"), AppColorPalette(f));
    EXPECT_EQ(t.components.dialog.barrier.rgba(), qRgba(0x40, 0, 0, 0x3D));
}

TEST(ThemeBuild, FontsFollowTheKey)
{
    const AppColorPalette classic = AppColorPalette::classic();
    // An absent font and one of spaces only have to give the same result, the default pair of a
    // heading and a body family.
    for (const std::optional<QString> &blank : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
        const VelminaTheme t = VelminaTheme::build(QStringLiteral("light"), classic, blank);
        EXPECT_EQ(t.headingFamily, QStringLiteral("Unbounded"));
        EXPECT_EQ(t.bodyFamily, QStringLiteral("Manrope"));
        EXPECT_EQ(t.textTheme.displayLarge.family(), QStringLiteral("Unbounded"));
        EXPECT_EQ(t.textTheme.titleLarge.weight, 700);
        // The order matters because Qt tries the families from the front: with an emoji family
        // first, digits and other shared characters could be drawn from it.
        EXPECT_EQ(t.textTheme.bodyMedium.families,
                  (QStringList{QStringLiteral("Manrope"), QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                               QStringLiteral("Apple Color Emoji"), QStringLiteral("Noto Emoji")}));
    }
    // A blank font falls back on the current key.
    const VelminaTheme roboto = VelminaTheme::build(QStringLiteral("light"), classic, QStringLiteral(" "), QStringLiteral("roboto"));
    EXPECT_EQ(roboto.bodyFamily, QStringLiteral("Roboto"));
    EXPECT_EQ(roboto.headingFamily, QStringLiteral("Roboto"));
    EXPECT_EQ(roboto.components.appBar.title.family(), QStringLiteral("Roboto"));
    // A given font wins over the current key.
    EXPECT_EQ(VelminaTheme::build(QStringLiteral("light"), classic, QStringLiteral("noto_sans"), QStringLiteral("roboto")).bodyFamily,
              QStringLiteral("Noto Sans"));
}

TEST(ThemeBuild, BrightnessTurnsAtLuminanceFourTenths)
{
    // Start from complete inputs and vary the page colour alone, so nothing else can turn the
    // brightness. The greys step one level at a time across the limit: 170 is still light, 169 is
    // dark.
    ThemeInputs in = VelminaTheme::inputsFrom(VelminaWebPalette::light(), {});
    in.pageBackground = QColor(171, 171, 171); // luminance 0.4072
    EXPECT_FALSE(VelminaTheme::buildTheme(in).dark);
    in.pageBackground = QColor(170, 170, 170); // luminance 0.4020
    EXPECT_FALSE(VelminaTheme::buildTheme(in).dark);
    in.pageBackground = QColor(169, 169, 169); // luminance 0.3968
    EXPECT_TRUE(VelminaTheme::buildTheme(in).dark);
    // Qt::transparent is black with zero alpha. Its luminance is 0, so a clear page counts as
    // dark.
    in.pageBackground = Qt::transparent;
    EXPECT_TRUE(VelminaTheme::buildTheme(in).dark);
}

TEST(ThemeBuild, LerpRunsBetweenTheTwoThemes)
{
    const VelminaTheme light = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic());
    const VelminaTheme dark = VelminaTheme::build(QStringLiteral("dark"), AppColorPalette::classic());
    // Both ends must give the exact end colours; a rounding slip here would leave a finished blend
    // slightly off its target theme.
    EXPECT_EQ(VelminaTheme::lerp(light, dark, 0).scaffoldBackground.rgba(), light.scaffoldBackground.rgba());
    EXPECT_EQ(VelminaTheme::lerp(light, dark, 1).scaffoldBackground.rgba(), dark.scaffoldBackground.rgba());
    const VelminaTheme mid = VelminaTheme::lerp(light, dark, 0.5);
    EXPECT_EQ(mid.scaffoldBackground.rgba(), lerpColor(light.scaffoldBackground, dark.scaffoldBackground, 0.5).rgba());
    EXPECT_EQ(mid.colors.accent.rgba(), lerpColor(light.colors.accent, dark.colors.accent, 0.5).rgba());
}

TEST(SystemBars, FollowTheEstimatedBrightness)
{
    EXPECT_TRUE(isEstimatedDark(argb(0xFF232425)));
    EXPECT_FALSE(isEstimatedDark(argb(0xFFFBFCFE)));
    // The first colour is for the status bar and the second for the navigation bar. The first only
    // decides brightness, as the bar itself stays clear; the second also becomes the bar's own
    // colour.
    const SystemBarStyle style = overlayStyleFor(argb(0xFFFBFCFE), argb(0xFF232425));
    EXPECT_FALSE(style.statusBarDarkBackground);
    EXPECT_TRUE(style.navigationBarIconsLight);
    EXPECT_EQ(style.statusBarColor.alpha(), 0);
    EXPECT_EQ(style.navigationBarColor.rgba(), 0xFF232425u);
}

// A catalog with one light and one dark pattern wallpaper that counts the
// derivations it is asked for.
class FakeCatalog : public ChatWallpaperCatalog {
public:
    // Returning nullopt for the remaining ids matters: it sends presets such as love_hearts to the
    // base named in the preset table. The light spec leaves its second colour list empty, so its
    // page comes from the first pattern colour, while the dark spec's page comes from the first
    // entry of that second list.
    std::optional<ChatWallpaperSpec> patternFor(const QString &id) const override
    {
        if (id == QLatin1String("loc_icecave"))
            return ChatWallpaperSpec{QStringLiteral("ice"), false,
                                     {argb(0xFF8FB8DE), argb(0xFF6A9AC8), argb(0xFFB5D3EE), argb(0xFFDDEAF6)}, {}, 0.4};
        if (id == QLatin1String("loc_space"))
            return ChatWallpaperSpec{QStringLiteral("space"), true,
                                     {argb(0xFF5B6CFF), argb(0xFF9A5BFF), argb(0xFF2C3E8F), argb(0xFF101530)},
                                     {argb(0xFF0B0E1E), argb(0xFF1B1440)}, 0.32};
        return std::nullopt;
    }
    ChatWallpaperBubbles bubblesFor(const ChatWallpaperSpec &spec) const override
    {
        // Counted on each call, so a repeated derivation shows up. The colours returned are, in
        // order, the incoming bubble, the outgoing bubble, the message text and the accent.
        ++bubbleCalls;
        if (spec.isDark)
            return {argb(0xFF1C2030), argb(0xFF3A3F8A), argb(0xFFFFFFFF), argb(0xFF5B6CFF)};
        return {argb(0xFFFFFFFF), argb(0xFFC8DDF0), argb(0xFF162434), argb(0xFF2C5E8C)};
    }
    // Mutable because the interface's bubblesFor is const.
    mutable int bubbleCalls = 0;
};

class ChatThemes : public ::testing::Test {
protected:
    // The catalog must stay declared before themes, which is constructed from it: members are
    // initialised in declaration order and destroyed in reverse.
    FakeCatalog catalog;
    ChatLocalThemes themes{catalog};
    AppColorPalette app = AppColorPalette::classic();
};

TEST_F(ChatThemes, IdsWithoutANamedThemeUseTheAppTheme)
{
    // An empty result tells the caller to keep the app theme. That holds for an absent id, the
    // explicit default, an unknown id and JSON of a kind that is not handled as an image.
    for (const std::optional<QString> &id :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("chat_app_default")),
          std::optional<QString>(QStringLiteral("loc_unknown")), std::optional<QString>(QStringLiteral(R"({"kind":"gradient"})"))})
        EXPECT_FALSE(themes.forChatTheme(id, app, std::nullopt).has_value()) << id.value_or("absent").toStdString();
}

TEST_F(ChatThemes, CustomImageGivesADarkThemeWithAClearPage)
{
    // The id is itself a JSON object here. Page and app bar are clear so that the picture behind
    // them shows, while surfaces keep the solid colours of the dark base.
    const auto t = themes.forChatTheme(QStringLiteral(R"({"type":"custom_image","path":"x"})"), app, std::nullopt);
    ASSERT_TRUE(t.has_value());
    EXPECT_TRUE(t->dark);
    EXPECT_EQ(t->scaffoldBackground.alpha(), 0);
    EXPECT_EQ(t->components.appBar.background.alpha(), 0);
    EXPECT_EQ(t->colors.surface.rgba(), VelminaWebPalette::dark().surface.rgba());
}

TEST_F(ChatThemes, PresetWithoutWallpaperUsesItsBaseWithTheAppPalette)
{
    const auto t = themes.forChatTheme(QStringLiteral("love_hearts"), app, std::nullopt);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->scaffoldBackground.rgba(), VelminaWebPalette::love().background.rgba());
    EXPECT_EQ(themes.forChatTheme(QStringLiteral("loc_gold"), app, std::nullopt)->scaffoldBackground.rgba(),
              VelminaWebPalette::sunset().background.rgba());
    // The size and both ends pin the preset table, so adding, dropping or moving an entry at
    // either end fails here.
    EXPECT_EQ(themes.presets().size(), 20);
    EXPECT_EQ(themes.presets().first().key, QStringLiteral("loc_cyberpunk"));
    EXPECT_EQ(themes.presets().last().baseId, QStringLiteral("light"));
}

TEST_F(ChatThemes, PatternWallpaperPaletteIsDerivedOnce)
{
    const auto first = themes.forChatTheme(QStringLiteral("loc_space"), app, std::nullopt);
    // The second call has to be answered from the kept palette: one bubblesFor call, one derived
    // palette and the same page colour.
    const auto second = themes.forChatTheme(QStringLiteral("loc_space"), app, std::nullopt);
    EXPECT_EQ(catalog.bubbleCalls, 1);
    EXPECT_EQ(themes.derivedPaletteCount(), 1);
    // Stops the test before the dereferences below if either theme is missing.
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->dark);
    EXPECT_EQ(first->scaffoldBackground.rgba(), 0xFF0B0E1Eu); // G0, already dark
    EXPECT_EQ(first->colors.msgOut.rgba(), 0xFF3A3F8Au);
    EXPECT_EQ(first->scaffoldBackground.rgba(), second->scaffoldBackground.rgba());
}

TEST_F(ChatThemes, LightWallpaperPaletteMixesItsPatternTowardWhite)
{
    const ChatWallpaperSpec spec = *catalog.patternFor(QStringLiteral("loc_icecave"));
    const AppColorPalette p = ChatLocalThemes::wallpaperPalette(spec, catalog.bubblesFor(spec), QStringLiteral("loc_icecave"));
    EXPECT_EQ(p.id(), QStringLiteral("wallpaper_loc_icecave"));
    EXPECT_EQ(p.accent().rgba(), 0xFF2C5E8Cu);
    // The first pattern colour goes 62% of the way to white: red rises from 143 by 0.62 * 112 to
    // about 212.
    EXPECT_EQ(p.fields().background->rgba(), lerpColor(argb(0xFF8FB8DE), Qt::white, 0.62).rgba());
    EXPECT_EQ(p.fields().lightExtra.value(PaletteRole::outgoingText).rgba(), 0xFF162434u);
    // A light wallpaper fills the light map only; entries here would recolour dark bases as well.
    EXPECT_TRUE(p.fields().darkExtra.isEmpty());
    // The wallpaper, not the preset table, picks the light base.
    const auto t = themes.forChatTheme(QStringLiteral("loc_icecave"), app, std::nullopt);
    ASSERT_TRUE(t.has_value());
    EXPECT_FALSE(t->dark);
    EXPECT_EQ(t->colors.msgIn.rgba(), 0xFFFFFFFFu);
}

} // namespace

namespace {

TEST(Fonts, MissingFamiliesFallBackOnPackagedOnes)
{
    // The fallbacks are installed before any font is looked up. QFontInfo reports the family Qt
    // matched, not the one asked for, so a missing family becomes visible.
    installFontFallbacks();
    const VelminaTheme t = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic());
    // Unbounded is not packaged; headings fall back on Manrope, not on an
    // emoji font or whatever the system picks.
    EXPECT_EQ(QFontInfo(t.textTheme.displayLarge.font()).family(), QStringLiteral("Manrope"));
    EXPECT_EQ(QFontInfo(t.textTheme.bodyMedium.font()).family(), QStringLiteral("Manrope"));
    const VelminaTheme nunito = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic(), QStringLiteral("nunito_sans"));
    EXPECT_EQ(QFontInfo(nunito.textTheme.bodyMedium.font()).family(), QStringLiteral("Noto Sans"));
    // The argument scales the size: 21 pixels at 1.5 answers to 14 unscaled.
    EXPECT_EQ(t.textTheme.bodyMedium.font(1.5).pixelSize(), 21);
}

// The fonts the program carries, from a folder of its own with a file that
// is no font among them: their stand-ins for the text families fall back
// last in every style of the themes built with them, in the stand-ins' own
// order whatever the files' names; a program that carries none adds none.
TEST(Fonts, CarriedFontsFallBackLastInEveryStyleOfTheirThemes)
{
    // The copies are made from fixed system paths, and a machine without one of these fonts stops
    // at the assertion. DejaVu is copied before Noto and also sorts before it by name, yet Noto is
    // expected first, so neither order can pass by chance.
    QTemporaryDir folder;
    for (const char *font : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                             "/usr/share/fonts/truetype/manrope/Manrope-Regular.ttf"})
        ASSERT_TRUE(QFile::copy(QString::fromLatin1(font), folder.filePath(QFileInfo(QString::fromLatin1(font)).fileName())));
    // In name order this file comes before the real fonts, so an install that gave up at the first
    // unreadable file would load none of them. Closing it flushes the text to disk before the
    // folder is read.
    QFile broken(folder.filePath(QStringLiteral("Broken.ttf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();

    CarriedFonts fonts(folder.path());
    EXPECT_TRUE(fonts.fallbacks().isEmpty()) << "fallbacks before the fonts were installed";
    fonts.install();
    const QStringList carried{QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
    ASSERT_EQ(fonts.fallbacks(), carried);
    // build takes the fallbacks as an argument, so install has to run before the theme is made.
    const VelminaTheme light = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic(), std::nullopt,
                                                   std::nullopt, fonts.fallbacks());
    const VelminaTheme dark = VelminaTheme::build(QStringLiteral("dark"), AppColorPalette::classic(), std::nullopt,
                                                  std::nullopt, fonts.fallbacks());
    // A blended theme is checked too, since a blend that made its text styles anew could lose the
    // fallbacks.
    const VelminaTheme between = VelminaTheme::lerp(light, dark, 0.7);
    for (const VelminaTheme *theme : {&light, &between}) {
        for (const TextStyle *style : {&theme->textTheme.bodyMedium, &theme->textTheme.displayLarge,
                                       &theme->components.listTile.title, &theme->components.filledButton.text}) {
            const QStringList families = style->font().families();
            // Only the last two entries are compared: the carried families must come after the
            // theme's own families and the emoji ones.
            EXPECT_EQ(families.mid(families.size() - 2), carried) << families.join(u',').toStdString();
        }
    }

    CarriedFonts none{QString()};
    none.install();
    EXPECT_TRUE(none.fallbacks().isEmpty());
    const VelminaTheme plain = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic());
    // The fonts installed above do not reach a theme built without the argument; a family is
    // listed only when it is passed in.
    EXPECT_FALSE(plain.textTheme.bodyMedium.font().families().contains(QStringLiteral("DejaVu Sans")));
}

} // namespace
