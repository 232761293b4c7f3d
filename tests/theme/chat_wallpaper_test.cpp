// The chat wallpaper catalogue's colour rules and id table, and the accent
// resolver: cache keys, fixed answers, one resolution per pending key, and
// the picture colour worked out on a worker.

#include "theme/chat_wallpaper_catalog.h"
#include "theme/color_utils.h"
#include "theme/velmina_icons.h"
#include "theme/wallpaper_accent_resolver.h"
#include "state/wallpapers/chat_wallpaper_ids.h"
#include "support/test_support.h"
#include "support/test_values.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace velmina::testing {
namespace {

// Encodes the picture in memory so that extractWallpaperAccent gets bytes as it would from a file.
// PNG is lossless: the colours and alpha a test fills in are the ones decoded again, so expected
// hues need no room for compression.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so it is declared after it and goes first. It has
    // to be open for writing before save() can use it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture of one colour. ARGB32 keeps the alpha beside unmultiplied channels, which the
// half-transparent red in AccentExtraction depends on.
QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The two amounts work in opposite directions: the first is taken from the lightness (0.6 - 0.26 =
// 0.34), the second is added to the saturation (0.5 + 0.12 = 0.62). The tolerances leave room for
// the trip through 8-bit channels.
TEST(ChatWallpaperColors, ShadeColorMovesLightnessAndSaturationAndKeepsAlpha)
{
    const QColor base = fromHsl(200, 0.5, 0.6, 128);
    const HslColor shaded = toHsl(shadeColor(base, 0.26, 0.12));
    EXPECT_NEAR(shaded.hue, 200, 1.0);
    EXPECT_NEAR(shaded.saturation, 0.62, 0.01);
    EXPECT_NEAR(shaded.lightness, 0.34, 0.01);
    EXPECT_EQ(shaded.alpha, 128);
    // Clamped at both ends.
    EXPECT_EQ(shadeColor(fromHsl(0, 0.9, 0.1), 0.5, 0.5).rgba(), 0xFF000000u);
}

// The expected colours are built from the accent's hue and its saturation held between 0.45 and
// 0.75. Each glow or base then takes a share of that saturation: with 0.45, the third glow has
// 0.36 (0.8 of it), the fourth 0.315 (0.7) and the dark bases 0.225 (half).
TEST(ChatWallpaperColors, DefaultSpecFollowsTheAccent)
{
    const QColor accent = fromHsl(210, 0.2, 0.5); // saturation lifted to 0.45
    const QColor background = argb(0xFF101418);
    const ChatWallpaperSpec light = defaultWallpaperSpec(argb(0xFFFBFCFE), false, QStringLiteral("messenger"), accent);
    EXPECT_FALSE(light.isDark);
    EXPECT_TRUE(light.baseColors.isEmpty());
    EXPECT_EQ(light.patternOpacity, 0.4);
    EXPECT_EQ(light.artwork, QStringLiteral("messenger"));
    // An ASSERT, since the lines below index into the list; a shorter one has to end the test
    // here.
    ASSERT_EQ(light.glowColors.size(), 4);
    // The hue is read back from the accent instead of written as 210: the accent has already been
    // rounded to 8-bit channels, and a slightly different hue could move a channel by one in these
    // exact comparisons.
    EXPECT_EQ(light.glowColors[0].rgba(), fromHsl(toHsl(accent).hue, 0.45, 0.85).rgba());
    EXPECT_EQ(light.glowColors[2].rgba(), fromHsl(toHsl(accent).hue - 12, 0.36, 0.88).rgba());

    const ChatWallpaperSpec dark = defaultWallpaperSpec(background, true, QStringLiteral("winter_snow"), accent);
    EXPECT_TRUE(dark.isDark);
    EXPECT_EQ(dark.patternOpacity, 0.36);
    ASSERT_EQ(dark.baseColors.size(), 2);
    // The bases are the page background moved part of the way to a dark tint of the accent, 35 %
    // for the first and 45 % for the second, whose hue is also turned by 30 degrees. The
    // background therefore still shows through in both.
    const double h = toHsl(accent).hue;
    EXPECT_EQ(dark.baseColors[0].rgba(), lerpColor(background, fromHsl(h, 0.225, 0.16), 0.35).rgba());
    EXPECT_EQ(dark.baseColors[1].rgba(), lerpColor(background, fromHsl(h + 30, 0.225, 0.2), 0.45).rgba());
    EXPECT_EQ(dark.glowColors[3].rgba(), fromHsl(toHsl(accent).hue + 20, 0.315, 0.68).rgba());
    // A very saturated accent is held at 0.75.
    EXPECT_EQ(defaultWallpaperSpec(background, false, {}, fromHsl(10, 1.0, 0.5)).glowColors[0].rgba(),
              fromHsl(10, 0.75, 0.85).rgba());
}

// On a light preset the outgoing bubble is the source colour moved 58 % of the way to white:
// A5CBE0 is (165, 203, 224), which gives about (217, 233, 242). The accent goes the other way,
// darker and more saturated, so that it stands out on that bubble.
TEST(ChatWallpaperColors, LightBubblesHaveDarkTextAndAShadedAccent)
{
    const ChatWallpaperSpec &ice = *ChatPatternWallpapers::find(QStringLiteral("loc_icecave"));
    const ChatWallpaperBubbles b = ChatWallpaperBubbles::forTheme(ice);
    EXPECT_EQ(b.incoming.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(b.outgoingText.rgba(), 0xFF162434u);
    EXPECT_EQ(b.outgoing.rgba(), lerpColor(argb(0xFFA5CBE0), Qt::white, 0.58).rgba());
    EXPECT_EQ(b.accent.rgba(), shadeColor(argb(0xFFA5CBE0), 0.34, 0.18).rgba());
    // The strokes of a light preset are its glows shaded.
    EXPECT_EQ(ice.patternColors()[3].rgba(), shadeColor(argb(0xFF9CBCDC), 0.26, 0.12).rgba());
    // Ocean is a dark preset (SpecsCompareAndHashByValue clears its isDark to get a different
    // spec), so its stroke is held to a plain value and not to a shaded glow.
    EXPECT_EQ(ChatPatternWallpapers::find(QStringLiteral("loc_ocean"))->patternColors()[0].rgba(), 0xFF4FD1C5u);
}

TEST(ChatWallpaperColors, DarkBubblesStopAtContrastFourPointSix)
{
    const QColor white(Qt::white);
    for (const auto &[id, spec] : ChatPatternWallpapers::presets()) {
        if (!spec.isDark)
            continue;
        const ChatWallpaperBubbles b = ChatWallpaperBubbles::forTheme(spec);
        EXPECT_EQ(b.outgoingText.rgba(), 0xFFFFFFFFu) << id.toStdString();
        EXPECT_EQ(b.accent.rgba(), spec.glowColors[0].rgba());
        EXPECT_EQ(b.incoming.rgba(), lerpColor(spec.baseColors[0], white, 0.07).rgba());
        // The first step of 0.02 that reaches 4.6, and none before it.
        int t = 17;
        // The mix starts at 17 steps, 0.34 of the first glow, and goes down by 0.02 towards the
        // second base. Counting whole steps and multiplying keeps rounding errors from adding up.
        // At t = 0 the loop ends without measuring, which is why the contrast is checked again
        // below.
        while (t > 0 && contrastRatio(white, lerpColor(spec.baseColors[1], spec.glowColors[0], t * 0.02)) < 4.6)
            --t;
        EXPECT_EQ(b.outgoing.rgba(), lerpColor(spec.baseColors[1], spec.glowColors[0], t * 0.02).rgba()) << id.toStdString();
        EXPECT_GE(contrastRatio(white, b.outgoing), 4.6) << id.toStdString();
    }
}

// White on D8D8D8 has a contrast of only about 1.4, and any share of the nearly white glow makes
// the bubble lighter still. The search must end at zero glow, with the second base unchanged,
// instead of running on or giving some other colour.
TEST(ChatWallpaperColors, ASpecThatNeverReachesTheContrastEndsAtItsSecondBase)
{
    ChatWallpaperSpec pale;
    pale.isDark = true;
    pale.glowColors = {argb(0xFFFFFFF0), argb(0xFFFFFFFF), argb(0xFFFFFFFF), argb(0xFFFFFFFF)};
    pale.baseColors = {argb(0xFFE0E0E0), argb(0xFFD8D8D8)};
    const ChatWallpaperBubbles b = ChatWallpaperBubbles::forTheme(pale);
    EXPECT_EQ(b.outgoing.rgba(), 0xFFD8D8D8u);
}

TEST(ChatWallpaperCatalog, PresetsAndPlainColours)
{
    // The artwork is looked up below under the resource path :/velmina/, so the resources are made
    // ready first.
    ensureAppResources();
    const auto &presets = ChatPatternWallpapers::presets();
    // An ASSERT because front() and back() on an empty list are undefined. Adding or removing a
    // preset means changing this count, and the first and last ids if it sits at an end.
    ASSERT_EQ(presets.size(), 21u);
    EXPECT_EQ(presets.front().first, QStringLiteral("loc_cyberpunk"));
    EXPECT_EQ(presets.back().first, QStringLiteral("love_hearts"));
    for (const auto &[id, spec] : presets) {
        // The presets have an opacity of their own when dark: 0.32, where defaultWallpaperSpec
        // gives 0.36. Light ones use 0.4 in both.
        EXPECT_EQ(spec.patternOpacity, spec.isDark ? 0.32 : 0.4) << id.toStdString();
        // The bubble colours of a dark spec are read from baseColors[0] and [1], so a dark preset
        // needs both. A light one has none.
        EXPECT_EQ(spec.baseColors.size(), spec.isDark ? 2 : 0);
        // Every artwork is one of the app's drawings.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/velmina/") + spec.assetPath())) << spec.assetPath().toStdString();
    }
    // Two presets may share one drawing and differ in the rest, so the artwork's name cannot stand
    // in for the id or serve as a key for the spec.
    const ChatWallpaperSpec &matrix = *ChatPatternWallpapers::find(QStringLiteral("loc_matrix"));
    const ChatWallpaperSpec &cyber = *ChatPatternWallpapers::find(QStringLiteral("loc_cyberpunk"));
    EXPECT_EQ(matrix.artwork, cyber.artwork);
    EXPECT_FALSE(matrix == cyber);
    EXPECT_EQ(ChatPatternWallpapers::find(QStringLiteral("loc_gold"))->artwork, QStringLiteral("royal"));
    // Pattern ids are matched whole: "matrix" without its prefix is no pattern, though the accent
    // resolver still has a fixed answer for it.
    EXPECT_FALSE(ChatPatternWallpapers::isPattern(QStringLiteral("matrix")));
    EXPECT_FALSE(ChatPatternWallpapers::find(QStringLiteral("loc_icecave"))->isDark);

    // A value that differs from both expected preset colours, so an answer tells whether the id
    // was found. An unknown id and a null one both give it back.
    const QColor fallback = argb(0xFF123456);
    EXPECT_EQ(ChatWallpaper::decorationFor(QStringLiteral("gradient_night"), fallback).rgba(), 0xFF232425u);
    EXPECT_EQ(ChatWallpaper::decorationFor(QStringLiteral("solid_gray"), fallback).rgba(), 0xFFEBEEEDu);
    EXPECT_EQ(ChatWallpaper::decorationFor(QStringLiteral("sunset"), fallback).rgba(), 0xFF123456u);
    EXPECT_EQ(ChatWallpaper::decorationFor(QString(), fallback).rgba(), 0xFF123456u);
    // The state's list of ids and the catalogue agree.
    for (const auto &[id, spec] : presets)
        EXPECT_TRUE(isCatalogueWallpaperId(id));
    // The plain colours are checked as well as the patterns: a wallpaper added to either list must
    // also be known to isCatalogueWallpaperId.
    for (const auto &[id, color] : ChatWallpaper::presets())
        EXPECT_TRUE(isCatalogueWallpaperId(id));
}

// Equality takes in the glows, the bases, the opacity and the dark flag. `b` is set back to `a`
// before each change, so that one field alone accounts for each difference.
TEST(ChatWallpaperCatalog, SpecsCompareAndHashByValue)
{
    ChatWallpaperSpec a = *ChatPatternWallpapers::find(QStringLiteral("loc_ocean"));
    ChatWallpaperSpec b = a;
    EXPECT_TRUE(a == b);
    // Equal specs must hash equally, or one used as a key in a QHash would not be found through
    // its copy.
    EXPECT_EQ(qHash(a), qHash(b));
    b.glowColors[2] = argb(0xFF000001);
    EXPECT_FALSE(a == b);
    b = a;
    b.baseColors.removeLast();
    EXPECT_FALSE(a == b);
    b = a;
    // NaN is unequal to itself, and the spec's comparison keeps that. A spec with such an opacity
    // would never be found again as a hash key.
    b.patternOpacity = std::nan("");
    EXPECT_FALSE(b == b);
    b = a;
    b.isDark = false;
    EXPECT_FALSE(a == b);
}

// The id of an own picture is compact JSON compared as text, type before path, so the order and
// the spacing are part of the format. Reading it back gives nothing for a blank path, another type
// or broken JSON.
TEST(ChatWallpaperCatalog, OwnPictureIdsAndOpenablePaths)
{
    const QString id = ChatWallpaper::customImageId(QStringLiteral("/home/anna/a.png"));
    EXPECT_EQ(id, QStringLiteral(R"({"type":"custom_image","path":"/home/anna/a.png"})"));
    EXPECT_EQ(ChatWallpaper::customImagePath(id), QStringLiteral("/home/anna/a.png"));
    EXPECT_FALSE(ChatWallpaper::customImagePath(QStringLiteral(R"({"type":"custom_image","path":"   "})")));
    EXPECT_FALSE(ChatWallpaper::customImagePath(QStringLiteral(R"({"type":"other","path":"/a.png"})")));
    EXPECT_FALSE(ChatWallpaper::customImagePath(QStringLiteral("{broken")));
    // Two leading separators of either kind, mixed ones included, mean a network share or a
    // Windows device path, and these are refused.
    for (const char *path : {R"(\\host\share\a.png)", "//host/share/a.png", R"(\\?\C:\a.png)", R"(\\.\pipe\x)", R"(\/host\a)"})
        EXPECT_FALSE(ChatWallpaper::isOpenablePicturePath(QString::fromUtf8(path))) << path;
    // The answer comes from the text of the path: neither file is created here, and the drive path
    // is accepted whatever system runs the test.
    EXPECT_TRUE(ChatWallpaper::isOpenablePicturePath(QStringLiteral(R"(C:\Users\anna\a.png)")));
    EXPECT_TRUE(ChatWallpaper::isOpenablePicturePath(QStringLiteral("/home/anna/a.png")));
}

// ---- the accent resolver

class AccentResolverTest : public ::testing::Test {
protected:
    // Stands in for the theme's own colours and counts how often it is asked. themeCalls is
    // initialised after the resolver, so this may be called only once the fixture is built, as it
    // is from resolve().
    ChatWallpaperAccentResolver resolver{[this](const QString &id) -> std::optional<QColor> {
        ++themeCalls;
        if (id == u"loc_ocean")
            return argb(0xFF2A6F80);
        return std::nullopt;
    }};
    int themeCalls = 0;
    TempDir dir;
    const QColor fallback = argb(0xFF486986);
};

// The key is the trimmed id with the brightness behind it, and an absent or blank id becomes
// "default". The black fallback of the second call is therefore ignored: it meets the
// "default:light" answer the first call left.
TEST_F(AccentResolverTest, BuiltInIdsShareKeysAndKeepTheirFirstFallback)
{
    EXPECT_EQ(ChatWallpaperAccentResolver::cacheKey(std::nullopt, false), QStringLiteral("default:light"));
    EXPECT_EQ(ChatWallpaperAccentResolver::cacheKey(QStringLiteral("   "), false), QStringLiteral("default:light"));
    EXPECT_EQ(ChatWallpaperAccentResolver::cacheKey(QStringLiteral(" loc_ocean "), true), QStringLiteral("loc_ocean:dark"));
    EXPECT_EQ(resolver.resolve(std::nullopt, false, fallback).rgba(), fallback.rgba());
    EXPECT_EQ(resolver.resolve(QStringLiteral("  "), false, argb(0xFF000000)).rgba(), fallback.rgba());
    EXPECT_EQ(resolver.resolve(QStringLiteral("chat_app_default"), true, argb(0xFF111111)).rgba(), 0xFF111111u);
    // The first fallback given for a key is kept, so 111111 comes back and 222222 does not.
    EXPECT_EQ(resolver.resolve(QStringLiteral("chat_app_default"), true, argb(0xFF222222)).rgba(), 0xFF111111u);
    EXPECT_EQ(resolver.resolutionsStarted(), 0);
}

TEST_F(AccentResolverTest, FixedAnswersComeAtOnce)
{
    EXPECT_EQ(resolver.resolve(QStringLiteral("loc_ocean"), true, fallback).rgba(), 0xFF2A6F80u);
    EXPECT_EQ(resolver.resolve(QStringLiteral("loc_ocean"), true, fallback).rgba(), 0xFF2A6F80u);
    // The second resolve is answered from the cache; the theme function was asked once.
    EXPECT_EQ(themeCalls, 1);
    EXPECT_EQ(resolver.resolve(QStringLiteral("matrix"), false, fallback).rgba(), 0xFF3A4F57u);
    EXPECT_EQ(resolver.resolve(QStringLiteral("love_hearts"), false, fallback).rgba(), 0xFF414C5Bu);
    EXPECT_EQ(resolver.resolve(QStringLiteral("custom_white"), false, fallback).rgba(), 0xFF34414Bu);
    // None of these ids needed a picture to be read, so no resolution was started for them.
    EXPECT_EQ(resolver.resolutionsStarted(), 0);
}

// The first resolve starts the work and answers with the fallback. The listener is called once the
// colour is known, and a later resolve finds it in the cache.
TEST_F(AccentResolverTest, APictureAnswersTheFallbackThenItsColourAfterOneListenerCall)
{
    QImage picture = filled({200, 120}, argb(0xFFE04040));
    ASSERT_TRUE(picture.save(dir.file(QStringLiteral("red.png"))));
    const QString id = ChatWallpaper::customImageId(dir.file(QStringLiteral("red.png")));
    int heard = 0;
    const int listener = resolver.addListener([&] { ++heard; });
    int removed = 0;
    const int other = resolver.addListener([&] { ++removed; });
    // Removed before the work has ended, so a call to it later would show that removal does not
    // hold.
    resolver.removeListener(other);
    EXPECT_EQ(resolver.resolve(id, false, fallback).rgba(), fallback.rgba());
    // While the key is pending each caller gets its own fallback back, unlike the built-in ids,
    // which keep the first. The second request joins the running resolution, so the count below
    // stays at one.
    EXPECT_EQ(resolver.resolve(id, false, argb(0xFF000000)).rgba(), 0xFF000000u);
    EXPECT_EQ(resolver.resolutionsStarted(), 1);
    ASSERT_TRUE(processEventsUntil([&] { return heard > 0; }));
    // A few more turns of the loop, so that a second notification already posted would arrive and
    // be counted.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(removed, 0);
    const QColor got = resolver.resolve(id, false, fallback);
    EXPECT_NE(got.rgba(), fallback.rgba());
    // E04040 has equal green and blue, so its hue is 0. The lightness may change to reach the
    // contrast with white; the hue may not.
    EXPECT_NEAR(toHsl(got).hue, 0, 1.0);
    EXPECT_GE(contrastRatio(got, Qt::white), 3.8);
    // The listener refers to `heard`, a local, while the resolver lives on in the fixture after
    // this body returns.
    resolver.removeListener(listener);
}

TEST_F(AccentResolverTest, MissingOrGreyPicturesCacheTheFallback)
{
    ASSERT_TRUE(filled({64, 64}, argb(0xFF808080)).save(dir.file(QStringLiteral("grey.png"))));
    int heard = 0;
    resolver.addListener([&] { ++heard; });
    const QString grey = ChatWallpaper::customImageId(dir.file(QStringLiteral("grey.png")));
    const QString gone = ChatWallpaper::customImageId(dir.file(QStringLiteral("gone.png")));
    resolver.resolve(grey, true, fallback);
    resolver.resolve(gone, true, fallback);
    resolver.resolve(QStringLiteral("gradient_night"), true, fallback);
    // Waits on the pending keys and not on `heard`: the missing file and the plain colour end
    // without a call, so a count would not tell when they are done.
    ASSERT_TRUE(processEventsUntil([&] {
        return !resolver.isPending(ChatWallpaperAccentResolver::cacheKey(grey, true)) &&
            !resolver.isPending(ChatWallpaperAccentResolver::cacheKey(gone, true)) &&
            !resolver.isPending(QStringLiteral("gradient_night:dark"));
    }));
    // Asked again with black: getting the first fallback proves that it was cached. A key left
    // without an answer would give black.
    for (const QString &id : {grey, gone, QStringLiteral("gradient_night")})
        EXPECT_EQ(resolver.resolve(id, true, argb(0xFF000000)).rgba(), fallback.rgba()) << id.toStdString();
    // Only the grey picture was read and worked out: the listeners hear of
    // it once; a missing file and a plain colour find nothing to read.
    EXPECT_EQ(heard, 1);
}

// The picture is refused where its bytes are read, whether the path comes inside the JSON id or
// bare. The doubled backslashes in the JSON text decode to \\host\share\a.png.
TEST_F(AccentResolverTest, NetworkAndDevicePathsAreNeverRead)
{
    for (const char *id : {R"({"type":"custom_image","path":"\\\\host\\share\\a.png"})", R"(\\host\share\a.png)",
                           "//host/share/a.png", R"(\\?\C:\a.png)"})
        EXPECT_FALSE(ChatWallpaperAccentResolver::loadWallpaperBytes(QString::fromUtf8(id))) << id;
    // The assets/ prefix is not enough by itself: a path that climbs out with .. is refused. The
    // drawing below does load, so the refusals are not just a loader that finds nothing.
    EXPECT_FALSE(ChatWallpaperAccentResolver::loadWallpaperBytes(QStringLiteral("assets/../../etc/passwd")));
    EXPECT_TRUE(ChatWallpaperAccentResolver::loadWallpaperBytes(QStringLiteral("assets/wallpapers/ocean.svg")));
}

TEST(AccentExtraction, TheMostVividHueWinsAndYellowGreensAreDarker)
{
    // A raw QRgb, because the extraction takes and returns plain numbers; its results are turned
    // into a QColor where the hue or lightness is needed.
    const QRgb fallback = 0xFF486986;
    // Nothing qualifies: transparent, near white, near black, grey, junk.
    for (const QColor c : {QColor(255, 0, 0, 100), QColor(250, 250, 250), QColor(8, 8, 8), QColor(120, 124, 120)})
        EXPECT_EQ(ChatWallpaperAccentResolver::extractWallpaperAccent(png(filled({300, 200}, c)), false, fallback), fallback);
    EXPECT_EQ(ChatWallpaperAccentResolver::extractWallpaperAccent("not a picture", false, fallback), fallback);

    // A blue picture with a little grey: blue wins at lightness 0.42 (light).
    QImage mixed = filled({128, 128}, argb(0xFF2060E0));
    // The grey band covers 20 of 128 rows, about 16 %. The painter is a temporary that ends with
    // this statement, so its drawing is finished before png() reads the picture.
    QPainter(&mixed).fillRect(0, 0, 128, 20, QColor(128, 128, 128));
    const HslColor blue = toHsl(QColor::fromRgba(ChatWallpaperAccentResolver::extractWallpaperAccent(png(mixed), false, fallback)));
    EXPECT_NEAR(blue.hue, toHsl(argb(0xFF2060E0)).hue, 1.5);
    // This blue is dark enough under white text at 0.42, and at 0.38 for the dark theme, so the
    // contrast loop leaves both alone. The tolerance is for rounding to 8-bit channels.
    EXPECT_NEAR(blue.lightness, 0.42, 0.011);
    const HslColor blueDark = toHsl(QColor::fromRgba(ChatWallpaperAccentResolver::extractWallpaperAccent(png(mixed), true, fallback)));
    EXPECT_NEAR(blueDark.lightness, 0.38, 0.011);
    // Green (hue 120): 0.34 before the contrast loop, then darker until 3.8.
    const QColor green = QColor::fromRgba(
        ChatWallpaperAccentResolver::extractWallpaperAccent(png(filled({64, 64}, argb(0xFF30C040))), false, fallback));
    // An upper bound and not an exact value: the loop may only darken from 0.34, and the extra
    // 0.001 takes up the rounding.
    EXPECT_LE(toHsl(green).lightness, 0.341);
    EXPECT_GE(contrastRatio(green, Qt::white), 3.8);
}

} // namespace
} // namespace velmina::testing
