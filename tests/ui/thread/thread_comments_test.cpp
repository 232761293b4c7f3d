// The thread screen's rules without a screen: merging a refresh into what is
// shown, the search, names, failure texts, live events and who may do what.

#include "ui/chat/thread/thread_comments.h"

#include "models/user.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Checks the thread's model and its helper functions with hand-built JSON records, with no widget
// and no server. The small builders below make a comment or a live event. Each test passes them to
// a free function such as the merge or the search, or to a ThreadComments bound to kRoot, and
// compares the result with literal values. ThreadComments keeps its comments, typing names and
// entrance marks between calls, which is why the order of events within one test matters. kMe and
// kOther are well-formed ids for the two authors, and the menu test tells own comments from
// others' by them.
const QString kRoot = QStringLiteral("6650a1f0c0ffee0000000a01");
const QString kMe = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kOther = QStringLiteral("6650a1f0c0ffee0000000002");

// A null id or createdAt leaves the key out altogether instead of storing an empty value. The
// merge test uses this for records that lack an id or a time. A caller that gives neither sender
// nor name gets kOther and "Борис".
Json comment(const char *id, const char *content, const char *createdAt, const QString &sender = kOther,
             const char *name = "Борис")
{
    Json c{{"content", content}, {"sender", {{"_id", sender.toStdString()}, {"username", name}}}};
    if (id)
        c["_id"] = id;
    if (createdAt)
        c["createdAt"] = createdAt;
    return c;
}

// Keeps the order of the vector, so a comparison with a literal list checks the sorting as well as
// the contents.
QStringList idsOf(const std::vector<Json> &comments)
{
    QStringList ids;
    for (const Json &c : comments)
        ids << commentIdOf(c);
    return ids;
}

// Takes the payload by value and stamps the type and the thread's root on the copy. A test that
// leaves out root gets an event for kRoot's thread, and passing another id makes one that the
// model must ignore.
Json event(const char *type, Json payload, const QString &root = kRoot)
{
    payload["type"] = type;
    payload["threadRootId"] = root.toStdString();
    return payload;
}

TEST(ThreadComments, ARefreshKeepsTheShownCopyAndWhatTheServerNoLongerHas)
{
    std::vector<Json> shown{comment("a", "как показан", "2026-01-01T10:00:00Z"),
                                  comment("gone", "удалён на сервере", "2026-01-01T10:01:00Z")};
    // Of these seven entries, "a" is already shown and keeps its shown copy, while the record
    // without an id and the bare number 5 are dropped. That leaves late, early, notime and badtime
    // from the server plus a and gone from the screen, which makes the six expected ids.
    Json loaded = Json::array({comment("a", "с сервера", "2026-01-01T10:00:00Z"),
                                     comment("late", "новый", "2026-01-01T10:05:00Z"),
                                     comment("early", "раньше всех", "2026-01-01T09:00:00Z"),
                                     comment(nullptr, "без id", "2026-01-01T08:00:00Z"),
                                     comment("notime", "без времени", nullptr),
                                     comment("badtime", "непонятное время", "вчера"), Json(5)});
    const std::vector<Json> merged = mergeThreadComments(loaded, shown);
    const QStringList ids = idsOf(merged);
    ASSERT_EQ(ids.size(), 6) << ids.join(u',').toStdString();
    // The unreadable times count as the epoch: before everything else.
    EXPECT_TRUE(QStringList(ids.mid(0, 2)).contains(QStringLiteral("notime")));
    // Both unreadable times sort as equal, so the test asks only that the two ids fill the first
    // two places and leaves their order open.
    EXPECT_TRUE(QStringList(ids.mid(0, 2)).contains(QStringLiteral("badtime")));
    EXPECT_EQ(ids.mid(2), QStringList({"early", "a", "gone", "late"}));
    // Index 3 is "a": two epoch records come first, then "early" at 09:00, then "a" at 10:00. Its
    // text must be the shown one, because a refresh that took the server's copy would read "с
    // сервера".
    EXPECT_EQ(merged[3]["content"], "как показан");
}

