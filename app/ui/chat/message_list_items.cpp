/*
 * Turns a chat's history into the rows of its list and answers related questions: which messages
 * show, which pictures form an album, where a file is displayed or played from, and how a running
 * upload looks. buildListItems walks the messages once and itemIndexById maps ids to the rows it
 * made, so an index fits only the row list it was built from. displayUrlOf and playlistOf share
 * the same two address helpers, whose answer depends on the message's madeLocally flag. Only
 * LocalDayReader carries something from one message to the next, the last day it worked out.
 */
#include "ui/chat/message_list_items.h"

#include <QtCore/QSet>

#include "l10n/tr.h"
#include "config/media_urls.h"

#include <QtCore/QDateTime>
#include <QtCore/QUrl>
#include <algorithm>

namespace velmina {
namespace {

constexpr int kMaxAlbum = 10;
// Thirty seconds, measured from the previous picture and not from the album's first: pictures at
// 0, 25 and 50 seconds form one album.
constexpr qint64 kAlbumGapMicros = 30'000'000;

QString trimmedOr(const std::optional<QString> &text) { return text ? text->trimmed() : QString(); }

// Gives an empty string when the meta is absent or not an object, so callers can compare the
// result without a check of their own.
QString metaText(const Message &message, std::string_view key)
{
    return message.systemMeta && message.systemMeta->is_object() ? readText(*message.systemMeta, {key}) : QString();
}



// Needs a file address, so an image that has only a local path becomes a plain message row.
// isImageMessage is the wider test and accepts either.
bool isPicture(const Message &message) { return message.type == u"image" && !trimmedOr(message.fileUrl).isEmpty(); }

bool isBroadcastRow(const Message &message)
{
    const QString action = metaText(message, "action").toLower();
    return action == u"sys_broadcast_started" || action == u"sys_broadcast_ended";
}

bool endsWithAny(const QString &text, std::initializer_list<const char16_t *> endings)
{
    return std::any_of(endings.begin(), endings.end(),
                       [&](const char16_t *ending) { return text.endsWith(QStringView(ending)); });
}

QString fileUri(const QString &path) { return QUrl::fromLocalFile(path).toString(); }

} // namespace

// No index and index 0 are different answers here; callers choose their own fallback.
std::optional<qint64> mediaGroupIndex(const Message &message)
{
    if (!message.systemMeta || !message.systemMeta->is_object())
        return std::nullopt;
    const Json *index = field(*message.systemMeta, "mediaGroupIndex");
    return index ? asInt(*index) : std::nullopt;
}

QString messageMediaGroupId(const Message &message) { return metaText(message, "mediaGroupId"); }

bool isShownInList(const Message &message, const QString &chatType)
{
    // Asked of every message of a history: compared in place.
    if (QStringView(message.type).trimmed() != u"system")
        return true;
    // Tested before the chat type rule below, because a channel shows these rows but no other
    // system row.
    if (isBroadcastRow(message))
        return chatType == u"channel" || chatType == u"group" || chatType == u"private";
    if (chatType != u"group" && chatType != u"private")
        return false;
    static const QStringList contents{
        QStringLiteral("sys_group_avatar"), QStringLiteral("sys_group_rename"), QStringLiteral("sys_group_desc"),
        QStringLiteral("sys_user_add"),     QStringLiteral("sys_user_kick"),    QStringLiteral("sys_join"),
        QStringLiteral("sys_join_link"),    QStringLiteral("sys_join_approved"), QStringLiteral("sys_leave"),
        QStringLiteral("sys_group_create"), QStringLiteral("sys_msg_pinned"),   QStringLiteral("sys_msg_unpinned")};
    // The content is compared as it stands, while the action further down is lowercased first: an
    // action "PIN" matches, a content "SYS_JOIN" does not.
    if (message.content && contents.contains(*message.content))
        return true;
    static const QStringList actions{QStringLiteral("pin"), QStringLiteral("unpin"),
                                     QStringLiteral("sys_group_call_started"), QStringLiteral("sys_group_call_ended"),
                                     QStringLiteral("sys_group_call_invite")};
    return actions.contains(metaText(message, "action").toLower());
}

void albumOrder(std::vector<MessagePtr> &album)
{
    // An insertion sort: stable, and the rule is not a strict order when
    // some pictures lack an index.
    for (std::size_t i = 1; i < album.size(); ++i) {
        for (std::size_t j = i; j > 0; --j) {
            const Message &a = *album[j - 1];
            const Message &b = *album[j];
            const auto ia = mediaGroupIndex(a);
            const auto ib = mediaGroupIndex(b);
            bool swap = false;
            // The index wins over time when both pictures have one: index 1 sent later still goes
            // before index 2. With equal indexes, or one missing, the earlier creation time goes
            // first.
            if (ia && ib && *ia != *ib)
                swap = *ib < *ia;
            else
                swap = b.createdAt < a.createdAt;
            // The part before `i` is already settled, so the first pair in order ends the walk;
            // full ties keep their order.
            if (!swap)
                break;
            std::swap(album[j - 1], album[j]);
        }
    }
}

// Expects non-null messages already in list order: a date row appears where the day differs from
// the one before, and an album takes only direct neighbours.
std::vector<MessageListItem> buildListItems(const std::vector<MessagePtr> &messages)
{
    std::vector<MessageListItem> items;
    // Room for the date rows is an estimate: 800 messages reserve 901 places. More rows would only
    // cost a reallocation.
    items.reserve(messages.size() + messages.size() / 8 + 1);
    std::optional<QDate> lastDay;
    LocalDayReader days;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MessagePtr &message = messages[i];
        const QDate day = days.dayOf(*message);
        if (!lastDay || *lastDay != day) {
            items.push_back({.kind = MessageListItem::Kind::Date, .date = day});
            lastDay = day;
        }
        if (!isPicture(*message)) {
            items.push_back({.kind = MessageListItem::Kind::Message, .message = message});
            continue;
        }
        std::vector<MessagePtr> album{message};
        const QString groupId = metaText(*message, "mediaGroupId");
        const QString sender = messageSenderId(*message);
        qint64 lastTime = message->createdAt.micros;
        // A longer run is split: twelve pictures of one group give an album of ten and another of
        // two. Only the first picture's day is compared, so an album that runs past midnight stays
        // under the day it began, and the next row opens the new day.
        while (album.size() < kMaxAlbum && i + 1 < messages.size()) {
            const Message &next = *messages[i + 1];
            // A picture with a caption cannot join a running album; it starts its own, so only the
            // first picture taken in may carry text.
            if (!isPicture(next) || messageSenderId(next) != sender || !trimmedOr(next.content).isEmpty())
                break;
            const QString nextGroup = metaText(next, "mediaGroupId");
            // With a group id the id alone decides, whatever the time between the pictures.
            // Without one, the neighbour must lack an id too and lie within the gap.
            const bool joins = !groupId.isEmpty() ? nextGroup == groupId
                                                  : nextGroup.isEmpty() &&
                                                        std::abs(next.createdAt.micros - lastTime) <= kAlbumGapMicros;
            if (!joins)
                break;
            // Moving `i` on here consumes the picture, so the outer loop continues after the
            // album.
            album.push_back(messages[++i]);
            lastTime = next.createdAt.micros;
        }
        // Only albums with a group id are reordered; those joined by time keep the list's order.
        if (!groupId.isEmpty() && album.size() > 1)
            albumOrder(album);
        // Taken after the ordering, so the row's message is the album's first picture as shown. A
        // single picture is also an album row, with one entry.
        MessagePtr first = album.front();
        items.push_back({.kind = MessageListItem::Kind::Album, .message = std::move(first), .album = std::move(album)});
    }
    return items;
}

