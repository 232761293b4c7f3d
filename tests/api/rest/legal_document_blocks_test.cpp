// The public documents as blocks of plain text, and their load from the
// site with the app's copy when the site fails.

#include "api_test_support.h"

#include "api/legal_document_blocks.h"
#include "services/legal_document_loader.h"
#include "utils/async.h"
#include "utils/storage_errors.h"

#include <QtCore/QCoreApplication>

#include <stdexcept>

using namespace velmina;
using namespace velmina::testing;

namespace {

// Flattens the blocks into one string, so a single comparison covers their number, order, types
// and texts. Two blocks come out as "label: x / paragraph: x", and an empty list gives an empty
// string, which is what the rows expecting "" rely on. A line feed inside a text is kept and shows
// up in the expected strings as \n.
QString blocksText(const QList<DocumentBlockMap> &blocks)
{
    QStringList lines;
    for (const DocumentBlockMap &block : blocks)
        lines.append(block.value(QStringLiteral("type")) + QStringLiteral(": ") + block.value(QStringLiteral("text")));
    return lines.join(QStringLiteral(" / "));
}

// Puts the fragment into a whole page before parsing, as the parser takes the bytes of a full
// document. The title "t" in the head is in no expected string, so every row also checks that the
// head gives no block.
QString parsed(const QString &body)
{
    return blocksText(parseNativeDocument(
        (QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body>") + body +
         QStringLiteral("</body></html>"))
            .toUtf8()));
}

TEST(LegalDocumentBlocks, TurnsTheBodyIntoTypedPlainTextBlocks)
{
    // Each row is one rule, written as a body fragment and the flattened result. The rows on
    // repeats belong together: a block is dropped only when both type and text equal those of the
    // block just before it. "label: x / paragraph: x" therefore stays whole, and the second
    // paragraph "x" stays when a heading lies between. In the table row the blank cell takes its
    // separator with it, so the second line is "1" and not "1  |  ".
    const struct {
        const char *what;
        const char *body;
        const char *expected;
    } cases[] = {
        {"a line break makes two lines", "<p>a<br>b</p>", "paragraph: a\nb"},
        {"space runs collapse and trim", "<p>  a \t  b&nbsp; </p>", "paragraph: a b"},
        {"a line feed in the source keeps its line", "<p>a\n  b</p>", "paragraph: a\nb"},
        {"a list item holding a paragraph is one item", "<ul><li><p>x</p></li></ul>", "listItem: x"},
        {"a marked division and its paragraph", "<div class=\"upd\"><p>x</p></div>", "label: x / paragraph: x"},
        {"a direct repeat is dropped", "<p>x</p><p>x</p>", "paragraph: x"},
        {"a later repeat stays", "<p>x</p><h2>x</h2><p>x</p>", "paragraph: x / heading: x / paragraph: x"},
        {"pre keeps its indentation", "<pre>  one  \n    two   \n\n</pre>", "code:   one  \n    two"},
        {"an empty cell leaves no separator",
         "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td> </td></tr></table>", "table: A  |  B\n1"},
        {"navigation, footer and the cookie banner are dropped",
         "<nav><p>n</p></nav><footer><p>f</p></footer><div class=\"cookie-banner\"><p>c</p></div><p>kept</p>",
         "paragraph: kept"},
        {"scripts and styles give no text", "<p>a<script>x()</script><style>p{}</style>b</p>", "paragraph: ab"},
        {"the tag decides before the class", "<h2 class=\"section-title\">h</h2><p class=\"upd\">u</p>",
         "heading: h / paragraph: u"},
        {"a marked element that is not a taken tag is a label", "<span class=\"method-name\">GET</span>",
         "label: GET"},
        {"headings by level", "<h1>1</h1><h3>3</h3><h4>4</h4>", "title: 1 / subheading: 3 / subheading: 4"},
        {"empty elements give nothing", "<p> </p><li></li>", ""},
        {"text outside the taken elements is left out", "loose<div>text</div>", ""},
        {"a link is its text only", "<p>see <a href=\"javascript:alert(1)\">the terms</a></p>",
         "paragraph: see the terms"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.body)), QString::fromUtf8(c.expected)) << c.what;
}

