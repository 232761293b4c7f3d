/*
 * Builds message records from JSON, derives the facts a bubble is drawn from and checks them group
 * by group. The usual path is a JSON value, record(), BubbleFacts::derive() with the row's inputs
 * and an environment, then expectations on the result. Some tests go on through BubbleLayouter or
 * BubbleRowRenderer to see that facts and texts reach the laid-out row. Several blocks edit one
 * JSON value step by step and call record() anew for each check, so the order of the edits within
 * a block matters. Tests share the two small helpers and no state.
 */
#include "models/message.h"
#include "support/fake_clock.h"
#include "theme/color_utils.h"
#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/message_records.h"

#include <functional>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;

namespace {

// Gives an ordinary id and a readable time, so a record made from it is neither a pending echo nor
// dated by the clock. Tests override or erase single keys to leave this ground.
Json textMessage(const QString &content)
{
    return Json{{"_id", "m1"}, {"type", "text"}, {"content", toStd(content)}, {"createdAt", "2026-03-01T10:00:00.000Z"}};
}

// Lets a test name just the inputs it cares about; the rest, and an environment that is left out,
// keep their defaults.
BubbleFacts factsOf(const BubbleInputs &inputs, const BubbleEnvironment &env = {})
{
    return BubbleFacts::derive(inputs, env);
}

} // namespace

