/*
 * Carries out taps on links, mentions and bot buttons as coroutines that take a guarded view
 * pointer and a reference to the actions. Bot buttons are sorted by fixed-order rules, the first
 * match ending the run, and both button routes hand a session revocation to the same callback
 * function, which holds its checks. Dialogs hand their answer back as the value they are closed
 * with. A view can be destroyed while a coroutine is suspended, so code that goes on to use it
 * after an await tests the pointer again. The actions object is held by plain reference and has to
 * outlive these coroutines. The press gesture at the end works apart from them, on a timer and two
 * stored callbacks.
 */
#include "ui/bubbles/bubble_links.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "services/link_page_preview.h"
#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "config/internal_profile_link.h"
#include "config/media_urls.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

Q_LOGGING_CATEGORY(lcBubbleLinks, "bubble.links")

namespace {

// Both button routes test for this prefix and the callback cuts it off by its length, so one
// constant keeps them in step.
const QString kRevokePrefix = QStringLiteral("revoke_session:");
const QString kSystemChatType = QStringLiteral("velmina_system");

// The label is made without a parent; the layout or dialog it is handed to has to take it over.
// The colour is set through the palette's WindowText role, which QLabel uses for plain text.
QLabel *label(const QString &text, int px, const QColor &color, bool wrap = true, int weight = 400)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText); // outside text is never markup
    l->setWordWrap(wrap);
    QFont font = l->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

// An action that closes the dialog it ends up in with the value.
std::function<void()> closer(std::shared_ptr<QPointer<QWidget>> slot, QVariant value)
{
    // The dialog takes its actions when it is constructed, so the slot is still empty at this
    // point and is read only on the click. Sharing it lets the caller fill it in later, and the
    // QPointer inside turns null if the dialog dies first, which makes the click do nothing.
    return [slot, value] {
        if (*slot)
            closeEnclosingLayer(*slot, value);
    };
}

// A yes/no dialog; true when the primary action closed it.
QCoro::Task<bool> confirm(QPointer<QWidget> view, QString title, QWidget *content, QString cancel, QString proceed,
                          bool destructive = false)
{
    // The content comes in without a parent and this function owns it from the call on, so it has
    // to be deleted here when no dialog will take it.
    if (!view) {
        delete content;
        co_return false;
    }
    VelminaAlertDialog::Params params;
    params.title = title;
    params.content = content;
    // Both actions share this slot. It must be filled right after the dialog is constructed and
    // before it is shown, or the buttons would close nothing.
    auto slot = std::make_shared<QPointer<QWidget>>();
    params.actions = {new VelminaDialogAction({cancel, closer(slot, false)}),
                      new VelminaDialogAction({proceed, closer(slot, true), true, destructive})};
    params.maxWidth = 440;
    auto *dialog = new VelminaAlertDialog(params);
    *slot = dialog;
    // A dialog that closes without a value gives an empty result, which counts as "no", the same
    // as the cancel action's false.
    const auto closed = co_await showVelminaDialog(view, dialog);
    co_return closed && closed->toBool();
}

LinkContext linkContextFor(QPointer<QWidget> view, BubbleActions &actions)
{
    // The error callback keeps its own guarded copy of the view and tests it before touching the
    // actions, so a late failure shows nothing once the view is gone.
    return LinkContext{.launcher = actions.launcher(),
                       .showError = [&actions, view](const QString &text) {
                           if (view)
                               actions.showSnack(text);
                       }};
}

} // namespace

