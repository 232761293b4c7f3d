#include "ui/message_list/message_list_view.h"
#include "ui/message_list/row_height_tree.h"

#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>
#include <random>

using namespace velmina;

namespace {

// Rows of known heights (by key) that count what the list asks of them.
class CountingRenderer final : public MessageRowRenderer {
public:
    std::function<double(const QString &key)> heightOf = [](const QString &) { return 40.0; };
    int measures = 0;
    int paints = 0;
    int hitQueries = 0;

    double measure(int, const MessageListRow &row, int) override
    {
        ++measures;
        return heightOf(row.key);
    }
    void paint(QPainter &, int, const MessageListRow &, const QRectF &) override { ++paints; }
    std::vector<MessageRowHitTarget> hitTargets(int, const MessageListRow &, const QRectF &rect) override
    {
        ++hitQueries;
        // The row's left half is its avatar.
        return {{QStringLiteral("avatar"), rect.adjusted(0, 0, -rect.width() / 2, 0)}, {QStringLiteral("row"), rect}};
    }
};

// Keys "m<n>", newest first: from `newest` down to `oldest`.
std::vector<MessageListRow> rowsBetween(int newest, int oldest)
{
    std::vector<MessageListRow> rows;
    for (int n = newest; n >= oldest; --n)
        rows.push_back({QStringLiteral("m%1").arg(n), 1});
    return rows;
}

struct ListFixture : ::testing::Test {
    CountingRenderer renderer;
    MessageListView view;

    void SetUp() override
    {
        view.setRenderer(&renderer);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(400, 600);
        view.show();
        view.setCacheExtent(100);
        view.setRows(rowsBetween(9999, 0));
        view.layoutNow();
    }
    // The row of `key` in viewport coordinates.
    QRectF rectOf(const QString &key) const { return view.rowRect(*view.rowIndexOf(key)); }
};

} // namespace

TEST(RowHeightTree, AgreesWithPlainSums)
{
    std::mt19937 random(7);
    std::vector<double> heights(1000);
    for (double &height : heights)
        height = 10 + static_cast<double>(random() % 90);
    RowHeightTree tree;
    tree.assign(heights);
    for (int step = 0; step < 200; ++step) {
        const std::size_t index = random() % heights.size();
        heights[index] = 5 + static_cast<double>(random() % 200);
        tree.set(index, heights[index]);
    }
    double sum = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        ASSERT_DOUBLE_EQ(tree.before(i), sum);
        // Any point inside the row, and its very start, finds the row.
        EXPECT_EQ(tree.indexAt(sum), i);
        EXPECT_EQ(tree.indexAt(sum + heights[i] - 0.25), i);
        sum += heights[i];
    }
    EXPECT_DOUBLE_EQ(tree.total(), sum);
    EXPECT_EQ(tree.indexAt(sum + 1000), heights.size() - 1);
}

TEST_F(ListFixture, OnlyRowsInViewAreMeasuredPaintedAndHitTested)
{
    // 600 px of 40 px rows with 100 px either side: about 20 rows of 10,000.
    EXPECT_LE(renderer.measures, 25);
    const auto [first, last] = view.laidOutRows();
    EXPECT_EQ(first, 0);
    EXPECT_LE(last - first, 25);

    renderer.paints = 0;
    view.viewport()->grab();
    EXPECT_EQ(view.rowsPaintedLastFrame(), 15);
    EXPECT_EQ(renderer.paints, 15);

    // Unmeasured rows far away count 85 px each until measured.
    const int measured = last - first;
    EXPECT_DOUBLE_EQ(view.maxOffset(), measured * 40 + 85.0 * (10000 - measured) - 600);

    renderer.hitQueries = 0;
    EXPECT_FALSE(view.hitAt(QPointF(10, 700)).has_value());
    const auto hit = view.hitAt(QPointF(300, 590));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->key, QStringLiteral("m9999"));
    EXPECT_EQ(hit->target, QStringLiteral("row"));
    EXPECT_EQ(renderer.hitQueries, 1);
    EXPECT_EQ(view.hitAt(QPointF(10, 600 - 45))->target, QStringLiteral("avatar"));
    EXPECT_EQ(view.hitAt(QPointF(10, 600 - 45))->key, QStringLiteral("m9998"));
}