// The rows of the facts table that decide how a message is drawn at all.
TEST(BubbleFacts, DerivesFromDefensiveReads)
{
    {
        SCOPED_TRACE("an own echo without a confirmed id");
        Json m = textMessage("привет");
        // The temporary id alone is not enough: the same record is a pending echo as an own
        // message and an ordinary message from anyone else.
        m["_id"] = "temp_123";
        EXPECT_TRUE(factsOf({.message = record(m), .isMine = true}).isPendingEcho);
        EXPECT_FALSE(factsOf({.message = record(m), .isMine = false}).isPendingEcho);
        // A missing id reads as an empty string, and for an own message that counts as unconfirmed
        // just like "temp_123".
        m.erase("_id");
        const BubbleFacts noId = factsOf({.message = record(m), .isMine = true});
        EXPECT_EQ(noId.messageId, QString());
        EXPECT_TRUE(noId.isPendingEcho);
    }
    {
        SCOPED_TRACE("no type and ill-typed keys");
        // Each key holds a value of the wrong type and the type key is absent. The numbers 7 and
        // 12 become the texts "7" and "12", while "many" is no count and gives 0, and "yes" is no
        // boolean and gives false.
        const Json m{{"_id", 7}, {"content", 12}, {"views", "many"}, {"isEdited", "yes"}, {"createdAt", 5}};
        const BubbleFacts f = factsOf({.message = record(m)});
        EXPECT_EQ(f.kind, QStringLiteral("text"));
        EXPECT_EQ(f.messageId, QStringLiteral("7"));
        // The record took the number's text and, for the unreadable time, its
        // clock's now.
        EXPECT_EQ(f.displayText, QStringLiteral("12"));
        EXPECT_EQ(f.viewCount, 0);
        EXPECT_FALSE(f.isEdited);
        // The fake clock counts microseconds and the time is compared in milliseconds, hence the
        // division by 1000.
        EXPECT_EQ(f.createdAt, QDateTime::fromMSecsSinceEpoch(velmina::testing::FakeClock().nowMicros() / 1000));
        // Inputs without a message must not crash the derivation. Such a row is not marked as
        // drawing nothing, and it has no time at all, unlike a record with an unreadable one.
        EXPECT_FALSE(factsOf({}).drawsNothing);
        EXPECT_FALSE(factsOf({}).createdAt.has_value());
    }
    {
        SCOPED_TRACE("an album of one is a single photo");
        Json photo{{"_id", "p1"}, {"type", "image"}, {"fileUrl", "/f/1.jpg"}, {"content", ""}};
        // The album list holds one item, the message itself, which must not switch on the album
        // layout. The picture stays bare, its time lies over it, and so no padding is kept below.
        const BubbleFacts one = factsOf({.message = record(photo), .album = {record(photo)}});
        EXPECT_FALSE(one.isAlbum);
        EXPECT_TRUE(one.isBareMedia);
        EXPECT_TRUE(one.overlaysMetadata);
        EXPECT_EQ(one.geometry.contentPadding.bottom(), 0);
        Json second = photo;
        second["_id"] = "p2";
        // The first item's content is empty, so the album's caption has to come from the second,
        // with the spaces around it removed. The same trimmed text serves as the preview.
        second["content"] = "  подпись ";
        const BubbleFacts two = factsOf({.message = record(photo), .album = {record(photo), record(second)}});
        EXPECT_TRUE(two.isAlbum);
        EXPECT_EQ(two.albumCaption, QStringLiteral("подпись"));
        EXPECT_EQ(two.previewText, QStringLiteral("подпись"));
        EXPECT_EQ(two.geometry.contentPadding.bottom(), 6);
    }
    {
        SCOPED_TRACE("view-once");
        // A duration of 0 means no view-once at all; a plain check that the key exists would get
        // this wrong. With 10 the photo becomes view-once and is no longer treated as bare media.
        Json photo{{"_id", "p1"}, {"type", "image"}, {"fileUrl", "/f/1.jpg"}, {"viewDuration", 0}};
        EXPECT_FALSE(factsOf({.message = record(photo)}).isViewOnceImage);
        photo["viewDuration"] = 10;
        const BubbleFacts once = factsOf({.message = record(photo)});
        EXPECT_TRUE(once.isViewOnceImage);
        EXPECT_FALSE(once.isBareMedia);
    }
    {
        SCOPED_TRACE("pure and commented forwards");
        // The spaces around the content are there on purpose: it is compared with the forwarded
        // text after trimming, so " текст " and "текст" are the same and the forward counts as
        // having no comment.
        Json m = textMessage(" текст ");
        m["forwardedFrom"] = "u2";
        m["forwardedContent"] = "текст";
        EXPECT_TRUE(factsOf({.message = record(m)}).isPureForward);
        // A content that differs from the forwarded text is the sender's own comment. The message
        // stays a forward but moves from the pure kind to text under a heading.
        m["content"] = "мой комментарий";
        const BubbleFacts commented = factsOf({.message = record(m)});
        EXPECT_TRUE(commented.isForwarded);
        EXPECT_FALSE(commented.isPureForward);
        EXPECT_TRUE(commented.isHeadedText);
    }
    {
        SCOPED_TRACE("a single link, and one of 8193 characters");
        const QString link = QStringLiteral("https://example.org/page");
        EXPECT_TRUE(factsOf({.message = record(textMessage(link))}).isSingleLink);
        EXPECT_FALSE(factsOf({.message = record(textMessage(link))}).textInlineMeta);
        // The link has 24 characters, so with one space and 8192 - 24 = 8168 letters the text is
        // 24 + 1 + 8168 = 8193 long. At that length no link tokens are collected, even though a
        // link stands at the start.
        const QString padded = link + QLatin1Char(' ') + QString(8192 - link.size(), QLatin1Char('a'));
        // Guards the arithmetic: if the link above is edited, the padding must still bring the
        // text to the length this case is about.
        ASSERT_EQ(padded.size(), 8193);
        const BubbleFacts long_ = factsOf({.message = record(textMessage(padded))});
        EXPECT_TRUE(long_.compactLinkTokens.isEmpty());
        EXPECT_FALSE(long_.isSingleLink);
        BubbleEnvironment off;
        // With compact links switched off in the environment, the very text that was a single link
        // a few lines above is plain text again.
        off.compactLinks = false;
        EXPECT_FALSE(factsOf({.message = record(textMessage(link))}, off).isSingleLink);
    }
    {
        SCOPED_TRACE("destroyed and deleted messages");
        Json m = textMessage("x");
        m["destroyed"] = true;
        EXPECT_TRUE(factsOf({.message = record(m)}).drawsNothing);
        // Cleared first, so that the deletion flag alone has to make the second check true.
        m["destroyed"] = false;
        m["deletedForEveryone"] = true;
        EXPECT_TRUE(factsOf({.message = record(m)}).drawsNothing);
    }
}

