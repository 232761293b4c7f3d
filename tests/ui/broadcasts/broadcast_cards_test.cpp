// A broadcast's cards: the lifecycle card a channel's chat shows for its
// start and end, as the chat's painted list lays it out, and the banner of
// a viewer asking to join the stage.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/broadcasts/broadcast_join_request_banner.h"
#include "ui/broadcasts/broadcast_lifecycle_card.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/layout/overlay_host.h"

#include <QtCore/QFile>
#include <QtCore/QTimeZone>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Takes the meta by value, so the action can be added to the caller's list of keys without
// touching the original. The default createdAt, 11:02:05, doubles as the end time in cases that
// give no endedAt, so changing it changes the durations expected below.
Json endedCard(Json meta, const char *createdAt = "2026-03-01T11:02:05")
{
    meta["action"] = "sys_broadcast_ended";
    Json message{{"systemMeta", std::move(meta)}};
    // A null createdAt leaves the key out altogether, which is how a message without any time is
    // built.
    if (createdAt)
        message["createdAt"] = createdAt;
    return message;
}

QString durationOf(const Json &message)
{
    const ChannelBroadcastLifecycleCardModel model = channelBroadcastLifecycleCardModel(message);
    return model.metas.size() == 3 ? model.metas[2].value : QStringLiteral("(no rows)");
}

TEST(BroadcastLifecycleCard, DurationsComeFromTheMetaOrTheTimesAndStayWithinWhatTheClockShows)
{
    struct Case {
        const char *name;
        Json meta;
        const char *shown;
    };
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, and the hours are left out when there are
    // none. 400000 seconds would be 111:06:40, so it is held at 99:59:59, while negative spans are
    // held at zero. The last case has no endedAt, so the end is the helper's 11:02:05, which gives
    // 02:05 after 11:00:00.
    const Case cases[] = {
        {"a number", {{"durationSeconds", 3725}}, "01:02:05"},
        {"its text form", {{"durationSeconds", "3725"}}, "01:02:05"},
        {"under an hour", {{"durationSeconds", 59}}, "00:59"},
        {"past what the clock shows", {{"durationSeconds", 400000}}, "99:59:59"},
        {"below zero", {{"durationSeconds", -20}}, "00:00"},
        {"from the two times", {{"startedAt", "2026-03-01T10:00:00"}, {"endedAt", "2026-03-01T10:30:15"}}, "30:15"},
        {"an end before the start", {{"startedAt", "2026-03-01T10:00:00"}, {"endedAt", "2026-03-01T09:00:00"}}, "00:00"},
        {"a text that is no number falls to the times",
         {{"durationSeconds", "долго"}, {"startedAt", "2026-03-01T11:00:00"}},
         "02:05"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(durationOf(endedCard(c.meta)), QString::fromUtf8(c.shown));
    }
}

TEST(BroadcastLifecycleCard, AnEndedCardTakesTheMessagesTimeForAMissingEndAndShowsDashesWithoutAny)
{
    // Only the start is in the meta. The message's 10:42:09 therefore has to feed both the end row
    // and the duration: 10:42:09 less 10:00:00 is 42:09.
    const ChannelBroadcastLifecycleCardModel ended =
        channelBroadcastLifecycleCardModel(endedCard({{"startedAt", "2026-03-01T10:00:00"}}, "2026-03-01T10:42:09"));
    EXPECT_TRUE(ended.ended);
    EXPECT_EQ(ended.heading, QStringLiteral("Трансляция завершена"));
    ASSERT_EQ(ended.metas.size(), 3u);
    EXPECT_EQ(ended.metas[0].label, QStringLiteral("Начало"));
    EXPECT_EQ(ended.metas[0].value, QStringLiteral("10:00"));
    EXPECT_EQ(ended.metas[1].label, QStringLiteral("Завершение"));
    EXPECT_EQ(ended.metas[1].value, QStringLiteral("10:42")); // createdAt stands in
    EXPECT_EQ(ended.metas[2].value, QStringLiteral("42:09"));

    // With neither start, end nor createdAt the three rows remain: the two times turn into dashes,
    // but the duration reads as zero, not as a dash.
    const ChannelBroadcastLifecycleCardModel timeless = channelBroadcastLifecycleCardModel(endedCard({}, nullptr));
    ASSERT_EQ(timeless.metas.size(), 3u);
    EXPECT_EQ(timeless.metas[0].value, QStringLiteral("—"));
    EXPECT_EQ(timeless.metas[1].value, QStringLiteral("—"));
    EXPECT_EQ(timeless.metas[2].value, QStringLiteral("00:00"));

    // A time in UTC is shown in local time.
    const ChannelBroadcastLifecycleCardModel utc =
        channelBroadcastLifecycleCardModel(endedCard({{"startedAt", "2026-03-01T10:00:00Z"}}));
    // The expected text goes through the same conversion to local time, so the test holds in
    // whatever time zone it runs. Times without the Z suffix, as in the checks above, are shown
    // with their hour unchanged.
    EXPECT_EQ(utc.metas[0].value,
              QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC).toLocalTime().toString(QStringLiteral("HH:mm")));
}

