// The public legal pages (checked HTML within 1 MiB) from the test server,
// and the connection quality sampler's slots.

#include "api_test_support.h"

#include "services/connection_quality_sampler.h"
#include "services/legal_document_loader.h"
#include "utils/storage_errors.h"

#include <QtNetwork/QNetworkAccessManager>

using namespace velmina;
using namespace velmina::testing;

namespace {

class LegalDocumentTest : public ApiTest {
protected:
    // Takes the page by value, so adding the path leaves the caller's table entry unchanged. A
    // status other than 200 is a non-fatal failure: the test goes on and the load after it runs
    // against whatever the server then serves.
    void setPage(Json page)
    {
        page["path"] = "/privacy";
        const auto answer = serverCall("POST", QStringLiteral("/__test/site"), page);
        EXPECT_EQ(answer.status, 200) << dumpJson(answer.body);
    }

    // The document, or the text of the error it failed with.
    QString loadPrivacy()
    {
        // Only FormatError becomes text; any other exception leaves this method and fails the
        // test, so a network failure cannot pass for a rejected document.
        try {
            return run(LegalDocumentLoader::load(client, QUrl(origin() + QStringLiteral("/privacy")), server().sslConfiguration()));
        } catch (const FormatError &error) {
            return QStringLiteral("error: ") + error.message();
        }
    }

    QNetworkAccessManager client;
};

TEST_F(LegalDocumentTest, AcceptsOnlyACompleteHtmlDocumentWithinOneMebibyte)
{
    // Loaded before the first setPage call, so this checks the page the server offers without an
    // override from this test.
    const QString page = loadPrivacy();
    EXPECT_TRUE(page.contains(QStringLiteral("Политика конфиденциальности"))) << page.toStdString();
    // back() picks the newest logged request, the one loadPrivacy has just made.
    EXPECT_EQ(readText(serverRequests(QStringLiteral("GET /privacy")).back()["headers"], {"accept"}), QStringLiteral("text/html"));

    const std::string good = "<!DOCTYPE html lang=\"ru\">\n<html data-x=\"1\"><body>Текст</body></html>";
    // The size rows sit on either side of the limit: 1048576 is 1024 * 1024 and passes, 1048577 is
    // one byte more and fails. The two oversized rows expect different errors, because a declared
    // length is refused as a bad response while a chunked body shows its size only as it arrives.
    const struct {
        const char *what;
        Json page;
        const char *expected; // null: accepted
    } cases[] = {
        {"a charset parameter, a doctype and attributes", Json{{"text", good}, {"contentType", "TEXT/HTML ; charset=utf-8"}}, nullptr},
        {"exactly 1 MiB", Json{{"text", good}, {"padTo", 1048576}, {"chunked", true}}, nullptr},
        {"no body element", Json{{"text", "<html><head></head></html>"}}, "error: Invalid public document"},
        {"no closing html tag (cut short)", Json{{"text", "<html><body>Текст"}}, "error: Invalid public document"},
        {"text before the html element", Json{{"text", "x<html><body></body></html>"}}, "error: Invalid public document"},
        {"plain text", Json{{"text", good}, {"contentType", "text/plain"}}, "error: Invalid public document response"},
        {"a declared length over 1 MiB", Json{{"text", good}, {"padTo", 1048577}}, "error: Invalid public document response"},
        {"a body over 1 MiB without a length", Json{{"text", good}, {"padTo", 1048577}, {"chunked", true}},
         "error: Public document too large"},
        {"a redirect is not followed", Json{{"status", 302}, {"headers", {{"location", "/about"}}}},
         "error: Invalid public document response"},
        {"not UTF-8", Json{{"base64", QByteArray("<html><body>\xff</body></html>").toBase64().toStdString()}},
         "error: Malformed UTF-8"},
    };
    for (const auto &c : cases) {
        setPage(c.page);
        const QString result = loadPrivacy();
        // Accepted rows all use the text in good, which starts with the doctype, while a failed
        // load starts with "error: ", so the prefix alone tells the two apart.
        if (c.expected)
            EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.what;
        else
            EXPECT_TRUE(result.startsWith(QStringLiteral("<!DOCTYPE html"))) << c.what << ": " << result.left(80).toStdString();
    }
}

TEST(ConnectionQualitySampler, KeepsTwoSamplesUntilReset)
{
    ConnectionQualitySampler sampler(ConnectionQualityProfile::broadcast);
    EXPECT_EQ(connectionQualityProfileText(sampler.profile()), QStringLiteral("ConnectionQualityProfile.broadcast"));
    EXPECT_EQ(connectionQualityProfileText(ConnectionQualityProfile::privateCall), QStringLiteral("ConnectionQualityProfile.privateCall"));
    // Negating the "or" requires both slots to be empty, not just one.
    EXPECT_FALSE(sampler.latest() || sampler.previous());
    sampler.record({.at = std::chrono::seconds(1), .bytesReceived = 100});
    // The second reading moves the first into the previous slot: 100 becomes previous and 250
    // latest.
    sampler.record({.at = std::chrono::seconds(2), .bytesReceived = 250});
    ASSERT_TRUE(sampler.latest() && sampler.previous());
    EXPECT_EQ(sampler.previous()->bytesReceived, 100);
    EXPECT_EQ(sampler.latest()->bytesReceived, 250);
    sampler.reset();
    EXPECT_FALSE(sampler.latest() || sampler.previous());
    sampler.record({.at = std::chrono::seconds(3)});
    EXPECT_TRUE(sampler.latest());
    EXPECT_FALSE(sampler.previous()); // a reading after a reset has nothing to compare with
}

} // namespace
