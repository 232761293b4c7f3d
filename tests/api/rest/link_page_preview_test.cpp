// Link previews against the test server standing in for a public web host:
// the public address rule (also after redirects), the page and image reads,
// the limits, the 32-entry cache and the three running fetches.

#include "api_test_support.h"

#include "services/link_page_preview.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

using namespace velmina;
using namespace velmina::testing;

namespace {

// A public address that the route below sends to the test server.
const QHostAddress kPublic(QStringLiteral("93.184.216.34"));

// Stores an answer under /site/ and the name. Storing the same name again replaces the earlier
// answer, which the table of limits relies on.
void sitePage(const QString &name, Json page)
{
    page["path"] = toStd(QStringLiteral("/site/") + name);
    const auto answer = serverCall("POST", QStringLiteral("/__test/site"), page);
    EXPECT_EQ(answer.status, 200) << dumpJson(answer.body);
}

// Encodes a real PNG, so the preview code reads true dimensions from its header. The fill is
// needed because a new QImage holds uninitialised memory.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The name is parsed as part of the address, so "page#top" gives the path /site/page with the
// fragment "top". The default host is the one that `names` resolves to a public address.
QUrl site(const QString &name, const QString &host = QStringLiteral("localhost"))
{
    return QUrl(QStringLiteral("https://") + host + QStringLiteral("/site/") + name);
}

// Counts by route pattern, so pages, images, redirects and 404 answers under /site/ all add to it.
int siteRequests()
{
    return requestCount(QStringLiteral("GET /site/:name"));
}

// Splits what the service checks from where it connects: names resolve to the addresses a test
// chooses, and the address rule is applied to those, while every connection ends at the test
// server. Refusals can thus be tested by the absence of a request.
class LinkPreviewTest : public ApiTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ApiTest::SetUp());
        makeService();
    }

    // Names resolve through `names` (a missing name: no address); every
    // checked address goes to the test server.
    void makeService()
    {
        // Building a new service also empties the cache. A test that changes `names` needs this,
        // or an address loaded before would be answered from its kept result without a new lookup.
        PreviewNetwork network;
        // Answers at once, inside the call. `names` is read at that moment, so the map may be
        // changed after the service was built. An unknown host gives an empty list.
        network.resolve = [this](const QString &host, QObject *, std::function<void(QList<QHostAddress>)> done) {
            lookups << host;
            done(names.value(host));
        };
        // The address and port asked for are ignored. The rule has already seen the resolved
        // address by then, so a public address passes the check and still leads to the local
        // server.
        network.route = [](const QHostAddress &, quint16) {
            return std::pair<QHostAddress, quint16>(QHostAddress::LocalHost, TestServer::instance().port());
        };
        network.ssl = server().sslConfiguration();
        service = std::make_unique<LinkPagePreviewService>(clock, network);
    }

    // Goes through the cache; tests that read one address with changing answers call fetch
    // instead.
    std::optional<LinkPagePreview> load(const QUrl &uri) { return run(service->load(uri)); }

    // Declared before the service, so it is destroyed after it, and the resolve callback never
    // meets a dead map.
    QHash<QString, QList<QHostAddress>> names{{QStringLiteral("localhost"), {kPublic}}};
    QStringList lookups;
    std::unique_ptr<LinkPagePreviewService> service;
};

TEST(LinkPagePreviewRules, WhatIsFetchable)
{
    // Only https on the default port may be fetched, and writing out ":443" or an upper-case
    // scheme changes nothing. The refused addresses each break one rule: a query, another port, a
    // user name with password, plain http, no host.
    EXPECT_TRUE(LinkPagePreview::isFetchable(QUrl(QStringLiteral("https://news.example/a/b"))));
    EXPECT_TRUE(LinkPagePreview::isFetchable(QUrl(QStringLiteral("HTTPS://news.example:443/"))));
    for (const char *refused : {"https://news.example/a?b=1", "https://news.example:8443/", "https://u:p@news.example/",
                                "http://news.example/", "https:///path"})
        EXPECT_FALSE(LinkPagePreview::isFetchable(QUrl(QString::fromLatin1(refused)))) << refused;
    // Recognising a web link is wider than fetching it: http and a query are accepted here, while
    // another scheme or a user name is still refused.
    EXPECT_TRUE(LinkPagePreview::parseWebUrl(QStringLiteral("http://news.example/x?y")).has_value());
    EXPECT_FALSE(LinkPagePreview::parseWebUrl(QStringLiteral("ftp://news.example/")).has_value());
    EXPECT_FALSE(LinkPagePreview::parseWebUrl(QStringLiteral("https://user@news.example/")).has_value());
}

