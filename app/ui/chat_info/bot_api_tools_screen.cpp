/*
 * Drives a bot interface by hand: a token is read from secure storage, typed or changed, and each
 * request's answer is printed as indented JSON. Buttons lead to storeToken() or runRequest(), with
 * setWebhook() and sendMessage() checking their fields first; these set m_busy, rebuild the
 * column, wait with a limit in a detached coroutine, then clear the flag and rebuild again. The
 * four input fields are made once and moved from column to column, so typed text survives a
 * rebuild. After a wait the coroutine looks at the page pointer first and sameAccount() second,
 * before it touches any member.
 */
#include "ui/chat_info/bot_api_tools_screen.h"

#include "api/bot_api_client.h"
#include "api/http_transport.h"
#include "config/endpoint_manager.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "storage/secure_storage.h"
#include "api/velmina_api.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "theme/velmina_icons.h"
#include "ui/layout/overlay_host.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// Empty when nobody is signed in. sameAccount() rejects an empty stored id, so a page opened
// without a user never matches a later state that has no user either.
QString botSignedInId(AppState &state)
{
    const UserPtr user = state.currentUser();
    return user ? user->id : QString();
}

// The object name is the caller's; rebuild() makes these buttons anew each time, so a pointer to
// one is good only until the next rebuild.
QPushButton *botButton(const QString &label, const QString &name)
{
    QPushButton *button = makeOutlinedButton(label);
    button->setObjectName(name);
    return button;
}

// One task for both changes, so storeToken() can put a single time limit around either: a value is
// written under the key, and nullopt deletes the key. An empty string would count as a value and
// be written.
QCoro::Task<> storeBotToken(SecureStorage storage, QString key, std::optional<QString> value)
{
    if (value) {
        QCoro::Task<> writing = storage.writeValue(key, *value);
        co_await std::move(writing);
    } else {
        QCoro::Task<> deleting = storage.deleteValue(key);
        co_await std::move(deleting);
    }
}

} // namespace

// The whole trimmed text has to parse as a signed 64-bit number. " -100123 " passes, while "12a",
// an empty field and 9223372036854775808, one past the largest value, do not.
bool BotApiToolsScreen::isChatId(const QString &text)
{
    bool ok = false;
    (void)text.trimmed().toLongLong(&ok);
    return ok;
}

bool BotApiToolsScreen::isWebhookUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
           && !url.host().isEmpty();
}

// For example, a bare true becomes {"data": true} and a list goes under "data" whole, so
// m_lastResponse holds an object whenever it comes from here.
Json BotApiToolsScreen::shownAnswer(const Json &answer)
{
    if (answer.is_object())
        return answer;
    Json wrapped = Json::object();
    wrapped["data"] = answer;
    return wrapped;
}

// The account id is taken once, here, and sameAccount() compares against it for the rest of the
// page's life. The page therefore belongs to whoever was signed in when it was built.
BotApiToolsScreen::BotApiToolsScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
    , m_accountId(botSignedInId(m_deps.state))
{
    setObjectName(QStringLiteral("BotApiToolsScreen"));
    auto *copy = makeThemedIconButton(hugeIcon(0xF759), 20, l10n::tr(QStringLiteral("Скопировать ответ")), 44);
    copy->setObjectName(QStringLiteral("bot-copy"));
    connect(copy, &QAbstractButton::clicked, this, [this] {
        // The account can change between the last rebuild and the click, so the enabled state of
        // the button is not relied on alone.
        if (!sameAccount() || !m_lastResponse)
            return;
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            snack(l10n::tr(QStringLiteral("Не удалось скопировать ответ.")));
            return;
        }
        clipboard->setText(QString::fromStdString(m_lastResponse->dump(2)));
        snack(l10n::tr(QStringLiteral("Ответ скопирован")));
    });
    auto *back = makePageBackButton(this, QStringLiteral("bot-back"));
    m_scroll = makePageScrollArea(QStringLiteral("bot-scroll"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(GlassAppBar::withTitle(QStringLiteral("Bot API"), {copy}, back), m_scroll));
    // The fields are created without a parent and get their places in rebuild(). The constructor
    // must make all four before the first rebuild(), which calls setParent() on each without a
    // null check.
    m_token = new QLineEdit;
    m_token->setObjectName(QStringLiteral("bot-token"));
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(l10n::tr(QStringLiteral("Токен")));
    m_token->setAccessibleName(l10n::tr(QStringLiteral("Токен")));
    m_webhook = new QLineEdit;
    m_webhook->setObjectName(QStringLiteral("bot-webhook"));
    m_webhook->setPlaceholderText(QStringLiteral("https://example.com/webhook"));
    m_webhook->setAccessibleName(l10n::tr(QStringLiteral("Адрес webhook")));
    m_chatId = new QLineEdit;
    m_chatId->setObjectName(QStringLiteral("bot-chat-id"));
    m_chatId->setPlaceholderText(QStringLiteral("123"));
    m_chatId->setAccessibleName(l10n::tr(QStringLiteral("ID чата")));
    m_message = new QPlainTextEdit(l10n::tr(QStringLiteral("Привет из Velmina")));
    m_message->setObjectName(QStringLiteral("bot-message"));
    m_message->setAccessibleName(l10n::tr(QStringLiteral("Текст сообщения")));
    m_message->setFixedHeight(80);
    // The state reports many kinds of change; only the loss of the account matters here.
    // m_shownChanged stops later reports from building the same notice again.
    connect(&m_deps.state, &AppState::changed, this, [this] {
        if (!sameAccount() && !m_shownChanged)
            rebuild();
    });
    rebuild();
    // The read starts from the event loop, after the constructor has returned. m_loadingToken is
    // true from the start, so the controls are already off in the column built above.
    QTimer::singleShot(0, this, [this] { loadSavedToken(); });
}

