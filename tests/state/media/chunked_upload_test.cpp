// The chunked upload's own rules: resume records and their limits, the
// account of a token, and a chunk the server refuses for good. (A failure
// worth keeping is resumed by a later call: media_resume_test.cpp.)

#include "media_test_support.h"

#include "api/upload_support.h"
#include "config/preferences.h"

namespace velmina::testing {
namespace {

TEST_F(MediaTest, ResumeRecordsExpireAfterADayAndStopGrowingAtSixtyFour)
{
    UploadResumeStore store(preferences, clock);
    const QString key = UploadResumeStore::kPrefix + QStringLiteral("a");
    store.save(key, QStringLiteral("id-a"));
    EXPECT_EQ(store.load(key), QStringLiteral("id-a"));
    clock.advance(std::chrono::hours(25));
    EXPECT_EQ(store.load(key), std::nullopt);
    EXPECT_FALSE(preferences.contains(key));
    // A record whose time is not an integer is dropped when read.
    preferences.setString(key, QStringLiteral("{\"id\":\"x\",\"at\":\"soon\"}"));
    EXPECT_EQ(store.load(key), std::nullopt);

    for (int i = 0; i < UploadResumeStore::kMaxRecords; ++i)
        store.save(UploadResumeStore::kPrefix + QString::number(i), QStringLiteral("id"));
    const QString extra = UploadResumeStore::kPrefix + QStringLiteral("extra");
    store.save(extra, QStringLiteral("new"));
    EXPECT_EQ(store.load(extra), std::nullopt);
    clock.advance(std::chrono::hours(1));
    store.save(UploadResumeStore::kPrefix + QStringLiteral("3"), QStringLiteral("renewed"));
    EXPECT_EQ(store.load(UploadResumeStore::kPrefix + QStringLiteral("3")), QStringLiteral("renewed"));
}

TEST(UploadAccount, ReadsTheTokensIdElseSubAndNothingElse)
{
    const auto token = [](const Json &payload) {
        return QStringLiteral("h.") +
               QString::fromLatin1(QByteArray::fromStdString(payload.dump())
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
               QStringLiteral(".s");
    };
    EXPECT_EQ(uploadAccountId(token(Json{{"id", "u1"}, {"sub", "u2"}})), QStringLiteral("u1"));
    EXPECT_EQ(uploadAccountId(token(Json{{"sub", "u2"}})), QStringLiteral("u2"));
    EXPECT_EQ(uploadAccountId(token(Json{{"id", ""}, {"name", "x"}})), std::nullopt);
    EXPECT_EQ(uploadAccountId(QStringLiteral("nodots")), std::nullopt);
    EXPECT_EQ(uploadAccountId(QStringLiteral("h.@@@.s")), std::nullopt);
    // Same inputs, same key; another size, another key.
    const QString a = uploadResumeKey(QStringLiteral("https://x/api"), QStringLiteral("u1"), QStringLiteral("/p"),
                                      QStringLiteral("n"), 10, 5);
    EXPECT_TRUE(a.startsWith(UploadResumeStore::kPrefix));
    EXPECT_EQ(a.size(), UploadResumeStore::kPrefix.size() + 64);
    EXPECT_EQ(a, uploadResumeKey(QStringLiteral("https://x/api"), QStringLiteral("u1"), QStringLiteral("/p"),
                                 QStringLiteral("n"), 10, 5));
    EXPECT_NE(a, uploadResumeKey(QStringLiteral("https://x/api"), QStringLiteral("u1"), QStringLiteral("/p"),
                                 QStringLiteral("n"), 11, 5));
}

// Only the completion's 409 means "still being assembled, ask for the
// status"; a 409 of a chunk and any other answer of the completion are
// refusals: no status polls, not worth keeping.
TEST_F(MediaTest, ARefusedChunkOrCompletionIsNotRetriedAndItsRecordGoes)
{
    connectedAs(kAnna);
    struct Case {
        const char *route;
        int status;
        int skip;
        int abortedSessions; // a completed session is the server's to drop
    };
    const Case cases[] = {{"POST /api/upload/chunk", 400, 1, 1},
                          {"POST /api/upload/chunk", 409, 1, 1},
                          {"POST /api/upload/complete", 422, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.route) + " " + std::to_string(c.status));
        control.post(QStringLiteral("/__test/reset"));
        restFault(Json{{"route", c.route}, {"status", c.status}, {"skip", c.skip}});
        const QString path = makeFile(QStringLiteral("two.bin"), VelminaApi::kUploadChunkSize + 100);
        std::vector<QString> stages;
        const ResultMap result = runTask(state->api().uploadLargeFile(
            path, nullptr, QStringLiteral("two.bin"),
            [&](const QString &stage, double, const QString &, const QString &) {
                if (stages.empty() || stages.back() != stage)
                    stages.push_back(stage);
            }));
        EXPECT_FALSE(result.success());
        EXPECT_FALSE(result.transient());
        EXPECT_EQ(readInt(result.json(), {"statusCode"}), c.status);
        EXPECT_FALSE(readFlag(result.json(), {"cancelled"}));
        EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload/chunk")), 2);
        EXPECT_EQ(requestsTo(QStringLiteral("GET /api/upload/status/:id")), 0);
        EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/upload/session/:id")), c.abortedSessions);
        if (c.abortedSessions) {
            EXPECT_EQ(stages, (std::vector<QString>{QStringLiteral("preparing"), QStringLiteral("uploading")}));
        }
        for (const QString &key : preferences.keys())
            EXPECT_FALSE(key.startsWith(UploadResumeStore::kPrefix)) << key.toStdString();
    }
}

} // namespace
} // namespace velmina::testing
