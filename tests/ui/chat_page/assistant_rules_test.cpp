// The assistant chat's rules: greetings, the typed-in answer, the thinking
// bubble's anchor, the limit card's details and texts, the action cards and
// the change summary's layout, and the composer panel's tiles.

#include "support/test_support.h"

#include "ui/bubbles/assistant_answer_rules.h"
#include "ui/chat/assistant_chat_rules.h"
#include "ui/composer/ai_composer_panel.h"
#include "ui/chat/ai_dictation.h"
#include "support/fake_clock.h"
#include "utils/async.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <iostream>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina {
namespace {

using namespace std::chrono_literals;

TEST(AssistantGreeting, FollowsTheLocalHourAtItsEdges)
{
    // The hours stand in pairs on either side of a change: 4 and 5, 11 and 12, 17 and 18, 22 and
    // 23. Hour 0 is added because the night greeting runs across midnight: 23 and 0 must give the
    // same words although the number starts again.
    const struct {
        int hour;
        const char *greeting;
    } cases[] = {{4, "Доброй ночи"}, {5, "Доброе утро"}, {11, "Доброе утро"}, {12, "Добрый день"},
                 {17, "Добрый день"}, {18, "Добрый вечер"}, {22, "Добрый вечер"}, {23, "Доброй ночи"}, {0, "Доброй ночи"}};
    for (const auto &c : cases)
        EXPECT_EQ(aiGreeting(c.hour), QString::fromUtf8(c.greeting)) << c.hour;
}

TEST(AssistantTypewriter, RevealsByCodePointWithinItsBounds)
{
    // The time does not grow in proportion to the text: from 10 to 50 code points it goes from 360
    // ms to 700 ms, and 200 take 1450 ms. The 360 ms of a ten-character text is the figure the
    // moments below are measured against.
    EXPECT_EQ(typewriter::duration(10), 360ms);
    EXPECT_EQ(typewriter::duration(50), 700ms);
    EXPECT_EQ(typewriter::duration(200), 1450ms);
    const QString ten = QStringLiteral("0123456789");
    EXPECT_TRUE(typewriter::shownText(ten, 100ms).endsWith(QChar(typewriter::kCursor)));
    // The end is inclusive: at 359 ms the ten characters are not finished, at exactly 360 ms the
    // text stands alone without its cursor.
    EXPECT_FALSE(typewriter::finished(ten, 359ms));
    EXPECT_EQ(typewriter::shownText(ten, 360ms), ten) << "the cursor goes when the reveal completes";
    EXPECT_EQ(typewriter::shownText(ten, 0ms), QString(QChar(typewriter::kCursor)));

    // Emoji are single code points of two UTF-16 units: never split.
    const QString emoji = QStringLiteral("😀😃😄😁😆");
    // Five emoji are ten UTF-16 units in the QString, so QString::size() would give 10 here; the
    // expected count is 5.
    EXPECT_EQ(typewriter::codePointCount(emoji), 5);
    // Steps of 7 ms look at the reveal at 0, 7, 14 and so on up to 357 ms, close enough together
    // to meet states in which only some of the emoji are out.
    for (Duration at = 0ms; at <= 360ms; at += 7ms) {
        QString shown = typewriter::shownText(emoji, at);
        // The cursor is one QChar. Left on, it would make the length odd: two emoji and a cursor
        // are 5 units, and the parity check below would fail for a correct text.
        if (shown.endsWith(QChar(typewriter::kCursor)))
            shown.chop(1);
        ASSERT_EQ(shown.size() % 2, 0) << "a surrogate pair was split at " << at.count();
        ASSERT_TRUE(emoji.startsWith(shown));
    }
    EXPECT_EQ(typewriter::shownText(QString(), 0ms), QString(QChar(typewriter::kCursor)))
        << "an empty answer still shows the cursor for the shortest reveal";
}

TEST(AssistantTypewriter, OnlyTheNewestFreshAnswerIsTypedIn)
{
    // Times are in microseconds, and the lists run from the newest message to the oldest. The
    // user's own message is 1 s old and the assistant's 2 s, so the answer is picked although it
    // is not the first entry.
    const qint64 now = 1'000'000'000'000;
    const QString me = QStringLiteral("me");
    const QList<AiAnswerFacts> fresh{{QStringLiteral("q"), me, QStringLiteral("text"), now - 1'000'000},
                                     {QStringLiteral("a"), QStringLiteral("ai"), QStringLiteral("text"), now - 2'000'000}};
    EXPECT_EQ(aiTypewriterCandidate(fresh, me, now), QStringLiteral("a")) << "the user's own message is skipped";
    const QList<AiAnswerFacts> old{{QStringLiteral("a"), QStringLiteral("ai"), QStringLiteral("text"), now - 30'000'000}};
    EXPECT_FALSE(aiTypewriterCandidate(old, me, now)) << "an answer 30 s old appears whole";
    // An image from the assistant is not typed in, and being newer it does not stand in the way of
    // the text answer behind it either.
    const QList<AiAnswerFacts> newerImage{
        {QStringLiteral("i"), QStringLiteral("ai"), QStringLiteral("image"), now},
        {QStringLiteral("a"), QStringLiteral("ai"), QStringLiteral("text"), now - 1'000'000}};
    EXPECT_EQ(aiTypewriterCandidate(newerImage, me, now), QStringLiteral("a"));
}

TEST(AssistantThinking, ANewAnswerHidesTheBubbleWhileTheActivityLasts)
{
    // The anchor remembers its previous calls, so the order of these lines is the test. The
    // activity starts with a1 as the newest message, stays visible while a1 remains the newest,
    // and hides when a2 arrives.
    AiThinkingAnchor anchor;
    EXPECT_FALSE(anchor.update(false, QStringLiteral("a1")));
    EXPECT_TRUE(anchor.update(true, QStringLiteral("a1")));
    EXPECT_TRUE(anchor.update(true, QStringLiteral("a1")));
    EXPECT_FALSE(anchor.update(true, QStringLiteral("a2"))) << "a newer incoming message ends it";
    // This call ends the activity. It is what lets the next line take a2 as a new anchor; without
    // it a2 would still count as the answer to the running activity.
    EXPECT_FALSE(anchor.update(false, QStringLiteral("a2")));
    EXPECT_TRUE(anchor.update(true, QStringLiteral("a2"))) << "the next activity takes the newest as its anchor";
    // The general "thinking" status is replaced by the assistant's own title whatever its capitals
    // and dots, while a status that says something particular passes through unchanged.
    EXPECT_EQ(aiThinkingTitle(QStringLiteral("ДУМАЕТ...")), QStringLiteral("ОРВЕН AI думает"));
    EXPECT_EQ(aiThinkingTitle(QStringLiteral("Ищет в сети")), QStringLiteral("Ищет в сети"));
}

TEST(AssistantLimitCard, ReadsTheNumbersOfTheNotice)
{
    // A fixed moment is passed in instead of the current time, so the renewal can be compared to
    // the second. The message is created at this same moment, which leaves its whole window of 1.5
    // h, or 90 minutes.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000);
    // The notice writes the window with a decimal comma. It has to be read as 1.5, and the card's
    // text then prints it with a point.
    const Json message{{"content", "Лимит ИИ исчерпан: 20 голосовых запросов за 1,5 ч"},
                       {"createdAt", formatIsoDateTime(DateTimeUs::fromMicros(now.toMSecsSinceEpoch() * 1000)).toStdString()}};
    const std::optional<AiLimitDetails> details = parseAiLimitDetails(message, now);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->used, 20);
    EXPECT_EQ(details->kind, QStringLiteral("голосовых"));
    EXPECT_DOUBLE_EQ(details->windowHours, 1.5);
    EXPECT_EQ(now.secsTo(details->resetAt), 90 * 60);
    EXPECT_EQ(aiLimitBody(*details), QStringLiteral("Использовано 20 голосовых запросов за 1.5 ч."));