TEST(LinkPagePreviewRules, PublicAddressTable)
{
    const struct {
        const char *address;
        bool isPublic;
    } cases[] = {
        {"93.184.216.34", true},   {"100.128.0.1", true},    {"8.8.8.8", true},       {"2a00:1450:4010::65", true},
        {"::ffff:8.8.8.8", true},  {"127.0.0.1", false},     {"10.0.0.1", false},     {"10.0.0.5", false},
        {"169.254.1.1", false},    {"192.168.1.10", false},  {"100.64.0.1", false},   {"172.16.0.1", false},
        {"0.0.0.0", false},        {"224.0.0.1", false},     {"255.255.255.255", false}, {"192.0.2.1", false},
        {"198.18.0.1", false},     {"203.0.113.9", false},   {"::", false},           {"::1", false},
        {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"::127.0.0.1", false}, {"fe80::1", false},
        {"fc00::1", false},        {"fd12::1", false},       {"ff02::1", false},      {"2001:db8::1", false},
        {"64:ff9b::7f00:1", false}, {"2002:7f00:1::", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPublicPreviewAddress(QHostAddress(QString::fromLatin1(c.address))), c.isPublic) << c.address;
}

TEST_F(LinkPreviewTest, ReadsTheTitleAndImageOfAPageOnAPublicHost)
{
    const QByteArray png = pngOf(40, 30);
    // The image goes to the server as base64, since JSON text cannot hold raw bytes.
    sitePage(QStringLiteral("img"), Json{{"contentType", "image/png"}, {"base64", png.toBase64().toStdString()}});
    sitePage(QStringLiteral("page"),
             Json{{"text", "<!doctype html><html><head><title>Запасной</title>"
                           "<meta property=\"og:title\" content=\"  Новости \n дня &amp; ночи \">"
                           "<meta property=\"og:image\" content=\"/site/img#frag\"></head><body></body></html>"},
                  {"chunked", true}});
    // The page offers both titles and the og:title wins, with its line feed and space runs
    // collapsed and &amp; decoded. The image address is relative and is resolved against the page.
    const auto preview = load(site(QStringLiteral("page#top")));
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->title, QStringLiteral("Новости дня & ночи"));
    EXPECT_EQ(preview->imageBytes, png);
    const Json requests = serverRequests(QStringLiteral("GET /site/:name"));
    // Fatal on a wrong count, because the lines below index both entries. The page is asked for
    // first and the image second, each with its own accept header. The host header has no port, as
    // the link uses the default one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(readText(requests[0]["headers"], {"accept"}), QStringLiteral("text/html"));
    EXPECT_EQ(readText(requests[0]["headers"], {"host"}), QStringLiteral("localhost"));
    EXPECT_EQ(readText(requests[1]["headers"], {"accept"}), QStringLiteral("image/*"));

    // The same page (without its fragment) comes from the cache.
    EXPECT_EQ(load(site(QStringLiteral("page")))->title, preview->title);
    // Still the two requests of the first load: the cached entry covers the image as well.
    EXPECT_EQ(siteRequests(), 2);
}

