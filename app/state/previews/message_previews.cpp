/*
 * Makes the short texts and pictures that stand for a message in lists, pins and service lines. A
 * message comes either as a record or as a JSON map, and small readers hide the difference from
 * most of the code. `messagePreviewText` picks the case by type and sends service messages to
 * `systemMessageText`, which words known codes and leaves the rest to a table. Names, contacts and
 * pinned messages are looked up in the chats state, which is asked anew on each call.
 */
#include "state/previews/message_previews.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/chats/chats_state.h"
#include "state/previews/call_texts.h"
#include "config/media_urls.h"
#include "utils/text_rules.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace velmina {

namespace {

using l10n::tr;
using l10n::trFormat;

// Stands in wherever there is no map, so that the readers can take a reference without a null
// check.
const Json kNull;

// The result refers to the caller's map and is not a copy, so it must not outlive the message
// passed in.
const Json &mapOf(MessageLike message)
{
    const Json *const *map = std::get_if<const Json *>(&message);
    return map && *map ? **map : kNull;
}

const Message *recordOf(MessageLike message)
{
    const Message *const *record = std::get_if<const Message *>(&message);
    return record ? *record : nullptr;
}

// A null record, a null map pointer and JSON that is not an object all count as no message.
bool isNothing(MessageLike message) { return !recordOf(message) && !mapOf(message).is_object(); }

QString trimmedText(const Json &meta, const char *key)
{
    const Json *value = field(meta, key);
    // A missing key and a blank value both give an empty string, so callers test isEmpty alone.
    return value ? textForm(*value).trimmed() : QString();
}

// The content as a preview shows text: normalised, spoilers masked.
QString shownText(const QString &content)
{
    return MessageMarkup::maskSpoilers(MessageMarkup::normalizeText(content));
}

QString forwardedText(const QString &forwardedContent)
{
    // The empty case gets a general label; the arrow is put only before real text. Callers trim
    // first, so blanks alone count as empty.
    return forwardedContent.isEmpty() ? tr(QStringLiteral("Пересланное сообщение"))
                                      : QStringLiteral("↪ ") + shownText(forwardedContent);
}

QString callLogText(const QString &content)
{
    // Stripping comes before the test, so a content made of pictograms alone also gets the general
    // label.
    const QString text = stripCallDecorations(content);
    return text.isEmpty() ? tr(QStringLiteral("Запись звонка")) : text;
}

} // namespace