    // A notice without numbers still is one, with the default window.
    const Json bare{{"content", "Подождите"}, {"systemMeta", Json{{"aiLimit", true}}}};
    const std::optional<AiLimitDetails> plain = parseAiLimitDetails(bare, now);
    ASSERT_TRUE(plain);
    // Only the flag in systemMeta marks this message as a limit notice, since its text has no
    // numbers. The count stays unset, the body falls back to general words, and the window becomes
    // 3 h counted from now.
    EXPECT_FALSE(plain->used);
    EXPECT_EQ(aiLimitBody(*plain), QStringLiteral("Доступные запросы в текущем периоде закончились."));
    EXPECT_EQ(now.secsTo(plain->resetAt), 3 * 3600);
    EXPECT_FALSE(parseAiLimitDetails(Json{{"content", "Привет"}}, now));
}

TEST(AssistantLimitCard, FourHundredDigitsDoNotOverflow)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000);
    // A number of 400 nines is beyond the range of a double as well as of any integer type, so
    // both the count and the window have to survive a conversion that cannot succeed.
    const QString digits(400, QLatin1Char('9'));
    const Json message{{"content", ("Лимит ИИ исчерпан: " + digits + " текстовых запросов за " + digits + " ч").toStdString()}};
    const std::optional<AiLimitDetails> details = parseAiLimitDetails(message, now);
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->used) << "a count that does not fit is left out";
    // The window is held between one minute (1/60 h) and one day. This keeps the renewal moment a
    // valid date; adding an unbounded window to the current time would not.
    EXPECT_GE(details->windowHours, 1.0 / 60);
    EXPECT_LE(details->windowHours, 24.0);
    EXPECT_TRUE(details->resetAt.isValid());
    // The comparison also catches a progress that is not a number, because NaN is not greater than
    // or equal to anything.
    EXPECT_GE(aiLimitProgress(*details, now), 0.0);
}