// The same post: a publication card in the channel, an ordinary bubble
// with the channel's avatar in the action popup, a plain bubble as a
// thread root.
// Outside text never makes the picture source open a file on this machine
// or a share; this client's own staged copy does load.
TEST(BubbleFacts, OnlyTheServicesMediaAndOwnFilesAreAPictureSource)
{
    // The fields are what the record says, madeHere tells whether this client created it, and an
    // empty source means that no picture is loaded.
    struct Case {
        const char *name;
        Json fields;
        bool madeHere;
        QString source;
    };
    const Case cases[] = {
        {"a wire local path", {{"localFilePath", "/home/anna/.ssh/id_rsa"}}, false, {}},
        {"a wire local path beside the service's file",
         {{"localFilePath", "C:\\Users\\anna\\secret.png"}, {"fileUrl", "/f/1.jpg"}}, false, "/f/1.jpg"},
        {"a wire file address", {{"fileUrl", "file:///etc/passwd"}}, false, {}},
        {"a wire share", {{"fileUrl", "\\\\attacker\\share\\p.png"}}, false, {}},
        {"a wire share by slashes", {{"fileUrl", "//attacker/share/p.png"}}, false, {}},
        {"a wire drive path", {{"fileUrl", "C:/Windows/win.ini"}}, false, {}},
        {"another scheme", {{"fileUrl", "smb://attacker/p.png"}}, false, {}},
        {"plain http", {{"fileUrl", "http://media.test/p.png"}}, false, {}},
        {"the service's https media", {{"fileUrl", "https://media.test/p.png"}}, false, "https://media.test/p.png"},
        {"a path on the service", {{"fileUrl", "/uploads/p.png"}}, false, "/uploads/p.png"},
        {"this client's staged copy", {{"localFilePath", "/tmp/velmina/pending/p.png"}}, true,
         "file:///tmp/velmina/pending/p.png"},
        {"this client's own record naming a share", {{"localFilePath", "//host/share/p.png"}}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json m{{"_id", "m1"}, {"type", "image"}, {"content", ""}};
        for (const auto &[key, value] : c.fields.items())
            m[key] = value;
        // The mark for a locally made message is set on a copy of the record's fields and not
        // through a JSON key, then a new message is built from that copy. This is how the same
        // JSON can be tried from both origins.
        Message fields = *record(m);
        fields.madeLocally = c.madeHere;
        const BubbleInputs inputs{.message = Message::make(std::move(fields))};
        EXPECT_EQ(factsOf(inputs).mediaSource, c.source);
        // The facts and the finished layout are checked against the same expected value, so that
        // the layouter cannot take its picture address from somewhere else.
        const auto layout = BubbleLayouter::layout(inputs, {}, {.width = 400});
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->mediaUrl, c.source);
    }
}

// What a call, a recording or an upload placeholder carries besides the
// usual fields reaches its bubble on the chat page's road: the shared record
// in a row of the renderer. Each fact holds with its key and not without.
TEST(BubbleFacts, CallAndUploadKeysReachTheBubbleFromTheRecord)
{
    using Holds = std::function<bool(const BubbleFacts &)>;
    // A case names the fact it is about as a predicate, so that one loop can test unrelated facts
    // in the same way.
    const Holds expired = [](const BubbleFacts &f) { return f.isExpiredP2p; };
    const Holds call = [](const BubbleFacts &f) { return f.looksLikeCall; };
    // The message is the record without the key under test; the loop adds key and value to it for
    // the second half of the check.
    struct Case {
        const char *name;
        Json message;
        const char *key;
        Json value;
        Holds holds;
    };
    const Json recording{{"type", "p2p_audio"}};
    const Json note{{"type", "p2p_video"}};
    const Json hello{{"type", "text"}, {"content", "Алло"}};
    // Expiry is told in five ways: two flags, a status, a message text and the file's status, the
    // last two in Russian ("the recording is deleted", "expired"). The link case is turned round:
    // expiresAt takes the single-link fact away, so its predicate is a negation. The upload
    // placeholder already carries 40 percent, yet it counts as uploading just when
    // isLocalUploading is there too.
    const Case cases[] = {
        {"an expired recording", recording, "expired", true, expired},
        {"one the server calls isExpired", note, "isExpired", true, expired},
        {"its status", recording, "status", "expired", expired},
        {"its message", note, "message", "Запись удалена", expired},
        {"its file's status", recording, "fileStatus", "истёк", expired},
        {"a call's log", hello, "callLog", Json{{"duration", 5}}, call},
        {"a call's session", hello, "callSessionId", "s1", call},
        {"a link that expires", Json{{"type", "text"}, {"content", "https://example.org/page"}}, "expiresAt",
         "2026-03-02T10:00:00Z", [](const BubbleFacts &f) { return !f.isSingleLink; }},
        {"an upload placeholder", Json{{"type", "file"}, {"fileName", "a.pdf"}, {"uploadProgress", 40}},
         "isLocalUploading", true,
         [](const BubbleFacts &f) { return f.isUploading && f.showsUploadProgress && f.uploadPercent == 40; }},
    };
    // Takes the JSON by value, so the id and time added here do not leak into the case, which is
    // used twice. A fresh renderer for each call keeps an earlier layout of the same id from being
    // returned.
    const auto factsOfRecord = [](Json json) {
        json["_id"] = "m1";
        json["createdAt"] = "2026-03-01T10:00:00.000Z";
        BubbleRow row;
        row.inputs.message = record(json);
        row.inputs.chatType = QStringLiteral("private");
        BubbleRowRenderer renderer;
        renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
        renderer.setRows({row});
        // The row is asked for by its index together with the id written into the record above. If
        // no layout comes back, default facts are returned in place of a null dereference.
        const auto layout = renderer.layoutAt(0, {QStringLiteral("m1"), 1}, 400);
        return layout ? layout->facts : BubbleFacts{};
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The check without the key comes first in importance: it shows that the fact is really
        // caused by the key and is not true of the base message anyway.
        EXPECT_FALSE(c.holds(factsOfRecord(c.message)));
        Json with = c.message;
        with[c.key] = c.value;
        EXPECT_TRUE(c.holds(factsOfRecord(with)));
    }
}

