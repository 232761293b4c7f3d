// Every chat page comes from the one factory, with the whole wiring: a chat
// opened from another (a forward's target or source) records as the first
// one does.

#include "ui/chat_state/chat_screen_test_support.h"

#include "ui/navigator_test_window.h"
#include "channel/queued_messenger.h"
#include "platform/app_lifecycle.h"
#include "platform/media_recording.h"
#include "platform/windows_shell.h"
#include "services/call_audio_ownership.h"
#include "services/media_session_service.h"
#include "state/playback/bubble_playback.h"
#include "state/playback/voice_playback_controller.h"
#include "state/playback/voice_transcripts.h"
#include "support/fake_native_audio.h"
#include "ui/bubbles/round_video_bubble.h"
#include "ui/bubbles/video_sticker_surface.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/chat/thread/thread_screen.h"
#include "ui/composer/smart_message_input.h"
#include "ui/composer/smart_record_action_button.h"
#include "ui/notebook/notebook_screen.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

namespace velmina::testing {
namespace {

// Whatever opens a chat asks the factory: no other file of the app makes
// a chat page, so none can leave a part of the wiring out.
TEST(ChatPageFactory, IsTheOnePlaceThatBuildsChatPages)
{
    const QRegularExpression builds(QStringLiteral(
        R"((new\s+ChatDetailScreen\s*[({])|(make_(unique|shared)\s*<\s*ChatDetailScreen\s*>)|(^\s*ChatDetailScreen\s+\w+\s*[({]))"),
        QRegularExpression::MultilineOption);
    QStringList builders;
    QDirIterator files(QStringLiteral(VELMINA_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++read;
        if (builds.match(QString::fromUtf8(file.readAll())).hasMatch())
            builders << QDir(QStringLiteral(VELMINA_SOURCE_DIR)).relativeFilePath(file.fileName());
    }
    EXPECT_GT(read, 100) << "the app's sources were not found";
    EXPECT_EQ(builders, QStringList{QStringLiteral("app/ui/chat/chat_page_factory.cpp")});
}

class ChatPageFactoryTest : public ChatScreenTest {
protected:
    bool recordOffered(ChatDetailScreen *page)
    {
        return processEventsUntil([&] {
            auto *button = qobject_cast<SmartRecordActionButton *>(page->messageInput()->actionControl());
            return button && button->isVisible();
        });
    }
};

// A chat opened from a chat (here a forward's source, as a forward's
// target opens) comes from the same factory and offers the microphone.
TEST_F(ChatPageFactoryTest, AChatOpenedFromAChatIsWiredAsTheFirst)
{
    const std::unique_ptr<RecordingDevices> devices = createGeneratedRecordingDevices(clock);
    NavigatorTestWindow window = showNavigatorTestWindow(clock, {420, 720}, QStringLiteral("light"));
    ChatPageFactory factory({.state = *state, .options = &chatOptions, .recording = devices.get()});
    ChatDetailScreen *first = factory.push(*window.navigator, {.chatId = kServerChat, .title = QStringLiteral("Борис")});
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->top() == first && !first->screenState().history().initialLoading(); }));
    EXPECT_TRUE(recordOffered(first)) << "the first chat offers no microphone";

    first->openForwardedChat(kTeamChat, QStringLiteral("Команда Velmina"));
    ChatDetailScreen *opened = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        opened = qobject_cast<ChatDetailScreen *>(window.navigator->top());
        return opened && opened != first && !opened->screenState().history().initialLoading();
    }));
    EXPECT_EQ(factory.built(), 2);
    EXPECT_EQ(&opened->pageFactory(), &factory) << "the opened chat builds its own openings elsewhere";
    EXPECT_TRUE(recordOffered(opened)) << "the chat opened from a chat offers no microphone";
    saveScreenshot(window.root.get(), QStringLiteral("chat_opened_from_a_chat_420"));
    // Its back closes it while it is on top.
    opened->backButton()->click();
    EXPECT_TRUE(processEventsUntil([&] { return window.navigator->top() == first; }));
}

// Every part of a page the factory builds is made with the wiring's
// devices, the notebook in the notes chat's place among them (it is made
// as the page is): a part made before the wiring came would keep the
// stand-in it started with, and its row here fails.
TEST_F(ChatPageFactoryTest, EveryPartOfABuiltPageHasTheWiringsDevices)
{
    const std::unique_ptr<RecordingDevices> devices = createGeneratedRecordingDevices(clock);
    channel::QueuedMessenger messenger;
    WindowsShell shell{messenger.app()};
    // In the background: a part without the window's lifecycle counts
    // itself in the foreground.
    ManualAppLifecycle lifecycle(LifecycleState::hidden);
    QTemporaryDir temp;
    FakeNativeAudio native;
    CallAudioOwnership calls;
    MediaSessionService session{nullptr};
    VoicePlaybackController player{VoicePlaybackController::Deps{clock, native, temp.path(), calls, session}};
    VoiceTranscripts transcripts;
    NavigatorTestWindow window = showNavigatorTestWindow(clock, {420, 720}, QStringLiteral("light"));
    const ChatPageFactory factory({.state = *state,
                                   .options = &chatOptions,
                                   .playback = &player,
                                   .recording = devices.get(),
                                   .shell = &shell,
                                   .lifecycle = &lifecycle,
                                   .transcripts = &transcripts,
                                   .stickerPanel = [](StickerPanelHooks) -> QWidget * { return new QWidget; }});
    ChatDetailScreen *chat = factory.push(*window.navigator, {.chatId = kServerChat, .title = QStringLiteral("Борис")});
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->top() == chat && !chat->screenState().history().initialLoading(); }));
    const std::unique_ptr<ChatDetailScreen> notes(
        factory.build({.chatId = QStringLiteral("local_notes"), .title = QStringLiteral("Заметки")}, false, {}));
    ASSERT_NE(notes->notebook(), nullptr) << "the notes chat shows no notebook";
    const NotebookScreenParams &notebook = notes->notebook()->params();

    const struct {
        const char *part;
        std::function<bool()> real;
    } parts[] = {
        {"the composer's recording", [&] { return chat->screenState().recording().canRecord() && recordOffered(chat); }},
        {"the bubbles' player",
         [&] { return qobject_cast<ControllerBubblePlayback *>(chat->bubbles().voicePlayback()) != nullptr; }},
        {"the header's player strip", [&] { return chat->header()->voicePlayback() == &player; }},
        {"the video stickers", [&] { return chat->bubbles().videoStickers()->services().lifecycle == &lifecycle; }},
        {"the round videos", [&] { return !chat->bubbles().roundVideos()->appResumed(); }},
        {"the sticker panel", [&] { return chat->messageInput()->stickerButton()->isEnabled(); }},
        {"the notebook's microphone and camera", [&] { return notebook.media.recording == devices.get(); }},
        {"the notebook's consent", [&] { return notebook.media.privacy && notebook.media.windowsAllows; }},
        {"the notebook's voice player", [&] { return notebook.media.audio == &player.audio(); }},
        {"the notebook's window lifecycle", [&] { return notebook.lifecycle == &lifecycle; }},
    };
    for (const auto &part : parts)
        EXPECT_TRUE(part.real()) << part.part << " holds a stand-in";

    // A post's comments opened from the page open their chats through the
    // page's factory, as the page does.
    chat->openThreadScreen(QStringLiteral("6650a1f0c0ffee00000000f1"));
    ThreadScreen *thread = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (thread = qobject_cast<ThreadScreen *>(window.navigator->top())); }));
    EXPECT_EQ(thread->pageFactory(), &factory);
}

} // namespace
} // namespace velmina::testing
