// The animated emoji over the composer's field, through a stand-in seam:
// one square per emoji, centred on it, each with its own id, and rebuilt
// only when an emoji moved.

#include "ui/composer/animated_emoji_overlay.h"

#include "ui/composer/composer_text_model.h"
#include "ui/composer/message_text_field.h"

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

// How many pixels of the image are mostly red: a heart's.
int redPixels(const QImage &image, const QRect &area)
{
    int red = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.alpha() > 128 && c.red() > 150 && c.green() < 90 && c.blue() < 110;
        }
    return red;
}

TEST(AnimatedEmojiOverlay, TheFieldLeavesAnAnimatedGlyphClearForTheViewOverIt)
{
    AnimatedEmojiTextEditingController text;
    MessageTextField field(text);
    field.setTextSize(24);
    field.resize(320, 60);
    field.show();
    text.setText(QStringLiteral("ab ❤️ cd"));
    auto *overlay = field.findChild<AnimatedEmojiInputOverlay *>();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(processEventsUntil([&] { return overlay->placements().size() == 1; }));
    const AnimatedEmojiPlacement &heart = overlay->placements().front();
    const QRect square = QRectF(heart.left, heart.top, heart.size, heart.size).toAlignedRect();

    overlay->hide();
    const QImage under = field.viewport()->grab().toImage();
    EXPECT_EQ(redPixels(under, square.adjusted(-4, -4, 4, 4)), 0) << "the field drew the heart itself";
    overlay->show();
#ifdef Q_OS_WIN
    // Under Wine the view has not been seen to draw a frame (and there is no
    // colour emoji font for its still glyph): a known gap of the Windows
    // build, so only the field's part is held there.
    GTEST_SKIP() << "the animated emoji view draws no frame under Wine yet";
#endif
    // The view's frames render on a worker: the heart shows once one is ready.
    EXPECT_TRUE(processEventsUntil([&] { return redPixels(field.viewport()->grab().toImage(), square) > 20; }))
        << "the view over it shows the heart";
}

} // namespace
} // namespace velmina::testing