TEST(AssistantLimitCard, TheRenewalTexts)
{
    // Whole minutes count, but at least one while time is left: 30 s shows 1 min, and 60 min 30 s
    // drops its half minute and shows 1 h. Zero minutes are not written after the hours, so 2 h
    // stands alone. Nothing left and a negative rest both read as already renewed.
    const struct {
        Duration left;
        const char *text;
    } cases[] = {{30s, "Обновится через 1 мин"},     {59s, "Обновится через 1 мин"},
                 {59min, "Обновится через 59 мин"},   {2h, "Обновится через 2 ч"},
                 {60min + 30s, "Обновится через 1 ч"}, {61min, "Обновится через 1 ч 1 мин"},
                 {0s, "Лимит уже обновлён"},          {-5min, "Лимит уже обновлён"}};
    for (const auto &c : cases)
        EXPECT_EQ(aiLimitResetText(c.left), QString::fromUtf8(c.text)) << c.left.count();
    // The day is the calendar day and not a span of 24 hours: from 22:00, one hour later is still
    // today, three hours later is 01:00 tomorrow. Three days on, the date takes the place of the
    // word.
    const QDateTime now(QDate(2026, 3, 1), QTime(22, 0));
    EXPECT_EQ(aiLimitResetMomentText(now.addSecs(3600), now), QStringLiteral("Сегодня в 23:00"));
    EXPECT_EQ(aiLimitResetMomentText(now.addSecs(3 * 3600), now), QStringLiteral("Завтра в 01:00"));
    EXPECT_EQ(aiLimitResetMomentText(now.addDays(3), now), QStringLiteral("04.03 в 22:00"));
}

TEST(AssistantActions, TheKindDecidesTheLabelAndTheIcon)
{
    // The kind is matched by the words in it, without regard to case. "action_file_search" holds
    // two of them and must come out as file work, so the file has to be looked for before the
    // search. A kind with no known word gets the general label.
    const struct {
        const char *kind;
        const char *label;
    } cases[] = {{"action_FILE_write", "Работа с файлом заметка"},
                 {"action_file_search", "Работа с файлом заметка"},
                 {"action_web_search", "Поиск заметка"},
                 {"action_run_command", "Команда заметка"},
                 {"action_think", "Действие заметка"}};
    for (const auto &c : cases)
        EXPECT_EQ(aiActionLabel({.kind = QString::fromUtf8(c.kind), .title = QStringLiteral("заметка")}),
                  QString::fromUtf8(c.label))
            << c.kind;
    EXPECT_EQ(aiActionLook(QStringLiteral("action_file")).icon, hugeIcon(0xF2E0));
    EXPECT_EQ(aiActionLook(QStringLiteral("action_search")).icon, iconly(0xE94B));
}

