/*
 * Turns the winter look on and off through the settings and checks it on the chat list, in a chat,
 * over a video and in a post's comments. winterLookRoad goes from nothing winter to all of it and
 * back to nothing. The looks are gathered into small structs, so one poll can wait for every part
 * together and a failure can still name the part that is missing. The steps lean on each other:
 * switchWinter ends on the chat list, and winterInAChat leaves Boris's chat open for
 * snowFadesOverTheVideo. winterAnnouncementRoad touches no switch and takes its expectation from
 * the app's own clock.
 */
#include "app/road_winter_look.h"

#include "app/person_at_window.h"
#include "app/road_comments.h"
#include "app/road_media_bubbles.h"
#include "app/road_support.h"
#include "support/snow_caps.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/video_viewer_screen.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat/thread/thread_screen.h"
#include "ui/chat_info/chat_settings_screen.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/chat_look/chat_look_scope.h"
#include "ui/chat_look/custom_chat_background.h"
#include "ui/chat_look/pattern_wallpaper.h"
#include "ui/glass/ambient_background.h"
#include "ui/message_list/message_list_view.h"
#include "ui/chats/chats_header.h"
#include "ui/chats/chats_tab.h"
#include "ui/chats/winter_announcement.h"
#include "state/app_state.h"
#include "state/winter/winter_theme_preferences.h"
#include "ui/shell/main_shell.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/settings/winter_appearance_card.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/winter/winter_brand_hat.h"
#include "ui/winter/winter_header_garland.h"
#include "ui/winter/winter_snowfall.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// Opens the chat from the list and later finds its screen again among those in the window.
const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// Everything starts as false, so a part whose widget is not found counts as not shown.
struct WinterSeen {
    bool snow = false;
    bool garland = false;
    bool hat = false;
};

// What of the winter look the chat list shows now.
WinterSeen winterOnTheChatList(QWidget &window)
{
    WinterSeen seen;
    // Snow counts only while it is falling, visible and laid over the middle of the window; a
    // widget that merely exists is not enough.
    auto *snow = window.findChild<WinterSnowfall *>(QStringLiteral("WinterSnowfall"));
    seen.snow = snow && snow->isVisible() && snow->snowing() && snow->geometry().contains(window.rect().center());
    // Without a visible header the snow is still reported, with the garland and the hat left
    // false.
    ChatsHeader *header = visibleOne<ChatsHeader>(window);
    if (!header)
        return seen;
    // One garland that passes is enough. The width test leaves out one that is active but has not
    // been given its room yet.
    for (auto *garland : header->findChildren<WinterHeaderGarland *>())
        seen.garland = seen.garland || (garland->isActive() && garland->isVisible() && garland->width() > 100);
    for (auto *hat : header->findChildren<WinterBrandHat *>())
        seen.hat = seen.hat || (hat->isActive() && hat->isVisible());
    return seen;
}

} // namespace

bool switchWinter(PersonAtWindow &person, QWidget &window, bool on)
{
    // The scroller is set only on the way off. On the way on it stays null, and the step that
    // scrolls the switch into reach is skipped.
    WinterAppearanceCard *card = nullptr;
    QScrollArea *scroller = nullptr;
    if (on) {
        ChatSettingsScreen *settings = nullptr;
        if (!openMenuRow(person, window, QStringLiteral("Оформление"))
            || !processEventsUntil([&] { return (settings = visibleOne<ChatSettingsScreen>(window)) != nullptr; })) {
            ADD_FAILURE() << "Оформление opened no page";
            return false;
        }
        card = qobject_cast<WinterAppearanceCard *>(settings->heading());
    } else {
        AppearanceSettingsScreen *page = openAppearanceSettings(person, window);
        if (!page)
            return false;
        card = page->winterCard();
        scroller = page->scroller();
    }
    // Also catches a page heading that is no winter card, since the cast above then gave null.
    if (!card || !processEventsUntil([card] { return card->isVisible(); })) {
        ADD_FAILURE() << "the appearance page shows no winter card";
        person.shoot(QStringLiteral("winter_card_missing"));
        return false;
    }
    VelminaSwitch *control = card->masterSwitch();
    // A click only flips the switch, so from the wrong starting position it would do the opposite
    // of what was asked. Callers must therefore alternate on and off.
    if (control->value() == on) {
        ADD_FAILURE() << "the winter switch already stood " << (on ? "on" : "off");
        return false;
    }
    if ((scroller && !scrollIntoReach(person, scroller, control)) || !clickWidget(person, control, "the winter switch"))
        return false;
    // Waits for the control's own value before leaving, so a click that did nothing is reported
    // here and not as a missing look later.
    if (!processEventsUntil([control, on] { return control->value() == on; })) {
        ADD_FAILURE() << "the winter switch did not move";
        return false;
    }
    person.shoot(on ? QStringLiteral("winter_card_on") : QStringLiteral("winter_card_off"));
    // Both routes leave the same way and then choose the chats entry, because callers look at the
    // chat list next.
    if (!leaveAppearanceSettings(person, window))
        return false;
    MainShell *shell = visibleOne<MainShell>(window);
    return shell && clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry");
}

