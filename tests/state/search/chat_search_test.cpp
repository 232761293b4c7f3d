// Local chat search: "ё" read as "е", the other keyboard layout, handles with
// and without "@", numbers with "#", the last message and the draft, the
// three ranks and the cut at 30.

#include "state/chats/chats_test_support.h"

#include "state/drafts/drafts_state.h"
#include "state/search/chat_search.h"

namespace velmina::testing {
namespace {

// Every chat gets the same single participant, so a difference between results can only come from
// the title, handle, number, last message or draft that a test adds.
Json namedChat(const QString &id, const char *name, const char *type = "group")
{
    return Json{{"_id", id.toStdString()}, {"type", type}, {"name", name}, {"participants", Json::array({userMap(kAnna, "Анна")})}};
}

class ChatSearchTest : public ChatsTest {
protected:
    // Keeps the order searchChats returns, so a test can check a rank by an id's position.
    QStringList found(const QString &query)
    {
        QStringList ids;
        for (const ChatPtr &chat : state->search().searchChats(query))
            ids << chat->id;
        return ids;
    }
};

TEST_F(ChatSearchTest, TitlesThatBeginWithTheQueryComeFirstAndYoIsReadAsYe)
{
    Json news = namedChat(QStringLiteral("c-news"), "Городские новости", "channel");
    news["handle"] = "city_news";
    news["numericId"] = 104201;
    Json chatter = namedChat(QStringLiteral("c-chat"), "Болтовня");
    chatter["lastMessage"] = messageMap(QStringLiteral("m1"), QStringLiteral("c-chat"), kBoris, 5, "привет всем, Пётр тут");
    // c-club is loaded ahead of c-petrov although it is expected second, so the load order alone
    // cannot satisfy the checks below.
    load(Json::array({namedChat(QStringLiteral("c-club"), "Клуб Петрова"), chatter, news,
                      namedChat(QStringLiteral("c-petrov"), "Петров Иван"), namedChat(QStringLiteral("c-draft"), "Черновик")}));
    // "Петру" contains the query only after folding: "Пётр" is read as "петр", which begins
    // "петру".
    state->drafts().setChatDraft(QStringLiteral("c-draft"), QStringLiteral("напомнить Петру"));

    const QStringList petr = found(QStringLiteral("Пётр"));
    ASSERT_FALSE(petr.isEmpty());
    EXPECT_EQ(petr.front(), QStringLiteral("c-petrov"));
    EXPECT_TRUE(petr.contains(QStringLiteral("c-club")));
    EXPECT_EQ(petr.indexOf(QStringLiteral("c-club")), 1);
    // Matched only by the last message and the draft: the third rank.
    EXPECT_TRUE(petr.indexOf(QStringLiteral("c-chat")) > 1);
    EXPECT_EQ(petr.back(), QStringLiteral("c-draft"));

    // The Latin keys g, h, b, d, t, n are п, р, и, в, е, т on the Russian layout, so the query
    // reads "привет", the first word of c-chat's last message.
    EXPECT_EQ(found(QStringLiteral("ghbdtn")), QStringList{QStringLiteral("c-chat")});
    EXPECT_EQ(found(QStringLiteral("news")), QStringList{QStringLiteral("c-news")});
    EXPECT_EQ(found(QStringLiteral("@news")), QStringList{QStringLiteral("c-news")});
    // The digits match inside the number too: "42" sits in the middle of 104201.
    EXPECT_EQ(found(QStringLiteral("#42")), QStringList{QStringLiteral("c-news")});
    // A query of spaces alone finds nothing rather than every chat.
    EXPECT_TRUE(found(QStringLiteral("   ")).isEmpty());
}

TEST_F(ChatSearchTest, AtMostThirtyMatchesComeBack)
{
    Json list = Json::array();
    for (int i = 0; i < 45; ++i)
        list.push_back(namedChat(QStringLiteral("c-%1").arg(i), "Команда"));
    load(list);
    // All 45 titles begin with the query, so 15 matches are cut off.
    EXPECT_EQ(found(QStringLiteral("ком")).size(), 30);
}

TEST(ContactMatchesQuery, NeedsTextAndTokens)
{
    // Either side being empty is no match, so a missing title or an empty token list never lets a
    // contact through.
    EXPECT_FALSE(contactMatchesQuery(QString(), {QStringLiteral("a")}));
    EXPECT_FALSE(contactMatchesQuery(QStringLiteral("abc"), {}));
    EXPECT_TRUE(contactMatchesQuery(QStringLiteral("Ёлка"), {QStringLiteral("ел")}));
    // "лк" does occur in "Ёлка", but not at the start, which is what separates this function from
    // a plain containment test.
    EXPECT_FALSE(titleStartsWithToken(QStringLiteral("Ёлка"), {QStringLiteral("лк")}));
    EXPECT_TRUE(titleStartsWithToken(QStringLiteral("Ёлка"), {QStringLiteral("ел")}));
}

} // namespace
} // namespace velmina::testing
