#pragma once

// What the chat screen derives from a chat's messages for its list: which
// messages show at all, the list items with day separators and photo
// albums, the image gallery, the uploads in progress, the audio playlist and
// the small signatures that tell two builds apart. Pure functions over
// shared, immutable messages: nothing here reads the state or waits.

#include "models/message.h"

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

namespace velmina {

// One row of the message list (a day, a message or an album), oldest first.
struct MessageListItem {
    enum class Kind { Date, Message, Album };
    Kind kind = Kind::Message;
    QDate date{};                   // the local day of a Date item
    MessagePtr message{};           // a Message item, or an album's first picture
    std::vector<MessagePtr> album{}; // an Album item's pictures, one to ten

    bool holdsMessage() const { return kind != Kind::Date; }
};

// Answers whether a local file exists, as far as the media cache knows.
using LocalFileCheck = std::function<bool(const QString &path)>;

// A message's id as the list knows it: the server's, else empty.
inline const QString &messageIdOf(const Message &message) { return message.id; }

// Whether a message shows in a chat of the given type: anything but a
// system row always; system rows by the chat type's table.
bool isShownInList(const Message &message, const QString &chatType);

// A message's sender id: empty without a sender.
QString messageSenderId(const Message &message);
// The media group a picture belongs to ("systemMeta"."mediaGroupId", empty
// without one) and its place in it.
QString messageMediaGroupId(const Message &message);
std::optional<qint64> mediaGroupIndex(const Message &message);
// The local calendar day the message was made on.
QDate localDayOf(const Message &message);
// The local days of messages read one after another: a message inside the
// day read last is not converted again (each conversion to local time
// reads the zone file), so a history costs a conversion a day, not one a
// message.
class LocalDayReader {
public:
    QDate dayOf(const Message &message);

private:
    QDate m_day;
    qint64 m_start = 0;
    qint64 m_end = -1;
};

// The day separators and albums of messages ordered oldest first.
std::vector<MessageListItem> buildListItems(const std::vector<MessagePtr> &messages);
// The pictures of one media group in their group order.
void albumOrder(std::vector<MessagePtr> &album);

// Every id, client message id and temporary id of an item's messages to
// the item's index; a later item wins.
QHash<QString, int> itemIndexById(const std::vector<MessageListItem> &items);
// Equal for two lists whose reactions are the same.
quint64 reactionsSignatureOf(const std::vector<MessagePtr> &messages);
// The id of the newest message (by creation time), none for an empty list
// or an empty id.
std::optional<QString> newestMessageId(const std::vector<MessagePtr> &messages);

// A picture of the gallery: an image with a file on the server or here.
bool isImageMessage(const Message &message);
// A local file path that may be opened: this client's own record, and a
// plain path of this machine (no network share, no device path).
std::optional<QString> trustedLocalPath(const Message &message);
// Where an image is shown from: its own local file when the cache knows it
// exists, else the server's file, else its local file.
QString displayUrlOf(const Message &message, const LocalFileCheck &exists);
// Audio the shared player can play.
bool isAudioMessage(const Message &message);
// The chat's playlist for the shared player: one map per playable audio
// message ("messageId", "fileUrl", "durationLabel", "title", "artist",
// "senderName", "senderAvatar", "chatId", "chatTitle", "chatAvatar",
// "artworkUrl", "isVoice", "isMusic", and "trustedLocalPath" for this
// client's own file).
struct PlaylistChat {
    QString chatId;
    std::optional<QString> title = std::nullopt;
    std::optional<QString> avatar = std::nullopt;
};
std::vector<Json> playlistOf(const std::vector<MessagePtr> &messages, const PlaylistChat &chat,
                             const LocalFileCheck &exists);

// A file this screen is uploading, as its list shows it until the server's
// message arrives.
struct LocalUpload {
    QString id;
    QString fileName = {};
    QString filePath = {};
    std::optional<qint64> fileSize = std::nullopt;
    QString caption = {};
    std::optional<double> progress = std::nullopt; // 0 to 1
};
// The placeholder message of an upload; made here, so its local file counts.
MessagePtr uploadPlaceholder(const LocalUpload &upload, const QString &chatId, const QString &userId,
                             qint64 nowMicros);
// Messages being sent as files, which the composer area lists.
bool isPendingFileUpload(const Message &message);

} // namespace velmina
