// The camera's shots and the video reactions from the chat screen over the
// test server: a photo or a video sent through the preview, an account
// switch while the preview or the recorder is open, and the clip that never
// outlives its send.

#include "chat_screen_test_support.h"

#include "state/media/media_preparation.h"
#include "state/media/media_state.h"
#include "support/test_video.h"
#include "utils/completion.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtGui/QImage>

namespace velmina::testing {
namespace {

// Confirms like the stand-in once released (at once unless held).
class HeldPreview final : public MediaPreviewScreen {
public:
    // Filled before any waiting, so a test can see from its size that the preview has opened while
    // the flow is still held there.
    std::vector<MediaPreviewRequest> requests;
    bool hold = false;
    std::shared_ptr<Completion<bool>> released = std::make_shared<Completion<bool>>();
    QCoro::Task<std::optional<MediaPreviewResult>> open(MediaPreviewRequest request) override
    {
        requests.push_back(request);
        if (hold) {
            // The copy of the shared pointer lives in the coroutine's frame and keeps the gate
            // alive for as long as the flow is suspended on it.
            const std::shared_ptr<Completion<bool>> gate = released;
            auto waiting = gate->wait();
            co_await std::move(waiting);
        }
        ConfirmingMediaPreview confirming;
        auto confirmed = confirming.open(request);
        co_return co_await std::move(confirmed);
    }
};

// Builds the screen by hand so that the preview, the camera page and the recorder are the
// fixture's own. A test sets shot or clip, starts a flow on the screen, and can hold it at the
// preview or the recorder to change something in the middle.
class ChatCameraTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        control.post(QStringLiteral("/__test/uploads/switch"), Json::object());
        // The callbacks read the fixture's members when they are called, not when the screen is
        // built. That is why a test can choose the shot or the clip after SetUp.
        screen = std::make_unique<ChatDetailScreenState>(
            ChatDetailScreenParams{.chatId = kServerChat, .title = QStringLiteral("Чат")},
            ChatDetailScreenDeps{.state = *state,
                                 .history = {.viewport = viewport, .scrollMemory = memory},
                                 .options = &chatOptions,
                                 .attachments = {
                                     .mediaPreview = &preview,
                                     .openCameraPage = [this]() -> QCoro::Task<std::optional<Json>> {
                                         ++pagesOpened;
                                         co_return shot;
                                     },
                                     .recordVideoReaction =
                                         [this]() -> QCoro::Task<std::optional<LiveVideoReactionResult>> {
                                         ++recordersOpened;
                                         if (holdRecorder) {
                                             const auto gate = recorderReleased;
                                             auto waiting = gate->wait();
                                             co_await std::move(waiting);
                                         }
                                         // Read only after the wait, so the flow gets the clip as
                                         // it is when the recorder is released.
                                         co_return clip;
                                     }}});
        // The screen is also the context object, so the connection ends together with it.
        QObject::connect(screen.get(), &ChatDetailScreenState::snackRequested, screen.get(),
                         [this](const ChatSnack &snack) { snacks << snack.text; });
        openAndLoad(*screen);
    }
    // The camera page writes into the app's temporary folder.
    QString cameraPhoto()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 90, 40));
        // The name is fixed, so a second photo in the same test would replace the first.
        const QString path = state->paths().tempDir() + QStringLiteral("/vl_photo_1.jpg");
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }
    QString cameraVideo(const QString &name)
    {
        const QString path = state->paths().tempDir() + QLatin1Char('/') + name;
        EXPECT_TRUE(makeTestVideo(path, 4096));
        return path;
    }
    // "Фото 2026-12-28 15:04.jpg": when it was taken, as a person reads it;
    // the upload's name tells the same moment in the characters upload
    // names allow.
    QString takenAt() const { return state->clock().nowLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }
    // Both names are worked out at the time of the check. They match only while the state's clock
    // has stayed within the same minute for takenAt and the same second here.
    QString uploadedAt() const { return state->clock().nowLocal().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")); }
    // Takes the first argument of every send_message event the server has received so far. The
    // list is empty until one arrives, so tests that expect a message poll it.
    std::vector<Json> sent()
    {
        std::vector<Json> payloads;
        for (const Json &event : control.receivedEvents(QStringLiteral("send_message")))
            payloads.push_back(event["args"][0]);
        return payloads;
    }
    // Lists the files in the folder for prepared media; comparing the list before and after a flow
    // shows whether a copy was left behind.
    QStringList preparedCopies() const
    {
        return QDir(state->media().preparation().tempDir()).entryList(QDir::Files);
    }

    HeldPreview preview;
    // Stays empty when the camera page is to return without a result.
    std::optional<Json> shot;
    std::optional<LiveVideoReactionResult> clip;
    bool holdRecorder = false;
    std::shared_ptr<Completion<bool>> recorderReleased = std::make_shared<Completion<bool>>();
    // The two counters tell a flow that never reached its page from one that reached it and got
    // nothing.
    int pagesOpened = 0;
    int recordersOpened = 0;
    QStringList snacks;
};