TEST(AssistantActions, OnlyARunningBlockPulsesAndOnlyWithEffects)
{
    // The running block has no payload, which the last check relies on: it cannot be opened
    // because there is nothing to show, while the finished one with its "x" can.
    const AiAction running{.kind = QStringLiteral("action_file"), .closed = false};
    const AiAction done{.kind = QStringLiteral("action_file"), .payload = QStringLiteral("x"), .closed = true};
    EXPECT_TRUE(aiActionPulses(running, true, false));
    EXPECT_FALSE(aiActionPulses(running, false, false)) << "no pulse under battery saver";
    EXPECT_FALSE(aiActionPulses(running, true, true)) << "no pulse under reduced motion";
    EXPECT_FALSE(aiActionPulses(done, true, false));
    // A pulse starts at full opacity and has sunk to 0.4 at 1500 ms. With pulsing off the opacity
    // stays at 1.0 at a moment inside that fall, so a block that stops pulsing does not stay half
    // faded.
    EXPECT_DOUBLE_EQ(aiActionPulseOpacity(0ms, true), 1.0);
    EXPECT_NEAR(aiActionPulseOpacity(1500ms, true), 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(aiActionPulseOpacity(700ms, false), 1.0);
    EXPECT_TRUE(aiActionExpandable(done));
    EXPECT_FALSE(aiActionExpandable(running)) << "a block without details cannot be opened";
}

TEST(AssistantSummary, ThreeFiguresShareARowFrom300Px)
{
    // The limit is inclusive at the normal text scale, 300 px being enough and 299 not. At a scale
    // of 1.5 even 400 px does not hold the three figures side by side.
    EXPECT_FALSE(diffSummaryInOneRow(299, 1.0));
    EXPECT_TRUE(diffSummaryInOneRow(300, 1.0));
    EXPECT_FALSE(diffSummaryInOneRow(400, 1.5)) << "large text stacks them";
}

TEST(AssistantComposerPanel, TilesAndTheirStates)
{
    // The panel is shown because the clicks and the wheel below need a real window. At 400 px the
    // tiles do not fit: reply and shorten alone take 172 + 148 = 320 px, which leaves the row
    // something to scroll.
    AiComposerPanel panel;
    panel.resize(400, AiComposerPanel::kOpenHeight);
    panel.show();
    EXPECT_EQ(panel.tile(ComposerAiAction::reply)->width(), 172);
    EXPECT_EQ(panel.tile(ComposerAiAction::shorten)->width(), 148);
    EXPECT_EQ(composerAiActionKey(ComposerAiAction::friendly), QStringLiteral("friendly"));
    EXPECT_EQ(panel.tile(ComposerAiAction::reply)->accessibleName(), QStringLiteral("Сгенерировать ответ"));
    EXPECT_EQ(panel.subtitleText(), QStringLiteral("Поможет подготовить сообщение"));

    // The list keeps which actions were chosen and in what order, across all the states below; the
    // spy only needs to count.
    QList<ComposerAiAction> chosen;
    QObject::connect(&panel, &AiComposerPanel::actionChosen, &panel, [&](ComposerAiAction action) { chosen << action; });
    QSignalSpy closing(&panel, &AiComposerPanel::closeRequested);
    // While one action runs, its tile is busy, the others fade to 0.55, and presses on another
    // tile or on the close button have no effect.
    panel.setState({.running = ComposerAiAction::shorten});
    EXPECT_EQ(panel.subtitleText(), QStringLiteral("ОРВЕН AI обрабатывает текст…"));
    EXPECT_TRUE(panel.tile(ComposerAiAction::shorten)->busy());
    EXPECT_DOUBLE_EQ(panel.tile(ComposerAiAction::improve)->shownOpacity(), 0.55);
    QTest::mouseClick(panel.tile(ComposerAiAction::improve), Qt::LeftButton);
    QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 0) << "a second tile is ignored while one runs";
    EXPECT_EQ(closing.count(), 0) << "the panel does not close while busy";

    // The wheel over the row brings the far tiles in.
    panel.setState({});
    AiComposerTile *far = panel.tile(ComposerAiAction::formal);
    // The position is taken in the panel's coordinates. Scrolling moves the content that holds the
    // tiles, so a tile's position within its own parent would show no change.
    const QPoint before = far->mapTo(&panel, QPoint());
    const QPoint over = panel.tile(ComposerAiAction::improve)->mapTo(&panel, QPoint(20, 20));
    // An ordinary vertical wheel turned by two notches of 120 units. The row lies horizontally, so
    // the vertical turn has to be carried over to it.
    QWheelEvent wheel(QPointF(over), QPointF(panel.mapToGlobal(over)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QTest::mouseMove(panel.windowHandle(), over);
    // The event goes to the window and not straight to a tile, so it takes the path of a real
    // wheel event to the widget under the pointer.
    QCoreApplication::sendEvent(panel.windowHandle(), &wheel);
    EXPECT_LT(far->mapTo(&panel, QPoint()).x(), before.x()) << "the wheel did not turn the row";
    panel.setState({.running = ComposerAiAction::shorten});

    // An applied result is not a locked state: the tile is marked as selected, and a press on
    // another tile is reported again. That press is the first one in the list, since the one made
    // while busy was ignored.
    panel.setState({.applied = ComposerAiAction::shorten});
    EXPECT_TRUE(panel.tile(ComposerAiAction::shorten)->selected());
    EXPECT_EQ(panel.subtitleText(), QStringLiteral("Текст вставлен — можно редактировать"));
    QTest::mouseClick(panel.tile(ComposerAiAction::improve), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front(), ComposerAiAction::improve);
}

} // namespace
} // namespace velmina