BotApiToolsScreen::~BotApiToolsScreen()
{
    // The fields may sit in a column that is about to go.
    for (QWidget *field : {static_cast<QWidget *>(m_token), static_cast<QWidget *>(m_webhook),
                           static_cast<QWidget *>(m_chatId), static_cast<QWidget *>(m_message)}) {
        // A field that has a parent is deleted with its column. One without a parent, as all four
        // are once the account notice is shown, has no other owner and is deleted here.
        if (field && !field->parent())
            delete field;
    }
}

void BotApiToolsScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    // Rebuilds only when the answer to "side by side or stacked" differs from the one the column
    // was built with, so ordinary resizing leaves the widgets alone. At 500 wide a text scale of
    // 1.3 gives 19.5 and keeps the pairs side by side; 1.4 gives 21 and stacks them.
    if ((width() >= 400 && 15 * textScaleOf(this) <= 20) != m_wide && sameAccount())
        rebuild();
}

// A closing page counts as having lost its account, so answers that arrive while it goes away are
// dropped by the same test.
bool BotApiToolsScreen::sameAccount() const
{
    return !isClosing() && !m_accountId.isEmpty() && botSignedInId(m_deps.state) == m_accountId;
}

// The one gate for starting work and for enabling controls. loadSavedToken() does not use it,
// because m_loadingToken is still true when the first read starts.
bool BotApiToolsScreen::blocked() const { return m_busy || m_loadingToken || !sameAccount(); }

void BotApiToolsScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

// Runs on opening and from the retry button. While it runs m_loadingToken keeps blocked() true, so
// no token change or request can start beside it; a running one, in turn, makes this return at
// once.
void BotApiToolsScreen::loadSavedToken()
{
    if (!sameAccount() || m_busy)
        return;
    m_loadingToken = true;
    // Dropping the old error before the rebuild also removes the retry button, so a second read
    // cannot be asked for during this one.
    m_tokenError.reset();
    rebuild();
    // Holds a plain this, which is sound only because the coroutine calls it right after finding
    // the page alive, with no wait in between. After a failure the controls come back, so a token
    // can still be typed by hand.
    const auto failed = [this] {
        if (!sameAccount())
            return;
        m_tokenError = l10n::tr(QStringLiteral("Не удалось прочитать сохранённый токен."));
        m_loadingToken = false;
        rebuild();
    };
    const QPointer<BotApiToolsScreen> self(this);
    SecureStorage storage = m_deps.state.secureStorage();
    // The lambda captures nothing and takes everything as parameters. A coroutine copies its
    // parameters into its own frame, whereas captures live in the lambda object, which is gone at
    // the end of this statement. The clock goes by reference and has to outlive the wait.
    spawnDetached([](QPointer<BotApiToolsScreen> page, Clock &clock, SecureStorage vault, QString key,
                     std::function<void()> onFailure) -> QCoro::Task<> {
        // The slot is shared by the outer and the inner coroutine, so each may end first without
        // leaving the other a dangling reference.
        auto stored = std::make_shared<std::optional<QString>>();
        // A late answer past the limit is dropped by the wait itself.
        const WaitResult read = co_await waitAtMost(
            clock, kTokenLimit,
            [](SecureStorage from, QString name, std::shared_ptr<std::optional<QString>> into) -> QCoro::Task<> {
                QCoro::Task<std::optional<QString>> reading = from.readValue(name);
                *into = co_await std::move(reading);
            }(vault, key, stored));
        // The order matters: the pointer is null once the page is destroyed, and sameAccount() may
        // be called only on a live page.
        if (!page || !page->sameAccount())
            co_return;
        if (!read.completed()) {
            onFailure();
            co_return;
        }
        // Nothing stored is not an error: the field keeps what it has. A stored token replaces the
        // field's text, including anything typed between a failed read and the retry.
        if (*stored)
            page->m_token->setText(**stored);
        page->m_loadingToken = false;
        page->rebuild();
    }(self, m_deps.state.clock(), storage, storageKey(m_deps.botId), failed));
}