// A message is found under its id, client id and temporary id alike, and each picture of an album
// leads to the album's row. If an id occurs twice, the later row replaces the earlier one.
QHash<QString, int> itemIndexById(const std::vector<MessageListItem> &items)
{
    QHash<QString, int> index;
    index.reserve(static_cast<qsizetype>(items.size()));
    const auto add = [&](const Message &message, int at) {
        for (const QString &id : {message.id, trimmedOr(message.clientMessageId), trimmedOr(message.tempId)})
            if (!id.isEmpty())
                index.insert(id, at);
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MessageListItem &item = items[i];
        if (item.kind == MessageListItem::Kind::Album)
            for (const MessagePtr &picture : item.album)
                add(*picture, static_cast<int>(i));
        else if (item.message)
            add(*item.message, static_cast<int>(i));
    }
    return index;
}

// A cheap value to compare between two states of the history. Messages without reactions add
// nothing, so a new plain message leaves it unchanged, and a history without reactions gives 17.
// Order counts, and the unsigned arithmetic may wrap.
quint64 reactionsSignatureOf(const std::vector<MessagePtr> &messages)
{
    quint64 hash = 17;
    // The seed is fixed at 0 so that equal text gives equal results from call to call.
    const auto mix = [&](const QString &text) { hash = hash * 31 + qHash(text, 0); };
    const auto nonEmptyList = [](const std::optional<Json> &value) {
        return value && value->is_array() && !value->empty();
    };
    for (const MessagePtr &message : messages) {
        if (!nonEmptyList(message->reactions) && !nonEmptyList(message->videoReactions))
            continue;
        mix(message->id);
        if (nonEmptyList(message->reactions))
            for (const Json &reaction : *message->reactions) {
                if (!reaction.is_object())
                    continue;
                mix(readText(reaction, {"emoji"}));
                const Json *users = readArray(reaction, {"users"});
                // The length of the user list comes first, then "count", then "total", then 0.
                const qint64 count = users ? static_cast<qint64>(users->size())
                                           : readInt(reaction, {"count"}).value_or(readInt(reaction, {"total"}).value_or(0));
                hash = hash * 31 + static_cast<quint64>(count);
            }
        if (nonEmptyList(message->videoReactions))
            for (const Json &reaction : *message->videoReactions) {
                if (!reaction.is_object())
                    continue;
                mix(readText(reaction, {"fileUrl"}));
                mix(readText(reaction, {"createdAt"}));
            }
    }
    return hash;
}

