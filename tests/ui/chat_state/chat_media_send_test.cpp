// The chat's media sends over the test server: the picker guard and its
// notices, files picked and dropped, albums, videos, pasted images and
// replaced media. The picker and the preview are scripted; everything else
// is the real send road.

#include "chat_screen_test_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <deque>
#include <random>

namespace velmina::testing {
namespace {

// Answers each pick with the next scripted answer; a held pick waits until
// released.
class ScriptedPicker final : public FilePicker {
public:
    // No files means the user closed the picker. A set fail is called first and is expected to
    // throw, which stands for an error of the platform.
    struct Answer {
        std::optional<std::vector<PickedFile>> files;
        std::function<void()> fail = {};
    };
    std::deque<Answer> answers;
    std::vector<FilePickerRequest> requests;
    bool hold = false;
    // Shared, so a pick that is still waiting can keep the gate alive by itself.
    std::shared_ptr<Completion<bool>> released = std::make_shared<Completion<bool>>();

    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest request) override
    {
        // Recorded before the hold, so a test can wait for the request to know that the picker is
        // open.
        requests.push_back(request);
        if (hold) {
            const std::shared_ptr<Completion<bool>> gate = released;
            auto waiting = gate->wait();
            co_await std::move(waiting);
        }
        // An empty script counts as a cancelled pick, which tests use when just the request
        // matters.
        if (answers.empty())
            co_return std::nullopt;
        // Moved out before pop_front() destroys the element. The answer is also used up when fail
        // throws, so the next pick gets the next one.
        Answer answer = std::move(answers.front());
        answers.pop_front();
        if (answer.fail)
            answer.fail();
        co_return answer.files;
    }
};

// Confirms like the stand-in, after an optional change of its answer, and
// may hold its answer until released.
class ScriptedPreview final : public MediaPreviewScreen {
public:
    std::vector<MediaPreviewRequest> requests;
    // Edits the confirmed result in place before the screen sees it, for instance to take photos
    // out or to ask for metadata removal.
    std::function<void(MediaPreviewResult &)> change;
    bool hold = false;
    std::shared_ptr<Completion<bool>> released = std::make_shared<Completion<bool>>();

    QCoro::Task<std::optional<MediaPreviewResult>> open(MediaPreviewRequest request) override
    {
        requests.push_back(request);
        if (hold) {
            const std::shared_ptr<Completion<bool>> gate = released;
            auto waiting = gate->wait();
            co_await std::move(waiting);
        }
        ConfirmingMediaPreview confirming;
        auto confirmed = confirming.open(request);
        std::optional<MediaPreviewResult> result = co_await std::move(confirmed);
        if (change)
            change(*result);
        co_return result;
    }
};

// The coroutine shares ownership of the flag, so it can still set it after the starting function
// has returned. A task that ends with an exception leaves the flag false.
QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Builds the screen over a signed-in connection with a scripted picker and preview, and reads the
// outcome from what the server received. Tests that need to step into a flow hold the picker or
// the preview, act, and then release it.
class ChatMediaSendTest : public ChatScreenTest {
protected:
    // Builds the screen here instead of through openScreen(), because the picker, the preview and
    // the progress have to be handed over at construction.
    void SetUp() override
    {
        signInConnectedWithList();
        control.post(QStringLiteral("/__test/uploads/switch"), Json::object());
        screen = std::make_unique<ChatDetailScreenState>(
            ChatDetailScreenParams{.chatId = kServerChat, .title = QStringLiteral("Чат")},
            ChatDetailScreenDeps{.state = *state,
                                 .history = {.viewport = viewport, .scrollMemory = memory},
                                 .options = &chatOptions,
                                 .attachments = {.filePicker = &picker,
                                                 .mediaPreview = &preview,
                                                 .choosePhotoMode = [this] { return answer(photoMode); },
                                                 .showBlockingProgress =
                                                     [this] {
                                                         // Each shown progress returns its own closing
                                                         // function, so equal counts mean that none was left
                                                         // on the screen.
                                                         ++progressShown;
                                                         return [this] { ++progressClosed; };
                                                     }}});
        // The screen is also the connection's context, so the connection ends together with it in
        // tests that reset the screen early.
        QObject::connect(screen.get(), &ChatDetailScreenState::snackRequested, screen.get(),
                         [this](const ChatSnack &snack) { snacks << snack.text; });
        openAndLoad(*screen);
    }

