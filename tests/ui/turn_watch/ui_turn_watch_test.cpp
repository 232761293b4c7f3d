// The UI thread's turn watch of every suite and road: a planted block over
// the budget is caught and named, whether a timer or a press the test sent
// ran it, also in a test's wait that itself runs inside a delivery; a wait
// the test excuses, a nested loop's waiting and the test's own time between
// deliveries are not counted.

#include "support/test_support.h"
#include "support/ui_turn_watch.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kPlanted = 200ms;

// The UI thread kept busy for 200 ms of its own time, as a stall keeps it
// (however long other programs take the core meanwhile).
std::chrono::nanoseconds ownTime()
{
#ifdef Q_OS_WIN
    return std::chrono::steady_clock::now().time_since_epoch();
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#endif
}

void block()
{
    const auto until = ownTime() + kPlanted;
    while (ownTime() < until) {
    }
}

// A widget whose press runs the given work.
class PressWork final : public QWidget {
public:
    std::function<void()> work;

protected:
    void mousePressEvent(QMouseEvent *) override { work(); }
};

// Runs `work` in a timer's delivery and lets the loop run until it did.
void inATimer(const std::function<void()> &work)
{
    QTimer timer;
    timer.setObjectName(QStringLiteral("planted"));
    timer.setSingleShot(true);
    bool ran = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        work();
        ran = true;
    });
    timer.start(1);
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
    ASSERT_TRUE(ran);
}

TEST(UiTurnWatch, APlantedBlockIsCaughtAndNamedAndWhatTheTestWaitsIsNot)
{
    UiTurnWatch *watch = UiTurnWatch::ofApplication();
    ASSERT_TRUE(watch) << "the suites' application watches its turns";
    PressWork pressed;
    pressed.setObjectName(QStringLiteral("pressed"));
    pressed.resize(40, 40);
    struct Case {
        const char *what;
        std::function<void()> run;
        bool over;
        const char *named;
    };
    const Case cases[] = {
        {"a block in a timer", [] { inATimer(block); }, true, "Timer to QTimer \"planted\""},
        {"a block in a press the test sent",
         [&] {
             pressed.work = block;
             QTest::mouseClick(&pressed, Qt::LeftButton);
         },
         true, "MouseButtonPress to"},
        {"an excused wait in a timer",
         [] {
             inATimer([] {
                 const UiTurnWatch::Excused excused;
                 block();
             });
         },
         false, ""},
        {"a nested loop that waits in a timer",
         [] {
             inATimer([] {
                 QEventLoop nested;
                 QTimer::singleShot(kPlanted, &nested, &QEventLoop::quit);
                 nested.exec();
             });
         },
         false, ""},
        {"the test's own time between deliveries", [] { block(); }, false, ""},
        // A test's code resumed inside a delivery waits in its own loop
        // there: what runs in that loop is a turn of its own, named for
        // itself, and the test's code between is none.
        {"a block in a timer of a test's wait inside a delivery",
         [] {
             inATimer([] {
                 QTimer inner;
                 inner.setObjectName(QStringLiteral("inner"));
                 inner.setSingleShot(true);
                 bool fired = false;
                 QObject::connect(&inner, &QTimer::timeout, [&] {
                     block();
                     fired = true;
                 });
                 inner.start(1);
                 ASSERT_TRUE(processEventsUntil([&] { return fired; }));
             });
         },
         true, "Timer to QTimer \"inner\""},
        {"the test's own code in its wait inside a delivery",
         [] {
             inATimer([] {
                 int looks = 0;
                 processEventsUntil([&] {
                     if (looks++ == 1)
                         block();
                     return looks > 2;
                 });
             });
         },
         false, ""},
    };
    for (const Case &c : cases) {
        watch->restart();
        watch->hold();
        c.run();
        EXPECT_EQ(watch->overBudget(), c.over) << c.what << ": " << watch->longest().ms << " ms, "
                                               << watch->longest().what.toStdString();
        if (c.over) {
            EXPECT_GE(watch->longest().ms, 200) << c.what;
            EXPECT_TRUE(watch->longest().what.startsWith(QLatin1String(c.named)))
                << c.what << ": " << watch->longest().what.toStdString();
        }
    }
    // A thread that waits (here asleep) does not hold the core: by the
    // clock it took its time, of its own it took none.
#ifndef Q_OS_WIN
    watch->restart();
    watch->hold();
    inATimer([] { std::this_thread::sleep_for(kPlanted); });
    EXPECT_FALSE(watch->overBudget()) << watch->longest().ms;
#endif
    // Released, a long turn is measured but fails nothing.
    watch->restart();
    watch->hold();
    watch->release();
    inATimer(block);
    EXPECT_GE(watch->longest().ms, 200);
    EXPECT_FALSE(watch->overBudget());
    watch->restart();
    watch->release();
}

} // namespace
} // namespace velmina::testing