// Looks at creation times and does not rely on the list's order. Between equal times the one met
// first stays, and an empty history or an empty id gives nullopt.
std::optional<QString> newestMessageId(const std::vector<MessagePtr> &messages)
{
    const Message *newest = nullptr;
    for (const MessagePtr &message : messages)
        if (!newest || message->createdAt > newest->createdAt)
            newest = message.get();
    if (!newest || newest->id.isEmpty())
        return std::nullopt;
    return newest->id;
}

bool isImageMessage(const Message &message)
{
    return message.type.trimmed() == u"image" &&
           (!trimmedOr(message.localFilePath).isEmpty() || !trimmedOr(message.fileUrl).isEmpty());
}

// Judges the path by its form only; whether the file still exists is left to the callers'
// `exists`.
std::optional<QString> trustedLocalPath(const Message &message)
{
    if (!message.madeLocally)
        return std::nullopt; // the flag first: asked of every message of a history
    const QString path = trimmedOr(message.localFilePath);
    if (path.isEmpty())
        return std::nullopt;
    // A network share ("\\host\share", "//host/share") or a device path
    // ("\\.\", "\\?\") is never a file this client picked to send.
    if (path.startsWith(u"\\\\") || path.startsWith(u"//") || path.contains(u'\0'))
        return std::nullopt;
    return path;
}

// The server's file address, unless outside text names a local file or a
// share, which is never followed; this client's own records may.
static QString serverUrlOf(const Message &message)
{
    const QString url = trimmedOr(message.fileUrl);
    if (url.isEmpty() || (namesLocalResource(url) && !message.madeLocally))
        return QString();
    if (message.madeLocally && (url.startsWith(u"file://") || url.startsWith(u"file:///"))) {
        const QString local = QUrl(url).toLocalFile();
        if (local.startsWith(u"//") || local.startsWith(u"\\\\"))
            return QString();
    }
    return url;
}

