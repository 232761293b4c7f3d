// The chunked upload's own rules: resume records and their limits, the
// account of a token, a chunk the server refuses for good or fails for a
// while, and a cancel while a chunk is out. (A failure worth keeping is
// resumed by a later call: media_resume_test.cpp.)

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

// A chunk that keeps failing (the server's 500, or its connection dropped in
// the middle of the body) is tried five times, then the upload ends worth
// resuming: its record stays, the server's session is asked about once and
// kept.
TEST_F(MediaTest, AChunkThatKeepsFailingIsTriedFiveTimesAndTheUploadStaysResumable)
{
    connectedAs(kAnna);
    struct Case {
        const char *name;
        bool dropped;
    };
    for (const Case c : {Case{"answered 500", false}, Case{"connection dropped", true}}) {
        SCOPED_TRACE(c.name);
        control.post(QStringLiteral("/__test/reset"));
        for (const QString &key : preferences.keys())
            if (key.startsWith(UploadResumeStore::kPrefix))
                preferences.remove(key);
        if (c.dropped)
            uploadSwitch(Json{{"cutAfterBytes", 100'000}, {"cutRoute", "POST /api/upload/chunk"}, {"cutTimes", 20}});
        else
            restFault(Json{{"route", "POST /api/upload/chunk"}, {"status", 500}, {"times", 5}});
        const QString path = makeFile(QStringLiteral("two.bin"), VelminaApi::kUploadChunkSize + 100, 't');
        const Started<ResultMap> upload = startTask(state->api().uploadLargeFile(path, nullptr, QStringLiteral("two.bin"), {}));
        using std::chrono::milliseconds;
        for (const milliseconds wait : {milliseconds(400), milliseconds(1000), milliseconds(2200), milliseconds(4500)}) {
            ASSERT_TRUE(processEventsUntil([&] { return clock.hasTimerDueIn(wait); }, 30000));
            clock.advance(wait);
        }
        ASSERT_TRUE(processEventsUntil([&] { return upload.done(); }, 30000));
        uploadSwitch(Json::object());
        const ResultMap &result = upload.result();
        EXPECT_FALSE(result.success());
        EXPECT_TRUE(result.transient());
        EXPECT_FALSE(readFlag(result.json(), {"cancelled"}));
        EXPECT_EQ(readInt(result.json(), {"statusCode"}), c.dropped ? std::nullopt : std::optional<qint64>(500));
        if (!c.dropped) {
            EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload/chunk")), 5);
        }
        EXPECT_EQ(requestsTo(QStringLiteral("GET /api/upload/status/:id")), 1);
        EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload/complete")), 0);
        EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/upload/session/:id")), 0);
        int records = 0;
        for (const QString &key : preferences.keys())
            records += key.startsWith(UploadResumeStore::kPrefix) ? 1 : 0;
        EXPECT_EQ(records, 1);
    }
}

// A cancel while a chunk is out ends the upload as cancelled: no later chunk
// and no completion go out (the session's drop is all that follows), no
// progress is reported after it, and the chunk's late answer changes
// nothing. Cancelled while the chunk's answer is held, and from the report
// of its first bytes going out.
TEST_F(MediaTest, ACancelWhileAChunkIsOutSendsAndReportsNothingMore)
{
    connectedAs(kAnna);
    for (const bool fromProgress : {false, true}) {
        SCOPED_TRACE(fromProgress ? "cancelled as its first bytes went" : "cancelled while its answer was held");
        control.post(QStringLiteral("/__test/reset"));
        if (!fromProgress)
            restFault(Json{{"route", "POST /api/upload/chunk"}, {"afterRoute", true}, {"hold", true}});
        const QString path = makeFile(QStringLiteral("three.bin"), 2 * VelminaApi::kUploadChunkSize + 100, 'c');
        const auto token = std::make_shared<CancelToken>();
        bool cancelled = false;
        int reportsAfter = 0;
        const Started<ResultMap> upload = startTask(state->api().uploadLargeFile(
            path, token, QStringLiteral("three.bin"),
            [&](const QString &stage, double fraction, const QString &, const QString &) {
                if (cancelled) {
                    ++reportsAfter;
                } else if (fromProgress && stage == u"uploading" && fraction > 0) {
                    cancelled = true;
                    token->cancel();
                }
            }));
        if (!fromProgress) {
            ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/upload/chunk")) == 1; }));
            cancelled = true;
            token->cancel();
        }
        ASSERT_TRUE(processEventsUntil([&] { return upload.done(); }));
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(upload.result().success());
        EXPECT_TRUE(readFlag(upload.result().json(), {"cancelled"}));
        control.post(QStringLiteral("/__test/release"));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        clock.advance(std::chrono::seconds(10));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(reportsAfter, 0);
        EXPECT_LE(requestsTo(QStringLiteral("POST /api/upload/chunk")), 1);
        EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload/complete")), 0);
        EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/upload/session/:id")), 1);
        for (const QString &key : preferences.keys())
            EXPECT_FALSE(key.startsWith(UploadResumeStore::kPrefix)) << key.toStdString();
    }
}

} // namespace
} // namespace velmina::testing
