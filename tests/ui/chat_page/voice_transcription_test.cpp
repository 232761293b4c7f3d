// The voice transcription sheet against a scripted service on the host's
// side of "velmina/voice_transcription": no service at all, a model to
// fetch first with its progress, the service's failures, and a message
// whose sound goes while the sheet is open.

#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "state/playback/voice_transcripts.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/theme_controller.h"
#include "ui/chat/voice_transcription_sheet.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using channel::EncodableMap;
using channel::EncodableValue;
using channel::MethodCall;
using channel::MethodResult;

// Gives back null both when the arguments are not a map and when the map has no such key. The
// pointer reaches into the call's own arguments, so it is good only while that MethodCall lives;
// the tests read it from the copy kept in `transcribe`.
const EncodableValue *argument(const MethodCall &call, const char *key)
{
    const auto *map = call.arguments.getIf<EncodableMap>();
    if (!map)
        return nullptr;
    const auto found = map->find(key);
    return found == map->end() ? nullptr : &found->second;
}

// Holds both ends of one channel in a single process: the sheet talks through messenger.app(),
// while `host` plays the service through messenger.host(). Nothing answers until events are
// processed, so the tests wait on a condition after each step.
class VoiceTranscriptionTest : public ::testing::Test {
protected:
    // Window width and theme key. It is read in SetUp, which runs after construction, so an
    // override in a derived fixture is reached; a call from this class's constructor would still
    // get these defaults.
    virtual std::pair<int, const char *> look() const { return {400, "light"}; }

    void SetUp() override
    {
        theme = new ThemeController(&root);
        theme->setThemeKey(QString::fromLatin1(look().second));
        // The overlays run on the fake clock, so time for them passes only when a test advances
        // it.
        overlays = new OverlayHost(&root, clock);
        root.resize(look().first, 700);
        root.show();
    }

    // The sheet over the window, its message sounding from `source`.
    VoiceTranscriptionSheet *open()
    {
        VoiceTranscriptionDeps deps;
        deps.messenger = &messenger.app();
        deps.currentUserId = [] { return QStringLiteral("me"); };
        // Reads the fixture's field at each call, so a test can take the sound away under an open
        // sheet by resetting `source`.
        deps.currentSource = [this] { return source; };
        // Never finds a cached copy, which sends a run to `download` below.
        deps.cachedCopy = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        // Writes a real file so that its later removal can be checked on disk. The counter goes up
        // before it is used: the first run gets playback_1.m4a, the next playback_2.m4a, and
        // repeated runs in one test never share a file.
        deps.download = [this](QString, CancelTokenPtr) -> QCoro::Task<QString> {
            const QString path = QDir(temp.path()).filePath(QStringLiteral("playback_%1.m4a").arg(++downloads));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("sound");
            lastDownload = path;
            co_return path;
        };
        deps.tempDir = temp.path();
        deps.transcripts = &transcripts;
        deps.messageId = QStringLiteral("m1");
        deps.appLanguage = QStringLiteral("ru");
        auto *sheet = new VoiceTranscriptionSheet(std::move(deps));
        // Detached, because the modal's task is still pending while the sheet is up and open() has
        // to return the sheet to the test.
        spawnDetached(withoutResult(showAdaptiveModalSheet(&root, sheet, {.backgroundColor = QColor(Qt::transparent),
                                                                         .useSafeArea = true})));
        EXPECT_TRUE(processEventsUntil([&] { return sheet->isVisible(); }));
        // Carries the opening movement to its end. The check that follows wants the bottom edge
        // inside the window: in one 700 high, a sheet 300 high passes once its top is at 400 or
        // above.
        clock.advance(std::chrono::seconds(1));
        // Wholly inside the window, once it has risen.
        EXPECT_TRUE(processEventsUntil([&] { return sheet->mapTo(&root, QPoint()).y() + sheet->height() <= root.height(); }));
        return sheet;
    }

    // Installs the scripted service. Every call is noted by name, and "transcribe" is held back
    // unanswered so that a test decides when and how it ends. Other calls go to `handler`, which
    // must answer before it returns, since the result is destroyed right after. A test that skips
    // this method leaves the channel with no handler.
    void hostAnswers(std::function<void(const MethodCall &, MethodResult &)> handler)
    {
        host.setMethodCallHandler([this, handler](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            calls.push_back(call.method);
            if (call.method == "transcribe")
                pending = std::move(result), transcribe = call;
            else
                handler(call, *result);
        });
    }

