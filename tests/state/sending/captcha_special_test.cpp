// The captcha against the test server: a refused send records the
// challenge, an answer goes over the socket and, when its acknowledgement
// is lost, over REST after 4 s (a late acknowledgement changing nothing).
// Every way a running check ends, each ending it once. Scheduled messages
// in UTC with the local offset, checklists within their limits counted in
// code points, locations and stickers through the send path.

#include "sending_test_support.h"

#include <QtCore/QTimeZone>
#include <cstdlib>
#include <ctime>

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class CaptchaTest : public SendingTest {
protected:
    // In these tests "send" makes the server refuse a send with a challenge, while "event" brings
    // a challenge with no send at all.
    void captcha(const char *mode) { control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", mode}}); }
    // Reads the right code from the test server, so it has to be called once the server has a
    // challenge for this user.
    QString answer()
    {
        const Json codes = control.get(QStringLiteral("/__test/codes?userId=") + kAnna);
        return QString::fromStdString(codes["codes"]["captcha"].get<std::string>());
    }
    // The outcome of a check running in the background. An empty result means success but is also
    // the starting value, so done has to be looked at first.
    struct Check {
        bool done = false;
        std::optional<QString> result;
    };
    // The check is started without waiting, so a test can act while it runs. Test and coroutine
    // share ownership of the Check, so the coroutine can still write to it after a test has ended
    // early.
    std::shared_ptr<Check> solve(const QString &code)
    {
        auto check = std::make_shared<Check>();
        spawnDetached(run(sending().solveCaptcha(code), check));
        return check;
    }
    // Both arguments are taken by value, which keeps them in the coroutine's own frame after solve
    // has returned; references would be left dangling.
    static QCoro::Task<> run(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Check> into)
    {
        // The result is written before done, so whoever sees done true reads the final result.
        into->result = co_await std::move(task);
        into->done = true;
    }
    // Gives the newest body for the route, or a null Json when there has been no request to it.
    Json lastRequestBody(const QString &route)
    {
        const std::vector<Json> bodies = bodiesOf(route);
        return bodies.empty() ? Json() : bodies.back();
    }
};

TEST_F(CaptchaTest, ARefusedSendAsksForTheCaptchaAndTheSocketAnswerLiftsIt)
{
    connectedAs(kAnna);
    captcha("send");
    EXPECT_EQ(send(QStringLiteral("спам?")), QStringLiteral("Требуется проверка безопасности"));
    ASSERT_TRUE(sending().captchaChallenge());
    // Blank input is answered with a request to enter the code. Neither this nor the wrong code
    // after it removes the challenge, so the user can try again.
    EXPECT_EQ(runTask(sending().solveCaptcha(QStringLiteral("  "))), QStringLiteral("Введите код с изображения."));
    EXPECT_EQ(runTask(sending().solveCaptcha(QStringLiteral("000000x"))), QStringLiteral("Неверный код"));
    EXPECT_TRUE(sending().captchaChallenge());
    EXPECT_EQ(runTask(sending().solveCaptcha(answer())), std::nullopt);
    EXPECT_FALSE(sending().captchaChallenge());
    EXPECT_EQ(send(QStringLiteral("теперь можно")), std::nullopt);
    // All the answers above went over the socket; REST is left for a check that gets no
    // acknowledgement.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/security/captcha/solve")), 0);
}

TEST_F(CaptchaTest, ALostAcknowledgementFallsBackToRestAfterFourSecondsAndALateOneIsIgnored)
{
    connectedAs(kAnna);
    captcha("event");
    // No send is waiting for this challenge, so the test has to process events until it arrives.
    ASSERT_TRUE(processEventsUntil([&] { return sending().captchaChallenge().has_value(); }));
    EXPECT_EQ(readText(*sending().captchaChallenge(), {"message"}), QStringLiteral("Подтвердите, что вы не робот"));
    const QString code = answer();
    // The held acknowledgement is a refusal, the opposite of what REST will answer, so it would
    // show if it were applied late.
    socketFault(Json{{"event", "solve_captcha"}, {"hold", true}, {"ack", Json::array({Json{{"success", false}, {"error", "поздно"}}})}});
    const auto check = solve(code);
    // The clock may move only once the answer is on the wire, so that the wait being measured is
    // the one for the acknowledgement.
    ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("solve_captcha") == 1; }));
    // A second answer while the first is checked.
    EXPECT_EQ(runTask(sending().solveCaptcha(code)), QStringLiteral("Проверка уже выполняется…"));
    // The two steps pin the limit: at 3999 ms the check still waits, and at 4000 ms it turns to
    // REST, which accepts the same code.
    clock.advance(milliseconds(3999));
    EXPECT_FALSE(check->done);
    clock.advance(milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return check->done; }));
    EXPECT_EQ(check->result, std::nullopt);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/security/captcha/solve")), 1);
    EXPECT_FALSE(sending().captchaChallenge());

    // The held refusal arrives now: nothing changes.
    control.post(QStringLiteral("/__test/socket/release"));
    // Lets the released acknowledgement come through first; otherwise the next check could pass
    // just because nothing had arrived yet.
    barrier();
    EXPECT_FALSE(sending().captchaChallenge());
}