TEST_F(ListFixture, NewestRowSitsAtTheBottomAboveTheInset)
{
    view.setBottomInset(58);
    view.layoutNow();
    EXPECT_DOUBLE_EQ(rectOf(QStringLiteral("m9999")).bottom(), 600 - 58);
    EXPECT_DOUBLE_EQ(view.offset(), 0);
}

TEST_F(ListFixture, TheOldestRowKeepsTheTopPaddingOnceScrolledToIt)
{
    for (const double padding : {4.0, 58.0}) {
        SCOPED_TRACE(padding);
        view.setTopPadding(padding);
        view.jumpTo(1e9);
        view.layoutNow();
        EXPECT_DOUBLE_EQ(rectOf(QStringLiteral("m0")).top(), padding);
    }
    // Back at the newest end nothing moved.
    view.jumpTo(0);
    view.layoutNow();
    EXPECT_DOUBLE_EQ(rectOf(QStringLiteral("m9999")).bottom(), 600);
}

TEST_F(ListFixture, ScrollingFarMeasuresOnlyTheRowsReached)
{
    renderer.measures = 0;
    view.jumpTo(200000);
    EXPECT_LE(renderer.measures, 30);
    EXPECT_GT(view.offset(), 190000);
    renderer.paints = 0;
    view.viewport()->grab();
    EXPECT_LE(renderer.paints, 16);
    EXPECT_GE(renderer.paints, 15);
}

TEST_F(ListFixture, AnchorHoldsThroughArrivalsAndAnOlderPage)
{
    view.jumpTo(3000);
    const double readingAt = view.offset();
    const auto read = view.hitAt(QPointF(300, 300));
    ASSERT_TRUE(read.has_value());
    const QRectF before = rectOf(read->key);

    // 20 arrivals at the newest end, 60 px each.
    renderer.heightOf = [](const QString &key) { return key.mid(1).toInt() >= 10000 ? 60.0 : 40.0; };
    view.captureReadingAnchor();
    view.setRows(rowsBetween(10019, 0));
    view.layoutNow();
    EXPECT_NEAR(rectOf(read->key).top(), before.top(), 0.5);
    EXPECT_GT(view.offset(), readingAt);

    const QRectF nowRead = before;

    // An older page grows the far end only: nothing moves.
    const double offset = view.offset();
    view.setRows(rowsBetween(10019, -500));
    view.layoutNow();
    EXPECT_DOUBLE_EQ(view.offset(), offset);
    EXPECT_NEAR(rectOf(read->key).top(), nowRead.top(), 0.5);
}

TEST_F(ListFixture, NearTheNewestEndArrivalsKeepTheListAtZero)
{
    view.captureReadingAnchor();
    view.setRows(rowsBetween(10009, 0));
    view.layoutNow();
    EXPECT_DOUBLE_EQ(view.offset(), 0);
    EXPECT_DOUBLE_EQ(rectOf(QStringLiteral("m10009")).bottom(), 600);
}

TEST_F(ListFixture, ARowKeepsItsHeightUntilItsRevisionOrTheWidthChanges)
{
    std::vector<MessageListRow> rows = rowsBetween(9999, 0);
    renderer.measures = 0;
    view.setRows(rows);
    view.layoutNow();
    EXPECT_EQ(renderer.measures, 0);

    rows[0].revision = 2;
    view.setRows(rows);
    view.layoutNow();
    EXPECT_EQ(renderer.measures, 1);

    renderer.measures = 0;
    view.resize(500, 600);
    view.layoutNow();
    EXPECT_GE(renderer.measures, 15);
}

TEST_F(ListFixture, PressesReportTheRowPartAndButton)
{
    view.show();
    QSignalSpy pressed(&view, &MessageListView::rowPressed);
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(10, 590));
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].toString(), QStringLiteral("m9999"));
    EXPECT_EQ(pressed[0][1].toString(), QStringLiteral("avatar"));
    EXPECT_EQ(pressed[0][2].value<Qt::MouseButton>(), Qt::RightButton);
}