// Saves the field's token, or deletes the stored one when clear is true. Deleting does not look at
// the field, so it works with an empty one.
void BotApiToolsScreen::storeToken(bool clear)
{
    if (blocked())
        return;
    const QString token = m_token->text().trimmed();
    if (!clear && token.isEmpty()) {
        snack(l10n::tr(QStringLiteral("Введите токен Bot API")));
        return;
    }
    // The flag goes up before the rebuild so that the new column is built with its controls off
    // and the progress bar in place.
    m_busy = true;
    rebuild();
    const auto failed = [this] {
        if (!sameAccount())
            return;
        snack(l10n::tr(QStringLiteral("Не удалось изменить сохранённый токен. Попробуйте ещё раз.")));
        m_busy = false;
        rebuild();
    };
    spawnDetached([](QPointer<BotApiToolsScreen> page, Clock &clock, SecureStorage vault, QString key,
                     std::optional<QString> value, std::function<void()> onFailure) -> QCoro::Task<> {
        const WaitResult stored = co_await waitAtMost(clock, kTokenLimit, storeBotToken(vault, key, value));
        if (!page || !page->sameAccount())
            co_return;
        if (!stored.completed()) {
            onFailure();
            co_return;
        }
        // A deletion also empties the field and forgets the last answer, which was obtained with a
        // token. Saving leaves both as they are.
        if (!value) {
            page->m_token->clear();
            page->m_lastResponse.reset();
        }
        page->snack(value ? l10n::tr(QStringLiteral("Токен сохранён")) : l10n::tr(QStringLiteral("Токен удалён")));
        page->m_busy = false;
        page->rebuild();
    }(QPointer<BotApiToolsScreen>(this), m_deps.state.clock(), m_deps.state.secureStorage(), storageKey(m_deps.botId),
                    clear ? std::nullopt : std::optional<QString>(token), failed));
}

// The common path of all bot requests. The caller passes a function that turns a client into a
// task; the client itself is made later, inside the coroutine, from the token as it stands in the
// field now. The token need not have been saved.
void BotApiToolsScreen::runRequest(Request request)
{
    if (blocked())
        return;
    const QString token = m_token->text().trimmed();
    if (token.isEmpty()) {
        snack(l10n::tr(QStringLiteral("Введите токен Bot API")));
        return;
    }
    // Focus is given up before the rebuild takes the fields out of their column and switches them
    // off.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_busy = true;
    rebuild();
    const auto failed = [this] {
        if (!sameAccount())
            return;
        // The failure is stored as if it were an answer, {"ok": false, "error": ...}, so the
        // result area and the copy button treat both alike.
        Json failure = Json::object();
        failure["ok"] = false;
        failure["error"] = l10n::tr(QStringLiteral("Не удалось выполнить запрос. Проверьте соединение и токен.")).toStdString();
        m_lastResponse = failure;
        m_busy = false;
        rebuild();
    };
    // The built-in origin, never the endpoint in use: the bot's token is for
    // the service's own host only.
    const QUrl origin(m_deps.state.api().endpoints().defaultOrigin());
    spawnDetached([](QPointer<BotApiToolsScreen> page, Clock &clock, HttpTransport *transport, QString botToken, QUrl host,
                     Request ask, std::function<void()> onFailure) -> QCoro::Task<> {
        auto answer = std::make_shared<std::optional<Json>>();
        const WaitResult asked = co_await waitAtMost(
            clock, kRequestLimit,
            [](HttpTransport *over, QString secret, QUrl at, Request question,
               std::shared_ptr<std::optional<Json>> into) -> QCoro::Task<> {
                // The client is a local of the inner coroutine, so it lives in that frame for as
                // long as the task it started is awaited.
                BotApiClient client(*over, secret, at);
                QCoro::Task<Json> asking = question(client);
                *into = co_await std::move(asking);
            }(transport, botToken, host, std::move(ask), answer));
        if (!page || !page->sameAccount())
            co_return;
        // An optional that is still empty after a completed wait is treated as a failure too,
        // since the next step reads its value.
        if (!asked.completed() || !*answer) {
            onFailure();
            co_return;
        }
        page->m_lastResponse = shownAnswer(**answer);
        page->m_busy = false;
        page->rebuild();
    }(QPointer<BotApiToolsScreen>(this), m_deps.state.clock(), &m_deps.state.api().transport(), token, origin,
                    std::move(request), failed));
}

