/*
 * Checks the message markup parser, its plain-text and spoiler helpers, the sticker pack link
 * reader and the site link builder, mostly with tables of input and expected output. Block and
 * inline rows go through describeBlocks or describeTokens, which flatten the parser's result into
 * short strings, so a whole parse compares as one QStringList and a missing, extra or misplaced
 * item fails the row. The other tests compare returned values directly. The link tests build their
 * input from siteWebHost(), so they follow whatever host it returns. The tests share no state and
 * can run in any order.
 */
#include "model_test_support.h"
#include "config/site_hosts.h"
#include "config/media_urls.h"
#include "models/message_markup.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {


// "kind(level|prefix|language):text", one string per block, for tables.
QString describe(const MessageMarkupBlock &block)
{
    // Indexed by the enumerator's integer value, so the names must keep the order of
    // MessageMarkupBlockKind. A kind inserted in the middle would shift the labels, and one added
    // at the end without a name here would read past the array.
    static const char *const kinds[] = {"p", "h", "quote", "ul", "ol", "code", "spacer"};
    QString out = QLatin1String(kinds[static_cast<int>(block.kind)]);
    // Zero means the block has no level, so a paragraph prints "p" while "# Title" prints "h1".
    if (block.level)
        out += QString::number(block.level);
    if (block.prefix)
        out += u'(' + *block.prefix + u')';
    if (block.language)
        out += u'[' + *block.language + u']';
    // A spacer carries no text and prints as the bare word. Other kinds print the colon even when
    // the text is empty, so a lone ">" gives "quote:".
    if (block.kind != MessageMarkupBlockKind::spacer)
        out += u':' + block.text;
    return out;
}

QStringList describeBlocks(const QString &text)
{
    QStringList out;
    for (const auto &block : MessageMarkup::parseBlocks(text))
        out << describe(block);
    return out;
}

// "kind:text" or "kind:text->target".
QStringList describeTokens(const QString &text)
{
    // Same rule as the table in describe: the order must match the token kind's enumerators,
    // because the value is used as the index.
    static const char *const kinds[] = {"text",   "bold", "italic",  "boldItalic", "strike", "code",
                                        "spoiler", "link", "mention", "command",    "story"};
    QStringList out;
    for (const auto &token : MessageMarkup::tokenizeInline(text)) {
        QString item = QLatin1String(kinds[static_cast<int>(token.kind)]) + u':' + token.text;
        if (token.target)
            item += QLatin1String("->") + *token.target;
        out << item;
    }
    return out;
}

using velmina::testing::list;

TEST(MessageMarkup, NormalizeText)
{
    struct Case {
        const char *input;
        const char *expected;
    } cases[] = {
        {"e\u0301\u0301\u0301", "e\u0301"},           // a stack of marks keeps the first
        {"\u0301a", "a"},                             // no character before the mark
        {"a \u0301b", "a b"},                         // after a space
        {"a\n\u0301b", "a\nb"},                       // after a line break
        {"a\u200Bb\u00ADc", "abc"},                   // zero-width space, soft hyphen
        {"a\tb", "a b"},                              // tab
        {"a\u2028b\u2029c", "a\nb\nc"},               // line and paragraph separators
        {"👨\u200D👩\u200D👧", "👨\u200D👩\u200D👧"}, // joiners between emoji stay
        {"a\u202Eb\u2066c\uFEFF", "abc"},             // bidi controls and BOM
        {"x\xF3\xA0\x80\x81y", "xy"},                 // a tag character (two UTF-16 units)
        {"a\r\nb\x01", "a\r\nb"},                     // line breaks stay, controls go
        {"e\uFE0F\u0301", "e\uFE0F\u0301"},           // a variation selector keeps the state
        {"", ""},
    };
    // The rows share one expectation, so the input is streamed to tell which row failed. EXPECT
    // rather than ASSERT lets the remaining rows run after a failure.
    for (const auto &c : cases)
        EXPECT_EQ(MessageMarkup::normalizeText(q(c.input)), q(c.expected)) << c.input;
}