    // The window goes first: its sheet still talks to the channel as it goes.
    FakeClock clock;
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel host{messenger.host(), "velmina/voice_transcription"};
    QTemporaryDir temp;
    VoiceTranscripts transcripts;
    // An empty optional stands for a message whose sound is no longer there.
    std::optional<QString> source = QStringLiteral("/uploads/voice.m4a");
    int downloads = 0;
    QString lastDownload;
    std::vector<std::string> calls;
    // The one unanswered "transcribe"; a newer call replaces it.
    std::unique_ptr<MethodResult> pending;
    std::optional<MethodCall> transcribe;
    // Members are destroyed in reverse order, so the window has to stay declared after the
    // messenger, the transcripts and the temporary folder its sheet was given.
    QWidget root;
    ThemeController *theme = nullptr;
    OverlayHost *overlays = nullptr;
};

// No hostAnswers() here: the bare channel is the missing service. Both captions are looked up
// because the start button is worded differently with and without a model.
TEST_F(VoiceTranscriptionTest, WithoutAServiceItSaysSoAndOffersNothing)
{
    VoiceTranscriptionSheet *sheet = open();
    ASSERT_TRUE(processEventsUntil([&] { return sheet->error().has_value(); }));
    EXPECT_EQ(*sheet->error(), QStringLiteral("Расшифровка недоступна на этом устройстве."));
    EXPECT_EQ(sheet->button(QStringLiteral("Расшифровать")), nullptr);
    EXPECT_EQ(sheet->button(QStringLiteral("Скачать и расшифровать")), nullptr);
    saveScreenshot(&root, QStringLiteral("voice_transcription_unavailable_400_light"));
}

// Runs the same flow for each window size and theme by feeding the test parameter into look().
class VoiceTranscriptionShots : public VoiceTranscriptionTest,
                                public ::testing::WithParamInterface<std::pair<int, const char *>> {
protected:
    std::pair<int, const char *> look() const override { return GetParam(); }
};

TEST_P(VoiceTranscriptionShots, AModelFetchedFirstShowsItsProgressThenTheCleanedTextIsKept)
{
    // The model is reported missing for the whole test, however often the sheet asks; other calls
    // get an empty success.
    hostAnswers([](const MethodCall &call, MethodResult &result) {
        if (call.method == "isModelInstalled")
            result.success(EncodableValue(false));
        else
            result.success();
    });
    const auto [width, key] = GetParam();
    {
        VoiceTranscriptionSheet *sheet = open();
        ASSERT_TRUE(processEventsUntil([&] { return sheet->modelInstalled().has_value(); }));
        QWidget *start = sheet->button(QStringLiteral("Скачать и расшифровать"));
        ASSERT_NE(start, nullptr);
        EXPECT_TRUE(sheet->shownTexts().join(u' ').contains(QStringLiteral("59,7 МБ")));
        QTest::mouseClick(start, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return transcribe.has_value(); }));
        // The sheet makes up the request id itself, so the test has to read it from the call
        // before it can send progress that the sheet will accept.
        const EncodableValue *id = argument(*transcribe, "requestId");
        ASSERT_TRUE(id && id->getIf<std::string>());
        // A value of another type counts as false here and fails the check. The flag has to be
        // true because the service said that it has no model.
        EXPECT_EQ(argument(*transcribe, "download")->getIf<bool>() ? *argument(*transcribe, "download")->getIf<bool>() : false, true);
        EXPECT_EQ(*argument(*transcribe, "language")->getIf<std::string>(), "ru");
        // Another request's progress is not this sheet's.
        host.invokeMethod("progress", EncodableValue(EncodableMap{{"requestId", "x"}, {"phase", "model"}, {"percent", 7}}));
        host.invokeMethod("progress",
                          EncodableValue(EncodableMap{{"requestId", *id->getIf<std::string>()}, {"phase", "model"}, {"percent", 42}}));
        ASSERT_TRUE(processEventsUntil([&] {
            return sheet->shownTexts().contains(QStringLiteral("Загрузка модели · 42%"));
        })) << sheet->shownTexts().join(u'|').toStdString();
        saveScreenshot(&root, QStringLiteral("voice_transcription_model_%1_%2").arg(width).arg(QLatin1String(key)));
        // The file must outlast the request, as the service may still be reading it; it goes only
        // after the answer, which is checked below.
        EXPECT_TRUE(QFile::exists(lastDownload));
        // Bracketed parts of both kinds are dropped, runs of spaces shrink to one and the ends are
        // trimmed, which leaves "a b".
        pending->success(EncodableValue(std::string(" (Noise) a   b [applause] ")));
        ASSERT_TRUE(processEventsUntil([&] { return sheet->transcript().has_value(); }));
        EXPECT_EQ(*sheet->transcript(), QStringLiteral("a b"));
        // The text is also kept by message id in the shared store, outside the sheet.
        EXPECT_EQ(transcripts.byMessage().value(QStringLiteral("m1")), QStringLiteral("a b"));
        EXPECT_FALSE(QFile::exists(lastDownload)) << "the playback copy stayed";
        // The scripted service still answers false, so this true comes from the finished
        // transcription itself.
        EXPECT_EQ(sheet->modelInstalled(), std::optional<bool>(true));
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        saveScreenshot(&root, QStringLiteral("voice_transcription_text_%1_%2").arg(width).arg(QLatin1String(key)));
    }
}

