// The captcha against the test server: a refused send records the
// challenge, an answer goes over the socket and, when its acknowledgement
// is lost, over REST after 4 s (a late acknowledgement changing nothing).
// Scheduled messages in UTC with the local offset, and checklists within
// their limits counted in code points.

#include "sending_test_support.h"

#include <QtCore/QTimeZone>
#include <QtCore/QUrlQuery>
#include <cstdlib>
#include <ctime>

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class CaptchaTest : public SendingTest {
protected:
    void captcha(const char *mode) { control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", mode}}); }
    QString answer()
    {
        const Json codes = control.get(QStringLiteral("/__test/codes?userId=") + kAnna);
        return QString::fromStdString(codes["codes"]["captcha"].get<std::string>());
    }
    struct Check {
        bool done = false;
        std::optional<QString> result;
    };
    std::shared_ptr<Check> solve(const QString &code)
    {
        auto check = std::make_shared<Check>();
        spawnDetached(run(sending().solveCaptcha(code), check));
        return check;
    }
    static QCoro::Task<> run(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Check> into)
    {
        into->result = co_await std::move(task);
        into->done = true;
    }
    Json lastRequestBody(const QString &route)
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("route"), route);
        const Json answer = control.get(QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded));
        return answer["requests"].empty() ? Json() : answer["requests"].back()["body"];
    }
};

TEST_F(CaptchaTest, ARefusedSendAsksForTheCaptchaAndTheSocketAnswerLiftsIt)
{
    connectedAs(kAnna);
    captcha("send");
    EXPECT_EQ(send(QStringLiteral("спам?")), QStringLiteral("Требуется проверка безопасности"));
    ASSERT_TRUE(sending().captchaChallenge());
    EXPECT_EQ(runTask(sending().solveCaptcha(QStringLiteral("  "))), QStringLiteral("Введите код с изображения."));
    EXPECT_EQ(runTask(sending().solveCaptcha(QStringLiteral("000000x"))), QStringLiteral("Неверный код"));
    EXPECT_TRUE(sending().captchaChallenge());
    EXPECT_EQ(runTask(sending().solveCaptcha(answer())), std::nullopt);
    EXPECT_FALSE(sending().captchaChallenge());
    EXPECT_EQ(send(QStringLiteral("теперь можно")), std::nullopt);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/security/captcha/solve")), 0);
}

TEST_F(CaptchaTest, ALostAcknowledgementFallsBackToRestAfterFourSecondsAndALateOneIsIgnored)
{
    connectedAs(kAnna);
    captcha("event");
    ASSERT_TRUE(processEventsUntil([&] { return sending().captchaChallenge().has_value(); }));
    EXPECT_EQ(readText(*sending().captchaChallenge(), {"message"}), QStringLiteral("Подтвердите, что вы не робот"));
    const QString code = answer();
    socketFault(Json{{"event", "solve_captcha"}, {"hold", true}, {"ack", Json::array({Json{{"success", false}, {"error", "поздно"}}})}});
    const auto check = solve(code);
    ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("solve_captcha") == 1; }));
    // A second answer while the first is checked.
    EXPECT_EQ(runTask(sending().solveCaptcha(code)), QStringLiteral("Проверка уже выполняется…"));
    clock.advance(milliseconds(3999));
    EXPECT_FALSE(check->done);
    clock.advance(milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return check->done; }));
    EXPECT_EQ(check->result, std::nullopt);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/security/captcha/solve")), 1);
    EXPECT_FALSE(sending().captchaChallenge());

    // The held refusal arrives now: nothing changes.
    control.post(QStringLiteral("/__test/socket/release"));
    barrier();
    EXPECT_FALSE(sending().captchaChallenge());
}