TEST(BroadcastLifecycleCard, AStartedCardShowsItsStartAndTakesItsTitleFromTheMetaOrTheText)
{
    // The title is padded with spaces to show that it is trimmed, and the only row is the start,
    // taken from createdAt since the meta has no startedAt.
    const ChannelBroadcastLifecycleCardModel started = channelBroadcastLifecycleCardModel(
        Json{{"createdAt", "2026-03-01T18:30:00"},
             {"systemMeta", {{"action", "sys_broadcast_started"}, {"title", "  Вечерний эфир  "}}}});
    EXPECT_FALSE(started.ended);
    EXPECT_EQ(started.heading, QStringLiteral("Трансляция началась"));
    EXPECT_EQ(started.title, QStringLiteral("Вечерний эфир"));
    ASSERT_EQ(started.metas.size(), 1u);
    EXPECT_EQ(started.metas[0].value, QStringLiteral("18:30"));
    // Without a time a started card drops its row, unlike an ended card, which keeps its rows and
    // fills them with dashes.
    EXPECT_TRUE(channelBroadcastLifecycleCardModel(Json{{"systemMeta", {{"action", "sys_broadcast_started"}}}}).metas.empty());

    struct Case {
        const char *content;
        const char *title;
    };
    // The title is what follows the colon after either heading, whatever the letter case or the
    // spaces around it. An empty remainder, a second line or a text without the heading gives the
    // general title instead.
    const Case cases[] = {
        {"Трансляция началась: Разбор недели ", "Разбор недели"},
        {"  трансляция ЗАВЕРШЕНА :Итоги", "Итоги"},
        {"Трансляция началась:   ", "Прямой эфир"},
        {"Трансляция началась: первая\nвторая", "Прямой эфир"}, // one line only
        {"Привет всем", "Прямой эфир"},
        {"", "Прямой эфир"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        // No meta at all: a started card.
        const ChannelBroadcastLifecycleCardModel model = channelBroadcastLifecycleCardModel(Json{{"content", c.content}});
        // This also holds for the case whose text says the broadcast is over: the text supplies a
        // title but does not decide the kind.
        EXPECT_FALSE(model.ended);
        EXPECT_EQ(model.title, QString::fromUtf8(c.title));
    }
    // A systemMeta of the wrong type must not break the card; the title is still found in the
    // text.
    EXPECT_EQ(channelBroadcastLifecycleCardModel(Json{{"systemMeta", "not a map"}, {"content", "Трансляция началась: А"}}).title,
              QStringLiteral("А"));
}

TEST(BroadcastLifecycleCard, PicturesFollowTheKindAndTheThemeAndTheCardStaysCentredWithin336)
{
    // The first argument is whether the broadcast has ended, the second whether the theme is dark.
    EXPECT_TRUE(broadcastLifecyclePicture(false, true).endsWith(u"broadcast_active_glass_dark.svg"));
    EXPECT_TRUE(broadcastLifecyclePicture(true, true).endsWith(u"broadcast_ended_glass_dark.svg"));
    EXPECT_TRUE(broadcastLifecyclePicture(true, false).endsWith(u"broadcast_ended_glass_light.svg"));
    for (const bool ended : {false, true})
        for (const bool dark : {false, true}) {
            // Goes through all four combinations, so a picture missing from the resources fails
            // here, including the light one for a started card, whose name is not checked above.
            EXPECT_TRUE(QFile::exists(broadcastLifecyclePicture(ended, dark)));
        }
    const Json ended = endedCard({{"startedAt", "2026-03-01T10:00:00"}, {"title", "Эфир"}});
    const ChannelBroadcastLifecycleCardLayout wide = layoutChannelBroadcastLifecycleCard(ended, true, 1200, QFont());
    EXPECT_EQ(wide.picture, broadcastLifecyclePicture(true, true));
    EXPECT_DOUBLE_EQ(wide.card.width(), 336);
    // A card of 336 in a width of 1200 spans 432 to 768, with its middle at 600; the half pixel
    // leaves room for rounding.
    EXPECT_NEAR(wide.card.center().x(), 600, 0.5);
    EXPECT_DOUBLE_EQ(wide.pictureRect.left() - wide.card.left(), 11);
    EXPECT_DOUBLE_EQ(wide.pictureRect.top(), 10);
    EXPECT_DOUBLE_EQ(wide.pictureRect.width(), 38);
    EXPECT_DOUBLE_EQ(wide.headingRect.left() - wide.pictureRect.right(), 9);
    ASSERT_EQ(wide.metaRows.size(), 3u);
    EXPECT_DOUBLE_EQ(wide.card.bottom() - wide.metaRows.back().label.bottom(), 11);
    // At 300 the limit of 336 no longer fits, so the card has to shrink to 284 or less.
    EXPECT_LE(layoutChannelBroadcastLifecycleCard(ended, false, 300, QFont()).card.width(), 300 - 16);
}

TEST(BroadcastLifecycleCard, ATitleOfOneLongWordBreaksWithinTheCardOnTwoLines)
{
    // Eighty letters without a space offer no word boundary, so the layout has to break inside the
    // word and cut what does not fit on the second line, ending it with an ellipsis.
    const QString word = QString(80, u'ж');
    const ChannelBroadcastLifecycleCardLayout card =
        layoutChannelBroadcastLifecycleCard(endedCard({{"title", word.toStdString()}}), false, 400, QFont());
    ASSERT_EQ(card.titleLines.size(), 2);
    EXPECT_TRUE(card.titleLines[1].endsWith(QChar(0x2026)));
    // Measures with the font the layout itself chose for the title; another font would give widths
    // that say nothing about the fit.
    const QFontMetricsF metrics(card.titleFont);
    for (const QString &line : card.titleLines)
        EXPECT_LE(metrics.horizontalAdvance(line), card.titleRect.width() + 0.5);
}

TEST(BroadcastLifecycleCard, TheChatsListDrawsTheCardForBothActionsInsteadOfTheirText)
{
    for (const char *action : {"sys_broadcast_started", "sys_broadcast_ended"}) {
        SCOPED_TRACE(action);
        static const FakeClock clock;
        // The text speaks of a start for both actions and the meta has no title, so the title
        // comes from the text even on the ended card.
        const Json map{{"_id", "m1"},
                       {"chatId", "c1"},
                       {"type", "system"},
                       {"content", "Трансляция началась: Разбор"},
                       {"createdAt", "2026-03-01T10:00:00"},
                       {"systemMeta", {{"action", action}, {"startedAt", "2026-03-01T10:00:00"}}}};
        const BubbleInputs inputs{.message = Message::fromJson(map, clock), .chatType = "channel"};
        const std::shared_ptr<BubbleRowLayout> row = BubbleLayouter::layout(inputs, {}, {.width = 800});
        ASSERT_TRUE(row);
        EXPECT_EQ(row->content, BubbleContentKind::broadcastLifecycle);
        ASSERT_TRUE(row->broadcastCard);
        EXPECT_EQ(row->broadcastCard->model.title, QStringLiteral("Разбор"));
        // The card stands in the row's margin, centred.
        EXPECT_DOUBLE_EQ(row->bubble.top(), 6);
        // The row's height is the card's bottom plus 6, matching the 6 above it, so the height
        // follows the card's content.
        EXPECT_DOUBLE_EQ(row->height, row->bubble.bottom() + 6);
        EXPECT_NEAR(row->bubble.center().x(), 400, 0.5);
    }
}

// A themed window holding the views in a column.
struct CardWindow {
    // The settings, theme controller, overlay host and layout are children of root, which deletes
    // them. The clock is only referenced, so the tests declare it before the window and it is
    // destroyed after it. The theme and reduced motion are set before a test adds its views.
    explicit CardWindow(FakeClock &clock, QSize size, const QString &theme)
    {
        (new MediaSettings(&root))->setReducedMotion(true);
        (new ThemeController(&root))->setThemeKey(theme);
        new OverlayHost(&root, clock);
        column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 16, 0, 16);
        // There is no side margin, so a view added directly is offered the window's full width.
        column->setSpacing(12);
        root.resize(size);
    }
    QWidget root;
    QVBoxLayout *column = nullptr;
};