TEST(ThreadComments, TheSearchMatchesTextOrNameAndBlanksFilterNothing)
{
    const std::vector<Json> comments{comment("a", "Привет Всем", "2026-01-01T10:00:00Z"),
                                     comment("b", "пока", "2026-01-01T10:01:00Z", kMe, "Анна"),
                                     comment("c", "", "2026-01-01T10:02:00Z")};
    // The result is a list of indexes into the given vector, not copies of the comments. A query
    // of spaces is trimmed to nothing and then behaves like an empty one, letting all three
    // through, even "c" with its empty text.
    EXPECT_EQ(filterThreadComments(comments, QStringLiteral("   ")), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(filterThreadComments(comments, QString()), (std::vector<int>{0, 1, 2}));
    // The query is trimmed and compared without regard to case, in Cyrillic too: " всем " finds
    // "Привет Всем". The next check finds index 1 by the sender's name "Анна", since that
    // comment's own text is "пока".
    EXPECT_EQ(filterThreadComments(comments, QStringLiteral(" всем ")), (std::vector<int>{0}));
    EXPECT_EQ(filterThreadComments(comments, QStringLiteral("АННА")), (std::vector<int>{1}));
    EXPECT_TRUE(filterThreadComments(comments, QStringLiteral("нет такого")).empty());
    EXPECT_TRUE(filterThreadComments({}, QStringLiteral("   ")).empty());
}

TEST(ThreadComments, NamesComeFromTheSenderAndNeverFromAnId)
{
    // The sender may be an object, a bare string, null or a number. A string of 24 hex digits is
    // taken for an id and replaced by the general word. Changing the last digit to "g" makes it an
    // ordinary name, which is shown as it stands.
    const struct {
        Json sender;
        const char *name;
    } cases[] = {
        {Json{{"username", "  Вера "}, {"handle", "vera"}}, "Вера"},
        {Json{{"handle", " vera "}}, "vera"},
        {Json{{"username", ""}, {"handle", "vera"}}, "Пользователь"}, // a present username wins, even blank
        {Json("6650a1f0c0ffee00000000ff"), "Пользователь"},
        {Json("6650a1f0c0ffee00000000fg"), "6650a1f0c0ffee00000000fg"},
        {Json("Гость"), "Гость"},
        {Json(), "Пользователь"},
        {Json(42), "Пользователь"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commentDisplayName(&c.sender), QString::fromUtf8(c.name)) << c.sender.dump();
    // A null pointer stands for a missing sender, and the second argument replaces the default
    // fallback name.
    EXPECT_EQ(commentDisplayName(nullptr, QStringLiteral("?")), QStringLiteral("?"));
    EXPECT_TRUE(isObjectId(QStringLiteral("ABCDEF0123456789abcdef01")));
    EXPECT_FALSE(isObjectId(QStringLiteral("temp_6650a1f0c0ffee0000001")));
    // The sender's id is read from "id" when the object has no "_id", and from the sender itself
    // when that is a plain string. Without a sender the result is empty, not an error.
    EXPECT_EQ(commentSenderIdOf(Json{{"sender", {{"id", "x"}}}}), QStringLiteral("x"));
    EXPECT_EQ(commentSenderIdOf(Json{{"sender", "y"}}), QStringLiteral("y"));
    EXPECT_EQ(commentSenderIdOf(Json::object()), QString());
}

TEST(ThreadComments, OnlyAShortPlainLineReachesTheUser)
{
    const QString generic = QStringLiteral("Не удалось выполнить действие. Попробуйте ещё раз.");
    // The first two rows fix the length limit: 240 characters pass and 241 do not. The others show
    // that a line break, blank text, markup, a site's address or the wording of a technical
    // failure brings the generic sentence instead, and "statuscode=502" shows that the match
    // ignores case and needs no space.
    const struct {
        QString text;
        bool shown;
    } cases[] = {
        {QString(240, QLatin1Char('a')), true},
        {QString(241, QLatin1Char('a')), false},
        {QStringLiteral("  Комментарий не найден  "), true},
        {QStringLiteral("первая\nвторая"), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("QNetworkReply::ConnectionRefusedError"), false},
        {QStringLiteral("HttpRequest options: timeout"), false},
        {QStringLiteral("Status code 500"), false},
        {QStringLiteral("statuscode=502"), false},
        {QStringLiteral("Stack trace follows"), false},
        {QStringLiteral("SocketException: reset"), false},
        {QStringLiteral("<HTML><body>Bad gateway"), false},
        {QStringLiteral("see google.com for help"), false},
    };
    // An accepted text is expected back trimmed, so "  Комментарий не найден  " loses its outer
    // spaces. A refused one is replaced whole, not shortened.
    for (const auto &c : cases)
        EXPECT_EQ(threadErrorText(c.text), c.shown ? c.text.trimmed() : generic) << c.text.toStdString();
}

TEST(ThreadComments, ASendAndItsLiveEventAddTheCommentOnceEitherWay)
{
    // The server's answer to a send and the live event for the same comment can arrive in either
    // order. Two models take the same record in opposite orders, and in both the second arrival
    // must be recognised by its id and leave one comment.
    ThreadComments byEventFirst(kRoot);
    const Json record = comment("c1", "первый", "2026-01-01T10:00:00Z");
    EXPECT_EQ(byEventFirst.applyEvent(event("comment", {{"comment", record}}), QString()), ThreadEventEffect::appended);
    EXPECT_FALSE(byEventFirst.addSent(record));
    EXPECT_EQ(byEventFirst.comments().size(), 1u);

    ThreadComments bySendFirst(kRoot);
    EXPECT_TRUE(bySendFirst.addSent(record));
    EXPECT_EQ(bySendFirst.applyEvent(event("comment", {{"comment", record}}), QString()), ThreadEventEffect::none);
    EXPECT_EQ(bySendFirst.comments().size(), 1u);
    // Its entrance plays once.
    EXPECT_TRUE(bySendFirst.takeFresh(QStringLiteral("c1")));
    EXPECT_FALSE(bySendFirst.takeFresh(QStringLiteral("c1")));
    // A comment without an id or without a map is no comment.
    EXPECT_EQ(bySendFirst.applyEvent(event("comment", {{"comment", {{"content", "x"}}}}), QString()), ThreadEventEffect::none);
    EXPECT_EQ(bySendFirst.applyEvent(event("comment", {{"comment", "c2"}}), QString()), ThreadEventEffect::none);
}

TEST(ThreadComments, AnotherThreadsEventsChangeNothing)
{
    ThreadComments model(kRoot);
    model.addSent(comment("c1", "мой", "2026-01-01T10:00:00Z"));
    const QString other = QStringLiteral("6650a1f0c0ffee0000000a02");
    // The first three events name another root. The last has no threadRootId at all but gives the
    // right root under another key, and it must still be ignored. Comment c1 staying in the list
    // proves that neither "deleted" event was applied.
    for (const Json &e : {event("comment", {{"comment", comment("c9", "чужой", nullptr)}}, other),
                          event("deleted", {{"commentId", "c1"}}, other),
                          event("typing_start", {{"username", "Борис"}}, other),
                          Json{{"type", "deleted"}, {"commentId", "c1"}, {"rootMessageId", kRoot.toStdString()}}})
        EXPECT_EQ(model.applyEvent(e, QString()), ThreadEventEffect::none) << e.dump();
    EXPECT_EQ(idsOf(model.comments()), QStringList{QStringLiteral("c1")});
    EXPECT_TRUE(model.typingUsers().isEmpty());
}

TEST(ThreadComments, EditsReplaceTheRecordAndReactionsTakeTheEventsList)
{
    ThreadComments model(kRoot);
    Json shown = comment("c1", "было", "2026-01-01T10:00:00Z");
    shown["reactions"] = Json::array({{{"emoji", "👍"}, {"users", {"u1"}}}});
    model.addSent(shown);
    Json edited = comment("c1", "стало", "2026-01-01T10:00:00Z");
    edited["isEdited"] = true;
    edited["reactions"] = Json::array({{{"emoji", "🔥"}, {"users", {"u1", "u2"}}}});
    EXPECT_EQ(model.applyEvent(event("edited", {{"comment", edited}}), QString()), ThreadEventEffect::changed);
    // The whole record is compared, so an edit has to bring over isEdited and the new reactions as
    // well as the text, with nothing merged in from the old copy.
    EXPECT_EQ(model.comments()[0], edited);
    // A reaction event without a list means that no reactions are left. The key itself must
    // disappear from the record, and the chips built from it must be empty.
    model.applyEvent(event("reaction", {{"commentId", "c1"}}), QString());
    EXPECT_FALSE(model.comments()[0].contains("reactions"));
    EXPECT_TRUE(commentReactionChips(model.comments()[0]).empty());
    // The innermost braces build one object and the pair around them a list that holds it. Its
    // "users" is a string on purpose: the chip is still made, with a count of 0.
    model.applyEvent(event("reaction", {{"commentId", "c1"}, {"reactions", {{{"emoji", "😂"}, {"users", "всех"}}}}}), QString());
    const std::vector<CommentReactionChip> chips = commentReactionChips(model.comments()[0]);
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0].count, 0) << "users that are not a list count 0";
    EXPECT_EQ(model.applyEvent(event("deleted", {{"commentId", "c1"}}), QString()), ThreadEventEffect::changed);
    EXPECT_TRUE(model.comments().empty());
}