// The address is checked before the token, because runRequest() looks at the token last; with both
// missing, the address is what gets reported.
void BotApiToolsScreen::setWebhook()
{
    if (blocked())
        return;
    const QString url = m_webhook->text().trimmed();
    if (!isWebhookUrl(url)) {
        snack(l10n::tr(QStringLiteral("Введите полный адрес webhook.")));
        return;
    }
    // The address is captured by value, as the function runs after this method has returned.
    runRequest([url](BotApiClient &client) { return client.setWebhook(url); });
}

void BotApiToolsScreen::sendMessage()
{
    if (blocked())
        return;
    const QString chatId = m_chatId->text().trimmed();
    if (!isChatId(chatId)) {
        snack(l10n::tr(QStringLiteral("Введите числовой ID чата.")));
        return;
    }
    const QString text = m_message->toPlainText();
    // Trimming serves only the emptiness test; the message is sent with its own spaces and line
    // breaks.
    if (text.trimmed().isEmpty()) {
        snack(l10n::tr(QStringLiteral("Введите сообщение.")));
        return;
    }
    Json payload = Json::object();
    // The id goes out as a string, so " 42 " in the field becomes "42" in the payload.
    payload["chat_id"] = chatId.toStdString();
    payload["text"] = text.toStdString();
    runRequest([payload](BotApiClient &client) { return client.sendMessage(payload); });
}

