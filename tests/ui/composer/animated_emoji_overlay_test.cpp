// The animated emoji over the composer's field, through a stand-in seam:
// one square per emoji, centred on it, each with its own id, and rebuilt
// only when an emoji moved.

#include "ui/composer/animated_emoji_overlay.h"

#include "support/test_support.h"

#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

const QString kFire = QStringLiteral("🔥");

// Every 🔥 animates; its view is a plain square.
class FireSeam final : public AnimatedEmojiSeam {
public:
    std::vector<AnimatedEmojiSegment> segments(const QString &text) const override
    {
        std::vector<AnimatedEmojiSegment> out;
        for (qsizetype at = text.indexOf(kFire); at >= 0; at = text.indexOf(kFire, at + kFire.size()))
            out.push_back({int(at), int(at + kFire.size()), kFire});
        return out;
    }
    QWidget *createView(const QString &, double, bool) override
    {
        ++created;
        return new QWidget;
    }
    int created = 0;
};

TEST(AnimatedEmojiOverlay, SquaresCentredOnTheirEmojiWithIdsOfTheirOwn)
{
    QPlainTextEdit field;
    QFont font = field.font();
    font.setPixelSize(16);
    field.setFont(font);
    field.resize(300, 120);
    field.show();
    FireSeam seam;
    AnimatedEmojiInputOverlay overlay(&field, seam, true);
    field.setPlainText(kFire + QStringLiteral(" и ") + kFire);
    ASSERT_TRUE(processEventsUntil([&] { return overlay.placements().size() == 2; }));
    const auto &placed = overlay.placements();
    EXPECT_NE(placed[0].id, placed[1].id) << "two equal emoji, two ids";
    EXPECT_EQ(placed[0].id, QStringLiteral("composer-inline-0-") + kFire);
    // The square's centre is the emoji's centre as the field lays it out.
    QTextCursor cursor(field.document());
    cursor.setPosition(0);
    const QRect from = field.cursorRect(cursor);
    cursor.setPosition(int(kFire.size()));
    const QRect to = field.cursorRect(cursor);
    EXPECT_DOUBLE_EQ(placed[0].left + placed[0].size / 2, (from.left() + to.left()) / 2.0);
    EXPECT_DOUBLE_EQ(placed[0].top + placed[0].size / 2, (from.top() + from.bottom() + 1) / 2.0);
    EXPECT_DOUBLE_EQ(placed[0].size, 16);
    QWidget *first = overlay.viewOf(placed[0].id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->geometry().center().x(), int(placed[0].left + 8));
    EXPECT_EQ(seam.created, 2);

    // Typing after the emoji moves none of them: nothing is rebuilt.
    const int rebuilds = overlay.rebuilds();
    field.moveCursor(QTextCursor::End);
    field.insertPlainText(QStringLiteral(" ок"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay.rebuilds(), rebuilds);
    // Typing in front moves both; the views are kept by nothing but their ids.
    field.moveCursor(QTextCursor::Start);
    field.insertPlainText(QStringLiteral("а"));
    ASSERT_TRUE(processEventsUntil([&] { return overlay.rebuilds() == rebuilds + 1; }));
    EXPECT_EQ(overlay.placements()[0].id, QStringLiteral("composer-inline-1-") + kFire);
    // Without emoji the overlay empties.
    field.setPlainText(QStringLiteral("без огня"));
    ASSERT_TRUE(processEventsUntil([&] { return overlay.placements().empty(); }));
    EXPECT_EQ(overlay.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 0);
}

} // namespace
} // namespace velmina::testing
