/*
 * Drives a NoteTextController through whole-value edits, style toggles and range replacements,
 * then compares the runs it stores and the format pieces it hands to the text layout. Runs go in
 * and come out as JSON, with half-open bounds counted in characters of the whole text. The edit
 * helpers work in two steps: one setValue places the selection on unchanged text, the next carries
 * the changed text with the caret after it. That order matters, since the selection tells the
 * controller where an edit took place when the texts alone could be read in more than one way.
 */
#include "ui/composer/note_text_controller.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

// Keys are written in the order s, e, k, v. Tests compare whole objects with what this builds, so
// a changed key or default here changes what they expect.
Json run(int s, int e, const char *k = "bold", qint64 v = 1)
{
    Json r = Json::object();
    r["s"] = s;
    r["e"] = e;
    r["k"] = k;
    r["v"] = v;
    return r;
}

// Bounds come out in stored order, unsorted, so a test that uses this also fixes the order of the
// runs.
std::vector<std::pair<int, int>> spans(const NoteTextController &c)
{
    std::vector<std::pair<int, int>> out;
    for (const Json &r : c.marks())
        out.emplace_back(r["s"].get<int>(), r["e"].get<int>());
    return out;
}

// Types `typed` at the caret `at` (a collapsed selection there first).
void typeAt(NoteTextController &c, int at, const QString &typed)
{
    // The text is unchanged in this call, so it counts as a caret move. Without it the next call
    // would be read against whatever selection the value had before.
    c.setValue({.text = c.text(), .selection = {at, at}});
    QString next = c.text();
    next.insert(at, typed);
    // The cast keeps the braces legal: in Qt 6 size() is wider than int, and list initialisation
    // refuses the narrowing.
    c.setValue({.text = next, .selection = {at + int(typed.size()), at + int(typed.size())}});
}

// Replaces [start, end) (selected first) by `with`.
void replace(NoteTextController &c, int start, int end, const QString &with)
{
    // An empty `with` makes this a deletion: the caret then ends at `start`.
    c.setValue({.text = c.text(), .selection = {start, end}});
    QString next = c.text();
    next.replace(start, end - start, with);
    c.setValue({.text = next, .selection = {start + int(with.size()), start + int(with.size())}});
}

TEST(NoteTextController, AParagraphsFormatsAreTheWholeTextsCutToIt)
{
    // Overlapping runs of every kind, two highlights over each other, one
    // running across the paragraphs' edges, and a current match.
    const QString text = QStringLiteral("first line here\nsecond one\n\nlast paragraph");
    // The underline over [14, 30) crosses the line breaks at 15, 26 and 27, and the two highlights
    // overlap over [8, 12), so cutting to a paragraph has to keep both the run order and the
    // partial runs.
    NoteTextController note(text, Json::array({run(2, 20), run(5, 9, "italic"), run(14, 30, "underline"),
                                               run(0, 12, "highlight", 0xFFFFEB3B),
                                               run(8, 40, "highlight", 0xFF0D1B6B), run(29, 33)}));
    note.setActiveMatch(NoteTextRange{17, 23});
    const NoteMatchColors match{QColor(0x33, 0x66, 0xFF), QColor(Qt::white)};
    const auto whole = note.formats(match, false);
    // Each character's format, from the whole text's pieces.
    const auto formatAt = [](const QList<QTextLayout::FormatRange> &pieces, int at) {
        for (const QTextLayout::FormatRange &piece : pieces)
            if (at >= piece.start && at < piece.start + piece.length)
                return piece.format;
        return QTextCharFormat();
    };
    // The line breaks sit at 15, 26 and 27, which makes {27, 27} the empty paragraph between two
    // of them. {10, 35} is no paragraph at all: it starts and ends inside lines, to show that a
    // cut may fall anywhere.
    const std::pair<int, int> paragraphs[] = {{0, 15}, {16, 26}, {27, 27}, {28, int(text.size())}, {10, 35}};
    for (const auto &[from, to] : paragraphs) {
        const auto part = note.formats(match, false, from, to);
        int covered = from;
        for (const QTextLayout::FormatRange &piece : part) {
            // Each piece has to start where the one before ended, so a gap or an overlap fails
            // here. Starts count from the beginning of the whole text: the first piece of {16, 26}
            // starts at 16, not 0.
            EXPECT_EQ(piece.start, covered) << from << ".." << to;
            covered += piece.length;
            for (int at = piece.start; at < piece.start + piece.length; ++at)
                EXPECT_EQ(piece.format, formatAt(whole, at)) << at;
        }
        EXPECT_EQ(covered, to) << "the pieces cover the paragraph, nothing more";
    }
}

} // namespace

