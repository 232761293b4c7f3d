/*
 * Drives openViewOnce against hooks that record its requests, then drives the countdown viewer on
 * a hand-moved clock. An opening test sets the server's answer, runs the coroutine to its end with
 * QCoro::waitFor, and compares what the hooks noted. The show hook calls its final action
 * immediately, so the finish is seen without time passing. The FileViewer test covers what that
 * shortcut skips: the second-by-second countdown and the single final action at nought.
 */
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/view_once_opening.h"
#include "ui/widgets/file_viewer_screen.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The opening against hooks that note what it asked for.
struct Opening {
    Json answer = Json{{"success", true}, {"fileUrl", "/uploads/once.jpg"}};
    // A fixed present that falls in 2027, so the 2020 expiry used further down is already past.
    qint64 nowMs = 1'800'000'000'000;
    QStringList requests;
    QStringList snacks;
    QStringList removed;
    QStringList finished;
    // Empty until the show hook runs, so an empty value is how a test knows that no viewer was
    // opened.
    std::optional<qint64> shownSeconds;
    QString shownUrl;
    QString shownTitle;
    bool holds = true;

    // The lambdas capture this, so the Opening must outlive the coroutine that uses them; run()
    // ensures it by waiting for the end.
    ViewOnceHooks hooks()
    {
        ViewOnceHooks h;
        h.currentUserId = [] { return QStringLiteral("me"); };
        h.open = [this](QString id) -> QCoro::Task<ResultMap> {
            requests << id;
            co_return ResultMap(answer);
        };
        // Finishing notes the id in both lists. A test that expects a single entry in removed
        // after a finish therefore also proves that remove was not called on top of it.
        h.finish = [this](QString id) -> QCoro::Task<> {
            finished << id;
            removed << id;
            co_return;
        };
        h.remove = [this](QString id) { removed << id; };
        h.snack = [this](QString text) { snacks << text; };
        h.show = [this](QString url, QString title, std::optional<qint64>, qint64 seconds,
                        std::function<void()> done) -> QCoro::Task<> {
            shownUrl = url;
            shownTitle = title;
            shownSeconds = seconds;
            done();
            co_return;
        };
        h.nowMs = [this] { return nowMs; };
        h.stillHolds = [this] { return holds; };
        return h;
    }
    void run(const Json &message, qint64 seconds)
    {
        QCoro::waitFor(openViewOnce(record(message), seconds, hooks()));
    }
};

Json photo(const char *sender = "u2")
{
    return Json{{"_id", "v1"}, {"type", "image"}, {"fileUrl", "/uploads/once.jpg"}, {"viewDuration", 10},
                {"sender", Json{{"_id", sender}}}};
}

TEST(ViewOnceOpening, TheSendersOwnTapShowsASnackAndAsksNothing)
{
    Opening opening;
    opening.run(photo("me"), 10);
    EXPECT_EQ(opening.snacks, QStringList{QStringLiteral("Одноразовое фото могут открыть только получатели.")});
    EXPECT_TRUE(opening.requests.isEmpty());
    EXPECT_FALSE(opening.shownSeconds);
}

TEST(ViewOnceOpening, TheViewerCountsDownTheSecondsLeftCappedAtTheDuration)
{
    const struct {
        Json extra;
        // 1500 ms rounds up to 2 seconds, 30 seconds is capped at the view's 10, and an answer
        // with no time left gives the full 5. In that last case the record still says viewDuration
        // 10, so the argument is what counts.
        qint64 view;
        qint64 seconds;
    } cases[] = {{{{"remainingMs", 1500}}, 10, 2}, {{{"remainingSeconds", 30}}, 10, 10}, {Json::object(), 5, 5}};
    for (const auto &c : cases) {
        Opening opening;
        // The merge keeps success and fileUrl from the default answer and adds just the case's own
        // key.
        opening.answer.update(c.extra);
        opening.run(photo(), c.view);
        EXPECT_EQ(opening.requests, QStringList{"v1"});
        EXPECT_EQ(opening.shownSeconds, c.seconds) << c.extra.dump();
        EXPECT_EQ(opening.shownUrl, QStringLiteral("/uploads/once.jpg"));
        EXPECT_EQ(opening.shownTitle, QStringLiteral("Изображение"));
        EXPECT_EQ(opening.finished, QStringList{"v1"}); // the viewer's final action
    }
}

TEST(ViewOnceOpening, TimeAlreadyUpFinishesAtOnceAndTheMessageGoes)
{
    Opening opening;
    opening.answer["expiresAt"] = "2020-01-01T00:00:00Z";
    opening.run(photo(), 10);
    EXPECT_FALSE(opening.shownSeconds);
    EXPECT_EQ(opening.finished, QStringList{"v1"});
    EXPECT_EQ(opening.removed, QStringList{"v1"});
}

TEST(ViewOnceOpening, ARefusalOrAGonePictureRemovesTheMessage)
{
    Opening refused;
    refused.answer = Json{{"success", false}, {"error", "Уже просмотрено"}};
    refused.run(photo(), 10);
    EXPECT_EQ(refused.snacks, QStringList{"Уже просмотрено"});
    EXPECT_EQ(refused.removed, QStringList{"v1"});

    Opening empty;
    empty.answer = Json{{"success", true}};
    Json noFile = photo();
    // The record carries a fileUrl of its own, so it is erased too; otherwise there would still be
    // a picture to name.
    noFile.erase("fileUrl");
    empty.run(noFile, 10);
    EXPECT_EQ(empty.snacks, QStringList{QStringLiteral("Изображение уже недоступно.")});
    EXPECT_EQ(empty.removed, QStringList{"v1"});
}

TEST(ViewOnceOpening, AnAnswerForAGoneCardOrAMissingIdDoesNothing)
{
    Opening gone;
    // The card is gone from the start, yet the request is still expected below: a card that no
    // longer holds silences what follows the answer, not the asking.
    gone.holds = false;
    gone.run(photo(), 10);
    EXPECT_EQ(gone.requests, QStringList{"v1"});
    EXPECT_TRUE(gone.snacks.isEmpty() && gone.removed.isEmpty() && !gone.shownSeconds);

    Opening noId;
    Json message = photo();
    message.erase("_id");
    noId.run(message, 10);
    EXPECT_TRUE(noId.requests.isEmpty());
}

// The viewer counts down once a second, runs its final action at nought
// and lets the picture go; closed early, it only lets the picture go.
TEST(FileViewer, CountsDownPerSecondThenFinishesAndDropsThePicture)
{
    FakeClock clock;
    int finished = 0;
    FileViewerScreen viewer({.title = QStringLiteral("once.jpg"), .countdownSeconds = 2, .finalAction = [&] { ++finished; }},
                            clock);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    viewer.setImage(picture);
    EXPECT_EQ(viewer.remainingSeconds(), 2);
    // 999 ms must change nothing and the next millisecond must take one second off, which pins the
    // step to whole seconds.
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(viewer.remainingSeconds(), 2);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(viewer.remainingSeconds(), 1);
    EXPECT_TRUE(viewer.hasImage());
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(viewer.remainingSeconds(), 0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(viewer.hasImage());
    // Further time must not run the final action again.
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(finished, 1);
}

} // namespace
} // namespace velmina::testing
