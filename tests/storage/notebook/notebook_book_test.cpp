/*
 * Runs the notebook's decoder, encoder and asset-name rules on values held in memory, with no
 * store or disk involved. Small builders produce a valid entry, stroke, drawing or book, and a
 * refusal case usually starts from such a value and spoils one part of it, so the message that
 * comes back can be tied to that part. The case table turns its books into bytes, decodes them for
 * one fixed owner and compares the outcome with the expected text. The remaining tests take
 * entries through put, encode, decode and remove, and probe the limits of extensions and keys.
 */
#include "storage/notebook/notebook_book.h"
#include "utils/storage_errors.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velmina;

namespace {

// Both the default owner written by book() and the owner passed to the decoder, so a book matches
// unless a case overrides it.
const QString kOwner = notebookOwner(QStringLiteral("u1"));
// A bare key of 36 lower-case characters without an extension; cases append an ending to it.
const char *kKey = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The parent key is present even at the top level, where it holds null; leaving the key out is a
// fault of its own. The text "hello" is five units long, and the bounds of the mark cases are
// counted against it.
Json note(const std::string &id, Json parent = nullptr)
{
    return Json{{"id", id},       {"parent", parent}, {"folder", false},      {"title", "t"},
                {"text", "hello"}, {"marks", Json::array()}, {"assets", Json::array()}, {"updated", 1}};
}

// The defaults and the points at 0.5, 0.5 lie inside the accepted ranges, so a case that changes
// one argument breaks at most that rule.
Json stroke(std::size_t points, Json color = 0xFF000000u, Json width = 2)
{
    Json line = Json::array();
    for (std::size_t i = 0; i < points; ++i)
        line.push_back(Json::array({0.5, 0.5}));
    return Json{{"color", color}, {"width", width}, {"points", line}};
}

// A note with one drawing made of `strokes`.
Json drawn(Json strokes, bool image = true)
{
    Json entry = note("d");
    entry["assets"].push_back(Json{{"key", kKey}, {"name", "Рисунок"}, {"image", image}, {"drawing", strokes}});
    return entry;
}

// The total number of points is count times pointsEach: 400 strokes of 30 give 12,000.
Json strokes(std::size_t count, std::size_t pointsEach)
{
    Json all = Json::array();
    for (std::size_t i = 0; i < count; ++i)
        all.push_back(stroke(pointsEach));
    return all;
}

// Owner and version are parameters so that a case can spoil the header while the entries stay
// valid.
Json book(Json entries, Json owner = toStd(kOwner), Json version = 1)
{
    return Json{{"version", version}, {"owner", owner}, {"entries", entries}};
}

// Works on its own copy, so a shared value such as `mark` can be varied by several cases without
// one affecting the next. A key that is absent gets added, one that is present gets replaced.
Json with(Json entry, const std::string &key, Json value)
{
    entry[key] = std::move(value);
    return entry;
}

// Carries both flags a valid template needs, has no parent or assets and is no folder; the
// template cases change one of these at a time.
Json templateNote() { return with(with(note("t1"), "template", true), "hidden", true); }

struct Case {
    const char *what;
    // A JSON string here stands for raw input text; any other value is serialised first.
    Json book;
    // Empty when decoding must succeed, otherwise the exact message expected.
    std::optional<const char *> error;
};

// Several rules share a message, so a match shows which group of rules refused the book, not which
// single rule. Neighbouring cases sit on both sides of a limit to pin it exactly.
TEST(NotebookBook, DecodingRefusesAtTheFirstRuleBrokenInTheirOrder)
{
    // The end is exclusive: 0 to 5 covers all of "hello" and is accepted, 6 runs past it, and an
    // end of 0 makes the mark empty and is refused.
    const Json mark = Json{{"s", 0}, {"e", 5}, {"k", "bold"}, {"v", 1}};
    // The drawing limits are tested apart. 401 strokes of one point stay far below the point
    // limit, so the stroke count is what refuses them. Replacing one of 400 strokes of 30 points
    // by one of 31 gives 12,001 points while the stroke count stays allowed. Likewise the template
    // with a parent comes with that parent in the book, so a missing folder can't be the cause.
    const Case cases[] = {
        {"a valid book", book(Json::array({note("a"), note("b", "a")})), std::nullopt},
        {"not JSON at all", Json("{"), "Архив другого аккаунта или формата"},
        {"another owner", book(Json::array(), toStd(notebookOwner(QStringLiteral("u2")))),
         "Архив другого аккаунта или формата"},
        {"version 2", book(Json::array(), toStd(kOwner), 2), "Архив другого аккаунта или формата"},
        {"a repeated id", book(Json::array({note("a"), note("a")})), "Повреждена запись"},
        {"an updated time as text", book(Json::array({with(note("a"), "updated", "1")})), "Повреждена запись"},
        {"no parent key", book(Json::array({[] { Json e = note("a"); e.erase("parent"); return e; }()})),
         "Повреждена запись"},
        {"an asset key leaving the folder",
         book(Json::array({with(note("a"), "assets",
                                Json::array({Json{{"key", "../x"}, {"name", "x"}, {"image", false}}}))})),
         "Повреждено вложение"},
        {"an upper-case extension",
         book(Json::array({with(note("a"), "assets",
                                Json::array({Json{{"key", std::string(kKey) + ".JPG"}, {"name", "x"}, {"image", true}}}))})),
         "Повреждено вложение"},
        {"400 strokes and 12,000 points", book(Json::array({drawn(strokes(400, 30))})), std::nullopt},
        {"401 strokes", book(Json::array({drawn(strokes(401, 1))})), "Повреждён рисунок"},
        {"12,001 points", book(Json::array({drawn([] { Json s = strokes(400, 30); s[0] = stroke(31); return s; }())})),
         "Повреждён рисунок"},
        {"widths 1 and 16", book(Json::array({drawn(Json::array({stroke(1, 0, 1), stroke(1, 0, 16)}))})), std::nullopt},
        {"width 0.5", book(Json::array({drawn(Json::array({stroke(1, 0, 0.5)}))})), "Повреждён рисунок"},
        {"width 16.5", book(Json::array({drawn(Json::array({stroke(1, 0, 16.5)}))})), "Повреждён рисунок"},
        {"colour 2^32 - 1", book(Json::array({drawn(Json::array({stroke(1, 4294967295u)}))})), std::nullopt},
        {"colour 2^32", book(Json::array({drawn(Json::array({stroke(1, 4294967296u)}))})), "Повреждён рисунок"},
        {"colour -1", book(Json::array({drawn(Json::array({stroke(1, -1)}))})), "Повреждён рисунок"},
        {"point [0, 1]",
         book(Json::array({drawn(Json::array({with(stroke(1), "points", Json::array({Json::array({0, 1})}))}))})),
         std::nullopt},
        {"point [1.0001, 0]",
         book(Json::array({drawn(Json::array({with(stroke(1), "points", Json::array({Json::array({1.0001, 0})}))}))})),
         "Повреждён рисунок"},
        {"a point of three numbers",
         book(Json::array({drawn(Json::array({with(stroke(1), "points", Json::array({Json::array({0, 0, 0})}))}))})),
         "Повреждён рисунок"},
        {"a drawing that is no image", book(Json::array({drawn(strokes(1, 1), false)})), "Повреждён рисунок"},
        {"markdown as text", book(Json::array({with(note("a"), "markdown", "yes")})), "Повреждены параметры заметки"},
        {"a template", book(Json::array({templateNote()})), std::nullopt},
        {"a template with a parent", book(Json::array({note("f"), with(templateNote(), "parent", "f")})),
         "Повреждены параметры заметки"},
        {"a template with assets",
         book(Json::array({with(templateNote(), "assets",
                                Json::array({Json{{"key", kKey}, {"name", "x"}, {"image", false}}}))})),
         "Повреждены параметры заметки"},
        {"a template folder", book(Json::array({with(templateNote(), "folder", true)})), "Повреждены параметры заметки"},
        {"a template not hidden", book(Json::array({with(templateNote(), "hidden", false)})),
         "Повреждены параметры заметки"},
        {"a mark with e = s", book(Json::array({with(note("a"), "marks", Json::array({with(mark, "e", 0)}))})),
         "Повреждено выделение"},
        {"a mark with e = length", book(Json::array({with(note("a"), "marks", Json::array({mark}))})), std::nullopt},
        {"a mark past the text", book(Json::array({with(note("a"), "marks", Json::array({with(mark, "e", 6)}))})),
         "Повреждено выделение"},
        // Offsets are UTF-16 units: "😀" is two of them.
        {"a mark over a surrogate pair",
         book(Json::array({with(with(note("a"), "text", "😀"), "marks", Json::array({with(mark, "e", 2)}))})),
         std::nullopt},
        {"a missing parent", book(Json::array({note("a", "gone")})), "Поврежденная структура папок"},
        {"mutual parents", book(Json::array({note("a", "b"), note("b", "a")})), "Поврежденная структура папок"},
        // The entries are checked one by one before the tree: a damaged second
        // entry is named even though the first one's parent is missing.
        {"a record fault before a tree fault", book(Json::array({note("a", "gone"), with(note("b"), "title", 1)})),
         "Повреждена запись"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Dumping the string "{" would add quotes and yield valid JSON, so string cases go in as
        // they are and really reach the decoder as broken text.
        const QByteArray text =
            c.book.is_string() ? QByteArray::fromStdString(c.book.get<std::string>()) : QByteArray::fromStdString(c.book.dump());
        try {
            const NotebookEntries entries = decodeNotebookBook(text, kOwner);
            // Reached only when decoding didn't throw, so a case that names an error fails here.
            EXPECT_FALSE(c.error.has_value()) << "accepted";
        } catch (const FormatError &error) {
            // Must come before the message is compared, as that dereferences the optional. An
            // exception of another type isn't caught and fails the test.
            ASSERT_TRUE(c.error.has_value()) << error.message().toStdString();
            EXPECT_EQ(error.message(), QString::fromUtf8(*c.error));
        }
    }
}

TEST(NotebookBook, EncodingKeepsTheOrderAndReadsBackTheSame)
{
    NotebookEntries entries;
    entries.put(note("b"));
    entries.put(note("a", "b"));
    // Putting an id that is already there keeps its position, so the order remains b, a and the
    // size remains 2.
    entries.put(with(note("b"), "title", "changed")); // replaced in its place
    ASSERT_EQ(entries.size(), 2u);
    const QByteArray text = encodeNotebookBook(entries, kOwner);
    // Compares raw bytes, so the order of the header keys and the absence of spaces are part of
    // what is checked.
    EXPECT_TRUE(text.startsWith(R"({"version":1,"owner":")")) << text.toStdString();
    const NotebookEntries back = decodeNotebookBook(text, kOwner);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ((*back.values()[0])["title"], "changed");
    EXPECT_EQ((*back.values()[1])["id"], "a");
    // Takes out the first of two entries, so "a" moves from position 1 to 0 and must still be
    // found by its id. Its parent still names "b"; removal at this level doesn't mend the tree.
    entries.remove(QStringLiteral("b"));
    EXPECT_EQ(entries.find(std::string("a"))->at("id"), "a");
    EXPECT_EQ(entries.size(), 1u);
}

// The ending starts at the last dot, is lower-cased and is dropped when it doesn't qualify:
// "archive.tar.gz" gives ".gz", while eleven letters or non-Latin ones give nothing.
TEST(NotebookBook, AssetExtensionsAndKeys)
{
    const struct {
        const char *name;
        const char *extension;
    } names[] = {{"Photo.JPG", ".jpg"},          {"archive.tar.gz", ".gz"}, {"README", ""},
                 {"movie.abcdefghijk", ""}, {"notes.ёж", ""},          {"x.mp4", ".mp4"}};
    for (const auto &n : names)
        EXPECT_EQ(notebookAssetExtension(QString::fromUtf8(n.name)), QString::fromUtf8(n.extension)) << n.name;
    EXPECT_TRUE(isNotebookAssetKey(kKey));
    // Ten characters after the dot is the longest ending a key may have; eleven, or a dot with
    // nothing behind it, is refused.
    EXPECT_TRUE(isNotebookAssetKey(std::string(kKey) + ".abcdefghij"));
    EXPECT_FALSE(isNotebookAssetKey(std::string(kKey) + ".abcdefghijk"));
    EXPECT_FALSE(isNotebookAssetKey(std::string(kKey) + "."));
    EXPECT_FALSE(isNotebookAssetKey("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(newNotebookId().size(), 36);
    // A fresh id has to be usable as an asset key without an extension.
    EXPECT_TRUE(isNotebookAssetKey(newNotebookId().toStdString()));
}

} // namespace