// Builds the whole column from the members, so a method changes its flags first and calls this
// afterwards. The fields are detached before the old column is let go; otherwise they would be
// deleted with it.
void BotApiToolsScreen::rebuild()
{
    // The copy button stands in the app bar, outside the column, and is therefore updated in
    // place.
    if (QWidget *copy = findChild<QWidget *>(QStringLiteral("bot-copy")))
        copy->setEnabled(sameAccount() && m_lastResponse.has_value());
    // The fields outlive the column they stand in.
    for (QWidget *field : {static_cast<QWidget *>(m_token), static_cast<QWidget *>(m_webhook),
                           static_cast<QWidget *>(m_chatId), static_cast<QWidget *>(m_message)})
        field->setParent(nullptr);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("bot-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);
    const int at = m_scroll->verticalScrollBar()->value();
    // takeWidget() hands over ownership of the old holder. Deletion is left to the event loop, so
    // nothing in it is destroyed while one of its own signals may still be running.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(centredColumnHolder(body, 720));
    m_scroll->verticalScrollBar()->setValue(at);
    if (!sameAccount()) {
        // From here on the fields stay without a parent, and the destructor is what frees them.
        m_shownChanged = true;
        QLabel *changed = bodyTextLabel(l10n::tr(QStringLiteral("Аккаунт изменился. Закройте окно и откройте его снова.")), 16,
                                        400, true, true);
        changed->setObjectName(QStringLiteral("bot-account-changed"));
        column->addWidget(changed);
        column->addStretch(1);
        return;
    }
    const bool off = blocked();
    const auto section = [column](const QString &text) { column->addWidget(bodyTextLabel(text, 14, 500, true)); };
    // Pairs stand side by side from 400 wide while 15-point text stays
    // within 20 points; one above the other otherwise.
    m_wide = width() >= 400 && 15 * textScaleOf(this) <= 20;
    const auto pair = [this, column](QPushButton *first, QPushButton *second) {
        auto *row = new QBoxLayout(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        row->setSpacing(m_wide ? 10 : 8);
        row->addWidget(first, 1);
        row->addWidget(second, 1);
        column->addLayout(row);
    };
    column->addWidget(bodyTextLabel(m_deps.title, 16, 500, false));
    column->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Токен хранится локально в защищённом хранилище.")), 14, 400, true,
                                    true));
    m_token->setEnabled(!off);
    column->addWidget(m_token);
    if (m_loadingToken)
        column->addWidget(new ThinProgressBar(0.3));
    if (m_tokenError) {
        QLabel *error = bodyTextLabel(*m_tokenError, 14, 400, false, true);
        error->setObjectName(QStringLiteral("bot-token-error"));
        applyTextStyle(error, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withSize(14).withColor(VelminaColors::of(w).danger());
        });
        column->addWidget(error);
        QPushButton *again = botButton(l10n::tr(QStringLiteral("Повторить чтение")), QStringLiteral("bot-token-retry"));
        // Tested against m_busy rather than blocked(): the button exists only beside an error, and
        // a new read clears the error first.
        again->setEnabled(!m_busy);
        connect(again, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { loadSavedToken(); }); });
        column->addWidget(again, 0, Qt::AlignLeft);
    }
    QPushButton *save = botButton(l10n::tr(QStringLiteral("Сохранить токен")), QStringLiteral("bot-save-token"));
    QPushButton *remove = botButton(l10n::tr(QStringLiteral("Удалить токен")), QStringLiteral("bot-delete-token"));
    // The action rebuilds the column this button stands in, so it is started from the event loop
    // once the click has been dealt with. The other action buttons below do the same.
    connect(save, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { storeToken(false); }); });
    connect(remove, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { storeToken(true); }); });
    pair(save, remove);
    section(l10n::tr(QStringLiteral("Проверка бота")));
    QPushButton *check = botButton(l10n::tr(QStringLiteral("Проверить токен")), QStringLiteral("bot-get-me"));
    connect(check, &QAbstractButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] { runRequest([](BotApiClient &client) { return client.getMe(); }); });
    });
    column->addWidget(check);
    section(QStringLiteral("Webhook"));
    m_webhook->setEnabled(!off);
    column->addWidget(m_webhook);
    QPushButton *connectHook = botButton(l10n::tr(QStringLiteral("Подключить")), QStringLiteral("bot-set-webhook"));
    QPushButton *dropHook = botButton(l10n::tr(QStringLiteral("Отключить")), QStringLiteral("bot-delete-webhook"));
    connect(connectHook, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { setWebhook(); }); });
    connect(dropHook, &QAbstractButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] { runRequest([](BotApiClient &client) { return client.deleteWebhook(); }); });
    });
    pair(connectHook, dropHook);
    section(l10n::tr(QStringLiteral("Обновления")));
    QPushButton *updates = botButton(l10n::tr(QStringLiteral("Получить обновления")), QStringLiteral("bot-get-updates"));
    connect(updates, &QAbstractButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] { runRequest([](BotApiClient &client) { return client.getUpdates(); }); });
    });
    column->addWidget(updates);
    section(l10n::tr(QStringLiteral("Отправка сообщения")));
    m_chatId->setEnabled(!off);
    m_message->setEnabled(!off);
    column->addWidget(m_chatId);
    column->addWidget(m_message);
    QPushButton *send = botButton(l10n::tr(QStringLiteral("Отправить")), QStringLiteral("bot-send"));
    connect(send, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { sendMessage(); }); });
    column->addWidget(send);
    // The buttons share one state, taken once at the top of this build. It changes only with the
    // next rebuild, hence the rebuild after each change of m_busy or m_loadingToken.
    for (QPushButton *button : {save, remove, check, connectHook, dropHook, updates, send})
        button->setEnabled(!off);
    if (m_busy)
        column->addWidget(new ThinProgressBar(0.3));
    section(l10n::tr(QStringLiteral("Последний ответ")));
    QLabel *answer = bodyTextLabel(m_lastResponse ? QString::fromStdString(m_lastResponse->dump(2))
                                                  : l10n::tr(QStringLiteral("Здесь появится результат запроса.")),
                                   13, 400, !m_lastResponse, true);
    answer->setObjectName(QStringLiteral("bot-last-response"));
    answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(answer);
    column->addStretch(1);
}

} // namespace velmina