TEST_F(LinkPreviewTest, PrivateAddressesAreRefusedAlsoAfterARedirect)
{
    sitePage(QStringLiteral("page"), Json{{"text", "<html><title>Страница</title></html>"}});
    // Each address is tried in three ways: behind a name, written in the link, and as the target
    // of a redirect from a public page.
    for (const char *address : {"127.0.0.1", "10.0.0.1", "169.254.1.1", "::1", "::ffff:127.0.0.1"}) {
        // A name that resolves there.
        names[QStringLiteral("inside.test")] = {QHostAddress(QString::fromLatin1(address))};
        // The links to inside.test and to the redirect are the same in every round, so a kept
        // failure from the round before would hide the check of the new address.
        makeService();
        EXPECT_FALSE(load(site(QStringLiteral("page"), QStringLiteral("inside.test"))).has_value()) << address;
        // The address written in the link itself.
        const QHostAddress literal(QString::fromLatin1(address));
        const QString host = literal.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + literal.toString() + QLatin1Char(']')
                                                                                  : literal.toString();
        EXPECT_FALSE(load(site(QStringLiteral("page"), host)).has_value()) << address;
        // A public page that redirects there.
        sitePage(QStringLiteral("jump"), Json{{"status", 302}, {"headers", {{"location", toStd(QStringLiteral("https://") + host + QStringLiteral("/site/page"))}}}});
        EXPECT_FALSE(load(site(QStringLiteral("jump"))).has_value()) << address;
        EXPECT_EQ(siteRequests(), 1) << address; // only the redirect itself was fetched
        // Clears the request count so that the next round again expects exactly 1. The stored
        // pages go with it, so the target page is stored anew.
        resetServer();
        sitePage(QStringLiteral("page"), Json{{"text", "<html><title>Страница</title></html>"}});
    }
    // A host with one public address among private ones is reached through it.
    names[QStringLiteral("localhost")] = {QHostAddress(QStringLiteral("192.168.1.10")), kPublic};
    makeService();
    // The private address comes first in the list, so this shows that it is passed over and does
    // not cause the whole host to be refused.
    const auto reached = load(site(QStringLiteral("page")));
    ASSERT_TRUE(reached.has_value());
    EXPECT_EQ(reached->title, QStringLiteral("Страница"));
}

TEST_F(LinkPreviewTest, RedirectsAndLimits)
{
    sitePage(QStringLiteral("page"), Json{{"text", "<title>Цель</title>"}});
    // Three redirects are followed, a fourth is not.
    for (int i = 1; i <= 4; ++i) {
        // Builds a chain: r1 leads to the page, r2 to r1, r3 to r2 and r4 to r3. Starting at r3
        // takes three redirects to reach the page, starting at r4 takes four.
        const QString next = i == 1 ? QStringLiteral("/site/page") : QStringLiteral("/site/r%1").arg(i - 1);
        sitePage(QStringLiteral("r%1").arg(i), Json{{"status", 301}, {"headers", {{"location", toStd(next)}}}});
    }
    EXPECT_EQ(load(site(QStringLiteral("r3")))->title, QStringLiteral("Цель"));
    EXPECT_FALSE(load(site(QStringLiteral("r4"))).has_value());

    // Every row must give no preview at all. 192 KiB is 196608 bytes, so 196609 is one too many,
    // tested with a declared length and again chunked, where the size shows only while reading.
    // Status 203 is refused although it is a success status. In the last row the image address is
    // the page itself, so neither a title nor an image is left.
    const struct {
        const char *what;
        Json page;
    } refused[] = {
        {"a declared length over 192 KiB", Json{{"text", "<title>x</title>"}, {"padTo", 196609}}},
        {"a body over 192 KiB without a length", Json{{"text", "<title>x</title>"}, {"padTo", 196609}, {"chunked", true}}},
        {"plain text", Json{{"text", "<title>x</title>"}, {"contentType", "text/plain"}}},
        {"another status", Json{{"text", "<title>x</title>"}, {"status", 203}}},
        {"a redirect without a location", Json{{"status", 302}}},
        {"no title and an image address equal to the page", Json{{"text", "<meta property=\"og:image\" content=\"/site/limit\">"}}},
    };
    for (const auto &c : refused) {
        sitePage(QStringLiteral("limit"), c.page);
        // All rows use one address, so fetch is called directly; load would answer every row after
        // the first from the cache.
        EXPECT_FALSE(run(service->fetch(site(QStringLiteral("limit")))).has_value()) << c.what;
    }
    // Exactly 192 KiB is read.
    sitePage(QStringLiteral("limit"), Json{{"text", "<title>Ровно</title>"}, {"padTo", 196608}, {"chunked", true}});
    EXPECT_EQ(run(service->fetch(site(QStringLiteral("limit"))))->title, QStringLiteral("Ровно"));

    // A title is cut to 300 code points after white space is collapsed; an
    // image too large only drops the image.
    const QString longTitle = QString(QStringLiteral("😀 ")).repeated(250);
    // Only 2 pixels high, so it is the width of 4097 and not the size of the file that is too
    // large.
    const QByteArray wide = pngOf(4097, 2);
    sitePage(QStringLiteral("wide"), Json{{"contentType", "image/png"}, {"base64", wide.toBase64().toStdString()}});
    sitePage(QStringLiteral("long"), Json{{"text", toStd(QStringLiteral("<title>") + longTitle + QStringLiteral("</title><link rel=\"shortcut icon\" href=\"wide\">"))}});
    const auto cut = run(service->fetch(site(QStringLiteral("long"))));
    ASSERT_TRUE(cut.has_value());
    // The source repeats an emoji and a space 250 times, 499 code points once trimmed. The cut
    // leaves 150 pairs, 300 code points, which are 450 UTF-16 units because each emoji takes two.
    // Counting with QString::size() would therefore give the wrong figure.
    EXPECT_EQ(cut->title->toUcs4().size(), 300);
    EXPECT_FALSE(cut->imageBytes.has_value());
}