QString BubbleActions::serviceOrigin() const
{
    // Only the scheme and the authority, port included, are left, so a path such as "/docs"
    // resolves from the root of the site and not below some page of it.
    return siteUri(QString()).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QCoro::Task<std::optional<QString>> BubbleActions::toggleChecklistItem(QString messageId, qint64 itemIndex)
{
    // The base version changes nothing and returns none, so a caller has no error text to show.
    Q_UNUSED(messageId);
    Q_UNUSED(itemIndex);
    co_return std::nullopt;
}

QString normalizedHandle(const QString &raw)
{
    QString handle = raw.trimmed();
    // Trimming comes first so that outer spaces can't hide the "@". Every leading "@" is skipped,
    // not just one: " @@News " becomes "news", and "@" alone becomes an empty string.
    qsizetype at = 0;
    while (at < handle.size() && handle.at(at) == QLatin1Char('@'))
        ++at;
    return handle.mid(at).toLower();
}

QCoro::Task<> openProfileByHandle(QPointer<QWidget> view, BubbleActions &actions, QString raw)
{
    const QString handle = normalizedHandle(raw);
    const QString userId = actions.currentUserId();
    // The account id is taken before the first await. An answer that arrives after an account
    // switch belongs to the earlier account, so it is dropped just as it is when the view is gone.
    const auto valid = [&] { return view && actions.currentUserId() == userId; };
    // The handle is already lower-cased, so "@ID42" arrives as "id42", matches and is used as the
    // profile id without a search. "id42x" does not match and is searched for like any other
    // handle.
    static const QRegularExpression kIdHandle(QStringLiteral("^id\\d+$"));
    QString profileId;
    std::optional<QString> failure;
    if (kIdHandle.match(handle).hasMatch()) {
        profileId = handle;
    } else {
        const Json found = co_await actions.searchGlobal(QStringLiteral("@") + handle);
        if (!valid())
            co_return;
        if (const Json *error = field(found, "error")) {
            failure = textForm(*error);
        } else {
            // Only an equal handle counts, with the result's letter case ignored: for "news" a
            // found "News" matches and "newsroom" does not.
            const auto matches = [&](const Json &item) {
                return item.is_object() && readText(item, {"handle"}).toLower() == handle;
            };
            // The first matching user ends the loop. If its id reads as empty, profileId stays
            // empty and the chats are tried next.
            if (const Json *users = readArray(found, {"users"}))
                for (const Json &user : *users)
                    if (matches(user)) {
                        profileId = readText(user, {"_id", "id"});
                        break;
                    }
            // Users take precedence over chats. A matching chat is only a sign that the handle
            // exists; the id to open comes from openMention, not from the search result.
            if (profileId.isEmpty()) {
                bool chatHasHandle = false;
                if (const Json *chats = readArray(found, {"chats"}))
                    for (const Json &chat : *chats)
                        chatHasHandle = chatHasHandle || matches(chat);
                if (!chatHasHandle) {
                    failure = l10n::trFormat(QStringLiteral("Профиль @{0} не найден"), {handle});
                } else {
                    // This is a second suspension, so the view and the account are tested again
                    // before the chat is opened.
                    const Json opened = co_await actions.openMention(handle);
                    if (!valid())
                        co_return;
                    const QString chatId = readText(opened, {"chatId"});
                    // Both conditions are needed: a reply with neither an error nor a chat id is
                    // also a failure, and gets the general text below.
                    if (!field(opened, "error") && !chatId.isEmpty()) {
                        actions.openChat(chatId, handle);
                        co_return;
                    }
                    const QString error = readText(opened, {"error"});
                    failure = error.isEmpty() ? l10n::tr(QStringLiteral("Чат недоступен")) : error;
                }
            }
        }
    }
    // The "id" route gets here without an earlier test, so this is where a call with a null view
    // ends.
    if (!valid())
        co_return;
    if (failure) {
        actions.showSnack(*failure);
        co_return;
    }
    if (!profileId.isEmpty())
        actions.openProfile(profileId);
}

QCoro::Task<> openTextLink(QPointer<QWidget> view, BubbleActions &actions, QString value)
{
    // Strict mode rejects malformed text instead of repairing it. The scheme is asked for
    // separately because a relative address such as "page" is valid to QUrl. The result matters
    // again only after the dialog: a value that did not parse is still shown there, but is never
    // opened.
    const QUrl uri(value.trimmed(), QUrl::StrictMode);
    const bool parsed = uri.isValid() && !uri.scheme().isEmpty();
    if (parsed) {
        // A link to a profile stays inside the app, so it skips the question. An id opens
        // directly, while a handle goes through the same search as a mention.
        if (const auto profile = InternalProfileLink::fromHttpsUri(uri)) {
            if (profile->isId)
                actions.openProfile(profile->value);
            else
                co_await openProfileByHandle(view, actions, profile->value);
            co_return;
        }
    }
    const VelminaColors &colors = VelminaColors::of(view);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    column->addWidget(label(l10n::tr(QStringLiteral("Вы действительно хотите перейти на внешний сайт?")), 14,
                            colors.textMain));
    // The text is shown exactly as the message gave it, not as QUrl would rewrite it, so the user
    // decides on what was tapped.
    auto *address = label(value, 13, colors.accent);
    address->setObjectName(QStringLiteral("link-address"));
    address->setContentsMargins(8, 8, 8, 8);
    // A label does not paint its palette's Window colour by default; without this the tinted
    // background set below would not show.
    address->setAutoFillBackground(true);
    QPalette palette = address->palette();
    palette.setColor(QPalette::Window, alphaBlend(withOpacity(colors.textMain, 0.05), colors.raised()));
    address->setPalette(palette);
    column->addWidget(address);
    const bool go = co_await confirm(view, l10n::tr(QStringLiteral("Переход по ссылке")), content,
                                     l10n::tr(QStringLiteral("Отмена")), l10n::tr(QStringLiteral("Перейти")));
    if (!go || !view || !parsed)
        co_return;
    openLink(linkContextFor(view, actions), uri);
}

QCoro::Task<> showLinkActionsDialog(QPointer<QWidget> view, BubbleActions &actions, QString value)
{
    const auto address = LinkPagePreview::parseWebUrl(value);
    if (!address || !view)
        co_return;
    // The same normalized text is shown and copied, while the browser gets the parsed address
    // itself.
    const QString whole = MessageMarkup::normalizeText(address->toString());
    VelminaAlertDialog::Params params;
    params.title = address->host();
    // Three actions do not fit side by side in a narrow window: they stack
    // under the address, at the end edge.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(label(whole, 14, VelminaColors::of(view).textSec));
    column->addSpacing(12);
    // The actions close the dialog with 0, 1 or 2, and the code after the await tells them apart
    // by these numbers, so the two places must change together.
    auto slot = std::make_shared<QPointer<QWidget>>();
    column->addWidget(new VelminaDialogAction({l10n::tr(QStringLiteral("Закрыть")), closer(slot, 0)}), 0, Qt::AlignRight);
    column->addWidget(new VelminaDialogAction({l10n::tr(QStringLiteral("Скопировать адрес")), closer(slot, 1)}), 0,
                      Qt::AlignRight);
    column->addWidget(new VelminaDialogAction({l10n::tr(QStringLiteral("Открыть в браузере")), closer(slot, 2), true}),
                      0, Qt::AlignRight);
    params.content = content;
    params.maxWidth = 480;
    auto *dialog = new VelminaAlertDialog(params);
    *slot = dialog;
    const auto chosen = co_await showVelminaDialog(view, dialog);
    // No value means the dialog closed by some way other than its three actions. The value 0
    // passes this test but matches neither branch below, so it does nothing either.
    if (!chosen || !view)
        co_return;
    if (chosen->toInt() == 1)
        actions.copyToClipboard(whole);
    else if (chosen->toInt() == 2)
        openLink(linkContextFor(view, actions), *address);
}

QCoro::Task<> onInlineKeyboardCallback(QPointer<QWidget> view, BubbleActions &actions, Json button, Json message,
                                       QString chatId, QString chatType)
{
    const QString action = readText(button, {"action"}).trimmed();
    const QString messageId = readText(message, {"_id"});
    if (action.startsWith(kRevokePrefix)) {
        // "revoke_session: abc" gives "abc"; the prefix with nothing after it ends here without a
        // dialog or a log line.
        const QString sessionId = action.mid(kRevokePrefix.size()).trimmed();
        if (sessionId.isEmpty())
            co_return;
        // Any bot could put this button under its message; only the
        // service's own notices may end a session, and only when asked.
        if (chatType != kSystemChatType) {
            qCWarning(lcBubbleLinks).noquote()
                << QStringLiteral("session revocation button ignored outside the system chat (chat %1, message %2)")
                       .arg(chatId, messageId);
            co_return;
        }
        const VelminaColors &colors = VelminaColors::of(view);
        const bool sure = co_await confirm(
            view, l10n::tr(QStringLiteral("Завершить сеанс?")),
            label(l10n::tr(QStringLiteral("Устройство выйдет из аккаунта.")), 14, colors.textMain),
            l10n::tr(QStringLiteral("Отмена")), l10n::tr(QStringLiteral("Завершить")), true);
        if (!sure || !view)
            co_return;
        // The result is an error text or none, so value_or shows the error when there is one and
        // the success text otherwise.
        const std::optional<QString> result = co_await actions.revokeSession(sessionId);
        if (view)
            actions.showSnack(result.value_or(l10n::tr(QStringLiteral("Сессия завершена"))));
        // A revocation ends here whatever came of it, so such an action is never sent on to a bot.
        co_return;
    }
    const Json *sender = readObject(message, {"sender"});
    const QString botId = sender ? readText(*sender, {"_id"}) : QString();
    // The callback is addressed to the message's sender; without an id there is nobody to send it
    // to.
    if (botId.isEmpty())
        co_return;
    // The action is read from the button again as an optional value; the trimmed copy above serves
    // only the prefix test.
    actions.sendBotCallback(readOptionalText(button, {"action"}), botId, chatId, readText(button, {"callbackData"}),
                            messageId);
}

QCoro::Task<> onInlineKeyboardButton(QPointer<QWidget> view, BubbleActions &actions, Json button, Json message,
                                     QString chatId, QString chatType)
{
    if (!button.is_object())
        co_return;
    // Keys of the wrong type refuse the button before any rule runs.
    for (const char *key : {"url", "action", "switchInlineQuery", "switchInlineQueryCurrentChat"})
        if (const Json *value = field(button, key); value && !value->is_string()) {
            qCWarning(lcBubbleLinks).noquote() << "bot button refused: its" << key << "is not a text";
            co_return;
        }
    for (const char *key : {"webApp", "loginUrl"})
        if (const Json *value = field(button, key); value && !value->is_object()) {
            qCWarning(lcBubbleLinks).noquote() << "bot button refused: its" << key << "is not a map";
            co_return;
        }
    const QString origin = actions.serviceOrigin();
    // Text that does not resolve against the origin opens nothing and shows no message.
    const auto open = [&](const QString &text, const std::optional<QString> &error = std::nullopt) {
        if (const std::optional<QUrl> uri = resolveLinkUri(origin, text))
            openLink(linkContextFor(view, actions), *uri, error);
    };
    // The web app is tried before the login page. A page object without a text "url" falls through
    // to the next rules, but once a text is found the press ends here, even if it does not
    // resolve.
    for (const char *key : {"webApp", "loginUrl"})
        if (const Json *page = readObject(button, {key}))
            if (const Json *url = field(*page, "url"); url && url->is_string()) {
                open(toQString(url->get<std::string>()));
                co_return;
            }
    if (readFlag(button, {"pay"})) {
        actions.showSnack(l10n::tr(QStringLiteral("Платежи пока не поддерживаются")));
        co_return;
    }
    // An empty query counts as absent, so the button goes on to the later rules. Both keys lead to
    // the same call with the current chat.
    for (const char *key : {"switchInlineQuery", "switchInlineQueryCurrentChat"})
        if (const QString query = readText(button, {key}); !query.isEmpty()) {
            actions.switchInlineQuery(chatId, query);
            co_return;
        }
    if (readFlag(button, {"callbackGame"})) {
        actions.showSnack(l10n::tr(QStringLiteral("Игры пока не поддерживаются")));
        co_return;
    }
    const QString action = readText(button, {"action"}).trimmed();
    // This stands before the link rules, so a button that carries both a revocation and a "url"
    // still meets the callback's checks instead of opening the link.
    if (action.startsWith(kRevokePrefix)) {
        co_await onInlineKeyboardCallback(view, actions, std::move(button), std::move(message), chatId, chatType);
        co_return;
    }
    if (action == QLatin1String("open_bot_docs")) {
        open(QStringLiteral("/docs"));
        co_return;
    }
    // An action need not be a link at all. "vote" has no scheme, so it passes both scheme tests
    // and goes on to the "url" and then to the callback; "tel:123" takes the same way, because
    // only web and mail schemes are matched here.
    const QUrl actionUri(action);
    const QString scheme = actionUri.scheme().toLower();
    if (!action.isEmpty() && actionUri.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        openLink(linkContextFor(view, actions), actionUri);
        co_return;
    }
    if (actionUri.isValid() && scheme == QLatin1String("mailto")) {
        openLink(linkContextFor(view, actions), actionUri,
                 l10n::tr(QStringLiteral("Не удалось открыть почтовое приложение")));
        co_return;
    }
    // A "url" wins over an action that no rule above matched: with action "vote" and url "/help"
    // the page opens and the bot gets no callback.
    if (const QString url = readText(button, {"url"}).trimmed(); !url.isEmpty()) {
        open(url);
        co_return;
    }
    co_await onInlineKeyboardCallback(view, actions, std::move(button), std::move(message), chatId, chatType);
}

QCoro::Task<> runBotButtonAction(QPointer<QWidget> view, BubbleActions &actions, std::optional<QString> action,
                                 std::optional<QString> link, QString chatId, QString chatType)
{
    // A missing action and a blank one are treated alike; both go on to the link.
    const QString a = action.value_or(QString()).trimmed();
    if (a.startsWith(kRevokePrefix)) {
        // The same checks as an inline button's: the system chat and a "yes".
        Json button = Json::object();
        // The action is wrapped in a button object so that the callback's checks can be reused.
        // The empty message is enough for this, since a revocation never reads the sender and uses
        // the message id only in the log.
        button["action"] = toStd(a);
        co_await onInlineKeyboardCallback(view, actions, std::move(button), Json::object(), chatId, chatType);
        co_return;
    }
    const QString origin = actions.serviceOrigin();
    if (a == QLatin1String("open_bot_docs")) {
        if (const std::optional<QUrl> uri = resolveLinkUri(origin, QStringLiteral("/docs")))
            openLink(linkContextFor(view, actions), *uri);
        co_return;
    }
    if (!a.isEmpty()) {
        const QUrl uri(a);
        const QString scheme = uri.scheme().toLower();
        if (uri.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            openLink(linkContextFor(view, actions), uri);
            co_return;
        }
        if (uri.isValid() && scheme == QLatin1String("mailto")) {
            openLink(linkContextFor(view, actions), uri, l10n::tr(QStringLiteral("Не удалось открыть почтовое приложение")));
            co_return;
        }
    }
    // This is the last rule. Unlike an inline button, an action that matched nothing is not sent
    // to the bot, so without a usable link the press does nothing.
    if (const QString url = link.value_or(QString()).trimmed(); !url.isEmpty())
        if (const std::optional<QUrl> uri = resolveLinkUri(origin, url))
            openLink(linkContextFor(view, actions), *uri);
}

QCoro::Task<> showBubbleNoticeDialog(QPointer<QWidget> context, QString iconGlyph, QString message, QString title)
{
    // The notice needs an overlay to stand in. With a null context or no host it ends before any
    // widget is created, so nothing is left to free.
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return;
    const VelminaColors &colors = VelminaColors::of(context);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("bubble-notice"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *icon = new QLabel;
    icon->setFixedSize(58, 58);
    {
        // The picture holds 116 by 116 pixels at a ratio of 2, so the painter works in 58 by 58
        // units and the icon stays sharp on dense screens.
        QPixmap picture(58 * 2, 58 * 2);
        picture.setDevicePixelRatio(2);
        // A new QPixmap starts with undefined content, so it has to be cleared before the circle
        // is drawn over it.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colors.accent, 0.14));
        painter.drawEllipse(QRectF(0, 0, 58, 58));
        QFont glyph = painter.font();
        glyph.setPixelSize(27);
        painter.setFont(glyph);
        painter.setPen(colors.accent);
        painter.drawText(QRectF(0, 0, 58, 58), Qt::AlignCenter, iconGlyph);
        // The painter is still in scope, so painting is ended by hand before the picture is handed
        // to the label.
        painter.end();
        icon->setPixmap(picture);
    }
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto *heading = label(title, 18, colors.textMain, true, 700);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(7);
    auto *text = label(message, 14, colors.textSec);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addSpacing(16);
    auto *ok = new QPushButton(l10n::tr(QStringLiteral("Понятно")));
    ok->setObjectName(QStringLiteral("notice-ok"));
    ok->setMinimumHeight(44);
    // The radius of 22 is half the minimum height of 44, which gives the button fully round ends;
    // change the two together. The text colour is derived from the accent, so it follows the
    // theme.
    ok->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:22px;"
                                     "font-size:15px;font-weight:600;}")
                          .arg(colors.accent.name(), readableTextOn(colors.accent).name()));
    column->addWidget(ok);
    auto *card = new LiquidGlassSurface(body, {.color = colors.raised(), .borderRadius = CornerRadii::all(25),
                                               .padding = QMargins(22, 22, 22, 17), .border = std::nullopt,
                                               .glass = false});
    card->setMaximumWidth(390);
    // The outer frame keeps 28 units free on each side, so the card does not touch the edges of a
    // narrow window. In a wide one the card stops growing at 390.
    auto *frame = new QWidget;
    auto *frameBox = new QVBoxLayout(frame);
    frameBox->setContentsMargins(28, 0, 28, 0);
    frameBox->addWidget(card);
    // The frame is the connection's context as well as the widget whose layer is closed, so the
    // handler goes away with it.
    QObject::connect(ok, &QPushButton::clicked, frame, [frame] { closeEnclosingLayer(frame); });
    // The coroutine finishes only when the dialog has closed. Its result is not used, so a press
    // on "Понятно" and a tap outside the card mean the same to the caller.
    co_await host->showDialog(frame, {.barrierDismissible = true,
                                      .barrierColor = withOpacity(Qt::black, 0.38),
                                      .forward = std::chrono::milliseconds(220),
                                      .enterScale = 0.94});
}

