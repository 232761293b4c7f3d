// The app's text under Wine: every face Qt draws it with has outlines, the
// fallbacks for characters the body family lacks included. Qt's Windows font
// engine reads outline metrics from each face it uses; for one without them
// (a colour emoji font with bitmap glyphs only, which Wine offers from this
// machine's fonts to a new user's prefix) it read the face's name through a
// pointer in a buffer that was never filled, and ended the program.

#include "theme/carried_fonts.h"
#include "theme/text_style.h"
#include "theme/velmina_theme.h"

#include <QtGui/QGlyphRun>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmina {
namespace {

bool hasOutlines(HDC dc, const QString &family)
{
    LOGFONTW font{};
    font.lfHeight = -15;
    font.lfCharSet = DEFAULT_CHARSET;
    family.left(LF_FACESIZE - 1).toWCharArray(font.lfFaceName);
    const HFONT handle = CreateFontIndirectW(&font);
    const HGDIOBJ previous = SelectObject(dc, handle);
    const bool outlines = GetOutlineTextMetricsW(dc, 0, nullptr) > 0;
    SelectObject(dc, previous);
    DeleteObject(handle);
    return outlines;
}

TEST(WindowsFonts, TheAppsTextIsDrawnWithFacesThatHaveOutlines)
{
    installFontFallbacks();
    const VelminaTheme theme = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic());
    // Letters, the password field's dot, a cross and an emoji.
    QTextLayout layout(QStringLiteral("Привет \u25CF \u2715 \U0001F44B"), theme.textTheme.bodyMedium.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    const HDC dc = CreateCompatibleDC(nullptr);
    for (const QGlyphRun &run : runs)
        EXPECT_TRUE(hasOutlines(dc, run.rawFont().familyName())) << run.rawFont().familyName().toStdString();
    DeleteDC(dc);
}

// Small blocks full of a byte that makes a pointer read from them wild, freed:
// what a buffer handed out unfilled then holds.
void dirtyTheHeap()
{
    std::vector<void *> blocks;
    for (std::size_t i = 0; i < 4096; ++i) {
        const std::size_t size = 8 + (i % 40) * 8;
        void *block = std::malloc(size);
        std::memset(block, 0x41, size);
        blocks.push_back(block);
    }
    for (void *block : blocks)
        std::free(block);
}

#ifdef VELMINA_DEPLOY_DIR
TEST(WindowsFonts, TheDeployedFontsDrawWhatTheTextFamilyLacks)
{
    // The program's own fonts, as it makes them the application's at start;
    // gone with `fonts`, so that the other tests of this program see the
    // system's fonts alone again.
    CarriedFonts fonts(QStringLiteral(VELMINA_DEPLOY_DIR "/data/fonts"));
    fonts.install();
    installFontFallbacks();
    const VelminaTheme theme = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic(), std::nullopt,
                                                   std::nullopt, fonts.fallbacks());
    const QFont body = theme.textTheme.bodyMedium.font();
    // The password field's dot is not in the text family: it comes from the
    // deployed fallback named for it, not from the first of the system's
    // faces that happens to have it.
    QTextLayout layout(QStringLiteral("\u25CF"), body);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].rawFont().familyName(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(body).family(), theme.bodyFamily);
}
#endif

#ifdef VELMINA_BITMAP_EMOJI_FONT
TEST(WindowsFonts, AFaceWithoutOutlinesOnTheMachineIsNeverLoaded)
{
    // The prefix of the suites offers only faces with outlines: the colour
    // emoji face comes as the application's, the way Wine registers it from
    // the machine's fonts.
    const int added = QFontDatabase::addApplicationFont(QStringLiteral(VELMINA_BITMAP_EMOJI_FONT));
    ASSERT_GE(added, 0);
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")));
    installFontFallbacks();
    const VelminaTheme theme = VelminaTheme::build(QStringLiteral("light"), AppColorPalette::classic());
    // Characters the text family lacks, each a new search for a fallback:
    // the password field's dot, a cross, a check mark, an emoji, and a
    // character none of the machine's faces has.
    const QString text = QStringLiteral("Пароль \u25CF\u25CF \u2715 \u2714 \U0001F44B \u4E2D");
    const HDC dc = CreateCompatibleDC(nullptr);
    for (const TextStyle &style : {theme.textTheme.bodyMedium, theme.textTheme.titleLarge, theme.textTheme.labelSmall}) {
        // Each size is a new face for Qt to load.
        for (double scale : {0.8, 1.0, 1.3, 2.0}) {
            dirtyTheHeap();
            QTextLayout layout(text, style.font(scale));
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun &run : layout.glyphRuns())
                EXPECT_TRUE(hasOutlines(dc, run.rawFont().familyName())) << run.rawFont().familyName().toStdString();
        }
    }
    // A font made on the spot from the application's, naming the face.
    dirtyTheHeap();
    QFont named;
    named.setFamilies({QStringLiteral("Manrope"), QStringLiteral("Noto Color Emoji")});
    named.setPixelSize(40);
    QTextLayout layout(text, named);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        EXPECT_TRUE(hasOutlines(dc, run.rawFont().familyName())) << run.rawFont().familyName().toStdString();
    DeleteDC(dc);
    QFontDatabase::removeApplicationFont(added);
}
#endif

} // namespace
} // namespace velmina
