// The winter stills: pictures recorded once and then only copied, at most
// six kept, the least recently used dropped first, a screen-tall picture
// shown in part, and a return from the background recording afresh.

#include "platform/app_lifecycle.h"
#include "ui/winter/winter_stills.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

// A painter that counts its runs: the top half red, the bottom half blue.
struct Recorder {
    int runs = 0;
    WinterStills::Painter painter()
    {
        return [this](QPainter &p, QSizeF size) {
            ++runs;
            p.fillRect(QRectF(0, 0, size.width(), size.height() / 2), Qt::red);
            p.fillRect(QRectF(0, size.height() / 2, size.width(), size.height() / 2), Qt::blue);
        };
    }
};

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(WinterStills, EqualKeysRecordOnceAndTheSeventhDropsTheLeastRecentlyUsed)
{
    WinterStills stills;
    Recorder recorder;
    stills.imageFor(QStringLiteral("a"), {40, 30}, recorder.painter(), 2);
    stills.imageFor(QStringLiteral("a"), {40, 30}, recorder.painter(), 2);
    EXPECT_EQ(recorder.runs, 1) << "the second paint finds the image";
    EXPECT_EQ(stills.imageFor(QStringLiteral("a"), {40, 30}, recorder.painter(), 2).size(), QSize(80, 60));
    stills.imageFor(QStringLiteral("a"), {40, 30}, recorder.painter(), 1);
    EXPECT_EQ(recorder.runs, 2) << "another pixel ratio is another picture";

    stills.clear();
    for (const char *key : {"1", "2", "3", "4", "5", "6"})
        stills.imageFor(QString::fromLatin1(key), {10, 10}, recorder.painter(), 1);
    // Used again, "1" is the newest: "2" goes when the seventh comes.
    stills.imageFor(QStringLiteral("1"), {10, 10}, recorder.painter(), 1);
    stills.imageFor(QStringLiteral("7"), {10, 10}, recorder.painter(), 1);
    EXPECT_EQ(stills.count(), 6);
    EXPECT_TRUE(stills.holds(QStringLiteral("1"), {10, 10}, 1));
    EXPECT_FALSE(stills.holds(QStringLiteral("2"), {10, 10}, 1));
    EXPECT_TRUE(stills.holds(QStringLiteral("7"), {10, 10}, 1));
}

TEST(WinterStills, ATallStillInAHalfBoxShowsTheUpperHalfAtOneToOne)
{
    WinterStills stills;
    Recorder recorder;
    QImage half = canvas({40, 50});
    {
        QPainter p(&half);
        paintWinterStill(p, {40, 50}, stills, QStringLiteral("tall"), recorder.painter(), 1, 100);
    }
    EXPECT_TRUE(stills.holds(QStringLiteral("tall"), {40, 100}, 1)) << "recorded as tall as the screen";
    // The screen-tall picture is red to 50 and blue below: the box shows red.
    EXPECT_EQ(half.pixel(20, 2), QColor(Qt::red).rgba());
    EXPECT_EQ(half.pixel(20, 47), QColor(Qt::red).rgba());
    // A taller box up to the screen's height uses the same image.
    QImage full = canvas({40, 100});
    {
        QPainter p(&full);
        paintWinterStill(p, {40, 100}, stills, QStringLiteral("tall"), recorder.painter(), 1, 100);
    }
    EXPECT_EQ(recorder.runs, 1);
    EXPECT_EQ(full.pixel(20, 90), QColor(Qt::blue).rgba());

    // A box of no height paints and records nothing.
    QPainter p(&full);
    paintWinterStill(p, {40, 0}, stills, QStringLiteral("empty"), recorder.painter(), 1);
    EXPECT_EQ(recorder.runs, 1);
}

TEST(WinterStills, ABleedDrawsBeyondTheBox)
{
    WinterStills stills;
    QImage image = canvas({200, 200});
    QPainter p(&image);
    p.translate(60, 60);
    paintWinterStill(
        p, {80, 80}, stills, QStringLiteral("crown"),
        [](QPainter &q, QSizeF size) {
            q.fillRect(QRectF(-48, -48, size.width() + 96, size.height() + 96), Qt::green);
        },
        1, 0, 48);
    p.end();
    EXPECT_EQ(image.pixel(13, 13), QColor(Qt::green).rgba()) << "48 px out from the box's corner";
    EXPECT_EQ(image.pixel(10, 10), 0u);
    EXPECT_EQ(stills.imageFor(QStringLiteral("crown"), {80, 80}, {}, 1, 48).size(), QSize(176, 176));
}

TEST(WinterStills, PauseAndResumeEmptyTheCacheOnce)
{
    ManualAppLifecycle lifecycle(LifecycleState::resumed);
    WinterStills stills(&lifecycle);
    Recorder recorder;
    stills.imageFor(QStringLiteral("sky"), {10, 10}, recorder.painter(), 1);
    lifecycle.set(LifecycleState::inactive);
    lifecycle.set(LifecycleState::resumed);
    EXPECT_EQ(stills.count(), 1) << "no pause before";
    lifecycle.set(LifecycleState::hidden);
    EXPECT_EQ(stills.count(), 1) << "kept while away";
    lifecycle.set(LifecycleState::resumed);
    EXPECT_EQ(stills.count(), 0);
    stills.imageFor(QStringLiteral("sky"), {10, 10}, recorder.painter(), 1);
    lifecycle.set(LifecycleState::inactive);
    lifecycle.set(LifecycleState::resumed);
    EXPECT_EQ(stills.count(), 1) << "emptied once per pause";
    EXPECT_EQ(recorder.runs, 2);
}

} // namespace