QString MessagePreviews::apiOrigin() const
{
    const QUrl base(api().baseUrl());
    // Scheme, host and port stay; a base such as "/api/v1?x=1" after the host is cut off.
    return base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString MessagePreviews::messagePreview(MessageLike message) const
{
    const QString text = messagePreviewText(message);
    // A text recognised as a sticker pack link is replaced whole by a label, so the raw link does
    // not show in the list.
    if (stickerPackCodeFromLink(text))
        return tr(QStringLiteral("Набор стикеров"));
    return MessageMarkup::plainText(text);
}

QString MessagePreviews::messagePreviewText(MessageLike message) const
{
    if (isNothing(message))
        return QString();
    const Message *record = recordOf(message);
    const Json &map = mapOf(message);
    const QString content = record ? record->content.value_or(QString()) : readText(map, {"content"});
    // A map without a type is read as a text message; a record's type is taken as it is.
    const QString type = record ? record->type : (field(map, "type") ? readText(map, {"type"}) : QStringLiteral("text"));
    if (type == u"system") {
        const QString text = systemMessageText(message);
        // A record is passed on as null JSON, so the call check goes by content, type and text
        // there, not by call keys. Decorations are stripped for calls only: "sys_msg_joined" keeps
        // its arrow.
        const Json &asMap = record ? kNull : map;
        return looksLikeCallMessage(content, asMap, type, text) ? stripCallDecorations(text) : text;
    }
    if (type == u"call_log" || type == u"call")
        return callLogText(content);
    if (record) {
        // Only a truly empty content gives the label "Фото" or the like. A photo with a caption
        // goes on and shows the caption.
        if (type != u"text" && content.isEmpty())
            return mediaTypeLabel(type);
        if (!isBlankText(content))
            return shownText(content);
        const QString forwarded = record->forwardedContent.value_or(QString()).trimmed();
        // Blank content with no sign of forwarding stays blank; with one, the preview falls to the
        // forwarded text or its general label.
        if (!record->forwardedFrom && !record->forwardedFromName && forwarded.isEmpty())
            return shownText(content);
        return forwardedText(forwarded);
    }
    // A map of another type with content shows that content as its caption; the label below is
    // left for media with none.
    if (type == u"text" || !content.isEmpty()) {
        if (!isBlankText(content))
            return shownText(content);
        const QString forwarded = trimmedText(map, "forwardedContent");
        if (forwarded.isEmpty() && !field(map, "forwardedFrom"))
            return shownText(content);
        return forwardedText(forwarded);
    }
    QString label = mediaTypeLabel(type);
    // A size is added for files alone, from the first of the three keys found: "Файл · 1.5 MB". A
    // size that cannot be shown adds no separator either.
    if (type == u"file")
        if (const Json *size = field(map, {"fileSize", "file_size", "size"})) {
            const QString sizeText = formatFileSize(*size);
            if (!sizeText.isEmpty())
                label += QStringLiteral(" · ") + sizeText;
        }
    return label;
}

QString MessagePreviews::mediaTypeLabel(const QString &type)
{
    static const QHash<QString, const char *> labels{
        {QStringLiteral("image"), "Фото"},         {QStringLiteral("video"), "Видео"},
        {QStringLiteral("voice"), "Голосовое сообщение"}, {QStringLiteral("p2p_audio"), "Голосовое сообщение"},
        {QStringLiteral("p2p_video"), "Видеокружок"}, {QStringLiteral("file"), "Файл"},
        {QStringLiteral("sticker"), "Стикер"},     {QStringLiteral("poll"), "Опрос"},
        {QStringLiteral("checklist"), "Список"},   {QStringLiteral("system"), "Системное"},
    };
    // A type outside the table gets "Сообщение".
    return tr(QString::fromUtf8(labels.value(type, "Сообщение")));
}

QString MessagePreviews::formatFileSize(const Json &value)
{
    std::optional<qint64> size = asInt(value);
    // A size may also come as text: " 2048 " is read as 2048 and gives "2.0 KB". Text that is no
    // whole number leaves the size unset and the result empty.
    if (!size && value.is_string()) {
        bool ok = false;
        const qint64 parsed = textForm(value).trimmed().toLongLong(&ok);
        if (ok)
            size = parsed;
    }
    if (!size || *size <= 0)
        return QString();
    const auto scaled = [&](double unit, const char *suffix) {
        return QString::number(static_cast<double>(*size) / unit, 'f', 1) + QLatin1String(suffix);
    };
    // Units step by 1024: 1023 gives "1023 B", 1024 gives "1.0 KB" and 1536 gives "1.5 KB".
    if (*size < 1024)
        return QString::number(*size) + QStringLiteral(" B");
    if (*size < 1048576)
        return scaled(1024.0, " KB");
    // Gigabytes begin at exactly 1073741824. They are tested before megabytes, which take whatever
    // is left at the end.
    if (*size > 1073741823)
        return scaled(1073741824.0, " GB");
    return scaled(1048576.0, " MB");
}

QString MessagePreviews::systemContentOf(MessageLike message)
{
    if (const Message *record = recordOf(message))
        return record->content.value_or(QString());
    return readText(mapOf(message), {"content"});
}

// The result is always an object: a missing meta or one of another kind becomes an empty one, so
// lookups just find nothing.
Json MessagePreviews::systemMetaOf(MessageLike message)
{
    if (const Message *record = recordOf(message))
        return record->systemMeta && record->systemMeta->is_object() ? *record->systemMeta : Json::object();
    const Json *meta = field(mapOf(message), "systemMeta");
    return meta && meta->is_object() ? *meta : Json::object();
}

// May be null; callers must check before they read a name or a picture.
UserPtr MessagePreviews::systemSenderOf(MessageLike message)
{
    if (const Message *record = recordOf(message))
        return record->sender;
    const Json *sender = field(mapOf(message), "sender");
    return sender ? User::fromAny(*sender) : nullptr;
}

QString MessagePreviews::pinTargetLabel(const Json &meta)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString type = trimmedText(meta, "targetType").toLower();
    const Json *rawText = field(meta, {"targetText", "newValue"});
    // Line breaks and runs of blanks become one blank each, so the label stays on one line.
    QString text = rawText ? textForm(*rawText).replace(blanks, QStringLiteral(" ")).trimmed() : QString();
    // A text of 72 stays whole; one of 73 is cut to 69 plus three dots, 72 again. Blanks at the
    // cut are dropped, so the dots follow a word directly and the result may be shorter.
    if (text.size() > 72) {
        text = text.left(69);
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        text += QStringLiteral("...");
    }
    const QString fileName = trimmedText(meta, "targetFileName");
    // The words are in the accusative, as they follow "закрепил(а)" or "открепил(а)":
    // "геопозицию", not "геопозиция".
    static const QHash<QString, const char *> fixed{
        {QStringLiteral("image"), "фото"},          {QStringLiteral("video"), "видео"},
        {QStringLiteral("voice"), "голосовое сообщение"}, {QStringLiteral("audio"), "голосовое сообщение"},
        {QStringLiteral("p2p_audio"), "голосовое сообщение"}, {QStringLiteral("video_note"), "видеокружок"},
        {QStringLiteral("p2p_video"), "видеокружок"}, {QStringLiteral("sticker"), "стикер"},
        {QStringLiteral("poll"), "опрос"},          {QStringLiteral("checklist"), "список"},
        {QStringLiteral("location"), "геопозицию"}, {QStringLiteral("call_log"), "запись звонка"},
        {QStringLiteral("deleted"), "удалённое сообщение"},
    };
    // The kind wins over the text: a pinned photo with a caption is still called "фото".
    if (const auto it = fixed.constFind(type); it != fixed.cend())
        return tr(QString::fromUtf8(*it));
    if (type == u"text")
        return text.isEmpty() ? tr(QStringLiteral("сообщение")) : QStringLiteral("«") + text + QStringLiteral("»");
    if (type == u"file")
        return fileName.isEmpty() ? tr(QStringLiteral("файл")) : trFormat(QStringLiteral("файл «{0}»"), {fileName});
    // An unknown or missing type shows the text without quotation marks.
    return text.isEmpty() ? tr(QStringLiteral("сообщение")) : text;
}