TEST(ThreadComments, TypingNamesStayUntilTheirStopAndTheOwnIsIgnored)
{
    ThreadComments model(kRoot);
    // The second argument is the user's own name. Typing under that name, or under a blank one,
    // reports no effect and must not reach the line.
    EXPECT_EQ(model.applyEvent(event("typing_start", {{"username", "Анна"}}), QStringLiteral("Анна")), ThreadEventEffect::none);
    EXPECT_EQ(model.applyEvent(event("typing_start", {{"username", "  "}}), QStringLiteral("Анна")), ThreadEventEffect::none);
    model.applyEvent(event("typing_start", {{"username", "Борис"}}), QStringLiteral("Анна"));
    EXPECT_EQ(threadTypingLine(model.typingUsers()), QStringLiteral("Борис печатает…"));
    // The name arrives with a leading space and is stored trimmed. Otherwise the later stop for
    // "Вера" would not match it, and the line would stay on the screen.
    model.applyEvent(event("typing_start", {{"username", " Вера"}}), QStringLiteral("Анна"));
    EXPECT_EQ(threadTypingLine(model.typingUsers()), QStringLiteral("2 участника печатают…"));
    model.applyEvent(event("typing_stop", {{"username", "Борис"}}), QStringLiteral("Анна"));
    EXPECT_EQ(threadTypingLine(model.typingUsers()), QStringLiteral("Вера печатает…"));
    model.applyEvent(event("typing_stop", {{"username", "Вера"}}), QStringLiteral("Анна"));
    EXPECT_EQ(threadTypingLine(model.typingUsers()), QString());
}

