/*
 * Exercises AppColorPalette from stored text to finished colours. The decode tests feed raw JSON
 * and read the id, accent and fields; the JSON tests write a palette out and decode it again; the
 * resolve tests lay palettes over the bases from bases() and measure contrast, luminance and
 * overrides. Palettes are built from Fields or taken from presets(), so most tests stand alone.
 * The names test switches the process-wide language choice and has to reset it before it ends.
 */
#include "l10n/app_lang.h"
#include "support/test_values.h"
#include "l10n/tr.h"
#include "theme/app_color_palette.h"
#include "theme/color_utils.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

using velmina::testing::argb;

// The vector holds addresses, so the accessors have to return references to objects that outlive
// the call.
std::vector<const VelminaWebPalette *> bases()
{
    return {&VelminaWebPalette::light(), &VelminaWebPalette::dark(), &VelminaWebPalette::neon(),
            &VelminaWebPalette::love(), &VelminaWebPalette::forest(), &VelminaWebPalette::sunset()};
}

TEST(PaletteDecode, ReadsPresetsCustomPalettesAndFallsBackToBlue)
{
    struct Case {
        const char *stored;
        const char *id;
        QRgb accent;
    };
    // A custom palette whose accent cannot be read is given up as a whole: the id turns to blue
    // together with the colour, which is why both are compared. "#1020" has four hex digits, which
    // make no colour, so it ends like a missing accent.
    const Case cases[] = {
        {R"({"key":"green","accent":"#000000"})", "green", 0xFF237A57}, // a preset ignores stored colours
        {R"({"key":"classic"})", "classic", 0xFF486986},
        {R"({"key":"custom","accent":"#102030"})", "custom", 0xFF102030},
        {R"({"key":"custom"})", "blue", 0xFF2862A0},                    // custom without an accent
        {R"({"key":"custom","accent":"#1020"})", "blue", 0xFF2862A0},
        {R"({"key":"custom","accent":123456})", "custom", 0xFF123456},  // read through its text form
        {R"({"key":"sepia","accent":"#102030"})", "blue", 0xFF2862A0},  // unknown key
        {"not json", "blue", 0xFF2862A0},
        {"[1,2]", "blue", 0xFF2862A0},
        {"", "blue", 0xFF2862A0},
    };
    for (const Case &c : cases) {
        const AppColorPalette p = AppColorPalette::decode(QString::fromUtf8(c.stored));
        EXPECT_EQ(p.id(), QLatin1String(c.id)) << c.stored;
        EXPECT_EQ(p.accent().rgba(), c.accent) << c.stored;
    }
}

TEST(PaletteDecode, ReadsOptionalColoursAndOverrideMaps)
{
    // The light map mixes two grounds for dropping an entry: accent and background hold valid
    // colours but have roles the map does not take, while mutedText has an accepted kind of value
    // slot filled with text that is no colour.
    const AppColorPalette p = AppColorPalette::decode(QStringLiteral(R"({
        "key": "custom", "accent": "#336699",
        "lightExtra": {"accent": "#FF0000", "raised": "#FAFAFA", "background": "#000000", "mutedText": "bad"},
        "darkExtra": {"accent": "#88AACC", "scrim": "#010203"},
        "outgoing": "#DDEEFF", "background": "nope", "darkSurface": "#202020"})"));
    const auto &f = p.fields();
    // The light map keeps only non-core roles; the dark map may keep an accent.
    EXPECT_FALSE(f.lightExtra.contains(PaletteRole::accent));
    EXPECT_FALSE(f.lightExtra.contains(PaletteRole::background));
    EXPECT_FALSE(f.lightExtra.contains(PaletteRole::mutedText));
    EXPECT_EQ(f.lightExtra.value(PaletteRole::raised).rgba(), 0xFFFAFAFAu);
    EXPECT_EQ(f.darkExtra.value(PaletteRole::accent).rgba(), 0xFF88AACCu);
    EXPECT_EQ(f.darkExtra.value(PaletteRole::scrim).rgba(), 0xFF010203u);
    EXPECT_EQ(f.outgoing->rgba(), 0xFFDDEEFFu);
    // An unreadable optional colour just stays unset; unlike a bad accent it does not cost the
    // palette its other fields.
    EXPECT_FALSE(f.background.has_value());
    EXPECT_EQ(f.darkSurface->rgba(), 0xFF202020u);
    EXPECT_FALSE(f.incoming.has_value());

    // A map that is not an object reads as empty.
    const AppColorPalette q = AppColorPalette::decode(
        QStringLiteral(R"({"key":"custom","accent":"#336699","lightExtra":["#FFFFFF"]})"));
    EXPECT_TRUE(q.fields().lightExtra.isEmpty());
}

TEST(PaletteJson, StoredFormRoundTripsAndCarriesResolvedThemes)
{
    AppColorPalette::Fields f;
    f.id = QStringLiteral("custom");
    f.accent = argb(0xFF7650C7);
    f.darkOutgoing = argb(0xFF223344);
    f.lightExtra = {{PaletteRole::border, argb(0xFFCCCCCC)}, {PaletteRole::raised, argb(0xFFF0F0F0)}};
    const AppColorPalette p(f);

    const Json json = p.toJson();
    // Collecting keys in iteration order makes the member order part of the check. Unset fields
    // such as outgoing leave no member at all, not a null.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"key", "accent", "lightExtra", "darkOutgoing"}));
    // Roles inside a map follow the role order, not insertion order.
    EXPECT_EQ(json["lightExtra"].begin().key(), "raised");
    EXPECT_EQ(json["accent"], "#7650C7");

    const QString synced = p.toSyncJson();
    const Json parsed = *parseJson(toStd(synced));
    std::vector<std::string> native;
    for (auto it = parsed["native"].begin(); it != parsed["native"].end(); ++it)
        native.push_back(it.key());
    EXPECT_EQ(native, (std::vector<std::string>{"light", "dark", "neon", "love", "forest", "sunset"}));
    EXPECT_EQ(parsed["native"]["dark"]["primary"],
              toStd(colorToHex(p.resolveFor(VelminaWebPalette::dark()).accent)));
    // The synced text carries an extra "native" member, which decode has to pass over for the
    // result to equal p.
    EXPECT_TRUE(AppColorPalette::decode(synced) == p);
}

TEST(PaletteJson, ThemeJsonTakesOnPrimaryFromContrastWhenUnset)
{
    const Json j = AppColorPalette::toThemeJson(VelminaWebPalette::light());
    EXPECT_EQ(j["bgBody"], "#FBFCFE");
    EXPECT_EQ(j["primary"], "#355B7B");
    // White reads at about 7.2:1 on #355B7B and black at about 2.9:1, so contrast settles on
    // white.
    EXPECT_EQ(j["onPrimary"], "#FFFFFF");
    EXPECT_EQ(j["textSec"], "#4D6273");
}

TEST(PaletteEquality, IgnoresNameAndAlpha)
{
    AppColorPalette::Fields f;
    f.id = QStringLiteral("custom");
    f.name = QStringLiteral("one");
    f.accent = argb(0xFF102030);
    AppColorPalette::Fields g = f;
    g.name = QStringLiteral("two");
    // Same red, green and blue at half the opacity. Equal palettes must also hash alike, or a
    // hashed lookup would miss them; one step of blue further down is enough to make them differ.
    g.accent = argb(0x80102030);
    EXPECT_TRUE(AppColorPalette(f) == AppColorPalette(g));
    EXPECT_EQ(AppColorPalette(f).hashCode(), AppColorPalette(g).hashCode());
    g.accent = argb(0xFF102031);
    EXPECT_FALSE(AppColorPalette(f) == AppColorPalette(g));
}

TEST(PaletteResolve, ClassicLeavesEveryBaseUnchanged)
{
    const AppColorPalette classic = AppColorPalette::classic();
    for (const VelminaWebPalette *base : bases()) {
        const VelminaWebPalette resolved = classic.resolveFor(*base);
        EXPECT_TRUE(resolved == *base);
        // The other presets do fill in success, as the readability test relies on, so an unset one
        // shows that classic skips the derivation.
        EXPECT_FALSE(resolved.onPrimary.has_value());
        EXPECT_FALSE(resolved.success.has_value());
    }
}

TEST(PaletteResolve, BlackBackgroundOnALightBaseIsLightenedToTheFloor)
{
    AppColorPalette::Fields f;
    f.id = QStringLiteral("custom");
    f.accent = argb(0xFF2862A0);
    f.background = argb(0xFF000000);
    const VelminaWebPalette w = AppColorPalette(f).resolveFor(VelminaWebPalette::light());
    EXPECT_GE(relativeLuminance(w.background), 0.55);
    // One lightness step (0.01, about 2.5 levels of grey) less is under it.
    EXPECT_EQ(w.background.red(), w.background.green());
    EXPECT_EQ(w.background.red(), w.background.blue());
    // Grey 195 has a luminance near 0.546 and 196 near 0.552. The checks together therefore accept
    // 196 or 197 only: 198 would give 196 here, which is not under the floor.
    const int previous = w.background.red() - 2;
    EXPECT_LT(relativeLuminance(QColor(previous, previous, previous)), 0.55);

    // The same colour on a dark base is already dark enough.
    f.darkBackground = argb(0xFF000000);
    EXPECT_EQ(AppColorPalette(f).resolveFor(VelminaWebPalette::dark()).background.rgba(), 0xFF000000u);
}

TEST(PaletteResolve, EveryPresetStaysReadableOnEveryBase)
{
    for (const AppColorPalette &p : AppColorPalette::presets()) {
        // Classic also leaves success unset, so the dereference of it below would not be valid for
        // this preset.
        if (p.id() == QLatin1String("classic"))
            continue; // leaves the bases as they are
        for (const VelminaWebPalette *base : bases()) {
            const VelminaWebPalette w = p.resolveFor(*base);
            // Six foregrounds against five backgrounds give 30 pairs for each preset and base. A
            // ratio of 4.5 is the WCAG AA minimum for normal text.
            for (const QColor &fg : {w.text, w.secondaryText, w.mutedText, w.accent, w.danger, *w.success}) {
                for (const QColor &bg : {w.background, w.surface, w.raised, w.input, w.sidebar})
                    EXPECT_GE(contrastRatio(fg, bg), 4.5) << p.id().toStdString() << " " << colorToHex(fg).toStdString();
            }
            EXPECT_EQ(w.onAccent.rgba(), readableTextOn(w.accent).rgba());
            EXPECT_EQ(w.scrim.alpha(), base->scrim.alpha());
            EXPECT_FALSE(w.onPrimary.has_value());
        }
    }
}

TEST(PaletteResolve, OverridesApplyByBaseBrightness)
{
    AppColorPalette::Fields f;
    f.id = QStringLiteral("custom");
    f.accent = argb(0xFF2862A0);
    f.lightExtra = {{PaletteRole::border, argb(0xFF123456)}, {PaletteRole::onPrimary, argb(0xFFFFFFFF)}};
    f.darkExtra = {{PaletteRole::accent, argb(0xFFB0C8F0)}, {PaletteRole::scrim, argb(0xFF300000)}};
    const AppColorPalette p(f);
    const VelminaWebPalette light = p.resolveFor(VelminaWebPalette::light());
    EXPECT_EQ(light.border.rgba(), 0xFF123456u); // borders are taken as given
    ASSERT_TRUE(light.onPrimary.has_value());
    EXPECT_GE(contrastRatio(*light.onPrimary, light.accent), 4.5);
    const VelminaWebPalette dark = p.resolveFor(VelminaWebPalette::dark());
    EXPECT_NE(dark.border.rgba(), 0xFF123456u);
    // The dark map's accent, lightened just enough to read on its surfaces.
    EXPECT_NEAR(dark.accent.hslHueF(), argb(0xFFB0C8F0).hslHueF(), 0.01);
    EXPECT_GE(dark.accent.lightnessF(), argb(0xFFB0C8F0).lightnessF());
    EXPECT_GE(contrastRatio(dark.accent, dark.raised), 4.5);
    // The scrim's colour comes from the override, its opacity from the base.
    EXPECT_EQ(dark.scrim.rgba(), qRgba(0x30, 0, 0, 0x94));
    EXPECT_FALSE(dark.onPrimary.has_value());
}

TEST(PaletteResolve, ResultsAreCachedPerPaletteAndBase)
{
    const AppColorPalette p = AppColorPalette::presets().at(2);
    const AppColorPalette copy = p;
    EXPECT_TRUE(p.resolveFor(VelminaWebPalette::neon()) == copy.resolveFor(VelminaWebPalette::neon()));
    // A cache keyed by the palette alone would hand the neon result to the light call here.
    EXPECT_FALSE(p.resolveFor(VelminaWebPalette::neon()) == p.resolveFor(VelminaWebPalette::light()));
}

} // namespace

namespace {

TEST(PaletteNames, TranslatedWhenTheListIsMade)
{
    // The lookup goes by the Russian text. Without this entry the "Coral" check would fail for a
    // reason unrelated to when names are made.
    ASSERT_NE(l10n::englishFor(QStringLiteral("Коралловый")), nullptr);
    AppLang::resetForTest();
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    const QList<AppColorPalette> english = AppColorPalette::presets();
    // The reset comes before the names are read: "Coral" surviving it proves that the text was
    // fixed when the list was built. It also gives later tests the default language back.
    AppLang::resetForTest();
    EXPECT_EQ(english.at(4).name(), QStringLiteral("Coral"));
    EXPECT_EQ(AppColorPalette::presets().at(4).name(), QStringLiteral("Коралловый"));
    EXPECT_EQ(AppColorPalette::custom(Qt::red).name(), QStringLiteral("Своя палитра"));
}

} // namespace
