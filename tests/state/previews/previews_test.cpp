// The one-line texts of messages and the texts of service messages: record
// and map forms, file sizes, forwarded texts, the sticker pack link, the
// actor and target names and the pin target with its length cut.

#include "state/chats/chats_test_support.h"

#include "config/site_hosts.h"
#include "state/previews/call_texts.h"
#include "state/previews/message_previews.h"
#include "state/contacts/contacts_state.h"

namespace velmina::testing {
namespace {

class PreviewsTest : public ChatsTest {
protected:
    const MessagePreviews &previews() { return state->previews(); }
    // The service takes a pointer, and the map's address is valid for the length of the call, so
    // temporary maps can be passed here.
    QString preview(const Json &map) { return previews().messagePreview(&map); }
    QString system(const Json &map) { return previews().systemMessageText(&map); }
};

TEST_F(PreviewsTest, MapPreviewsFollowTypeContentAndForwarding)
{
    // Content wins over the type's label, so a captioned image reads as its caption. A size may
    // come as size or file_size, as a number or as text: 1536 / 1024 gives "1.5 KB", while 0 adds
    // nothing to "Файл". Bold marks are dropped and hidden text is covered with blocks.
    const struct {
        Json map;
        const char *expected;
    } cases[] = {
        {{{"type", "image"}, {"content", ""}}, "Фото"},
        {{{"type", "image"}, {"content", "подпись"}}, "подпись"},
        {{{"type", "file"}, {"size", 1536}}, "Файл · 1.5 KB"},
        {{{"type", "file"}, {"file_size", "2048"}}, "Файл · 2.0 KB"},
        {{{"type", "file"}, {"size", 0}}, "Файл"},
        {{{"content", ""}, {"forwardedContent", "  из канала "}}, "↪ из канала"},
        {{{"content", ""}, {"forwardedFrom", "u1"}, {"forwardedContent", ""}}, "Пересланное сообщение"},
        {{{"content", ""}}, ""},
        {{{"type", "call_log"}, {"content", "📞 "}}, "Запись звонка"},
        {{{"type", "poll"}}, "Опрос"},
        {{{"type", "mystery"}}, "Сообщение"},
        {{{"content", "**жирный** и ||тайна||"}}, "жирный и ▒▒▒▒▒"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(preview(c.map), QString::fromUtf8(c.expected)) << c.map.dump();
}

TEST_F(PreviewsTest, RecordsCountForwardingByNameAndShowNoFileSize)
{
    // In a record, the name of the source alone marks an empty message as forwarded, where the
    // maps above carry forwardedFrom or forwardedContent.
    const MessagePtr forwarded = Message::make({.id = QStringLiteral("m1"), .content = QString(),
                                                .forwardedFromName = QStringLiteral("Канал")});
    EXPECT_EQ(previews().messagePreview(forwarded.get()), QStringLiteral("Пересланное сообщение"));
    // The size is set on purpose: a map with a size shows it, a record does not.
    const MessagePtr file = Message::make({.id = QStringLiteral("m2"), .type = QStringLiteral("file"), .size = 4096});
    EXPECT_EQ(previews().messagePreview(file.get()), QStringLiteral("Файл"));
}

TEST_F(PreviewsTest, AStickerPackLinkReadsAsAStickerPack)
{
    // Built from the configured host, so the test keeps matching if that host changes.
    const QString link = QStringLiteral("https://") + siteWebHost() + QStringLiteral("/?stickerPack=public.0123456789abcdef01234567");
    EXPECT_EQ(preview(Json{{"content", link.toStdString()}}), QStringLiteral("Набор стикеров"));
}

TEST_F(PreviewsTest, FileSizesUseOneDecimalAndTheirUnits)
{
    // The unit is chosen before rounding: 1073741823 is one byte short of a gigabyte, so it stays
    // in megabytes and rounds up to "1024.0 MB". Bytes have no decimal, and zero, negative and
    // unreadable values give an empty text. The LL keeps 1073741824 * 3 from overflowing a 32-bit
    // int.
    const struct {
        Json value;
        const char *expected;
    } cases[] = {{512, "512 B"},           {1536, "1.5 KB"},          {"2048", "2.0 KB"},
                 {1048576, "1.0 MB"},      {1073741823, "1024.0 MB"}, {1073741824LL * 3, "3.0 GB"},
                 {"двенадцать", ""},       {0, ""},                   {-5, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(MessagePreviews::formatFileSize(c.value), QString::fromUtf8(c.expected)) << c.value.dump();
}

TEST_F(PreviewsTest, SystemTextsNameActorAndTargetAsTheUserKnowsThem)
{
    // The contact's name must win over the targetName "boris" sent in the notice.
    state->contacts().setContacts({User::make({.id = kBoris, .username = QStringLiteral("Боря")})});
    const Json sender{{"_id", "u-actor"}, {"username", " Вера "}};
    const auto sys = [&](const char *content, Json meta) {
        return Json{{"type", "system"}, {"content", content}, {"sender", sender}, {"systemMeta", std::move(meta)}};
    };
    // Names and new values are trimmed, and a missing target becomes "участника". A description
    // notice without a new value reads as a removal, and actorName replaces the sender for
    // sys_join. Unknown codes lose their prefix and underscores, so "sys_msg_some_new_thing"
    // becomes "some new thing", while text that is no code stays as it is.
    const struct {
        Json map;
        const char *expected;
    } cases[] = {
        {sys("sys_user_add", {{"targetId", kBoris.toStdString()}, {"targetName", "boris"}}), "Вера добавил(а) Боря"},
        {sys("sys_user_kick", Json::object()), "Вера исключил(а) участника"},
        {sys("sys_group_rename", {{"newValue", " Клуб "}}), "Вера изменил(а) название группы на «Клуб»"},
        {sys("sys_group_desc", Json::object()), "Вера удалил(а) описание группы"},
        {sys("sys_join", {{"actorName", "Гость"}}), "Новый участник: Гость (по ID)"},
        {sys("sys_msg_pinned", {{"targetType", "file"}, {"targetFileName", "план.pdf"}}), "Вера закрепил(а) файл «план.pdf»"},
        {sys("sys_msg_unpinned", {{"targetType", "image"}}), "Вера открепил(а) фото"},
        {sys("sys_call_missed_outgoing", Json::object()), "Неотвеченный исходящий звонок"},
        {sys("sys_msg_promoted", Json::object()), "⬆️ Назначен администратором"},
        {sys("sys_msg_some_new_thing", Json::object()), "some new thing"},
        {sys("sys_custom_code", Json::object()), "custom code"},
        {sys("hello", Json::object()), "hello"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(system(c.map), QString::fromUtf8(c.expected)) << c.map.dump();
}

TEST_F(PreviewsTest, APinnedTextIsCutAt72To69CharactersAndAHiddenTargetReadsDeleted)
{
    // 72 characters still fit and are shown whole, with no dots.
    const QString seventyTwo(72, QLatin1Char('a'));
    EXPECT_EQ(MessagePreviews::pinTargetLabel({{"targetType", "text"}, {"targetText", seventyTwo.toStdString()}}),
              QStringLiteral("«") + seventyTwo + QStringLiteral("»"));
    // 68 + 2 + 30 makes 100 characters, so the text is cut to 69: the 68 letters and one space.
    // That space is trimmed before the dots are added, which leaves the 68 letters followed by
    // "...".
    const QString long100 = QString(68, QLatin1Char('b')) + QStringLiteral("  ") + QString(30, QLatin1Char('c'));
    EXPECT_EQ(MessagePreviews::pinTargetLabel({{"targetType", "text"}, {"targetText", long100.toStdString()}}),
              QStringLiteral("«") + QString(68, QLatin1Char('b')) + QStringLiteral("...»"));
    EXPECT_EQ(MessagePreviews::pinTargetLabel({{"targetType", "TEXT"}}), QStringLiteral("сообщение"));

    load(Json::array({privateChat(kChatB)}));
    // Hiding the id is what makes the target count as deleted. The notice below still carries the
    // words "секрет", and they must not show through.
    chats().hideMessageIds(kChatB, {QStringLiteral("gone")});
    const Json notice{{"type", "system"},
                      {"chatId", kChatB.toStdString()},
                      {"content", "sys_msg_pinned"},
                      {"sender", userMap(kBoris)},
                      {"systemMeta", {{"targetId", "gone"}, {"targetType", "text"}, {"targetText", "секрет"}}}};
    EXPECT_EQ(system(notice), QStringLiteral("Борис закрепил(а) удалённое сообщение"));
}

TEST_F(PreviewsTest, CallTextsLoseTheirDecorations)
{
    EXPECT_TRUE(looksLikeCallMessage(QStringLiteral("sys_call_missed"), Json::object(), QStringLiteral("system")));
    // In a raw map the key callSessionId is enough, even with an empty content and the type
    // "text".
    EXPECT_TRUE(looksLikeCallMessage(QString(), Json{{"callSessionId", "x"}}, QStringLiteral("text")));
    EXPECT_FALSE(looksLikeCallMessage(QStringLiteral("привет"), Json::object(), QStringLiteral("text")));
    EXPECT_EQ(stripCallDecorations(QStringLiteral("📞  ↗ Исходящий   звонок ")), QStringLiteral("Исходящий звонок"));
}

// A read message is told by its type and its words, its own content
// standing in for a content not given; only a message as it came is told
// by its call keys.
TEST(CallMessages, AReadMessageIsToldByItsTypeAndItsOwnContent)
{
    // No content at all and an empty content are different values here, hence the optional. An
    // empty callLog object still counts as a key that is present.
    const auto with = [](std::optional<QString> content, bool callKeys) {
        Message m;
        m.content = std::move(content);
        if (callKeys) {
            m.callSessionId = QStringLiteral("m-1");
            m.callLog = Json::object();
        }
        return m;
    };
    struct Case {
        const char *name;
        QString content;
        Message message;
        QString type;
        QString preview;
        bool call;
    };
    // An empty first argument stands for a content not given, so the message's own is read;
    // "привет" given there overrides even an own "sys_call_missed". The type is matched without
    // regard to case or outer spaces, as " Call_Log " shows.
    const Case cases[] = {
        {"its own content begins with sys_call_", QString(), with(QStringLiteral("sys_call_missed"), false),
         QStringLiteral("text"), QString(), true},
        {"the content given wins over its own", QStringLiteral("привет"), with(QStringLiteral("sys_call_missed"), false),
         QStringLiteral("text"), QString(), false},
        {"call keys of a text message", QStringLiteral("привет"), with(QStringLiteral("привет"), true),
         QStringLiteral("text"), QString(), false},
        {"a call log by its type", QString(), with(std::nullopt, false), QStringLiteral(" Call_Log "), QString(), true},
        {"a system message by its own words", QString(), with(QStringLiteral("Пропущенный звонок"), false),
         QStringLiteral("system"), QString(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(looksLikeCallMessage(c.content, c.message, c.type, c.preview), c.call) << c.name;
}

TEST_F(PreviewsTest, SystemPicturesComeFromTheMetaOrTheContact)
{
    state->contacts().setContacts(
        {User::make({.id = kBoris, .username = QStringLiteral("Боря"), .avatar = QStringLiteral("/uploads/b.png")})});
    // The meta names only the target and no picture, so the address has to come from the contact
    // set above.
    const Json add{{"type", "system"}, {"content", "sys_user_add"}, {"systemMeta", {{"targetId", kBoris.toStdString()}}}};
    const std::optional<QString> url = previews().systemMessageAvatarUrl(&add);
    ASSERT_TRUE(url);
    // Only the end is compared, which leaves room for a host in front of the path.
    EXPECT_TRUE(url->endsWith(QStringLiteral("/uploads/b.png")));
    const Json plain{{"type", "text"}, {"content", "hi"}};
    EXPECT_FALSE(previews().systemMessageAvatarUrl(&plain));
}

TEST_F(PreviewsTest, APinnedEntryResolvesThroughItsPayloadOrTheStore)
{
    load(Json::array({privateChat(kChatB)}));
    chats().storeMessage(message(messageMap(QStringLiteral("m-stored"), kChatB, kBoris, 5, "из хранилища")));
    // messageId may hold the message itself or only its id. The id "x" was never stored, so this
    // text can come only from the entry.
    EXPECT_EQ(previews().pinnedMessagePreview(kChatB, Json{{"messageId", {{"_id", "x"}, {"content", "в записи"}}}}),
              QStringLiteral("в записи"));
    EXPECT_EQ(previews().pinnedMessagePreview(kChatB, Json{{"messageId", "m-stored"}}), QStringLiteral("из хранилища"));
    // An id that is not in the store gives an empty text and no placeholder.
    EXPECT_EQ(previews().pinnedMessagePreview(kChatB, Json{{"messageId", "nowhere"}}), QString());
}

} // namespace
} // namespace velmina::testing
