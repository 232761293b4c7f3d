// A long history drawn as bubbles and scrolled through holds the layouts of
// a window of rows around the view, not of every row it passed; rows in
// view keep theirs from frame to frame, and a row scrolled back to is laid
// out again.

#include "message_records.h"

#include "ui/bubbles/bubble_row_renderer.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

constexpr int kRows = 1500;

struct LongHistory : ::testing::Test {
    BubbleRowRenderer renderer;
    MessageListView list;

    void SetUp() override
    {
        renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
        std::vector<BubbleRow> rows;
        std::vector<MessageListRow> listRows;
        for (int n = kRows - 1; n >= 0; --n) {
            const QString id = QStringLiteral("m%1").arg(n);
            const Json message{{"_id", id.toStdString()},
                               {"type", "text"},
                               {"content", QStringLiteral("Сообщение истории номер %1").arg(n).toStdString()},
                               {"sender", Json{{"_id", n % 3 ? "u2" : "me"}}},
                               {"createdAt", "2026-03-01T10:00:00.000"}};
            rows.push_back({false, {}, {.message = record(message), .isMine = n % 3 == 0, .chatType = QStringLiteral("private")}});
            listRows.push_back({id, 1});
        }
        renderer.setRows(std::move(rows));
        list.setRenderer(&renderer);
        list.resize(420, 640);
        list.show();
        list.setRows(std::move(listRows));
        list.layoutNow();
    }
    void paintFrame()
    {
        QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&frame);
        list.viewport()->render(&painter);
    }
    // The rows in view after the last layout.
    int rowsInView() const
    {
        int shown = 0;
        const QRectF view = list.viewport()->rect();
        const auto [first, last] = list.laidOutRows();
        for (int index = first; index < last; ++index)
            shown += list.rowRect(index).intersects(view) ? 1 : 0;
        return shown;
    }
};

TEST_F(LongHistory, ScrollingThroughItKeepsLayoutsOnlyAroundTheView)
{
    paintFrame();
    const int bound = rowsInView() + 2 * BubbleRowRenderer::kLayoutsKeptAroundView + 2;
    int most = 0;
    // A wheel step a frame, all the way to the oldest row.
    while (list.offset() < list.maxOffset()) {
        list.jumpTo(list.offset() + 120);
        list.layoutNow();
        paintFrame();
        most = std::max(most, renderer.cachedRows());
    }
    ASSERT_TRUE(list.rowIndexOf(QStringLiteral("m0")));
    EXPECT_GT(most, 0);
    EXPECT_LE(most, bound) << "layouts of rows long scrolled past were kept";

    // Frames of the same view lay nothing out again.
    const int made = renderer.layoutsMade();
    paintFrame();
    list.layoutNow();
    paintFrame();
    EXPECT_EQ(renderer.layoutsMade(), made);

    // Back at the newest end: its rows are laid out again, the oldest ones'
    // layouts let go.
    list.jumpTo(0);
    list.layoutNow();
    paintFrame();
    EXPECT_GT(renderer.layoutsMade(), made);
    EXPECT_LE(renderer.cachedRows(), bound);
}

} // namespace
} // namespace velmina::testing
