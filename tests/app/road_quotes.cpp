/*
 * Plays a reply to a forward and the two jumps that start from such rows, through real clicks and
 * keys on the window. Small lambdas look rows, layouts and click points up anew on each call,
 * since rows may shift between one wait and the next. The forward's id, taken once at the start,
 * ties the steps together: the reply is known by quoting it, and the jump back by highlighting it.
 * The steps keep a fixed order, and each waits for the state the one before it leaves.
 */
#include "road_quotes.h"

#include "person_at_window.h"
#include "support/test_support.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/message_action_popup.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// Typed into the composer and later compared for equality to find the reply's row, so the two uses
// must share one string.
const QString kQuotesReply = QStringLiteral("ответ на пересланное");

} // namespace

// The chat must be open and hold, or soon receive, a forward. A failed ASSERT returns only from
// this function, so a caller that goes on to other steps has to look at HasFatalFailure itself.
void quotesRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen &chat)
{
    Q_UNUSED(state);
    MessageListView *list = chat.list();
    ASSERT_TRUE(list);
    // The row whose layout answers `wanted`, with its index.
    const auto rowWhere = [&](const std::function<bool(const BubbleRow &, const BubbleRowLayout &)> &wanted)
        -> std::pair<int, std::shared_ptr<const BubbleRowLayout>> {
        // Laying out first keeps the rows, their rects and the returned index in step with each
        // other. The index is good only until the rows change, so callers ask again rather than
        // keep it.
        list->layoutNow();
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat.bubbles().rowAt(i);
            // Rows that carry no message are passed over here, which lets the `wanted` functions
            // read inputs.message without a check of their own.
            if (!row || !row->inputs.message)
                continue;
            const auto layout = chat.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
            if (layout && wanted(*row, *layout))
                return {i, layout};
        }
        // The layout is null exactly when the index is -1, so a caller tests the index before it
        // touches the layout.
        return {-1, nullptr};
    };
    const auto forwardRow = [&] {
        return rowWhere([](const BubbleRow &row, const BubbleRowLayout &layout) {
            // A row whose id starts with temp_ does not count: the id found here is kept and
            // compared much later, and an id replaced in the meantime would match neither the
            // quote nor the highlight.
            return layout.heads.forward.has_value() && !row.inputs.message->id.startsWith(QStringLiteral("temp_"));
        });
    };
    // Where in the view a part of the row stands, found by its target.
    const auto pointOfTarget = [&](int index, const QString &name) -> std::optional<QPoint> {
        // Takes the -1 of a failed row search as it comes, so the two lookups can be chained
        // inside a wait.
        if (index < 0)
            return std::nullopt;
        const QRect rowRect = list->rowRect(index).toRect();
        // Probes a grid of points, 4 apart across and 3 apart down, and returns the first hit from
        // the top. A row with top 100 and height 60 has bottom() 159, so y runs 100, 103 and so on
        // to 157. A target smaller than a grid step can fall between the points.
        for (int y = rowRect.top(); y < rowRect.bottom(); y += 3)
            for (int x = rowRect.left(); x < rowRect.right(); x += 4) {
                const auto hit = list->hitAt(QPointF(x, y));
                // A row partly scrolled away still has points outside the viewport, where a click
                // would not reach it; those hits are refused.
                if (hit && hit->target == name && list->viewport()->rect().contains(x, y))
                    return person.pointOf(list->viewport(), QPoint(x, y));
            }
        return std::nullopt;
    };
    ASSERT_TRUE(processEventsUntil([&] { return forwardRow().first >= 0; }, 10000))
        << "the forward shows no strip in the chat it was sent to";
    // Kept as an id, not as an index: the reply adds a row, and indexes may shift while the id
    // stays.
    const QString forwardId = chat.bubbles().rowAt(forwardRow().first)->inputs.message->id;
    person.shoot(QStringLiteral("08j_forward_strip"));

    // Replying to the forward: its actions, "Ответить", the text, Enter.
    const auto popup = [&]() -> MessageActionPopup * {
        // Only the content of the topmost layer counts. Null stands for no host, no layer or some
        // other content on top, so the same lambda serves to wait for the popup to open and to go.
        OverlayLayer *top = OverlayHost::of(&chat) ? OverlayHost::of(&chat)->topLayer() : nullptr;
        return top ? qobject_cast<MessageActionPopup *>(top->content()) : nullptr;
    };
    {
        std::optional<QPoint> at;
        ASSERT_TRUE(processEventsUntil([&] { return (at = pointOfTarget(forwardRow().first, QStringLiteral("bubble"))).has_value(); }))
            << "the forward's bubble is not on screen";
        QWidget *target = person.widgetAt(*at);
        ASSERT_TRUE(target);
        // The point is in the window's coordinates while the event needs the target's own: for a
        // target at (300, 80) in the window, the point (420, 200) becomes (120, 120).
        QTest::mouseClick(target, Qt::RightButton, {}, target->mapFrom(&window, *at));
    }
    ASSERT_TRUE(processEventsUntil([&] { return popup() != nullptr; })) << "a right click on the forward opened no actions";
    const auto replyEntry = [&]() -> MessageActionItem * {
        if (!popup())
            return nullptr;
        for (MessageActionItem *item : popup()->items())
            if (item->label() == QStringLiteral("Ответить"))
                return item;
        return nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return replyEntry() != nullptr; }));
    // The point is passed as a function so it can be asked for again while the popup moves; the
    // entry is looked up each time because it lives only as long as the popup.
    ASSERT_TRUE(person.clickWhenSteady(
        replyEntry(), [&]() -> std::optional<QPoint> {
            MessageActionItem *item = replyEntry();
            return item ? std::optional(person.pointOf(item)) : std::nullopt;
        },
        "Ответить"));
    ASSERT_TRUE(processEventsUntil([&] { return popup() == nullptr; }));
    // The entry runs once the popup has gone: a person types after the
    // composer shows what it answers.
    ASSERT_TRUE(processEventsUntil([&] { return chat.screenState().replyTo().has_value(); }))
        << "\"Ответить\" put no reply in the composer";
    ASSERT_TRUE(person.click(chat.composerField()));
    // The keys that follow are meant for the text editor, so typing waits until one has the focus.
    // If none gets it, the message names the class that holds the focus instead.
    ASSERT_TRUE(processEventsUntil([&] { return qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()) != nullptr; }))
        << "the focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
        << ", the active window " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    person.type(kQuotesReply);
    person.press(Qt::Key_Return);
    const auto replyRow = [&] {
        return rowWhere([&](const BubbleRow &row, const BubbleRowLayout &layout) {
            // The text alone is not enough: the row must also show a quote, the quote must point
            // at this very forward, and the id must no longer be a temp_ one.
            return row.inputs.message->content.value_or(QString()) == kQuotesReply && layout.heads.quote
                && layout.heads.quote->head.repliedId == forwardId
                && !row.inputs.message->id.startsWith(QStringLiteral("temp_"));
        });
    };
    // What the rows with the reply's text hold, for a failure's message.
    const auto replyRows = [&] {
        // Looser than replyRow on purpose of diagnosis: rows with a temp_ id or with no quote are
        // listed too, as in "temp_7 quote none of ". It runs only when the assertion below fails,
        // because gtest evaluates the streamed parts on failure alone.
        QStringList seen;
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat.bubbles().rowAt(i);
            if (!row || !row->inputs.message || row->inputs.message->content.value_or(QString()) != kQuotesReply)
                continue;
            const auto layout = chat.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
            seen << QStringLiteral("%1 quote %2 of %3").arg(row->inputs.message->id,
                                                            layout && layout->heads.quote ? QStringLiteral("shown") : QStringLiteral("none"),
                                                            layout && layout->heads.quote ? layout->heads.quote->head.repliedId : QString());
        }
        return seen.join(QStringLiteral("; ")).toStdString();
    };
    ASSERT_TRUE(processEventsUntil([&] { return replyRow().first >= 0; }, 15000))
        << "the reply came back from the service without its quote of the forward " << forwardId.toStdString()
        << "; the reply's rows: " << replyRows();
    EXPECT_FALSE(replyRow().second->heads.quote->head.text.isEmpty());
    person.shoot(QStringLiteral("08k_reply_quote"));

    // The quote leads back to the forward.
    ASSERT_TRUE(person.clickWhenSteady(list->viewport(), [&] { return pointOfTarget(replyRow().first, QStringLiteral("reply-quote")); },
                                       "the reply's quote"));
    // The highlight is what proves the jump. The forward may have been in view before the click,
    // so its position would prove nothing.
    EXPECT_TRUE(processEventsUntil([&] { return chat.screenState().history().highlightedMessageId() == forwardId; }, 10000))
        << "the quote did not bring the forward into view";

    // The strip's heading opens where the forward came from: the author's
    // profile, as the service names it.
    ASSERT_TRUE(person.clickWhenSteady(list->viewport(), [&] { return pointOfTarget(forwardRow().first, QStringLiteral("forward-source")); },
                                       "the forward's heading"));
    const auto profile = [&]() -> ProfileScreen * {
        // findChildren also returns pages that are hidden, so visibility decides whether a profile
        // is open.
        for (ProfileScreen *page : window.findChildren<ProfileScreen *>())
            if (page->isVisible())
                return page;
        return nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return profile() != nullptr; }, 10000)) << "the forward's source did not open";
    person.shoot(QStringLiteral("08l_forward_source"));
    QWidget *back = profile()->findChild<QWidget *>(QStringLiteral("profile-back"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(person.click(back));
    // Both halves are needed: the profile may be hidden or destroyed, and the chat must be the
    // page that shows again.
    EXPECT_TRUE(processEventsUntil([&] { return profile() == nullptr && chat.isVisible(); })) << "back did not close the profile";
}

} // namespace velmina::testing
