/*
 * Checks how message text is turned into something to search, show or link. Tables of short inputs
 * go through the search normaliser and tokeniser, the text and links taken from a message, the
 * entity decoder, the parser of assistant replies and the per-message cache of parsed markup. The
 * messages are small JSON texts, so malformed shapes stand beside good ones. The expected words
 * are Russian unless a case switches AppLang to English, which is process-wide state that the
 * fixture puts back after its cases.
 */
#include "model_test_support.h"
#include "l10n/app_lang.h"
#include "models/message.h"
#include "models/message_text_presentation.h"
#include "models/search_text.h"
#include "utils/html_entities.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {


using velmina::testing::list;

class SearchTextTest : public ::testing::Test {
protected:
    // A reset at the end of a body would be skipped when an ASSERT leaves it early; TearDown still
    // runs then. Without it the English choice in MessageSearchText could reach later cases that
    // expect Russian words.
    void TearDown() override { AppLang::resetForTest(); }
};

TEST_F(SearchTextTest, NormalizeFoldsCaseAndYo)
{
    // Capital Ё must lose both its case and its dots: Ё ends as е, not as ё. A query typed without
    // the dots then equals a text written with them.
    EXPECT_EQ(SearchText::normalize(q("ЁЛКА")), q("елка"));
    EXPECT_EQ(SearchText::normalize(q("Hello Ёж")), q("hello еж"));
}

TEST_F(SearchTextTest, KeyboardLayoutSwap)
{
    // The swap goes one way, from Latin keys to the Cyrillic letters on them, so "уже" comes back
    // unchanged. Case is kept: in "Ghbdtn" G gives П, then h, b, d, t, n give р, и, в, е, т. The
    // Kelvin sign is a capital whose lower case is k, so it is found as k and comes out as a
    // capital Л.
    struct Case {
        const char *input;
        const char *expected;
    } cases[] = {
        {"Ghbdtn", "Привет"},
        {"ghbdtn", "привет"},
        {",!1", "б!1"},            // the comma is a key of the table; "!" and digits stay
        {"`[];',.", "ёхъжэбю"},
        {"{}:\"<>~", "{}:\"<>~"}, // shifted punctuation stays
        {"QWERTY", "ЙЦУКЕН"},
        {"уже", "уже"},
        {"\u212A", "Л"}, // the Kelvin sign lower-cases to k
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchText::swapKeyboardLayout(q(c.input)), q(c.expected)) << c.input;
}

