/*
 * Plays a generated voice message through the window: seeded on the test server, started from its
 * bubble, paused in the chat header's strip, opened in the full sheet, made a favourite and
 * stopped. Clicks go through the person at the window, while most results are read from the one
 * VoicePlaybackController that the app owns. Each step starts from the state the step before it
 * left, so their order is fixed. App work is asynchronous, so results are awaited with
 * processEventsUntil, which lets events run between checks.
 */
#include "app/road_audio.h"

#include "app/road_support.h"

#include "app/person_at_window.h"
#include "startup/velmina_app.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/playback/voice_playback_controller.h"
#include "support/test_audio.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/message_list/message_list_view.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/playback/full_audio_player_sheet.h"
#include "ui/playback/global_audio_playback_bar.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace audio_road {

const QString kAudioBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const char *kAudioBoris = "6650a1f0c0ffee0000000002";
const char *kAudioAnna = "6650a1f0c0ffee0000000001";
// One name serves the upload, the message's URL and the search in the player's queue, so the three
// have to stay the same.
const QString kVoiceName = QStringLiteral("road_voice.wav");

} // namespace audio_road

// The return type has to be void, because a failed ASSERT_ macro returns from the function without
// a value. The later steps are then skipped, as they would use widgets that never appeared.
void audioRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace audio_road;
    VelminaApp *app = window.findChild<VelminaApp *>();
    ASSERT_TRUE(app && app->voicePlayback()) << "the window has no player";
    VoicePlaybackController &player = *app->voicePlayback();

    // Boris sends a voice message of twenty seconds: long enough that it
    // still plays when a loaded machine comes to pause it.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    TestAudioSpec spec;
    spec.seconds = 20.0;
    // 20 seconds at 8000 samples a second make 160,000 samples per channel, and base64 then adds
    // about a third to the file's bytes.
    spec.sampleRate = 8000; // small enough for one upload
    const QString made = temp.filePath(kVoiceName);
    ASSERT_TRUE(makeTestAudio(made, spec));
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Json upload = Json::object();
    upload["name"] = kVoiceName.toStdString();
    // Base64 lets the binary file travel inside a JSON string.
    upload["base64"] = file.readAll().toBase64().toStdString();
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/uploads"), upload));
    Json fields = Json::object();
    fields["type"] = "voice";
    fields["fileUrl"] = "/uploads/" + kVoiceName.toStdString();
    fields["fileName"] = kVoiceName.toStdString();
    // This is only the text the message carries. The length the player reports is checked
    // separately, once the voice plays.
    fields["duration"] = "0:20";
    Json message = Json::object();
    message["chatId"] = kAudioBorisChat.toStdString();
    message["senderId"] = kAudioBoris;
    message["count"] = 1;
    message["content"] = "голосовое";
    message["fields"] = fields;
    const std::optional<Json> posted = postToTestServer(QStringLiteral("/__test/messages"), message);
    ASSERT_TRUE(posted);
    const Json *ids = readArray(*posted, {"ids"});
    // One message was asked for, so exactly one id must come back. The event below and the search
    // for the bubble both depend on it.
    ASSERT_TRUE(ids && ids->size() == 1) << posted->dump();
    const QString voiceId = textForm(ids->at(0));
    // The chat's history is fresh, so the new message reaches the app the
    // way a new message does: over the realtime socket.
    Json sender = Json::object();
    sender["_id"] = kAudioBoris;
    sender["username"] = "Boris Petrov";
    // The stored message keeps these values nested under "fields", while the socket event carries
    // them at the top level beside the ids. Copying them keeps both descriptions of the voice the
    // same.
    Json wire = fields;
    // The server's own id is reused, so the event speaks of the message already stored there and
    // not of a second one.
    wire["_id"] = voiceId.toStdString();
    wire["id"] = voiceId.toStdString();
    wire["chatId"] = kAudioBorisChat.toStdString();
    wire["sender"] = sender;
    wire["content"] = "голосовое 1";
    wire["createdAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    Json emitted = Json::object();
    // The event is addressed to the receiving account; the sender appears only inside the message.
    emitted["userId"] = kAudioAnna;
    emitted["event"] = "receive_message";
    emitted["args"] = Json::array({wire});
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/socket/emit"), emitted));

    ChatDetailScreen *chat = openChatFromList(person, window, kAudioBorisChat);
    ASSERT_TRUE(chat);
    const auto voiceInQueue = [&]() -> std::optional<VoicePlaybackItem> {
        // The end of the URL is compared, so the item is found whether or not an origin stands
        // before the path.
        for (const VoicePlaybackItem &item : player.queue())
            if (item.url.endsWith(kVoiceName) && item.isVoice)
                return item;
        return std::nullopt;
    };
    const auto queueText = [&] {
        QStringList urls;
        for (const VoicePlaybackItem &item : player.queue())
            urls.append(item.url);
        return urls.join(QStringLiteral(", ")).toStdString();
    };
    // On failure the text tells two cases apart: the message never reached the chat, or it did and
    // the queue did not take it up.
    ASSERT_TRUE(processEventsUntil([&] { return voiceInQueue().has_value(); }, 15000))
        << "the chat's voice message never reached the player's queue: " << queueText() << "; the message is "
        << (state.chats().messageInChat(kAudioBorisChat, voiceId) ? "in the chat" : "not in the chat");
    person.shoot(QStringLiteral("11a_voice_in_chat"));

    // The voice bubble's play button starts it in the app-wide player.
    const auto playButton = [&]() -> std::optional<QPoint> {
        // The rows are walked anew on every call, so the point follows the list when it scrolls or
        // new rows arrive.
        MessageListView *list = chat->list();
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat->bubbles().rowAt(i);
            if (!row || !row->inputs.message || row->inputs.message->id != voiceId)
                continue;
            // A button whose centre lies outside the viewport gives no point, since a click there
            // would miss the list.
            for (const auto &hit : chat->bubbles().hitTargets(i, list->rows()[std::size_t(i)], list->rowRect(i)))
                if (hit.name == QStringLiteral("voice-play") && list->viewport()->rect().contains(hit.rect.center().toPoint()))
                    return person.pointOf(list->viewport(), hit.rect.center().toPoint());
        }
        return std::nullopt;
    };
    ASSERT_TRUE(person.clickWhenSteady(chat->list()->viewport(), playButton, "the voice message's play button"));
    ASSERT_TRUE(processEventsUntil([&] { return player.state() == PlayerState::playing; }, 20000))
        << "the voice message did not play";
    EXPECT_EQ(player.state(), PlayerState::playing);
    // The generated 20 seconds are 20000 ms, with 500 ms allowed on either side for what the
    // decoder reports.
    EXPECT_TRUE(processEventsUntil([&] { return player.durationMs() >= 19500 && player.durationMs() <= 20500; }))
        << "the message's length was " << player.durationMs() << " ms";

    // The chat's header shows the player's strip (the shell's bar stands
    // back while a chat is open beside the list): its button pauses.
    QWidget *strip = nullptr;
    // The strip is looked up again on each pass, as it may not exist yet; existing but hidden does
    // not count either.
    ASSERT_TRUE(processEventsUntil([&] {
        strip = chat->findChild<QWidget *>(QStringLiteral("voice-strip-plate"));
        return strip && strip->isVisible();
    })) << "the chat's header shows no player strip";
    person.shoot(QStringLiteral("11b_strip_playing"));
    ASSERT_TRUE(clickWidget(person, strip->findChild<QWidget *>(QStringLiteral("voice-strip-play")), "the strip's pause"));
    EXPECT_TRUE(processEventsUntil([&] { return player.state() == PlayerState::paused; })) << "the strip did not pause";
    person.shoot(QStringLiteral("11c_strip_paused"));

    // A tap on the strip's title opens the full player.
    ASSERT_TRUE(clickWidget(person, strip->findChild<QWidget *>(QStringLiteral("voice-strip-title")), "the strip's title"));
    FullAudioPlayerSheet *sheet = nullptr;
    // The assignment inside the condition is intended: it keeps the sheet that ended the wait for
    // the steps below.
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = visibleOne<FullAudioPlayerSheet>(window)) != nullptr; }))
        << "the strip opened no full player";
    EXPECT_TRUE(player.fullPlayerOpen());
    EXPECT_TRUE(processEventsUntil([&] { return !strip->isVisible(); })) << "the strip stands back while the sheet is open";
    QWidget *favourite = sheet->findChild<QWidget *>(QStringLiteral("audio-sheet-favourite"));
    ASSERT_TRUE(clickWidget(person, favourite, "the favourite button"));
    ASSERT_TRUE(player.currentItem());
    // The id is copied now because the stop leaves no current item to read it from, and the
    // favourite is checked again after that.
    const QString id = player.currentItem()->id;
    EXPECT_TRUE(processEventsUntil([&] { return player.isFavorite(id); }))
        << "the message did not become a favourite: " << player.favorites().size() << " favourites, "
        << window.findChildren<FullAudioPlayerSheet *>().size() << " sheets, the button "
        << (favourite->isEnabled() ? "enabled" : "disabled") << ", the queue " << queueText();
    person.shoot(QStringLiteral("11d_sheet_favourite"));

    // Stop: nothing current, the sheet closed, the bar gone.
    const QPointer<FullAudioPlayerSheet> shownSheet(sheet);
    ASSERT_TRUE(clickWidget(person, sheet->findChild<QWidget *>(QStringLiteral("audio-sheet-stop")), "the stop button"));
    // A closed sheet may be hidden or already deleted. The QPointer turns null on deletion, so
    // both count as closed.
    EXPECT_TRUE(processEventsUntil([&] { return !player.hasCurrentItem() && (!shownSheet || !shownSheet->isVisible()); }))
        << "stop left the player or the sheet";
    EXPECT_TRUE(processEventsUntil([&] { return !player.fullPlayerOpen() && !strip->isVisible(); }));
    EXPECT_EQ(visibleOne<GlobalAudioPlaybackBar>(window), nullptr) << "a bar is left after the stop";
    EXPECT_TRUE(player.isFavorite(id)) << "the favourite outlived the stop";
    person.shoot(QStringLiteral("11e_stopped"));
}

} // namespace velmina::testing
