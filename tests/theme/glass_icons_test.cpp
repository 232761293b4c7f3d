/*
 * Checks how appearance settings get from stored preferences to the program and back, and how
 * icons are looked up and drawn. GlassLookSettings sits on a Preferences object kept in a
 * temporary folder: load() takes values from it, setLook() announces and then stores, and
 * preview() changes the value in memory until persistFrostBlur() stores it. The palette and the
 * liquid glass choice go through free functions that return an error text, or nothing when the
 * save went through. The icon tests use the app's own drawings and need no preferences.
 */
#include "config/preferences.h"
#include "support/test_support.h"
#include "theme/glass_look_settings.h"
#include "theme/theme_preferences.h"
#include "theme/velmina_icons.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::runTask;
using velmina::testing::TempDir;

namespace {

// Counts the announcements and the writes of the look separately, so that a test can tell a change
// that was only shown from one that was stored.
class GlassLook_ : public ::testing::Test {
protected:
    // The order matters: the file lies in the folder, and the settings hold on to the preferences.
    // Members are destroyed in reverse, so each outlives the one built on it.
    TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    GlassLookSettings settings{prefs};
    int notified = 0;
    int lookWrites = 0;

    void SetUp() override
    {
        // Loaded before the signals are connected, so nothing from this first read is counted. The
        // settings themselves are not loaded here; a test that needs stored values calls
        // settings.load().
        prefs.load();
        QObject::connect(&settings, &GlassLookSettings::changed, [this] { ++notified; });
        QObject::connect(&prefs, &Preferences::changed, [this](const QString &key) {
            // Only the key of the look counts: a stored blur also raises this signal and would
            // spoil the count.
            if (key == QLatin1String(GlassLookSettings::lookKey))
                ++lookWrites;
        });
    }
};

// A stored value outside 0 to 1 is brought to the nearer end, so 1.7 gives 1.0 and -0.2 gives 0.0.
// A missing one gives the default of 0.6, not the value of the round before.
TEST_F(GlassLook_, LoadClampsTheBlurAndNotifiesOnce)
{
    struct Case {
        std::optional<double> stored;
        double loaded;
    };
    for (const Case &c : {Case{1.7, 1.0}, Case{-0.2, 0.0}, Case{0.35, 0.35}, Case{std::nullopt, 0.6}}) {
        if (c.stored)
            prefs.setDouble(QString::fromLatin1(GlassLookSettings::frostBlurKey), *c.stored);
        else
            prefs.remove(QString::fromLatin1(GlassLookSettings::frostBlurKey));
        // Reset in each round, because the same settings object is loaded four times.
        notified = 0;
        settings.load();
        EXPECT_DOUBLE_EQ(settings.frostBlur(), c.loaded);
        EXPECT_EQ(notified, 1);
    }
}

// The name is matched with its case: "Frosted" is unknown and gives clear, even though the look
// was frosted just before. An unknown name therefore resets the look and does not keep the old
// one.
TEST_F(GlassLook_, LoadReadsTheLookByName)
{
    EXPECT_EQ(settings.look(), GlassLook::clear);
    prefs.setString(QString::fromLatin1(GlassLookSettings::lookKey), QStringLiteral("frosted"));
    settings.load();
    EXPECT_EQ(settings.look(), GlassLook::frosted);
    prefs.setString(QString::fromLatin1(GlassLookSettings::lookKey), QStringLiteral("Frosted"));
    settings.load();
    EXPECT_EQ(settings.look(), GlassLook::clear);
}

TEST_F(GlassLook_, SetLookNotifiesBeforeItWritesAndWritesOnce)
{
    // Tells three cases apart: empty if no signal came, "none" if it came before the write, and
    // the stored name if it came after.
    std::optional<QString> storedWhenNotified;
    QObject::connect(&settings, &GlassLookSettings::changed, [&] {
        storedWhenNotified = prefs.getString(QString::fromLatin1(GlassLookSettings::lookKey)).value_or(QStringLiteral("none"));
    });
    settings.setLook(GlassLook::frosted);
    // Setting the same look again neither announces nor writes, so both counts stay at one.
    settings.setLook(GlassLook::frosted);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(lookWrites, 1);
    EXPECT_EQ(storedWhenNotified, QStringLiteral("none"));
    EXPECT_EQ(prefs.getString(QString::fromLatin1(GlassLookSettings::lookKey)), QStringLiteral("frosted"));
    // The write survives a fresh read of the file.
    Preferences again(prefs.filePath());
    again.load();
    EXPECT_EQ(again.getString(QString::fromLatin1(GlassLookSettings::lookKey)), QStringLiteral("frosted"));
}

TEST_F(GlassLook_, PreviewClampsAndStoresNothingUntilPersisted)
{
    settings.preview(0.6);
    EXPECT_EQ(notified, 0);
    settings.preview(2.0);
    EXPECT_DOUBLE_EQ(settings.frostBlur(), 1.0);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(prefs.contains(QString::fromLatin1(GlassLookSettings::frostBlurKey)));
    settings.persistFrostBlur();
    EXPECT_EQ(prefs.getDouble(QString::fromLatin1(GlassLookSettings::frostBlurKey)), 1.0);
}

// A known name decides by itself, so "off" wins over a legacy flag that is true. An unknown name
// counts as no name: "bogus" with the flag false gives off. With neither a name nor a flag the
// choice is automatic.
TEST(LiquidGlass, StoredChoiceWinsOverTheLegacyFlag)
{
    using P = LiquidGlassPreference;
    struct Case {
        std::optional<QString> name;
        std::optional<bool> legacy;
        P expected;
    };
    const Case cases[] = {
        {QStringLiteral("off"), true, P::off},       {std::nullopt, true, P::on},
        {std::nullopt, false, P::off},               {std::nullopt, std::nullopt, P::automatic},
        {QStringLiteral("on"), std::nullopt, P::on}, {QStringLiteral("bogus"), false, P::off},
        {QStringLiteral("automatic"), true, P::automatic},
    };
    for (const Case &c : cases)
        EXPECT_EQ(liquidGlassPreferenceFromStored(c.name, c.legacy), c.expected) << c.name.value_or("-").toStdString();
    EXPECT_EQ(liquidGlassPreferenceText(P::automatic), QStringLiteral("LiquidGlassPreference.automatic"));
    EXPECT_EQ(glassLookText(GlassLook::frosted), QStringLiteral("GlassLook.frosted"));
}

// The look-up makes one step and does not follow a chain: 0xF401 gives 0xF400, although 0xF400 has
// an entry of its own that leads to 0xF2E1. An icon without an entry comes back unchanged, so
// callers need no check. The family is part of the key, since two families can use the same code
// point.
TEST(Icons, OutlineLooksUpOnceAndOnlyByFamilyAndCodePoint)
{
    const std::pair<VelminaIcon, VelminaIcon> cases[] = {
        {iconly(0xE908), iconly(0xE907)},
        {hugeIcon(0xF401), hugeIcon(0xF400)},
        {hugeIcon(0xF400), hugeIcon(0xF2E1)},
        {hugeIcon(0xF33A), iconly(0xE924)}, // not on to 0xE936
        {hugeIcon(0xF3DB), VelminaIcons::materialRedoRounded()},
        {hugeIcon(0xF14D), hugeIcon(0xF14A)},
        {iconly(0xE922), iconly(0xE922)},   // no entry
        {iconly(0xF401), iconly(0xF401)},   // the code point of an entry in another family
        {VelminaIcons::materialRedoRounded(), VelminaIcons::materialRedoRounded()},
    };
    for (const auto &[from, to] : cases)
        EXPECT_EQ(VelminaIcons::outline(from), to) << std::hex << static_cast<uint>(from.codePoint);
}

TEST(Icons, DrawsItsOwnArtworkInTheGivenColour)
{
    for (const VelminaIcon &icon : {VelminaIcons::back(), VelminaIcons::close(), VelminaIcons::drawer(), iconly(0xE907)})
        EXPECT_TRUE(VelminaIcons::hasArtwork(icon)) << VelminaIcons::resourcePath(icon).toStdString();
    EXPECT_FALSE(VelminaIcons::hasArtwork(hugeIcon(0xF90B)));

    // Red alone at 200, so that the checks of the channels can tell the requested colour from
    // black or white ink.
    const QImage image = VelminaIcons::pixmap(VelminaIcons::close(), 48, QColor(200, 0, 0)).toImage();
    // The cross runs through the centre and leaves the corners clear.
    EXPECT_EQ(image.pixelColor(24, 24).red(), 200);
    EXPECT_EQ(image.pixelColor(24, 24).green(), 0);
    EXPECT_EQ(image.pixelColor(2, 46).alpha(), 0);

    // Missing artwork still shows something.
    const QImage missing = VelminaIcons::pixmap(hugeIcon(0xF90B), 48, Qt::black).toImage();
    int inked = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            inked += missing.pixelColor(x, y).alpha() > 0;
    // Asks only for some ink, more than 50 of the 2304 pixels, and leaves the shape of the
    // substitute open.
    EXPECT_GT(inked, 50);
}

} // namespace

