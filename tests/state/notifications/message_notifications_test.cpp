// The notification decision in its fixed order, against a recording desktop:
// which messages are told, when only the taskbar flashes, the picture (its
// type, its time limit, where the bearer may go) and the stable id.

#include "state/chats/chats_test_support.h"

#include "state/notifications/message_notifications.h"

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// One call of the desktop's showMessage, kept with its arguments for the checks.
struct Shown {
    QString body;
    int id = 0;
    bool sound = false;
    QString title;
    MessageNotificationOptions options;
};

class MessageNotificationsTest : public ChatsTest {
protected:
    // Also called by hand between the cases of a loop. It signs in and loads the chats afresh but
    // leaves the counters, lists and switches below as they were, so such a loop has to reset them
    // itself.
    void SetUp() override
    {
        // Stops here if the base set-up failed, since the rest needs its state.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        Json muted = privateChat(QStringLiteral("c-muted"));
        muted["isMuted"] = true;
        load(Json::array({privateChat(kChatB), muted}));
        state->notifications().setDesktop(NotificationDesktop{
            .flashIfBackground = [this] { ++flashes; },
            .isFullScreenBusy = [this]() -> QCoro::Task<bool> {
                // While a completion is held, fullScreen is not read: the answer is the value the
                // test completes it with.
                if (fullScreenHeld) {
                    auto waiting = fullScreenHeld->wait();
                    co_return co_await std::move(waiting);
                }
                co_return fullScreen;
            },
            .showMessage = [this](QString body, int id, bool sound, QString title,
                                  MessageNotificationOptions options) -> QCoro::Task<> {
                shown.push_back({body, id, sound, title, std::move(options)});
                co_return;
            },
            .cachedFile = [this](QString url, HttpHeaders headers) -> QCoro::Task<std::optional<QString>> {
                // Recorded before the sleep, so a fetch that overruns the limit is listed too.
                // Only the presence of the bearer header is kept, not its value.
                fetched.push_back({url, headerValue(headers, "authorization").has_value()});
                // Five seconds on the test clock, well past the 1200 ms a picture is given.
                if (slowFetch)
                    co_await clock.sleep(5s);
                // The file name is kept, and with it the extension: /uploads/a.png becomes
                // /cache/a.png.
                co_return QStringLiteral("/cache/") + QUrl(url).fileName();
            },
        });
    }

    // The age is taken off the test clock in microseconds, so 600 gives a message sent 600,000,000
    // µs ago. An avatar is set only when one is passed.
    MessagePtr incoming(const char *id, qint64 ageSeconds = 0, const QString &chat = kChatB,
                        const QString &sender = kBoris, const char *avatar = nullptr)
    {
        Json senderMap = userMap(sender);
        if (avatar)
            senderMap["avatar"] = avatar;
        return Message::fromJson(Json{{"_id", id},
                                      {"chatId", chat.toStdString()},
                                      {"sender", senderMap},
                                      {"content", "привет"},
                                      {"createdAt", formatIsoDateTime(DateTimeUs::fromMicros(
                                                        clock.nowMicros() - ageSeconds * 1'000'000))
                                                        .toStdString()}},
                                 clock);
    }
    // Runs the decision to its end. A test that must move the clock or switch accounts during a
    // wait spawns the task instead.
    void notify(const MessagePtr &message) { runTask(state->notifications().showMessageNotification(message)); }

    int flashes = 0;
    bool fullScreen = false;
    bool slowFetch = false;
    // Set: the full-screen test answers only when the test completes it.
    std::shared_ptr<Completion<bool>> fullScreenHeld;
    std::vector<Shown> shown;
    // The URL of each fetch, and whether an authorization header went with it.
    std::vector<std::pair<QString, bool>> fetched;
};