TEST(LegalDocumentBlocks, RefusesAnOverSizeDocumentAndReadsMapsBack)
{
    // One byte over the limit is refused by size alone, since spaces hold no markup that could
    // fail. An empty document is no error and gives an empty list.
    EXPECT_THROW(parseNativeDocument(QByteArray(kMaxDocumentBytes + 1, ' ')), FormatError);
    EXPECT_TRUE(parseNativeDocument(QByteArray()).isEmpty());

    // The maps leave out keys on purpose: one has no type and reads back as a paragraph, one has
    // no text and reads back with an empty string.
    const QList<DocumentBlock> blocks = documentBlocksFromMaps(
        {{{QStringLiteral("type"), QStringLiteral("code")}, {QStringLiteral("text"), QStringLiteral("x")}},
         {{QStringLiteral("text"), QStringLiteral("y")}},
         {{QStringLiteral("type"), QStringLiteral("label")}}});
    // The parentheses around the expected list keep its commas from being read as separators
    // between the macro's arguments.
    EXPECT_EQ(blocks, (QList<DocumentBlock>{{DocumentBlockType::code, QStringLiteral("x")},
                                            {DocumentBlockType::paragraph, QStringLiteral("y")},
                                            {DocumentBlockType::label, QString()}}));
    // A type that is present but unknown is refused, unlike a missing one, which falls back to
    // paragraph.
    EXPECT_THROW(DocumentBlock::fromMap({{QStringLiteral("type"), QStringLiteral("image")}}), FormatError);
}

// Runs the loader against the test server with a clock moved by hand and a copy that counts its
// reads. The tests tell which source answered from fromAssets, the text and that count together.
class LegalDocumentFallbackTest : public ApiTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up ends this function too, so the server is not reset
        // when the base was not ready.
        ASSERT_NO_FATAL_FAILURE(ApiTest::SetUp());
        resetServer();
    }

    // Replaces what the server answers for /privacy. The page is taken by value because the path
    // is added to it here. The ASSERT leaves only this helper, so a test goes on after a failed
    // set-up call, with the failure recorded.
    void setPrivacy(Json page)
    {
        page["path"] = "/privacy";
        const auto answer = serverCall("POST", QStringLiteral("/__test/site"), page);
        ASSERT_EQ(answer.status, 200) << dumpJson(answer.body);
    }

    // Builds the loader's view of the site from the test server: its origin goes in front of the
    // path, and its certificate settings are used for the connection. The last argument is the
    // reader of the app's copy, a coroutine that uses this fixture through the captured pointer,
    // so the fixture must outlive the task.
    QCoro::Task<LegalDocumentSource> start(QString path = QStringLiteral("/privacy"))
    {
        LegalDocumentLoader::Site site{.clock = fakeClock,
                                       .address = [this](const QString &p) { return QUrl(origin() + p); },
                                       .ssl = server().sslConfiguration()};
        return LegalDocumentLoader::loadWithFallback(site, std::move(path), [this]() -> QCoro::Task<QString> {
            // Counted before the failure check, so an attempt that throws is counted as well.
            ++copiesRead;
            if (copyFails)
                throw FileSystemError(QStringLiteral("no copy"));
            co_return QStringLiteral("<html><body><p>copy</p></body></html>");
        });
    }

    // Time for the loader passes only when a test advances this clock, so the site limit can be
    // tested to the millisecond without waiting.
    FakeClock fakeClock;
    int copiesRead = 0;
    // When set, reading the copy throws, which leaves the loader with no source at all.
    bool copyFails = false;
};