QString MessagePreviews::systemMessageText(MessageLike message) const
{
    const QString content = systemContentOf(message);
    const Message *record = recordOf(message);
    const QString chatId = record ? record->chatId : idToString(field(mapOf(message), "chatId"));
    // The names and the pin label below are read from this completed meta and not from the
    // message's own.
    const Json meta = state().chats().pinTargetOf(chatId, content, systemMetaOf(message));
    const UserPtr sender = systemSenderOf(message);

    QString actorName = sender ? sender->username.trimmed() : QString();
    // A non-blank name in the meta replaces the sender's username. The result is still only a
    // proposal to `userDisplayName`, which gets the sender's id with it; if that gives nothing,
    // the general word stands in.
    if (const Json *named = field(meta, "actorName"); named && named->is_string() && !isBlankText(textForm(*named)))
        actorName = textForm(*named);
    QString actor = state().chats().userDisplayName(sender ? sender->id : QString(), actorName);
    if (actor.isEmpty())
        actor = tr(QStringLiteral("Участник"));
    QString target = state().chats().userDisplayName(idToString(field(meta, "targetId")), trimmedText(meta, "targetName"));
    // In the form that fits after "добавил(а)" and "исключил(а)".
    if (target.isEmpty())
        target = tr(QStringLiteral("участника"));
    const QString newValue = trimmedText(meta, "newValue");

    const auto withActor = [&](const char *text) { return trFormat(QString::fromUtf8(text), {actor}); };
    if (content == u"sys_group_avatar")
        return withActor("{0} изменил(а) фото группы");
    if (content == u"sys_group_rename")
        return newValue.isEmpty() ? withActor("{0} изменил(а) название группы")
                                  : trFormat(QStringLiteral("{0} изменил(а) название группы на «{1}»"), {actor, newValue});
    // An empty new value means the description was removed, while for a rename above it only means
    // that the new name is not known.
    if (content == u"sys_group_desc")
        return newValue.isEmpty() ? withActor("{0} удалил(а) описание группы") : withActor("{0} изменил(а) описание группы");
    if (content == u"sys_user_add")
        return trFormat(QStringLiteral("{0} добавил(а) {1}"), {actor, target});
    if (content == u"sys_user_kick")
        return trFormat(QStringLiteral("{0} исключил(а) {1}"), {actor, target});
    if (content == u"sys_join_link")
        return withActor("Новый участник: {0} (по ссылке)");
    if (content == u"sys_join")
        return withActor("Новый участник: {0} (по ID)");
    if (content == u"sys_join_approved")
        return withActor("Новый участник: {0} (заявка одобрена)");
    if (content == u"sys_leave")
        return withActor("{0} покинул(а) группу");
    if (content == u"sys_group_create")
        return withActor("{0} создал(а) группу");
    if (content == u"sys_msg_pinned")
        return trFormat(QStringLiteral("{0} закрепил(а) {1}"), {actor, pinTargetLabel(meta)});
    if (content == u"sys_msg_unpinned")
        return trFormat(QStringLiteral("{0} открепил(а) {1}"), {actor, pinTargetLabel(meta)});
    // Reached by call codes, by codes without a sentence above and by service messages that carry
    // plain text.
    return systemFallbackText(content);
}