    // Takes the mode by value, so the coroutine owns its copy, and photoMode can be changed
    // between two picks.
    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> mode) { co_return mode; }
    // The file object is destroyed on return, which flushes and closes it, so the bytes are on
    // disk when the caller uses the path.
    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = userFiles.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Writes PNG data whatever the name says, because the format is passed explicitly and not
    // taken from the extension.
    QString makePhoto(const QString &name, QSize size = {64, 48})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return makeFile(name, bytes);
    }
    static PickedFile picked(const QString &path)
    {
        return {path, fileNameFromPath(path), QFileInfo(path).size()};
    }
    // Runs a flow to its end.
    void run(QCoro::Task<> task)
    {
        // The limit of 60 seconds leaves room for real image work and uploads. A flow still open
        // after that fails here.
        auto done = std::make_shared<bool>(false);
        spawnDetached(markDone(std::move(task), done));
        ASSERT_TRUE(processEventsUntil([&] { return *done; }, 60000));
    }
    // Returns with the flow still under way, so the caller can act during it and then wait for the
    // flag.
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        spawnDetached(markDone(std::move(task), done));
        return done;
    }
    // What the server was asked to send, oldest first.
    std::vector<Json> sent()
    {
        // Counts from the start of the test and is not emptied between sends, so later checks
        // index past the earlier events.
        std::vector<Json> payloads;
        for (const Json &event : control.receivedEvents(QStringLiteral("send_message")))
            payloads.push_back(event["args"][0]);
        return payloads;
    }
    static QString groupOf(const Json &event) { return readText(event, {"mediaGroupId"}); }
    // A missing index and index 0 mean different things: a single photo has none, the first photo
    // of an album has 0.
    static std::optional<qint64> indexOf(const Json &event)
    {
        if (!event.contains("mediaGroupIndex"))
            return std::nullopt;
        return event["mediaGroupIndex"].get<qint64>();
    }

    TempDir userFiles;
    ScriptedPicker picker;
    ScriptedPreview preview;
    std::optional<QString> photoMode = QStringLiteral("multiple");
    int progressShown = 0;
    int progressClosed = 0;
    QStringList snacks;
};

TEST_F(ChatMediaSendTest, TwelveDroppedFilesShowTheNoticeAndSendTheFirstTen)
{
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << makeFile(QStringLiteral("doc%1.txt").arg(i), "text " + QByteArray::number(i));
    run(screen->sendDroppedFiles(paths));
    // One notice for the whole drop, not one for each of the two files left out.
    EXPECT_EQ(snacks.count(QStringLiteral("За один раз можно отправить до 10 файлов")), 1);
    const std::vector<Json> events = sent();
    ASSERT_EQ(events.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        // The first ten go in the order they were dropped; doc10 and doc11 are left out.
        EXPECT_EQ(readText(events[size_t(i)], {"fileName"}), QStringLiteral("doc%1.txt").arg(i));
        EXPECT_EQ(readText(events[size_t(i)], {"type"}), u"file");
    }
}