TEST_F(LegalDocumentFallbackTest, TheSiteAnswersOrTheCopyStandsIn)
{
    // Nothing was set for /privacy, so the server's own page answers. The zero count shows that
    // the copy is read only once the site has failed, not in advance.
    const LegalDocumentSource site = runTask(start());
    EXPECT_FALSE(site.fromAssets);
    EXPECT_TRUE(site.html.contains(QStringLiteral("Политика конфиденциальности")));
    EXPECT_EQ(copiesRead, 0);

    // Answers that arrive but must not be shown. The row with the wrong type carries a usable HTML
    // body, so only its content type can turn it down, and the redirect row shows that a redirect
    // is treated as a failure.
    const struct {
        const char *what;
        Json page;
    } failures[] = {
        {"a redirect", Json{{"status", 302}, {"headers", {{"location", "/about"}}}}},
        {"the wrong type", Json{{"text", "<html><body><p>x</p></body></html>"}, {"contentType", "application/json"}}},
        {"no body", Json{{"text", ""}}},
        {"a server error", Json{{"status", 503}, {"text", "down"}}},
    };
    for (const auto &f : failures) {
        setPrivacy(f.page);
        // The count runs on through all rows, so each row compares with its own starting value:
        // exactly one read of the copy per failed load.
        const int before = copiesRead;
        const LegalDocumentSource source = runTask(start());
        EXPECT_TRUE(source.fromAssets) << f.what;
        EXPECT_EQ(source.html, QStringLiteral("<html><body><p>copy</p></body></html>")) << f.what;
        EXPECT_EQ(copiesRead, before + 1) << f.what;
    }
}

TEST_F(LegalDocumentFallbackTest, AStalledSiteGivesTheCopyAfterEightSeconds)
{
    setPrivacy(Json{{"stall", true}});
    // Shared between the test and the detached coroutine. The shared pointer keeps it alive for
    // the coroutine even when an ASSERT ends the test early.
    struct Outcome {
        std::optional<LegalDocumentSource> source;
    };
    auto outcome = std::make_shared<Outcome>();
    // The lambda captures nothing and takes the task and the pointer as parameters by value.
    // Parameters are moved into the coroutine's frame, while captures would stay in the lambda
    // object and could be gone when the coroutine resumes.
    auto watch = [](QCoro::Task<LegalDocumentSource> task, std::shared_ptr<Outcome> into) -> QCoro::Task<> {
        into->source = co_await std::move(task);
    };
    spawnDetached(watch(start(), outcome));
    // The clock may move only after the request has reached the server and the timer is known to
    // be set. Advanced earlier, the limit would be counted from a later start and the two checks
    // below would test something else.
    ASSERT_TRUE(processEventsUntil([&] { return requestCount(QStringLiteral("GET /privacy")) == 1; }));
    ASSERT_TRUE(fakeClock.hasTimerDueIn(LegalDocumentLoader::kSiteLimit));
    // Stops one millisecond short of the limit and lets pending events run, so a copy handed out
    // too early would show. The last millisecond then has to bring it.
    fakeClock.advance(LegalDocumentLoader::kSiteLimit - std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->source) << "still waiting for the site just before the limit";
    fakeClock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return outcome->source.has_value(); }));
    EXPECT_TRUE(outcome->source->fromAssets);
    EXPECT_EQ(copiesRead, 1);
}

TEST_F(LegalDocumentFallbackTest, OnlyTheFourPagesAndAFailingCopyPropagates)
{
    // None of these is one of the allowed pages, not even /privacy once a query is added. The try
    // block is used instead of EXPECT_THROW because the message, the name of the bad argument, is
    // checked too.
    for (const char *path : {"/apps", "/about/../etc", "", "/privacy?x=1"}) {
        try {
            runTask(start(QString::fromUtf8(path)));
            ADD_FAILURE() << path << " was loaded";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), "path") << path;
        }
    }
    // The refusal comes before any network use: the server never saw the path.
    EXPECT_EQ(requestCount(QStringLiteral("GET /apps")), 0);

    // With both sources failing, the caller gets the copy's error in its own type, not the site's
    // 404.
    setPrivacy(Json{{"status", 404}, {"text", "x"}});
    copyFails = true;
    EXPECT_THROW(runTask(start()), FileSystemError);
}

} // namespace
