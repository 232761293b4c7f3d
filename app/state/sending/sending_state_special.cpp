// Sends that are not plain text: scheduled messages, which the server keeps
// and sends at their time (the client keeps no copy), and checklists,
// locations and stickers, which take the ordinary send path with their own
// type and payload.

#include "state/sending/sending_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/chats/chats_state.h"

namespace velmina {

namespace {

QString emptyMessage() { return l10n::tr(QStringLiteral("Сообщение пустое")); }

// Maps a server answer to the result used by the calls below: nullopt means success, a string is
// the text to show. The server's own error wins, and the fallback is used only when that error is
// empty.
std::optional<QString> outcome(const ResultMap &answer, const QString &fallback)
{
    if (answer.success())
        return std::nullopt;
    const QString error = answer.error();
    return error.isEmpty() ? fallback : error;
}

} // namespace

// A failed request and an answer without a usable list both give an empty vector, not an error.
QCoro::Task<std::vector<Json>> SendingState::loadScheduledMessages()
{
    // The guard is made before the request, so what it notes is the state the request started
    // under, not the one the answer arrives in.
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> request = api().getScheduledMessages();
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    std::vector<Json> list;
    if (!answer.success())
        co_return list;
    // When "messages" is present it is the only key read, even if its value is not an array;
    // "scheduled" is looked up only in its absence.
    const Json *entries = field(answer.json(), answer.contains("messages") ? "messages" : "scheduled");
    if (entries && entries->is_array())
        for (const Json &entry : *entries)
            if (entry.is_object())
                list.push_back(entry);
    co_return list;
}

QCoro::Task<std::optional<QString>> SendingState::scheduleMessage(QString chatId, QString text, QDateTime scheduledAt,
                                                                  std::optional<qint64> selfDestructDuration)
{
    // The normalized text is both checked and sent. Trimming serves the check alone, so outer
    // spaces that normalization leaves still reach the server.
    const QString normalized = MessageMarkup::normalizeText(text);
    if (normalized.trimmed().isEmpty())
        co_return emptyMessage();
    std::optional<Json> destruct;
    if (selfDestructDuration)
        destruct = Json(*selfDestructDuration);
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> request = api().scheduleMessage(chatId, normalized, scheduledAt, destruct);
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    co_return outcome(answer, l10n::tr(QStringLiteral("Не удалось запланировать сообщение")));
}

QCoro::Task<std::optional<QString>> SendingState::editScheduledMessage(QString id, std::optional<QString> messageText,
                                                                       std::optional<QDateTime> scheduledAt)
{
    // An absent text skips normalization and the empty check and is passed on as nullopt, so the
    // time can be changed alone. A text that is given must not be blank.
    if (messageText) {
        messageText = MessageMarkup::normalizeText(*messageText);
        if (messageText->trimmed().isEmpty())
            co_return emptyMessage();
    }
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> request = api().updateScheduledMessage(id, messageText, scheduledAt);
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    co_return outcome(answer, l10n::tr(QStringLiteral("Не удалось изменить отложенное сообщение")));
}

QCoro::Task<std::optional<QString>> SendingState::deleteScheduledMessage(QString id)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> request = api().deleteScheduledMessage(id);
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    co_return outcome(answer, l10n::tr(QStringLiteral("Не удалось отменить отложенное сообщение")));
}

QCoro::Task<std::optional<QString>> SendingState::sendScheduledNow(QString id)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> request = api().sendScheduledNow(id);
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    co_return outcome(answer, l10n::tr(QStringLiteral("Не удалось отправить сообщение сейчас")));
}

QCoro::Task<std::optional<QString>> SendingState::sendChecklist(QString chatId, QStringList items, QString title)
{
    // A chat that is not in the local state is refused with the same text as one of another type.
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!chat || chat->type != u"private")
        co_return l10n::tr(QStringLiteral("Списки доступны только в личных чатах"));
    // The limits are spelled out in the message, so its text has to change together with
    // kMaxChecklistItems.
    if (items.isEmpty() || items.size() > kMaxChecklistItems)
        co_return l10n::tr(QStringLiteral("Добавьте от 1 до 50 пунктов"));
    Json list = Json::array();
    // One bad item refuses the whole checklist: sendMessage is reached only after every item has
    // passed.
    for (const QString &item : items) {
        const QString text = item.trimmed();
        // Code points, not UTF-16 units: an emoji counts as one.
        const qsizetype length = text.toUcs4().size();
        // The item is already trimmed, so one made of spaces has length 0 and is refused here.
        if (length < 1)
            co_return l10n::tr(QStringLiteral("Пункт списка не может быть пустым"));
        if (length > kMaxChecklistItemLength)
            co_return l10n::tr(QStringLiteral("Пункт списка не может быть длиннее 20 символов"));
        list.push_back(Json{{"text", text.toStdString()}});
    }
    // The heading goes out twice, as the payload's title and as the message text, so the default
    // has to be filled in before both uses.
    QString heading = title.trimmed();
    if (heading.isEmpty())
        heading = QStringLiteral("Список"); // the message's content: the same for every reader
    SendOptions options;
    options.type = QStringLiteral("checklist");
    options.checklist = Json{{"title", heading.toStdString()}, {"items", std::move(list)}};
    // Handed on as it is: the send tells an account change itself.
    const WaitGuard noted = guard();
    QCoro::Task<std::optional<QString>> send = sendMessage(chatId, heading, std::move(options));
    co_return co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(send));
}

QCoro::Task<> SendingState::sendLocation(QString chatId, double latitude, double longitude, QString address,
                                         std::optional<QString> replyToId)
{
    SendOptions options;
    options.type = QStringLiteral("location");
    options.location = Json{{"lat", latitude}, {"lng", longitude}, {"address", address.toStdString()}};
    options.replyToId = std::move(replyToId);
    const WaitGuard owner = guard();
    // StaleAnswer has to be caught ahead of the catch-all, or an answer for an earlier state would
    // be swallowed and the redraw below would run for it.
    try {
        QCoro::Task<std::optional<QString>> send = sendMessage(chatId, QString(), std::move(options));
        (void)co_await owner.waitFor(std::move(send));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // The caller has nothing to show; the list still redraws.
    }
    // Reached after a success, a returned error text and a swallowed exception alike, but not
    // after StaleAnswer. The version is raised before the listeners are told, so they find the new
    // one when they redraw.
    state().chats().bumpMessagesVersion();
    state().notifyListeners();
}

QCoro::Task<std::optional<QString>> SendingState::sendSticker(QString chatId, QString fileUrl,
                                                              std::optional<QString> replyToId)
{
    SendOptions options;
    options.type = QStringLiteral("sticker");
    options.fileUrl = std::move(fileUrl);
    options.replyToId = std::move(replyToId);
    // Handed on as it is: the send tells an account change itself.
    const WaitGuard noted = guard();
    // An error text returned by the send passes through unchanged; only an exception becomes the
    // general sticker text. StaleAnswer is rethrown first so that it is not shown as a failed
    // sticker.
    try {
        QCoro::Task<std::optional<QString>> send = sendMessage(chatId, QString(), std::move(options));
        co_return co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(send));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return l10n::tr(QStringLiteral("Не удалось отправить стикер. Попробуйте ещё раз."));
    }
}

} // namespace velmina