LinkPressGesture::LinkPressGesture(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kLongPressMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The flag is set before the callback runs, so the release that follows knows the press
        // has been used up.
        m_longPressed = true;
        // The callback is moved out of the member first, so it can call press or cancel on this
        // gesture without destroying the function that is running.
        if (auto act = std::exchange(m_onLongPress, {}))
            act();
    });
}

void LinkPressGesture::press(std::function<void()> onLongPress, std::function<void()> onTap)
{
    // A press that comes before the last one was released replaces it: the flag is cleared, both
    // callbacks are overwritten and start() begins the full time anew.
    m_longPressed = false;
    m_onLongPress = std::move(onLongPress);
    m_onTap = std::move(onTap);
    m_timer.start();
}

void LinkPressGesture::release()
{
    // Let go at 200 ms, the timer is stopped in time and the tap runs. Let go at 400 ms, it has
    // already fired at 315, the flag is set and the tap is dropped. A release without a press
    // finds no tap and does nothing.
    m_timer.stop();
    auto tap = std::exchange(m_onTap, {});
    m_onLongPress = {};
    if (!m_longPressed && tap)
        tap();
    m_longPressed = false;
}

void LinkPressGesture::cancel()
{
    // Both callbacks are dropped as well as the timer, so a release that still arrives after a
    // cancel finds no tap to run.
    m_timer.stop();
    m_onTap = {};
    m_onLongPress = {};
    m_longPressed = false;
}

} // namespace velmina