TEST_F(CaptchaTest, AWrongRestAnswerBringsANewImageAndANewChallengeEndsARunningCheck)
{
    signIn(kAnna, tokensFor(kAnna)); // no socket: REST only
    captcha("send");
    // The challenge is recorded by hand with a known image, so that a new one from the server can
    // be told apart from it.
    sending().recordCaptchaChallenge(Json{{"svg", "<svg>1</svg>"}, {"error", "SPAM_DETECTED"}});
    EXPECT_EQ(runTask(sending().submitCaptcha(QStringLiteral("000000x"))), QStringLiteral("Неверный код"));
    ASSERT_TRUE(sending().captchaChallenge());
    EXPECT_NE(readText(*sending().captchaChallenge(), {"svg"}), QStringLiteral("<svg>1</svg>"));
    // A challenge without an image keeps the one shown and changes the text.
    const QString svg = readText(*sending().captchaChallenge(), {"svg"});
    sending().recordCaptchaChallenge(Json{{"captchaMessage", "Ещё раз"}});
    // The whole map is compared: "captchaMessage" is kept under "message", the image stays, and
    // nothing else is carried along.
    EXPECT_EQ(*sending().captchaChallenge(), (Json{{"svg", svg.toStdString()}, {"message", "Ещё раз"}}));
    // Aborting drops the challenge as well, even though no check is running at this point.
    sending().abortCaptchaCheck();
    EXPECT_FALSE(sending().captchaChallenge());
}

TEST_F(CaptchaTest, ARunningSocketCheckEndsOnceWithWhateverAnswersFirst)
{
    connectedAs(kAnna);
    // One way for a check to end: either the acknowledgement answers at once, or it is held and a
    // socket event answers instead.
    struct Row {
        const char *what;
        Json ack;             // the acknowledgement, answered at once; null: held back
        const char *event;    // else a socket event while the acknowledgement is held
        Json payload;
        std::optional<QString> result;
        std::optional<QString> svgAfter; // none: the challenge is gone
    };
    const QString first = QStringLiteral("<svg>1</svg>");
    // A text from the server is shown trimmed, so " Код устарел " becomes "Код устарел"; without
    // one a fixed text is used, which differs between captcha_error and a bad acknowledgement.
    // Only a new image replaces the one shown.
    const Row rows[] = {
        {"captcha_success", Json(), "captcha_success", Json::object(), std::nullopt, std::nullopt},
        {"captcha_error without text", Json(), "captcha_error", Json::object(),
         QStringLiteral("Неверный ответ. Попробуйте ещё раз."), first},
        {"captcha_error as text", Json(), "captcha_error", Json(" Код устарел "), QStringLiteral("Код устарел"), first},
        {"a new challenge", Json(), "captcha_required", Json{{"svg", "<svg>2</svg>"}, {"captchaMessage", "Новая картинка"}},
         QStringLiteral("Новая картинка"), QStringLiteral("<svg>2</svg>")},
        {"a refusal without text", Json{{"success", false}}, nullptr, Json(),
         QStringLiteral("Не удалось проверить код. Попробуйте ещё раз."), first},
        {"an answer that is no map", Json("нет"), nullptr, Json(),
         QStringLiteral("Не удалось проверить код. Попробуйте ещё раз."), first},
        {"a refusal with a new image", Json{{"success", false}, {"svg", "<svg>3</svg>"}, {"captchaMessage", "Ещё раз"}},
         nullptr, Json(), QStringLiteral("Ещё раз"), QStringLiteral("<svg>3</svg>")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from the first image, because the row before may have removed the
        // challenge or replaced its image.
        sending().recordCaptchaChallenge(Json{{"svg", first.toStdString()}, {"error", "SPAM_DETECTED"}});
        const bool held = row.ack.is_null();
        // A held row still carries a refusal with its own text, "поздно", so a result taken from
        // the wrong source would be noticed.
        socketFault(Json{{"event", "solve_captcha"}, {"hold", held},
                         {"ack", Json::array({held ? Json{{"success", false}, {"error", "поздно"}} : row.ack})}});
        // The count goes on from row to row, so each row waits for one more than it found.
        const int asked = eventsReceived("solve_captcha");
        const auto check = solve(QStringLiteral("123456"));
        // The event below must meet a check that is already running; sent earlier, it would only
        // change the challenge.
        ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("solve_captcha") == asked + 1; }));
        if (held) {
            EXPECT_FALSE(check->done);
            // The payload is wrapped in an array because an event carries a list of arguments,
            // here just one.
            ASSERT_EQ(control.emitTo(kAnna, QString::fromLatin1(row.event), Json::array({row.payload})), 1);
        }
        ASSERT_TRUE(processEventsUntil([&] { return check->done; }));
        // Both sides are optional, so a success, which has no text, is compared in the same way as
        // an error.
        EXPECT_EQ(check->result, row.result);
        if (row.svgAfter) {
            ASSERT_TRUE(sending().captchaChallenge());
            EXPECT_EQ(readText(*sending().captchaChallenge(), {"svg"}), *row.svgAfter);
        } else {
            EXPECT_FALSE(sending().captchaChallenge());
        }
        // The held refusal comes late and changes nothing.
        const std::optional<Json> before = sending().captchaChallenge();
        control.post(QStringLiteral("/__test/socket/release"));
        barrier();
        EXPECT_EQ(sending().captchaChallenge(), before);
    }
    // The test never moves the clock, so the four seconds that lead to REST cannot run out.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/security/captcha/solve")), 0) << "no check ran out of time";
}

