/*
 * Paints ThemeSampler under nine pairs of base theme and palette, saves each picture, and checks
 * three pixels of the saved file against the colours the controller holds. Each case builds its
 * own root widget with media settings, theme controller and sampler as children, so nothing
 * carries over from the case before.
 */
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme_sampler.h"

#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

// Every base palette with the classic palette, and two user palettes on a
// light and a dark base: pictures for people, pixels for the test.
TEST(ThemeSamplerShots, EachBaseAndSomeUserPalettes)
{
    struct Case {
        const char *key;
        int preset; // index into the presets; 1 is classic
    };
    const Case cases[] = {{"light", 1}, {"dark", 1}, {"neon", 1}, {"love", 1}, {"forest", 1}, {"sunset", 1},
                          {"light", 2}, {"dark", 4}, {"forest", 3}};
    for (const Case &c : cases) {
        QWidget root;
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        // at() needs an index inside the preset list; the palette's id also goes into the
        // picture's name, which keeps {"light", 1} and {"light", 2} in separate files.
        const AppColorPalette palette = AppColorPalette::presets().at(c.preset);
        auto *theme = new ThemeController(&root, palette);
        theme->setThemeKey(QString::fromLatin1(c.key));
        auto *sampler = new velmina::testing::ThemeSampler(&root);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(sampler);
        root.resize(760, 600);
        root.show();

        const QString name = QStringLiteral("theme_sampler_%1_%2").arg(QString::fromLatin1(c.key), palette.id());
        const QString path = velmina::testing::saveScreenshot(&root, name);
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        const VelminaTheme &t = theme->theme();
        EXPECT_EQ(image.pixelColor(4, 4).rgb(), t.scaffoldBackground.rgb()) << name.toStdString();
        // The button starts at (390, 136), so this point is 6 px in from both edges, clear of the
        // centred label.
        EXPECT_EQ(image.pixelColor(396, 142).rgb(), t.components.filledButton.background.rgb()) << name.toStdString();
        EXPECT_EQ(image.pixelColor(30, 330).rgb(), t.colors.msgIn.rgb()) << name.toStdString();
    }
}

} // namespace
