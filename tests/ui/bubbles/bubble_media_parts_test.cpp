/*
 * Checks the media parts of message bubbles in two ways: through the free functions that compute
 * tile geometry, labels and viewer requests, and through whole layouts made by BubbleLayouter.
 * Messages start as JSON, become records, and reach the layouter inside BubbleInputs. The album
 * and gallery tests share one builder whose numbering fixes the addresses, titles and sizes they
 * expect. One test goes on to paint a layout with a stub picture source, comparing the widths
 * requested and the pixels drawn. Labels are compared as exact Russian text, so a change in
 * wording or rounding fails here.
 */
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_media_parts.h"
#include "ui/bubbles/message_records.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Picture i gets the id "a<i>", the file name "p<i>.jpg" and the size 1000 + i, which lets a test
// tell from a result which picture it came from. The default of -1 equals no index, so every
// picture then has an address.
std::vector<MessagePtr> album(int count, int withoutSource = -1)
{
    std::vector<MessagePtr> out;
    for (int i = 0; i < count; ++i) {
        Json m{{"_id", "a" + std::to_string(i)}, {"type", "image"}, {"fileName", "p" + std::to_string(i) + ".jpg"},
               {"size", 1000 + i}};
        // The key is left out altogether, not set to an empty string, so the record is built from
        // JSON that has no fileUrl.
        if (i != withoutSource)
            m["fileUrl"] = "/uploads/p" + std::to_string(i) + ".jpg";
        out.push_back(record(m));
    }
    return out;
}

// The environment carries only the current user's id; whether a bubble is the user's own comes
// from isMine in the inputs, which these tests set themselves. The 400 is the width offered to the
// layouter, not the width of the resulting bubble.
std::shared_ptr<BubbleRowLayout> layoutOf(BubbleInputs inputs, double width = 400)
{
    BubbleEnvironment env;
    env.currentUserId = QStringLiteral("me");
    return BubbleLayouter::layout(inputs, env, {.width = width});
}

// The label counts the pictures without a tile: 10 - 4 = 6. With exactly four pictures nothing is
// hidden, so the fourth tile has no label.
TEST(Album, TenPicturesShowFourTilesTheLastCarryingPlusSix)
{
    const auto tiles = layoutAlbumTiles(album(10), 250, BubbleCorners::uniform(12));
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[3].moreLabel, QStringLiteral("+6"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tiles[std::size_t(i)].moreLabel.isEmpty());
    EXPECT_TRUE(layoutAlbumTiles(album(4), 250, {})[3].moreLabel.isEmpty());
}

// Tiles by count: their aspect, the 3 px gaps, and which corners keep the
// block's radii (only the outer ones).
TEST(Album, TilesShareTheWidthWithGapsAndOnlyOuterCornersRound)
{
    // Four different radii make a swapped corner visible. The expected values below read in the
    // order top left, top right, bottom left, bottom right: the left tile of a pair keeps 11 and
    // 13, the right one 12 and 14.
    const BubbleCorners r{11, 12, 13, 14};
    const struct {
        int count;
        double aspect;
        // Two and three pictures stand in one row, so a middle tile has no outer corner and gets
        // four zeros. Four pictures form a 2 × 2 grid, where each tile keeps exactly one radius.
        std::vector<BubbleCorners> corners;
    } cases[] = {
        {2, 0.82, {{11, 0, 13, 0}, {0, 12, 0, 14}}},
        {3, 0.68, {{11, 0, 13, 0}, {0, 0, 0, 0}, {0, 12, 0, 14}}},
        {4, 1.0, {{11, 0, 0, 0}, {0, 12, 0, 0}, {0, 0, 13, 0}, {0, 0, 0, 14}}},
    };
    for (const auto &c : cases) {
        // Of the 400 offered the album takes 250, the same as when no width is known; with the
        // flag set, as in the last check of this test, it takes the full 600. For two tiles this
        // leaves (250 - 3) / 2 = 123.5 px each, and a height of 123.5 / 0.82, about 150.6.
        const double width = albumWidth(400, false);
        EXPECT_DOUBLE_EQ(width, 250);
        const auto tiles = layoutAlbumTiles(album(c.count), width, r);
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // corners by tile number.
        ASSERT_EQ(tiles.size(), c.corners.size()) << c.count;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_NEAR(tiles[i].rect.width() / tiles[i].rect.height(), c.aspect, 1e-9) << c.count << " " << i;
            EXPECT_EQ(tiles[i].corners, c.corners[i]) << c.count << " tile " << i;
        }
        EXPECT_DOUBLE_EQ(tiles[1].rect.left() - tiles[0].rect.right(), kAlbumGap) << c.count;
        EXPECT_NEAR(tiles.back().rect.right(), width, 1e-9) << c.count;
        // Only the grid has a second row. Its third tile lies under the first, so the vertical gap
        // is measured between tiles 0 and 2.
        if (c.count == 4) {
            EXPECT_DOUBLE_EQ(tiles[2].rect.top() - tiles[0].rect.bottom(), kAlbumGap);
        }
    }
    EXPECT_DOUBLE_EQ(albumWidth(std::nullopt, false), 250);
    EXPECT_DOUBLE_EQ(albumWidth(600, true), 600);
}