TEST_F(ChatMediaSendTest, DroppedPhotosFormAnAlbumOnlyWhenTwoOrMore)
{
    // The upper-case extension has to be recognised as well: this photo must go as an image, not
    // as a file.
    const QString first = makePhoto(QStringLiteral("IMG_1.PNG"));
    const QString doc = makeFile(QStringLiteral("notes.pdf"), "%PDF");
    run(screen->sendDroppedFiles({first, doc}));
    std::vector<Json> events = sent();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(readText(events[0], {"type"}), u"image");
    // One photo beside a document is no album, so it carries no group.
    EXPECT_TRUE(groupOf(events[0]).isEmpty());
    EXPECT_EQ(readText(events[1], {"type"}), u"file");

    const QString second = makePhoto(QStringLiteral("IMG_2.png"));
    // The document lies between the photos on purpose. They still form one album and go first, as
    // events 2 and 3, and the document follows as event 4.
    run(screen->sendDroppedFiles({first, doc, second}));
    events = sent();
    ASSERT_EQ(events.size(), 5u);
    const QString group = groupOf(events[2]);
    // The group's name ends in the number of photos in the album, here 2.
    EXPECT_TRUE(group.startsWith(u"album_") && group.endsWith(u"_2")) << group.toStdString();
    EXPECT_EQ(groupOf(events[3]), group);
    EXPECT_EQ(indexOf(events[2]), 0);
    EXPECT_EQ(indexOf(events[3]), 1);
    EXPECT_EQ(readText(events[4], {"fileName"}), u"notes.pdf");
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
    // The server keeps the album as sent: each photo with its group and place.
    int grouped = 0;
    const Json stored = runTask(state->api().getChatMessages(kServerChat))["messages"];
    for (const Json &m : stored)
        if (readText(m, {"mediaGroupId"}) == group) {
            // The photo from the first drop is also named IMG_1 but has no group, so the condition
            // above leaves it out of the count.
            EXPECT_EQ(readInt(m, {"mediaGroupIndex"}), readText(m, {"fileName"}).startsWith(u"IMG_1") ? 0 : 1);
            ++grouped;
        }
    EXPECT_EQ(grouped, 2);
}

TEST_F(ChatMediaSendTest, ARefusedPhotoDoesNotStopTheAlbum)
{
    const QStringList photos{makePhoto(QStringLiteral("a.png")), makePhoto(QStringLiteral("b.png")),
                             makePhoto(QStringLiteral("c.png"))};
    // The first photo's upload and its in-memory second try are both refused.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/upload"}, {"status", 400}, {"times", 2}});
    run(screen->sendDroppedFiles(photos));
    const std::vector<Json> events = sent();
    ASSERT_EQ(events.size(), 2u);
    // The places stay as they were assigned before the refusal: 1 and 2, not moved up to 0 and 1.
    EXPECT_EQ(indexOf(events[0]), 1);
    EXPECT_EQ(indexOf(events[1]), 2);
    EXPECT_EQ(groupOf(events[0]), groupOf(events[1]));
    EXPECT_EQ(snacks.size(), 1) << snacks.join(u'|').toStdString();
}

TEST_F(ChatMediaSendTest, FoldersAreNotSentButAFileBesideThemIs)
{
    QDir(userFiles.path()).mkdir(QStringLiteral("holiday"));
    const QString folder = userFiles.file(QStringLiteral("holiday"));
    // With nothing left to send, the folder is what gets reported; the missing file adds no notice
    // of its own.
    run(screen->sendDroppedFiles({folder, userFiles.file(QStringLiteral("missing.txt"))}));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Папки отправлять нельзя, выберите файлы")});
    EXPECT_TRUE(sent().empty());

    snacks.clear();
    // Once one file can be sent, the folder is passed over in silence. The network path is not
    // sent either, so a.txt is the single event.
    run(screen->sendDroppedFiles({folder, makeFile(QStringLiteral("a.txt"), "a"),
                                  QStringLiteral("\\\\server\\share\\b.txt")}));
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(ChatMediaSendTest, ASecondPickerWhileOneIsOpenOnlySaysSo)
{
    picker.hold = true;
    picker.answers.push_back({std::vector<PickedFile>{picked(makeFile(QStringLiteral("a.txt"), "a"))}});
    const auto first = start(screen->pickAndSendFile());
    // The guard is known to be taken once the request has reached the picker; trying a second pick
    // earlier would prove nothing.
    ASSERT_TRUE(processEventsUntil([&] { return picker.requests.size() == 1; }));
    run(screen->pickAndSendFile());
    // Dropped files stand under the same guard as the picker, although they open no window.
    run(screen->sendDroppedFiles({makeFile(QStringLiteral("b.txt"), "b")}));
    EXPECT_EQ(snacks, QStringList(2, QStringLiteral("Окно выбора уже открыто")));
    EXPECT_EQ(picker.requests.size(), 1u);
    picker.released->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return *first; }, 60000));
    EXPECT_FALSE(screen->mediaPickerActive());
    // The refused drop was not queued: after the release just the file of the first pick goes.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(readText(sent()[0], {"fileName"}), u"a.txt");
}