// Blank lines between blocks collapse into one spacer, and those at either end vanish. Up to six
// "#" make a heading, but only at the very start of the line, while a quote mark may be indented.
// "1)" is rewritten to the prefix "1.", yet "007." keeps its zeros. An unclosed fence runs to the
// end of the text, blank lines included, and a code line keeps its indentation although the
// language name is trimmed.
TEST(MessageMarkup, Blocks)
{
    // The initializer_list does not own its strings' array. That array lives as long as `cases`
    // because the rows are brace-initialised in place, so a Case must not be copied to somewhere
    // that outlives the table.
    struct Case {
        const char *input;
        std::initializer_list<const char *> expected;
    } cases[] = {
        {"# Title", {"h1:Title"}},
        {" # Title", {"p:# Title"}},
        {"####### x", {"p:####### x"}},
        {"###### six", {"h6:six"}},
        {"#Title", {"p:#Title"}},
        // List continuation: an indented line joins the item; a blank line ends it.
        {"- a\n  b", {"ul(•):a\nb"}},
        {"- a\n\n  b", {"ul(•):a", "spacer", "p:b"}},
        {"1. a\n\tb\n c", {"ol(1.):a\nb\nc"}},
        {"1) x", {"ol(1.):x"}},
        {"007. x", {"ol(007.):x"}},
        {"* x", {"ul(•):x"}},
        {"+ x", {"ul(•):x"}},
        {"• x", {"ul(•):x"}},
        {"*x*", {"p:*x*"}},
        {"-x", {"p:-x"}},
        {">", {"quote:"}},
        {">> x", {"quote:> x"}},
        {"  > x", {"quote:x"}},
        {"a\n\n\n\nb", {"p:a", "spacer", "p:b"}},
        {"\n \na\n\n", {"p:a"}},
        {"   para  ", {"p:para  "}},
        {"a\r\nb\rc", {"p:a", "p:b", "p:c"}},
        // Fences.
        {"```js\n**b**\n```", {"code[js]:**b**"}},
        {"```\nx\n``` trailing", {"code:x"}},
        {"```\nx\n\ny", {"code:x\n\ny"}},
        {"```\n```", {"code:"}},
        {"  ```  py  \n  x", {"code[py]:  x"}},
        {"````\nx", {"p:````", "p:x"}},
        {"a\n```\n# not a heading\n```\nb", {"p:a", "code:# not a heading", "p:b"}},
        {"", {}},
        {" \n\t", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeBlocks(q(c.input)), list(c.expected)) << c.input;
}

// Emphasis needs something other than blanks inside: "** a**" is bold with its leading space kept,
// but "** **" stays text. A story path also starts with a slash and a word, so it has to win over
// the command form. It needs the full 24 hex digits, in either case, and "/story/0123" behind a
// host is therefore an ordinary link.
TEST(MessageMarkup, InlineTokens)
{
    struct Case {
        const char *input;
        std::initializer_list<const char *> expected;
    } cases[] = {
        {"**w**", {"bold:w"}},
        {"*w*", {"bold:w"}}, // a single asterisk is bold, not italic
        {"_w_", {"italic:w"}},
        {"***w***", {"boldItalic:w"}},
        {"___w___", {"boldItalic:w"}},
        {"__w__", {"bold:w"}},
        {"~~w~~", {"strike:w"}},
        {"`w`", {"code:w"}},
        {"||w||", {"spoiler:w"}},
        {"snake_case_name", {"text:snake", "italic:case", "text:name"}},
        {"****", {"text:****"}},
        {"**a*b**", {"bold:a*b"}},
        {"** a**", {"bold: a"}},
        {"** **", {"text:** **"}},
        {"a**b**c", {"text:a", "bold:b", "text:c"}},
        {"**@ann /cmd**", {"bold:@ann /cmd"}}, // nothing is parsed inside emphasis
        {"\\*x*", {"text:*x*"}},
        {"x\\", {"text:x\\"}},
        // Links with a label.
        {"[label](https://e.com/a)", {"link:label->https://e.com/a"}},
        {"[label]( http://e.com )!", {"link:label->http://e.com", "text:!"}},
        {"[label](ftp://e.com)", {"text:[label](ftp://e.com)"}},
        {"[](x)", {"text:[](x)"}},
        {"[a](  )", {"text:[a](  )"}},
        // Addresses: trailing punctuation stays out of the link.
        {"see https://e.com.", {"text:see ", "link:https://e.com->https://e.com", "text:."}},
        {"https://e.com/?q=1!?", {"link:https://e.com/?q=1->https://e.com/?q=1", "text:!?"}},
        {"(https://e.com)", {"text:(", "link:https://e.com)->https://e.com)"}},
        {"HTTP://E.COM x", {"link:HTTP://E.COM->HTTP://E.COM", "text: x"}},
        {"xhttps://e.com", {"text:xhttps://e.com"}},
        // Mentions and commands only at a word start.
        {"@ann.", {"mention:@ann.->ann."}},
        {"a@ann", {"text:a@ann"}},
        {"hi @b_c-d!", {"text:hi ", "mention:@b_c-d->b_c-d", "text:!"}},
        {"/start now", {"command:/start->/start", "text: now"}},
        {"/старт_1", {"command:/старт_1->/старт_1"}},
        {"x/cmd", {"text:x/cmd"}},
        {"@", {"text:@"}},
        // Stories, with or without scheme and host.
        {"/story/0123456789abcdef01234567", {"story:/story/0123456789abcdef01234567->0123456789abcdef01234567"}},
        {"https://h.ru/STORY/0123456789ABCDEF01234567 x",
         {"story:https://h.ru/STORY/0123456789ABCDEF01234567->0123456789ABCDEF01234567", "text: x"}},
        {"https://h.ru/story/0123", {"link:https://h.ru/story/0123->https://h.ru/story/0123"}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeTokens(q(c.input)), list(c.expected)) << c.input;
}

// Text with no markup hint character is returned as it came, so "- a" keeps its dash. Once some
// other line holds a hint, as in "# H\n- a\n1. b", the text goes through the blocks and the dash
// comes out as "•". Spacers leave no empty line there: three line breaks after the quote become
// one.
TEST(MessageMarkup, PlainText)
{
    struct Case {
        const char *input;
        const char *expected;
    } cases[] = {
        {"- a\n1. b\nplain", "- a\n1. b\nplain"}, // no hint character: unchanged
        {"**w** [l](https://e.com)", "w l"},
        {"# H\n- a\n1. b", "H\n• a\n1. b"},
        {"```\nx *y*\nz\n```", "x *y*\nz"},
        {"> quoted _it_\n\n\nnext", "quoted it\nnext"},
        {"**   **\nx", "**   **\nx"},
        {"- ", "- "},
        {"*\n", "*"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageMarkup::plainText(q(c.input)), q(c.expected)) << c.input;

    // The number lives in the block's prefix and not in its text, so the helper has to put "1."
    // back in front of the text after removing the asterisks.
    const auto blocks = MessageMarkup::parseBlocks(q("1. **x**"));
    // Stops the test here when the count is wrong, since the next line indexes the first block.
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(markupBlockPlainText(blocks[0]), q("1. x"));
}

// The mask follows the trimmed length within limits: two characters still give three blocks, five
// give five, and sixteen give twelve, so very short and long spoilers do not show their length.
// Bars cannot be part of the hidden text, which is why "|||a||" leaves its first bar in place and
// "||||" is unchanged.
TEST(MessageMarkup, MaskSpoilers)
{
    struct Case {
        const char *input;
        const char *expected;
    } cases[] = {
        {"||ab||", "▒▒▒"},
        {"||0123456789abcdef||", "▒▒▒▒▒▒▒▒▒▒▒▒"},
        {"||a b c||", "▒▒▒▒▒"},
        {"||  ab  ||", "▒▒▒"},
        {"||||", "||||"},
        {"|||a||", "|▒▒▒"},
        {"||a\nb||", "▒▒▒"},
        {"x ||a|| y ||bbbb||.", "x ▒▒▒ y ▒▒▒▒."},
        {"||a", "||a"},
        {"no spoiler", "no spoiler"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageMarkup::maskSpoilers(q(c.input)), q(c.expected)) << c.input;
}

TEST(MessageMarkup, StickerPackLinks)
{
    const QString host = siteWebHost();
    const QString code43 = QStringLiteral("Abc_-0123456789abcdefghijABCDEFGHIJxyzXYZ12");
    // Guards the table below: with a literal of another length, the rows expecting std::nullopt
    // would pass for the wrong reason. The row that appends "x" makes it 44 characters and must be
    // refused.
    ASSERT_EQ(code43.size(), 43);
    const QString publicCode = QStringLiteral("public.0123456789abcdef01234567");
    struct Case {
        QString link;
        std::optional<QString> expected;
    } cases[] = {
        {"https://" + host + "/?stickerPack=" + code43, code43},
        {"  https://www." + host.toUpper() + "/?x=1&stickerPack=" + publicCode + "  ", publicCode},
        {"https://" + host + "/?stickerPack=" + publicCode.toUpper(), std::nullopt},
        {"https://" + host + "/?stickerPack=public.0123456789ABCDEF01234567", std::nullopt},
        {"http://" + host + "/?stickerPack=" + code43, std::nullopt},
        {"https://" + host + "/packs?stickerPack=" + code43, std::nullopt},
        {"https://" + host + "?stickerPack=" + code43, std::nullopt},
        {"https://evil" + host + "/?stickerPack=" + code43, std::nullopt},
        {"https://" + host + ":8443/?stickerPack=" + code43, std::nullopt},
        {"https://u@" + host + "/?stickerPack=" + code43, std::nullopt},
        {"https://" + host + "/?stickerPack=" + code43 + "x", std::nullopt},
        {"not a link", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stickerPackCodeFromLink(c.link), c.expected) << c.link.toStdString();
}

TEST(SiteHosts, LinksStayOnTheWebHost)
{
    const QString host = siteWebHost();
    EXPECT_TRUE(isSiteHost(host));
    EXPECT_TRUE(isSiteHost("WWW." + host));
    EXPECT_FALSE(isSiteHost("evil" + host));
    EXPECT_FALSE(isSiteHost("www.evil" + host));
    // In the second call the slash in "/profile/a?b#c" still separates segments, while "?" and "#"
    // turn into %3F and %23. The plus sign must become %2B, because form decoding reads a bare one
    // as a space. FullyEncoded is needed to see these escapes, as the default string form may
    // decode some of them.
    EXPECT_EQ(siteUri(QStringLiteral("/internet-consent")).toString(), "https://" + host + "/internet-consent");
    // Segments and query values are encoded: no text adds a path, query or fragment.
    EXPECT_EQ(siteUri(QStringLiteral("/profile/a?b#c"), QueryItems{{QStringLiteral("k"), QStringLiteral("x&y=z+1")}})
                  .toString(QUrl::FullyEncoded),
              "https://" + host + "/profile/a%3Fb%23c?k=x%26y%3Dz%2B1");
}

} // namespace