TEST_F(ChatCameraTest, AVideoFromTheCameraGoesAsAVideoNamedAsAPersonWouldAndIsDeleted)
{
    // The typed text becomes the caption without its outer blanks: "look".
    screen->composer().setText(QStringLiteral("  look  "));
    const QString taken = cameraVideo(QStringLiteral("vl_circle_9.mp4"));
    shot = Json{{"file", toStd(taken)}, {"type", "video"}};
    runTask(screen->openCamera(), 60000);
    ASSERT_EQ(preview.requests.size(), 1u);
    EXPECT_EQ(preview.requests[0].type, MediaPreviewType::video);
    EXPECT_EQ(preview.requests[0].initialCaption, u"look");
    EXPECT_EQ(preview.requests[0].fileName, QStringLiteral("Видео ") + takenAt() + QStringLiteral(".mp4"));
    // The end of openCamera does not mean that the message has reached the server, so the test
    // waits for it there.
    ASSERT_TRUE(processEventsUntil([&] { return !sent().empty(); }, 60000));
    EXPECT_EQ(readText(sent().back(), {"type"}), u"video");
    EXPECT_EQ(readText(sent().back(), {"content"}), u"look");
    // The upload's name says the same as the preview's, but with an underscore and dashes for the
    // blank and the colon, and with the seconds.
    EXPECT_EQ(readText(sent().back(), {"fileName"}), QStringLiteral("video_") + uploadedAt() + QStringLiteral(".mp4"));
    EXPECT_TRUE(screen->composer().text().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(taken)) << "the capture does not stay once sent";
}

TEST_F(ChatCameraTest, APhotoFromTheCameraIsPreparedAndSentAsAnImage)
{
    const QString taken = cameraPhoto();
    shot = Json{{"file", toStd(taken)}, {"type", "image"}};
    runTask(screen->openCamera(), 60000);
    ASSERT_EQ(preview.requests.size(), 1u);
    EXPECT_EQ(preview.requests[0].type, MediaPreviewType::image);
    const QString name = QStringLiteral("Фото ") + takenAt() + QStringLiteral(".jpg");
    EXPECT_EQ(preview.requests[0].fileName, name);
    ASSERT_TRUE(processEventsUntil([&] { return !sent().empty(); }, 60000));
    EXPECT_EQ(readText(sent().back(), {"type"}), u"image");
    EXPECT_EQ(readText(sent().back(), {"fileName"}), QStringLiteral("photo_") + uploadedAt() + QStringLiteral(".jpg"));
    EXPECT_FALSE(QFileInfo::exists(taken)) << "the capture does not stay once sent";
}