TEST_F(ChatMediaSendTest, PickerFailuresBecomeTheirNotices)
{
    // The platform error is told apart by its code: an active picker and the two permission codes
    // have their own notices, and an unknown code gets the general one. A file error speaks of
    // reading, and an exception of another kind falls back to the general notice.
    const struct {
        std::function<void()> fail;
        const char *expected;
    } cases[] = {
        {[] { throw FilePickerPlatformError(QStringLiteral("ALREADY_ACTIVE"), QStringLiteral("busy")); },
         "Окно выбора уже открыто"},
        {[] { throw FilePickerPlatformError(QStringLiteral("photo_access_denied"), QStringLiteral("no")); },
         "Нет доступа к медиа. Проверьте разрешения приложения."},
        {[] { throw FilePickerPlatformError(QStringLiteral("no_permission"), QStringLiteral("no")); },
         "Нет доступа к медиа. Проверьте разрешения приложения."},
        {[] { throw FilePickerPlatformError(QStringLiteral("broken"), QStringLiteral("no")); }, "Не удалось выбрать фото"},
        {[] { throw FilePickerFileError("unreadable"); }, "Не удалось прочитать фото"},
        {[] { throw std::logic_error("odd"); }, "Не удалось выбрать фото"},
    };
    photoMode = QStringLiteral("single");
    for (const auto &c : cases) {
        snacks.clear();
        picker.answers.push_back({std::nullopt, c.fail});
        run(screen->pickAndSendImage());
        EXPECT_EQ(snacks, QStringList{QString::fromUtf8(c.expected)}) << c.expected;
        // The guard must be released on the error path too, or the next case would be told that
        // the picker is already open.
        EXPECT_FALSE(screen->mediaPickerActive());
    }
    // The file entry's own picker failures.
    snacks.clear();
    // The file entry words an error of the platform differently from any other exception, so both
    // are tried.
    picker.answers.push_back({std::nullopt, [] { throw FilePickerPlatformError(QStringLiteral("x"), {}); }});
    run(screen->pickAndSendFile());
    picker.answers.push_back({std::nullopt, [] { throw std::logic_error("odd"); }});
    run(screen->pickAndSendFile());
    EXPECT_EQ(snacks, (QStringList{QStringLiteral("Не удалось открыть выбор файлов"),
                                   QStringLiteral("Не удалось выбрать файл")}));
    EXPECT_TRUE(sent().empty());
}

TEST_F(ChatMediaSendTest, TypingDuringASendKeepsTheTextAndTheReply)
{
    const Json reply = Json{{"_id", "m-reply"}, {"content", "earlier"}};
    screen->setReplyTo(reply);
    screen->composer().setText(QStringLiteral("caption"));
    // Holds the preview open so that the composer can be changed after the caption was taken from
    // it.
    preview.hold = true;
    picker.answers.push_back({std::vector<PickedFile>{picked(makeFile(QStringLiteral("a.txt"), "a"))}});
    const auto done = start(screen->pickAndSendFile());
    ASSERT_TRUE(processEventsUntil([&] { return preview.requests.size() == 1; }));
    EXPECT_EQ(preview.requests[0].initialCaption, u"caption");
    screen->composer().setText(QStringLiteral("caption and more"));
    preview.released->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return *done; }, 60000));
    // The text is no longer the one the send began with, so clearing it would lose what was typed
    // meanwhile. The reply stays with it.
    EXPECT_EQ(screen->composer().text(), u"caption and more");
    ASSERT_TRUE(screen->replyTo());
    // What goes out is the caption confirmed in the preview, without the words typed later.
    EXPECT_EQ(readText(sent().at(0), {"content"}), u"caption");

    // Untouched, the composer and the reply are cleared by the send.
    picker.answers.push_back({std::vector<PickedFile>{picked(makeFile(QStringLiteral("b.txt"), "b"))}});
    preview.hold = false;
    // This time the composer still holds "caption and more" from start to end, so the send may
    // clear both it and the reply.
    run(screen->pickAndSendFile());
    EXPECT_TRUE(screen->composer().text().isEmpty());
    EXPECT_FALSE(screen->replyTo());
}

