/*
 * Drives a real NotificationService against a fake notification centre and records what leaves it:
 * shown notices, cancels, stored secrets, HTTP requests and window raises. The fixture loads the
 * preferences and initialises the service before a test body starts. A response reaches the
 * service in two ways: center.respond() is finished through the event loop and has to be waited
 * for, while handleNotificationActionInBackground() is a task run to its end. The tests set the
 * tap handler and the reply sender themselves, and these help decide whether a response ends as a
 * sent reply, a stored payload or nothing.
 */
#include "config/preferences.h"
#include "fake_notification_center.h"
#include "services/notification_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

using testing::runTask;

// The service has to stay the last member. Members are built in declaration order, and deps()
// hands out the address of prefs and lambdas that use token, secrets, requests and windowShown
// through this. Being last, the service is built after them all and destroyed before them.
class NotificationTest : public ::testing::Test {
protected:
    NotificationTest()
    {
        // The preferences are read before the service starts, because it holds a pointer to this
        // same object.
        prefs.load();
        runTask(service.initialize());
    }

    NotificationService::Deps deps()
    {
        // The lambdas capture this and not copies, so a test sees a write in the fixture's fields
        // at once, and a token changed in a test body is what the next read returns.
        return NotificationService::Deps{
            .center = center,
            .preferences = &prefs,
            .readAccessToken = [this]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            .writeSecret = [this](QString key, QString value) -> QCoro::Task<> {
                secrets.append(key + QLatin1Char('=') + value);
                co_return;
            },
            .apiOrigin = [] { return QStringLiteral("https://api.example"); },
            .send = [this](HttpRequest request) -> QCoro::Task<HttpResult> {
                // Each request is answered with status 200, whatever its address. Tests therefore
                // judge the recorded request, not how the service treats a failure.
                requests.push_back(request);
                HttpResponse ok;
                ok.status = 200;
                co_return HttpResult(ok);
            },
            .showWindow = [this] { ++windowShown; },
            .activeAccountId = [] { return QStringLiteral("acc"); },
        };
    }

    // Builds a reply to message m9 in chat c1. The typed text can arrive in two places, the single
    // input and the "reply" entry of inputs; the caller fills both separately so that a test can
    // show which one wins.
    static NotificationResponse reply(std::optional<QString> inputText, QString boxText)
    {
        NotificationResponse response;
        response.actionId = QStringLiteral("reply_message");
        response.payload = QStringLiteral(R"({"kind":"message","chatId":"c1","replyToMessageId":"m9"})");
        response.input = std::move(inputText);
        response.inputs.insert(QStringLiteral("reply"), boxText);
        return response;
    }

    testing::TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    testing::FakeNotificationCenter center;
    std::optional<QString> token = QStringLiteral("tok");
    QStringList secrets;
    std::vector<HttpRequest> requests;
    int windowShown = 0;
    NotificationService service{deps()};
};

TEST_F(NotificationTest, InitialisesTheFacilityWithTheAppIdentity)
{
    EXPECT_TRUE(service.isInitialized());
    EXPECT_EQ(center.identity.appName, QStringLiteral("Velmina для Windows"));
    EXPECT_EQ(center.identity.appUserModelId, QStringLiteral("com.velmina.messenger"));
}

TEST_F(NotificationTest, MessagePresentationFollowsPrivacyPreviewAndReply)
{
    struct Case {
        bool privacy;
        bool showPreview;
        bool allowReply;
        bool sound;
        bool plainTexts;
        bool image;
        bool replyBox;
    };
    const Case cases[] = {
        {false, true, true, true, true, true, true},
        {true, true, true, true, false, false, false},   // privacy hides everything
        {false, false, true, true, false, false, true},  // no preview: generic texts, reply stays
        {false, true, false, false, true, true, false},  // a silent notice without reply
    };
    // The privacy switch is state of the service and outlives a round, so it is set again for each
    // row. The second row would otherwise leave privacy on for the third, which expects a reply
    // box.
    for (const Case &c : cases) {
        service.setNotificationPrivacyEnabled(c.privacy);
        runTask(service.showMessage(QStringLiteral("Привет"), 7, c.sound, QStringLiteral("Анна"),
                                    {.allowReply = c.allowReply,
                                     .imagePath = QStringLiteral("/tmp/a.png"),
                                     .payload = QStringLiteral(R"({"kind":"message","chatId":"c1"})"),
                                     .showPreview = c.showPreview}));
        // Taken anew after each call: back() is the notice this row has just shown, and the
        // earlier rows stay in the list before it.
        const NotificationContent &shown = center.shown.back();
        EXPECT_EQ(shown.title, c.plainTexts ? QStringLiteral("Анна") : QStringLiteral("Velmina"));
        EXPECT_EQ(shown.body, c.plainTexts ? QStringLiteral("Привет") : QStringLiteral("Новое сообщение"));
        EXPECT_EQ(shown.imagePath.has_value(), c.image);
        EXPECT_EQ(shown.input.has_value(), c.replyBox);
        EXPECT_EQ(shown.button.has_value(), c.replyBox);
        EXPECT_EQ(shown.silent, !c.sound);
        if (c.replyBox) {
            EXPECT_EQ(shown.input->id, QStringLiteral("reply"));
            EXPECT_EQ(shown.button->id, QStringLiteral("reply_message"));
            // The button carries the payload as its arguments, so pressing it names the same chat
            // as a click on the notice itself.
            EXPECT_EQ(shown.button->arguments, shown.payload);
        }
    }
}

