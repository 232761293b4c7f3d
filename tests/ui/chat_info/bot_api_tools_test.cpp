// The bot tools page over the test server's bot interface: the token kept
// in the vault (and moved there from the plain preferences), the checks of
// the chat id, webhook and message, answers shown as they came or wrapped,
// the 10 s and 40 s limits on the fake clock, and no answer shown once
// another account is signed in.

#include "ui/signed_in_window_test.h"

#include "api/bot_api_client.h"
#include "l10n/tr.h"
#include "storage/secure_storage.h"
#include "support/test_support.h"
#include "ui/chat_info/bot_api_tools_screen.h"
#include "ui/layout/overlay_host.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

const QString kBotId = QStringLiteral("6650a1f0c0ffee00000000ab");
// The test server's Boris, whichever Boris a neighbouring test names.
const QString kBotServerBoris = QStringLiteral("6650a1f0c0ffee0000000002");

TEST(BotApiRules, ChatIdsWebhooksAndWrappedAnswers)
{
    const struct {
        const char *text;
        bool ok;
    } ids[] = {{"-100", true}, {" 42 ", true}, {"12a", false}, {"", false}, {"1.5", false}, {"+7", true}};
    for (const auto &c : ids) {
        EXPECT_EQ(BotApiToolsScreen::isChatId(QString::fromLatin1(c.text)), c.ok) << c.text;
    }
    EXPECT_TRUE(BotApiToolsScreen::isWebhookUrl(QStringLiteral(" https://example.com/webhook ")));
    EXPECT_TRUE(BotApiToolsScreen::isWebhookUrl(QStringLiteral("http://example.com")));
    EXPECT_FALSE(BotApiToolsScreen::isWebhookUrl(QStringLiteral("ftp://example.com/webhook")));
    EXPECT_FALSE(BotApiToolsScreen::isWebhookUrl(QStringLiteral("example.com/webhook")));
    EXPECT_FALSE(BotApiToolsScreen::isWebhookUrl(QStringLiteral("https:///webhook")));
    EXPECT_EQ(BotApiToolsScreen::shownAnswer(Json::array({1, 2})), (Json{{"data", Json::array({1, 2})}}));
    EXPECT_EQ(BotApiToolsScreen::shownAnswer(Json(5)), (Json{{"data", 5}}));
    EXPECT_EQ(BotApiToolsScreen::shownAnswer(Json{{"ok", true}}), (Json{{"ok", true}}));
}

TEST(BotApiRules, AnswersWithoutACharsetAreReadAsUtf8)
{
    const QByteArray utf8 = QStringLiteral(R"({"text": "привет"})").toUtf8();
    EXPECT_EQ(BotApiClient::readAnswer(utf8, "application/json")["text"], "привет");
    EXPECT_EQ(BotApiClient::readAnswer(utf8, "application/json; charset=utf-8")["text"], "привет");
    const QByteArray latin = QByteArray("{\"text\": \"caf\xE9\"}");
    EXPECT_EQ(BotApiClient::readAnswer(latin, "application/json; charset=\"ISO-8859-1\"")["text"], "café");
    EXPECT_THROW(BotApiClient::readAnswer("<html>", "text/html"), std::exception);
}

class BotToolsPageTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        QCursor::setPos(-100, -100);
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        control.post(QStringLiteral("/__test/bots"), Json{{"token", "bot-token-1"}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    BotApiToolsScreen *open(bool waitForToken = true)
    {
        auto *home = new QWidget;
        showPage(home, {400, 900});
        auto *screen = new BotApiToolsScreen({.state = *state, .botId = kBotId, .title = QStringLiteral("@helper_bot")});
        spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("bot"))));
        settle();
        if (waitForToken) {
            EXPECT_TRUE(processEventsUntil([&] { return !screen->loadingToken(); }));
            settle();
        }
        return screen;
    }
    template <typename T = QWidget>
    T *part(const QString &name)
    {
        for (T *found : root.findChildren<T *>(name))
            if (found->isVisibleTo(&root))
                return found;
        return nullptr;
    }
    void click(const QString &name)
    {
        QWidget *widget = part(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        ASSERT_TRUE(widget->isEnabled()) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void type(const QString &name, const QString &text)
    {
        if (auto *line = part<QLineEdit>(name))
            line->setText(text);
        else if (auto *box = part<QPlainTextEdit>(name))
            box->setPlainText(text);
        else
            FAIL() << name.toStdString();
    }
    void waitIdle(BotApiToolsScreen *screen)
    {
        ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
        settle();
    }
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    void shoot(const QString &name, const QList<int> &widths = {399, 400, 1200})
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : widths) {
                resize({width, 900});
                saveScreenshot(&root, QStringLiteral("bot_tools_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 900});
    }

    OverlayHost *overlays = nullptr;
};

TEST_F(BotToolsPageTest, APlainPreferenceTokenIsShownAndMovesIntoTheVault)
{
    preferences.setString(BotApiToolsScreen::storageKey(kBotId), QStringLiteral("bot-token-1"));
    open();
    EXPECT_EQ(part<QLineEdit>(QStringLiteral("bot-token"))->text(), QStringLiteral("bot-token-1"));
    EXPECT_EQ(vault.values.value(BotApiToolsScreen::storageKey(kBotId)), QStringLiteral("bot-token-1"));
    EXPECT_FALSE(preferences.getString(BotApiToolsScreen::storageKey(kBotId)).has_value()) << "no plain copy stays";
}

TEST_F(BotToolsPageTest, RequestsShowTheirAnswersAndAListComesWrapped)
{
    BotApiToolsScreen *screen = open();
    click(QStringLiteral("bot-get-me"));
    EXPECT_EQ(snack(), l10n::tr(QStringLiteral("Введите токен Bot API")));
    type(QStringLiteral("bot-token"), QStringLiteral("  bot-token-1 "));
    click(QStringLiteral("bot-get-me"));
    waitIdle(screen);
    ASSERT_TRUE(screen->lastResponse());
    EXPECT_EQ((*screen->lastResponse())["result"]["first_name"], "Помощник") << "the body is read as UTF-8";
    const Json me = control.get(QStringLiteral("/__test/requests?route=GET%20/api/bots/me"));
    EXPECT_EQ(me["requests"].back()["headers"]["authorization"], "Bearer bot-token-1");

    click(QStringLiteral("bot-get-updates"));
    waitIdle(screen);
    EXPECT_EQ((*screen->lastResponse())["data"][0]["update_id"], 1);
    shoot(QStringLiteral("answer"));

    type(QStringLiteral("bot-token"), QStringLiteral("wrong"));
    click(QStringLiteral("bot-get-me"));
    waitIdle(screen);
    EXPECT_EQ(*screen->lastResponse(), (Json{{"ok", false}, {"error", "Unauthorized"}})) << "an error answer as it came";
}

TEST_F(BotToolsPageTest, TheMessageAndWebhookChecks)
{
    BotApiToolsScreen *screen = open();
    type(QStringLiteral("bot-token"), QStringLiteral("bot-token-1"));
    type(QStringLiteral("bot-chat-id"), QStringLiteral("12a"));
    click(QStringLiteral("bot-send"));
    EXPECT_EQ(snack(), l10n::tr(QStringLiteral("Введите числовой ID чата.")));
    type(QStringLiteral("bot-chat-id"), QStringLiteral(" -100 "));
    type(QStringLiteral("bot-message"), QStringLiteral("   "));
    click(QStringLiteral("bot-send"));
    EXPECT_EQ(snack(), l10n::tr(QStringLiteral("Введите сообщение.")));
    type(QStringLiteral("bot-message"), QStringLiteral("  привет"));
    click(QStringLiteral("bot-send"));
    waitIdle(screen);
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/bots/sendMessage")).back(), (Json{{"chat_id", "-100"}, {"text", "  привет"}}));

    type(QStringLiteral("bot-webhook"), QStringLiteral("example.com/hook"));
    click(QStringLiteral("bot-set-webhook"));
    EXPECT_EQ(snack(), l10n::tr(QStringLiteral("Введите полный адрес webhook.")));
    type(QStringLiteral("bot-webhook"), QStringLiteral(" https://example.com/webhook "));
    click(QStringLiteral("bot-set-webhook"));
    waitIdle(screen);
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/bots/webhook")).back(), (Json{{"url", "https://example.com/webhook"}}));
}

TEST_F(BotToolsPageTest, SavingKeepsTheAnswerDeletingDropsItAndTheToken)
{
    BotApiToolsScreen *screen = open();
    type(QStringLiteral("bot-token"), QStringLiteral("bot-token-1"));
    click(QStringLiteral("bot-get-me"));
    waitIdle(screen);
    click(QStringLiteral("bot-save-token"));
    waitIdle(screen);
    EXPECT_EQ(snack(), l10n::tr(QStringLiteral("Токен сохранён")));
    EXPECT_EQ(vault.values.value(BotApiToolsScreen::storageKey(kBotId)), QStringLiteral("bot-token-1"));
    EXPECT_TRUE(screen->lastResponse());
    click(QStringLiteral("bot-delete-token"));
    waitIdle(screen);
    EXPECT_EQ(snack(), l10n::tr(QStringLiteral("Токен удалён")));
    EXPECT_FALSE(vault.values.contains(BotApiToolsScreen::storageKey(kBotId)));
    EXPECT_FALSE(screen->lastResponse());
    EXPECT_TRUE(part<QLineEdit>(QStringLiteral("bot-token"))->text().isEmpty());
}

TEST_F(BotToolsPageTest, TheTokenReadGivesUpAfterTenSecondsAndARequestAfterForty)
{
    vault.heldReads.emplace();
    BotApiToolsScreen *screen = open(false);
    ASSERT_TRUE(screen->loadingToken());
    clock.advance(9s);
    settle();
    EXPECT_TRUE(screen->loadingToken());
    clock.advance(1s);
    settle();
    EXPECT_FALSE(screen->loadingToken());
    EXPECT_EQ(screen->tokenError(), l10n::tr(QStringLiteral("Не удалось прочитать сохранённый токен.")));
    vault.heldReads->complete();
    vault.heldReads.reset();
    settle();

    type(QStringLiteral("bot-token"), QStringLiteral("bot-token-1"));
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/bots/me"}, {"afterRoute", true}, {"hold", true}});
    click(QStringLiteral("bot-get-me"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/bots/me")) == 1; }));
    clock.advance(39s);
    settle();
    EXPECT_TRUE(screen->busy());
    clock.advance(1s);
    settle();
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ((*screen->lastResponse())["ok"], false);
    control.post(QStringLiteral("/__test/release"), Json::object());
    settle();
    EXPECT_EQ((*screen->lastResponse())["ok"], false) << "the late answer stays out";
}

TEST_F(BotToolsPageTest, NoAnswerIsShownAfterAnAccountSwitch)
{
    BotApiToolsScreen *screen = open();
    type(QStringLiteral("bot-token"), QStringLiteral("bot-token-1"));
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/bots/me"}, {"afterRoute", true}, {"hold", true}});
    click(QStringLiteral("bot-get-me"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/bots/me")) == 1; }));
    signIn(kBotServerBoris, tokensFor(kBotServerBoris));
    settle();
    EXPECT_TRUE(part(QStringLiteral("bot-account-changed")));
    EXPECT_FALSE(part(QStringLiteral("bot-get-me")));
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return !screen->sameAccount(); }));
    clock.advance(41s);
    settle();
    EXPECT_FALSE(screen->lastResponse());
    shoot(QStringLiteral("account_changed"), {400});
}

} // namespace
} // namespace velmina::testing