// The run covers [2, 5). At caret 5 the new letter lands behind it and the run stays as it is; at
// 3 it lands inside and the end moves to 6; at 2 it lands in front and the whole run moves to [3,
// 6). Neither edge takes the typed letter in.
TEST(NoteTextController, TypingAtARunsEdgesAndInsideMovesItAsTheCharactersGo)
{
    struct Case {
        int caret;
        std::pair<int, int> expected;
    } cases[] = {{5, {2, 5}}, {3, {2, 6}}, {2, {3, 6}}};
    for (const Case &c : cases) {
        NoteTextController note(QStringLiteral("0123456789"), Json::array({run(2, 5)}));
        typeAt(note, c.caret, QStringLiteral("x"));
        EXPECT_EQ(spans(note), (std::vector<std::pair<int, int>>{c.expected})) << "caret " << c.caret;
    }
}

TEST(NoteTextController, DeletionsAndReplacementsCutOrDropTheRuns)
{
    // Removing [2, 6) from a run over [4, 8) takes its characters 4 and 5; the other two now begin
    // at 2, which gives [2, 4). Pasting three letters over [3, 4) inside [2, 5) adds two, so the
    // end moves to 7. A run whose characters are all deleted disappears and leaves no empty run
    // behind.
    struct Case {
        const char *name;
        std::pair<int, int> run;
        int start, end;
        QString with;
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        {"inside", {2, 8}, 3, 5, {}, {{2, 6}}},
        {"the whole run", {2, 8}, 1, 9, {}, {}},
        {"over its start", {4, 8}, 2, 6, {}, {{2, 4}}},
        {"a paste inside", {2, 5}, 3, 4, QStringLiteral("abc"), {{2, 7}}},
    };
    for (const Case &c : cases) {
        NoteTextController note(QStringLiteral("0123456789"), Json::array({run(c.run.first, c.run.second)}));
        replace(note, c.start, c.end, c.with);
        EXPECT_EQ(spans(note), c.expected) << c.name;
    }
}

TEST(NoteTextController, AnInsertionIsFoundAtTheCaretEvenBeforeTheSameLetter)
{
    // "aab": typing "a" at 1 is an insertion at 1; a run over [1,2) grows.
    NoteTextController note(QStringLiteral("aab"), Json::array({run(1, 2)}));
    // The result "aaab" is the same whether the letter went in at 0, 1 or 2, so the caret has to
    // decide. Taken at 1, the letter stands before the run and pushes it to [2, 3); taken at 2,
    // the run would have stayed at [1, 2).
    typeAt(note, 1, QStringLiteral("a"));
    EXPECT_EQ(spans(note), (std::vector<std::pair<int, int>>{{2, 3}}));
}

TEST(NoteTextController, AMovedRunKeepsTheKeysItWasStoredWith)
{
    Json stored = run(2, 5);
    // A key the controller has no use for here; it has to survive the move, so runs are to be
    // shifted in place and not rebuilt from the known keys.
    stored["by"] = "anna";
    NoteTextController note(QStringLiteral("0123456789"), Json::array({stored}));
    typeAt(note, 0, QStringLiteral("xx"));
    ASSERT_EQ(note.marks().size(), 1u);
    EXPECT_EQ(note.marks()[0]["s"], 4);
    EXPECT_EQ(note.marks()[0]["by"], "anna");
    // The new run goes to the back of the list, which is where the next line picks it up.
    note.toggleStyle({0, 3}, QStringLiteral("italic"), 1);
    const Json &made = note.marks().back();
    std::vector<std::string> keys;
    for (auto it = made.begin(); it != made.end(); ++it)
        keys.push_back(it.key());
    // This holds the order as well as the set of keys: a map sorted by name would give e, k, s, v.
    EXPECT_EQ(keys, (std::vector<std::string>{"s", "e", "k", "v"}));
}