// A picture without any source keeps its tile (it shows the failure view);
// the gallery of another tile holds the others only, without messages.
TEST(Album, ATileWithoutSourceIsBuiltAndLeftOutOfTheGallery)
{
    const auto pictures = album(3, 1);
    const auto tiles = layoutAlbumTiles(pictures, 250, {});
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_TRUE(tiles[1].source.isEmpty());
    // The picture is named by its place in the album, but the request's index counts places in the
    // gallery. With p1 left out, album place 2 becomes gallery place 1.
    const MediaViewerRequest request = albumViewerRequest(pictures, 2);
    EXPECT_EQ(request.url, QStringLiteral("/uploads/p2.jpg"));
    EXPECT_EQ(request.title, QStringLiteral("p2.jpg"));
    EXPECT_EQ(request.galleryUrls, (QStringList{"/uploads/p0.jpg", "/uploads/p2.jpg"}));
    EXPECT_TRUE(request.galleryMessages.empty());
    EXPECT_EQ(request.index, 1);
    // The counterpart: when no picture lacks a source, addresses and messages pair up one to one
    // and the messages are passed along.
    EXPECT_EQ(albumViewerRequest(album(3), 0).galleryMessages.size(), 3u);
}

// A single photo opens in the chat's gallery, at its own place: the gallery
// goes with two pictures or more, its messages only when they pair up.
TEST(PhotoViewer, ASinglePhotoOpensAtItsPlaceInTheChatsGallery)
{
    const std::vector<MessagePtr> chat = album(3);
    const QStringList urls{"/uploads/p0.jpg", "/uploads/p1.jpg", "/uploads/p2.jpg"};
    const MediaViewerRequest request = photoViewerRequest(chat[1], urls, chat);
    EXPECT_EQ(request.url, QStringLiteral("/uploads/p1.jpg"));
    EXPECT_EQ(request.title, QStringLiteral("p1.jpg"));
    // The size comes from the message itself: 1000 + 1 for the second picture.
    EXPECT_EQ(request.size, 1001);
    EXPECT_EQ(request.message, chat[1]);
    EXPECT_EQ(request.galleryUrls, urls);
    EXPECT_EQ(request.galleryMessages.size(), 3u);
    EXPECT_EQ(request.index, 1);
    EXPECT_FALSE(request.album);
    // The gallery may name the photo by its local copy: found by its message.
    const QStringList local{"/uploads/p0.jpg", "file:///tmp/p1.jpg", "/uploads/p2.jpg"};
    // The address "/uploads/p1.jpg" is not in this list, so a search by address alone would find
    // no place for the photo.
    EXPECT_EQ(photoViewerRequest(chat[1], local, chat).index, 1);
    // Unpaired messages are left out; the place is then found by address.
    const MediaViewerRequest unpaired = photoViewerRequest(chat[2], urls, {chat[0]});
    // One message against three addresses cannot be matched by position, so the list is dropped as
    // a whole rather than passed half filled.
    EXPECT_TRUE(unpaired.galleryMessages.empty());
    EXPECT_EQ(unpaired.index, 2);
    // A chat of one picture opens it alone.
    const MediaViewerRequest alone = photoViewerRequest(chat[0], {urls[0]}, {chat[0]});
    // An empty gallery goes with index 0; the picture to open is then given by the request's own
    // address.
    EXPECT_TRUE(alone.galleryUrls.isEmpty());
    EXPECT_EQ(alone.index, 0);
}

