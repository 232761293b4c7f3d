// The app's text under Wine: every face Qt draws it with has outlines, the
// fallbacks for characters the body family lacks included. Qt's Windows font
// engine reads outline metrics from each face it uses; for one without them
// (a colour emoji font with bitmap glyphs only, which Wine would offer from
// this machine's fonts) it read freed memory and ended the program.

#include "theme/text_style.h"
#include "theme/velmina_theme.h"

#include <QtGui/QGlyphRun>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

#include <gtest/gtest.h>
#include <windows.h>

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

} // namespace
} // namespace velmina
