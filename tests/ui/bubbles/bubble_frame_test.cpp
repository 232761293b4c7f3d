/*
 * Checks how a message's facts become a row with measured parts: widths, footer, metadata colours,
 * delivery mark, content kind, avatar, photo button and link card. Tests work on two levels. Rule
 * functions such as bubbleWidths, footerKind, metaLook and bubbleContentKind are called on derived
 * facts directly, mostly from tables of cases, while layoutOf() runs the whole layouter and the
 * resulting rectangles and click targets are compared. Records come from the JSON helpers below,
 * and rows are measured with one fixed font so that text widths do not hang on a default font.
 */
#include "ui/bubbles/message_records.h"
#include "theme/color_utils.h"
#include "ui/bubbles/bubble_frame.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/message_delivery_mark.h"

#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;

namespace {

// The extra keys are written after the defaults, so they can replace them: a test that gives
// "content" overrides the empty one here.
Json message(const char *type, Json extra = Json::object())
{
    Json m{{"_id", "m1"}, {"type", type}, {"content", ""}, {"createdAt", "2026-03-01T10:00:00.000Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

Json text(const QString &content) { return message("text", {{"content", toStd(content)}}); }

const QFont &testFont()
{
    // Being local to the function, the font is built at the first call and not during static
    // initialisation, when there is no Qt application object yet for a QFont to rely on.
    static const QFont font(QStringLiteral("DejaVu Sans"));
    return font;
}

// The text the layout draws as the message's text.
QString shownText(const BubbleRowLayout &layout)
{
    // Returns the first text section's body. An empty result means that the layout has no such
    // section, which makes a comparison with an expected text fail.
    for (const AssistantSection &section : layout.sections)
        if (section.kind == AssistantSection::Kind::text)
            return section.body;
    return {};
}

// The width is that of the whole row, side padding included, so the room for the bubble is smaller
// than the number passed.
std::shared_ptr<BubbleRowLayout> layoutOf(const BubbleInputs &inputs, const BubbleEnvironment &env = {},
                                          double width = 400)
{
    return BubbleLayouter::layout(inputs, env, {width, 1.0, testFont()});
}

} // namespace

// The widest a bubble may be, from the row's available width.
TEST(BubbleFrame, WidthFacts)
{
    const Json photo = message("image", {{"fileUrl", "/f/1.jpg"}});
    // The media limit is kept apart from the bubble limit, since for a photo the two differ.
    struct Case {
        const char *name;
        BubbleInputs inputs;
        double width;
        double maxBubble;
        double maxMedia;
        double minBubble;
    };
    // The private text gets 0.84 * 370 = 310.8. With an avatar column 39 go first: 370 - 39 = 331,
    // and 0.84 * 331 = 278.04. At 900 the share would be 756, so the cap of 420 applies. A photo's
    // bubble may reach 0.88 * 370 = 325.6 while the picture stops at 250. A width factor of 1.0
    // comes out as 380 of 400, that is 0.95. File cards take a smaller share in the wider row:
    // 0.76 at 370, but 0.68 at 500.
    const std::vector<Case> cases{
        {"a text in a 370 window", {.message = record(text("привет")), .isMine = true, .chatType = "private"}, 370, 310.8, 310.8, 0},
        {"a photo", {.message = record(photo), .isMine = true, .chatType = "private"}, 370, 0.88 * 370, 250, 48},
        {"39 less with the avatar column", {.message = record(text("привет")), .chatType = "group"}, 370, 0.84 * 331, 0.84 * 331, 0},
        {"the cap of 420", {.message = record(text("привет")), .chatType = "private"}, 900, 420, 420, 0},
        {"the assistant's cap of 480", {.message = record(text("привет")), .isMine = true, .chatType = "velmina_ai", .isAssistantChat = true},
         900, 480, 480, 0},
        {"the assistant's share", {.message = record(text("привет")), .chatType = "velmina_ai", .isAssistantChat = true}, 400, 0.78 * 400,
         0.78 * 400, 0},
        {"a channel card at full width", {.message = record(photo), .chatType = "channel"}, 900, 900, 900, 48},
        {"a width factor is clamped", {.message = record(text("привет")), .chatType = "private", .widthFactor = 1.0}, 400, 380, 380, 0},
        {"a file card, narrow", {.message = record(message("file", {{"fileUrl", "/f/a.pdf"}})), .chatType = "private"}, 370,
         0.76 * 370, 0.76 * 370, 0},
        {"a file card, wide", {.message = record(message("file", {{"fileUrl", "/f/a.pdf"}})), .chatType = "private"}, 500, 0.68 * 500,
         0.68 * 500, 0},
        {"a video, wide", {.message = record(message("video", {{"fileUrl", "/f/v.mp4"}})), .chatType = "private"}, 480, 0.84 * 480,
         0.84 * 480, 0},
        {"a poll, wide", {.message = record(message("poll")), .chatType = "private"}, 500, 350, 350, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BubbleFacts f = BubbleFacts::derive(c.inputs, {});
        const BubbleWidths widths = bubbleWidths(f, c.inputs, c.width);
        // The limits are products of fractions and need a tolerance; the minimum is a plain 0 or
        // 48 and is compared exactly.
        EXPECT_NEAR(widths.maxBubble, c.maxBubble, 1e-9);
        EXPECT_NEAR(widths.maxMedia, c.maxMedia, 1e-9);
        EXPECT_EQ(widths.minBubble, c.minBubble);
    }

    // The layouter lays out from the row less its side padding: a long text
    // in a row of 370 + 28 fills 310.8, the channel card the whole room.
    const QString longText = QString(QStringLiteral("слово ")).repeated(60);
    // 398 less 28 of padding leaves the 370 of the table's first case. Lines break between words,
    // so the bubble ends a little short of the limit, and a range is checked, not one width.
    const auto bubble = layoutOf({.message = record(text(longText)), .isMine = true, .chatType = "private"}, {}, 398);
    EXPECT_LE(bubble->bubble.width(), 310.8 + 1e-9);
    EXPECT_GT(bubble->bubble.width(), 290);
    // 928 - 28 = 900. The post is one short word, so the width shows that a card takes the whole
    // room whatever it holds.
    const auto card = layoutOf({.message = record(text("пост")), .chatType = "channel"}, {}, 928);
    EXPECT_TRUE(card->facts.isChannelCard);
    EXPECT_DOUBLE_EQ(card->bubble.width(), 900);
    // The bubble closes round the picture at 250 and does not use the 325.6 it would be allowed.
    const auto picture = layoutOf({.message = record(photo), .isMine = true, .chatType = "private"}, {}, 398);
    EXPECT_DOUBLE_EQ(picture->bubble.width(), 250);
}

// Where the metadata goes and how far below the content it starts.
TEST(BubbleFrame, FooterRules)
{
    // Kind and distance are separate answers: a row with no footer still has a distance, which is
    // 6 or 0 here.
    struct Case {
        const char *name;
        Json message;
        QString chatType;
        ReactionPlacement placement;
        FooterKind footer;
        double top;
    };
    const Json reactions = Json::array({Json{{"emoji", "👍"}, {"count", 2}}});
    // A list pushes the time out of the text into a row of its own. Reactions move it beside them
    // just when the message has some and the placement is inside: the live note has that placement
    // but no reactions, and keeps its row. For the photos "inText" does not mean a line of text;
    // that a bare one carries its time on the picture is checked below.
    const std::vector<Case> cases{
        {"a system row", message("system", {{"content", "Анна вошла"}}), "private", ReactionPlacement::outside, FooterKind::none, 6},
        {"a call log", message("call_log"), "private", ReactionPlacement::outside, FooterKind::none, 6},
        {"a group event", message("system", {{"content", "sys_user_add"}}), "group", ReactionPlacement::outside, FooterKind::none, 6},
        {"an expired voice", message("p2p_audio", {{"expired", true}}), "private", ReactionPlacement::outside, FooterKind::none, 0},
        {"a plain text", text("привет"), "private", ReactionPlacement::outside, FooterKind::inText, 2},
        {"a text with a list", text("- один\n- два"), "private", ReactionPlacement::outside, FooterKind::row, 2},
        {"reactions inside", message("text", {{"content", "привет"}, {"reactions", reactions}}), "private",
         ReactionPlacement::inside, FooterKind::reactionsInside, 2},
        {"a bare photo", message("image", {{"fileUrl", "/f/1.jpg"}}), "private", ReactionPlacement::outside, FooterKind::inText, 6},
        {"a photo with a caption", message("image", {{"fileUrl", "/f/1.jpg"}, {"content", "подпись"}}), "private",
         ReactionPlacement::outside, FooterKind::inText, 6},
        {"a file card", message("file", {{"fileUrl", "/f/a.pdf"}}), "private", ReactionPlacement::outside, FooterKind::row, 2},
        {"a voice", message("voice", {{"fileUrl", "/f/a.ogg"}}), "private", ReactionPlacement::outside, FooterKind::row, 0},
        {"a live note", message("p2p_video", {{"fileUrl", "/f/a.mp4"}}), "private", ReactionPlacement::inside, FooterKind::row, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BubbleEnvironment env;
        // The placement has to be set before the facts are derived, because it is read from the
        // environment at that moment.
        env.reactionPlacement = c.placement;
        const BubbleFacts f = BubbleFacts::derive({.message = record(c.message), .chatType = c.chatType}, env);
        EXPECT_EQ(footerKind(f), c.footer);
        EXPECT_EQ(footerTop(f), c.top);
    }

    // A video's tile carries its time on the capsule, as a bare photo does.
    const auto video = layoutOf({.message = record(message("video", {{"fileUrl", "/f/v.mp4"}})), .chatType = "private"});
    EXPECT_EQ(footerKind(video->facts), FooterKind::inText);
    EXPECT_EQ(video->content, BubbleContentKind::video);
    // The time has one place: either the footer rectangle or the capsule is set, and the other
    // stays null. The round video below has them the other way round.
    EXPECT_TRUE(video->metaRect.isNull());
    EXPECT_FALSE(video->capsule.isNull());
    // A round video keeps its time in a footer under the circle.
    const auto live = layoutOf({.message = record(message("p2p_video", {{"fileUrl", "/f/v.mp4"}})), .chatType = "private"});
    EXPECT_EQ(live->content, BubbleContentKind::liveVideo);
    EXPECT_FALSE(live->metaRect.isNull());
    EXPECT_TRUE(live->capsule.isNull());
    // A bare photo carries it on the picture's capsule instead.
    const auto photo = layoutOf({.message = record(message("image", {{"fileUrl", "/f/1.jpg"}})), .chatType = "private"});
    EXPECT_TRUE(photo->metaRect.isNull());
    // Stops here when there is no capsule, as its edges are measured next: 6 px in from the
    // picture's right and bottom.
    ASSERT_FALSE(photo->capsule.isNull());
    EXPECT_NEAR(photo->capsule.right(), photo->media.right() - 6, 1e-9);
    EXPECT_NEAR(photo->capsule.bottom(), photo->media.bottom() - 6, 1e-9);
    // No footer at all for a call.
    const auto call = layoutOf({.message = record(message("call_log")), .isMine = true, .chatType = "private"});
    // The call is an own message in a private chat, where a text would show its time and a
    // delivery mark, yet nothing is filled in.
    EXPECT_TRUE(call->meta.isEmpty());
    EXPECT_TRUE(call->metaRect.isNull());
}

// The metadata's colour by the first matching rule, and its opacities.
TEST(BubbleFrame, MetaColourAndOpacities)
{
    // An invalid colour in a case means that the expected one is taken from the theme, worked out
    // in the loop; a fixed colour is written out.
    struct Case {
        const char *name;
        Json message;
        bool mine;
        bool dark;
        QString chatType;
        QColor color;
        double time, mark, views;
    };
    const Json sticker = message("sticker", {{"fileUrl", "/s/1.webp"}});
    const Json file = message("file", {{"fileUrl", "/f/a.pdf"}});
    const Json photo = message("image", {{"fileUrl", "/f/1.jpg"}});
    // A sticker is white over its own picture even in the light theme, but black there once its
    // file is missing and it stands on the chat's background. The three opacities are independent:
    // an own file card and an own text share 0.85, 0.7 and 0.8, while another's message shows its
    // time and views at full strength.
    const std::vector<Case> cases{
        {"own file card", file, true, false, "private", QColor(), 0.85, 0.7, 0.8},
        {"a file card in a channel", file, false, false, "channel", QColor(), 1, 0.7, 1},
        {"another's file card", file, false, false, "private", QColor(), 1, 0.7, 1},
        {"own bare photo", photo, true, false, "private", Qt::white, 0.96, 0.96, 0.8},
        {"another's bare photo", photo, false, false, "private", Qt::white, 0.96, 0.96, 1},
        {"a sticker, dark", sticker, false, true, "private", Qt::white, 0.9, 0.75, 0.85},
        {"a sticker over its picture", sticker, true, false, "private", Qt::white, 0.7, 0.75, 0.65},
        {"a sticker without its file, light", message("sticker"), true, false, "private", Qt::black, 0.7, 0.75, 0.65},
        {"own text", text("привет"), true, false, "private", QColor(), 0.85, 0.7, 0.8},
        {"another's text", text("привет"), false, false, "private", QColor(), 1, 0.7, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BubbleEnvironment env;
        env.isDark = c.dark;
        const BubbleFacts f = BubbleFacts::derive({.message = record(c.message), .isMine = c.mine, .chatType = c.chatType}, env);
        // The last argument is the read state; it stays false through the table, and the raised
        // opacity of read marks is checked after it.
        const MetaLook look = metaLook(f, c.mine, false);
        QColor expected = c.color;
        // Own messages take the outgoing text colour whatever their kind. For others' file cards
        // the channel decides: secondary text there, the accent colour elsewhere. Any other
        // message of another person uses secondary text.
        if (!expected.isValid()) {
            if (f.isFileCard)
                expected = c.mine ? f.colors.textMsgOut : (c.chatType == "channel" ? f.colors.textSec : f.colors.accent);
            else
                expected = c.mine ? f.colors.textMsgOut : f.colors.textSec;
        }
        // rgba() reduces both colours to 8 bits a channel, alpha included, so a colour stored in
        // another way still compares equal.
        EXPECT_EQ(look.color.rgba(), expected.rgba());
        EXPECT_DOUBLE_EQ(look.timeOpacity, c.time);
        EXPECT_DOUBLE_EQ(look.markOpacity, c.mark);
        EXPECT_DOUBLE_EQ(look.viewsOpacity, c.views);
    }
    // Read marks are more opaque.
    const BubbleFacts own = BubbleFacts::derive({.message = record(text("a")), .isMine = true}, {});
    // Without the read state this message's mark has 0.7, so reading it raises the opacity to
    // 0.92.
    EXPECT_DOUBLE_EQ(metaLook(own, true, true).markOpacity, 0.92);
    // The same step for a sticker without a file goes from 0.75 to 0.95.
    const BubbleFacts bare = BubbleFacts::derive({.message = record(message("sticker")), .isMine = true}, {});
    EXPECT_DOUBLE_EQ(metaLook(bare, true, true).markOpacity, 0.95);
    // The sticker's metadata is never the bubble's text colour.
    EXPECT_NE(metaLook(bare, true, false).color.rgba(), bare.colors.textMsgOut.rgba());
}

// Own messages outside groups and channels carry the mark: a spinner while
// unconfirmed, the error sign once failed (even while unconfirmed), the
// read pair once read.
TEST(BubbleFrame, DeliveryMark)
{
    {
        SCOPED_TRACE("who gets a mark");
        const BubbleFacts f = BubbleFacts::derive({.message = record(text("a")), .isMine = true}, {});
        EXPECT_TRUE(showsDeliveryMark(f, true, QStringLiteral("private")));
        EXPECT_TRUE(showsDeliveryMark(f, true, QStringLiteral("bot")));
        // An unknown chat type is treated like a direct chat, so the mark is shown; just groups
        // and channels are turned down here.
        EXPECT_TRUE(showsDeliveryMark(f, true, std::nullopt));
        EXPECT_FALSE(showsDeliveryMark(f, true, QStringLiteral("group")));
        EXPECT_FALSE(showsDeliveryMark(f, true, QStringLiteral("channel")));
        EXPECT_FALSE(showsDeliveryMark(f, false, QStringLiteral("private")));
        // The type is plain text and the content alone makes it a call. That is enough to drop the
        // mark from an own message in a private chat.
        const BubbleFacts call = BubbleFacts::derive({.message = record(message("text", {{"content", "sys_call_missed"}})), .isMine = true}, {});
        EXPECT_TRUE(call.looksLikeCall);
        EXPECT_FALSE(showsDeliveryMark(call, true, QStringLiteral("private")));
        // The same rule seen from the layout: the delivery value is left empty, which differs from
        // any of the real states.
        const auto inGroup = layoutOf({.message = record(text("a")), .isMine = true, .chatType = "group"});
        EXPECT_FALSE(inGroup->meta.delivery.has_value());
    }
    {
        SCOPED_TRACE("states");
        // The first argument is the unconfirmed state and the second the failure. Failure is
        // looked at first, otherwise a message that failed before it got an id would show a
        // spinner for good.
        EXPECT_EQ(outgoingDeliveryStatus(true, true), DeliveryStatus::failed);
        EXPECT_EQ(outgoingDeliveryStatus(false, true), DeliveryStatus::failed);
        EXPECT_EQ(outgoingDeliveryStatus(true, false), DeliveryStatus::pending);
        EXPECT_EQ(outgoingDeliveryStatus(false, false), DeliveryStatus::mark);
        BubbleEnvironment env;
        env.currentUserId = QStringLiteral("me");
        Json echo = text("a");
        // The temporary id makes the own message unconfirmed, and the layouter has to derive the
        // pending state from that.
        echo["_id"] = "temp_1";
        EXPECT_EQ(layoutOf({.message = record(echo), .isMine = true, .chatType = "private"}, env)->meta.delivery,
                  DeliveryStatus::pending);
        // The id is still the temporary one, so this row is both unconfirmed and failed, and the
        // error sign has to win.
        echo["deliveryState"] = "failed";
        EXPECT_EQ(layoutOf({.message = record(echo), .isMine = true, .chatType = "private"}, env)->meta.delivery,
                  DeliveryStatus::failed);
        Json read = text("a");
        // The list names the user as well as "u2", so there is a reader besides the user, whose id
        // is given in the environment above.
        read["readBy"] = Json::array({"me", "u2"});
        // Stored with spaces and a capital on purpose; the layout must carry the normalised
        // "square".
        env.readCheckShape = QStringLiteral(" Square ");
        const auto layout = layoutOf({.message = record(read), .isMine = true, .chatType = "private"}, env);
        EXPECT_EQ(layout->meta.delivery, DeliveryStatus::mark);
        EXPECT_TRUE(layout->meta.read);
        EXPECT_EQ(layout->meta.mark.shape, QStringLiteral("square"));
        // No colour was chosen, so the read mark starts from its default blue, which is then
        // adjusted until it stands out against the outgoing bubble.
        EXPECT_EQ(layout->meta.mark.color.rgba(), ensureContrastOn(QColor(0x0A, 0x84, 0xFF), layout->facts.colors.msgOut).rgba());
    }
    {
        SCOPED_TRACE("shapes and colours as stored");
        // Spaces and case are levelled first. Whatever is still not a known shape, "triangle" or
        // an empty setting, becomes the check.
        for (const auto &[stored, shape] : std::vector<std::pair<QString, QString>>{
                 {" Circle ", "circle"}, {"SQUARE", "square"}, {"check", "check"}, {"triangle", "check"}, {"", "check"}})
            EXPECT_EQ(normalizeCheckShape(stored), shape) << stored.toStdString();
        // The read state is drawn in two ways: the check has one icon that already shows both
        // ticks, so its count stays 1, while the circle is one icon drawn twice.
        EXPECT_EQ(deliveryMarkGlyphs(true, QStringLiteral("check")).icon, deliveryIcons::doubleCheck());
        EXPECT_EQ(deliveryMarkGlyphs(true, QStringLiteral("check")).count, 1);
        EXPECT_EQ(deliveryMarkGlyphs(false, QStringLiteral("check")).icon, deliveryIcons::check());
        EXPECT_EQ(deliveryMarkGlyphs(true, QStringLiteral("circle")).count, 2);
        EXPECT_EQ(deliveryMarkGlyphs(false, QStringLiteral("circle")).count, 1);
        EXPECT_EQ(deliveryMarkGlyphs(true, QStringLiteral("square")).icon, deliveryIcons::squareMark());
        // An empty result means that no colour was chosen. "auto", a wrong number of digits and a
        // colour's name all end there.
        EXPECT_FALSE(parseCheckColor(QStringLiteral("auto")));
        EXPECT_FALSE(parseCheckColor(QStringLiteral("#12345")));
        EXPECT_FALSE(parseCheckColor(QStringLiteral("blue")));
        EXPECT_EQ(parseCheckColor(QStringLiteral(" 0a84ff "))->rgba(), QColor(0x0A, 0x84, 0xFF).rgba());
        // With eight digits the alpha comes first: 80 is the opacity and 0A84FF the colour. With
        // six digits, as above, the hash may be missing and the colour is opaque.
        EXPECT_EQ(parseCheckColor(QStringLiteral("#800A84FF"))->rgba(), QColor(0x0A, 0x84, 0xFF, 0x80).rgba());
    }
    {
        SCOPED_TRACE("an automatic colour is the metadata's; a chosen one stays readable");
        BubbleEnvironment env;
        const BubbleFacts own = BubbleFacts::derive({.message = record(text("a")), .isMine = true}, env);
        const MetaLook look = metaLook(own, true, false);
        // The mark's opacity is folded into the colour's alpha, so whoever draws the mark needs no
        // separate opacity.
        EXPECT_EQ(deliveryMarkLook(own, env, true).color.rgba(), withOpacity(look.color, look.markOpacity).rgba());
        // The own text's facts were derived before this line and are used again below. That works
        // because the chosen colour is read from the environment passed with the facts.
        env.deliveredCheckColor = QStringLiteral("#FFFF00");
        const BubbleFacts photo = BubbleFacts::derive({.message = record(message("image", {{"fileUrl", "/f/1.jpg"}})), .isMine = true}, env);
        EXPECT_EQ(deliveryMarkLook(photo, env, true).color.rgba(), QColor(Qt::yellow).rgba()); // readable on black as it is
        // The same yellow on the outgoing bubble goes through the contrast adjustment, so the
        // background decides whether the chosen colour is kept as it is.
        EXPECT_EQ(deliveryMarkLook(own, env, true).color.rgba(), ensureContrastOn(Qt::yellow, own.colors.msgOut).rgba());
    }
}

// One ordered table routes every kind; kinds without a view of their own
// yet fall back to their text.
TEST(BubbleFrame, DispatchOrderAndFallbacks)
{
    using K = BubbleContentKind;
    const Json photo = message("image", {{"fileUrl", "/f/1.jpg"}});
    Json second = photo;
    // A different id makes the copy a second message, so that the pair can serve as an album.
    second["_id"] = "m2";
    struct Case {
        const char *name;
        BubbleInputs inputs;
        K kind;
    };
    // The order shows where a message fits several kinds. A broadcast or group call is caught
    // before the general system rows. An upload comes before the album, but a voice being uploaded
    // stays an audio row. A view-once photo comes before the plain one. A missing source does not
    // mean the same for all: stickers, files and photos without one turn into text, while voice,
    // video and the live note keep their own view.
    const std::vector<Case> cases{
        {"a broadcast before the system pill",
         {.message = record(message("system", {{"systemMeta", {{"action", "sys_broadcast_started"}}}})), .chatType = "channel"},
         K::broadcastLifecycle},
        {"a group call", {.message = record(message("system", {{"systemMeta", {{"action", "sys_group_call_ended"}}}})), .chatType = "group"},
         K::groupCallLifecycle},
        {"a pin in a group", {.message = record(message("system", {{"systemMeta", {{"action", "pin"}}}})), .chatType = "group"},
         K::groupEventCard},
        {"a system row in a channel", {.message = record(message("system", {{"content", "sys_user_add"}})), .chatType = "channel"},
         K::systemPill},
        {"a call log", {.message = record(message("call_log")), .chatType = "private"}, K::systemPill},
        {"a text about a call", {.message = record(message("text", {{"content", "sys_call_missed"}})), .chatType = "private"}, K::systemPill},
        {"a poll", {.message = record(message("poll")), .chatType = "group"}, K::poll},
        {"a checklist", {.message = record(message("checklist")), .chatType = "group"}, K::checklist},
        {"an album being uploaded", {.message = record(message("image", {{"isLocalUploading", true}})), .album = {record(photo), record(second)}},
         K::uploadIndicator},
        {"a voice being uploaded", {.message = record(message("voice", {{"isLocalUploading", true}}))}, K::audio},
        {"an album", {.message = record(photo), .album = {record(photo), record(second)}}, K::album},
        {"a voice without a source", {.message = record(message("voice"))}, K::audio},
        {"a location", {.message = record(message("location"))}, K::location},
        {"a sticker", {.message = record(message("sticker", {{"fileUrl", "/s/1.webp"}}))}, K::sticker},
        {"a sticker without a file", {.message = record(message("sticker", {{"content", "🙂"}}))}, K::text},
        {"an audio file", {.message = record(message("file", {{"fileUrl", "/f/song.mp3"}}))}, K::audioFile},
        {"a file", {.message = record(message("file", {{"fileUrl", "/f/a.pdf"}}))}, K::file},
        {"a file without a source", {.message = record(message("file", {{"content", "отчёт"}}))}, K::text},
        {"a live note", {.message = record(message("p2p_video"))}, K::liveVideo},
        {"a video without a source", {.message = record(message("video"))}, K::video},
        {"a view-once photo", {.message = record(message("image", {{"fileUrl", "/f/1.jpg"}, {"viewDuration", 10}}))}, K::viewOncePhoto},
        {"a photo", {.message = record(photo)}, K::photo},
        {"a photo without a source", {.message = record(message("image"))}, K::text},
        {"a pure forward", {.message = record(message("text", {{"content", "чужое"}, {"forwardedContent", "чужое"}}))}, K::pureForward},
        {"a forward with a comment",
         {.message = record(message("text", {{"content", "моё"}, {"forwardedContent", "чужое"}}))}, K::headedText},
        {"a reply", {.message = record(message("text", {{"content", "да"}, {"replyTo", {{"_id", "m0"}}}}))}, K::headedText},
        {"a text", {.message = record(text("привет"))}, K::text},
        {"an unknown kind", {.message = record(message("dice", {{"content", "🎲"}}))}, K::text},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Names are compared instead of enum values, so a failure prints which kind was chosen;
        // the std::string makes it a comparison of characters and not of pointers.
        EXPECT_EQ(contentKindName(bubbleContentKind(BubbleFacts::derive(c.inputs, {}))), std::string(contentKindName(c.kind)));
    }

    {
        SCOPED_TRACE("a photo without a source shows its preview");
        const auto layout = layoutOf({.message = record(message("image")), .chatType = "private"});
        // The layout reports the kind that is really drawn. With text drawn, no media rectangle
        // may be left, or an empty picture area would remain in the bubble.
        EXPECT_EQ(layout->content, K::text);
        ASSERT_TRUE(layout->text);
        EXPECT_EQ(shownText(*layout), QStringLiteral("📷 Фото"));
        EXPECT_TRUE(layout->media.isNull());
    }
    // Until the forward strip is drawn, a forward without a comment shows the
    // forwarded text in its body, never a bubble of only its time.
    for (const Json &forward : {message("text", {{"content", "чужое"}, {"forwardedContent", "чужое"}}),
                                message("text", {{"content", ""}, {"forwardedContent", "чужое"}}),
                                message("text", {{"content", "чужое"}, {"forwardedFrom", {{"_id", "u9"}}}})}) {
        // The three records reach the same result differently: the content repeats the forwarded
        // text, the content is empty, or there is just an origin and no separate forwarded text.
        SCOPED_TRACE("a pure forward shows the forwarded text: " + forward.dump());
        const auto layout = layoutOf({.message = record(forward), .chatType = "private"});
        // Two kinds are in play: the facts still route the message as a pure forward, while the
        // layout reports that its body is drawn as text.
        EXPECT_EQ(bubbleContentKind(layout->facts), K::pureForward);
        EXPECT_EQ(layout->content, K::text);
        ASSERT_TRUE(layout->text);
        EXPECT_EQ(shownText(*layout), QStringLiteral("чужое"));
        EXPECT_FALSE(layout->metaRect.isNull());
    }
    {
        SCOPED_TRACE("a round video is its circle, not a text bubble of its preview");
        const QString preview = QStringLiteral("📹 Видеосообщение");
        // The preview is passed in as the chat list would have it, so the test would notice if it
        // slipped into the bubble's body.
        const auto layout = layoutOf({.message = record(message("p2p_video", {{"fileUrl", "/f/a.mp4"}})),
                                      .chatType = "private",
                                      .listPreview = preview});
        EXPECT_EQ(bubbleContentKind(layout->facts), K::liveVideo);
        EXPECT_EQ(layout->content, K::liveVideo);
        EXPECT_FALSE(layout->text);
        EXPECT_TRUE(layout->mediaParts.roundVideo);
        // The circle stands on the chat's background with no bubble fill behind it.
        EXPECT_FALSE(layout->filled);
    }
}

// Beside the sender's name one account mark, 12 px, 4 after the name: the
// first of verified, tester and business.
TEST(BubbleFrame, TheSenderWearsOneAccountMark)
{
    Json m = text("привет");
    // The sender has two marks at once. One of 12 px must come out, so the total width proves that
    // the tester's is left out.
    m["sender"] = Json{{"_id", "u2"}, {"isOfficialVerified", true}, {"isTester", true}};
    const auto marked = layoutOf({.message = record(m), .senderName = QStringLiteral("Анна"), .chatType = "group"});
    ASSERT_FALSE(marked->senderBadgesRect.isNull());
    EXPECT_DOUBLE_EQ(marked->senderBadgesRect.width(), 12);
    EXPECT_DOUBLE_EQ(marked->senderBadgesRect.left() - marked->senderRect.right(), 4);
    EXPECT_TRUE(marked->senderBadges.verified);
    // Without any of the flags the rectangle is null and not just of zero content, so nothing is
    // reserved beside the name.
    m["sender"] = Json{{"_id", "u2"}};
    EXPECT_TRUE(layoutOf({.message = record(m), .senderName = QStringLiteral("Анна"), .chatType = "group"})
                    ->senderBadgesRect.isNull());
}

// The avatar column: 32 + 7 wide in groups and channels, the avatar on the
// last message of a run (the first in a channel), the photo button beside.
TEST(BubbleFrame, AvatarColumnAndPhotoButton)
{
    Json m = text("привет");
    // The address has spaces around it in the record, and the look checked below must hold it
    // without them.
    m["sender"] = Json{{"_id", "u2"}, {"avatar", " https://cdn.example/a.png "}};
    const auto last = layoutOf({.message = record(m), .senderName = QStringLiteral("Анна"), .chatType = "group",
                                .sameSenderDayWithNext = false});
    // The row is the last of its run, as the next message is not from the same sender and day.
    ASSERT_FALSE(last->avatar.isNull());
    // 32 for the avatar and 7 for the gap make the 39 that the width table takes off as well.
    EXPECT_DOUBLE_EQ(last->bubble.left() - last->avatar.left(), 39);
    EXPECT_DOUBLE_EQ(last->avatar.width(), 32);
    EXPECT_DOUBLE_EQ(last->avatar.bottom(), last->bubble.bottom()); // at the bottom of the row
    EXPECT_EQ(last->avatarLook.name, QStringLiteral("Анна"));
    EXPECT_EQ(last->avatarLook.imageUrl, QStringLiteral("https://cdn.example/a.png"));
    // Click areas are kept as pairs with the name first. Looking one up by name shows whether a
    // part reacts to clicks, apart from whether it is drawn.
    const auto hasTarget = [](const BubbleRowLayout &layout, const QString &name) {
        return std::any_of(layout.targets.begin(), layout.targets.end(), [&](const auto &t) { return t.first == name; });
    };
    EXPECT_TRUE(hasTarget(*last, QStringLiteral("avatar")));

    const auto inside = layoutOf({.message = record(m), .senderName = QStringLiteral("Анна"), .chatType = "group",
                                  .sameSenderDayWithNext = true});
    EXPECT_TRUE(inside->avatar.isNull());
    // The avatar is gone but its column stays, so the bubbles of one run keep the same left edge.
    // The empty place must not answer clicks either.
    EXPECT_DOUBLE_EQ(inside->bubble.left(), BubbleLayouter::kSidePadding + 39);
    EXPECT_FALSE(hasTarget(*inside, QStringLiteral("avatar")));

    // A channel bubble (outside the chat list's cards) shows the channel's
    // avatar on the first of a run, at the top, and it does not open a profile.
    BubbleEnvironment env;
    env.chatTitle = QStringLiteral("Новости");
    // The width factor keeps this from becoming a channel card, which has no such column. The name
    // shown is the channel's title, though a sender's name is given too.
    const auto channelFirst = layoutOf({.message = record(m), .senderName = QStringLiteral("Анна"), .chatType = "channel",
                                        .sameSenderDayWithPrevious = false, .widthFactor = 1.0},
                                       env);
    ASSERT_FALSE(channelFirst->avatar.isNull());
    EXPECT_DOUBLE_EQ(channelFirst->avatar.top(), channelFirst->bubble.top());
    EXPECT_EQ(channelFirst->avatarLook.name, QStringLiteral("Новости"));
    EXPECT_FALSE(hasTarget(*channelFirst, QStringLiteral("avatar")));
    // With a message of the same run before it, the channel's avatar is not repeated.
    EXPECT_TRUE(layoutOf({.message = record(m), .chatType = "channel", .sameSenderDayWithPrevious = true, .widthFactor = 1.0}, env)
                    ->avatar.isNull());
    // Own messages in a group have no column.
    EXPECT_EQ(layoutOf({.message = record(m), .isMine = true, .chatType = "group"})->avatar, QRectF());

    // The photo button: before an own bubble, after another's; hidden in
    // selection mode but keeping its place.
    const Json photo = message("image", {{"fileUrl", "/f/1.jpg"}});
    // The button touches the bubble without a gap, as the equal edges below show. It stands on the
    // side that faces the middle of the chat.
    const auto own = layoutOf({.message = record(photo), .isMine = true, .chatType = "private", .mediaActionsEnabled = true});
    EXPECT_DOUBLE_EQ(own->mediaActions.right(), own->bubble.left());
    EXPECT_TRUE(hasTarget(*own, QStringLiteral("media-actions")));
    const auto other = layoutOf({.message = record(photo), .chatType = "private", .mediaActionsEnabled = true});
    EXPECT_DOUBLE_EQ(other->mediaActions.left(), other->bubble.right());
    const auto selecting = layoutOf(
        {.message = record(photo), .isMine = true, .chatType = "private", .selectionMode = true, .mediaActionsEnabled = true});
    EXPECT_FALSE(selecting->mediaActionsVisible);
    EXPECT_FALSE(hasTarget(*selecting, QStringLiteral("media-actions")));
    // Equal rectangles are the point here: entering selection mode hides the button and drops its
    // click area, but the bubble must not jump.
    EXPECT_EQ(selecting->bubble, own->bubble);
    EXPECT_TRUE(layoutOf({.message = record(photo), .chatType = "private"})->mediaActions.isNull());
    // On a channel card the button lies over the card's corner.
    const auto card = layoutOf({.message = record(photo), .chatType = "channel", .mediaActionsEnabled = true});
    ASSERT_TRUE(card->facts.isChannelCard);
    EXPECT_TRUE(card->mediaActionsOnCard);
    // Placed 6 px in from the right and top edges, because a card fills the row and leaves no room
    // beside it.
    EXPECT_DOUBLE_EQ(card->mediaActions.right(), card->bubble.right() - 6);
    EXPECT_DOUBLE_EQ(card->mediaActions.top(), card->bubble.top() + 6);
    // Enabling the button is not enough; a message without a picture has none.
    EXPECT_TRUE(layoutOf({.message = record(text("a")), .chatType = "private", .mediaActionsEnabled = true})->mediaActions.isNull());
}

// A message that is one web link gets the compact card under its text; the
// card fetches by itself only for the user's own messages.
TEST(BubbleFrame, CompactLinkCard)
{
    // The fallback is the title shown until a real one is known. The last flag tells whether the
    // page may be fetched at all, which is a separate question from whether it happens unasked.
    struct Case {
        const char *name;
        QString text;
        bool mine;
        bool card;
        QString fallback;
        bool fetchable;
    };
    // The title comes from the label if there is one, otherwise from the last part of the path:
    // "page" from /docs/page, and "a" from /a?x=1, as the query does not belong to it. The site's
    // root has no path part and gives an empty title. A query or plain http keeps the card but
    // rules out fetching. Two links among words give no card.
    const std::vector<Case> cases{
        {"a bare link", "https://example.org/docs/page", true, true, "page", true},
        {"a labelled link", "[Документация](https://example.org/docs)", false, true, "Документация", true},
        {"a link with a query", "https://example.org/a?x=1", true, true, "a", false},
        {"a plain http link", "http://example.org/a", true, true, "a", false},
        {"the site's root", "https://example.org/", true, true, "", true},
        {"a link among words", "см. https://example.org/a и https://example.org/b", true, false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutOf({.message = record(text(c.text)), .isMine = c.mine, .chatType = "private"});
        // An assertion, because the card is dereferenced just after it and an empty optional must
        // not be read.
        ASSERT_EQ(layout->linkCard.has_value(), c.card);
        if (!c.card)
            continue;
        const LinkCardLayout &card = *layout->linkCard;
        EXPECT_EQ(card.fallbackTitle, c.fallback);
        EXPECT_EQ(card.host, QStringLiteral("example.org"));
        EXPECT_EQ(card.fetchable, c.fetchable);
        // Fetching unasked depends on whose message it is and on nothing else, so it is true even
        // for an own link that cannot be fetched.
        EXPECT_EQ(card.allowFetch, c.mine);
        EXPECT_DOUBLE_EQ(card.rect.width(), 244);
        EXPECT_DOUBLE_EQ(card.thumbnail.width(), 44);
        EXPECT_DOUBLE_EQ(card.thumbnail.height(), 40);
        // The time stands under the card, not in the text's last line.
        EXPECT_FALSE(layout->facts.textInlineMeta);
        EXPECT_GE(layout->metaRect.top(), card.rect.bottom());
        EXPECT_LE(card.rect.right(), layout->bubble.right());
        const bool loadTarget = std::any_of(layout->targets.begin(), layout->targets.end(),
                                            [](const auto &t) { return t.first == QStringLiteral("link-card-load"); });
        // The load button is for a link that could be fetched but is not fetched by itself. In the
        // table this is the labelled link from another person; own links and the ones with a query
        // or plain http have no such click area.
        EXPECT_EQ(loadTarget, c.fetchable && !c.mine);
    }
}

// The luminance the marks and quotes keep text readable by (opacity ignored).
TEST(BubbleFrame, RelativeLuminance)
{
    EXPECT_DOUBLE_EQ(relativeLuminance(Qt::white), 1.0);
    EXPECT_DOUBLE_EQ(relativeLuminance(Qt::black), 0.0);
    // Pure green gives exactly its weight in the sRGB luminance formula, 0.7152, which would
    // expose swapped channel weights.
    EXPECT_NEAR(relativeLuminance(QColor(0, 255, 0)), 0.7152, 1e-9);
    // An alpha of 10 must not change the result, since a translucent colour is judged by its own
    // channels and not by what lies behind it.
    EXPECT_DOUBLE_EQ(relativeLuminance(QColor(0, 255, 0, 10)), relativeLuminance(QColor(0, 255, 0)));
}

// A bubble fills its row: the space between two bubbles is the list's gap
// under the older one alone (2, 3 or 7 px by neighbour), whatever the
// grouping on either side.
TEST(BubbleFrame, TheBubbleFillsItsRowSoOnlyTheListsGapSeparatesBubbles)
{
    // Runs all twelve combinations of neighbours and chat types, with the grouping and the
    // same-sender flags set together as they would be for a real run.
    for (const bool previous : {false, true})
        for (const bool next : {false, true})
            for (const char *chatType : {"private", "group", "channel"}) {
                SCOPED_TRACE(std::string(chatType) + (previous ? " after its group" : "") + (next ? " before its group" : ""));
                const auto layout = layoutOf({.message = record(text("привет")), .isMine = true, .chatType = chatType,
                                              .groupedWithPrevious = previous, .groupedWithNext = next,
                                              .sameSenderDayWithPrevious = previous, .sameSenderDayWithNext = next});
                // Top at 0 and bottom at the row's height leave no margin inside the row. Any
                // margin added here would be counted on top of the list's gap and differ by
                // grouping.
                EXPECT_DOUBLE_EQ(layout->bubble.top(), 0);
                EXPECT_DOUBLE_EQ(layout->height, layout->bubble.bottom());
            }
}