TEST_F(NotificationTest, AClearRightAfterAnIncomingCallShowsNothing)
{
    // Both tasks are created before either is waited for, so the clear arrives while the incoming
    // call is still being shown. The log must then hold the two cancels and no "show 9998";
    // waiting for the first task before creating the second would test a plain show and clear
    // instead.
    auto incoming = service.showIncomingCall(QStringLiteral("Аудио"), QStringLiteral("{}"), QStringLiteral("Звонок"));
    auto clear = service.clearCallNotification();
    runTask(std::move(incoming));
    runTask(std::move(clear));
    EXPECT_EQ(center.log, (QStringList{QStringLiteral("cancel 9998"), QStringLiteral("cancel 9999")}));

    runTask(service.showIncomingCall(QStringLiteral("Видео"), QStringLiteral("{}"), QStringLiteral("Звонок")));
    runTask(service.showOngoingCall(QStringLiteral("00:00"), QStringLiteral("{}"), std::nullopt,
                                    QStringLiteral("Звонок: Анна")));
    // mid(2) skips the two cancels of the first half. The incoming notice 9998 goes away before
    // the ongoing one, 9999, appears, so the two are not on screen together.
    EXPECT_EQ(center.log.mid(2), (QStringList{QStringLiteral("show 9998"), QStringLiteral("cancel 9998"),
                                              QStringLiteral("show 9999")}));
}

// The fall-back sends a reply through the app's message road only, never by
// a request of its own (which would carry no client message id and could
// make a second copy).
TEST_F(NotificationTest, AReplyTypedInTheBoxGoesOnceToTheMessageRoad)
{
    std::vector<std::tuple<QString, QString, std::optional<QString>>> replies;
    service.setReplySender([&replies](QString, QString chatId, QString text, std::optional<QString> replyTo) -> QCoro::Task<> {
        replies.emplace_back(chatId, text, replyTo);
        co_return;
    });
    center.shown.clear();
    NotificationResponse response = reply(std::nullopt, QStringLiteral("  привет  "));
    response.notificationId = 77;
    center.respond(response); // the gate is not ready: straight to the fall-back
    // respond() returns before the reply is handled. The cancel of notice 77 is the sign waited
    // for, and ASSERT stops the test here if it does not come, before replies[0] is read.
    ASSERT_TRUE(testing::processEventsUntil([&] { return center.log.contains(QStringLiteral("cancel 77")); }));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], std::make_tuple(QStringLiteral("c1"), QStringLiteral("привет"), std::optional<QString>(QStringLiteral("m9"))));
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(windowShown, 0) << "a reply does not bring the window forward";
}

TEST_F(NotificationTest, TheReplyFallbackReadsTheInputTextFirstAndSkipsWhatItCannotSend)
{
    QStringList texts;
    service.setReplySender([&texts](QString, QString, QString text, std::optional<QString>) -> QCoro::Task<> {
        texts.push_back(text);
        co_return;
    });
    // The input text wins over the box: " да " is trimmed and sent as "да", and "нет" is dropped.
    runTask(service.handleNotificationActionInBackground(reply(QStringLiteral(" да "), QStringLiteral("нет"))));
    EXPECT_EQ(texts, QStringList{QStringLiteral("да")});

    // Blanks alone trim to an empty text, so the sender is not called.
    runTask(service.handleNotificationActionInBackground(reply(std::nullopt, QStringLiteral("   "))));
    NotificationResponse call = reply(std::nullopt, QStringLiteral("ок"));
    call.payload = QStringLiteral(R"({"kind":"call_offer","chatId":"c1"})");
    runTask(service.handleNotificationActionInBackground(call));
    EXPECT_EQ(texts.size(), 1) << "an empty text and a call payload send nothing";

    // Without the message road nothing is posted by hand.
    service.setReplySender({});
    runTask(service.handleNotificationActionInBackground(reply(std::nullopt, QStringLiteral("ок"))));
    EXPECT_TRUE(requests.empty());
}

