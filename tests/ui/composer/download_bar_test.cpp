// The download bar among the composer's rows: its value, line and queue by
// the record, its four states as drawn, and its buttons.

#include "ui/composer/download_bar.h"

#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// A record still under way; a total of 0 means that the size is unknown.
DownloadProgress running(qint64 received, qint64 total, double percent = 0)
{
    return {.fileName = QStringLiteral("отчёт за квартал.pdf"), .progress = percent, .received = received, .total = total};
}

TEST(DownloadBarValues, KilobytesWithoutATotalElseTheWholePercent)
{
    // Kilobytes are counted by 1024: 1536 / 1024 is 1.5.
    EXPECT_EQ(downloadBarValue(running(1536, 0)), QStringLiteral("1.5 KB"));
    EXPECT_FALSE(downloadBarLine(running(1536, 0))) << "no total: the line sweeps";
    EXPECT_EQ(downloadBarValue(running(420, 1000)), QStringLiteral("42%"));
    EXPECT_DOUBLE_EQ(*downloadBarLine(running(420, 1000)), 0.42);
    EXPECT_EQ(downloadBarValue(running(5000, 1000)), QStringLiteral("100%")) << "more than the total is all of it";
    // 999 of 1000 is 99.9 percent and is cut, not rounded, so 100% does not appear before all
    // bytes are there.
    EXPECT_EQ(downloadBarValue(running(999, 1000)), QStringLiteral("99%")) << "decimals dropped";
    // Failed without a size: a still line at its last percent.
    DownloadProgress failed = running(300, 0, 37);
    failed.error = QStringLiteral("Нет сети");
    EXPECT_EQ(downloadBarState(failed), DownloadBarState::failed);
    // With no total to divide by, a failed download falls back on its stored percent: 37 becomes
    // 0.37.
    EXPECT_DOUBLE_EQ(*downloadBarLine(failed), 0.37);
    failed.error = QString();
    EXPECT_EQ(downloadBarState(failed), DownloadBarState::running) << "an empty error is none";
    DownloadProgress saved = running(10, 10, 100);
    saved.done = true;
    // A finished download counts as saved even when an error text is set, so done is looked at
    // before the error.
    saved.error = QStringLiteral("ignored");
    EXPECT_EQ(downloadBarState(saved), DownloadBarState::saved);
}

// Draws the four states under one another in two widths and two themes, then clicks cancel on the
// first bar and open on the last.
TEST(DownloadBarView, FourStatesTheirButtonsAndTheQueue)
{
    int cancelled = 0;
    std::vector<DownloadProgress> opened;
    DownloadProgress unsized = running(1536, 0);
    unsized.queued = 2;
    // The records are copied into the table and the bars, but each copy of this function refers to
    // the same counter, so clicks from all passes add up.
    unsized.cancel = [&] { ++cancelled; };
    // Has no cancel function, yet its cancel button is expected to be visible: the button goes by
    // the state.
    DownloadProgress sized = running(420, 1000);
    DownloadProgress failed = running(300, 0, 37);
    failed.error = QStringLiteral("Нет сети");
    DownloadProgress saved = running(1000, 1000, 100);
    saved.done = true;
    saved.savedPath = QStringLiteral("/downloads/отчёт за квартал.pdf");
    // The order is relied on below, where bars are picked by index: 0 has the queue and the cancel
    // function, 2 is the failed one and 3 the saved one.
    const struct {
        const char *name;
        DownloadProgress record;
        QString title;
        QString value;
        bool cancel;
        bool open;
    } states[] = {
        {"running_unsized", unsized, QStringLiteral("Скачивание"), QStringLiteral("1.5 KB"), true, false},
        {"running", sized, QStringLiteral("Скачивание"), QStringLiteral("42%"), true, false},
        {"failed", failed, QStringLiteral("Не удалось скачать"), QString(), false, false},
        {"saved", saved, QStringLiteral("Файл сохранён"), QString(), false, true},
    };
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // Lives for one pass and deletes its bars at the end, while the counters they write to
            // stay outside the loops.
            QWidget root;
            (new MediaSettings(&root))->setReducedMotion(true);
            (new ThemeController(&root))->setThemeKey(theme);
            auto *column = new QVBoxLayout(&root);
            QList<DownloadBar *> bars;
            for (const auto &state : states) {
                auto *bar = new DownloadBar;
                bar->setOnOpen([&](const DownloadProgress &record) { opened.push_back(record); });
                column->addWidget(bar);
                bar->setRecord(state.record);
                bars << bar;
            }
            column->addStretch(1);
            root.resize(width, 520);
            root.show();
            // isVisible() is true only within a shown window, so the root is shown and events run
            // before the buttons are checked.
            QCoreApplication::processEvents();
            for (int i = 0; i < bars.size(); ++i) {
                SCOPED_TRACE(states[i].name);
                EXPECT_EQ(bars[i]->title(), states[i].title);
                EXPECT_EQ(bars[i]->valueText(), states[i].value);
                EXPECT_EQ(bars[i]->cancelButton()->isVisible(), states[i].cancel);
                EXPECT_EQ(bars[i]->openButton()->isVisible(), states[i].open);
            }
            EXPECT_EQ(bars[0]->queueText(), QStringLiteral("В очереди: 2"));
            EXPECT_TRUE(bars[1]->queueText().isEmpty());
            EXPECT_TRUE(bars[0]->lineIndeterminate());
            EXPECT_FALSE(bars[2]->lineIndeterminate());
            EXPECT_DOUBLE_EQ(bars[2]->lineValue(), 0.37);
            saveScreenshot(&root, QStringLiteral("download_bar_%1_%2").arg(width).arg(theme));
            QTest::mouseClick(bars[0]->cancelButton(), Qt::LeftButton);
            QTest::mouseClick(bars[3]->openButton(), Qt::LeftButton);
        }
    // Two widths by two themes make four passes, with one cancel and one open in each.
    EXPECT_EQ(cancelled, 4);
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0].savedPath, saved.savedPath) << "the record's own saved path";
}

} // namespace
} // namespace velmina::testing