TEST_F(MessageNotificationsTest, TheDecisionTable)
{
    // Removes the key instead of writing true, so the case after it also relies on an absent
    // setting meaning on.
    const auto allOn = [&] { preferences.remove(accountNotificationKey(kAnna, QStringLiteral("all"))); };
    // The order of the cases matters, because what one arranges stays for the next. Quiet hours
    // last until "all off" replaces the schedule, and the "all" setting stays off until the
    // full-screen case removes it. The age limit is inclusive: 600 s is told, 601 s is not.
    const struct {
        const char *name;
        std::function<MessagePtr()> message;
        std::function<void()> arrange;
        int flashes;
        int shown;
    } cases[] = {
        {"own message", [&] { return incoming("m-own", 0, kChatB, kAnna); }, [] {}, 0, 0},
        {"600 s old", [&] { return incoming("m-600", 600); }, [] {}, 1, 1},
        {"601 s old", [&] { return incoming("m-601", 601); }, [] {}, 0, 0},
        {"muted chat", [&] { return incoming("m-muted", 0, QStringLiteral("c-muted")); }, [] {}, 0, 0},
        {"quiet hours", [&] { return incoming("m-quiet"); },
         [&] {
             // Minutes of the day: 0 to 1440 covers all 24 hours, so the result does not depend on
             // the time the clock shows.
             Json days = Json::array();
             for (int i = 0; i < 7; ++i)
                 days.push_back(Json{{"on", true}, {"from", 0}, {"to", 1440}});
             state->notifications().quietHours().onRemote(Json{{"enabled", true}, {"days", days}});
         },
         0, 0},
        {"all off",
         [&] { return incoming("m-all-off"); },
         [&] {
             // The schedule of the case before is switched off first, so that the setting alone
             // can silence the message.
             Json days = Json::array();
             for (int i = 0; i < 7; ++i)
                 days.push_back(Json{{"on", false}, {"from", 0}, {"to", 1440}});
             state->notifications().quietHours().onRemote(Json{{"enabled", false}, {"days", days}});
             preferences.setBool(accountNotificationKey(kAnna, QStringLiteral("all")), false);
         },
         0, 0},
        {"full screen busy", [&] { return incoming("m-busy"); },
         [&] {
             allOn();
             // A busy full screen holds back the notification but not the flash, hence one flash
             // and nothing shown.
             fullScreen = true;
         },
         1, 0},
    };
    for (const auto &c : cases) {
        c.arrange();
        // Cleared after arranging and just before the message, so the counts are this case's own.
        flashes = 0;
        shown.clear();
        notify(c.message());
        EXPECT_EQ(flashes, c.flashes) << c.name;
        EXPECT_EQ(static_cast<int>(shown.size()), c.shown) << c.name;
    }
}

TEST_F(MessageNotificationsTest, TheNotificationCarriesTitleTextPayloadAndAStableId)
{
    notify(incoming("6650a1f0c0ffee0000000abc"));
    notify(incoming("6650a1f0c0ffee0000000abc"));
    ASSERT_EQ(shown.size(), 2u);
    // The id comes from the message id, so telling the same message twice gives the same number
    // instead of a second one.
    EXPECT_EQ(shown[0].id, shown[1].id);
    EXPECT_EQ(shown[0].id, MessageNotifications::notificationIdFor(QStringLiteral("6650a1f0c0ffee0000000abc")));
    // The 32-bit hash of "a" is 0xe40c292c; without its top bit it is 0x640c292c, which stays
    // positive in an int.
    EXPECT_EQ(MessageNotifications::notificationIdFor(QStringLiteral("a")), 0x640c292c); // FNV-1a
    EXPECT_EQ(shown[0].title, QStringLiteral("Борис"));
    EXPECT_EQ(shown[0].body, QStringLiteral("привет"));
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(shown[0].options.payload,
              QStringLiteral(R"({"kind":"message","chatId":"c-boris","accountId":")") + kAnna + QStringLiteral(R"("})"));
    EXPECT_TRUE(shown[0].sound);

    // A chat missing from the list takes the sender's name; no id takes the serial.
    notify(incoming("", 0, QStringLiteral("c-unknown")));
    EXPECT_EQ(shown.back().title, QStringLiteral("Борис"));
    EXPECT_EQ(shown.back().id, MessageNotifications::kFirstSerial);

    preferences.setBool(accountNotificationKey(kAnna, QStringLiteral("preview")), false);
    preferences.setBool(accountNotificationKey(kAnna, QStringLiteral("sound")), false);
    notify(incoming("m-private"));
    EXPECT_FALSE(shown.back().options.showPreview);
    EXPECT_FALSE(shown.back().sound);
    // With the preview off, the sender's name is hidden along with the text: both are replaced by
    // general words.
    const MessageNotificationPresentation hidden =
        MessageNotifications::newMessageNotification(QStringLiteral("привет"), false, false, QStringLiteral("Борис"));
    EXPECT_EQ(hidden.title, QStringLiteral("Velmina"));
    EXPECT_EQ(hidden.body, QStringLiteral("Новое сообщение"));
}

TEST_F(MessageNotificationsTest, PicturesMustBePngOrJpegAndTheBearerStaysWithTheService)
{
    notify(incoming("m-png", 0, kChatB, kBoris, "/uploads/a.png"));
    EXPECT_EQ(shown.back().options.imagePath, QStringLiteral("/cache/a.png"));
    notify(incoming("m-webp", 0, kChatB, kBoris, "/uploads/a.webp"));
    // The message is still told, only without its picture.
    EXPECT_FALSE(shown.back().options.imagePath);
    notify(incoming("m-cdn", 0, kChatB, kBoris, "https://cdn.example.org/b.jpg"));
    EXPECT_EQ(shown.back().options.imagePath, QStringLiteral("/cache/b.jpg"));
    // The webp file was fetched as well, so its type does not prevent the download, only the use
    // of the result.
    ASSERT_EQ(fetched.size(), 3u);
    // The path without a host belongs to the service and is fetched with the bearer; the picture
    // on another host, at index 2, is fetched without it.
    EXPECT_TRUE(fetched[0].second);
    EXPECT_FALSE(fetched[2].second);
    EXPECT_EQ(MessageNotifications::messageNotificationChannel(false), QStringLiteral("velmina_messages_v4_silent_steady"));
}