TEST_F(ChatMediaSendTest, TwelvePickedPhotosSendTenWithOneGroupAndRemovedOnesKeepTheCount)
{
    std::vector<PickedFile> files;
    for (int i = 0; i < 12; ++i)
        files.push_back(picked(makePhoto(QStringLiteral("p%1.png").arg(i))));
    picker.answers.push_back({files});
    run(screen->pickAndSendImage());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Можно выбрать до 10 фото")});
    ASSERT_EQ(preview.requests.size(), 1u);
    // The list is cut to ten before the preview opens, so the preview does not show photos that
    // would not be sent.
    EXPECT_EQ(preview.requests[0].filePaths.size(), 10);
    std::vector<Json> events = sent();
    ASSERT_EQ(events.size(), 10u);
    const QString group = groupOf(events[0]);
    EXPECT_TRUE(group.endsWith(u"_10")) << group.toStdString();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(groupOf(events[size_t(i)]), group);
        EXPECT_EQ(indexOf(events[size_t(i)]), i);
    }

    // Two of five taken out in the preview.
    preview.change = [](MediaPreviewResult &result) {
        QStringList kept = *result.filePaths;
        // The higher index goes first. Removing 1 first would shift the rest, and 3 would then
        // take out p4 instead of p3.
        kept.removeAt(3);
        kept.removeAt(1);
        result.filePaths = kept;
    };
    files.resize(5);
    picker.answers.push_back({files});
    run(screen->pickAndSendImage());
    events = sent();
    // Ten from the first send and p0, p2 and p4 from this one make 13.
    ASSERT_EQ(events.size(), 13u);
    // The group's number is the count picked, 5, not the 3 that remained after the preview.
    EXPECT_TRUE(groupOf(events[10]).endsWith(u"_5"));
    EXPECT_EQ(readText(events[11], {"fileName"}), u"p2.png");
}

TEST_F(ChatMediaSendTest, EmptyVideoCannotBeReadAndANameWithoutExtensionGetsMp4)
{
    // A file of zero bytes is refused before anything is sent, and no copy of it may stay among
    // the pending uploads.
    picker.answers.push_back({std::vector<PickedFile>{picked(makeFile(QStringLiteral("empty.mp4"), {}))}});
    run(screen->pickAndSendVideo());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Не удалось прочитать видео")});
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(QDir(state->media().pendingUploadsDir()).entryList(QDir::Files).isEmpty());

    // The content is not examined as a video: the choice of the video entry decides the type, and
    // the name gets the extension it lacks.
    picker.answers.push_back({std::vector<PickedFile>{picked(makeFile(QStringLiteral("clip"), "not really a video"))}});
    run(screen->pickAndSendVideo());
    ASSERT_EQ(picker.requests.back().type, FilePickerType::videos);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(readText(sent()[0], {"fileName"}).toStdString(), "clip.mp4");
    EXPECT_EQ(readText(sent()[0], {"type"}), u"video");
}

TEST_F(ChatMediaSendTest, APastedScreenshotIsSentOnceAsClipboardJpgWithTheComposerText)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    screen->composer().setText(QStringLiteral("look"));
    const auto first = start(screen->sendPastedImage(jpeg));
    // Flag and temporary file are checked before any event runs, so both must exist by the time
    // the paste first suspends. This is what lets an immediate second paste be recognised.
    EXPECT_TRUE(screen->pastingImage());
    const QStringList pasted = QDir(state->paths().tempDir()).entryList({QStringLiteral("vl_clipboard_*")});
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_TRUE(pasted[0].endsWith(u".jpg"));
    // The same picture again while the first is on its way: the call ends without sending, which
    // the single event below confirms.
    run(screen->sendPastedImage(jpeg));
    ASSERT_TRUE(processEventsUntil([&] { return *first; }, 60000));
    const std::vector<Json> events = sent();
    ASSERT_EQ(events.size(), 1u);
    // The sent name is a fixed one, so the random-looking temporary name does not reach the other
    // side.
    EXPECT_EQ(readText(events[0], {"fileName"}), u"clipboard.jpg");
    EXPECT_EQ(readText(events[0], {"content"}), u"look");
    EXPECT_TRUE(screen->composer().text().isEmpty());
    // The temporary file lasts no longer than the send.
    EXPECT_TRUE(QDir(state->paths().tempDir()).entryList({QStringLiteral("vl_clipboard_*")}).isEmpty());
}

