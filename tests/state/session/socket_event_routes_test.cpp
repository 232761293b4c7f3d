// The one table from a socket event to its area: an event nobody takes is
// logged once per name, a handled one never; over the real socket a routed
// event reaches its area and an event no row names reaches the log.

#include "app_state_test_support.h"

#include "state/chat_states/chat_states.h"
#include "state/session/socket_event_routes.h"

#include <QtCore/QStringList>

using namespace velmina;
using namespace velmina::testing;

namespace {

// The log lines about unhandled socket events written while it lives.
class UnhandledLines {
public:
    UnhandledLines() { s_lines = &m_lines; m_previous = qInstallMessageHandler(&UnhandledLines::take); }
    ~UnhandledLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static void take(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_lines && text.contains(QLatin1String("no area handles")))
            s_lines->push_back(text);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

class SocketRoutes : public AppStateTest {
protected:
    void SetUp() override { make(QStringLiteral("https://127.0.0.1:1")); }
    void deliver(const char *event, const Json &payload = Json::object())
    {
        AppStateTestAccess::socketEvent(*state, QString::fromLatin1(event), payload);
    }
};

TEST_F(SocketRoutes, AnEventNobodyHandlesIsLoggedOncePerNameAndAHandledOneNever)
{
    const UnhandledLines log;
    deliver("quiet_hours", Json{{"enabled", false}});
    deliver("captcha_success");
    deliver("gift_received");
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();

    deliver("made_up_event"); // not even bound
    deliver("made_up_event");
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines()[0].contains(QLatin1String("\"made_up_event\"")));
}

class SocketRoutesOnServer : public AppStateTest {
protected:
    void SetUp() override { makeOnServer(); }
};

TEST_F(SocketRoutesOnServer, AnUnnamedEventIsLoggedOnceAndARoutedOneReachesItsArea)
{
    // The chat list the connection asks for answers after the event: asked
    // for before it, it keeps the event's archived mark.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats"}, {"afterRoute", true}, {"hold", true}});
    signInConnected();
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats")) >= 1; }));
    const UnhandledLines log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("made_up_event"), Json::array({Json{{"n", i}}})), 1);
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("chat_personal_state"),
                             Json::array({Json{{"chatId", "c-routed"}, {"isArchived", true}}})),
              1);
    // Events arrive in order: once the last has reached its area, so have the rest.
    ASSERT_TRUE(processEventsUntil([&] { return state->chatStates().isArchived(QStringLiteral("c-routed")); }));
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines()[0].contains(QLatin1String("\"made_up_event\"")));

    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/chats"}});
    ASSERT_TRUE(processEventsUntil([&] { return state->chats().lastLoadAt() && !state->chats().loadRunning(); }));
    EXPECT_TRUE(state->chatStates().isArchived(QStringLiteral("c-routed")));
}

TEST(SocketEventRoutesTable, KeepsTheFirstHandlerOfANameAndItsBindingOrder)
{
    SocketEventRoutes table;
    QStringList heard;
    table.add(QStringLiteral("a"), [&](const Json &) { heard << QStringLiteral("first"); });
    table.add(QStringLiteral("b"));
    table.add(QStringLiteral("a"), [&](const Json &) { heard << QStringLiteral("second"); });
    table.route(QStringLiteral("a"), Json::object());
    EXPECT_EQ(heard, QStringList{QStringLiteral("first")});
    ASSERT_EQ(table.routes().size(), 2u);
    EXPECT_EQ(table.routes()[1].event, u"b");
    EXPECT_TRUE(table.handles(QStringLiteral("a")));
    EXPECT_FALSE(table.handles(QStringLiteral("b")));
}

} // namespace
