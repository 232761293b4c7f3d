#include "config/app_font_config.h"
#include "utils/app_paths.h"
#include "utils/composer_shape.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

std::optional<QString> s(const char *text) { return QString::fromUtf8(text); }

TEST(AppFontConfig, KeysFamiliesAndHeadings)
{
    struct Case {
        std::optional<QString> value;
        const char *key;
        bool supported;
        const char *family;
        const char *heading;
    } cases[] = {
        {std::nullopt, "velmina_default", false, "Manrope", "Unbounded"},
        {s(""), "velmina_default", false, "Manrope", "Unbounded"},
        {s("  Nunito Sans "), "nunito_sans", true, "Nunito Sans", "Nunito Sans"},
        {s("Roboto"), "roboto", true, "Roboto", "Roboto"},
        {s("roboto"), "roboto", true, "Roboto", "Roboto"},
        {s("manrope"), "manrope", true, "Manrope", "Manrope"},
        {s("inter"), "velmina_default", true, "Manrope", "Unbounded"},
        {s("P052"), "velmina_default", true, "Manrope", "Unbounded"},
        {s("Comic Sans"), "velmina_default", false, "Comic Sans", "Comic Sans"},
        {s("velmina_default"), "velmina_default", true, "Manrope", "Unbounded"},
    };
    for (const auto &c : cases) {
        const std::string label = c.value ? c.value->toStdString() : "<absent>";
        EXPECT_EQ(AppFontConfig::resolveKey(c.value), QString::fromUtf8(c.key)) << label;
        EXPECT_EQ(AppFontConfig::isSupported(c.value), c.supported) << label;
        EXPECT_EQ(AppFontConfig::familyFor(c.value), QString::fromUtf8(c.family)) << label;
        EXPECT_EQ(AppFontConfig::headingFamilyFor(c.value), QString::fromUtf8(c.heading)) << label;
    }
    EXPECT_EQ(AppFontConfig::choices().size(), 5);
}

TEST(ComposerShape, RadiusByHeight)
{
    struct Case {
        double largest, collapsed, factor, height, top, bottom;
    } cases[] = {
        {24, 44, 1, 40, 20, 20}, {24, 44, 1, 44, 22, 22}, {24, 44, 1, 92, 24, 24},
        {18, 44, 1, 92, 21, 21}, {18, 44, 1, 140, 18, 18}, {18, 44, 0.5, 200, 18, 9},
    };
    for (const auto &c : cases) {
        const auto radii = AdaptiveComposerBorderRadius{c.largest, c.collapsed, c.factor}.radiiFor(c.height);
        EXPECT_DOUBLE_EQ(radii.top, c.top) << c.height;
        EXPECT_DOUBLE_EQ(radii.bottom, c.bottom) << c.height;
    }
    EXPECT_EQ(AdaptiveComposerBorderRadius{}, (AdaptiveComposerBorderRadius{18, 44, 1}));
}

TEST(NumberedListPattern, Lines)
{
    const auto m = numberedListLinePattern().match(QStringLiteral("  12) text here"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), QStringLiteral("  "));
    EXPECT_EQ(m.captured(2), QStringLiteral("12"));
    EXPECT_EQ(m.captured(3), QStringLiteral(")"));
    EXPECT_EQ(m.captured(5), QStringLiteral("text here"));
    EXPECT_FALSE(numberedListLinePattern().match(QStringLiteral("1234567. x")).hasMatch());
    EXPECT_FALSE(numberedListLinePattern().match(QStringLiteral("3.x")).hasMatch());
    EXPECT_TRUE(numberedListLinePattern().match(QStringLiteral("3.\tx")).hasMatch());
}

TEST(AppPaths, InsideChecksResolveTheRealPath)
{
    velmina::testing::TempDir dir;
    const AppPaths paths = AppPaths::under(dir.path());
    QDir().mkpath(paths.dataDir());
    EXPECT_TRUE(paths.isInsideAppFolders(paths.dataFile(QStringLiteral("x.json"))));
    EXPECT_FALSE(paths.isInsideAppFolders(paths.dataFile(QStringLiteral("../../etc/passwd"))));
    EXPECT_FALSE(paths.isInsideAppFolders(dir.path() + QStringLiteral("/data-other/x")));
    EXPECT_TRUE(QFileInfo(paths.tempDir()).isDir());
#ifndef Q_OS_WIN
    // Windows keeps others out by the profile folder's access list, which
    // permission bits do not show.
    EXPECT_EQ(QFileInfo(paths.tempDir()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
#endif
}

} // namespace
