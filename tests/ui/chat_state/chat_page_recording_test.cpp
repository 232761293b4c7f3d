// The chat page's recording part at its own seams, over the test server with
// the generated microphone and camera on the fake clock: what the page lends
// it (the chat, the send snapshot, the reply, the list) and what it tells the
// page back, the send beside a locked recording, and the page going or
// moving on while a recording starts, runs or waits for its preview.

#include "chat_screen_test_support.h"

#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace velmina::testing {
namespace {

QCoro::Task<> noteRecordingTaskEnded(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

class ChatPageRecordingTest : public ChatScreenTest {
protected:
    void SetUp() override {}
    void make()
    {
        signInConnectedWithList();
        control.post(QStringLiteral("/__test/uploads/switch"), Json::object());
        devices = createGeneratedRecordingDevices(clock);
        makePart();
    }
    // A fresh part over the same signed-in state, its gates and counts anew.
    void makePart()
    {
        part.reset();
        holdAccess = false;
        accessGate = std::make_shared<Completion<bool>>();
        previewGate = std::make_shared<Completion<bool>>();
        previews = 0;
        typingStops = 0;
        changes = 0;
        told.clear();
        follows.clear();
        part = std::make_unique<ChatPageRecording>(
            *state,
            ChatPageRecording::Deps{.devices = devices.get(),
                                    .ensureAccess = [this](QList<WindowsDevice>) -> QCoro::Task<bool> {
                                        if (!holdAccess)
                                            co_return true;
                                        auto waiting = accessGate->wait();
                                        co_return co_await std::move(waiting);
                                    },
                                    .confirmVoicePreview = [this](VoicePreviewRequest) -> QCoro::Task<bool> {
                                        ++previews;
                                        auto waiting = previewGate->wait();
                                        co_return co_await std::move(waiting);
                                    },
                                    .options = &chatOptions},
            ChatPageRecording::Seams{
                .chatId = [this] { return chatId; },
                .assistantChat = [this] { return assistant; },
                .stopTyping = [this] { ++typingStops; },
                .sendSnapshot =
                    [this] {
                        return ComposerSendSnapshot{.lease = {state->currentUserId(), chatId, 0}, .replyTo = reply};
                    },
                .sendTargetCurrent =
                    [this](const ComposerSendSnapshot &snapshot) {
                        return snapshot.lease.chatId == chatId && snapshot.lease.accountId == state->currentUserId();
                    },
                .replySent = [this](const std::optional<Json> &sentWith) { repliesClosed.push_back(sentWith); },
                .followSent = [this](const ComposerSendSnapshot &, bool stillAtEnd) { follows.push_back(stillAtEnd); },
                .insertText = [this](const QString &text) { inserted << text; },
                .snack = [this](const QString &text) { told << text; }});
        QObject::connect(part.get(), &ChatPageRecording::changed, part.get(), [this] { ++changes; });
        QObject::connect(part.get(), &ChatPageRecording::ticked, part.get(), [this] { ++ticks; });
    }
    void TearDown() override
    {
        part.reset();
        ChatScreenTest::TearDown();
        devices.reset();
    }
    // Starts a task and tells when it has ended.
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        spawnDetached(noteRecordingTaskEnded(std::move(task), done));
        return done;
    }
    void recordVoice()
    {
        const auto done = start(part->onVoicePressStart());
        ASSERT_TRUE(processEventsUntil([&] { return *done; }, 20000));
        ASSERT_TRUE(part->isRecording());
    }
    void recordVideo()
    {
        const auto done = start(part->onVideoHoldStart());
        ASSERT_TRUE(processEventsUntil([&] { return *done; }, 20000));
        ASSERT_TRUE(part->recordingVideoNote());
        ASSERT_TRUE(part->circleCameraReady());
    }
    void advance(int ms)
    {
        for (int at = 0; at < ms; at += 100) {
            clock.advance(std::chrono::milliseconds(std::min(100, ms - at)));
            QCoreApplication::processEvents();
        }
    }
    std::vector<Json> sent()
    {
        std::vector<Json> payloads;
        for (const Json &event : control.receivedEvents(QStringLiteral("send_message")))
            payloads.push_back(event["args"][0]);
        for (const Json &body : control.receivedBodies(QStringLiteral("POST /api/messages")))
            payloads.push_back(body);
        return payloads;
    }
    QStringList files()
    {
        return QDir(state->paths().tempDir())
            .entryList({QStringLiteral("vl_voice_*"), QStringLiteral("vl_circle_*"), QStringLiteral("vl_videonote_*")},
                       QDir::Files);
    }

    std::unique_ptr<RecordingDevices> devices;
    std::unique_ptr<ChatPageRecording> part;
    QString chatId = kServerChat;
    bool assistant = false;
    std::optional<Json> reply;
    bool holdAccess = false;
    std::shared_ptr<Completion<bool>> accessGate = std::make_shared<Completion<bool>>();
    int previews = 0;
    std::shared_ptr<Completion<bool>> previewGate = std::make_shared<Completion<bool>>();
    int typingStops = 0;
    std::vector<std::optional<Json>> repliesClosed;
    std::vector<bool> follows;
    QStringList inserted;
    QStringList told;
    int changes = 0;
    int ticks = 0;
};

// The send beside a locked recording ends it as the page's chat calls for:
// a voice note and a round video go to the snapshot's chat replying to its
// message, the page closing that reply and following them down (the round
// video only while the list still stands at its end); in the assistant's
// chat the same press finishes a dictation and nothing is sent.
TEST_F(ChatPageRecordingTest, TheSendBesideALockedRecordingSendsItWithItsReplyOrFinishesADictation)
{
    make();
    reply = Json{{"_id", "m-replied"}, {"content", "earlier"}};

    recordVideo();
    EXPECT_EQ(typingStops, 1) << "the typing ends when a recording starts";
    part->onVoiceLongPressMove({0, ChatPageRecording::kLockDragPx});
    ASSERT_TRUE(part->recordLocked());
    advance(1200);
    EXPECT_GT(ticks, 0);
    part->sendLockedRecording();
    ASSERT_TRUE(processEventsUntil([&] { return sent().size() == 1 && files().isEmpty(); }, 30000))
        << sent().size() << " sent, files: " << files().join(u',').toStdString();
    EXPECT_EQ(readText(sent()[0], {"type"}), u"p2p_video");
    EXPECT_EQ(readText(sent()[0], {"chatId"}), kServerChat);
    EXPECT_EQ(readText(sent()[0], {"replyToId"}), u"m-replied");
    ASSERT_EQ(repliesClosed.size(), 1u);
    EXPECT_EQ(repliesClosed[0], reply);
    EXPECT_EQ(follows, std::vector<bool>{true});
    EXPECT_FALSE(part->isRecording());

    recordVoice();
    part->onVoiceLongPressMove({0, ChatPageRecording::kLockDragPx});
    advance(1500);
    part->onVoicePressEnd();
    EXPECT_TRUE(part->isRecording()) << "a locked recording ignores the release";
    part->sendLockedRecording();
    ASSERT_TRUE(processEventsUntil([&] { return sent().size() == 2 && files().isEmpty(); }, 30000));
    EXPECT_EQ(readText(sent()[1], {"type"}), u"p2p_audio");
    EXPECT_EQ(readText(sent()[1], {"replyToId"}), u"m-replied");
    EXPECT_EQ(repliesClosed.size(), 2u);
    EXPECT_EQ(follows, (std::vector<bool>{true, false}));

    assistant = true;
    recordVoice();
    part->onVoiceLongPressMove({0, ChatPageRecording::kLockDragPx});
    advance(1500);
    part->sendLockedRecording();
    advance(1000); // past the recogniser's 900 ms
    ASSERT_TRUE(processEventsUntil([&] { return !told.isEmpty() && files().isEmpty(); }, 20000));
    EXPECT_FALSE(part->isRecording());
    EXPECT_EQ(told, QStringList{QStringLiteral("Не удалось распознать русскую речь")});
    EXPECT_TRUE(inserted.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(sent().size(), 2u) << "a dictation is never sent as a voice note";
}

// The page goes while a recording starts, runs or waits for its preview:
// the recording ends unsent, its files go, and the part tells the page
// nothing from then on, whatever answers arrive afterwards.
TEST_F(ChatPageRecordingTest, ThePageGoingEndsEveryRecordingUnsentAndSilently)
{
    enum class When { askingAccess, recordingVoice, recordingVideo, previewing };
    make();
    for (const When when : {When::askingAccess, When::recordingVoice, When::recordingVideo, When::previewing}) {
        SCOPED_TRACE(int(when));
        makePart();
        std::shared_ptr<bool> starting;
        if (when == When::askingAccess) {
            holdAccess = true;
            starting = start(part->onVoicePressStart());
            ASSERT_TRUE(processEventsUntil([&] { return typingStops == 1; }));
        } else if (when == When::recordingVideo) {
            recordVideo();
            advance(1200);
        } else {
            chatOptions.setChatOption(state->currentUserId(), ChatOption::previewVoice, when == When::previewing);
            recordVoice();
            advance(1500);
            if (when == When::previewing) {
                part->onVoicePressEnd();
                ASSERT_TRUE(processEventsUntil([&] { return previews == 1; }));
            }
        }
        const int changesBefore = changes;
        const QStringList toldBefore = told;
        part->dispose();
        EXPECT_FALSE(part->isRecording());
        EXPECT_FALSE(part->recordingVideoNote());
        accessGate->complete(true);
        previewGate->complete(true);
        if (starting) {
            ASSERT_TRUE(processEventsUntil([&] { return *starting; }));
        }
        advance(1000);
        ASSERT_TRUE(processEventsUntil([&] { return files().isEmpty(); }, 20000))
            << files().join(u',').toStdString();
        QCoreApplication::processEvents();
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(changes, changesBefore) << "the part told the page after it went";
        EXPECT_EQ(told, toldBefore);
        EXPECT_TRUE(follows.empty());
        EXPECT_FALSE(part->isRecording());
    }
}

// The page moved to another chat while the start waited for the system's
// consent, or while a note was recorded: the recording belongs to the chat
// it was asked in and nothing of it is sent; the next press in the new chat
// records there.
TEST_F(ChatPageRecordingTest, ARecordingThePageMovedAwayFromSendsNothing)
{
    make();
    recordVoice();
    advance(1500);
    chatId = kTeamChat;
    part->abandon();
    EXPECT_FALSE(part->isRecording());
    ASSERT_TRUE(processEventsUntil([&] { return files().isEmpty(); }));

    holdAccess = true;
    const auto starting = start(part->onVoicePressStart());
    ASSERT_TRUE(processEventsUntil([&] { return typingStops == 2; }));
    chatId = kServerChat;
    part->abandon();
    accessGate->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return *starting; }));
    EXPECT_FALSE(part->isRecording());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(sent().empty());

    holdAccess = false;
    recordVoice();
    advance(1200);
    part->onVoicePressEnd();
    ASSERT_TRUE(processEventsUntil([&] { return sent().size() == 1 && files().isEmpty(); }, 30000));
    EXPECT_EQ(readText(sent()[0], {"chatId"}), kServerChat);
}

} // namespace
} // namespace velmina::testing