TEST_F(ListFixture, AfterNextLayoutRunsOnceAndTheListenerHearsScrolls)
{
    int layouts = 0;
    int scrolls = 0;
    view.afterNextLayout([&] { ++layouts; });
    view.setScrollListener([&] { ++scrolls; });
    view.layoutNow();
    view.layoutNow();
    EXPECT_EQ(layouts, 1);
    view.jumpTo(500);
    EXPECT_GE(scrolls, 1);
    EXPECT_NEAR(view.maxOffset() - view.verticalScrollBar()->value(), view.offset(), 1);
}

TEST_F(ListFixture, APlacementCentresTheRowOnceMeasuredAndIsKnownOnlyForHeldRows)
{
    // Rows of varied heights far from the view keep the 85 px estimate, so
    // the first placement is off; going there measures the row, and the
    // second placement centres it within a pixel.
    renderer.heightOf = [](const QString &key) { return 30.0 + double(key.mid(1).toInt() % 7) * 23; };
    view.setBottomInset(58);
    view.setRows(rowsBetween(9999, 0));
    view.layoutNow();
    const QString key = QStringLiteral("m1234");
    const std::optional<RowPlacement> estimate = view.placementOf(key);
    ASSERT_TRUE(estimate);
    EXPECT_FALSE(estimate->measured);
    view.jumpTo(estimate->centredOffset);
    const std::optional<RowPlacement> measured = view.placementOf(key);
    ASSERT_TRUE(measured);
    EXPECT_TRUE(measured->measured);
    view.jumpTo(measured->centredOffset);
    const double bandMiddle = (600 - 58) / 2.0;
    EXPECT_NEAR(rectOf(key).center().y(), bandMiddle, 1.0);
    EXPECT_FALSE(view.placementOf(QStringLiteral("m10000")));
    // The oldest row cannot come to the middle: the placement stays within the extents.
    EXPECT_DOUBLE_EQ(view.placementOf(QStringLiteral("m0"))->centredOffset, view.maxOffset());
}

// Pending rows are derived only when the list first needs one, in the runs
// its supplier answers; until then a row known before keeps its height.
TEST_F(ListFixture, PendingRowsAreSuppliedOnlyWhenTheListReachesThem)
{
    std::vector<int> asked;
    view.setRowSupplier([&](int index) {
        asked.push_back(index);
        // A run of ten rows from the one asked for, revision 7.
        return MessageListView::RowSupply{index, std::vector<quint64>(10, 7)};
    });
    std::vector<MessageListRow> rows = rowsBetween(9999, 0);
    for (MessageListRow &row : rows)
        row.pending = true;
    renderer.measures = 0;
    view.setRows(rows);
    view.layoutNow();
    // About 20 rows laid out, asked for in runs of ten; the rest untouched.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), 0);
    EXPECT_LE(asked.size(), 3u);
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_EQ(view.rows()[i].pending, i >= std::size_t(asked.size() * 10)) << i;
    EXPECT_TRUE(view.rows()[5000].pending);
    // A supplied row is measured afresh; its height had stood until then.
    EXPECT_EQ(renderer.measures, view.laidOutRows().second);
    EXPECT_EQ(view.rows()[0].revision, 7u);

    // Far away: only the rows reached are asked for, and a press on a row
    // derives it before it is hit-tested.
    asked.clear();
    view.jumpTo(200000);
    ASSERT_FALSE(asked.empty());
    const auto [first, last] = view.laidOutRows();
    for (const int index : asked)
        EXPECT_TRUE(index >= first - 30 && index < last) << index;
    EXPECT_TRUE(view.rows()[std::size_t(last + 10)].pending);
    const auto hit = view.hitAt(QPointF(300, 300));
    ASSERT_TRUE(hit.has_value());
    EXPECT_FALSE(view.rows()[std::size_t(hit->index)].pending);

    // A supplier that derives nothing leaves the row as it stands, asked once.
    view.setRowSupplier([&](int index) {
        asked.push_back(index);
        return MessageListView::RowSupply{};
    });
    view.setRows(rows);
    asked.clear();
    view.layoutNow();
    const std::size_t once = asked.size();
    EXPECT_GT(once, 0u);
    EXPECT_EQ(QSet<int>(asked.begin(), asked.end()).size(), qsizetype(once));
    view.layoutNow();
    view.viewport()->grab();
    EXPECT_EQ(asked.size(), once);
}