TEST_F(MessageNotificationsTest, ASlowPictureIsLeftOutAfter1200Ms)
{
    slowFetch = true;
    bool done = false;
    // Spawned, not run to its end, because the clock has to be moved by hand while the picture is
    // awaited.
    spawnDetached(markDone(state->notifications().showMessageNotification(incoming("m-slow", 0, kChatB, kBoris, "/a.png")),
                           done));
    // One millisecond short of the limit the notification still waits; the next one releases it.
    clock.advance(1199ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(shown.back().options.imagePath);
    clock.advance(5s); // the fetch runs to its end
}

const QString kOther = QStringLiteral("6650a1f0c0ffee00000000a9");

// The decision is the signed-in account's: a message of the account left
// while its notification waited (the full-screen test, the sender's picture)
// is not shown in the next one.
TEST_F(MessageNotificationsTest, AMessageOfTheAccountLeftDuringItsWaitsIsNotShown)
{
    // Hold sets up the wait before the message is handed over, and answer ends it after the
    // switch.
    struct Case {
        const char *name;
        std::function<void()> hold;
        std::function<void()> answer;
    };
    // The first wait ends at the picture's time limit, 1200 ms. The second is answered "not busy",
    // which would normally let the message through, so only the change of account can stop it.
    const Case cases[] = {
        {"while the sender's picture is fetched", [&] { slowFetch = true; }, [&] { clock.advance(1200ms); }},
        {"while the full screen is asked",
         [&] { fullScreenHeld = std::make_shared<Completion<bool>>(); }, [&] { fullScreenHeld->complete(false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // Anna signed in again, nothing shown yet
        shown.clear();
        c.hold();
        bool done = false;
        bool stale = false;
        // The lambda captures nothing and takes its data as parameters. Parameters live in the
        // coroutine's frame, while captures would go with the temporary lambda at the end of this
        // statement, before the suspended task resumes. The pointers stay valid because the loop
        // body waits for done.
        spawnDetached([](QCoro::Task<> task, bool *done, bool *stale) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const StaleAnswer &) {
                *stale = true;
            }
            *done = true;
        }(state->notifications().showMessageNotification(incoming("m-left", 0, kChatB, kBoris, "/a.png")), &done,
                                                                                                               &stale));
        // The switch comes while the task is held, after the decision began as Anna's.
        signIn(kOther, {tokenFor(kOther), QStringLiteral("r")});
        c.answer();
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        EXPECT_TRUE(stale);
        EXPECT_TRUE(shown.empty());
        // The dropped message must not be recorded as told either.
        EXPECT_TRUE(state->notifications().told().empty());
        clock.advance(5s); // the fetch runs to its end
        // Both holds are lifted so that the next case waits only at its own point.
        slowFetch = false;
        fullScreenHeld.reset();
    }
}

TEST(QuietSchedule, SpansOverMidnightBelongToTheDayTheyStart)
{
    // Day 0 is Monday. The span runs from 1380 to 420 minutes, that is 23:00 to 07:00; an end
    // before the start carries it into the next day.
    Json days = Json::array();
    for (int i = 0; i < 7; ++i)
        days.push_back(Json{{"on", i == 0}, {"from", 1380}, {"to", 420}}); // Monday only
    const std::optional<QuietSchedule> schedule = QuietSchedule::fromJson(Json{{"enabled", true}, {"days", days}});
    ASSERT_TRUE(schedule);
    const QDate monday(2026, 1, 5);
    EXPECT_TRUE(schedule->isQuietAt(QDateTime(monday, QTime(23, 0))));
    EXPECT_FALSE(schedule->isQuietAt(QDateTime(monday, QTime(22, 59))));
    // Tuesday itself is off, yet 06:59 is quiet as the tail of Monday's span. The end is
    // exclusive, so 07:00 is not quiet.
    EXPECT_TRUE(schedule->isQuietAt(QDateTime(monday.addDays(1), QTime(6, 59))));
    EXPECT_FALSE(schedule->isQuietAt(QDateTime(monday.addDays(1), QTime(7, 0))));
    EXPECT_FALSE(schedule->isQuietAt(QDateTime(monday, QTime(3, 0)))); // Sunday is off
    // One fractional minute in one day makes the whole schedule unreadable, not just that day.
    days[3] = Json{{"on", true}, {"from", 1.5}, {"to", 2}};
    EXPECT_FALSE(QuietSchedule::fromJson(Json{{"enabled", true}, {"days", days}}));
}

} // namespace
} // namespace velmina::testing