// Without the data removal a pasted picture is still a photo: resized and
// recompressed like a picked one, not sent as the clipboard's PNG.
TEST_F(ChatMediaSendTest, APastedPictureGoesThroughThePhotoPreparation)
{
    // With the removal on, cleaning might rewrite the picture by itself. Turning it off leaves the
    // ordinary photo preparation as the cause of the result.
    chatOptions.setChatOption(kAnna, ChatOption::stripPhotoMetadata, false);
    // A wide picture of noise, which PNG compresses badly, gives the preparation a reason to
    // resize and recompress. The fixed seed keeps it the same from run to run.
    QImage image(2600, 400, QImage::Format_RGB32);
    std::mt19937 noise(3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(int(noise() % 256), int(noise() % 256), 120));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    run(screen->sendPastedImage(png));
    const std::vector<Json> events = sent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(readText(events[0], {"fileName"}), u"clipboard.jpg") << "recompressed, as a picked photo is";
}

TEST_F(ChatMediaSendTest, AGifNamedJpgGoesAsGif)
{
    chatOptions.setChatOption(kAnna, ChatOption::stripPhotoMetadata, false);
    // The length is passed because the data contains zero bytes; without it QByteArray would stop
    // at the first of them. The sum is 35 bytes.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                         "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         6 + 7 + 6 + 10 + 5 + 1);
    picker.answers.push_back({std::vector<PickedFile>{picked(makeFile(QStringLiteral("anim.jpg"), gif))}});
    run(screen->pickAndSendFile());
    ASSERT_EQ(sent().size(), 1u);
    // The content outweighs the name: the extension is corrected to .gif, and the file goes as an
    // image although it came through the file entry.
    EXPECT_EQ(readText(sent()[0], {"fileName"}).toStdString(), "anim.gif");
    EXPECT_EQ(readText(sent()[0], {"type"}), u"image");
}

TEST_F(ChatMediaSendTest, ReplacingMediaPicksTheMessageKindAndEditsTheMessage)
{
    // The kind of the replaced message decides what the picker offers. A message of type file is
    // judged by its name, so scan.png asks for images and report.pdf for any file.
    const struct {
        const char *type;
        const char *fileName;
        FilePickerType expected;
    } cases[] = {
        {"p2p_video", "", FilePickerType::videos},
        {"file", "scan.png", FilePickerType::images},
        {"file", "report.pdf", FilePickerType::any},
    };
    for (const auto &c : cases) {
        Message message;
        message.id = QStringLiteral("m1");
        message.type = QString::fromUtf8(c.type);
        message.fileName = QString::fromUtf8(c.fileName);
        // No answer is scripted, so the pick counts as cancelled. The flow ends after the request
        // and shows no progress.
        run(screen->changeMessageMedia(std::make_shared<Message>(message)));
        EXPECT_EQ(picker.requests.back().type, c.expected) << c.type << " " << c.fileName;
    }
    EXPECT_EQ(progressShown, 0);

    // A photo put on a sent photo: uploaded under the progress, then the
    // message edited in place.
    picker.answers.push_back({std::vector<PickedFile>{picked(makePhoto(QStringLiteral("old.png")))}});
    photoMode = QStringLiteral("single");
    run(screen->pickAndSendImage());
    MessagePtr stored;
    // While uploading, the photo is in the list under a temporary id with the upload prefix.
    // Editing needs the server's id, so the wait passes over that entry.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto shown = chatMessagesOf(*state, kServerChat);
        for (const MessagePtr &m : shown ? *shown : std::vector<MessagePtr>{})
            if (m && m->fileName == u"old.png" && !m->id.startsWith(MediaSendState::kUploadPrefix))
                stored = m;
        return stored != nullptr;
    }));
    picker.answers.push_back({std::vector<PickedFile>{picked(makePhoto(QStringLiteral("new.png")))}});
    run(screen->changeMessageMedia(stored));
    EXPECT_EQ(picker.requests.back().type, FilePickerType::images);
    EXPECT_EQ(progressShown, 1);
    EXPECT_EQ(progressClosed, 1);
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
    // Asks the server and not the local list, which could show the new photo without the edit
    // having been stored.
    const Json server = runTask(state->api().getChatMessages(kServerChat))["messages"];
    bool replaced = false;
    // The same id with another file name means the message was edited, not deleted and sent anew.
    for (const Json &m : server)
        if (readText(m, {"_id"}) == stored->id)
            replaced = readText(m, {"fileName"}) == u"new.png";
    EXPECT_TRUE(replaced);
}