// Five pictures still give four tiles, and the click targets follow the tiles, not the pictures:
// there is no "tile:4" for the hidden one.
TEST(Album, TheBubbleLaysOutOneTargetPerTile)
{
    const auto pictures = album(5);
    const auto layout = layoutOf({.message = pictures.front(), .album = pictures, .chatType = QStringLiteral("private")});
    EXPECT_EQ(layout->content, BubbleContentKind::album);
    ASSERT_EQ(layout->mediaParts.tiles.size(), 4u);
    std::vector<QString> tiles;
    for (const auto &[name, rect] : layout->targets)
        if (name.startsWith(QLatin1String("tile:")))
            tiles.push_back(name);
    // The comparison covers the order as well as the names, so the targets must come in tile
    // order.
    EXPECT_EQ(tiles, (std::vector<QString>{"tile:0", "tile:1", "tile:2", "tile:3"}));
    // The number in a target's name is read back as the tile's index, so the naming and the
    // parsing have to change together.
    EXPECT_EQ(BubbleTarget::parse(QStringLiteral("tile:3")).index, 3);
    // The time rides on the block.
    EXPECT_FALSE(layout->capsule.isNull());
    EXPECT_TRUE(layout->media.contains(layout->capsule));
}

// Pictures of the shape their messages give (16:9), at any width asked;
// what was asked is kept.
class WidePictures final : public PictureSource {
public:
    // The picture is returned at once, so a single paint is enough to see it in the frame.
    QImage picture(const QString &url, int pixels) override
    {
        // A later request for the same address overwrites the earlier one, so the test sees the
        // last width asked.
        asked[url] = pixels;
        // The multiplication has to come first: 9 / 16 in integers is 0 and would give an image
        // without height.
        QImage image(pixels, pixels * 9 / 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }
    std::map<QString, int> asked;
};

// An album's square tile shows a wide picture by covering it: asked at the
// cover's width when the message gives its size (so it is laid as it
// comes, not enlarged at every paint), at the tile's width when it does not.
TEST(Album, ATileAsksForItsPictureAtTheWidthThatCoversIt)
{
    // The same album is laid out twice, with and without the pictures' dimensions in the messages,
    // since the width to request depends on whether the aspect is known in advance.
    for (const bool sized : {true, false}) {
        std::vector<MessagePtr> pictures;
        for (int i = 0; i < 4; ++i) {
            Json m{{"_id", "w" + std::to_string(i)}, {"type", "image"}, {"fileUrl", "/uploads/w" + std::to_string(i) + ".jpg"}};
            if (sized) {
                m["mediaWidth"] = 1600;
                m["mediaHeight"] = 900;
            }
            pictures.push_back(record(m));
        }
        const auto layout = layoutOf({.message = pictures[0], .album = pictures, .isMine = true});
        ASSERT_EQ(layout->mediaParts.tiles.size(), 4u);
        WidePictures source;
        // The frame is wider than the 400 offered to the layout and a little taller than its
        // height, so the tiles are not cut off at its edges.
        QImage frame(500, int(layout->height) + 8, QImage::Format_ARGB32_Premultiplied);
        // White differs from the stub's dark cyan, so a tile left without its picture cannot pass
        // the colour check.
        frame.fill(Qt::white);
        {
            // The inner block ends the painter before the frame's pixels are read.
            QPainter painter(&frame);
            BubblePainter::paint(painter, *layout, QPointF(0, 0), {}, &source);
        }
        for (const AlbumTile &tile : layout->mediaParts.tiles) {
            // To cover a tile, a 16:9 picture must match its height and overflow in width. A
            // square tile of 123.5 px needs 123.5 × 16 / 9 = 219.6, rounded up to 220; without
            // known dimensions the tile's own width gives 124.
            const int wanted = int(std::ceil(sized ? tile.rect.height() * (1600.0 / 900.0) : tile.rect.width()));
            // Indexing the map adds a 0 for an address that was not requested, so a missing
            // request fails here as a wrong width.
            EXPECT_EQ(source.asked[tile.source], wanted) << tile.source.toStdString() << (sized ? " sized" : "");
            // The tile's middle shows the picture.
            EXPECT_EQ(frame.pixelColor(tile.rect.center().toPoint()), QColor(Qt::darkCyan)) << tile.source.toStdString();
        }
    }
}

TEST(KnownAspectBox, WideAndTallPhotosAreCapped)
{
    // The test clamps the aspect itself before the call. 4000 / 1000 = 4 becomes 2.6, and 300 /
    // 2.6 gives the height of about 115.4.
    const QSizeF wide = knownAspectBoxSize(std::clamp(4000.0 / 1000.0, 0.4, 2.6), 300);
    EXPECT_DOUBLE_EQ(wide.width(), 300);
    EXPECT_NEAR(wide.height(), 115.4, 0.05);
    // Here 500 / 5000 = 0.1 becomes 0.4, which would make the box 300 / 0.4 = 750 high. The height
    // stops at 380 while the width stays 300, so the box no longer has the photo's aspect.
    const QSizeF tall = knownAspectBoxSize(std::clamp(500.0 / 5000.0, 0.4, 2.6), 300);
    EXPECT_DOUBLE_EQ(tall.width(), 300);
    EXPECT_DOUBLE_EQ(tall.height(), 380);
    // The height limit also holds when the aspect is unknown, even at a width of 1000.
    EXPECT_LE(knownAspectBoxSize(std::nullopt, 1000).height(), 380);
    // Through the bubble: the facts' aspect of a 4000 × 1000 photo.
    const auto layout = layoutOf({.message = record({{"_id", "p"}, {"type", "image"}, {"fileUrl", "/uploads/w.jpg"},
                                                     {"mediaWidth", 4000}, {"mediaHeight", 1000}}),
                                  .chatType = QStringLiteral("private")});
    // The message gives the raw 4:1 dimensions, so the clamping to 2.6 must happen on the way to
    // the layout.
    EXPECT_NEAR(layout->media.width() / layout->media.height(), 2.6, 1e-9);
}

TEST(ViewOnce, DurationLabels)
{
    // Below a minute the label counts seconds, and from exactly 60 it counts minutes. A part of a
    // minute is dropped: 150 s is 2.5 minutes and reads as 2.
    EXPECT_EQ(viewOnceDurationLabel(45), QStringLiteral("45 с"));
    EXPECT_EQ(viewOnceDurationLabel(150), QStringLiteral("2 мин"));
    EXPECT_EQ(viewOnceDurationLabel(60), QStringLiteral("1 мин"));
    const auto layout = layoutOf({.message = record({{"_id", "v"}, {"type", "image"}, {"fileUrl", "/uploads/v.jpg"},
                                                     {"viewDuration", 45}}),
                                  .chatType = QStringLiteral("private")});
    EXPECT_EQ(layout->content, BubbleContentKind::viewOncePhoto);
    ASSERT_TRUE(layout->mediaParts.viewOnce);
    // The subtitle may hold a line break where it was wrapped, depending on the font's widths, so
    // breaks are turned back into spaces before comparing.
    EXPECT_EQ(QString(layout->mediaParts.viewOnce->subtitleText).replace(u'\n', u' '),
              QStringLiteral("Доступно 45 с после открытия"));
    EXPECT_LE(layout->mediaParts.viewOnce->rect.width(), 290);
}

// The card is at most 290 wide, where its title does not fit one line: the
// texts go on a second line whole instead of losing their last word, and
// every line stays within its rectangle, left of the chevron.
TEST(ViewOnce, TheCardsTextsWrapInsteadOfLosingWords)
{
    QFont base(QStringLiteral("Manrope"));
    for (const double maxWidth : {200.0, 250.0, 290.0, 600.0}) {
        SCOPED_TRACE(maxWidth);
        // The 150 seconds are what puts "2 мин" into the expected subtitle.
        const ViewOnceTileLayout tile = layoutViewOnceTile(150, maxWidth, base, 1.0);
        const struct {
            QString text;
            QString whole;
            QFont font;
            QRectF rect;
        } texts[] = {
            {tile.titleText, QStringLiteral("Одноразовое изображение"), tile.titleFont, tile.title},
            {tile.subtitleText, QStringLiteral("Доступно 2 мин после открытия"), tile.subtitleFont, tile.subtitle},
        };
        for (const auto &t : texts) {
            // The layout puts its line breaks into the text itself, each in place of a space, so
            // joining the lines with spaces gives the sentence back.
            const QStringList lines = t.text.split(u'\n');
            EXPECT_LE(lines.size(), 2) << t.text.toStdString();
            // At 200 px the words may not fit even on two lines, so there only the limits on lines
            // and rectangles are checked.
            if (maxWidth >= 250) {
                EXPECT_EQ(lines.join(u' '), t.whole) << "a word was lost at " << maxWidth;
            }
            const QFontMetricsF metrics(t.font);
            for (const QString &line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), t.rect.width() + 0.5) << line.toStdString();
            // The rectangle must be tall enough for the lines it holds; half a pixel is allowed
            // for rounding.
            EXPECT_GE(t.rect.height(), lines.size() * metrics.height() - 0.5);
            EXPECT_LE(t.rect.right(), tile.chevron.left());
            EXPECT_LE(t.rect.bottom(), tile.rect.bottom());
        }
        EXPECT_LE(tile.title.bottom(), tile.subtitle.top());
    }
}