namespace {

// A snapshot of one chat; the caps are kept as a number so a failed check can print how many were
// left.
struct WinterInAChat {
    bool pattern = false;
    int cappedBubbles = 0;
    // The garland hangs full width from the header's bottom edge.
    bool garland = false;
};

// Whether the chat's garland shows, 22 high and full width, from 2 px
// above the header's bottom edge, under the header.
bool garlandUnderTheHeader(ChatDetailScreen *chat)
{
    // Both widgets are mapped into the chat's coordinates, so the comparison holds however deep
    // each is nested. With a header ending at 56 in a chat 400 wide, the garland must be exactly
    // at x 0, y 54, 400 by 22.
    WinterHeaderGarland *garland = chat->garland();
    ChatHeader *header = chat->header();
    if (!garland || !header || !garland->isActive() || !garland->isVisible())
        return false;
    const QRect at(garland->mapTo(chat, QPoint()), garland->size());
    const int headerBottom = header->mapTo(chat, QPoint(0, header->height())).y();
    return at == QRect(0, headerBottom - 2, chat->width(), 22);
}

// Boris's chat, opened from the list: whether its background shows the
// winter pattern, how many of its bubbles wear snow caps and whether its
// header wears the garland.
std::optional<WinterInAChat> winterInAChat(PersonAtWindow &person, QWidget &window, bool expected)
{
    // No value means only that the chat did not open. A wrong look is still returned, for the
    // caller to judge part by part.
    ChatDetailScreen *chat = openChatFromList(person, window, kBorisChat);
    if (!chat)
        return std::nullopt;
    CustomChatBackground *background = chat->look()->background();
    const auto capped = [chat] { return cappedBubbles(chat->bubbles(), *chat->list()); };
    WinterInAChat seen;
    // The result of the wait is left unused: seen holds the last look either way. All three parts
    // must agree with expected, so the same wait serves for the look arriving and for it going
    // away.
    processEventsUntil([&] {
        seen = {background->winterPatternShown(), capped(), garlandUnderTheHeader(chat)};
        return seen.pattern == expected && (seen.cappedBubbles > 0) == expected && seen.garland == expected;
    });
    return seen;
}

// A video Boris sends, opened from its tile in his open chat: whether the
// snow fades out over the viewer, and comes back once it is closed.
bool snowFadesOverTheVideo(PersonAtWindow &person, QWidget &window)
{
    auto *snow = window.findChild<WinterSnowfall *>(QStringLiteral("WinterSnowfall"));
    ChatDetailScreen *chat = nullptr;
    // The window can hold several chat screens, so the chat is picked by being visible and by its
    // id. It must already be open when this is called.
    for (ChatDetailScreen *candidate : window.findChildren<ChatDetailScreen *>())
        if (candidate->isVisible() && candidate->selection().chatId == kBorisChat)
            chat = candidate;
    if (!snow || !chat) {
        ADD_FAILURE() << "no snow or no open chat of Boris's";
        return false;
    }
    // The file goes up before the message that refers to it, and both give the same name and a
    // size of 4096. The bytes are mere filler: the viewer opening is checked, not playback.
    if (!media_road::upload(QStringLiteral("winter_clip.mov"), QByteArray(4096, '\1'))
        || !media_road::fromBoris(Json{{"type", "video"},
                                       {"fileUrl", "/uploads/winter_clip.mov"},
                                       {"fileName", "winter_clip.mov"},
                                       {"size", 4096}},
                                  QStringLiteral("video"))) {
        ADD_FAILURE() << "Boris's video was not sent";
        return false;
    }
    // Gives the tile's place only once the tile can be found. The same finder serves the wait and
    // the click, so a list that moves when the message arrives is followed.
    const auto tile = [&] { return media_road::partOf(person, chat, QStringLiteral("video"), QStringLiteral("video")); };
    if (!processEventsUntil([&] { return tile().has_value(); }, 15000)
        || !person.clickWhenSteady(chat->list()->viewport(), tile, "the video's tile")) {
        ADD_FAILURE() << "the video's tile is not in reach";
        return false;
    }
    VideoViewerScreen *viewer = nullptr;
    if (!processEventsUntil([&] { return (viewer = visibleOne<VideoViewerScreen>(window)) != nullptr; })) {
        ADD_FAILURE() << "the tile opened no viewer";
        return false;
    }
    // Remembered, not returned at once: even when the snow stayed, the viewer is closed so that
    // the road can go on from the chat.
    const bool faded = processEventsUntil([&] { return !snow->isVisible(); });
    person.shoot(QStringLiteral("winter_video_viewer"));
    EXPECT_TRUE(faded) << "the snow stayed over the video";
    // Closing may delete the viewer, and the guarded pointer then turns null. Either that or a
    // hidden viewer counts as closed.
    const QPointer<VideoViewerScreen> shown(viewer);
    auto *back = viewer->findChild<QToolButton *>(QStringLiteral("video-viewer-back"));
    if (!back || !clickWidget(person, back, "the viewer's back button")
        || !processEventsUntil([&] { return !shown || !shown->isVisible(); })) {
        ADD_FAILURE() << "the viewer did not close";
        return false;
    }
    // Visible alone would already be true at the start of a fade in, so full opacity is awaited as
    // well.
    EXPECT_TRUE(processEventsUntil([&] { return snow->isVisible() && snow->opacity() == 1; }))
        << "the snow did not come back after the viewer";
    return faded;
}

// The commented channel's post opened to its comments and one written
// there: how many comments wear a snow cap. The person goes back to the list.
std::optional<int> cappedComments(PersonAtWindow &person, QWidget &window)
{
    // No value means a step on the way failed; 0 means the comments were reached but none wears a
    // cap. The caller reports the two differently.
    ChatDetailScreen *channel = openChatFromList(person, window, comments_road::kCommentedChannel);
    if (!channel)
        return std::nullopt;
    const auto bar = [&] { return comments_road::postTarget(person, channel, QStringLiteral("comments")); };
    if (!processEventsUntil([&] { return bar().has_value(); }, 10000)
        || !person.clickWhenSteady(channel->list()->viewport(), bar, "the post's comments bar")) {
        ADD_FAILURE() << "no post of the channel opens its comments";
        return std::nullopt;
    }
    ThreadScreen *thread = nullptr;
    // The pointer is set and tested first, so loading() is asked only of a thread that exists.
    if (!processEventsUntil([&] { return (thread = visibleOne<ThreadScreen>(window)) != nullptr && !thread->loading(); },
                            10000)) {
        ADD_FAILURE() << "the comments bar opened no comments";
        return std::nullopt;
    }
    MessageTextField *field = thread->input()->field();
    // Typed keys go to the widget that has the focus, so typing waits until the field has it.
    if (!person.clickWhenSteady(field, [&] { return std::optional(person.pointOf(field)); }, "the comment field")
        || !processEventsUntil([&] { return field->hasFocus(); }))
        return std::nullopt;
    const QString text = QStringLiteral("First snow!");
    person.type(text);
    // Return is pressed only once the composer holds the whole text, or a shorter comment could be
    // sent.
    if (!processEventsUntil([&] { return thread->composer().text() == text; }))
        return std::nullopt;
    person.press(Qt::Key_Return);
    const auto capped = [thread] { return cappedBubbles(thread->rows().bubbles(), *thread->list()); };
    int seen = 0;
    // A wait that runs out is no failure here: seen stays 0, the picture is still taken and the
    // person still goes back.
    processEventsUntil([&] { return (seen = capped()) > 0; }, 10000);
    person.shoot(QStringLiteral("winter_thread"));
    const QPointer<ThreadScreen> shown(thread);
    if (!person.clickWhenSteady(thread->backButton(), [&] { return std::optional(person.pointOf(thread->backButton())); },
                                "the comments' back button")
        || !processEventsUntil([&] { return !shown || !shown->isVisible(); }))
        return std::nullopt;
    // Pressed only where it shows; a channel without a visible back button needs no step back.
    if (channel->backButton()->isVisible()
        && !person.clickWhenSteady(channel->backButton(),
                                   [&] { return std::optional(person.pointOf(channel->backButton())); },
                                   "the channel's back button"))
        return std::nullopt;
    return seen;
}

} // namespace

void winterLookRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    // Taken in one look before anything is touched. Were winter already showing, the checks after
    // the switch would prove nothing.
    const WinterSeen before = winterOnTheChatList(window);
    EXPECT_FALSE(before.snow || before.garland || before.hat) << "winter showed with its automatic start off";

    if (!switchWinter(person, window, true))
        return;
    WinterSeen on;
    // The comma stores a fresh look and then tests it, so the three checks below describe the last
    // one taken.
    if (!processEventsUntil([&] { return (on = winterOnTheChatList(window)), on.snow && on.garland && on.hat; })) {
        person.shoot(QStringLiteral("winter_chat_list_missing"));
        EXPECT_TRUE(on.snow) << "no snow over the chat list";
        EXPECT_TRUE(on.garland) << "no garland under the chat list's header";
        EXPECT_TRUE(on.hat) << "no hat over the title";
        return;
    }
    person.shoot(QStringLiteral("winter_chat_list"));
    const std::optional<WinterInAChat> chat = winterInAChat(person, window, true);
    ASSERT_TRUE(chat.has_value()) << "Boris's chat did not open";
    EXPECT_TRUE(chat->pattern) << "the chat shows no winter pattern";
    EXPECT_GT(chat->cappedBubbles, 0) << "no bubble of the chat wears a snow cap";
    EXPECT_TRUE(chat->garland) << "no garland under the chat's header";
    person.shoot(QStringLiteral("winter_chat"));
    // Relies on Boris's chat still being open from the look taken above.
    EXPECT_TRUE(snowFadesOverTheVideo(person, window));
    const std::optional<int> comments = cappedComments(person, window);
    ASSERT_TRUE(comments.has_value()) << "the comments were not reached";
    EXPECT_GT(*comments, 0) << "no comment wears a snow cap";

    if (!switchWinter(person, window, false))
        return;
    WinterSeen off;
    // A leftover is reported without returning, so the chat is still looked at afterwards. The
    // chat's own checks then tell whether the look stayed there too.
    if (!processEventsUntil([&] { return (off = winterOnTheChatList(window)), !off.snow && !off.garland && !off.hat; })) {
        person.shoot(QStringLiteral("winter_chat_list_left_over"));
        ADD_FAILURE() << "winter stayed after the switch went off (snow " << off.snow << ", garland " << off.garland
                      << ", hat " << off.hat << ")";
    }
    const std::optional<WinterInAChat> left = winterInAChat(person, window, false);
    ASSERT_TRUE(left.has_value()) << "Boris's chat did not open again";
    EXPECT_FALSE(left->pattern) << "the winter pattern stayed in the chat";
    EXPECT_FALSE(left->garland) << "the garland stayed under the chat's header";
    EXPECT_EQ(left->cappedBubbles, 0) << "snow caps stayed on the bubbles";
}

void winterAnnouncementRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // The season is judged by the app's clock and not the machine's. The clock counts microseconds
    // and Qt takes milliseconds, so 1500000 becomes 1500.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(state.clock().nowMicros() / 1000);
    const bool inSeason = winterSeasonOf(now).has_value();
    ChatsTab *tab = visibleOne<ChatsTab>(window);
    ASSERT_TRUE(tab) << "the chat list is not shown";
    WinterAnnouncement *card = tab->winterAnnouncement();
    ASSERT_TRUE(card);
    // Outside the season the road ends here, having checked that neither the card nor the snow
    // shows.
    if (!inSeason) {
        EXPECT_FALSE(card->shown()) << "the announcement showed out of season";
        EXPECT_FALSE(winterOnTheChatList(window).snow) << "snow out of season with nothing switched on";
        return;
    }
    // The height is part of the test because a card can be marked as shown while it still takes up
    // no room in the list.
    if (!processEventsUntil([card] { return card->shown() && card->isVisible() && card->height() > 0; })) {
        person.shoot(QStringLiteral("winter_announcement_missing"));
        FAIL() << "the season's announcement is not over the chat list";
    }
    WinterSeen seen;
    // The wait's own result is not used; the check below reads the last look it stored.
    processEventsUntil([&] { return (seen = winterOnTheChatList(window)), seen.snow && seen.garland && seen.hat; });
    EXPECT_TRUE(seen.snow && seen.garland && seen.hat) << "the season's look is not on the list";
    person.shoot(QStringLiteral("winter_chat_list_announcement"));
    if (!clickWidget(person, card->closeButton(), "the announcement's close button"))
        return;
    // The card must give its room back too: a height left above 0 would be a gap over the chats.
    if (!processEventsUntil([card] { return !card->shown() && card->height() == 0; }))
        ADD_FAILURE() << "the announcement stayed after its close button";
    EXPECT_TRUE(winterOnTheChatList(window).snow) << "closing the announcement took the snow away";
}

} // namespace velmina::testing