TEST_F(NotificationTest, ADeclinedTapReachesTheFallbackAndAClickIsKeptForLater)
{
    int asked = 0;
    // Returning false declines the tap, which is what hands it on to the fall-back.
    service.setTapHandler([&asked](NotificationResponse) -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    });
    NotificationResponse click;
    click.payload = QStringLiteral(R"({"kind":"message","chatId":"c1"})");
    center.respond(click);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !secrets.isEmpty(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(windowShown, 1) << "a click brings the window forward";
    // The payload is stored word for word under its key, so it can be opened later; the missing
    // action id is what makes this a click and not a button.
    EXPECT_EQ(secrets, QStringList{QStringLiteral("pending_notification_payload=") + *click.payload});
}

TEST_F(NotificationTest, DeclineWithoutACallPeerStillClearsAndReports)
{
    QStringList reported;
    QObject::connect(&service, &NotificationService::callActionEvents,
                     [&](const QString &action) { reported << action; });
    NotificationResponse decline;
    decline.actionId = QStringLiteral("decline_call");
    // An empty object names no peer, so there is nobody to report to and no request is made. The
    // call notices are cancelled and the signal is emitted all the same.
    decline.payload = QStringLiteral("{}");
    runTask(service.handleNotificationActionInBackground(decline));
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(center.log, (QStringList{QStringLiteral("cancel 9998"), QStringLiteral("cancel 9999")}));
    EXPECT_EQ(reported, QStringList{QStringLiteral("decline_call")});

    decline.actionId = QStringLiteral("end_call");
    decline.payload = QStringLiteral(R"({"kind":"call","from":"u2","chatId":"c1","callSessionId":"s1"})");
    runTask(service.handleNotificationActionInBackground(decline));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.back().url.path(), QStringLiteral("/api/calls/end"));
    // Compared as bytes, so the order of the keys and the lack of spaces count too. callId is
    // filled from the payload's "from", here u2.
    EXPECT_EQ(requests.back().body,
              QByteArray(R"({"callId":"u2","callSessionId":"s1","chatId":"c1","source":"notification_action"})"));
}

TEST_F(NotificationTest, DownloadProgressTexts)
{
    struct Case {
        qint64 total;
        qint64 received;
        const char *body;
    };
    // Sizes are counted in steps of 1024: 5 MiB of 10 MiB gives 50%. A total of 0 means the size
    // is unknown, so no percentage is worked out and 2048 bytes read as 2.0 KB. Once received
    // equals total, the text changes to the finishing one.
    for (const Case &c : {Case{10 * 1024 * 1024, 5 * 1024 * 1024, "Загружено 50% (5.0 MB из 10.0 MB)"},
                          Case{0, 2048, "Загружено 2.0 KB"}, Case{100, 100, "Завершение..."}}) {
        runTask(service.showDownloadProgress(QStringLiteral("a.zip"), 5, c.total, c.received));
        EXPECT_EQ(center.shown.back().body, QString::fromUtf8(c.body));
        EXPECT_EQ(center.shown.back().title, QStringLiteral("Скачивание: a.zip"));
        EXPECT_EQ(center.shown.back().payload, QStringLiteral("5"));
    }
}

TEST_F(NotificationTest, ConcurrentClearsOfTheSameReadShareOneQuestion)
{
    // The two calls differ in form only: " c1 " is trimmed to c1, and a missing account becomes
    // the active one, "acc". Both are started before either is waited for, so the second finds the
    // first still under way and the centre is asked for its list once.
    auto first = service.clearReadNotifications(QStringLiteral(" c1 "), std::nullopt, QStringLiteral("m1"));
    auto second = service.clearReadNotifications(QStringLiteral("c1"), QStringLiteral("acc"), QStringLiteral("m1"));
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(center.log, QStringList{QStringLiteral("list")});
}

} // namespace
} // namespace velmina
