/*
 * Has Boris send two short voice notes, starts the first from its bubble and checks that the
 * player goes on to the second without another click. The notes are made as audio files, uploaded,
 * and announced as messages; their ids then serve to follow them through the player's queue. The
 * screen is used for the click and the pictures, while progress is read from the
 * VoicePlaybackController itself.
 */
#include "app/road_voice_notes_in_a_row.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "startup/velmina_app.h"
#include "state/app_state.h"
#include "state/playback/voice_playback_controller.h"
#include "support/test_audio.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace voice_row_road {

const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kBoris = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kAnna = QStringLiteral("6650a1f0c0ffee0000000001");

} // namespace voice_row_road

void voiceNotesInARowRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    using namespace voice_row_road;
    VelminaApp *app = window.findChild<VelminaApp *>();
    ASSERT_TRUE(app && app->voicePlayback()) << "the window has no player";
    VoicePlaybackController &player = *app->voicePlayback();
    ChatDetailScreen *chat = openChatFromList(person, window, kBorisChat);
    ASSERT_TRUE(chat);

    // Boris sends two short voice notes, one after the other.
    QTemporaryDir temp;
    // The directory and its files are removed at the end of the road. The player doesn't need
    // them, as the messages point to the uploaded copies.
    ASSERT_TRUE(temp.isValid());
    QStringList ids;
    for (const QString &name : {QStringLiteral("road_note_first.wav"), QStringLiteral("road_note_second.wav")}) {
        TestAudioSpec spec;
        // 1.5 seconds at 8000 samples a second is 12000 samples per channel: a small upload that
        // still plays long enough for the waits below to see it.
        spec.seconds = 1.5;
        spec.sampleRate = 8000;
        const QString made = temp.filePath(name);
        ASSERT_TRUE(makeTestAudio(made, spec));
        QFile file(made);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(uploadToTestServer(name, file.readAll()));
        // The notes are sent in the order of the loop, so ids[0] is the first and ids[1] the
        // second in all the checks below.
        const std::optional<QString> id =
            receiveMessage(kBorisChat, kBoris, kAnna,
                           Json{{"type", "voice"},
                                {"fileUrl", "/uploads/" + name.toStdString()},
                                {"fileName", name.toStdString()},
                                {"duration", "0:01"},
                                {"waveform", Json::array({0.3, 0.8, 0.5, 0.9, 0.2, 0.6})}},
                           QStringLiteral("голосовое"));
        ASSERT_TRUE(id) << "the server did not take " << name.toStdString();
        ids.append(*id);
    }
    // With nothing current this gives an empty string, which matches neither note's id.
    const auto current = [&] { return player.currentItem() ? player.currentItem()->id : QString(); };
    const auto queued = [&] {
        QStringList found;
        for (const VoicePlaybackItem &item : player.queue())
            found.append(item.id);
        return found;
    };
    ASSERT_TRUE(processEventsUntil([&] { return queued().contains(ids[0]) && queued().contains(ids[1]); }, 15000))
        << "the notes never reached the player's queue: " << queued().join(", ").toStdString();
    // Nothing may stand between the two, or the player would go to that first. The wait above has
    // to come before this: indexOf gives -1 for a missing id, and -1 + 1 = 0 would pass with the
    // second note at index 0.
    ASSERT_TRUE(queued().indexOf(ids[1]) == queued().indexOf(ids[0]) + 1) << "the second note does not follow the first";

    // The first note's play button; it plays to its end and the second
    // follows by itself.
    ASSERT_TRUE(person.clickWhenSteady(chat->list()->viewport(),
                                       [&] { return partOfMessage(person, chat, ids[0], QStringLiteral("voice-play")); },
                                       "the first note's play button"));
    // Both conditions are needed, since a note can be the current one before its sound has
    // started.
    ASSERT_TRUE(processEventsUntil([&] { return current() == ids[0] && player.state() == PlayerState::playing; }, 20000))
        << "the first note did not play";
    person.shoot(QStringLiteral("voice_row_a_first_playing"));
    // Nothing is clicked between this wait and the one before, so only the player can have brought
    // the second note on.
    ASSERT_TRUE(processEventsUntil([&] { return current() == ids[1] && player.state() == PlayerState::playing; }, 20000))
        << "the second note did not follow the first: now " << current().toStdString();
    person.shoot(QStringLiteral("voice_row_b_second_playing"));
    // The last of the chat's notes ends the playback.
    EXPECT_TRUE(processEventsUntil([&] { return !player.hasCurrentItem(); }, 20000))
        << "the second note did not play to its end";
    EXPECT_TRUE(chat->isVisible());
    person.shoot(QStringLiteral("voice_row_c_both_played"));
}

} // namespace velmina::testing