TEST(BroadcastJoinRequestBanner, TellsTheNameInvitesAndDismissesAndAQuestionMarkStandsForNoName)
{
    EXPECT_EQ(joinRequestAvatarLetter(QStringLiteral("  мария")), QStringLiteral("М"));
    EXPECT_EQ(joinRequestAvatarLetter(QStringLiteral("   ")), QStringLiteral("?"));
    EXPECT_EQ(joinRequestAvatarLetter(QString()), QStringLiteral("?"));
    // The emoji takes two UTF-16 units, so taking just the first QChar would leave half a
    // character.
    EXPECT_EQ(joinRequestAvatarLetter(QStringLiteral("😀 Смайл")), QStringLiteral("😀"));

    FakeClock clock;
    CardWindow w(clock, {400, 200}, QStringLiteral("light"));
    int invites = 0;
    int dismissals = 0;
    auto *banner = new ChannelBroadcastJoinRequestBanner(
        {.name = QStringLiteral("Мария"), .onInvite = [&] { ++invites; }, .onDismiss = [&] { ++dismissals; }});
    // Adding the banner to the layout makes it a child of root, which then owns it.
    w.column->addWidget(banner);
    // The stretch takes the spare height, so the banner is not pulled down the window.
    w.column->addStretch(1);
    w.root.show();
    // Lets the pending show and layout events run, so the buttons have their places before they
    // are clicked.
    QCoreApplication::processEvents();
    EXPECT_EQ(banner->shownText(), QStringLiteral("Мария хочет присоединиться"));
    EXPECT_EQ(banner->inviteButton()->text(), QStringLiteral("Пригласить"));
    EXPECT_EQ(banner->dismissButton()->toolTip(), QStringLiteral("Скрыть уведомление"));
    QTest::mouseClick(banner->inviteButton(), Qt::LeftButton);
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    // Counted after both clicks, so this also shows that inviting does not dismiss and dismissing
    // does not invite.
    EXPECT_EQ(invites, 1);
    EXPECT_EQ(dismissals, 1);
}

