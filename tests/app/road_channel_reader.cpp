/*
 * Takes one text post of a channel from the chat into the reader and back, acting through the
 * person at the window and checking what the widgets then show. newestTextPost returns the message
 * together with the point to right click, so the article is later compared with the very post that
 * was clicked. The waits poll through processEventsUntil, and the menu item and the reader are
 * looked up again on each poll. A failed ASSERT ends the road on the spot, so the steps after it,
 * the return to the list among them, do not run.
 */
#include "app/road_channel_reader.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "models/message_markup.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/broadcasts/channel_reader_screen.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/message_action_popup.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QPointer>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace channel_reader_road {

const QString kReaderChannel = QStringLiteral("6650a1f0c0ffee00000000c4");

// The newest text post in view with the window's point of its bubble.
struct Post {
    MessagePtr message;
    QPoint point;
};
// The first row that qualifies settles the answer: its bubble's point, or nothing when the
// bubble's centre lies outside the viewport. Older posts are not tried. With an image in row 0 and
// texts in rows 1 and 2, row 2 is not returned even when row 1 is out of view.
std::optional<Post> newestTextPost(PersonAtWindow &person, ChatDetailScreen &chat)
{
    MessageListView *list = chat.list();
    list->layoutNow();
    for (int i = 0; i < int(list->rows().size()); ++i) {
        const BubbleRow *row = chat.bubbles().rowAt(i);
        if (!row || !row->inputs.message || row->inputs.message->type != QLatin1String("text") ||
            row->inputs.message->id.startsWith(QLatin1String("temp_")))
            continue;
        const QRectF rect = list->rowRect(i);
        for (const auto &hit : chat.bubbles().hitTargets(i, list->rows()[std::size_t(i)], rect))
            if (hit.name == QLatin1String("bubble") && list->viewport()->rect().contains(hit.rect.center().toPoint()))
                return Post{row->inputs.message, person.pointOf(list->viewport(), hit.rect.center().toPoint())};
        return std::nullopt; // the list runs newest first
    }
    return std::nullopt;
}

} // namespace channel_reader_road

void channelReaderRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    using namespace channel_reader_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kReaderChannel);
    ASSERT_TRUE(chat) << "the news channel did not open";
    std::optional<Post> post;
    // The predicate fills post as it polls, so post holds a value once this assertion has passed.
    ASSERT_TRUE(processEventsUntil([&] { return (post = newestTextPost(person, *chat)).has_value(); }, 10000))
        << "no post of the channel is in view";
    person.rightClickAt(post->point);
    MessageActionItem *reading = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        // Cleared on each poll, so an item found in a layer that has since gone is not kept.
        reading = nullptr;
        for (MessageActionItem *item : top ? top->findChildren<MessageActionItem *>() : QList<MessageActionItem *>())
            if (item->isVisible() && item->label() == QStringLiteral("Режим чтения"))
                reading = item;
        return reading != nullptr;
    })) << "the post's menu offers no reading mode";
    ASSERT_TRUE(person.clickWhenSteady(reading, [&] { return std::optional(person.pointOf(reading)); },
                                       "the menu's Режим чтения"));
    ChannelReaderScreen *reader = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        reader = visibleOne<ChannelReaderScreen>(window);
        return reader && pageSettled(reader);
    })) << "the reader did not open";
    // The post reads as its article under the channel's title.
    const QString text = MessageMarkup::plainText(post->message->content.value_or(QString())).trimmed();
    EXPECT_TRUE(reader->article()->toPlainText().contains(text)) << reader->article()->toPlainText().toStdString();
    auto *title = reader->findChild<QLabel *>(QStringLiteral("channel-reader-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Новости Velmina"));
    person.shoot(QStringLiteral("channel_reader_01_post"));

    // The guard turns null if the reader is deleted, so the wait below accepts a destroyed page as
    // well as a hidden one.
    const QPointer<ChannelReaderScreen> open(reader);
    auto *back = reader->findChild<QAbstractButton *>(QStringLiteral("channel-reader-back"));
    ASSERT_TRUE(back && clickWidget(person, back, "the reader's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !open || !open->isVisible(); })) << "back left the reader open";
    ASSERT_TRUE(processEventsUntil([&] { return chat->isVisible(); })) << "back did not lead to the channel";

    // Back to the list for the next road.
    if (chat->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> page(chat);
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); }));
    }
}

} // namespace velmina::testing
