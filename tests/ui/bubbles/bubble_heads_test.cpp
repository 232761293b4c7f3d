// The heads of a bubble (forward strip, reply quote) and the service rows:
// what they say from the message and what the state holds, their colours,
// corners and the layouts' room and targets.

#include "ui/bubbles/message_records.h"
#include "config/site_hosts.h"
#include "theme/color_utils.h"
#include "ui/bubbles/bubble_heads.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/service_rows.h"
#include "ui/bubbles/group_call_invite.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/message_list/message_list_view.h"

#include <QtWidgets/QVBoxLayout>
#include <cstdio>

#include <QtGui/QFontMetricsF>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;
using velmina::testing::saveScreenshot;

namespace {

// A state with a store of messages, names by id and a preview that names
// the kind; it counts what it was asked.
struct FakeHeadState {
    // Searched from the front, so the first message with a matching id is returned. Tests add to
    // it or replace it between calls.
    std::vector<MessagePtr> stored;
    int lookups = 0;
    // The first callback captures `this`, so the state must outlive the sources it hands out. It
    // reads `stored` at the moment of the call, and a message added later is therefore found by
    // sources made earlier.
    BubbleHeadSources sources()
    {
        BubbleHeadSources s;
        s.findMessage = [this](const QString &id) -> MessagePtr {
            // Misses count too, so a test can tell one lookup that found nothing from no lookup at
            // all.
            ++lookups;
            for (const MessagePtr &m : stored)
                if (m->id == id)
                    return m;
            return nullptr;
        };
        // A sender may be a bare id instead of a map; that gives an empty name rather than a
        // failed read.
        s.userNameFromMap = [](const Json &sender) {
            return sender.is_object() ? readText(sender, {"username"}) : QString();
        };
        s.userDisplayName = [](const QString &id, const QString &fallback) {
            // One id has a name of its own; for the rest the fallback comes back unchanged, so an
            // expected heading shows which source the name came from.
            return id == u"u-known" ? QStringLiteral("Известный Автор") : fallback;
        };
        // The general answer "Сообщение" is expected by no test here: seeing it in a result means
        // that a preview was asked for where the message's own text should have been shown.
        s.messagePreview = [](const Json &m) {
            const QString type = readText(m, {"type"});
            if (type == u"image")
                return QStringLiteral("Фото");
            return readText(m, {"content"}).contains(u"stickerPack") ? QStringLiteral("Набор стикеров")
                                                                     : QStringLiteral("Сообщение");
        };
        return s;
    }
};

// `replyTo` takes either shape that a reply can carry: a bare id string, which needs the store, or
// a map with the replied message's fields.
MessagePtr replying(const Json &replyTo, const QString &content = QStringLiteral("ответ"))
{
    return record(Json{{"_id", "r1"}, {"type", "text"}, {"content", toStd(content)}, {"replyTo", replyTo},
                       {"sender", {{"_id", "me"}}}});
}

MessagePtr forwarded(Json extra)
{
    // The id has 24 hexadecimal digits, the form that `isServerMessageId` accepts. Fields in
    // `extra` are written afterwards and win, so a case can turn the text into an image by naming
    // another type.
    Json m{{"_id", "0123456789abcdef01234567"}, {"type", "text"}, {"sender", {{"_id", "me"}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return record(m);
}

} // namespace

TEST(ReplyQuote, ReadsOnlyWhatIsInMemory)
{
    FakeHeadState state;
    {
        SCOPED_TRACE("an id that is not in memory: no quote, nothing but the store asked");
        const MessagePtr m = replying("64b000000000000000000001");
        EXPECT_FALSE(replyQuoteHead(*m, state.sources()));
        // One lookup and no more: `lookups` is read before `bubbleHeadsOf` below asks the store
        // again.
        EXPECT_EQ(state.lookups, 1);
        BubbleInputs in{.message = m, .isMine = true, .chatType = QStringLiteral("private")};
        // The missing quote must leave no trace in the layout either: the heads take no height, so
        // the text stands where it would without a reply.
        in.heads = bubbleHeadsOf(*m, false, false, state.sources());
        const auto layout = BubbleLayouter::layout(in, {}, {});
        EXPECT_FALSE(layout->heads.quote);
        EXPECT_EQ(layout->heads.height, 0);
    }
    // The stored content differs from the map's in the next case, so each expected text tells
    // which of the two was read. The message also has a local path, but it was not made by this
    // client, so its `fileUrl` is the one borrowed.
    state.stored.push_back(record(Json{{"_id", "p1"}, {"type", "image"}, {"fileUrl", "/media/p1.jpg"},
                                       {"localFilePath", "/home/peer/p1.jpg"}, {"content", "в памяти"}}));
    {
        SCOPED_TRACE("a map without a picture borrows the stored one; name and text stay the map's");
        const auto head = replyQuoteHead(*replying({{"_id", "p1"}, {"content", "с карты"}, {"sender", {{"username", "Анна"}}}}),
                                         state.sources());
        // An `ASSERT` stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(head);
        EXPECT_EQ(head->thumbnail, QStringLiteral("/media/p1.jpg"));
        EXPECT_EQ(head->senderName, QStringLiteral("Анна"));
        EXPECT_EQ(head->text, QStringLiteral("с карты"));
        EXPECT_EQ(head->repliedId, QStringLiteral("p1"));
    }
    {
        // The same id as a bare string: there is no map to prefer, so the stored text "в памяти"
        // appears.
        SCOPED_TRACE("an id held in memory reads the stored message");
        const auto head = replyQuoteHead(*replying("p1"), state.sources());
        ASSERT_TRUE(head);
        EXPECT_EQ(head->text, QStringLiteral("в памяти"));
    }
}

// The replied map comes over the wire: a path it names on the sender's
// machine is never opened here; a stored message lends its staged file only
// when this client made it.
TEST(ReplyQuote, ThumbnailNeverFollowsAWirePath)
{
    FakeHeadState state;
    // Fresh sources are taken for each call, and they read whatever `stored` holds at that time;
    // the second half of the test relies on this.
    const auto thumb = [&](const Json &map) { return replyQuoteThumbnail(map, state.sources()); };
    EXPECT_EQ(thumb({{"_id", "x"}, {"type", "image"}, {"fileUrl", "/media/a.jpg"}, {"localFilePath", "/etc/passwd"}}),
              QStringLiteral("/media/a.jpg"));
    // The scheme is refused even in `fileUrl`, and the answer is an empty string rather than the
    // path.
    EXPECT_EQ(thumb({{"_id", "x"}, {"type", "image"}, {"fileUrl", "file:///etc/passwd"}}), QString());
    // A view duration withholds the picture although the same `fileUrl` was accepted above without
    // it.
    EXPECT_EQ(thumb({{"_id", "x"}, {"type", "image"}, {"fileUrl", "/media/a.jpg"}, {"viewDuration", 10}}), QString());
    // The type decides as well as the address: a document with a file gives no thumbnail, while a
    // sticker does.
    EXPECT_EQ(thumb({{"_id", "x"}, {"type", "file"}, {"fileUrl", "/media/a.pdf"}}), QString());
    EXPECT_EQ(thumb({{"_id", "x"}, {"type", "sticker"}, {"fileUrl", "/media/s.webp"}}), QStringLiteral("/media/s.webp"));

    MessagePtr own = record(Json{{"_id", "own"}, {"type", "image"}, {"localFilePath", "/tmp/staged.jpg"}});
    // The flag is set on a copy so that `own` stays without it. The two messages then differ in
    // nothing else, and the two results below can only come from `madeLocally`.
    auto made = std::make_shared<Message>(*own);
    made->madeLocally = true;
    state.stored = {made};
    // The reply's map has no type and no picture, so both come from the stored message. The path
    // is returned as a file URL, not as a bare path.
    EXPECT_EQ(thumb({{"_id", "own"}, {"content", "x"}}), QUrl::fromLocalFile("/tmp/staged.jpg").toString());
    state.stored = {own}; // the same path, not made here
    EXPECT_EQ(thumb({{"_id", "own"}, {"content", "x"}}), QString());
}

TEST(ReplyQuote, TextMasksSpoilersAndShowsPreviewsAndFragments)
{
    FakeHeadState state;
    // Each row pairs the replied message with the text of the reply, because the reply's own text
    // can choose a fragment. "> первая строка" occurs in the original, so that part alone is
    // shown; "> чужое" does not, so the whole original is. The spoiler "тайна" has five letters
    // and becomes five blocks. The pack link is built from `siteWebHost()`, so it follows the
    // configured host.
    const struct {
        const char *what;
        Json replied;
        const char *replyingText;
        const char *expected;
    } cases[] = {
        {"a view-once photo reads its preview", {{"_id", "v"}, {"type", "image"}, {"viewDuration", 5}}, "ок", "Фото"},
        {"a sticker pack link reads as a pack",
         {{"_id", "s"},
          {"content", toStd(QStringLiteral("https://") + siteWebHost()
                            + QStringLiteral("/?stickerPack=public.0123456789abcdef01234567"))}},
         "ок",
         "Набор стикеров"},
        {"spoilers are masked", {{"_id", "t"}, {"content", "ответ: ||тайна||"}}, "ок", "ответ: ▒▒▒▒▒"},
        {"a quoted fragment alone", {{"_id", "f"}, {"content", "первая строка и вторая"}},
         "> первая строка\n\nсогласен", "первая строка"},
        {"a fragment not in the text: the whole text", {{"_id", "f"}, {"content", "первая строка"}},
         "> чужое\n\nсогласен", "первая строка"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The expected strings are UTF-8 literals held as `const char *`, so they are converted
        // explicitly before the comparison.
        const auto head = replyQuoteHead(*replying(c.replied, QString::fromUtf8(c.replyingText)), state.sources());
        ASSERT_TRUE(head);
        EXPECT_EQ(head->text, QString::fromUtf8(c.expected));
        EXPECT_TRUE(head->thumbnail.isEmpty());
    }
}

TEST(ReplyQuote, QuoteReplyTextSplitsOnlyAWholeQuoteBlock)
{
    // The quoted lines lose their "> " and are joined by a newline, and the result is looked up in
    // the original: "a\nb" lies inside "xa\nby", across its line break and not at a word's edge.
    EXPECT_EQ(quoteReplyText(QStringLiteral("> a\n> b\n\nrest"), QStringLiteral("xa\nby")).quote, QStringLiteral("a\nb"));
    EXPECT_EQ(quoteReplyText(QStringLiteral("> a\n> b\n\nrest"), QStringLiteral("xa\nby")).rest, QStringLiteral("rest"));
    EXPECT_FALSE(quoteReplyText(QStringLiteral("> a\nb\n\nrest"), QStringLiteral("a b")).quote); // a line without "> "
    EXPECT_FALSE(quoteReplyText(QStringLiteral("> a rest"), QStringLiteral("a")).quote);         // no blank line
    // The original is itself a space, so a search for the quoted text alone would succeed; a blank
    // quote is refused all the same.
    EXPECT_FALSE(quoteReplyText(QStringLiteral(">  \n\nrest"), QStringLiteral(" ")).quote);      // an empty quote
    // The block is well formed, but with no original text to find it in there is no quote.
    EXPECT_FALSE(quoteReplyText(QStringLiteral("> a\n\nrest"), QString()).quote);
}

// The choice goes in order: the accent if it reaches the wanted ratio, then the text colour, then
// black or white by the fill's luminance.
TEST(ReplyQuote, ColoursFallBackFromAccentToTextToBlackOrWhite)
{
    const QColor background(0x80, 0x80, 0x80);
    // An accent that reads at 3.0 but not at 4.5: the line keeps it, the
    // name falls back to the text colour.
    const QColor accent(0x20, 0x20, 0x20);
    const QColor text(0x10, 0x10, 0x10);
    // These check the premises: by the usual contrast formula the accent gives about 4.1 and the
    // text about 4.8 on this grey. If the colours are changed, the accent must stay between the
    // two thresholds, or the expectations below no longer tell the steps apart.
    ASSERT_GE(contrastRatio(accent, background), 3.0);
    ASSERT_LT(contrastRatio(accent, background), 4.5);
    ASSERT_GE(contrastRatio(text, background), 4.5);
    EXPECT_EQ(readableQuoteColor(accent, text, background, 3.0), accent);
    EXPECT_EQ(readableQuoteColor(accent, text, background, 4.5), text);
    // Neither reads: black on a light fill, white on a dark one; a fill of
    // luminance 0.179 exactly counts as dark.
    const QColor grey(0x80, 0x80, 0x80);
    // The grey stands in for both accent and text and gives about 3.0 on the light fill and 3.3 on
    // the dark one. Both miss 4.5, so the last step is reached.
    EXPECT_EQ(readableQuoteColor(grey, grey, QColor(0xE0, 0xE0, 0xE0), 4.5), QColor(Qt::black));
    EXPECT_EQ(readableQuoteColor(grey, grey, QColor(0x30, 0x30, 0x30), 4.5), QColor(Qt::white));
    // Find a grey of luminance as near 0.179 from below as a byte allows.
    int level = 0;
    // The loop stops at the last level whose successor exceeds the limit: 117 gives about 0.178
    // and 118 about 0.181. It ends at the latest at 254, since white has luminance 1.
    while (relativeLuminance(QColor(level + 1, level + 1, level + 1)) <= 0.179)
        ++level;
    const QColor dim(level, level, level);
    ASSERT_LE(relativeLuminance(dim), 0.179);
    // One colour serves as accent, text and fill, which makes the contrast 1 and forces the final
    // choice. The two neighbouring levels must then give opposite answers.
    EXPECT_EQ(readableQuoteColor(dim, dim, dim, 4.5), QColor(Qt::white));
    const QColor lit(level + 1, level + 1, level + 1);
    EXPECT_EQ(readableQuoteColor(lit, lit, lit, 4.5), QColor(Qt::black));
}

TEST(ReplyQuote, PalePaletteFillsAndAccentBlendElsewhere)
{
    VelminaColors pale = VelminaColors::fallback();
    pale.msgIn = QColor(0xF0, 0xF3, 0xF7);
    pale.msgOut = QColor(0xE2, 0xED, 0xF7);
    // The two bubble colours set above are what makes the palette count as pale. The exact quote
    // fills below hold only then, so the test stops if this fails.
    ASSERT_TRUE(usesPaleBubblePalette(pale));
    EXPECT_EQ(replyQuoteLook(pale, true).background, QColor(0xD7, 0xE6, 0xF2));
    EXPECT_EQ(replyQuoteLook(pale, false).background, QColor(0xE6, 0xED, 0xF4));
    VelminaColors other = pale;
    // Changing the outgoing colour alone is enough to leave the pale palette, though the incoming
    // one is still pale.
    other.msgOut = QColor(0x2B, 0x5B, 0x84);
    EXPECT_FALSE(usesPaleBubblePalette(other));
    // Outside the pale palette the fill is computed: the accent at 6% opacity laid over the
    // outgoing bubble's colour.
    EXPECT_EQ(replyQuoteLook(other, true).background, alphaBlend(withOpacity(other.accent, 0.06), other.msgOut));
}

TEST(ReplyQuote, RadiiFollowTheBubbleCorners)
{
    // Corners run topLeft, topRight, bottomLeft, bottomRight. For an own message the right pair is
    // 14 and the left pair 12; the next line swaps them for the other side.
    const BubbleCorners twenty = replyQuoteRadii(BubbleCorners::uniform(20), true);
    EXPECT_EQ(twenty, (BubbleCorners{12, 14, 12, 14}));
    EXPECT_EQ(replyQuoteRadii(BubbleCorners::uniform(20), false), (BubbleCorners{14, 12, 14, 12}));
    EXPECT_EQ(replyQuoteRadii(BubbleCorners::uniform(6), true), (BubbleCorners{4, 4, 4, 4}));
    // Each corner is reduced by itself: top left 20 gives 12, top right 6 gives 4, bottom left 6
    // gives 4, and bottom right 20 gives 14.
    EXPECT_EQ(replyQuoteRadii(BubbleCorners{20, 6, 6, 20}, true), (BubbleCorners{12, 4, 4, 14}));
}

TEST(ReplyQuote, LayoutStandsAboveTheTextAndJumps)
{
    FakeHeadState state;
    // The sender is present but has an empty username, which leaves the quote without a name line.
    const MessagePtr m = replying({{"_id", "q1"}, {"content", "исходное"}, {"sender", {{"username", ""}}}});
    BubbleInputs in{.message = m, .isMine = false, .chatType = QStringLiteral("private")};
    in.heads = bubbleHeadsOf(*m, false, false, state.sources());
    const auto layout = BubbleLayouter::layout(in, {}, {.width = 600});
    ASSERT_TRUE(layout->heads.quote);
    const ReplyQuoteLayout &quote = *layout->heads.quote;
    // No name line, the gap of 3 kept; the text under the quote.
    EXPECT_TRUE(quote.name.isNull());
    // The text starts 12 below the quote's top: 9, then the 3 that would have followed a name.
    EXPECT_DOUBLE_EQ(quote.textOrigin.y(), quote.rect.top() + 9 + 3);
    // At least 4 remain between the quote and the message's own text; the half pixel allows for
    // rounding of the text's position.
    EXPECT_LE(quote.rect.bottom() + 4, layout->textOrigin.y() + 0.5);
    EXPECT_TRUE(layout->bubble.contains(quote.rect));
    const auto target = std::find_if(layout->targets.begin(), layout->targets.end(),
                                     [](const auto &t) { return t.first == u"reply-quote"; });
    ASSERT_NE(target, layout->targets.end());
    // The target is the whole quote, so a tap anywhere on it, not just on its words, counts.
    EXPECT_EQ(target->second, quote.rect);
}

// The text under a quote or a strip keeps a plain text's inset from the
// bubble's edges, at its start and for the time at its end, while the heads
// sit closer to the edge.
TEST(ReplyQuote, TextUnderTheHeadsKeepsThePlainInset)
{
    FakeHeadState state;
    const QString words = QStringLiteral("Отличное фото!");
    // The plain message is laid out first and its insets are measured from the result, so the
    // comparison holds for whatever font and metrics the machine gives.
    const MessagePtr plain = record(Json{{"_id", "t1"}, {"type", "text"}, {"content", toStd(words)},
                                         {"createdAt", "2026-03-01T10:03:00.000"}, {"sender", {{"_id", "u2"}}}});
    BubbleInputs plainIn{.message = plain, .isMine = false, .chatType = QStringLiteral("private")};
    const auto base = BubbleLayouter::layout(plainIn, {}, {.width = 600});
    const double start = base->textOrigin.x() - base->bubble.left();
    const double end = base->bubble.right() - base->metaRect.right();
    // Guards the last check of the loop: heads closer to the edge than the text mean something
    // only if the text has a real inset.
    ASSERT_GT(start, 8);

    const MessagePtr reply = record(Json{{"_id", "t2"}, {"type", "text"}, {"content", toStd(words)},
                                         {"createdAt", "2026-03-01T10:03:00.000"}, {"sender", {{"_id", "u2"}}},
                                         {"replyTo", {{"_id", "q1"}, {"content", "Смотри"},
                                                      {"sender", {{"username", "Вы"}}}}}});
    // The content differs from the forwarded text on purpose. If they were equal, the strip would
    // carry the text alone and there would be no text under it to measure.
    const MessagePtr forward = forwarded({{"content", toStd(words)}, {"forwardedContent", "Смотри, что нашёл"},
                                          {"createdAt", "2026-03-01T10:03:00.000"},
                                          {"forwardedFrom", {{"_id", "u7"}}}, {"forwardedFromName", "Олег"}});
    // Twelve repeats make a text far longer than the short reply, so the right inset is also
    // checked on a bubble whose width is driven by its text.
    const MessagePtr longReply = record(
        Json{{"_id", "t3"}, {"type", "text"}, {"content", toStd(words.repeated(12))},
             {"createdAt", "2026-03-01T10:03:00.000"}, {"sender", {{"_id", "u2"}}},
             {"replyTo", {{"_id", "q1"}, {"content", "Смотри"}, {"sender", {{"username", "Вы"}}}}}});
    for (const MessagePtr &m : {reply, forward, longReply}) {
        BubbleInputs in{.message = m, .isMine = false, .chatType = QStringLiteral("private")};
        in.heads = bubbleHeadsOf(*m, false, false, state.sources());
        const auto layout = BubbleLayouter::layout(in, {}, {.width = 600});
        ASSERT_TRUE(layout->text) << m->id.toStdString();
        ASSERT_TRUE(layout->heads.quote || layout->heads.forward) << m->id.toStdString();
        EXPECT_DOUBLE_EQ(layout->textOrigin.x() - layout->bubble.left(), start) << m->id.toStdString();
        EXPECT_DOUBLE_EQ(layout->bubble.right() - layout->metaRect.right(), end) << m->id.toStdString();
        // The text's right edge must keep the same inset as its left one, with half a pixel of
        // tolerance.
        EXPECT_LE(layout->textOrigin.x() + layout->text->size().width(), layout->bubble.right() - start + 0.5)
            << m->id.toStdString();
        const QRectF heads = layout->heads.quote ? layout->heads.quote->rect : layout->heads.forward->rect;
        EXPECT_LT(heads.left() - layout->bubble.left(), start) << m->id.toStdString();
    }
}

TEST(ForwardStrip, HeadingNamesTheSource)
{
    FakeHeadState state;
    // The rows go from the richest source to none. A channel's name comes before the author, and
    // an author of the same name is not repeated. A company name replaces the username only while
    // the business profile is enabled, and both names are trimmed: " Лавка " reads "Лавка". A bare
    // id is resolved through the state. With no author at all the heading is the single word
    // "Переслано".
    const struct {
        const char *what;
        Json extra;
        const char *heading;
    } cases[] = {
        {"a channel and its author",
         {{"forwardedFrom", {{"_id", "u1"}}}, {"forwardedFromName", "Ольга"}, {"forwardedContent", "новость"},
          {"forwardedSource", {{"chatType", "channel"}, {"chatName", " Новости "}, {"chatId", "c1"}}}},
         "Переслано из Новости · Ольга"},
        {"an author named as the channel: the channel alone",
         {{"forwardedFrom", {{"_id", "u1"}}}, {"forwardedFromName", "Новости"}, {"forwardedContent", "новость"},
          {"forwardedSource", {{"chatType", "channel"}, {"chatName", "Новости"}, {"chatId", "c1"}}}},
         "Переслано из Новости"},
        {"a person", {{"forwardedFrom", {{"_id", "u1"}, {"username", "olga"}}}, {"forwardedContent", "привет"}},
         "Переслано от: olga"},
        {"a business with its profile on",
         {{"forwardedFrom", {{"_id", "u1"}, {"username", "shop"}, {"accountType", "business"},
                             {"businessProfile", {{"enabled", true}, {"companyName", " Лавка "}}}}},
          {"forwardedContent", "скидки"}},
         "Переслано от: Лавка"},
        {"a business with its profile off",
         {{"forwardedFrom", {{"_id", "u1"}, {"username", "shop"}, {"accountType", "business"},
                             {"businessProfile", {{"enabled", false}, {"companyName", "Лавка"}}}}},
          {"forwardedContent", "скидки"}},
         "Переслано от: shop"},
        {"the state's name of a known user", {{"forwardedFrom", "u-known"}, {"forwardedContent", "x"}},
         "Переслано от: Известный Автор"},
        {"nobody named", {{"forwardedContent", "без автора"}}, "Переслано"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Forwarded text alone is enough for a strip to exist, as the last row shows with no
        // author and no source.
        const auto head = forwardStripHead(*forwarded(c.extra), false, state.sources());
        ASSERT_TRUE(head);
        EXPECT_EQ(head->heading, QString::fromUtf8(c.heading));
    }
}

TEST(ForwardStrip, BodyDropsPlaceholdersAndMarksLongTexts)
{
    FakeHeadState state;
    const auto body = [&](Json extra) { return forwardStripHead(*forwarded(std::move(extra)), false, state.sources()); };
    // A body that only names the kind of the attachment is dropped, whatever its letter case and
    // outer spaces; the strip itself remains, with its heading.
    for (const char *word : {"Фото", "фото", "ФОТО", " image "}) {
        SCOPED_TRACE(word);
        const auto head = body({{"type", "image"}, {"fileUrl", "/m/a.jpg"}, {"forwardedFrom", "u1"},
                                {"forwardedContent", word}});
        ASSERT_TRUE(head);
        EXPECT_TRUE(head->body.isEmpty());
    }
    // The limit is inclusive: 160 characters still count as short and 161 as long. The line count
    // works separately, so "1\n2\n3\n4" is long at seven characters, while three lines are not.
    const QString exact(160, QLatin1Char('a'));
    EXPECT_FALSE(body({{"forwardedFrom", "u1"}, {"forwardedContent", toStd(exact)}})->isLong);
    EXPECT_TRUE(body({{"forwardedFrom", "u1"}, {"forwardedContent", toStd(exact + u'a')}})->isLong);
    EXPECT_TRUE(body({{"forwardedFrom", "u1"}, {"forwardedContent", "1\n2\n3\n4"}})->isLong);
    EXPECT_FALSE(body({{"forwardedFrom", "u1"}, {"forwardedContent", "1\n2\n3"}})->isLong);
    // With none of the forwarding fields there is no head at all, not a head with an empty body.
    EXPECT_FALSE(forwardStripHead(*record(Json{{"_id", "x"}, {"type", "text"}, {"content", ""}}), false, state.sources()));
}

TEST(ForwardStrip, OnlyServerIdsAreAskedAbout)
{
    // Exactly 24 hexadecimal digits in either letter case. The cases below fail by a temporary
    // id's form, by one digit too few, and by a last character outside the range.
    EXPECT_TRUE(isServerMessageId(QStringLiteral("0123456789abcdefABCDEF01")));
    EXPECT_FALSE(isServerMessageId(QStringLiteral("temp_1700000000000")));
    EXPECT_FALSE(isServerMessageId(QStringLiteral("0123456789abcdef0123456")));
    EXPECT_FALSE(isServerMessageId(QStringLiteral("0123456789abcdef0123456g")));
}

TEST(ForwardStrip, LayoutTargetsAndFourLines)
{
    FakeHeadState state;
    QString longText;
    for (int i = 0; i < 12; ++i)
        longText += QStringLiteral("строка номер %1 длинного пересланного текста\n").arg(i);
    // The content equals the forwarded text, which is what makes this a pure forward: the text is
    // drawn once, inside the strip.
    const MessagePtr m = forwarded({{"forwardedFrom", "u1"}, {"forwardedFromName", "Олег"},
                                    {"forwardedContent", toStd(longText)}, {"content", toStd(longText)}});
    BubbleInputs in{.message = m, .isMine = false, .chatType = QStringLiteral("private")};
    in.heads = bubbleHeadsOf(*m, false, false, state.sources());
    const auto layout = BubbleLayouter::layout(in, {}, {.width = 500});
    EXPECT_EQ(layout->content, BubbleContentKind::pureForward);
    EXPECT_FALSE(layout->text); // the strip carries the text
    ASSERT_TRUE(layout->heads.forward);
    const ForwardStripLayout &strip = *layout->heads.forward;
    // Three line breaks make four lines, cut from twelve. The ellipsis and the `more` label
    // together tell the reader that text was left out.
    EXPECT_EQ(strip.bodyShown.count(QLatin1Char('\n')), 3);
    EXPECT_TRUE(strip.bodyShown.endsWith(QStringLiteral("…")));
    EXPECT_FALSE(strip.more.isNull());
    EXPECT_TRUE(strip.head.compact);
    std::vector<QString> names;
    for (const auto &t : layout->targets)
        names.push_back(t.first);
    // Returns the name's place, or the size of the list when it is absent. The third comparison
    // below proves that the strip is there, and the first two then also prove that both inner
    // targets exist, since an absent one would not stand before it.
    const auto at = [&](const char *n) { return std::find(names.begin(), names.end(), QString::fromUtf8(n)) - names.begin(); };
    // The heading's and the expand button's targets come before the strip's.
    EXPECT_LT(at("forward-expand"), at("forward-strip"));
    EXPECT_LT(at("forward-source"), at("forward-strip"));
    EXPECT_LT(at("forward-strip"), static_cast<long>(names.size()));
    EXPECT_EQ(BubbleInteractions::tooltipOf(QStringLiteral("forward-expand")), QStringLiteral("Показать полностью"));
    EXPECT_FALSE(layout->metaRect.isNull());
    // There is no text of its own for the time to follow, so the time stands below the strip.
    EXPECT_GE(layout->metaRect.top(), strip.rect.bottom());
}

TEST(ServiceRows, CardsAndPillsByKind)
{
    // Lays out one service row in an 800-wide list. Leaving out `service` gives a row that has
    // nothing to read but its message, as the call log below does.
    const auto rowOf = [](const Json &m, const char *chatType, std::optional<BubbleServiceText> service = std::nullopt) {
        BubbleInputs in{.message = record(m), .chatType = QString::fromUtf8(chatType)};
        in.service = std::move(service);
        return BubbleLayouter::layout(in, {}, {.width = 800});
    };
    const Json join{{"_id", "s1"}, {"type", "system"}, {"content", "sys_user_add"}};
    {
        SCOPED_TRACE("a group's event is a card with its sentence");
        const auto layout = rowOf(join, "group", BubbleServiceText{QStringLiteral("Анна добавила Бориса"), std::nullopt, {}});
        EXPECT_EQ(layout->content, BubbleContentKind::groupEventCard);
        ASSERT_TRUE(layout->service);
        EXPECT_EQ(layout->service->look, ServiceRowLayout::Look::eventCard);
        EXPECT_EQ(layout->service->text, QStringLiteral("Анна добавила Бориса"));
        EXPECT_LE(layout->service->pill.width(), 360);
        // The row is centred on the list: half of 800.
        EXPECT_DOUBLE_EQ(layout->service->pill.center().x(), 400);
    }
    {
        SCOPED_TRACE("a channel's event is a pill");
        // The sentence is passed in the last field here and in the first field for a group. Each
        // kind of chat reads its own, so a text put in the wrong one would not appear.
        const auto layout = rowOf(join, "channel", BubbleServiceText{{}, std::nullopt, QStringLiteral("Новый участник")});
        EXPECT_EQ(layout->content, BubbleContentKind::systemPill);
        EXPECT_EQ(layout->service->look, ServiceRowLayout::Look::pill);
        EXPECT_EQ(layout->service->radius, 15);
        EXPECT_EQ(layout->service->margin, 2);
        EXPECT_EQ(layout->service->text, QStringLiteral("Новый участник"));
    }
    {
        SCOPED_TRACE("a call log is the call's pill: 16 × 8, radius 23, margin 5");
        const auto layout = rowOf({{"_id", "c1"}, {"type", "call_log"}, {"content", "📞 Исходящий звонок"}}, "private");
        const ServiceRowLayout &pill = *layout->service;
        EXPECT_EQ(pill.look, ServiceRowLayout::Look::callPill);
        EXPECT_EQ(pill.radius, 23);
        EXPECT_EQ(pill.margin, 5);
        // The emoji is taken out of the label, because the pill draws an icon glyph in its place.
        EXPECT_EQ(pill.text, QStringLiteral("Исходящий звонок"));
        EXPECT_DOUBLE_EQ(pill.icon.left() - pill.pill.left(), 16);
        EXPECT_DOUBLE_EQ(pill.textRect.left() - pill.icon.right(), 6);
        EXPECT_EQ(pill.iconGlyph, callStatusIcon(CallStatusType::outgoing));
        // The row's height ends one margin below the pill, so the 5 under it belongs to this row.
        EXPECT_EQ(layout->height, pill.pill.bottom() + 5);
    }
    {
        SCOPED_TRACE("a long event sentence stops after two lines");
        const QString longSentence = QString(QStringLiteral("очень длинное предложение ")).repeated(20);
        const auto layout = rowOf(join, "group", BubbleServiceText{longSentence, std::nullopt, {}});
        // One line break means two lines; the ellipsis shows that the sentence was cut and did not
        // simply fit.
        EXPECT_EQ(layout->service->text.count(QLatin1Char('\n')), 1);
        EXPECT_TRUE(layout->service->text.endsWith(QStringLiteral("…")));
    }
}

TEST(ServiceRows, ALongCallLabelWrapsWithinThePill)
{
    BubbleInputs in{.message = record(Json{{"_id", "c1"}, {"type", "call_log"},
                                           {"content", toStd(QString(QStringLiteral("Входящий звонок ")).repeated(8))}}),
                    .chatType = QStringLiteral("private")};
    const auto layout = BubbleLayouter::layout(in, {}, {.width = 300});
    const ServiceRowLayout &pill = *layout->service;
    EXPECT_GT(pill.text.count(QLatin1Char('\n')), 0);
    // The cap is 66% of the list's width: 198 of 300 here, plus half a pixel for rounding. The
    // label wraps instead of widening the pill.
    EXPECT_LE(pill.pill.width(), 0.66 * 300 + 0.5);
    // The icon's top lies above the label's second line, so on a wrapped label it stays beside the
    // upper lines.
    EXPECT_LT(pill.icon.top(), pill.textRect.top() + pill.lineHeight);
}

TEST(CallStatus, ClassifiesByFlagsAndWords)
{
    using T = CallStatusType;
    // Flags and words are weighed together. "групповой пропущенный" is a group call although it
    // also says missed, and `isOutgoing` turns a missed call into a missed outgoing one. Empty
    // content takes its label from the fallback, then from the kind: missed plus video in
    // `systemMeta` gives "Пропущенный видеозвонок". A top-level `callType` of "VIDEO" with no
    // content still reads as a plain "Звонок". Written content stays as the label, without its
    // emoji.
    const struct {
        Json message;
        const char *fallback;
        T type;
        const char *label;
    } cases[] = {
        {{{"content", ""}, {"systemMeta", {{"wasMissed", true}, {"callType", "video"}}}}, "", T::videoMissed,
         "Пропущенный видеозвонок"},
        {{{"content", "Входящий видеозвонок 📹"}}, "", T::videoIncoming, "Входящий видеозвонок"},
        {{{"content", "Пропущенный звонок"}, {"isOutgoing", true}}, "", T::missedOutgoing, "Пропущенный звонок"},
        {{{"content", "групповой пропущенный"}}, "", T::group, "групповой пропущенный"},
        {{{"content", ""}}, "", T::completed, "Звонок"},
        {{{"content", ""}, {"callType", "VIDEO"}}, "", T::completed, "Звонок"},
        {{{"content", "a Video chat"}}, "", T::video, "a Video chat"},
        {{{"content", "Звонок отклонён"}}, "", T::declined, "Звонок отклонён"},
        {{{"content", ""}}, "Отменённый звонок", T::cancelled, "Отменённый звонок"},
        {{{"content", "call ended"}}, "", T::completed, "call ended"},
        {{{"content", "аудио"}}, "", T::audio, "аудио"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.dump());
        const CallStatusInfo info = CallStatusInfo::fromMessage(QString::fromUtf8(c.fallback), c.message);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.label, QString::fromUtf8(c.label));
    }
}

TEST(CallStatus, RecognisesCallMessages)
{
    // A call session id settles the matter alone, even for a message of type text.
    EXPECT_TRUE(looksLikeCallMessage({}, Json{{"callSessionId", "x"}}, QStringLiteral("text")));
    // The call's system code also counts in a text message, and a leading space does not hide it.
    EXPECT_TRUE(looksLikeCallMessage(QStringLiteral(" sys_call_missed"), Json::object(), QStringLiteral("text")));
    // Ordinary words about a missed call in a text message are just someone's words; below,
    // similar words count because the message is of type system.
    EXPECT_FALSE(looksLikeCallMessage(QStringLiteral("пропущенный звонок"), Json::object(), QStringLiteral("text")));
    // With no content the fallback text is read, in any letter case.
    EXPECT_TRUE(looksLikeCallMessage({}, Json::object(), QStringLiteral("system"), QStringLiteral("MISSED CALL")));
    EXPECT_TRUE(looksLikeCallMessage(QStringLiteral("вызов отклонён"), Json::object(), QStringLiteral("system")));
    EXPECT_FALSE(looksLikeCallMessage(QStringLiteral("sys_user_add"), Json::object(), QStringLiteral("system")));
    EXPECT_EQ(stripCallDecorations(QString::fromUtf8("📞  Исходящий звонок ➡️")), QStringLiteral("Исходящий звонок"));
    EXPECT_EQ(stripCallDecorations(QString()), QString());
}

TEST(CommentsAction, CountsReadInTheirPluralForms)
{
    // Russian picks the form by the last digit, except for 11 to 14, which go by the last two: 21
    // and 101 take the singular "комментарий", 22 the form of 2, but 11, 111 and 112 the form of
    // 5. Zero has no count and becomes the invitation to comment.
    const struct {
        qint64 count;
        const char *label;
    } cases[] = {{0, "Комментировать"},    {1, "1 комментарий"},    {2, "2 комментария"},
                 {5, "5 комментариев"},    {11, "11 комментариев"}, {21, "21 комментарий"},
                 {22, "22 комментария"},   {101, "101 комментарий"}, {111, "111 комментариев"},
                 {112, "112 комментариев"}};
    for (const auto &c : cases)
        EXPECT_EQ(commentsCountLabel(c.count), QString::fromUtf8(c.label)) << c.count;
    EXPECT_EQ(commentsPillLabel(5), QStringLiteral("Комментарии · 5"));
    EXPECT_EQ(commentsPillLabel(0), QStringLiteral("Комментировать"));
    // The first face takes its full width and each further one adds a step: 28 + 2 × 20 = 68, and
    // a single face is just 28.
    EXPECT_EQ(avatarStackWidth(3, 28, 20), 68);
    EXPECT_EQ(avatarStackWidth(1, 28, 20), 28);
}

// ---- screens -------------------------------------------------------------

namespace {

// One message of a gallery. `fields` is laid over the common fields of a text message, so a sample
// names only what differs; `service` is needed only by rows that show a service sentence.
struct HeadSample {
    QString id;
    bool mine;
    Json fields;
    std::optional<BubbleServiceText> service{};
};

std::vector<HeadSample> headSamples()
{
    // Six lines, two more than a strip shows, so the forwarded post h6 is drawn cut. Its first
    // line is also the fragment that h4 quotes, which must match this text exactly to be found.
    QString longText;
    for (int i = 1; i <= 6; ++i)
        longText += QStringLiteral("Пункт %1 длинного поста о планах района на лето.\n").arg(i);
    const std::string name = "Анна Смирнова";
    return {
        {"h0", false, {{"type", "system"}, {"content", "sys_user_add"}},
         BubbleServiceText{QStringLiteral("Анна Смирнова добавила Бориса Петрова в группу"), std::nullopt, {}}},
        {"h1", false, {{"content", "Во сколько встречаемся?"}}},
        {"h2", true,
         {{"content", "В семь у входа"}, {"replyTo", {{"_id", "h1"}, {"content", "Во сколько встречаемся?"},
                                                      {"sender", {{"username", name}}}}}}},
        {"h3", false,
         {{"content", "Отличное фото!"},
          {"replyTo", {{"_id", "p9"}, {"type", "image"}, {"fileUrl", "/media/p9.jpg"}, {"content", ""},
                       {"sender", {{"username", "Вы"}}}}}}},
        {"h4", true,
         {{"content", "> Пункт 1 длинного поста о планах района на лето.\n\nсогласен"},
          {"replyTo", {{"_id", "h6"}, {"content", toStd(longText)}, {"sender", {{"username", "Новости района"}}}}}}},
        {"h5", false, {{"forwardedFrom", {{"_id", "u7"}}}, {"forwardedFromName", "Олег"}, {"content", "Смотри, что нашёл"},
                       {"forwardedContent", "Смотри, что нашёл"}}},
        {"h6", true,
         {{"forwardedFrom", {{"_id", "u8"}}}, {"forwardedFromName", "Ольга Иванова"}, {"content", toStd(longText)},
          {"forwardedContent", toStd(longText)},
          {"forwardedSource", {{"chatType", "channel"}, {"chatName", "Новости района"}, {"chatId", "c1"}}}}},
        {"h7", false,
         {{"content", "Это тебе"}, {"forwardedFrom", {{"_id", "u7"}}}, {"forwardedFromName", "Олег"},
          {"forwardedContent", "Скидки до конца недели ||промокод ЛЕТО||"}}},
        {"h8", false, {{"type", "call_log"}, {"content", "📞 Исходящий звонок · 2:14"}}},
        {"h9", false, {{"type", "call_log"}, {"content", ""}, {"systemMeta", {{"wasMissed", true}, {"callType", "video"}}}}},
        {"h10", false, {{"type", "system"}, {"content", "sys_user_add"}},
         BubbleServiceText{{}, std::nullopt, QStringLiteral("Канал переименован")}},
    };
}

} // namespace

// Rows of samples, oldest first, in the theme of `key` ("blue": the light
// theme with the blue palette), shot at the width.
void shootHeads(const std::vector<HeadSample> &samples, const QString &chatType, const QString &key, int width,
                const QString &name)
{
    FakeHeadState state;
    // The root is the parent of the settings, the theme, the layout and the list, and deletes them
    // when it goes out of scope; hence the plain `new` below.
    QWidget root;
    auto *media = new MediaSettings(&root);
    // The shot is taken after a single round of events, so an animation could otherwise be caught
    // halfway.
    media->setReducedMotion(true);
    auto *theme = new ThemeController(&root, key == u"blue" ? AppColorPalette::blue() : AppColorPalette::classic());
    // "blue" is a palette and not a theme key: it is handed over in the constructor, and the key
    // is then "light".
    theme->setThemeKey(key == u"blue" ? QStringLiteral("light") : key);
    root.setAutoFillBackground(true);
    QPalette palette = root.palette();
    // The background is read after the theme key is set, so that it is the background of the theme
    // being shot.
    palette.setColor(QPalette::Window, VelminaColors::of(&root).bgBody);
    root.setPalette(palette);
    auto *box = new QVBoxLayout(&root);
    box->setContentsMargins(0, 0, 0, 0);
    auto *list = new MessageListView(&root);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->addWidget(list);
    BubbleRowRenderer renderer;
    const ThemedBubbleLook look = themedBubbleLook(&root);
    BubbleEnvironment env;
    env.colors = look.colors;
    env.isDark = look.isDark;
    // Matches the sender id given to the own samples below.
    env.currentUserId = QStringLiteral("me");
    renderer.setEnvironment(env, look.font);
    std::vector<BubbleRow> rows;
    std::vector<MessageListRow> listRows;
    // Samples are written oldest first and the list takes its rows newest first, so the walk runs
    // backwards. Both vectors are filled in the same pass, which keeps row n of the renderer and
    // row n of the list on the same message.
    for (int i = static_cast<int>(samples.size()) - 1; i >= 0; --i) {
        const HeadSample &s = samples[std::size_t(i)];
        // The sample's index becomes the minute, padded to two digits: index 7 gives 10:07. Times
        // therefore rise with the order of the samples, and the sample's own fields are written
        // over these afterwards.
        Json m{{"_id", toStd(s.id)}, {"type", "text"}, {"sender", {{"_id", s.mine ? "me" : "u2"}}},
               {"createdAt", toStd(QStringLiteral("2026-03-01T10:%1:00.000").arg(i, 2, 10, QLatin1Char('0')))}};
        for (auto it = s.fields.begin(); it != s.fields.end(); ++it)
            m[it.key()] = it.value();
        const MessagePtr message = record(m);
        BubbleInputs in{.message = message,
                        .isMine = s.mine,
                        .senderName = s.mine ? QString() : QStringLiteral("Анна Смирнова"),
                        .chatType = chatType};
        in.heads = bubbleHeadsOf(*message, false, false, state.sources());
        in.service = s.service;
        // The presence of a count decides, not its value: a post with 0 comments still gets its
        // action.
        in.opensComments = message->commentCount.has_value();
        rows.push_back({false, {}, in});
        listRows.push_back({s.id, 1});
    }
    // The renderer receives its rows before the list is given any, so a row the list asks for
    // already exists.
    renderer.setRows(std::move(rows));
    list->setRenderer(&renderer);
    list->setRows(std::move(listRows));
    root.resize(width, 1500);
    root.show();
    // Layout is forced and pending events are run before the shot, so that it shows the finished
    // rows.
    list->layoutNow();
    QCoreApplication::processEvents();
    saveScreenshot(&root, name);
}

// Expects nothing by itself; it makes images to look at: two chats, two widths and three themes,
// twelve in all.
TEST(HeadsGallery, Screens)
{
    // The list is a local copy, and the two messages added below need a group: one carries a
    // comment count, the other the viewers who have seen it.
    std::vector<HeadSample> group = headSamples();
    group.push_back({"h11", false, {{"content", "Кто идёт на субботник?"}, {"commentCount", 5}}});
    group.push_back({"h12", true,
                     {{"content", "Я иду"},
                      {"readPreviewUsers", Json::array({{{"_id", "u3"}, {"username", "Борис"}},
                                                        {{"_id", "u4"}, {"username", "Вера"}},
                                                        {{"_id", "u5"}, {"username", ""}}})}}});
    const Json commenters = Json::array({{{"_id", "u3"}, {"username", "Борис"}}, {{"_id", "u4"}, {"username", "Вера"}},
                                         {{"_id", "u5"}, {"username", ""}}, {{"_id", "u6"}, {"username", "Гоша"}}});
    const std::vector<HeadSample> channel{
        {"c1", false, {{"content", "Новый выпуск"}, {"commentCount", 0}}},
        {"c2", false, {{"content", "Итоги недели: парк, дороги и новая школа."}, {"commentCount", 21},
                       {"commentPreviewUsers", commenters}}},
        {"c3", false,
         {{"forwardedFrom", {{"_id", "u8"}}}, {"forwardedFromName", "Ольга"}, {"content", "Перепост"},
          {"forwardedContent", "Перепост"}, {"commentCount", 112}, {"commentPreviewUsers", commenters},
          {"forwardedSource", {{"chatType", "channel"}, {"chatName", "Городские новости"}, {"chatId", "c9"}}}}},
    };
    for (const int width : {400, 1200})
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("blue")}) {
            shootHeads(group, QStringLiteral("group"), key, width, QStringLiteral("bubble_heads_%1_%2").arg(width).arg(key));
            shootHeads(channel, QStringLiteral("channel"), key, width,
                       QStringLiteral("bubble_heads_channel_%1_%2").arg(width).arg(key));
        }
}

// A narrow post asks for the comments bar's 156, and the bar's text never
// widens it.
TEST(CommentsAction, TheBarAsksForItsWidthAndNoMore)
{
    const Json users = Json::array({{{"_id", "u3"}, {"username", "Борис"}}, {{"_id", "u4"}, {"username", "Вера"}},
                                    {{"_id", "u5"}, {"username", "Гоша"}}});
    BubbleInputs in{.message = record(Json{{"_id", "p1"}, {"type", "text"}, {"content", "ок"}, {"commentCount", 111},
                                           {"commentPreviewUsers", users}}),
                    .chatType = QStringLiteral("channel"),
                    .opensComments = true};
    // At 1200 the list sets no limit on so short a post, so the bubble's width comes from its
    // content and the bar.
    const auto wide = BubbleLayouter::layout(in, {}, {.width = 1200});
    ASSERT_TRUE(wide->comments);
    EXPECT_TRUE(wide->comments->bar);
    EXPECT_EQ(wide->comments->label, QStringLiteral("111 комментариев"));
    EXPECT_EQ(wide->comments->faces.size(), 3u);
    // Three faces span 28 + 2 × 20, the same 68 that `avatarStackWidth` gives.
    EXPECT_DOUBLE_EQ(wide->comments->faces.back().first.right() - wide->comments->faces.front().first.left(), 68);
    EXPECT_GE(wide->bubble.width(), 156);
    // Without the action the same post is narrower than the bar.
    BubbleInputs bare = in;
    bare.opensComments = false;
    const auto plain = BubbleLayouter::layout(bare, {}, {.width = 1200});
    // How wide the bare post is depends on the machine's font. Only when it is narrower than the
    // bar's minimum must the bar alone set the width, and then to exactly 156.
    if (plain->bubble.width() < 156) {
        EXPECT_DOUBLE_EQ(wide->bubble.width(), 156);
    }
    // The bar is 20 narrower than its bubble: 136 in a bubble of 156.
    EXPECT_DOUBLE_EQ(wide->comments->rect.width(), wide->bubble.width() - 20);
}

// A group message's first three viewers stand 6 after its time, 16 across
// and 10.5 apart, in rings of the bubble's colour, named as the state names
// them; a tap on them is a target of its own. Other chats, service
// messages and an empty list show none.
TEST(ViewerStack, TheFirstThreeViewersFollowTheTime)
{
    // Four viewers for three places, so the last must be left out. The second has an empty name
    // and a picture, which tests the two separately.
    const Json viewers = Json::array({{{"_id", "u3"}, {"username", "Борис"}},
                                      {{"_id", "u4"}, {"username", ""}, {"avatar", "/a/u4.png"}},
                                      {{"_id", "u5"}, {"username", "Гоша"}},
                                      {{"_id", "u6"}, {"username", "Дина"}}});
    const auto message = [&](const char *type, const Json &list) {
        return record(Json{{"_id", "g1"}, {"type", type}, {"content", "Собрание в пятницу"},
                           {"createdAt", "2026-03-01T10:03:00.000"}, {"sender", {{"_id", "u2"}}},
                           {"readPreviewUsers", list}});
    };
    BubbleInputs in{.message = message("text", viewers), .isMine = false, .chatType = QStringLiteral("group")};
    // These stand for the names and full addresses the state knows; the first differs from the
    // name in the message's map, so the expectations show which was taken.
    in.viewers = {{QStringLiteral("Борис Петров"), std::nullopt}, {QString(), QStringLiteral("https://x/a/u4.png")},
                  {QStringLiteral("Гоша"), std::nullopt}};
    const auto layout = BubbleLayouter::layout(in, {}, {.width = 600});
    ASSERT_TRUE(layout->viewers);
    const auto &stack = *layout->viewers;
    ASSERT_EQ(stack.faces.size(), 3u);
    // Each further face adds 10.5 to the first one's 16, which makes 37. The faces start at 0,
    // 10.5 and 21 and overlap by 5.5.
    EXPECT_DOUBLE_EQ(stack.rect.width(), 2 * 10.5 + 16);
    EXPECT_DOUBLE_EQ(stack.rect.height(), 16);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(stack.faces[i].first.left() - stack.rect.left(), 10.5 * double(i));
        EXPECT_DOUBLE_EQ(stack.faces[i].first.width(), 16);
    }
    EXPECT_EQ(stack.faces[0].second.name, QStringLiteral("Борис Петров")) << "the state's name";
    // An empty name is replaced before the face is made, so there is still a letter to draw.
    EXPECT_EQ(stack.faces[1].second.name, QStringLiteral("У")) << "an empty name";
    EXPECT_EQ(stack.faces[1].second.imageUrl, std::optional<QString>(QStringLiteral("https://x/a/u4.png")));
    EXPECT_EQ(stack.ring, layout->facts.bubbleColor);
    // The faces belong to the time's rectangle and end with it. Room for them has to be counted
    // there, or they would run past the bubble's inset.
    EXPECT_DOUBLE_EQ(stack.rect.right(), layout->metaRect.right());
    EXPECT_TRUE(layout->bubble.contains(stack.rect));
    // The time ends 6 before the faces.
    const QFontMetricsF metrics(layout->meta.font);
    // The time's width is rounded up to a whole pixel before the gap of 6 is added, so the same
    // rounding is needed here.
    EXPECT_NEAR(stack.rect.left() - layout->metaRect.left() - std::ceil(metrics.horizontalAdvance(layout->meta.time)), 6,
                0.01);
    const auto target = std::find_if(layout->targets.begin(), layout->targets.end(),
                                     [](const auto &t) { return t.first == u"viewers"; });
    ASSERT_NE(target, layout->targets.end());
    EXPECT_EQ(target->second, stack.rect);
    // The target's name is also read back, so the layout that writes it and the parser that
    // handles the tap cannot drift apart unnoticed.
    EXPECT_EQ(BubbleTarget::parse(target->first).kind, BubbleTarget::Kind::viewers);

    // Without the state's names the maps' own are read.
    BubbleInputs bare{.message = message("text", viewers), .isMine = true, .chatType = QStringLiteral("group")};
    // An own message shows the faces as well, and its ring follows its own bubble's colour. The
    // picture is the path just as the map gives it.
    const auto own = BubbleLayouter::layout(bare, {}, {.width = 600});
    ASSERT_TRUE(own->viewers);
    EXPECT_EQ(own->viewers->faces[0].second.name, QStringLiteral("Борис"));
    EXPECT_EQ(own->viewers->faces[1].second.imageUrl, std::optional<QString>(QStringLiteral("/a/u4.png")));
    EXPECT_EQ(own->viewers->ring, own->facts.bubbleColor);

    // Each case changes one thing from the message that did show its viewers: the chat, the type
    // or the list.
    struct Case {
        const char *name;
        const char *type;
        const char *chat;
        Json list;
    } none[] = {
        {"a private chat", "text", "private", viewers},
        {"a channel", "text", "channel", viewers},
        {"a service message", "system", "group", viewers},
        {"nobody has seen it", "text", "group", Json::array()},
    };
    for (const Case &c : none) {
        BubbleInputs other{.message = message(c.type, c.list), .chatType = QString::fromLatin1(c.chat)};
        EXPECT_FALSE(BubbleLayouter::layout(other, {}, {.width = 600})->viewers) << c.name;
    }
}

// The strip's four lines are read at a glance: a spoiler stays hidden there
// (the full-text dialog shows it, opened on purpose).
TEST(ForwardStrip, TheStripMasksSpoilersItsDialogShowsThem)
{
    FakeHeadState state;
    // Content and forwarded text are equal, so the strip is the one place where this text is
    // drawn.
    const MessagePtr m = forwarded({{"forwardedFrom", "u1"}, {"forwardedContent", "код: ||1234||"}, {"content", "код: ||1234||"}});
    BubbleInputs in{.message = m, .chatType = QStringLiteral("private")};
    in.heads = bubbleHeadsOf(*m, false, false, state.sources());
    const auto layout = BubbleLayouter::layout(in, {}, {.width = 500});
    ASSERT_TRUE(layout->heads.forward);
    EXPECT_FALSE(layout->heads.forward->bodyShown.contains(QStringLiteral("1234")));
    EXPECT_TRUE(layout->heads.forward->bodyShown.contains(QStringLiteral("▒")));
    // The head keeps the raw text; masking happens only in what the strip shows. Masking the head
    // itself would leave the dialog nothing to reveal.
    EXPECT_EQ(layout->heads.forward->head.body, QStringLiteral("код: ||1234||"));
}

TEST(ForwardStrip, ClampKeepsParagraphsAndCutsTheLast)
{
    QFont font;
    // A set pixel size keeps the wrapping below independent of the default font's size.
    font.setPixelSize(13);
    EXPECT_EQ(clampToLines(QStringLiteral("a\nb\nc"), font, 300, 4), QStringLiteral("a\nb\nc"));
    // Five paragraphs do not fit into four lines: the fourth stays and gets the ellipsis, the
    // fifth is dropped. Three paragraphs above come back unchanged.
    EXPECT_EQ(clampToLines(QStringLiteral("a\nb\nc\nd\ne"), font, 300, 4), QStringLiteral("a\nb\nc\nd …"));
    // A single paragraph without breaks of its own: the three counted below are inserted where the
    // lines wrap at 120.
    const QString wrapped = clampToLines(QString(QStringLiteral("слово ")).repeated(60), font, 120, 4);
    EXPECT_EQ(wrapped.count(QLatin1Char('\n')), 3);
    EXPECT_TRUE(wrapped.endsWith(QStringLiteral("…")));
}

// ---- joining a group call from its invitation -----------------------------

namespace {

// The state and call service as the join sees them; what was asked, in order.
struct FakeCallWorld {
    // Holds loads, joins and refreshes only. Questions answered from memory, such as membership,
    // leave no entry, so the expected lists describe the requests and their order.
    QStringList asked;
    // Three separate sets, because a chat can be known without being joined. `loadable` are the
    // ids that a load will find; a successful load puts them in `listed`.
    QSet<QString> listed, members, loadable;
    GroupCallJoinHooks::Joined joinAnswer{};
    bool joinMakesMember = true;
    std::optional<QString> refreshError;
    std::optional<Json> active;
    bool shown = true;
    QStringList notices; // titles
    std::vector<std::pair<QString, QString>> opened;

