#pragma once

// "Bot API": an owned bot's token kept in the protected vault on this device,
// and the bot interface tried with it: the token checked, a webhook set or
// removed, updates fetched and a message sent, with the last answer shown.
// One request or token change at a time; reading or changing the stored
// token waits at most 10 s, a request 40 s (on the injected clock). Once
// another account is signed in the page shows only that the account changed
// and drops every late answer.

#include "ui/layout/navigator.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace velmina {

class AppState;
class BotApiClient;

class BotApiToolsScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr Duration kTokenLimit = std::chrono::seconds(10);
    static constexpr Duration kRequestLimit = std::chrono::seconds(40);
    static QString storageKey(const QString &botId) { return QStringLiteral("bot_api_token:") + botId; }

    struct Deps {
        AppState &state;
        QString botId;
        QString title;
    };
    explicit BotApiToolsScreen(Deps deps, QWidget *parent = nullptr);
    ~BotApiToolsScreen() override;

    bool busy() const { return m_busy; }
    bool loadingToken() const { return m_loadingToken; }
    std::optional<QString> tokenError() const { return m_tokenError; }
    const std::optional<Json> &lastResponse() const { return m_lastResponse; }
    bool sameAccount() const;

    // A chat id as the field holds it: an integer, sign allowed, trimmed.
    static bool isChatId(const QString &text);
    // A full http(s) address with a host.
    static bool isWebhookUrl(const QString &text);
    // The answer as shown: a map as it is, anything else under "data".
    static Json shownAnswer(const Json &answer);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using Request = std::function<QCoro::Task<Json>(BotApiClient &)>;
    void loadSavedToken();
    void storeToken(bool clear);
    void runRequest(Request request);
    void sendMessage();
    void setWebhook();
    bool blocked() const;
    void snack(const QString &text);
    void rebuild();

    Deps m_deps;
    QString m_accountId;
    QScrollArea *m_scroll = nullptr;
    QLineEdit *m_token = nullptr;
    QLineEdit *m_webhook = nullptr;
    QLineEdit *m_chatId = nullptr;
    QPlainTextEdit *m_message = nullptr;
    bool m_busy = false;
    bool m_loadingToken = true;
    bool m_shownChanged = false;
    bool m_wide = true;
    std::optional<QString> m_tokenError;
    std::optional<Json> m_lastResponse;
};

} // namespace velmina