TEST_F(CaptchaTest, TheRestCheckAcceptsTheRightCodeAndNamesEachFailure)
{
    signIn(kAnna, tokensFor(kAnna)); // no socket: REST only
    captcha("send");
    EXPECT_EQ(send(QStringLiteral("спам?")), QStringLiteral("Требуется проверка безопасности"));
    ASSERT_TRUE(sending().captchaChallenge());
    // Without a socket the code goes by REST, and a right one lifts the challenge just as the
    // socket answer does.
    EXPECT_EQ(runTask(sending().submitCaptcha(answer())), std::nullopt);
    EXPECT_FALSE(sending().captchaChallenge());
    EXPECT_EQ(send(QStringLiteral("теперь можно")), std::nullopt);

    struct Row {
        int status;
        Json body;
        QString result;
    };
    // A 200 with success false is still a failure. The server's own text wins, trimmed, even with
    // a 429; an empty 503 gets the general text for an unavailable service, and a body that is not
    // a map counts as a failed connection.
    const Row rows[] = {
        {200, Json{{"success", false}}, QStringLiteral("Не удалось проверить код. Попробуйте ещё раз.")},
        {200, Json{{"success", false}, {"error", " Слишком часто "}}, QStringLiteral("Слишком часто")},
        {429, Json{{"error", "Подождите минуту"}}, QStringLiteral("Подождите минуту")},
        {503, Json::object(), QStringLiteral("Сервис временно недоступен. Попробуйте ещё раз чуть позже.")},
        {400, Json("не JSON-объект"), QStringLiteral("Не удалось связаться с сервером проверки.")},
    };
    for (const Row &row : rows) {
        // Recorded anew for each row, so a challenge lost in one row cannot affect the next.
        sending().recordCaptchaChallenge(Json{{"svg", "<svg>1</svg>"}});
        restFault(Json{{"route", "POST /api/security/captcha/solve"}, {"status", row.status}, {"body", row.body}});
        EXPECT_EQ(runTask(sending().submitCaptcha(QStringLiteral("123456"))), row.result) << row.body.dump();
        ASSERT_TRUE(sending().captchaChallenge()) << "a failed check keeps the challenge";
        EXPECT_EQ(readText(*sending().captchaChallenge(), {"svg"}), QStringLiteral("<svg>1</svg>"));
    }
}