TEST(ThreadComments, TheMenuOffersWhatTheUserMayDo)
{
    Chat chat;
    chat.id = QStringLiteral("ch");
    chat.owner = std::make_shared<const User>(User{.id = QStringLiteral("owner")});
    chat.admins = {std::make_shared<const User>(User{.id = QStringLiteral("admin")})};
    // An own photo without text offers neither copy nor edit, while the own text comment below
    // offers both. The two differ in type and content but not in author.
    Json photo = comment("p1", "", "2026-01-01T10:00:00Z", kMe, "Анна");
    photo["type"] = "image";
    const Json others = comment("o1", " текст ", "2026-01-01T10:00:00Z", kOther);
    const Json mine = comment("m1", "мой текст", "2026-01-01T10:00:00Z", kMe, "Анна");
    const struct {
        QString user;
        Json comment;
        QStringList entries;
    } cases[] = {
        {kMe, photo, {"reply", "delete"}},
        {kMe, mine, {"reply", "copy", "edit", "delete"}},
        {kMe, others, {"reply", "copy"}},
        {QStringLiteral("admin"), others, {"reply", "copy", "delete"}},
        {QStringLiteral("owner"), others, {"reply", "copy", "delete"}},
        {QString(), others, {"reply", "copy"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commentMenuEntries(c.user, &chat, c.comment), c.entries) << c.user.toStdString() << c.comment.dump();
    // An empty user id equals an empty sender id as a string, yet that must not count as
    // authorship. The next check drops the chat: without its owner and admins to look in, the
    // admin gains no right over another's comment.
    EXPECT_FALSE(canDeleteComment(QString(), &chat, Json{{"sender", ""}}));
    EXPECT_FALSE(canDeleteComment(QStringLiteral("admin"), nullptr, others));
}

TEST(ThreadComments, ReplyPreviewsNameTheKind)
{
    // The last pair is the fallback: an empty type is labelled as a file. The two audio types
    // share one label.
    const std::pair<const char *, const char *> cases[] = {{"image", "Фото"}, {"video", "Видео"},
                                                           {"voice", "Голосовое сообщение"}, {"p2p_audio", "Голосовое сообщение"},
                                                           {"sticker", "Стикер"}, {"file", "Файл"}, {"", "Файл"}};
    for (const auto &[type, label] : cases)
        EXPECT_EQ(replyPreviewLabel(QString::fromUtf8(type)), QString::fromUtf8(label)) << type;
    EXPECT_EQ(threadReactionChoices().size(), 8);
}

} // namespace
} // namespace velmina::testing