namespace {

// An empty store gives the classic palette and the automatic choice; after that each saved value
// must come back equal.
TEST(ThemePreferences, PaletteAndGlassChoiceRoundTrip)
{
    TempDir dir;
    Preferences prefs(dir.file(QStringLiteral("prefs.json")));
    prefs.load();
    EXPECT_EQ(loadAppPalette(prefs).id(), QStringLiteral("classic"));
    EXPECT_EQ(loadLiquidGlassPreference(prefs), LiquidGlassPreference::automatic);

    const AppColorPalette violet = AppColorPalette::presets().at(2);
    // No value means success; a failed save would return the text to show.
    EXPECT_FALSE(saveAppPalette(prefs, violet).has_value());
    EXPECT_TRUE(loadAppPalette(prefs) == violet);
    EXPECT_TRUE(prefs.getString(QString::fromLatin1(kAppPaletteKey))->contains(QStringLiteral("\"native\"")));

    // The legacy flag counts as long as no choice is stored under the new key. It is still true
    // when off is saved, and the saved choice wins.
    prefs.setBool(QString::fromLatin1(kLiquidGlassLegacyKey), true);
    EXPECT_EQ(loadLiquidGlassPreference(prefs), LiquidGlassPreference::on);
    EXPECT_FALSE(saveLiquidGlassPreference(prefs, LiquidGlassPreference::off).has_value());
    EXPECT_EQ(loadLiquidGlassPreference(prefs), LiquidGlassPreference::off);
}

// Both saves report a failure in the user's language, each with a text for its own setting.
TEST(ThemePreferences, AFailedWriteIsReported)
{
    TempDir dir;
    // A folder where the file should be: every write fails.
    QDir().mkpath(dir.file(QStringLiteral("prefs.json")));
    Preferences prefs(dir.file(QStringLiteral("prefs.json")));
    prefs.load();
    // Writes happen at the end of the turn: a failure is known once one was
    // tried, and is reported by every save after it.
    prefs.setString(QStringLiteral("first"), QStringLiteral("change"));
    // Runs the pending write to its end. It must come before the saves below: without it no write
    // would have been tried yet, and there would be no failure to report.
    EXPECT_TRUE(runTask(prefs.flushed()).has_value());
    EXPECT_EQ(saveAppPalette(prefs, AppColorPalette::blue()), QStringLiteral("Не удалось сохранить палитру"));
    EXPECT_EQ(saveLiquidGlassPreference(prefs, LiquidGlassPreference::on), QStringLiteral("Не удалось сохранить оформление"));
}

// Day runs from 7 up to and including 21; from 22 to 6 the automatic mode replaces the chosen
// theme with dark. The cases stand on both sides of each limit. With the automatic mode off the
// chosen theme stays, even at 23.
TEST(ThemePreferences, NightModeDarkensOutsideDayHours)
{
    const std::tuple<bool, int, const char *> cases[] = {
        {true, 6, "dark"}, {true, 7, "neon"}, {true, 21, "neon"}, {true, 22, "dark"}, {false, 23, "neon"},
    };
    for (const auto &[automatic, hour, expected] : cases)
        EXPECT_EQ(effectiveThemeMode(QStringLiteral("neon"), automatic, hour), QLatin1String(expected)) << hour;
}

} // namespace