TEST_F(CaptchaTest, ScheduledTimesGoOutInUtcWithTheLocalOffset)
{
    connectedAs(kAnna);
    // A null value means the variable was not set at all, which is restored differently from one
    // that was set but empty.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Moscow");
    // The C library reads TZ again on this call, so each change of the variable is followed by it.
    tzset();
    // 18:30 in Moscow at UTC+3 is 15:30 UTC, and the offset of three hours goes out as 180
    // minutes.
    const QDateTime local(QDate(2030, 6, 1), QTime(18, 30), Qt::LocalTime);
    const std::optional<QString> scheduled = runTask(sending().scheduleMessage(kServerChat, QStringLiteral("позже"), local));
    // The zone is put back before any result is checked, so the rest of the test and the tests
    // after it run in the original one.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    EXPECT_EQ(scheduled, std::nullopt);
    const Json body = lastRequestBody(QStringLiteral("POST /api/messages/scheduled"));
    EXPECT_EQ(body["scheduledAt"], "2030-06-01T15:30:00.000Z");
    EXPECT_EQ(body["clientUtcOffsetMinutes"], 180);

    const std::vector<Json> list = runTask(sending().loadScheduledMessages());
    ASSERT_EQ(list.size(), 1u);
    // scheduleMessage hands back only an error or nothing, so the id has to come from the loaded
    // list.
    const QString id = readText(list[0], {"id"});
    EXPECT_EQ(runTask(sending().editScheduledMessage(id, QStringLiteral("  "))), QStringLiteral("Сообщение пустое"));
    // No text at all means leave the text alone, unlike the blank text refused above. The request
    // then has no "messageText", so the stored one is not overwritten.
    EXPECT_EQ(runTask(sending().editScheduledMessage(id, std::nullopt,
                                                     QDateTime(QDate(2030, 6, 2), QTime(9, 0), QTimeZone::utc()))),
              std::nullopt);
    EXPECT_FALSE(lastRequestBody(QStringLiteral("PATCH /api/messages/scheduled/:id")).contains("messageText"));
    EXPECT_EQ(runTask(sending().scheduleMessage(kServerChat, QStringLiteral(" \n"), local)), QStringLiteral("Сообщение пустое"));
    // Sending it now also takes it off the schedule, which is why the deletion that follows finds
    // nothing.
    EXPECT_EQ(runTask(sending().sendScheduledNow(id)), std::nullopt);
    EXPECT_EQ(serverMessages().size(), 1u);
    EXPECT_EQ(runTask(sending().deleteScheduledMessage(id)), QStringLiteral("Сообщение не найдено"));
}

TEST_F(CaptchaTest, ChecklistLimitsCountCodePoints)
{
    connectedAs(kAnna);
    // Twenty code points, ten of them emoji of two UTF-16 units each.
    const QString item = QStringLiteral("абвгдежзий") + QString(QStringLiteral("😀")).repeated(10);
    // Ten letters of one unit and ten emoji of two make 30 units. The item is therefore over a
    // limit of 20 if units are counted, and exactly on it if code points are.
    ASSERT_EQ(item.size(), 30);
    QStringList items;
    for (int i = 0; i < 50; ++i)
        items << item;
    // Fifty items and one more make 51, one over the limit.
    EXPECT_EQ(runTask(sending().sendChecklist(kServerChat, items + QStringList{item}, QString())),
              QStringLiteral("Добавьте от 1 до 50 пунктов"));
    // The added sign makes 21 code points, one too many.
    EXPECT_EQ(runTask(sending().sendChecklist(kServerChat, {item + QStringLiteral("!")}, QString())),
              QStringLiteral("Пункт списка не может быть длиннее 20 символов"));
    EXPECT_EQ(runTask(sending().sendChecklist(kServerChat, {QStringLiteral("  ")}, QString())),
              QStringLiteral("Пункт списка не может быть пустым"));
    // The items are valid here, so only the chat can be the reason for the refusal.
    EXPECT_EQ(runTask(sending().sendChecklist(QStringLiteral("6650a1f0c0ffee00000000c3"), items, QString())),
              QStringLiteral("Списки доступны только в личных чатах"));
    // All four refusals come before anything is sent over the socket.
    EXPECT_EQ(eventsReceived("send_message"), 0);

    // Both limits are reached exactly, 50 items of 20 code points, and are allowed. The blank
    // title is replaced by "Список", which goes out as the content.
    EXPECT_EQ(runTask(sending().sendChecklist(kServerChat, items, QStringLiteral("  "))), std::nullopt);
    const Json server = serverMessages();
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(readText(server[0], {"content"}), QStringLiteral("Список"));
    EXPECT_EQ(server[0]["checklist"]["items"].size(), 50u);
    EXPECT_EQ(readText(server[0]["checklist"]["items"][49], {"text"}), item);
}

