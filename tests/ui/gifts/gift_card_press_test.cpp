// A gift's card in a chat is one button: a press anywhere on it hands the
// card on with whose copy it is (the giver's opens the gift's details, the
// recipient's the gifts received); a text message has no such target.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/message_records.h"
#include "ui/gifts/gift_views.h"
#include "ui/message_list/message_list_view.h"
#include "services/open_link.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

// Records gift card presses and answers the rest of the interface with nothing: the coroutines
// finish at once with an empty object or no value, so no other action can hold up or change the
// test.
class GiftCardActions final : public BubbleActions {
public:
    QStringList opened; // "<id>:<mine>:<chat>:<sent at>"

    QString currentUserId() const override { return QStringLiteral("me"); }
    QCoro::Task<Json> searchGlobal(QString) override { co_return Json::object(); }
    QCoro::Task<Json> openMention(QString) override { co_return Json::object(); }
    void openProfile(const QString &) override {}
    void openChat(const QString &, const QString &) override {}
    void sendText(const QString &, const QString &) override {}
    void openStory(const QString &) override {}
    QCoro::Task<std::optional<QString>> revokeSession(QString) override { co_return std::nullopt; }
    void sendBotCallback(const std::optional<QString> &, const QString &, const QString &, const QString &,
                         const QString &) override
    {
    }
    void copyToClipboard(const QString &) override {}
    void showSnack(const QString &) override {}
    UrlLauncher &launcher() override { return m_launcher; }
    void openGiftCard(const GiftCard &card, bool mine, const QString &chatId, const DateTimeUs &sentAt) override
    {
        // The bool is written as a number, so the giver's copy reads
        // "gift-7:1:chat-1:2026-12-24T18:30:00.000Z" and the recipient's has 0 in second place.
        opened << QStringLiteral("%1:%2:%3:%4").arg(card.id).arg(mine).arg(chatId, formatIsoDateTime(sentAt));
    }

private:
    DesktopUrlLauncher m_launcher;
};

// The message's type is plain "text"; what sets it apart from an ordinary text is the gift under
// systemMeta. That gift has no date of its own, so createdAt is the one source for the time the
// press reports.
Json giftMessage(const char *id)
{
    return Json{{"_id", id},
                {"chatId", "chat-1"},
                {"content", "Подарок: Роза"},
                {"type", "text"},
                {"createdAt", "2026-12-24T18:30:00.000Z"},
                {"sender", {{"_id", "boris"}, {"username", "Boris Petrov"}}},
                {"systemMeta", {{"gift", {{"id", "gift-7"}, {"title", "Роза"}, {"fromName", "Boris Petrov"}}}}}};
}

TEST(GiftCardPress, APressOnTheCardHandsItOnWithWhoseCopyItIs)
{
    // Each side gets its own list, renderer and recorder, so `opened` starts empty and can be
    // compared as a whole.
    for (const bool mine : {false, true}) {
        velmina::testing::FakeClock clock;
        QWidget root;
        (new MediaSettings(&root))->setReducedMotion(true);
        auto *list = new MessageListView(&root);
        BubbleRowRenderer renderer;
        GiftCardActions actions;
        // Declared after the list, the renderer and the actions it is given, so it is destroyed
        // before them.
        BubbleInteractions interactions{*list, renderer, actions};
        const Json plain{{"_id", "m-plain"}, {"chatId", "chat-1"}, {"content", "Привет"}, {"type", "text"}};
        std::vector<BubbleRow> rows;
        std::vector<MessageListRow> listRows;
        // Both vectors are filled in the same order, because one index addresses a row in the list
        // and in the renderer: 0 is the gift, 1 the plain text.
        for (const Json &message : {giftMessage("m-gift"), plain}) {
            BubbleInputs inputs{.message = velmina::testing::record(message), .isMine = mine,
                                .chatType = QStringLiteral("private")};
            listRows.push_back({inputs.message->id, 1});
            rows.push_back({false, {}, inputs});
        }
        BubbleEnvironment env;
        env.currentUserId = QStringLiteral("me");
        renderer.setClock(&clock);
        renderer.setEnvironment(env, QFont(QStringLiteral("DejaVu Sans")));
        // The renderer has its clock, environment and rows before the list is given the renderer,
        // so the list finds a row behind each index when it lays itself out.
        renderer.setRows(std::move(rows));
        list->setRenderer(&renderer);
        list->setRows(std::move(listRows));
        root.resize(500, 700);
        list->resize(500, 700);
        root.show();
        // Row rectangles are read right below, so the layout is done here and not left to the
        // event loop.
        list->layoutNow();
        // Finds the card's rectangle among a row's hit targets, or nothing if the row has no such
        // target. The click below uses the rectangle on the viewport unshifted, so it must be in
        // the viewport's coordinates.
        const auto targetOf = [&](int index) -> std::optional<QRectF> {
            for (const auto &target : renderer.hitTargets(index, list->rows()[std::size_t(index)], list->rowRect(index)))
                if (target.name == u"gift-card")
                    return target.rect;
            return std::nullopt;
        };
        const std::optional<QRectF> card = targetOf(0);
        ASSERT_TRUE(card) << "the gift's message has its card";
        EXPECT_FALSE(targetOf(1)) << "a text has none";
        // Its corner counts as much as its middle.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (card->topLeft() + QPointF(4, 4)).toPoint());
        // Waits for the press to be recorded; the comparison with a one-element list then also
        // fails if it was handed on twice by that time.
        ASSERT_TRUE(velmina::testing::processEventsUntil([&] { return !actions.opened.isEmpty(); }));
        // The card carries no date: the message's send time goes with it.
        EXPECT_EQ(actions.opened, QStringList{QStringLiteral("gift-7:%1:chat-1:2026-12-24T18:30:00.000Z").arg(mine)});
    }
}

} // namespace