TEST(BubbleFacts, ChannelPostByPlace)
{
    // The post stays the same throughout; what changes is the chat type and the width factor given
    // with it.
    const Json post = textMessage("новость");
    BubbleEnvironment env;
    env.chatTitle = QStringLiteral("Канал");
    const BubbleFacts card = factsOf({.message = record(post), .chatType = QStringLiteral("channel")}, env);
    EXPECT_TRUE(card.isChannelCard);
    EXPECT_EQ(card.cornerRadius, BubbleCorners::uniform(18));
    EXPECT_EQ(card.colors.msgIn, env.colors.raised());
    // Just the width factor differs from the card above. Giving one makes the post an ordinary
    // bubble, while the channel type still provides the avatar column and the channel's title as
    // the avatar's name.
    const BubbleFacts popup =
        factsOf({.message = record(post), .chatType = QStringLiteral("channel"), .widthFactor = 1.0}, env);
    EXPECT_FALSE(popup.isChannelCard);
    EXPECT_TRUE(popup.isChannelMessage);
    EXPECT_TRUE(popup.hasAvatarColumn);
    EXPECT_EQ(popup.avatarName, QStringLiteral("Канал"));
    // Without a chat type nothing links the post to a channel, so both the card and the channel
    // facts are off.
    const BubbleFacts root = factsOf({.message = record(post), .widthFactor = 0.8}, env);
    EXPECT_FALSE(root.isChannelCard);
    EXPECT_FALSE(root.isChannelMessage);
    EXPECT_FALSE(root.isTrailing);
}

// In the assistant's chat each answer, grouped or not, stands beside the
// assistant's picture; the user's own messages have no column.
TEST(BubbleFacts, AssistantAnswersStandBesideTheAssistantsAvatar)
{
    // The answer's record has no sender, so the name and picture expected below can come from the
    // chat's own title and avatar alone.
    BubbleEnvironment env;
    env.chatTitle = QStringLiteral("Velmina AI");
    env.chatAvatarUrl = QStringLiteral("https://velmina.test/uploads/ai.png");
    const Json answer = textMessage("ответ");
    // In a group, a message followed by another from the same sender shows no avatar. Here both
    // values must give the same result.
    for (const bool grouped : {false, true}) {
        const BubbleFacts f = factsOf({.message = record(answer),
                                       .chatType = QStringLiteral("velmina_ai"),
                                       .sameSenderDayWithNext = grouped,
                                       .isAssistantChat = true},
                                      env);
        EXPECT_TRUE(f.hasAvatarColumn) << grouped;
        EXPECT_TRUE(f.showAvatar) << grouped;
        EXPECT_EQ(f.avatarUrl, env.chatAvatarUrl) << grouped;
        EXPECT_EQ(f.avatarName, env.chatTitle) << grouped;
    }
    const BubbleFacts own = factsOf(
        {.message = record(answer), .isMine = true, .chatType = QStringLiteral("velmina_ai"), .isAssistantChat = true},
        env);
    EXPECT_FALSE(own.hasAvatarColumn);
}