TEST(NoteTextController, TogglesCutApplyAndClearRuns)
{
    struct Case {
        const char *name;
        Json marks;
        NoteTextRange selection;
        const char *kind;
        qint64 value;
        // With true, a selection fully covered by the kind loses it, while a partly covered one
        // gains it throughout. With false, the value is applied even where the kind is present
        // already.
        bool toggle;
        // Compared as a whole array, so order counts: a split leaves its left part before its
        // right, and a new run follows the cut ones. Clearing [0, 10) leaves the last two
        // characters of the bold run, drops the italic one inside, and keeps the underline that
        // merely touches at 10.
        Json expected;
    } cases[] = {
        {"toggle off a covering run", Json::array({run(0, 10)}), {0, 10}, "bold", 1, true, Json::array()},
        {"toggle a partly bold range on", Json::array({run(0, 4)}), {0, 10}, "bold", 1, true,
         Json::array({run(0, 10)})},
        {"toggle off the middle", Json::array({run(0, 10)}), {3, 6}, "bold", 1, true,
         Json::array({run(0, 3), run(6, 10)})},
        {"another highlight colour", Json::array({run(0, 10, "highlight", 0xFFFF0000)}), {0, 4}, "highlight",
         0xFFFFEB3B, false, Json::array({run(4, 10, "highlight", 0xFFFF0000), run(0, 4, "highlight", 0xFFFFEB3B)})},
        {"clear cuts every kind", Json::array({run(0, 12), run(5, 8, "italic"), run(10, 12, "underline")}),
         {0, 10}, "clear", 0, false, Json::array({run(10, 12), run(10, 12, "underline")})},
    };
    for (const Case &c : cases) {
        NoteTextController note(QStringLiteral("0123456789ab"), c.marks);
        note.toggleStyle(c.selection, QString::fromLatin1(c.kind), c.value, false, c.toggle);
        EXPECT_EQ(note.marks(), c.expected) << c.name;
    }
}

TEST(NoteTextController, ACollapsedOrOutOfRangeSelectionChangesAndNotifiesNothing)
{
    NoteTextController note(QStringLiteral("0123456789"), Json::array({run(0, 4)}));
    int notified = 0;
    QObject::connect(&note, &NoteTextController::changed, [&] { ++notified; });
    // In turn: an empty selection inside the bold run, an end one past the ten characters, and a
    // start before the text. Nothing is clamped to the valid part; the whole request is dropped.
    for (const NoteTextRange &r : {NoteTextRange{3, 3}, NoteTextRange{2, 11}, NoteTextRange{-1, 4}})
        note.toggleStyle(r, QStringLiteral("bold"), 1, false, true);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(note.marks(), Json::array({run(0, 4)}));
}

TEST(NoteTextController, ReplaceAllMovesLaterRunsBackAndPutsTheCaretAfterTheLastReplacement)
{
    // "abcXabcXtail": two matches of 3 replaced by "-"; the run over "tail"
    // moves back by 4.
    NoteTextController note(QStringLiteral("abcXabcXtail"), Json::array({run(8, 12), run(4, 7, "italic")}));
    note.setActiveMatch(NoteTextRange{0, 3});
    // Both ranges are given in offsets of the old text; the caller does not shift the second one
    // for the first replacement.
    ASSERT_TRUE(note.replaceRanges({{0, 3}, {4, 7}}, QStringLiteral("-")));
    EXPECT_EQ(note.text(), QStringLiteral("-X-Xtail"));
    // Each replacement shortens the text by 2, so [8, 12) moves to [4, 8). The italic run lies
    // exactly over the second match and stays with what replaced it: its start moves from 4 to 2,
    // and it is now one character long.
    EXPECT_EQ(note.marks(), Json::array({run(4, 8), run(2, 3, "italic")}));
    EXPECT_EQ(note.value().selection, (NoteTextRange{3, 3}));
    EXPECT_FALSE(note.activeRange());
}

TEST(NoteTextController, DisorderedRangesChangeNothing)
{
    NoteTextController note(QStringLiteral("abcXabcX"), Json::array({run(0, 2)}));
    // In turn: descending order, an overlap at 4, and an end past the eight characters. In the
    // second case {0, 5} would be fine by itself, yet nothing is replaced: the list is taken whole
    // or not at all.
    for (const auto &ranges : {std::vector<NoteTextRange>{{4, 7}, {0, 3}}, std::vector<NoteTextRange>{{0, 5}, {4, 7}},
                               std::vector<NoteTextRange>{{6, 9}}}) {
        EXPECT_FALSE(note.replaceRanges(ranges, QStringLiteral("-")));
        EXPECT_EQ(note.text(), QStringLiteral("abcXabcX"));
        EXPECT_EQ(note.marks(), Json::array({run(0, 2)}));
    }
}