// Prefers a local file confirmed by `exists`, then the server's address. With no check supplied, a
// local path is never confirmed and so comes last.
QString displayUrlOf(const Message &message, const LocalFileCheck &exists)
{
    const std::optional<QString> local = trustedLocalPath(message);
    if (local && exists && exists(*local))
        return fileUri(*local);
    const QString server = serverUrlOf(message);
    if (!server.isEmpty())
        return server;
    // Reached when there is no server address: the local path is then returned even though its
    // file was not confirmed.
    return local ? fileUri(*local) : QString();
}

// The type decides first, then the ending of the file name or address in any letter case: a "file"
// named "Song.MP3" is audio. The ending must be the very last part, so an address with a query
// after it does not match.
bool isAudioMessage(const Message &message)
{
    const QString type = message.type.trimmed();
    if (type == u"p2p_audio" || type == u"voice" || type == u"audio")
        return true;
    static const std::initializer_list<const char16_t *> kinds{u".mp3", u".m4a", u".aac", u".ogg",
                                                              u".opus", u".wav", u".flac"};
    return endsWithAny(trimmedOr(message.fileName).toLower(), kinds) ||
           endsWithAny(trimmedOr(message.fileUrl).toLower(), kinds);
}

// Keeps the order of the messages, which must not be null, and leaves out destroyed or deleted
// ones, those without an id and those with no usable address.
std::vector<Json> playlistOf(const std::vector<MessagePtr> &messages, const PlaylistChat &chat,
                             const LocalFileCheck &exists)
{
    std::vector<Json> items;
    // A message delivered twice (its history and the socket) is one item.
    QSet<QString> seen;
    // Absent and empty text both become JSON null, so a reader has one case for "not given".
    const auto optionalJson = [](const std::optional<QString> &text) {
        return text && !text->isEmpty() ? Json(text->toStdString()) : Json();
    };
    for (const MessagePtr &pointer : messages) {
        const Message &message = *pointer;
        if (!isAudioMessage(message) || message.destroyed || message.deletedForEveryone || message.id.isEmpty() ||
            seen.contains(message.id))
            continue;
        seen.insert(message.id);
        const std::optional<QString> local = trustedLocalPath(message);
        // One answer serves both the address and the "trustedLocalPath" field below, so the two
        // cannot disagree about a confirmed local file.
        const bool ownFile = local && exists && exists(*local);
        const QString url = ownFile ? fileUri(*local) : serverUrlOf(message);
        if (url.isEmpty())
            continue;
        const QString type = message.type.trimmed();
        const bool voice = type == u"p2p_audio" || type == u"voice";
        QString senderName;
        std::optional<QString> senderAvatar;
        if (message.sender) {
            senderName = message.sender->username;
            senderAvatar = message.sender->avatar;
        }
        QString title;
        QString artist = senderName;
        if (voice) {
            title = l10n::tr(QStringLiteral("Голосовое сообщение"));
        } else {
            QString name = trimmedOr(message.fileName);
            // The test ignores case but the cut is made on the original name, which keeps its
            // capitals. Only one ending goes: "a.mp3.mp3" becomes "a.mp3".
            for (const char16_t *ending : {u".mp3", u".m4a", u".aac", u".ogg", u".wav", u".flac"})
                if (name.toLower().endsWith(QStringView(ending))) {
                    name.chop(QStringView(ending).size());
                    break;
                }
            // Splits at the first " - " and skips its three characters: "Band - Song - Live" gives
            // the artist "Band" and the title "Song - Live". Without a dash the artist stays the
            // sender's name.
            const qsizetype dash = name.indexOf(u" - ");
            if (dash >= 0) {
                artist = name.left(dash).trimmed();
                title = name.mid(dash + 3).trimmed();
            } else {
                title = name.isEmpty() ? l10n::tr(QStringLiteral("Аудиозапись")) : name;
            }
        }
        items.push_back(Json{{"messageId", message.id.toStdString()},
                             {"fileUrl", url.toStdString()},
                             {"durationLabel", optionalJson(message.duration)},
                             {"title", title.toStdString()},
                             {"artist", artist.toStdString()},
                             {"senderName", senderName.toStdString()},
                             {"senderAvatar", optionalJson(senderAvatar)},
                             {"chatId", chat.chatId.toStdString()},
                             {"chatTitle", optionalJson(chat.title)},
                             {"chatAvatar", optionalJson(chat.avatar)},
                             {"artworkUrl", nullptr},
                             {"isVoice", voice},
                             {"isMusic", !voice},
                             // Only this client's own file may be played from a
                             // local address.
                             {"trustedLocalPath", ownFile}});
    }
    return items;
}