TEST_F(CaptchaTest, ALocationGoesOutWithItsPayloadAndARefusedOneStillRedrawsTheList)
{
    // Not signed in: refused before any echo, no text for anybody, and the
    // list is told all the same.
    const qint64 signedOut = chats().messagesVersion();
    runTask(sending().sendLocation(kServerChat, 1.5, 2.5, QStringLiteral("где-то")));
    EXPECT_GT(chats().messagesVersion(), signedOut);

    connectedAs(kAnna);
    const qint64 before = chats().messagesVersion();
    runTask(sending().sendLocation(kServerChat, 55.7539, 37.6208, QStringLiteral("Красная площадь")));
    EXPECT_GT(chats().messagesVersion(), before);
    const Json server = serverMessages();
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(readText(server[0], {"type"}), QStringLiteral("location"));
    EXPECT_EQ(readText(server[0], {"content"}), QString());
    // The coordinates must travel as numbers; text such as "55.7539" would fail here before the
    // values are read.
    ASSERT_TRUE(server[0]["location"]["lat"].is_number_float());
    EXPECT_DOUBLE_EQ(server[0]["location"]["lat"].get<double>(), 55.7539);
    EXPECT_DOUBLE_EQ(server[0]["location"]["lng"].get<double>(), 37.6208);
    EXPECT_EQ(readText(server[0]["location"], {"address"}), QStringLiteral("Красная площадь"));

    // The server's refusal as well.
    captcha("send");
    const qint64 refused = chats().messagesVersion();
    runTask(sending().sendLocation(kServerChat, 1.5, 2.5, QStringLiteral("где-то"),
                                   readText(server[0], {"_id", "id"})));
    EXPECT_GT(chats().messagesVersion(), refused);
    EXPECT_TRUE(sending().captchaChallenge());
    // Still the one location from before: the refused one did not reach the chat.
    EXPECT_EQ(serverMessages().size(), 1u);
}

TEST_F(CaptchaTest, AStickerShowsItsEchoAndGoesOutAsAReplyWithoutText)
{
    connectedAs(kAnna);
    ASSERT_EQ(send(QStringLiteral("смотри")), std::nullopt);
    const QString replied = readText(serverMessages()[0], {"_id", "id"});
    const QString url = QStringLiteral("https://cdn.velmina.test/stickers/cat.webp");

    auto running = std::make_shared<Running>();
    // Started without waiting, because the echo has to be looked for while the send is still
    // running.
    spawnDetached(runSend(sending().sendSticker(kServerChat, url, replied), running));
    // Its echo shows at once although it has no text.
    MessagePtr echo;
    // The text message sent first is in the list too, so the echo is picked by chat and type.
    for (const MessagePtr &m : messages())
        if (m->chatId == kServerChat && m->type == u"sticker")
            echo = m;
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->fileUrl, url);
    // The content may be missing or empty; both count as no text.
    EXPECT_TRUE(echo->content.value_or(QString()).isEmpty());
    finish(running);
    EXPECT_EQ(running->result, std::nullopt);

    const Json server = serverMessages();
    // The text and the sticker, in the order they were sent, so the sticker is at index 1.
    ASSERT_EQ(server.size(), 2u);
    EXPECT_EQ(readText(server[1], {"type"}), QStringLiteral("sticker"));
    EXPECT_EQ(readText(server[1], {"fileUrl"}), url);
    EXPECT_EQ(readText(server[1], {"content"}), QString());
    EXPECT_EQ(readText(server[1], {"replyToId"}), replied);

    // A refused sticker hands the refusal back.
    captcha("send");
    EXPECT_EQ(runTask(sending().sendSticker(kServerChat, url)), QStringLiteral("Требуется проверка безопасности"));
    // The count has not moved, so the refused sticker was not stored on the server.
    EXPECT_EQ(serverMessages().size(), 2u);
}

} // namespace
} // namespace velmina::testing