TEST_F(ChatMediaSendTest, TheSecondOfThreeAttachedPhotosRefusedKeepsItAndTheThirdAttached)
{
    const QStringList photos{makePhoto(QStringLiteral("a.png")), makePhoto(QStringLiteral("b.png")),
                             makePhoto(QStringLiteral("c.png"))};
    // Attaches the photos the way the expanded composer does when it closes, without a picker. The
    // last flag is false, and the photos stay attached until sendAttachedAlbum().
    runTask(screen->applyExpandedComposerResult(screen->takeSendSnapshot(), photos, false, QString(), 0, false));
    ASSERT_EQ(screen->attachedPhotosForAccount(), photos);
    // The first upload goes through; the second and its second try are refused.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/upload"}, {"status", 400}, {"times", 2}, {"skip", 1}});
    run(screen->sendAttachedAlbum());
    const std::vector<Json> events = sent();
    // The third photo is not tried after the refusal, unlike in an album of dropped files, which
    // goes on past a refused photo.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(indexOf(events[0]), 0);
    // The sent photo leaves the attachments, so a repeated send does not post it twice.
    EXPECT_EQ(screen->attachedPhotosForAccount(), photos.mid(1)) << "the refused photo and the one after it stay";
    EXPECT_EQ(snacks.size(), 1) << snacks.join(u'|').toStdString();
}

