// The pattern painter's rules (decode widths, the cover crop, what shows
// before the picture, strokes kept under the picture only), one request per
// picture key, and the chat background's choice of view per wallpaper id.

#include "support/test_support.h"
#include "support/test_values.h"
#include "theme/chat_wallpaper_catalog.h"
#include "theme/color_utils.h"
#include "theme/theme_scope.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/chat_look/chat_look.h"
#include "ui/chat_look/custom_chat_background.h"
#include "ui/chat_look/pattern_wallpaper.h"

#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <atomic>

namespace velmina::testing {
namespace {

// Turns a catalogue id into its spec. The result of the lookup is dereferenced straight away, so
// the id must be one the catalogue has.
const ChatWallpaperSpec &preset(const char *id) { return *ChatPatternWallpapers::find(QString::fromLatin1(id)); }

// Paints one wallpaper over a fully transparent image, so a pixel the painter leaves alone reads
// as 0. Leaving out the picture passes a null image, which is the state before the artwork has
// arrived; several tests use that as their bare wallpaper to compare against.
QImage paint(QSize size, const ChatWallpaperSpec &spec, const QImage &picture = {})
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintPatternWallpaper(p, QSizeF(size), spec, picture);
    return out;
}

// Gives the largest difference among red, green and blue, not their sum, and ignores alpha.
// 0xFF102030 against 0xFF122033 gives 3: the gaps are 2, 0 and 3.
int channelGap(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(PatternPainter, DecodeWidthCoversThePhysicalWidth)
{
    // The physical width is width times ratio, and the widths expected here are 360, 720 and 1080.
    // A class also serves widths slightly above its own: 400 still decodes at 360 and 380 at ratio
    // 2, which is 760, at 720, while 761 moves on to 1080. A ratio of 0 gives a width of 300 the
    // 720 it gets at ratio 2, not the 360 it gets at ratio 1.
    const struct {
        double width, ratio;
        int decode;
    } cases[] = {{300, 1, 360}, {300, 2, 720}, {500, 2, 1080}, {400, 1, 360}, {380, 2, 720}, {760, 1, 720},
                 {761, 1, 1080}, {300, 0, 720}, {200, -1, 360}};
    for (const auto &c : cases)
        EXPECT_EQ(patternDecodeWidth(c.width, c.ratio), c.decode) << c.width << " at " << c.ratio;
}

TEST(PatternPainter, APictureCoversTheAreaCutAtTheBottomOrEvenlyAtTheSides)
{
    // The first size is the area, the second the picture, and the result is the part of the
    // picture to draw. A picture that is too tall keeps its top 100 rows; the one that is too
    // wide, next, loses 100 columns on each side.
    EXPECT_EQ(patternPictureSource({100, 100}, {100, 300}), QRectF(0, 0, 100, 100));
    EXPECT_EQ(patternPictureSource({100, 100}, {300, 100}), QRectF(100, 0, 100, 100));
    // The width decides the scale here: 360 picture columns fill 200, so an area 100 high needs
    // 100 * 360 / 200 = 180 rows, counted from the top.
    EXPECT_EQ(patternPictureSource({200, 100}, {360, 640}), QRectF(0, 0, 360, 180));
}

TEST(PatternPainter, BeforeThePictureALightSpecShowsItsFirstGlowAndADarkOneItsGradient)
{
    const ChatWallpaperSpec &ice = preset("loc_icecave");
    const QImage light = paint({1000, 400}, ice);
    // Past every glow but the first, and at the first one's centre.
    EXPECT_EQ(light.pixel(999, 399), ice.glowColors[0].rgba());
    // The far corner and the first glow's centre must both match exactly, with no tolerance: the
    // first glow's colour is also the ground on which the others lie.
    EXPECT_EQ(light.pixel(820, 32), ice.glowColors[0].rgba());
    // Nearer the second glow, its colour shows at full strength.
    EXPECT_LT(channelGap(light.pixel(300, 112), ice.glowColors[1].rgba()), 3);

    // The dark gradient runs from the top left to the bottom right, so the two corners read its
    // end colours. Small tolerances absorb the blending.
    const ChatWallpaperSpec &ocean = preset("loc_ocean");
    const QImage dark = paint({1000, 400}, ocean);
    EXPECT_LT(channelGap(dark.pixel(0, 0), ocean.baseColors[0].rgba()), 3);
    EXPECT_LT(channelGap(dark.pixel(999, 399), ocean.baseColors[1].rgba()), 8);
    // Faint glows: near the base, nowhere near the glow colour.
    EXPECT_LT(channelGap(dark.pixel(300, 112), lerpColor(ocean.baseColors[0], ocean.baseColors[1], 0.25).rgba()), 30);
}

TEST(PatternPainter, StrokesShowOnlyWhereThePictureIsOpaque)
{
    const ChatWallpaperSpec &ice = preset("loc_icecave");
    QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the picture is finished before it is
    // read. The black square covers 40 to 59 in the picture; painted at twice the size it covers
    // 80 to 119, which puts (100, 100) inside the stroke and (150, 150) outside.
    QPainter(&picture).fillRect(40, 40, 20, 20, Qt::black);
    const QImage out = paint({200, 200}, ice, picture);
    const QImage bare = paint({200, 200}, ice);
    // Outside the stroke: the wallpaper without a pattern.
    EXPECT_EQ(out.pixel(10, 190), bare.pixel(10, 190));
    EXPECT_EQ(out.pixel(150, 150), bare.pixel(150, 150));
    // Inside: the stroke colour at the pattern's opacity over the base.
    const QRgb inside = out.pixel(100, 100);
    // The stroke colour at this pixel is found by painting a wallpaper that has the pattern's
    // colours as its glows and is marked light, so they show at full strength. Mixing that into
    // the bare pixel by the pattern's opacity gives the value the mask should produce.
    const QColor expected = lerpColor(QColor::fromRgba(bare.pixel(100, 100)), QColor::fromRgba(paint({200, 200}, [&] {
                                          ChatWallpaperSpec strokes = ice;
                                          strokes.isDark = false;
                                          strokes.glowColors = ice.patternColors();
                                          return strokes;
                                      }()).pixel(100, 100)),
                                      ice.patternOpacity);
    EXPECT_LT(channelGap(inside, expected.rgba()), 4);
    // Without this second check a pattern that was never drawn could pass, if the expected colour
    // happened to lie close to the bare one.
    EXPECT_GT(channelGap(inside, bare.pixel(100, 100)), 10);
}

TEST(PatternPainter, AnEmptyAreaPaintsNothing)
{
    // paint() would make the image as small as the area. Here the surface is a real 10 by 10 while
    // the area has no height or no width, so stray painting would leave a mark.
    QImage out(10, 10, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintPatternWallpaper(p, QSizeF(10, 0), preset("loc_ocean"), {});
    paintPatternWallpaper(p, QSizeF(0, 10), preset("loc_ocean"), {});
    // Painting has to be finished before the pixel is read.
    p.end();
    EXPECT_EQ(out.pixel(5, 5), 0u);
}

// The app's picture keeps only the artwork's alpha, which is all the mask
// reads: the wallpaper it paints is the one its full colours paint.
TEST(PatternPainter, TheKeptMaskPaintsWhatTheFullPictureDoes)
{
    const ChatWallpaperSpec &ocean = preset("loc_ocean");
    const QImage mask = PatternArtworks::renderArtwork(ocean.artwork, 360);
    ASSERT_FALSE(mask.isNull());
    EXPECT_EQ(mask.format(), QImage::Format_Alpha8);
    // The conversion changes the format but keeps the alpha, so the painter gets the same mask in
    // both layouts.
    const QImage full = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage fromMask = paint({180, 320}, ocean, mask);
    const QImage fromFull = paint({180, 320}, ocean, full);
    const QImage bare = paint({180, 320}, ocean);
    int widest = 0;
    int strokes = 0;
    for (int y = 0; y < fromMask.height(); ++y)
        for (int x = 0; x < fromMask.width(); ++x) {
            widest = std::max(widest, channelGap(fromMask.pixel(x, y), fromFull.pixel(x, y)));
            // Counts pixels that differ visibly from the bare wallpaper. Two results without a
            // pattern would agree with each other, so the comparison of mask and full picture
            // means nothing unless this count is high.
            strokes += channelGap(fromMask.pixel(x, y), bare.pixel(x, y)) > 4 ? 1 : 0;
        }
    EXPECT_LE(widest, 2);
    EXPECT_GT(strokes, 100); // the pattern shows
}

// A window with its own chat look whose pictures are counted.
class WallpaperWindow : public ::testing::Test {
protected:
    // The settings, theme and chat look are children of root, which deletes them; the pointers
    // kept in the fixture are borrowed. They exist before a test creates its first view. The look
    // gets a renderer that counts the call and then draws the real artwork.
    void SetUp() override
    {
        new MediaSettings(&root);
        theme = new ThemeController(&root);
        look = new ChatLook(&root, [this](const QString &artwork, int width) {
            ++rendered;
            return PatternArtworks::renderArtwork(artwork, width);
        });
        root.resize(600, 400);
    }
    QWidget root;
    ThemeController *theme = nullptr;
    ChatLook *look = nullptr;
    std::atomic<int> rendered{0};
};

TEST_F(WallpaperWindow, TheSameSpecAndWidthNeverAskTwice)
{
    auto *view = new PatternWallpaper(preset("loc_ocean"), &root);
    view->setGeometry(0, 0, 300, 400);
    root.show();
    ASSERT_TRUE(processEventsUntil([&] { return view->hasPicture(); }));
    // The baseline is taken after the first picture has arrived, so the request that made it is
    // already counted.
    const int asked = look->artworks().requestsStarted();
    // Neither resize leaves the width class: 320 decodes at the same width as 300 at ratio 1 and
    // at ratio 2, and the height plays no part in the choice.
    view->resize(320, 400);
    view->resize(300, 500);
    // A second view of the same look and width uses the picture already made.
    auto *twin = new PatternWallpaper(preset("loc_ocean"), &root);
    twin->setGeometry(300, 0, 300, 400);
    twin->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(look->artworks().requestsStarted(), asked);
    EXPECT_TRUE(twin->hasPicture());
    EXPECT_EQ(view->lastKey(), PatternArtworks::keyFor(preset("loc_ocean"), patternDecodeWidth(300, view->devicePixelRatioF())));
    // Another width class does ask.
    view->resize(1200, 400);
    // No events are processed between the resize and this check, so the request has to start
    // during the resize itself.
    EXPECT_EQ(look->artworks().requestsStarted(), asked + 1);
    // Repaints without a change copy the composed picture.
    const int composed = twin->compositions();
    // repaint() paints at once instead of queueing an update, so the count can be compared without
    // running the event loop.
    twin->repaint();
    twin->repaint();
    EXPECT_EQ(twin->compositions(), composed);
}

TEST_F(WallpaperWindow, EachIdGetsItsView)
{
    using Kind = CustomChatBackground::Kind;
    // An unusual colour, so a plain view showing 0xFF123456 can be told to have used the fallback.
    const QColor fallback = argb(0xFF123456);
    // An empty pattern is itself compared, while an empty plain colour means that the colour is
    // not checked. Ids may be aliases: "matrix" must come out as "loc_matrix". Unknown names,
    // malformed JSON and a custom picture with a blank path end in the fallback colour.
    const struct {
        std::optional<QString> id;
        Kind kind;
        QString pattern;
        std::optional<QRgb> plain;
    } cases[] = {
        {std::nullopt, Kind::defaultLook, {}, {}},
        {QString(), Kind::defaultLook, {}, {}},
        {QStringLiteral("default"), Kind::defaultLook, {}, {}},
        {QStringLiteral("chat_app_default"), Kind::defaultLook, {}, {}},
        {QStringLiteral("pets_light"), Kind::defaultLook, {}, {}},
        {QStringLiteral("pets_dark"), Kind::defaultLook, {}, {}},
        {QStringLiteral("matrix"), Kind::pattern, QStringLiteral("loc_matrix"), {}},
        {QStringLiteral("space"), Kind::pattern, QStringLiteral("loc_space"), {}},
        {QStringLiteral("loc_ocean"), Kind::pattern, QStringLiteral("loc_ocean"), {}},
        {QStringLiteral("love_hearts"), Kind::pattern, QStringLiteral("love_hearts"), {}},
        {QStringLiteral("gradient_night"), Kind::plain, {}, 0xFF232425},
        {QStringLiteral("sunset"), Kind::plain, {}, 0xFF123456},
        {QStringLiteral(R"({"type":"custom_image","path":"  "})"), Kind::plain, {}, 0xFF123456},
        {QStringLiteral("{broken"), Kind::plain, {}, 0xFF123456},
        {QStringLiteral("ambient_contacts"), Kind::ambient, {}, {}},
    };
    for (const auto &c : cases) {
        // Each view lives for one round: it is destroyed before root and takes itself off root's
        // list of children.
        CustomChatBackground view(c.id, fallback, &root);
        EXPECT_EQ(view.kind(), c.kind) << c.id.value_or("absent").toStdString();
        EXPECT_EQ(view.patternId(), c.pattern) << c.id.value_or("absent").toStdString();
        if (c.plain) {
            EXPECT_EQ(view.plainColor().rgba(), *c.plain) << c.id.value_or("absent").toStdString();
        }
        // The default look is drawn by a pattern view too, although its pattern id is empty; plain
        // and ambient backgrounds have no such view.
        const bool patterned = c.kind == Kind::pattern || c.kind == Kind::defaultLook;
        EXPECT_EQ(view.pattern() != nullptr, patterned);
    }
    // This id takes its colour from the theme, so the fallback must not show.
    CustomChatBackground white(QStringLiteral("custom_white"), fallback, &root);
    EXPECT_EQ(white.plainColor().rgba(), VelminaColors::of(&white).bgBody.rgba());
    // The default look follows the theme's colours.
    CustomChatBackground standard(std::nullopt, fallback, &root);
    const VelminaColors colors = VelminaColors::of(&standard);
    EXPECT_TRUE(standard.pattern()->spec() ==
                defaultWallpaperSpec(colors.bgBody, themeOf(&standard).dark, QStringLiteral("messenger"), colors.accent));
}

TEST_F(WallpaperWindow, OwnPicturesShowCoveredOrTheOpaqueBaseAndSharesAreNeverOpened)
{
    TempDir dir;
    // One opaque colour throughout, so the cover crop cannot change what the centre pixel shows.
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(argb(0xFF20A040));
    ASSERT_TRUE(picture.save(dir.file(QStringLiteral("own.png"))));
    // The low alpha makes it visible whether the base colour was made opaque.
    const QColor translucent = QColor(10, 20, 30, 60);

    auto *shown = new CustomChatBackground(ChatWallpaper::customImageId(dir.file(QStringLiteral("own.png"))), translucent, &root);
    shown->setGeometry(0, 0, 200, 200);
    // The file is loaded in the background, so the test waits for the end of the attempt, which
    // comes for failures as well.
    ASSERT_TRUE(processEventsUntil([&] { return shown->pictureFinished(); }));
    EXPECT_TRUE(shown->pictureLoaded());
    EXPECT_EQ(shown->grab().toImage().pixel(100, 100), 0xFF20A040u);

    // Deleted afterwards, or never there: the base colour, made opaque.
    auto *gone = new CustomChatBackground(ChatWallpaper::customImageId(dir.file(QStringLiteral("gone.png"))), translucent, &root);
    gone->setGeometry(0, 0, 50, 50);
    ASSERT_TRUE(processEventsUntil([&] { return gone->pictureFinished(); }));
    EXPECT_FALSE(gone->pictureLoaded());
    EXPECT_EQ(gone->grab().toImage().pixel(25, 25), QColor(10, 20, 30).rgba());

    // Three spellings of paths that may lead off the machine: a share with backslashes, one with
    // slashes, and the device prefix. Since no events run after the constructor, the decision must
    // be made inside it.
    for (const char *path : {R"(\\host\share\x.png)", "//host/share/x.png", R"(\\?\C:\x.png)"}) {
        CustomChatBackground share(ChatWallpaper::customImageId(QString::fromUtf8(path)), translucent, &root);
        // Decided at once, with nothing read.
        EXPECT_TRUE(share.pictureFinished()) << path;
        EXPECT_FALSE(share.pictureLoaded());
        EXPECT_EQ(share.plainColor().alpha(), 255);
    }
}

} // namespace
} // namespace velmina::testing