TEST(BubbleFacts, ViewersAndReactions)
{
    Json m = textMessage("hi");
    m["readPreviewUsers"] = Json::array();
    // Five readers go in and three are expected in the preview, which shows that the list is cut
    // and not passed through.
    for (int i = 0; i < 5; ++i)
        m["readPreviewUsers"].push_back(Json{{"_id", std::to_string(i)}});
    const BubbleFacts f = factsOf({.message = record(m), .chatType = QStringLiteral("group")});
    EXPECT_EQ(f.viewerPreview.size(), 3u);
    EXPECT_TRUE(f.showViewerAvatars);

    // A reaction entry with no users and a count of 0 is present in the list but must not count as
    // a reaction.
    m["reactions"] = Json::array({Json{{"emoji", "👍"}, {"users", Json::array()}, {"count", 0}}});
    EXPECT_FALSE(factsOf({.message = record(m)}).hasReactions);
    m["reactions"][0]["total"] = 2;
    // With the count erased, the total of 2 is the single number left, so this proves that either
    // key can carry it.
    m["reactions"][0].erase("count");
    BubbleEnvironment inside;
    inside.reactionPlacement = ReactionPlacement::inside;
    // Reactions placed inside the bubble take the time with them, so it no longer sits in the
    // text's last line.
    const BubbleFacts withReactions = factsOf({.message = record(m)}, inside);
    EXPECT_TRUE(withReactions.hasReactions);
    EXPECT_TRUE(withReactions.reactionsInside);
    EXPECT_FALSE(withReactions.textInlineMeta);
}

TEST(BubbleFacts, InlineMetaOnlyForPlainParagraphs)
{
    EXPECT_TRUE(factsOf({.message = record(textMessage("просто текст"))}).textInlineMeta);
    EXPECT_FALSE(factsOf({.message = record(textMessage("# Заголовок"))}).textInlineMeta);
    // The last block is a plain paragraph that could hold the time, but the fenced block before it
    // already rules that out.
    EXPECT_FALSE(factsOf({.message = record(textMessage("```action_run ls\n```\nготово"))}).textInlineMeta);
    // This text would pass by itself; here the row's state, selecting text or opening comments,
    // takes the time out of the line.
    EXPECT_FALSE(factsOf({.message = record(textMessage("текст")), .textSelecting = true}).textInlineMeta);
    EXPECT_FALSE(factsOf({.message = record(textMessage("текст")), .opensComments = true}).textInlineMeta);
}

TEST(BubbleFacts, ReplyQuoteOfTheRepliedTextIsDropped)
{
    // The quote covers just the second line of the replied text, which has two spaces where the
    // quote has one. It must still be recognised, so a part of the text is enough and runs of
    // spaces are levelled. The quote line goes and "ответ" remains.
    Json m = textMessage("> второй строке\nответ");
    m["replyTo"] = Json{{"_id", "r"}, {"content", "первой строке\nвторой  строке"}};
    EXPECT_EQ(factsOf({.message = record(m)}).displayText, QStringLiteral("ответ"));
    // A quote that does not occur in the replied text is the writer's own content and must stay.
    m["content"] = "> чужая цитата\nответ";
    EXPECT_EQ(factsOf({.message = record(m)}).displayText, QStringLiteral("> чужая цитата\nответ"));
}

// The colour adjustment: others' text on the incoming colours, the outline
// fills closer to the background than to the bubble colour, text readable
// on them.
TEST(BubbleColors, AdjustsBySideAndStyle)
{
    const VelminaColors &theme = VelminaColors::fallback();
    const VelminaColors incoming =
        adjustBubbleColors(theme, false, false, MessageBubbleStyle::of(MessageBubbleStyle::Id::tailed));
    EXPECT_EQ(incoming.textMain, theme.incomingText());
    EXPECT_EQ(incoming.msgIn, theme.msgIn);
    // 4.5 is the WCAG minimum contrast for normal-size text.
    EXPECT_GE(contrastRatio(incoming.textSec, theme.msgIn), 4.5);

    const VelminaColors outline =
        adjustBubbleColors(theme, false, true, MessageBubbleStyle::of(MessageBubbleStyle::Id::outline));
    // The fill lies 24 percent of the way from the background to the bubble colour: a channel of 0
    // in the background and 100 in the bubble gives 24.
    EXPECT_EQ(outline.msgOut, lerpColor(theme.bgBody, theme.msgOut, 0.24));
    EXPECT_GE(contrastRatio(outline.textMsgOut, outline.msgOut), 4.5);
    EXPECT_GE(contrastRatio(outline.textMain, outline.msgIn), 4.5);
}