    // The callbacks capture `this` and read the fields when they are called, so the world must
    // stay alive while the join runs, and a field changed midway takes effect.
    GroupCallJoinHooks hooks()
    {
        GroupCallJoinHooks h;
        h.chatKnown = [this](const QString &id) { return listed.contains(id); };
        // The coroutines take their arguments by value: a reference could dangle once the
        // coroutine has been suspended, while a value is kept in its frame. The plain callbacks
        // return at once and can take references.
        h.loadChatInfo = [this](QString id) -> QCoro::Task<bool> {
            asked << "load:" + id;
            if (loadable.contains(id))
                listed.insert(id);
            co_return loadable.contains(id);
        };
        h.isMember = [this](const QString &id) { return members.contains(id); };
        h.joinChat = [this](QString id) -> QCoro::Task<GroupCallJoinHooks::Joined> {
            asked << "join:" + id;
            // Membership follows only from a join that neither failed nor waits for approval, so a
            // later membership question gets a truthful answer.
            if (joinMakesMember && !joinAnswer.error && !joinAnswer.pendingApproval)
                members.insert(id);
            co_return joinAnswer;
        };
        // Gives the error's text, or nothing when the refresh succeeded.
        h.refreshChatCall = [this](QString id) -> QCoro::Task<std::optional<QString>> {
            asked << "refresh:" + id;
            co_return refreshError;
        };
        h.activeCall = [this] { return active; };
        h.openCallScreen = [this](QString chat, QString call) -> QCoro::Task<> {
            opened.emplace_back(chat, call);
            co_return;
        };
        h.notice = [this](QString, QString title, QString) -> QCoro::Task<> {
            // Only the title is kept; it is enough to tell the outcomes apart.
            notices << title;
            co_return;
        };
        h.stillShown = [this] { return shown; };
        return h;
    }
};

} // namespace

TEST(GroupCallInvite, JoinsTheGroupFirstThenTheCall)
{
    const Json meta{{"groupCallId", "call1"}, {"groupId", "g1"}};
    {
        SCOPED_TRACE("a group not joined yet: joined, then the call opens");
        FakeCallWorld world;
        // The group can be loaded but is neither listed nor joined, so every step is needed.
        world.loadable = {QStringLiteral("g1")};
        world.active = Json{{"id", "call1"}, {"status", "active"}};
        velmina::testing::runTask(joinGroupCallFromInvite(meta, QStringLiteral("other"), world.hooks()));
        // The order is part of the check: the chat is loaded, then joined, and the call is
        // refreshed only after that.
        EXPECT_EQ(world.asked, (QStringList{"load:g1", "join:g1", "refresh:g1"}));
        // The chat opened is the group named in the meta, not "other", where the invitation was
        // read.
        EXPECT_EQ(world.opened, (std::vector<std::pair<QString, QString>>{{"g1", "call1"}}));
        EXPECT_TRUE(world.notices.isEmpty());
    }
    {
        SCOPED_TRACE("a member: no join; the chat the invitation stands in when the meta names none");
        FakeCallWorld world;
        // Known and joined already, so load and join are both skipped and the refresh is the one
        // request.
        world.listed = world.members = {QStringLiteral("here")};
        world.active = Json{{"id", "call1"}, {"status", "active"}};
        velmina::testing::runTask(joinGroupCallFromInvite(Json{{"groupCallId", "call1"}}, QStringLiteral("here"), world.hooks()));
        EXPECT_EQ(world.asked, QStringList{"refresh:here"});
        EXPECT_EQ(world.opened.size(), 1u);
    }
}

TEST(GroupCallInvite, EveryOtherWayEndsInItsNotice)
{
    const Json meta{{"groupCallId", "call1"}, {"groupId", "g1"}};
    // `asks` counts the requests made before the way ended. A join that fails or waits stops after
    // load and join, 2; a member whose call is gone stops after the refresh, 1; without a call id
    // nothing is asked. The load finds nothing in the two join cases, and the join is still tried.
    const struct {
        const char *what;
        Json meta;
        std::function<void(FakeCallWorld &)> setUp;
        const char *notice;
        int asks;
    } cases[] = {
        {"no call id: nothing asked", Json{{"groupId", "g1"}}, [](FakeCallWorld &) {}, "Звонок недоступен", 0},
        {"a join waiting for approval", meta, [](FakeCallWorld &w) { w.joinAnswer.pendingApproval = true; },
         "Заявка отправлена", 2},
        {"a failed join", meta, [](FakeCallWorld &w) { w.joinAnswer.error = QStringLiteral("Группа закрыта"); },
         "Не удалось вступить в группу", 2},
        {"another call is active", meta,
         [](FakeCallWorld &w) {
             w.listed = w.members = {QStringLiteral("g1")};
             // A call is active, but it is not the invited one: "call2" against "call1". An active
             // call alone must not open the screen.
             w.active = Json{{"id", "call2"}, {"status", "active"}};
         },
         "Групповой звонок завершён", 1},
        {"the refresh failed", meta,
         [](FakeCallWorld &w) {
             w.listed = w.members = {QStringLiteral("g1")};
             w.refreshError = QStringLiteral("нет сети");
             // The invited call still looks active in memory, so this case proves that a failed
             // refresh is not passed over in favour of the old state.
             w.active = Json{{"id", "call1"}, {"status", "active"}};
         },
         "Групповой звонок завершён", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCallWorld world;
        c.setUp(world);
        velmina::testing::runTask(joinGroupCallFromInvite(c.meta, QString(), world.hooks()));
        EXPECT_EQ(world.notices, QStringList{QString::fromUtf8(c.notice)});
        EXPECT_EQ(world.asked.size(), c.asks) << world.asked.join(' ').toStdString();
        EXPECT_TRUE(world.opened.empty());
    }
    // The invitation left the screen while the group was joined: nothing more.
    FakeCallWorld gone;
    GroupCallJoinHooks hooks = gone.hooks();
    // Replaces the join with one that succeeds but hides the invitation meanwhile. Since the join
    // itself is fine, only the `stillShown` check can stop the refresh that would follow.
    hooks.joinChat = [&gone](QString) -> QCoro::Task<GroupCallJoinHooks::Joined> {
        gone.shown = false;
        co_return GroupCallJoinHooks::Joined{};
    };
    velmina::testing::runTask(joinGroupCallFromInvite(meta, QString(), hooks));
    EXPECT_TRUE(gone.notices.isEmpty());
    // The empty list of notices alone would not prove the stop, since a successful way shows no
    // notice either.
    EXPECT_FALSE(gone.asked.contains(QStringLiteral("refresh:g1")));
    // An ended call's invitation offers no join at all.
    EXPECT_FALSE(offersGroupCallJoin(QStringLiteral("sys_group_call_ended")));
    EXPECT_TRUE(offersGroupCallJoin(QStringLiteral("sys_group_call_invite")));
}