TEST_F(ChatMediaSendTest, AttachedPhotosWaitForTheTimerToGoAndForACaptionOfAtMost2000Characters)
{
    const QString photo = makePhoto(QStringLiteral("a.png"));
    // Hands back the composer's current text as the result's text, so attaching photos leaves the
    // caption as it was.
    const auto attach = [&](const QStringList &photos, bool strip) {
        runTask(screen->applyExpandedComposerResult(screen->takeSendSnapshot(), photos, strip,
                                                    screen->composer().text(), 0, false));
    };
    attach({photo}, false);
    // Attached photos do not go with a self-destruct timer set: the send is refused and the photos
    // wait.
    screen->setSelfDestructSeconds(30);
    run(screen->sendAttachedAlbum());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Уберите расписание или таймер, чтобы отправить фото")});
    // Takes the timer away again, so that the next refusal can come from the caption alone.
    screen->setSelfDestructSeconds(std::nullopt);

    // An emoji counts as one character, though it takes two UTF-16 units.
    snacks.clear();
    // 1999 letters and two emoji are 2001 characters, one too many, in 1999 + 4 = 2003 UTF-16
    // units.
    QString text = QString(1999, QLatin1Char('c')) + QStringLiteral("😀😀");
    screen->composer().setText(text);
    run(screen->sendAttachedAlbum());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Подпись к фото может содержать до 2000 символов")});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(screen->attachedPhotosForAccount(), QStringList{photo});

    snacks.clear();
    // One letter less gives exactly 2000 characters in 2002 units. A limit counted in units would
    // refuse this text, so it shows what is counted.
    text.remove(0, 1);
    ASSERT_GT(text.size(), 2000) << "2000 characters in more than 2000 units";
    screen->composer().setText(text);
    run(screen->sendAttachedAlbum());
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(readText(sent()[0], {"content"}), text);
    // One photo goes without a group and a place in it.
    EXPECT_TRUE(groupOf(sent()[0]).isEmpty());
    EXPECT_FALSE(indexOf(sent()[0]));
    EXPECT_TRUE(screen->attachedPhotosForAccount().isEmpty());
    EXPECT_TRUE(screen->composer().text().isEmpty());

    // A photo that cannot be cleaned, with the removal chosen in the editor:
    // nothing goes, both stay attached, and only the preparation's notice shows.
    const QString broken = makeFile(QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF not a photo"));
    // The good photo comes first on purpose: if photos were prepared and sent one by one, it would
    // be gone before the broken one failed.
    attach({photo, broken}, true);
    run(screen->sendAttachedAlbum());
    // Still the one event from before, so every photo is prepared before the first is sent.
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(screen->attachedPhotosForAccount(), (QStringList{photo, broken}));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Не удалось удалить метаданные. Попробуйте фото в JPEG или PNG")});
}

// The account is noted before the picker: a switch while the preview is
// open uploads nothing and edits nothing under the new account.
TEST_F(ChatMediaSendTest, ReplacingMediaAcrossAnAccountSwitchUploadsAndEditsNothing)
{
    // Made up locally, as the flow is expected to stop before the server is asked about this
    // message.
    Message message;
    message.id = QStringLiteral("m-photo");
    message.type = QStringLiteral("image");
    message.fileName = QStringLiteral("old.png");
    picker.answers.push_back({std::vector<PickedFile>{picked(makePhoto(QStringLiteral("new.png")))}});
    preview.hold = true;
    // Uploads are compared with the number before the flow, so earlier requests do not count.
    const int uploads = requestsTo(QStringLiteral("POST /api/upload"));
    const auto done = start(screen->changeMessageMedia(std::make_shared<Message>(message)));
    // The open preview shows that the flow has passed the picker, so the account changes in the
    // middle of it.
    ASSERT_TRUE(processEventsUntil([&] { return preview.requests.size() == 1; }));
    signIn(kBoris, tokensFor(kBoris));
    preview.released->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return *done; }, 60000));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), uploads);
    // A finished edit under the new account would change a message with the old account's choice,
    // so neither request may appear.
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/messages/:id")), 0);
    // Compares the two counts with each other: the progress may have been shown or not, but it
    // must not be left open.
    EXPECT_EQ(progressShown, progressClosed) << "the progress does not stay";
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
}

// The screen goes while the new photo uploads: the cleaned copy made for
// it is deleted all the same when the upload ends.
TEST_F(ChatMediaSendTest, ReplacingMediaLeavesNoPreparedCopyWhenTheScreenGoesMidUpload)
{
    // Looks into subfolders as well, so a prepared copy is found wherever it lies below the
    // temporary folder.
    const auto tempFiles = [this] {
        QStringList files;
        QDirIterator it(state->paths().tempDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    const QStringList before = tempFiles();
    Message message;
    message.id = QStringLiteral("m-photo");
    message.type = QStringLiteral("image");
    message.fileName = QStringLiteral("old.png");
    picker.answers.push_back({std::vector<PickedFile>{picked(makePhoto(QStringLiteral("new.png")))}});
    // Asks for the metadata removal, which is what makes a cleaned copy appear in the temporary
    // folder.
    preview.change = [](MediaPreviewResult &result) { result.stripPhotoMetadata = true; };
    const int uploads = requestsTo(QStringLiteral("POST /api/upload"));
    // The server takes the upload and keeps back its answer, so the flow is suspended with the
    // copy in use.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/upload"}, {"afterRoute", true}, {"hold", true}});
    const auto done = start(screen->changeMessageMedia(std::make_shared<Message>(message)));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/upload")) == uploads + 1; }));
    // Without this check the final comparison would also pass if no copy had ever been made.
    EXPECT_GT(tempFiles().size(), before.size()) << "the cleaned copy is made";
    // Destroys the screen while its flow waits for the upload. Deleting the copy therefore cannot
    // depend on the screen still being there.
    screen.reset();
    control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/upload"}});
    ASSERT_TRUE(processEventsUntil([&] { return *done; }, 60000));
    // Compares the whole list of paths, so a copy left under any name would show.
    EXPECT_EQ(tempFiles(), before);
}

} // namespace
} // namespace velmina::testing