// Kinds whose content view does not exist yet are drawn as their text.
TEST(BubbleLayouter, UnknownKindsFallBackToText)
{
    const QFont font(QStringLiteral("DejaVu Sans"));
    // The type is unknown but the content is kept, so the body has a real width and is not an
    // empty text.
    const auto odd = BubbleLayouter::layout({.message = record(Json{{"_id", "k"}, {"type", "hologram"}, {"content", "привет"}})},
                                            {}, {400, 1.0, font});
    ASSERT_TRUE(odd->text);
    EXPECT_GT(odd->text->size().width(), 0);
    // Without a file address there is no picture to show, so the body falls back to the preview
    // text.
    const auto photo = BubbleLayouter::layout({.message = record(Json{{"_id", "p"}, {"type", "image"}})}, {}, {400, 1.0, font});
    EXPECT_EQ(photo->facts.previewText, QStringLiteral("📷 Фото"));
    ASSERT_TRUE(photo->text);
    // A destroyed message still gets a layout object, with no height and nothing to click, so the
    // row keeps its place in the list's indexes.
    const auto gone = BubbleLayouter::layout({.message = record(Json{{"_id", "g"}, {"destroyed", true}})}, {}, {400, 1.0, font});
    EXPECT_EQ(gone->height, 0);
    EXPECT_TRUE(gone->targets.empty());
}

// A received file or video shows the size its message tells, in the bubble
// and under the viewer's title; none that is no size shows none.
TEST(BubbleFacts, AReceivedFileOrVideoTellsItsSize)
{
    // A null size stands for a message without the size key, and an empty expected value for no
    // size being shown.
    struct Case {
        const char *type;
        Json size;
        std::optional<qint64> expected;
    };
    for (const Case &c : {Case{"file", 5'242'880, 5'242'880}, Case{"video", 1536, 1536}, Case{"file", 0, std::nullopt},
                          Case{"video", nullptr, std::nullopt}}) {
        Json m{{"_id", "f1"}, {"type", c.type}, {"fileUrl", "/uploads/a.bin"}, {"fileName", "a.bin"}};
        // The key is left out for the null case instead of being written as null, so absence
        // itself is tested. The explicit 0 covers a size that is present but tells nothing.
        if (!c.size.is_null())
            m["size"] = c.size;
        EXPECT_EQ(factsOf({.message = record(m)}).fileSize, c.expected) << c.type << " " << c.size.dump();
    }
}

// A caption is laid out only up to its bound: one the server holds at any
// length is cut there, at a word's end when one is near, never inside a
// character, and shown with "…"; a caption within the bound is shown whole.
TEST(BubbleFacts, ACaptionPastItsBoundIsShownCutWithAnEllipsis)
{
    // Each repeat is six characters, so the 666th word ends at 665 * 6 + 5 = 3995, the last word's
    // end within the bound of 4000.
    const QString words = QStringLiteral("слово ").repeated(40000);
    // Each emoji takes two UTF-16 units, so 4000 units are exactly 2000 of them. With one letter
    // in front, the bound falls inside a pair, and the cut moves back to 1 + 3998 = 3999 units.
    const QString emoji = QStringLiteral("\U0001F600").repeated(3000);
    const struct {
        const char *name;
        QString caption;
        QString shown;
    } cases[] = {
        {"within the bound", QStringLiteral("а").repeated(4000), QStringLiteral("а").repeated(4000)},
        {"words, at the last word's end", words, words.first(3995) + QChar(0x2026)},
        {"one long word, at the bound", QStringLiteral("а").repeated(200000),
         QStringLiteral("а").repeated(4000) + QChar(0x2026)},
        {"emoji, never half of one", emoji, emoji.first(4000) + QChar(0x2026)},
        {"emoji, a pair across the bound", QStringLiteral("а") + emoji,
         QStringLiteral("а") + emoji.first(3998) + QChar(0x2026)},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const Json photo{{"_id", "p1"}, {"type", "image"}, {"fileUrl", "/f/1.jpg"}, {"content", toStd(row.caption)}};
        const BubbleFacts f = factsOf({.message = record(photo)});
        ASSERT_TRUE(f.hasCaption);
        // Must hold before front() is read, and shows that the long text is kept as a single
        // block.
        ASSERT_EQ(f.captionBlocks.size(), 1);
        EXPECT_EQ(f.captionBlocks.front().text, row.shown.trimmed());
    }
}