// Builds a message that stands in the list while its file is sent. The type comes from the file
// name's ending alone, so "scan.pdf" or an empty name stays "file".
MessagePtr uploadPlaceholder(const LocalUpload &upload, const QString &chatId, const QString &userId,
                             qint64 nowMicros)
{
    const QString lower = upload.fileName.toLower();
    QString type = QStringLiteral("file");
    if (endsWithAny(lower, {u".jpg", u".jpeg", u".png", u".gif", u".webp", u".bmp", u".heic"}))
        type = QStringLiteral("image");
    else if (endsWithAny(lower, {u".mp4", u".mov", u".webm", u".mkv", u".avi", u".3gp"}))
        type = QStringLiteral("video");
    Message m{.id = upload.id,
              .chatId = chatId,
              .sender = User::make({.id = userId, .username = l10n::tr(QStringLiteral("Я"))}),
              .content = upload.caption,
              .type = type,
              .fileUrl = upload.filePath.isEmpty() ? QString() : fileUri(upload.filePath),
              .fileName = upload.fileName.isEmpty() ? QStringLiteral("file") : upload.fileName,
              .size = upload.fileSize,
              .createdAt = DateTimeUs::fromMicros(nowMicros),
              .deliveryState = LocalDeliveryState::sending};
    if (!upload.filePath.isEmpty())
        m.localFilePath = upload.filePath;
    // Needed for the file to be shown: without this flag trustedLocalPath would ignore the local
    // path set above.
    m.madeLocally = true;
    // The bubble draws an upload's placeholder from these two; its progress
    // is a percentage there.
    m.isLocalUploading = true;
    // A fraction of 0.42 becomes 42, a missing one 0, and 1.3 is held at 100.
    m.uploadProgress = std::clamp(upload.progress.value_or(0.0), 0.0, 1.0) * 100.0;
    return Message::make(std::move(m));
}

bool isPendingFileUpload(const Message &message)
{
    // Asked of every message of a history, nearly all of them the server's:
    // the id first, the type compared in place.
    if (!QStringView(message.id).startsWith(u"temp_file_"))
        return false;
    const QStringView type = QStringView(message.type).trimmed();
    return type != u"p2p_audio" && type != u"voice" && type != u"audio" && type != u"p2p_video";
}

// Two messages without a sender both give an empty string and so compare as the same sender when
// albums are formed.
QString messageSenderId(const Message &message) { return message.sender ? message.sender->id : QString(); }

QDate localDayOf(const Message &message)
{
    return QDateTime::fromMSecsSinceEpoch(message.createdAt.millis()).toLocalTime().date();
}

// Remembers the bounds of the last day, so a run of messages from one day needs a single
// conversion to local time. After a message at 09:00, one at 18:30 falls inside the bounds and
// returns at once.
QDate LocalDayReader::dayOf(const Message &message)
{
    const qint64 at = message.createdAt.millis();
    if (m_day.isValid() && at >= m_start && at <= m_end)
        return m_day;
    m_day = localDayOf(message);
    // Both bounds come from the calendar and not from adding 24 hours, because a day with a clock
    // change is shorter or longer. The end is the day's last millisecond, which is why the test
    // above includes it.
    m_start = m_day.startOfDay().toMSecsSinceEpoch();
    m_end = m_day.endOfDay().toMSecsSinceEpoch();
    return m_day;
}

} // namespace velmina