QString MessagePreviews::systemFallbackText(const QString &content)
{
    static const QHash<QString, const char *> texts{
        {QStringLiteral("sys_call_missed"), "Пропущенный звонок"},
        {QStringLiteral("sys_call_missed_incoming"), "Пропущенный звонок"},
        {QStringLiteral("sys_call_missed_outgoing"), "Неотвеченный исходящий звонок"},
        {QStringLiteral("sys_call_incoming"), "Входящий звонок"},
        {QStringLiteral("sys_call_outgoing"), "Исходящий звонок"},
        {QStringLiteral("sys_call_ended"), "Звонок завершён"},
        {QStringLiteral("sys_call_completed"), "Звонок завершён"},
        {QStringLiteral("sys_call_declined"), "Звонок отклонён"},
        {QStringLiteral("sys_call_rejected"), "Звонок отклонён"},
        {QStringLiteral("sys_call_cancelled"), "Отменённый звонок"},
        {QStringLiteral("sys_call_canceled"), "Отменённый звонок"},
        {QStringLiteral("sys_call_video"), "Входящий видеозвонок"},
        {QStringLiteral("sys_call_video_incoming"), "Входящий видеозвонок"},
        {QStringLiteral("sys_call_video_outgoing"), "Исходящий видеозвонок"},
        {QStringLiteral("sys_call_video_missed"), "Пропущенный видеозвонок"},
        {QStringLiteral("sys_call_audio"), "Аудиозвонок"},
        {QStringLiteral("sys_call_group"), "Групповой звонок"},
        {QStringLiteral("sys_call_group_video"), "Групповой видеозвонок"},
        {QStringLiteral("sys_msg_joined"), "➡️ Присоединился к чату"},
        {QStringLiteral("sys_msg_left"), "👋 Покинул чат"},
        {QStringLiteral("sys_msg_created"), "🆕 Чат создан"},
        {QStringLiteral("sys_msg_renamed"), "✏️ Название чата изменено"},
        {QStringLiteral("sys_msg_avatar_changed"), "🖼️ Фото чата обновлено"},
        {QStringLiteral("sys_msg_added"), "➕ Участник добавлен"},
        {QStringLiteral("sys_msg_removed"), "🚫 Участник удалён"},
        {QStringLiteral("sys_msg_promoted"), "⬆️ Назначен администратором"},
        {QStringLiteral("sys_msg_demoted"), "⬇️ Права администратора сняты"},
    };
    if (const auto it = texts.constFind(content); it != texts.cend())
        return tr(QString::fromUtf8(*it));
    // Without the prefix the content is already a written text and is shown unchanged.
    if (!content.startsWith(u"sys_"))
        return content;
    QString words = content;
    // The longer prefix must go first. "sys_msg_slow_mode" becomes "slow mode"; with "sys_"
    // removed first, "msg" would stay in the text.
    words.remove(QStringLiteral("sys_msg_")).remove(QStringLiteral("sys_"));
    return words.replace(QLatin1Char('_'), QLatin1Char(' '));
}

