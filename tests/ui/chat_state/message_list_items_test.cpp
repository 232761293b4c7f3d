// The chat screen's list data without a state: day separators and albums,
// system rows by chat type, upload placeholders, the playlist, and which
// local files a message may name.

#include "ui/chat/message_list_items.h"
#include "row_test_values.h"

#include <QtCore/QUrl>
#include <gtest/gtest.h>

namespace velmina {
namespace {

using row_values::kNoon;

// Builds messages in memory and checks what the chat's list makes of them: rows with day
// separators and albums, which system rows a chat type shows, placeholders for uploads, and the
// audio playlist. Given and make produce the dated messages, and shape flattens the rows to short
// texts so that a whole list can be compared at once. The later tests follow local paths: a
// message's own path is used only if the message is marked as made by this client, and a
// caller-supplied check can report that the file is gone.
struct Given {
    QString id;
    qint64 seconds = 0;
    QString sender = QStringLiteral("b");
    QString type = QStringLiteral("image");
    QString content = {};
    Json meta = nullptr;
};

MessagePtr make(const Given &s)
{
    // Only images get a file URL, built from the id. The time is kNoon plus the given seconds in
    // microseconds, so a case can use small offsets, and 86'400 lands on the next day.
    Message m{.id = s.id,
              .chatId = QStringLiteral("c"),
              .sender = User::make({.id = s.sender, .username = s.sender}),
              .content = s.content,
              .type = s.type,
              .fileUrl = s.type == u"image" ? std::optional(QStringLiteral("/uploads/") + s.id + QStringLiteral(".jpg"))
                                            : std::nullopt,
              .createdAt = DateTimeUs::fromMicros(kNoon + s.seconds * 1'000'000)};
    // A null meta leaves the field unset instead of storing a JSON null in it.
    if (!s.meta.is_null())
        m.systemMeta = s.meta;
    return Message::make(std::move(m));
}

// Items as text: "D" for a day, an id for a message, "[a b]" for an album.
QStringList shape(const std::vector<MessageListItem> &items)
{
    QStringList out;
    for (const MessageListItem &item : items) {
        if (item.kind == MessageListItem::Kind::Date) {
            out << QStringLiteral("D");
        } else if (item.kind == MessageListItem::Kind::Album) {
            // An album of one photo still prints in brackets, so "[d]" is told apart from a plain
            // message row "d".
            QStringList ids;
            for (const MessagePtr &m : item.album)
                ids << m->id;
            out << QStringLiteral("[") + ids.join(u' ') + QStringLiteral("]");
        } else {
            out << item.message->id;
        }
    }
    return out;
}

TEST(MessageListItems, DaysAndAlbums)
{
    // Has no index, unlike inGroup, so the first media group case tests joining by the id alone.
    const Json group{{"mediaGroupId", "g1"}};
    const auto inGroup = [](int index) { return Json{{"mediaGroupId", "g2"}, {"mediaGroupIndex", index}}; };
    // The gap counts from the previous photo: at 0, 10 and 20 s they join, while 60 is 40 s after
    // 20 and starts a new album. In the media group case b joins a across 500 s, yet c, only 5 s
    // after b, stays out because it has no group id. Rows are compared in order, with each "D"
    // standing before its day's first message.
    struct Case {
        const char *name;
        std::vector<Given> messages;
        QStringList expected;
    } cases[] = {
        {"three photos 10 s apart, a fourth 40 s later",
         {{"a", 0}, {"b", 10}, {"c", 20}, {"d", 60}},
         {"D", "[a b c]", "[d]"}},
        {"a caption starts a new album",
         {{"a", 0}, {"b", 10, "b", "image", "подпись"}},
         {"D", "[a]", "[b]"}},
        {"another sender starts a new album", {{"a", 0}, {"b", 10, "z"}}, {"D", "[a]", "[b]"}},
        {"a text between photos", {{"a", 0}, {"t", 5, "b", "text", "слово"}, {"b", 10}}, {"D", "[a]", "t", "[b]"}},
        {"a media group joins whatever the gap, and not a photo without it",
         {{"a", 0, "b", "image", {}, group}, {"b", 500, "b", "image", {}, group}, {"c", 505}},
         {"D", "[a b]", "[c]"}},
        {"a media group shown in its index order (text indexes too)",
         {{"x", 0, "b", "image", {}, inGroup(2)},
          {"y", 1, "b", "image", {}, Json{{"mediaGroupId", "g2"}, {"mediaGroupIndex", "0"}}},
          {"z", 2, "b", "image", {}, inGroup(1)}},
         {"D", "[y z x]"}},
        {"two days, one separator each", {{"t1", 0, "b", "text"}, {"t2", 60, "b", "text"}, {"t3", 86'400, "b", "text"}},
         {"D", "t1", "t2", "D", "t3"}},
    };
    for (const Case &c : cases) {
        std::vector<MessagePtr> messages;
        for (const Given &s : c.messages)
            messages.push_back(make(s));
        EXPECT_EQ(shape(buildListItems(messages)), c.expected) << c.name;
    }

    // Eleven photos of one media group: ten, then the eleventh alone.
    std::vector<MessagePtr> eleven;
    // The photos share a group and are one second apart, so only the size limit can split them.
    // Row 0 is the day separator, which puts the albums at rows 1 and 2.
    for (int i = 0; i < 11; ++i)
        eleven.push_back(make({QString::number(i), i, "b", "image", {}, Json{{"mediaGroupId", "g"}, {"mediaGroupIndex", i}}}));
    const auto items = buildListItems(eleven);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].album.size(), 10u);
    EXPECT_EQ(items[2].album.size(), 1u);
    // An album row also carries a message, here its only picture.
    EXPECT_EQ(items[2].message->id, QStringLiteral("10"));
    // Every picture of an album finds the album's row.
    const QHash<QString, int> index = itemIndexById(items);
    // Picture "7" is in the middle of the first album, so a lookup that knew only the row's own
    // message would miss it.
    EXPECT_EQ(index.value(QStringLiteral("7")), 1);
    EXPECT_EQ(index.value(QStringLiteral("10")), 2);
}

TEST(MessageListItems, SystemRowsByChatType)
{
    // The kind of a system row can come from the content or from the "action" in its meta; the
    // messages below use both ways.
    const auto system = [](const char *content, Json meta = nullptr) {
        return make({QStringLiteral("s"), 0, "b", "system", QString::fromUtf8(content), std::move(meta)});
    };
    const MessagePtr userAdd = system("sys_user_add");
    const MessagePtr broadcast = system("", Json{{"action", "sys_broadcast_started"}});
    // The action is in capitals and has no "sys_" prefix, and it must still count as a pin.
    const MessagePtr pinUpper = system("", Json{{"action", "PIN"}});
    const MessagePtr callEnded = system("", Json{{"action", "sys_group_call_ended"}});
    const MessagePtr other = system("sys_something_else");
    const MessagePtr text = make({QStringLiteral("t"), 0, "b", "text", "привет"});
    // Groups and private chats show the four known kinds, a channel only the broadcast, and the
    // other types none, including an empty type. An unknown system row is hidden everywhere, and
    // an ordinary text is shown everywhere.
    struct Row {
        const char *chatType;
        bool userAdd, broadcast, pin, call, other, text;
    } rows[] = {
        {"group", true, true, true, true, false, true},
        {"private", true, true, true, true, false, true},
        {"channel", false, true, false, false, false, true},
        {"bot", false, false, false, false, false, true},
        {"support", false, false, false, false, false, true},
        {"velmina_system", false, false, false, false, false, true},
        {"", false, false, false, false, false, true},
    };
    for (const Row &r : rows) {
        const QString type = QString::fromLatin1(r.chatType);
        EXPECT_EQ(isShownInList(*userAdd, type), r.userAdd) << r.chatType;
        EXPECT_EQ(isShownInList(*broadcast, type), r.broadcast) << r.chatType;
        EXPECT_EQ(isShownInList(*pinUpper, type), r.pin) << r.chatType;
        EXPECT_EQ(isShownInList(*callEnded, type), r.call) << r.chatType;
        EXPECT_EQ(isShownInList(*other, type), r.other) << r.chatType;
        EXPECT_EQ(isShownInList(*text, type), r.text) << r.chatType;
    }
}

TEST(MessageListItems, UploadPlaceholdersTakeTheirTypeFromTheName)
{
    // The extension is matched without regard to case, and a name without a known one, even an
    // empty name, gives a plain file.
    struct Case {
        const char *name;
        const char *type;
    } cases[] = {{"Photo.JPG", "image"}, {"clip.MOV", "video"}, {"notes.txt", "file"}, {"", "file"}};
    for (const Case &c : cases) {
        const MessagePtr m = uploadPlaceholder({.id = QStringLiteral("temp_file_1"),
                                                .fileName = QString::fromLatin1(c.name),
                                                .filePath = QStringLiteral("/tmp/up/") + QString::fromLatin1(c.name)},
                                               QStringLiteral("c"), QStringLiteral("me"), kNoon);
        EXPECT_EQ(m->type, QString::fromLatin1(c.type)) << c.name;
        EXPECT_EQ(m->sender->id, QStringLiteral("me"));
        // This mark is what lets the message's local path be used for display; without it
        // trustedLocalPath gives nothing.
        EXPECT_TRUE(m->madeLocally);
    }
    const MessagePtr photo = uploadPlaceholder(
        {.id = QStringLiteral("temp_file_2"), .fileName = QStringLiteral("a.png"), .filePath = QStringLiteral("/tmp/up/a.png")},
        QStringLiteral("c"), QStringLiteral("me"), kNoon);
    // No file check is given here, and the picked file's path still becomes the URL, so the
    // picture shows while it uploads.
    EXPECT_EQ(displayUrlOf(*photo, {}), QUrl::fromLocalFile(QStringLiteral("/tmp/up/a.png")).toString());
    EXPECT_TRUE(isPendingFileUpload(*photo));
    // The bubble's placeholder rule reads these two; progress there is a
    // percentage.
    EXPECT_TRUE(photo->isLocalUploading);
    EXPECT_EQ(photo->uploadProgress, 0.0);
    const MessagePtr rising = uploadPlaceholder({.id = QStringLiteral("temp_file_3"), .fileName = QStringLiteral("b.pdf"),
                                                 .progress = 0.4},
                                                QStringLiteral("c"), QStringLiteral("me"), kNoon);
    EXPECT_TRUE(rising->isLocalUploading);
    // The upload's 0.4 is a fraction and becomes 40 percent. The fallback of -1 makes a missing
    // value fail the comparison.
    EXPECT_DOUBLE_EQ(rising->uploadProgress.value_or(-1), 40.0);
}

MessagePtr audio(const QString &id, const QString &type, const std::optional<QString> &name, bool local = false,
                 bool deleted = false)
{
    // The server URL is set even for a local recording, which gives the playlist something to fall
    // back on when the local file is gone.
    Message m{.id = id,
              .chatId = QStringLiteral("c"),
              .sender = User::make({.id = QStringLiteral("b"), .username = QStringLiteral("Борис")}),
              .type = type,
              .fileUrl = QStringLiteral("/uploads/") + id,
              .fileName = name,
              .deletedForEveryone = deleted};
    if (local) {
        // The path and the mark are set together, because a path without the mark would be
        // ignored.
        m.localFilePath = QStringLiteral("/data/voice/") + id + QStringLiteral(".ogg");
        m.madeLocally = true;
    }
    return Message::make(std::move(m));
}

TEST(MessageListItems, PlaylistNamesAndSources)
{
    // Covers a music name with two separators, a name with none, audio and voice without names, a
    // deleted voice message, a document and a repeated id. Seven messages less the deleted one,
    // the document and the second m4 leave four entries.
    const std::vector<MessagePtr> messages{
        audio(QStringLiteral("m1"), QStringLiteral("file"), QStringLiteral("Artist - Song - Live.mp3")),
        audio(QStringLiteral("m2"), QStringLiteral("file"), QStringLiteral("track.opus")),
        audio(QStringLiteral("m3"), QStringLiteral("audio"), std::nullopt),
        audio(QStringLiteral("m4"), QStringLiteral("voice"), std::nullopt, true),
        audio(QStringLiteral("m5"), QStringLiteral("voice"), std::nullopt, false, true),
        audio(QStringLiteral("m6"), QStringLiteral("file"), QStringLiteral("report.pdf")),
        audio(QStringLiteral("m4"), QStringLiteral("voice"), std::nullopt, true),
    };
    bool fileExists = true;
    // Captures the flag by reference, so changing fileExists later changes the answer of this same
    // check.
    const LocalFileCheck exists = [&](const QString &) { return fileExists; };
    std::vector<Json> list = playlistOf(messages, {QStringLiteral("c"), QStringLiteral("Чат"), std::nullopt}, exists);
    ASSERT_EQ(list.size(), 4u) << "the deleted one, the document and a second copy of one are left out";
    // The name is split at the first " - " only and loses its extension: "Artist - Song -
    // Live.mp3" gives "Artist" and "Song - Live".
    EXPECT_EQ(list[0]["artist"], "Artist");
    EXPECT_EQ(list[0]["title"], "Song - Live");
    EXPECT_EQ(list[0]["isMusic"], true);
    // With no separator the whole name is the title, extension included, and the sender's name
    // stands in for the artist.
    EXPECT_EQ(list[1]["title"], "track.opus");
    EXPECT_EQ(list[1]["artist"], "Борис");
    // Without a file name the title depends on the message type, so audio and voice get different
    // words.
    EXPECT_EQ(list[2]["title"], "Аудиозапись");
    EXPECT_EQ(list[3]["title"], "Голосовое сообщение");
    EXPECT_EQ(list[3]["isVoice"], true);
    EXPECT_EQ(list[3]["chatTitle"], "Чат");
    EXPECT_EQ(list[3]["fileUrl"], QUrl::fromLocalFile(QStringLiteral("/data/voice/m4.ogg")).toString().toStdString());
    EXPECT_EQ(list[3]["trustedLocalPath"], true) << "this client's own file may play from here";
    EXPECT_EQ(list[0]["trustedLocalPath"], false);
    // Once the cache says the file is gone, the server's copy plays.
    fileExists = false;
    list = playlistOf(messages, {QStringLiteral("c")}, exists);
    // The same message now gives its server path, and the local mark is dropped along with the
    // local URL.
    EXPECT_EQ(list[3]["fileUrl"], "/uploads/m4");
    EXPECT_EQ(list[3]["trustedLocalPath"], false);
}

TEST(MessageListItems, LocalFilesAreOnlyThoseThisClientNamed)
{
    // Says yes to every path, so a refusal below comes from the path or the message's origin and
    // not from a missing file.
    const LocalFileCheck everything = [](const QString &) { return true; };
    // Leaves madeLocally unset, as for a message that came from the server, even though a local
    // path is filled in.
    const auto fromWire = [](const char *localPath, const char *fileUrl) {
        return Message::make({.id = QStringLiteral("w"),
                              .type = QStringLiteral("image"),
                              .fileUrl = QString::fromLatin1(fileUrl),
                              .localFilePath = QString::fromLatin1(localPath)});
    };
    // A message from the server naming a file here or a share never gets it.
    EXPECT_EQ(displayUrlOf(*fromWire("/home/user/secret.jpg", "https://cdn.example/a.jpg"), everything),
              QStringLiteral("https://cdn.example/a.jpg"));
    // With the local path refused and no server URL there is nothing to show, so the result is
    // empty.
    EXPECT_EQ(displayUrlOf(*fromWire("/home/user/secret.jpg", ""), everything), QString());
    EXPECT_EQ(displayUrlOf(*fromWire("", "file:///etc/passwd"), everything), QString());
    EXPECT_EQ(displayUrlOf(*fromWire("", "\\\\host\\share\\a.jpg"), everything), QString());
    // A share can also be written with forward slashes, so this form is refused like the backslash
    // one above.
    EXPECT_EQ(displayUrlOf(*fromWire("", "//host/share/a.jpg"), everything), QString());
    EXPECT_FALSE(trustedLocalPath(*fromWire("/home/user/secret.jpg", "")));
    // Even this client's own record is refused a network or device path.
    Message own{.id = QStringLiteral("temp_1"), .type = QStringLiteral("image"),
                .localFilePath = QStringLiteral("\\\\host\\share\\a.jpg")};
    // With the mark set, only the form of the path decides: the share and the device path are
    // refused, and the ordinary absolute path at the end is returned unchanged.
    own.madeLocally = true;
    EXPECT_FALSE(trustedLocalPath(own));
    own.localFilePath = QStringLiteral("\\\\.\\PhysicalDrive0");
    EXPECT_FALSE(trustedLocalPath(own));
    own.localFilePath = QStringLiteral("/home/user/picked.jpg");
    EXPECT_EQ(trustedLocalPath(own), QStringLiteral("/home/user/picked.jpg"));
}

} // namespace
} // namespace velmina