TEST_F(LinkPreviewTest, ThreeFetchesAtMostAndThirtyTwoEntriesKept)
{
    sitePage(QStringLiteral("page"), Json{{"text", "<title>Стр</title>"}});
    // The answer to the first three requests is held back until the client's own limit ends the
    // wait. Later requests are answered normally.
    addFault(Json{{"route", "GET /site/:name"}, {"stallMs", -1}, {"times", 3}});
    std::vector<QCoro::Task<std::optional<LinkPagePreview>>> hanging;
    // The tasks start running when load is called, not when they are awaited, so all three are
    // under way at once. The vector keeps them until their results are taken.
    for (int i = 0; i < 3; ++i)
        hanging.push_back(service->load(site(QStringLiteral("h%1").arg(i))));
    ASSERT_TRUE(processEventsUntil([] { return siteRequests() == 3; }));
    EXPECT_EQ(service->runningFetches(), 3);
    // The fourth gets nothing and leaves nothing behind.
    EXPECT_FALSE(load(site(QStringLiteral("page"))).has_value());
    // The three running fetches already have their entries. The one turned away has none, which
    // lets the same page be fetched further down instead of giving a kept failure.
    EXPECT_EQ(service->cacheSize(), 3);
    EXPECT_EQ(siteRequests(), 3);
    // The stalled answers time out; the fourth is fetched on the next request.
    fake.advance(LinkPagePreviewService::kStepLimit);
    for (auto &task : hanging)
        EXPECT_FALSE(run(std::move(task)).has_value());
    EXPECT_EQ(service->runningFetches(), 0);
    EXPECT_EQ(load(site(QStringLiteral("page")))->title, QStringLiteral("Стр"));

    // 32 entries: the oldest leaves when a new one comes.
    for (int i = 0; i < 28; ++i)
        load(site(QStringLiteral("n%1").arg(i))); // 404s: failures are kept too
    EXPECT_EQ(service->cacheSize(), 32);
    const int before = siteRequests();
    // This hit does not renew the entry's place. The order is that of arrival: "h0" came first, so
    // it is still the one dropped when "extra" is added. Were it ordered by last use, "h1" would
    // go and the count below would be one lower.
    load(site(QStringLiteral("h0"))); // kept (it failed), no request
    EXPECT_EQ(siteRequests(), before);
    load(site(QStringLiteral("extra")));
    EXPECT_EQ(service->cacheSize(), 32);
    load(site(QStringLiteral("h0"))); // the oldest was dropped: fetched again
    // One request for "extra" and one for "h0", which was no longer kept.
    EXPECT_EQ(siteRequests(), before + 2);
}

} // namespace