TEST(NoteTextController, OnlyATextChangeClearsTheActiveMatch)
{
    NoteTextController note(QStringLiteral("hello"));
    note.setActiveMatch(NoteTextRange{1, 3});
    // Same text, new caret: the match still points at the same characters, so it stays.
    note.setValue({.text = QStringLiteral("hello"), .selection = {2, 2}});
    EXPECT_TRUE(note.activeRange());
    typeAt(note, 5, QStringLiteral("!"));
    EXPECT_FALSE(note.activeRange());
}

TEST(NoteTextController, FormatsSplitAtEveryBoundaryAndPickTheHighlightsTextColour)
{
    const NoteMatchColors match{QColor(0x33, 0x66, 0xFF), QColor(Qt::white)};
    NoteTextController empty;
    EXPECT_TRUE(empty.formats(match, true).isEmpty());
    NoteTextController plain(QStringLiteral("0123456789"));
    const auto one = plain.formats(match, true);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].length, 10);
    // The property is left unset instead of set to normal, so the layout's own font decides the
    // weight.
    EXPECT_FALSE(one[0].format.hasProperty(QTextFormat::FontWeight));

    NoteTextController note(QStringLiteral("0123456789"), Json::array({run(0, 5), run(3, 8, "italic")}));
    const auto pieces = note.formats(match, false);
    ASSERT_EQ(pieces.size(), 4);
    // These pairs are start and length, unlike the runs' start and end. The edges 0, 3, 5, 8 and
    // 10 give bold, bold with italic, italic, and plain.
    const std::pair<int, int> bounds[] = {{0, 3}, {3, 2}, {5, 3}, {8, 2}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::make_pair(pieces[i].start, pieces[i].length), bounds[i]) << i;
    EXPECT_EQ(pieces[0].format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(pieces[1].format.fontItalic() && pieces[1].format.fontWeight() == QFont::Bold);
    EXPECT_TRUE(pieces[2].format.fontItalic() && !pieces[2].format.hasProperty(QTextFormat::FontWeight));

    struct Colour {
        QRgb highlight;
        QColor text;
    } colours[] = {{0xFFFFEB3B, Qt::black}, {0xFF0D1B6B, Qt::white}};
    for (const Colour &c : colours) {
        NoteTextController lit(QStringLiteral("word"), Json::array({run(0, 4, "highlight", c.highlight)}));
        EXPECT_EQ(lit.formats(match, false)[0].format.foreground().color(), c.text) << QColor(c.highlight).name().toStdString();
        // The match lies over the highlight, and its background wins.
        lit.setActiveMatch(NoteTextRange{0, 4});
        EXPECT_EQ(lit.formats(match, false)[0].format.background().color(), match.background);
    }
    // A value of no opacity (the worst-case notes carry 1 to 4) keeps the
    // text as it was, not white over the page.
    for (const QRgb none : {QRgb(1), QRgb(4), QRgb(0x00FFEB3B)}) {
        NoteTextController clear(QStringLiteral("word"), Json::array({run(0, 4, "highlight", none)}));
        const QTextCharFormat format = clear.formats(match, false)[0].format;
        EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush)) << none;
        EXPECT_FALSE(format.hasProperty(QTextFormat::BackgroundBrush)) << none;
    }

    // An input method composing inside a bold word: bold and underlined.
    NoteTextController composing(QStringLiteral("bold"), Json::array({run(0, 4)}));
    // The composing range [2, 4) splits the bold run, hence the two pieces below: [0, 2) bold and
    // [2, 4) bold with the underline.
    composing.setValue({.text = QStringLiteral("bold"), .selection = {4, 4}, .composing = {2, 4}});
    const auto withComposing = composing.formats(match, true);
    ASSERT_EQ(withComposing.size(), 2);
    EXPECT_TRUE(withComposing[1].format.fontUnderline() && withComposing[1].format.fontWeight() == QFont::Bold);
}