// Width and key go into the screenshot names, as in voice_transcription_model_400_light, so a
// repeated pair would overwrite its own pictures.
INSTANTIATE_TEST_SUITE_P(Screens, VoiceTranscriptionShots,
                         ::testing::Values(std::pair{400, "light"}, std::pair{1200, "dark"}, std::pair{400, "dark"},
                                           std::pair{1200, "light"}));

TEST_F(VoiceTranscriptionTest, TheServicesFailuresReadAsTheirTextsAndAModelFailureAsksForTheModel)
{
    hostAnswers([](const MethodCall &call, MethodResult &result) {
        if (call.method == "isModelInstalled")
            result.success(EncodableValue(true));
        else
            result.success();
    });
    // The order matters: "model" flips the sheet to having no model, so it comes after the cases
    // that expect true. "strange" is a code without a text of its own and shows the general one.
    // The message "no" sent with each error is never what the user reads.
    const struct {
        const char *code;
        const char *text;
        std::optional<bool> model;
    } cases[] = {
        {"too_long", "Можно расшифровать голосовое длиной до пяти минут.", true},
        {"busy", "Другое голосовое ещё обрабатывается.", true},
        {"strange", "Не удалось прочитать запись.", true},
        {"model", "Не удалось подготовить модель. Проверьте интернет и свободное место.", false},
    };
    VoiceTranscriptionSheet *sheet = open();
    ASSERT_TRUE(processEventsUntil([&] { return sheet->modelInstalled() == std::optional<bool>(true); }));
    for (const auto &c : cases) {
        // Without the reset the previous round's call would satisfy the wait below, and the test
        // would answer a result that has already been used.
        transcribe.reset();
        spawnDetached(sheet->run());
        ASSERT_TRUE(processEventsUntil([&] { return transcribe.has_value(); })) << c.code;
        pending->error(c.code, "no");
        // The error is read only after the run has ended.
        ASSERT_TRUE(processEventsUntil([&] { return !sheet->running(); })) << c.code;
        EXPECT_EQ(sheet->error().value_or(QString()), QString::fromUtf8(c.text)) << c.code;
        EXPECT_EQ(sheet->modelInstalled(), c.model) << c.code;
        EXPECT_FALSE(transcripts.byMessage().contains(QStringLiteral("m1")));
    }
    // The last failure left the sheet without a model, so the button offers the download again.
    EXPECT_NE(sheet->button(QStringLiteral("Скачать и расшифровать")), nullptr);
}

TEST_F(VoiceTranscriptionTest, ASoundThatGoesMidRunCancelsAndLeavesTheSheetUnavailable)
{
    hostAnswers([](const MethodCall &call, MethodResult &result) {
        if (call.method == "isModelInstalled")
            result.success(EncodableValue(true));
        else
            result.success();
    });
    VoiceTranscriptionSheet *sheet = open();
    ASSERT_TRUE(processEventsUntil([&] { return sheet->modelInstalled().has_value(); }));
    // Detached, since the run cannot end before the test answers the held "transcribe".
    spawnDetached(sheet->run());
    ASSERT_TRUE(processEventsUntil([&] { return transcribe.has_value(); }));
    source.reset(); // deleted for everyone
    // Makes the sheet look at its source again, now that it is gone.
    sheet->verifyAccess();
    // The cancel travels over the channel and arrives only as events are processed. The list also
    // holds the earlier calls, hence the search.
    ASSERT_TRUE(processEventsUntil([&] {
        return std::find(calls.begin(), calls.end(), "cancel") != calls.end();
    })) << "the service was not told to cancel";
    EXPECT_FALSE(sheet->available());
    // The late answer lands nowhere.
    pending->success(EncodableValue(std::string("late words")));
    // Waits for the run to finish with the late answer in hand; checked earlier, the empty
    // transcript would prove nothing.
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->running(); }));
    EXPECT_FALSE(sheet->transcript());
    EXPECT_FALSE(transcripts.byMessage().contains(QStringLiteral("m1")));
    EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("Голосовое сообщение больше недоступно.")));
}

} // namespace
} // namespace velmina::testing