std::optional<QString> MessagePreviews::systemMessageAvatarUrl(MessageLike message) const
{
    if (isNothing(message))
        return std::nullopt;
    const QString content = systemContentOf(message);
    const Json meta = systemMetaOf(message);
    const QString action = trimmedText(meta, "action").toLower();
    // A pin message may carry plain text instead of a code, so its action in the meta also lets it
    // through.
    if (!content.startsWith(u"sys_") && action != u"pin" && action != u"unpin")
        return std::nullopt;
    QString picture;
    if (content == u"sys_group_avatar") {
        // The new group picture has no substitute: without an attachment the result is empty.
        picture = trimmedText(meta, "attachment");
    } else if (content == u"sys_user_add" || content == u"sys_user_kick") {
        // Adding and removing show the person it happened to, from the meta or else from the
        // contacts. Other codes show the one who acted, from the meta or else from the sender.
        picture = trimmedText(meta, "targetAvatar");
        if (picture.isEmpty())
            if (const UserPtr contact = state().chats().contactUserById(idToString(field(meta, "targetId"))))
                picture = contact->avatar.value_or(QString()).trimmed();
    } else {
        picture = trimmedText(meta, "actorAvatar");
        if (picture.isEmpty())
            if (const UserPtr sender = systemSenderOf(message))
                picture = sender->avatar.value_or(QString()).trimmed();
    }
    if (picture.isEmpty())
        return std::nullopt;
    return absoluteMediaUrl(apiOrigin(), picture);
}

std::optional<Json> MessagePreviews::resolvePinnedMessage(const QString &chatId, const Json &given) const
{
    Json entry = given;
    // The call takes lists, so the entry goes in as a list of one. If nothing comes back, the
    // entry as given is used.
    const Json hydrated = state().chats().hydratePinnedMessages(chatId, Json::array({given}), Json::array());
    if (hydrated.is_array() && !hydrated.empty())
        entry = hydrated.front();
    const Json *payload = nullptr;
    if (entry.is_object()) {
        // Tested with contains first, because operator[] on this non-const JSON would add a
        // missing key as null. `messageId` may hold a whole message or just an id; a bare id is no
        // object and leads to the lookup below.
        if (entry.contains("messageId"))
            payload = &entry["messageId"];
        else if (entry.contains("message"))
            payload = &entry["message"];
        else
            for (const char *key : {"_id", "id", "content", "type", "fileUrl", "fileName", "sender", "chatId", "createdAt"})
                if (entry.contains(key)) {
                    // The entry itself is the message when it has at least one of a message's own
                    // keys.
                    payload = &entry;
                    break;
                }
    }
    // An object without content is not enough, and the stored message is tried instead. The return
    // copies, since `payload` points into the local `entry`.
    if (payload && payload->is_object() && ChatsState::payloadHasContent(payload))
        return *payload;
    const QString id = ChatsState::pinnedMessageIdOf(entry);
    if (id.isEmpty())
        return std::nullopt;
    // Only a message the chats state holds for this chat can be found; otherwise the result is
    // empty and the pin preview is blank.
    if (const MessagePtr stored = state().chats().messageInChat(chatId, id))
        return stored->toJson();
    return std::nullopt;
}

QString MessagePreviews::pinnedMessagePreview(const QString &chatId, const Json &entry) const
{
    const std::optional<Json> message = resolvePinnedMessage(chatId, entry);
    // The preview borrows the message by pointer, so the optional has to be a named local that
    // lives through the call.
    return message ? messagePreview(&*message) : QString();
}

} // namespace velmina
