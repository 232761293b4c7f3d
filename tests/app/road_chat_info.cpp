/*
 * Opens the chat information from the chat's header, copies the numeric ID by a click, pins the
 * chat by its switch and goes back. Parts of the page are found by name, and partPoint turns them
 * into window points only while they stand inside the list's viewport. The pin is checked on both
 * sides: pinned reads the application state, the tile's control what the page shows. The chat must
 * be unpinned at the start, and this road leaves it pinned.
 */
#include "app/road_chat_info.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace chat_info_road {

const QString kBorisPrivate = QStringLiteral("6650a1f0c0ffee00000000c1");
// The seeded server's Boris.
const QString kBorisNumericId = QStringLiteral("100002");

// The centre of the page's part when the list shows it.
std::optional<QPoint> partPoint(PersonAtWindow &person, ChatInfoScreen *page, const QString &name)
{
    QWidget *part = page->part(name);
    if (!part || !part->isVisible())
        return std::nullopt;
    QWidget *viewport = page->list()->viewport();
    // The centre decides, not the whole part. In a viewport 600 high, a part 40 high at y 570 has
    // its centre at 589 and gives a point although its bottom is cut off; at y 590 the centre is
    // at 609 and there is none.
    const QRect inViewport(part->mapTo(viewport, QPoint(0, 0)), part->size());
    if (!viewport->rect().contains(inViewport.center()))
        return std::nullopt;
    return person.pointOf(part, part->rect().center());
}

// A chat missing from the state counts as not pinned.
bool pinned(AppState &state)
{
    const ChatPtr chat = state.chats().chatById(kBorisPrivate);
    return chat && chat->isPinned;
}

} // namespace chat_info_road

void chatInfoRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace chat_info_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kBorisPrivate);
    ASSERT_TRUE(chat);
    QWidget *title = chat->header()->infoArea();
    ASSERT_TRUE(person.clickWhenSteady(title, [&] { return std::optional(person.pointOf(title)); }, "the chat header's title"));
    ChatInfoScreen *page = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        page = visibleOne<ChatInfoScreen>(window);
        return page && !page->isLoading();
    })) << "the chat header opened no chat information";
    const QPointer<ChatInfoScreen> shown(page);
    // Loading also ends when it fails, so the chat itself is checked here, with the page's error
    // text as the message.
    ASSERT_TRUE(page->chat()) << "the chat information did not load: " << page->errorText().value_or(QString()).toStdString();
    EXPECT_EQ(page->displayName(), QStringLiteral("Boris Petrov"));
    person.shoot(QStringLiteral("chat_info"));

    // His numeric ID from the about card, by a click on its row.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(processEventsUntil([&] { return page->part(QStringLiteral("about-id")) != nullptr; }))
        << "the about card shows no numeric ID";
    const auto idRow = [&]() -> std::optional<QPoint> { return partPoint(person, page, QStringLiteral("about-id")); };
    ASSERT_TRUE(person.clickWhenSteady(page->part(QStringLiteral("about-id")), idRow, "the numeric ID row"));
    EXPECT_TRUE(processEventsUntil([&] { return QGuiApplication::clipboard()->text() == kBorisNumericId; }))
        << "the ID on the clipboard: " << QGuiApplication::clipboard()->text().toStdString();

    // One press on the pin switch pins the chat: the list and the server
    // agree on the pin, so the switch does what it shows.
    const auto pinSwitch = [&]() -> std::optional<QPoint> {
        // No point is given while a change is under way or while the switch and the state
        // disagree. If the switch still showed on for an unpinned chat, a press could ask for the
        // opposite of what is wanted.
        auto *tile = qobject_cast<VelminaSwitchListTile *>(page->part(QStringLiteral("chat-info-pin")));
        if (!tile || page->pinBusy() || tile->control()->value() != pinned(state))
            return std::nullopt;
        return partPoint(person, page, QStringLiteral("chat-info-pin"));
    };
    ASSERT_FALSE(pinned(state)) << "the chat was pinned before the press";
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(), pinSwitch, "the pin switch"));
    ASSERT_TRUE(processEventsUntil([&] { return !page->pinBusy(); })) << "the pin change never ended";
    EXPECT_TRUE(pinned(state)) << "the switch did not pin the chat";
    // The tile is looked up again on each poll, and its value is awaited separately because it may
    // follow the state a little later.
    ASSERT_TRUE(processEventsUntil([&] {
        auto *tile = qobject_cast<VelminaSwitchListTile *>(page->part(QStringLiteral("chat-info-pin")));
        return tile && tile->control()->value();
    })) << "the switch does not show the chat pinned";
    person.shoot(QStringLiteral("chat_info_pinned"));

    // The page goes once popped: its button is asked for through a guard.
    const QPointer<QWidget> back(page->backButton());
    ASSERT_TRUE(person.clickWhenSteady(back, [&]() -> std::optional<QPoint> {
        if (!back)
            return std::nullopt;
        return person.pointOf(back);
    }, "the information page's back button"));
    EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "back did not close the page";
}

} // namespace velmina::testing