TEST_F(CaptchaTest, AWrongRestAnswerBringsANewImageAndANewChallengeEndsARunningCheck)
{
    signIn(kAnna, tokensFor(kAnna)); // no socket: REST only
    captcha("send");
    sending().recordCaptchaChallenge(Json{{"svg", "<svg>1</svg>"}, {"error", "SPAM_DETECTED"}});
    EXPECT_EQ(runTask(sending().submitCaptcha(QStringLiteral("000000x"))), QStringLiteral("Неверный код"));
    ASSERT_TRUE(sending().captchaChallenge());
    EXPECT_NE(readText(*sending().captchaChallenge(), {"svg"}), QStringLiteral("<svg>1</svg>"));
    // A challenge without an image keeps the one shown and changes the text.
    const QString svg = readText(*sending().captchaChallenge(), {"svg"});
    sending().recordCaptchaChallenge(Json{{"captchaMessage", "Ещё раз"}});
    EXPECT_EQ(*sending().captchaChallenge(), (Json{{"svg", svg.toStdString()}, {"message", "Ещё раз"}}));
    sending().abortCaptchaCheck();
    EXPECT_FALSE(sending().captchaChallenge());
}

TEST_F(CaptchaTest, ScheduledTimesGoOutInUtcWithTheLocalOffset)
{
    connectedAs(kAnna);
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Moscow");
    tzset();
    const QDateTime local(QDate(2030, 6, 1), QTime(18, 30), Qt::LocalTime);
    const std::optional<QString> scheduled = runTask(sending().scheduleMessage(kServerChat, QStringLiteral("позже"), local));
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
    const QString id = readText(list[0], {"id"});
    EXPECT_EQ(runTask(sending().editScheduledMessage(id, QStringLiteral("  "))), QStringLiteral("Сообщение пустое"));
    EXPECT_EQ(runTask(sending().editScheduledMessage(id, std::nullopt,
                                                     QDateTime(QDate(2030, 6, 2), QTime(9, 0), QTimeZone::utc()))),
              std::nullopt);
    EXPECT_FALSE(lastRequestBody(QStringLiteral("PATCH /api/messages/scheduled/:id")).contains("messageText"));
    EXPECT_EQ(runTask(sending().scheduleMessage(kServerChat, QStringLiteral(" \n"), local)), QStringLiteral("Сообщение пустое"));
    EXPECT_EQ(runTask(sending().sendScheduledNow(id)), std::nullopt);
    EXPECT_EQ(serverMessages().size(), 1u);
    EXPECT_EQ(runTask(sending().deleteScheduledMessage(id)), QStringLiteral("Сообщение не найдено"));
}

TEST_F(CaptchaTest, ChecklistLimitsCountCodePoints)
{
    connectedAs(kAnna);
    // Twenty code points, ten of them emoji of two UTF-16 units each.
    const QString item = QStringLiteral("абвгдежзий") + QString(QStringLiteral("😀")).repeated(10);
    ASSERT_EQ(item.size(), 30);
    QStringList items;
    for (int i = 0; i < 50; ++i)
        items << item;
    EXPECT_EQ(runTask(sending().sendChecklist(kServerChat, items + QStringList{item}, QString())),
              QStringLiteral("Добавьте от 1 до 50 пунктов"));
    EXPECT_EQ(runTask(sending().sendChecklist(kServerChat, {item + QStringLiteral("!")}, QString())),
              QStringLiteral("Пункт списка не может быть длиннее 20 символов"));
    EXPECT_EQ(runTask(sending().sendChecklist(kServerChat, {QStringLiteral("  ")}, QString())),
              QStringLiteral("Пункт списка не может быть пустым"));
    EXPECT_EQ(runTask(sending().sendChecklist(QStringLiteral("6650a1f0c0ffee00000000c3"), items, QString())),
              QStringLiteral("Списки доступны только в личных чатах"));
    EXPECT_EQ(eventsReceived("send_message"), 0);

    EXPECT_EQ(runTask(sending().sendChecklist(kServerChat, items, QStringLiteral("  "))), std::nullopt);
    const Json server = serverMessages();
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(readText(server[0], {"content"}), QStringLiteral("Список"));
    EXPECT_EQ(server[0]["checklist"]["items"].size(), 50u);
    EXPECT_EQ(readText(server[0]["checklist"]["items"][49], {"text"}), item);
}

} // namespace
} // namespace velmina::testing