TEST_F(ChatCameraTest, ACaptureGivenUpInThePreviewIsDeleted)
{
    const QString taken = cameraPhoto();
    shot = Json{{"file", toStd(taken)}, {"type", "image"}};
    preview.hold = true;
    // The flag is shared because the detached flow can outlive this body if an ASSERT below ends
    // the test early.
    auto done = std::make_shared<bool>(false);
    // The flow and the flag are parameters, not captures. Parameters are moved into the
    // coroutine's frame, while the lambda is a temporary that is gone after this statement, and
    // its captures would go with it.
    spawnDetached([](QCoro::Task<> flow, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await std::move(flow);
        *finished = true;
    }(screen->openCamera(), done));
    // The screen may go only after the preview has opened; otherwise the test would not cover a
    // flow interrupted there.
    ASSERT_TRUE(processEventsUntil([&] { return preview.requests.size() == 1; }));
    EXPECT_TRUE(QFileInfo::exists(taken));
    // The preview is still answered with a confirmation afterwards, so nothing but the missing
    // screen stops the send. The capture has to be deleted all the same.
    screen.reset();
    preview.released->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return *done; }, 60000));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(QFileInfo::exists(taken));
}

// There are two ways to have no shot: the page returns nothing, or its result names no file. Both
// end silently, without a preview or a snack.
TEST_F(ChatCameraTest, NoShotOpensNoPreview)
{
    shot.reset();
    runTask(screen->openCamera());
    shot = Json{{"type", "image"}};
    runTask(screen->openCamera());
    // Proves that both calls got as far as the camera page, so the missing preview is due to the
    // result and not to an earlier exit.
    EXPECT_EQ(pagesOpened, 2);
    EXPECT_TRUE(preview.requests.empty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(ChatCameraTest, AnAccountSwitchInThePreviewSendsNothingAndReleasesTheCopy)
{
    // Taken before the camera opens, so the comparison at the end does not depend on what the
    // folder already held.
    const QStringList before = preparedCopies();
    shot = Json{{"file", toStd(cameraPhoto())}, {"type", "image"}};
    preview.hold = true;
    auto done = std::make_shared<bool>(false);
    spawnDetached([](QCoro::Task<> flow, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await std::move(flow);
        *finished = true;
    }(screen->openCamera(), done));
    ASSERT_TRUE(processEventsUntil([&] { return preview.requests.size() == 1; }));
    // The switch happens while the preview is held. The flow then resumes with a confirmed photo
    // but under another account.
    signIn(kBoris, tokensFor(kBoris));
    preview.released->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return *done; }, 60000));
    EXPECT_TRUE(sent().empty());
    // Checks the upload separately: a file could have gone to the server even though no message
    // followed.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 0);
    EXPECT_EQ(preparedCopies(), before) << "the prepared copy and the capture are released";
}

TEST_F(ChatCameraTest, AVideoReactionIsSentAndItsClipDeleted)
{
    clip = LiveVideoReactionResult{cameraVideo(QStringLiteral("reaction.mp4")), 1200};
    // The reaction needs a message to belong to, so one is posted first.
    const QStringList ids = post(1);
    runTask(screen->sendVideoReactionFromMenu(ids.front()), 60000);
    EXPECT_FALSE(QFileInfo::exists(clip->path)) << "the clip never outlives its send";
    // front and last need a non-empty list, and this assertion guards them. Only the two ends are
    // compared, so snacks in between would not fail the test.
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.first(), QStringLiteral("Сжимаем и отправляем видео-реакцию…"));
    EXPECT_EQ(snacks.last(), QStringLiteral("Видео-реакция отправлена"));
}

TEST_F(ChatCameraTest, AVideoReactionRecordedAcrossAnAccountSwitchIsDeletedUnsent)
{
    clip = LiveVideoReactionResult{cameraVideo(QStringLiteral("reaction.mp4")), 900};
    const QStringList ids = post(1);
    holdRecorder = true;
    auto done = std::make_shared<bool>(false);
    spawnDetached([](QCoro::Task<> flow, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await std::move(flow);
        *finished = true;
    }(screen->sendVideoReactionFromMenu(ids.front()), done));
    // Once the counter is 1 the flow is waiting inside the recorder, so the account changes during
    // the recording and not before it.
    ASSERT_TRUE(processEventsUntil([&] { return recordersOpened == 1; }));
    signIn(kBoris, tokensFor(kBoris));
    recorderReleased->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    EXPECT_FALSE(QFileInfo::exists(clip->path));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 0);
    // Not even the notice about compressing and sending may appear, since the flow has to stop
    // before that step.
    EXPECT_TRUE(snacks.isEmpty());
}

} // namespace
} // namespace velmina::testing