TEST(BroadcastCards, Pictures)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            FakeClock clock;
            CardWindow w(clock, QSize(width, 420), theme);
            w.column->addWidget(new ChannelBroadcastLifecycleCard(
                Json{{"createdAt", "2026-03-01T18:30:00"},
                     {"systemMeta", {{"action", "sys_broadcast_started"}, {"title", "Вечерний эфир Velmina: итоги недели и ответы на вопросы"}}}}));
            // The stated duration agrees with the times: 18:30:00 to 19:32:05 is 3725 seconds.
            w.column->addWidget(new ChannelBroadcastLifecycleCard(
                endedCard({{"startedAt", "2026-03-01T18:30:00"}, {"endedAt", "2026-03-01T19:32:05"}, {"durationSeconds", 3725},
                           {"title", "Вечерний эфир"}})));
            // The column has no side margins, so the holder's own layout gives the banner 12 on
            // each side.
            auto *holder = new QWidget;
            auto *row = new QHBoxLayout(holder);
            row->setContentsMargins(12, 0, 12, 0);
            // A long double surname shows how the banner copes when space is short, above all at
            // width 400. No callbacks are given, as nothing is clicked here.
            row->addWidget(new ChannelBroadcastJoinRequestBanner(
                {.name = QStringLiteral("Мария Константинопольская-Зарецкая")}));
            w.column->addWidget(holder);
            auto *blank = new QWidget;
            auto *blankRow = new QHBoxLayout(blank);
            blankRow->setContentsMargins(12, 0, 12, 0);
            blankRow->addWidget(new ChannelBroadcastJoinRequestBanner({.name = QString()}));
            w.column->addWidget(blank);
            w.column->addStretch(1);
            w.root.show();
            QCoreApplication::processEvents();
            // Width and theme are both in the name, as in broadcast_cards_400_light, so the four
            // passes each have their own picture. Nothing is compared here.
            saveScreenshot(&w.root, QStringLiteral("broadcast_cards_%1_%2").arg(width).arg(theme));
        }
    }
}

} // namespace
} // namespace velmina::testing