TEST_F(SearchTextTest, TokensAcrossLayouts)
{
    // A query is trimmed and lower-cased, and the swapped reading follows as a second token when
    // it applies. "  Ghbdtn " gives "ghbdtn" and "привет". A single letter, a query with Cyrillic
    // in it, an address and a link stay one token, and so does "123", which the swap would not
    // change. A blank query gives an empty list, not a list with an empty token.
    struct Case {
        const char *query;
        std::initializer_list<const char *> expected;
    } cases[] = {
        {"  Ghbdtn ", {"ghbdtn", "привет"}},
        {"g", {"g"}},
        {"123", {"123"}},
        {"q1", {"q1", "й1"}},
        {"Привет", {"привет"}},
        {"ghb привет", {"ghb привет"}},
        {"ann@mail", {"ann@mail"}},
        {"http://x", {"http://x"}},
        {"!!", {"!!"}},
        {"   ", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchText::tokens(q(c.query)), list(c.expected)) << c.query;
}

TEST_F(SearchTextTest, MessageSearchText)
{
    // std::nullopt means the message has nothing to search, which differs from an empty string. A
    // missing type is read as text. Polls and checklists without usable words fall back to their
    // localized name, while a file without name and caption gives nothing. Parts are trimmed
    // before a space joins them, so " Shop ", "milk " and "eggs" become "Shop milk eggs"; blank
    // items and items that are not maps add no extra space.
    struct Case {
        const char *message;
        std::optional<QString> expected;
    } cases[] = {
        {R"({"type": "text", "content": "  hi there "})", q("hi there")},
        {R"({"content": "no type"})", q("no type")},
        {R"({"type": "text", "content": {"x": 1}})", std::nullopt},
        {R"({"type": "text", "content": "   "})", std::nullopt},
        {R"({"type": "system", "content": "joined"})", std::nullopt},
        {R"({"type": "call_log", "content": "call"})", std::nullopt},
        {R"({"type": "poll", "poll": {"question": "  "}})", q("Опрос")},
        {R"({"type": "poll", "poll": {"question": " Lunch? "}})", q("Lunch?")},
        {R"({"type": "poll"})", q("Опрос")},
        {R"({"type": "checklist", "checklist": {"items": [{"text": "milk"}, {"text": "  "}, "x"]}})", q("milk")},
        {R"({"type": "checklist", "checklist": {"title": " Shop ", "items": [{"text": "milk "}, {"text": "eggs"}]}})",
         q("Shop milk eggs")},
        {R"({"type": "checklist", "checklist": "x"})", q("Список")},
        {R"({"type": "file", "fileName": " report.pdf ", "content": " see this "})", q("report.pdf see this")},
        {R"({"type": "file", "fileName": "", "content": ""})", std::nullopt},
        {R"({"type": "file"})", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(messageSearchText(j(c.message)), c.expected) << c.message;

    // The fallback names must follow the language at the time of the call, so the same bare poll
    // that gave "Опрос" above now gives "Poll".
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    EXPECT_EQ(messageSearchText(j(R"({"type": "poll"})")), q("Poll"));
    EXPECT_EQ(messageSearchText(j(R"({"type": "checklist"})")), q("List"));
}

TEST_F(SearchTextTest, LinkTokensSkipCodeAndMatchDomains)
{
    // Three addresses are in the text, but the first is inside a code fence and must not count.
    // The other two keep their order, and the target keeps its capitals and the dot after the host
    // as typed.
    const auto links = messageLinkTokens(q("```\nhttps://a.com\n```\nsee https://Docs.EXAMPLE.com./x and [b](http://b.org)"));
    // Fatal, because the lines below index both links.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].target, q("https://Docs.EXAMPLE.com./x"));
    EXPECT_EQ(links[1].text, q("b"));

    // Builds a link token directly, so the domain rule is tested without the markup parser.
    auto link = [](const char *target) { return MessageInlineToken{MessageInlineKind::link, q(target), q(target)}; };
    // The host is compared without regard to case or its final dot, and a subdomain belongs to its
    // domain: "Docs.EXAMPLE.com." counts as docs.example.com, which ends in ".example.com".
    EXPECT_TRUE(linkMatchesDomain(links[0], q("example.com")));
    EXPECT_TRUE(linkMatchesDomain(link("https://example.com"), q("example.com")));
    // Ending in the same letters is not enough: the match must start at a dot or at the start of
    // the host. The next check has the domain at the front of a longer host, which does not match
    // either.
    EXPECT_FALSE(linkMatchesDomain(link("https://badexample.com"), q("example.com")));
    EXPECT_FALSE(linkMatchesDomain(link("https://example.com.evil.org"), q("example.com")));
    // The text equals the domain here, yet a token without a target never matches.
    EXPECT_FALSE(linkMatchesDomain(MessageInlineToken{MessageInlineKind::link, q("x"), std::nullopt}, q("x")));
}

TEST_F(SearchTextTest, BubblePredicates)
{
    // The action is compared trimmed and without case, but as a whole word, so " PIN " passes and
    // "pinned" does not. A systemMeta that is not a map is answered with false.
    EXPECT_TRUE(isPinSystemMessage(j(R"({"systemMeta": {"action": " PIN "}})")));
    EXPECT_TRUE(isPinSystemMessage(j(R"({"systemMeta": {"action": "unpin"}})")));
    EXPECT_FALSE(isPinSystemMessage(j(R"({"systemMeta": {"action": "pinned"}})")));
    EXPECT_FALSE(isPinSystemMessage(j(R"({"systemMeta": "pin"})")));

    // The sys_ prefix alone does not make a group event; the name itself has to be a known one.
    EXPECT_TRUE(isGroupSystemEvent(q("sys_join_link")));
    EXPECT_TRUE(isGroupSystemEvent(q("sys_msg_unpinned")));
    EXPECT_FALSE(isGroupSystemEvent(q("sys_other")));

    // True needs a reader other than the current user. Empty ids and null entries are no readers,
    // while the number 5 counts as one. An empty current user gives false even with "peer" in the
    // list, since nobody's own id can be told apart then.
    struct Case {
        const char *message;
        const char *currentUser;
        bool expected;
    } cases[] = {
        {R"({"readBy": ["me"]})", "me", false},
        {R"({"readBy": ["", {"_id": ""}, null]})", "me", false},
        {R"({"readBy": ["me", 5]})", "me", true},
        {R"({"readBy": [{"id": "peer"}]})", "me", true},
        {R"({"readBy": ["peer"]})", "", false}, // signed out
        {R"({"readBy": "peer"})", "me", false},
        {R"({})", "me", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(messageReadByPeer(j(c.message), q(c.currentUser)), c.expected) << c.message;
}

TEST(HtmlEntities, Decoding)
{
    // Decoding repeats until six passes are done or nothing is left to decode: "&amp;lt;" becomes
    // "&lt;" and then "<". Names are case-sensitive and need their semicolon, while the x of a
    // hexadecimal code may have either case. Codes that are zero, empty or beyond 1114111
    // (U+10FFFF) stay as typed instead of turning into a replacement character.
    struct Case {
        const char *input;
        const char *expected;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&amp;lt;", "<"}, // escaped twice: two passes
        {"&#128512;", "😀"},
        {"&#x1F600;&#X41;", "😀A"},
        {"&quot;&apos;&lt;&gt;&nbsp;", "\"'<>\u00A0"},
        {"&#0;", "&#0;"},
        {"&#1114112;", "&#1114112;"}, // above U+10FFFF
        {"&AMP;", "&AMP;"},
        {"&amp", "&amp"},
        {"&#12345678;", "&#12345678;"},
        {"&#x1234567;", "&#x1234567;"},
        {"&#;&#x;", "&#;&#x;"},
        {"a & b", "a & b"},
        {"&amp;amp;amp;amp;amp;amp;amp;", "&amp;"}, // seven levels: six are decoded
        {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
        {"no entity", "no entity"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeHtmlEntities(q(c.input)), q(c.expected)) << c.input;
}

TEST(AiMessageParser, ActionsAndSummaries)
{
    // Without a summary the counters stay unset, which a caller can tell from a summary that
    // reports 0 files.
    const auto plain = AiMessageParser::parse(q("  hello  "));
    EXPECT_EQ(plain.text, q("hello"));
    EXPECT_TRUE(plain.actions.isEmpty());
    EXPECT_FALSE(plain.filesChanged.has_value());

    // The first word after the fence is the kind and the rest of that line the title, both without
    // outer blanks. Cutting the block out leaves the line break on either side of it, hence
    // "Intro\n\nrest".
    const auto closed = AiMessageParser::parse(q("Intro\n```action_edit  Fix it \n payload\n```\nrest"));
    ASSERT_EQ(closed.actions.size(), 1);
    EXPECT_EQ(closed.actions[0].kind, q("action_edit"));
    EXPECT_EQ(closed.actions[0].title, q("Fix it"));
    EXPECT_EQ(closed.actions[0].payload, q("payload"));
    EXPECT_TRUE(closed.actions[0].closed);
    EXPECT_EQ(closed.text, q("Intro\n\nrest"));

    // A streamed reply cut off inside an action block.
    const auto open = AiMessageParser::parse(q("Text\n```action_run Go\nbody"));
    // The unfinished block still counts as an action, with what has arrived so far as its payload,
    // so its raw fence does not show up in the text.
    ASSERT_EQ(open.actions.size(), 1);
    EXPECT_FALSE(open.actions[0].closed);
    EXPECT_EQ(open.actions[0].payload, q("body"));
    EXPECT_EQ(open.text, q("Text"));

    // The last summary wins: 1, 1 and 0 replace 2, 10 and 3. It is also read without its closing
    // bracket and with a line break between fields, and both summaries leave the text, which keeps
    // the two blanks around the first one.
    const auto summary = AiMessageParser::parse(
        q("Done [DiffSummary files=2 added=10 removed=3] ok [DiffSummary files=1  added=1\nremoved=0"));
    EXPECT_EQ(summary.filesChanged, 1);
    EXPECT_EQ(summary.linesAdded, 1);
    EXPECT_EQ(summary.linesRemoved, 0);
    EXPECT_EQ(summary.text, q("Done  ok"));
}

TEST(AiMessageParser, StreamedTranscript)
{
    // The pieces of the "data:" lines are joined in order, reasoning apart from content, so "Hel"
    // and "lo" make "Hello". Other events, blank lines, a content that is a number, an empty
    // choices list, broken JSON and the closing [DONE] add nothing and must not lose the pieces
    // already read.
    const auto content = AiMessageParser::parse(q(
        "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"think\"}}]}\n"
        "\n"
        "event: ping\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\r\n"
        "data: {\"choices\":[{\"delta\":{\"content\":5}}]}\n"
        "data: {\"choices\":[]}\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"lo\"}}]}\n"
        "data: {broken\n"
        "data: [DONE]\n"));
    EXPECT_EQ(content.reasoning, q("think"));
    EXPECT_EQ(content.text, q("Hello"));
}

TEST(MessageTextPresentation, CachedPerMessageForTwoTexts)
{
    const auto message = Message::make({.id = q("m1"), .chatId = q("c1")});
    // The comparisons of presentations below compare pointers, so they ask for the very same
    // object and not just for equal blocks.
    const auto a = MessageTextPresentation::of(*message, q("# A"));
    ASSERT_EQ(a->blocks.size(), 1);
    EXPECT_EQ(a->blocks[0].kind, MessageMarkupBlockKind::heading);
    EXPECT_EQ(MessageTextPresentation::of(*message, q("# A")), a);

    const auto b = MessageTextPresentation::of(*message, q("B"));
    EXPECT_EQ(MessageTextPresentation::of(*message, q("# A")), a); // the text before an edit is kept
    MessageTextPresentation::of(*message, q("C"));                  // a third text drops the oldest
    EXPECT_EQ(MessageTextPresentation::of(*message, q("C")), MessageTextPresentation::of(*message, q("C")));
    // The text added first goes first, not the one unused for longest: A was asked for just before
    // C came in, yet A is dropped and B stays. B has to be checked before A, because asking for A
    // again adds it anew and pushes B out.
    EXPECT_EQ(MessageTextPresentation::of(*message, q("B")), b);
    EXPECT_NE(MessageTextPresentation::of(*message, q("# A")), a);

    // A changed message is a new record with a cache of its own.
    const auto edited = message->copyWith({.content = q("C")});
    EXPECT_NE(MessageTextPresentation::of(*edited, q("# A")), a);
}

} // namespace

TEST(SearchText, WebLinkQueriesNameOnlyAHost)
{
    const struct {
        const char *query;
        const char *host; // "" = none
    } cases[] = {
        {"Example.COM/Some/Path", "example.com"},
        {"  https://www.example.com/a?b=1 ", "www.example.com"},
        {"http://sub.example.org.", "sub.example.org"},
        {"xn--80ak6aa92e.xn--p1ai", "xn--80ak6aa92e.xn--p1ai"},
        {"example", ""},
        {"example.c", ""},
        {"example.com and more", ""},
        {"ftp://example.com", ""},
        {"user@example.com", ""},
        {"https://user:pw@example.com", ""},
        {"-bad.example.com", ""},
        {"1.2.3.4", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        const std::optional<QString> host = normalizeWebLink(QString::fromUtf8(c.query));
        // A null QString equals an empty one in Qt, so a missing host matches the rows with "".
        EXPECT_EQ(host.value_or(QString()), QString::fromUtf8(c.host)) << c.query;
    }
}