namespace velmina {
namespace {

using testing::FakeClock;

// A recogniser that answers only when told to.
class HeldRecognizer final : public SpeechRecognizer {
public:
    // Holds the caller by polling: as long as there is no answer it sleeps 10 ms on the given
    // clock and looks again. With a fake clock the test must advance the time after setting the
    // answer; an answer set beforehand is returned without any wait.
    QCoro::Task<std::optional<QString>> stop() override
    {
        // Counted before the first wait, so a call that is still held is counted too.
        ++stops;
        while (!answer)
            co_await clock->sleep(std::chrono::milliseconds(10));
        co_return *answer;
    }
    // Must be set before stop() is called without an answer, because the wait uses it.
    Clock *clock = nullptr;
    // The outer optional says whether there is an answer yet, the inner one whether anything was
    // recognised. An outer value holding an empty inner one means "finished, nothing heard".
    std::optional<std::optional<QString>> answer;
    int stops = 0;
};

// The page's side of a dictation as plain fields. The hooks capture this fixture by its address,
// so it must outlive the finisher and must not be moved; the tests declare it first.
struct DictationFixture {
    FakeClock clock;
    bool recording = true;
    bool shown = true;
    int captureEnds = 0;
    QStringList notices;
    QString composer = QStringLiteral("уже набранный текст");
    AiDictationFinisher::Hooks hooks()
    {
        // The hooks read the fields when they are called, so a test can change recording or shown
        // after the finisher has been built.
        return {.isRecording = [this] { return recording; },
                .stopCapture = [this] { ++captureEnds; },
                .shown = [this] { return shown; },
                .insertText = [this](const QString &text) { composer = text; },
                .notice = [this](const QString &text) { notices << text; }};
    }
};

TEST(AssistantDictation, NothingHeardLeavesTheComposerAndASecondPressGivesOneNotice)
{
    DictationFixture f;
    HeldRecognizer recognizer;
    recognizer.clock = &f.clock;
    AiDictationFinisher finisher(f.clock, recognizer, f.hooks());
    // The detached task runs up to the recogniser's first wait, so the finisher is already busy
    // when the next line asks.
    spawnDetached(finisher.finish());
    EXPECT_TRUE(finisher.finishing());
    spawnDetached(finisher.finish());
    EXPECT_EQ(f.captureEnds, 2) << "the second press only ends the capture again";
    EXPECT_EQ(recognizer.stops, 1);
    // 950 ms goes past the 900 ms limit while the recogniser still has no answer, so the finisher
    // gives up by itself. Both presses together leave one notice.
    f.clock.advance(std::chrono::milliseconds(950));
    EXPECT_FALSE(finisher.finishing()) << "the recogniser gets at most 900 ms";
    EXPECT_EQ(f.notices, QStringList{QStringLiteral("Не удалось распознать русскую речь")});
    EXPECT_EQ(f.composer, QStringLiteral("уже набранный текст")) << "nothing recognised empties nothing";
    // Gives a recogniser that is still polling its answer and lets one 10 ms step pass, so its
    // wait can end while the clock and the recogniser still exist.
    recognizer.answer = std::optional<QString>();
    f.clock.advance(std::chrono::milliseconds(20));
}

TEST(AssistantDictation, ARecognisedTextGoesInAndLeavingMeanwhileShowsNothing)
{
    DictationFixture f;
    HeldRecognizer recognizer;
    recognizer.clock = &f.clock;
    // The answer is there before the stop, so only the treatment of the text is tested: the spaces
    // around it go, and the result takes the place of what the composer held.
    recognizer.answer = std::optional<QString>(QStringLiteral("  привет ассистент  "));
    {
        AiDictationFinisher finisher(f.clock, recognizer, f.hooks());
        spawnDetached(finisher.finish());
        f.clock.advance(std::chrono::milliseconds(100));
        EXPECT_EQ(f.composer, QStringLiteral("привет ассистент"));
        EXPECT_TRUE(f.notices.isEmpty());
    }
    DictationFixture gone;
    SilentSpeechRecognizer silent;
    AiDictationFinisher finisher(gone.clock, silent, gone.hooks());
    // Set after the hooks were handed over but before the finish: the finisher has to ask whether
    // the chat is shown instead of remembering it from the start.
    gone.shown = false;
    spawnDetached(finisher.finish());
    gone.clock.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(gone.notices.isEmpty()) << "a chat left while stopping shows no notice";
    EXPECT_FALSE(finisher.finishing());
    // Without a running recording nothing happens at all.
    gone.recording = false;
    spawnDetached(finisher.finish());
    // The one capture end belongs to the finish above. A second would mean that the finisher acted
    // although nothing was being recorded.
    EXPECT_EQ(gone.captureEnds, 1);
}

} // namespace
} // namespace velmina