TEST(ViewOnce, RemainingSecondsFromTheAnswer)
{
    // A fixed present in milliseconds since the epoch, passed to the function, so the results do
    // not depend on when the test runs.
    const qint64 now = 1'800'000'000'000;
    const struct {
        Json answer;
        // The full viewing time. It limits what the answer may grant, as with 30 seconds cut to
        // 10, and stands in when the answer has no usable value, as with {} or "soon".
        qint64 view;
        qint64 seconds;
    } cases[] = {
        {{{"remainingMs", 1500}}, 10, 2},
        {{{"remainingMs", "1500"}}, 10, 2},
        {{{"remainingMs", 1500.9}}, 10, 2},
        {{{"remainingSeconds", 30}}, 10, 10},
        {{{"expiresAt", "2020-01-01T00:00:00Z"}}, 10, 0},
        {{{"destroyedAt", formatIsoDateTime(DateTimeUs::fromMicros((now + 3200) * 1000)).toStdString()}}, 10, 4},
        {Json::object(), 5, 5},
        {{{"remainingMs", "soon"}}, 5, 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(viewOnceRemainingSeconds(c.answer, c.view, now), c.seconds) << c.answer.dump();
    // The address in "url" wins over the one in "file", and the message's own address is used when
    // the answer has neither.
    EXPECT_EQ(viewOnceImageUrl({{"url", "/uploads/b.jpg"}, {"file", "/uploads/c.jpg"}}, "/uploads/a.jpg"),
              QStringLiteral("/uploads/b.jpg"));
    EXPECT_EQ(viewOnceImageUrl(Json::object(), "/uploads/a.jpg"), QStringLiteral("/uploads/a.jpg"));
}

TEST(Sticker, VideoAndAnimatedSources)
{
    // The extension is matched regardless of case and with the query cut off. The .webp below
    // differs from .webm in one letter and must not count as video.
    EXPECT_TRUE(isVideoStickerSource(QStringLiteral("/public/stickers/wave.WEBM?x=1")));
    EXPECT_TRUE(isVideoStickerSource(QStringLiteral("/uploads/a.m4v")));
    EXPECT_FALSE(isVideoStickerSource(QStringLiteral("/public/stickers/wave.webp")));
    const auto layout = layoutOf({.message = record({{"_id", "s"}, {"type", "sticker"},
                                                     {"fileUrl", "/public/stickers/wave.WEBM?x"}}),
                                  .isMine = true,
                                  .chatType = QStringLiteral("private")});
    EXPECT_EQ(layout->content, BubbleContentKind::sticker);
    EXPECT_TRUE(layout->mediaParts.videoSticker);
    // A sticker is drawn without a bubble fill, so its time cannot sit on the bubble and gets a
    // capsule outside the media.
    EXPECT_FALSE(layout->filled);
    EXPECT_EQ(layout->media.size(), QSizeF(140, 140));
    // The time 3 below it, at its right edge.
    EXPECT_DOUBLE_EQ(layout->capsule.top(), layout->media.bottom() + 3);
    EXPECT_DOUBLE_EQ(layout->capsule.right(), layout->media.right());
}

TEST(UploadOverlay, StatusLinesAndButtons)
{
    // Progress is rounded to the nearest percent: 0.456 shows 46%, and 0.999 already shows 100%.
    const UploadOverlayLook paused = uploadOverlayLook({{"status", "paused"}, {"progress", 0.456}}, true, true, false);
    EXPECT_EQ(paused.status, QStringLiteral("Пауза · 46%"));
    EXPECT_TRUE(paused.paused);
    EXPECT_EQ(paused.pauseLabel, QStringLiteral("Продолжить загрузку"));
    EXPECT_EQ(uploadOverlayLook({{"progress", 0.999}}, false, false, false).status, QStringLiteral("Загрузка 100%"));
    // An empty error text counts as none and gives the general message. The retry button depends
    // on the last argument, which is false here and true in the check below.
    const UploadOverlayLook failed = uploadOverlayLook({{"status", "failed"}, {"error", ""}}, true, false, false);
    EXPECT_EQ(failed.status, QStringLiteral("Не удалось отправить"));
    EXPECT_FALSE(failed.retry);
    EXPECT_TRUE(uploadOverlayLook({{"status", "failed"}}, true, false, true).retry);
    // While waiting there is no progress to measure, so the speed is withheld even though the JSON
    // has one.
    const UploadOverlayLook waiting = uploadOverlayLook({{"status", "waiting"}, {"speed", "1 МБ/с"}}, false, false, false);
    EXPECT_TRUE(waiting.indeterminate);
    EXPECT_TRUE(waiting.detail.isEmpty());
    EXPECT_EQ(uploadOverlayLook({{"status", "uploading"}, {"speed", "1 МБ/с"}, {"eta", "5 с"}}, false, false, false).detail,
              QStringLiteral("1 МБ/с · 5 с"));
    // Both buttons: cancel at the right edge, pause 50 from it.
    const UploadOverlayLayout layout = layoutUploadOverlay(paused, QRectF(0, 0, 240, 180), QFont());
    // Cancel covers x from 198 to 232 and pause from 156 to 190, which leaves 8 px between the two
    // 34 px buttons.
    EXPECT_EQ(layout.cancelButton, QRectF(240 - 8 - 34, 8, 34, 34));
    EXPECT_EQ(layout.pauseButton, QRectF(240 - 50 - 34, 8, 34, 34));
}

TEST(PendingMediaCard, TitlesAndDetails)
{
    const Json almost{{"status", "uploading"}, {"progress", 0.999}};
    // Unlike the overlay, this card rounds progress down, so 0.999 stays at 99%.
    EXPECT_EQ(pendingMediaCardLook(&almost, "x", false).title, QStringLiteral("Загрузка 99%"));
    // The detail joins three parts with " • ", and the separators remain when the parts are
    // missing.
    EXPECT_EQ(pendingMediaCardLook(&almost, "x", false).detail, QStringLiteral(" •  • "));
    // A null state means no upload is known; the card then shows the given text and no progress
    // ring.
    EXPECT_EQ(pendingMediaCardLook(nullptr, "Отправка видео…", true).title, QStringLiteral("Отправка видео…"));
    EXPECT_FALSE(pendingMediaCardLook(nullptr, "x", true).ring);
    const Json assembling{{"status", "assembling"}};
    EXPECT_EQ(pendingMediaCardLook(&assembling, "x", true).title, QStringLiteral("Сборка видео…"));
    // A failure puts its error text in the detail line, and the 0.3 progress does not appear in
    // the title.
    const Json failed{{"status", "failed"}, {"error", "нет места"}, {"progress", 0.3}};
    EXPECT_EQ(pendingMediaCardLook(&failed, "x", true).title, QStringLiteral("Ошибка загрузки"));
    EXPECT_EQ(pendingMediaCardLook(&failed, "x", true).detail, QStringLiteral("нет места"));
}

// A voice without a file shows its sending card, an expired one its notice.
TEST(PendingMediaCard, TheBubbleShowsTheCardOrTheNotice)
{
    // The record has no fileUrl, which is what leads the layout to a pending card instead of a
    // player.
    const auto voice = layoutOf({.message = record({{"_id", "temp_v"}, {"type", "voice"}}),
                                 .isMine = true,
                                 .chatType = QStringLiteral("private")});
    ASSERT_TRUE(voice->mediaParts.card);
    EXPECT_EQ(voice->mediaParts.card->kind, MediaCardKind::pending);
    EXPECT_EQ(voice->mediaParts.card->pending.title, QStringLiteral("Отправка голосового…"));
    EXPECT_LE(voice->mediaParts.card->rect.width(), 280);
    // The type chooses the icon, a camera for video and a microphone for audio; the sentence is
    // the same.
    EXPECT_EQ(expiredMediaNoticeText("p2p_video"), QStringLiteral("🎥 Файл больше недоступен"));
    EXPECT_EQ(expiredMediaNoticeText("p2p_audio"), QStringLiteral("🎤 Файл больше недоступен"));
}

} // namespace
} // namespace velmina::testing
