// The learning scenes' blocks read at chosen moments: the pop-in's fade and
// overshoot, the settings card's dividers and a row's highlight, the text
// field's caret and hint, the recording row's timer, the chat row's badge
// and the attachment panel's place on the stage.

#include "ui/feature_demo/demo_kit.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

// Builds the kit for the moment t, in seconds. The other arguments are fixed, so two readings
// differ by time alone, and with a null widget the colours are the ones used where there is no
// theme.
DemoKit blockKit(double t)
{
    return DemoKit(t, 9, VelminaColors::of(nullptr), QColor(Qt::gray), false, {QStringLiteral("Sans")},
                   {QStringLiteral("Sans")});
}

// The scale a transform gives a piece (no rotation in these blocks).
double scaleOf(const DemoItem &item) { return item.transform.m11(); }

TEST(SceneBlocks, PopInFadesInOverAQuarterSecondAndSettlesAfterItsOvershoot)
{
    // A new kit is built for each reading, so no call depends on an earlier one. The pop-in starts
    // at 2.0, which makes a reading at 2.25 a quarter second into it.
    const auto popped = [](double t) {
        const DemoKit kit = blockKit(t);
        return kit.popIn(kit.box({100, 40}, Qt::red, 8, QStringLiteral("piece")), 2.0);
    };
    // At its start nothing is drawn; a hair later it is at 0.86 and faint.
    EXPECT_TRUE(popped(2.0).isEmpty());
    // The empty view still reports its full size, so a layout around the piece would not jump when
    // it appears.
    EXPECT_EQ(popped(2.0).size, QSizeF(100, 40));
    const DemoView start = popped(2.0001);
    ASSERT_FALSE(start.isEmpty());
    EXPECT_NEAR(scaleOf(start.items.front()), 0.86, 1e-3);
    EXPECT_LT(start.items.front().opacity, 0.01);
    EXPECT_NEAR(popped(2.25).items.front().opacity, 1, 1e-9);
    // The overshoot is looked for in steps of a hundredth of a second rather than at one exact
    // moment. The first step, at 2.0, is an empty view, and taking front() of it would be invalid,
    // hence the check in the loop.
    double largest = 0;
    for (double t = 2.0; t < 2.45; t += 0.01)
        if (!popped(t).isEmpty())
            largest = std::max(largest, scaleOf(popped(t).items.front()));
    EXPECT_GT(largest, 1.0);
    // From 0.45 s after the start the scale has to be exactly at rest and stay there, also long
    // afterwards.
    for (const double t : {2.45, 3.0, 8.0})
        EXPECT_NEAR(scaleOf(popped(t).items.front()), 1, 1e-9) << t;
    // About the bottom right corner: that corner stays put.
    const QRectF grown = DemoView::placed(start.items.front());
    // At 0.86 the 100 by 40 box is 86 by 34.4, so its left edge is at 14 and its top at 5.6 while
    // right and bottom keep their unscaled values.
    EXPECT_NEAR(grown.right(), 100, 1e-6);
    EXPECT_NEAR(grown.bottom(), 40, 1e-6);
}

TEST(SceneBlocks, ACardDividesItsRowsButNeverAboveTheFirst)
{
    const DemoKit kit = blockKit(0);
    struct Case {
        int rows;
        int dividers;
    };
    // n rows give n - 1 dividers; the single row is the edge case with none.
    for (const Case &c : {Case{1, 0}, Case{2, 1}, Case{4, 3}}) {
        QList<DemoView> rows;
        for (int i = 0; i < c.rows; ++i)
            rows << kit.settingsRow(hugeIcon(0xF1D7), QStringLiteral("Row %1").arg(i));
        const DemoView card = kit.settingsCard(rows);
        const QList<const DemoItem *> dividers = card.all(QStringLiteral("settings-divider"));
        ASSERT_EQ(dividers.size(), c.dividers) << c.rows;
        const QList<const DemoItem *> placedRows = card.all(QStringLiteral("settings-row"));
        // Divider i belongs to row i + 1 and lies on that row's top edge. The pairing needs all()
        // to give both lists from top to bottom.
        for (int i = 0; i < dividers.size(); ++i) {
            const QRectF line = DemoView::placed(*dividers[i]);
            EXPECT_NEAR(line.left(), 46, 1e-9);
            EXPECT_NEAR(line.height(), 0.5, 1e-9);
            EXPECT_NEAR(line.top(), DemoView::placed(*placedRows[i + 1]).top(), 1e-9);
        }
    }
}

TEST(SceneBlocks, AnActiveRowHasTheAccentAtATenthAndAHalfBehindIt)
{
    const DemoKit kit = blockKit(0);
    // The row is painted on white, so a highlight of opacity a must show 1 - a + a * c in a
    // channel where the accent has c. At active 0.5, a is 0.06; at 0 the pixel stays white.
    for (const double active : {0.0, 0.5, 1.0}) {
        const DemoView row = kit.settingsRow(hugeIcon(0xF1D7), QStringLiteral("Row"), {.active = active});
        QImage picture(312, 60, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        // Just the row's first item, its background, is painted, so the icon and the title can't
        // cover the pixel that is read.
        paintDemoFrame(painter, DemoView{row.size, {row.items.front()}}, QRectF(QPointF(), row.size));
        painter.end();
        // The tolerance of 0.01 below is wider than one step of an 8-bit channel, about 0.004.
        const QColor seen = picture.pixelColor(200, 5);
        QColor expected = kit.colors().accent;
        const double a = 0.12 * active;
        EXPECT_NEAR(seen.redF(), 1 - a + a * expected.redF(), 0.01) << active;
        EXPECT_NEAR(seen.blueF(), 1 - a + a * expected.blueF(), 0.01) << active;
    }
    // Without a trailing view a chevron ends the row; an empty one shows nothing.
    EXPECT_EQ(kit.settingsRow(hugeIcon(0xF1D7), QStringLiteral("Row")).all(QStringLiteral("icon")).size(), 2);
    EXPECT_EQ(kit.settingsRow(hugeIcon(0xF1D7), QStringLiteral("Row"), {.trailing = DemoView{}}).all(QStringLiteral("icon")).size(),
              1);
}

TEST(SceneBlocks, AFieldsCaretStandsBeforeItsHintAndAfterItsText)
{
    // A moment when the caret is lit.
    const DemoKit kit = blockKit(0.1);
    const DemoView focusedEmpty = kit.inputField(QStringLiteral("Email"), {}, {.focus = true});
    ASSERT_NE(focusedEmpty.find(QStringLiteral("caret")), nullptr);
    EXPECT_LT(DemoView::placed(*focusedEmpty.find(QStringLiteral("caret"))).left(),
              DemoView::placed(*focusedEmpty.find(QStringLiteral("input-hint"))).left());
    // With default options the field has no focus: no caret, a value of 0, and the hint in place
    // of the missing text.
    const DemoView unfocused = kit.inputField(QStringLiteral("Email"), {});
    EXPECT_EQ(unfocused.find(QStringLiteral("caret")), nullptr);
    EXPECT_EQ(unfocused.find(QStringLiteral("input-hint"))->text, QStringLiteral("Email"));
    EXPECT_EQ(unfocused.find(QStringLiteral("input-field"))->value, 0);
    const DemoView typed = kit.inputField(QStringLiteral("Email"), QStringLiteral("anna@"), {.focus = true});
    EXPECT_EQ(typed.find(QStringLiteral("input-hint")), nullptr);
    // The small allowance lets the caret stand exactly at the text's right edge, which a strict
    // comparison would refuse.
    EXPECT_GT(DemoView::placed(*typed.find(QStringLiteral("caret"))).left(),
              DemoView::placed(*typed.find(QStringLiteral("input-text"))).right() - 1e-9);
    EXPECT_EQ(typed.size, QSizeF(284, 42));
}

TEST(SceneBlocks, TheRecordingTimerShowsOneDigitOfWholeSecondsAndTheTenths)
{
    struct Case {
        double seconds;
        const char *shown;
    };
    // Tenths are cut, not rounded: 4.73 gives 7, and 9.99 stays at 9,9. Past nine seconds the
    // seconds digit stays at 9 while the tenths run on, so 12.3 reads 0:09,3.
    for (const Case &c : {Case{0, "0:00,0"}, Case{0.3, "0:00,3"}, Case{4.73, "0:04,7"}, Case{9.99, "0:09,9"},
                          Case{12.3, "0:09,3"}})
        EXPECT_EQ(DemoKit::recordingTime(c.seconds), QString::fromLatin1(c.shown)) << c.seconds;
    // The kit stands at second 1 and the bar is given 4.73, so the timer must come from the
    // argument and not from the scene's time.
    const DemoView bar = blockKit(1).recordingBar({}, {}, 4.73);
    EXPECT_EQ(bar.find(QStringLiteral("recording-timer"))->text, QStringLiteral("0:04,7"));
    EXPECT_NE(bar.find(QStringLiteral("waveform")), nullptr);
    EXPECT_NE(bar.find(QStringLiteral("recording-send")), nullptr);
    EXPECT_NEAR(bar.size.width(), kDemoComposerWidth, 1e-9);
}

TEST(SceneBlocks, AChatRowIs52HighWithItsBadgeOnlyWhenThereAreUnread)
{
    const DemoKit kit = blockKit(0);
    const DemoView row = kit.chatRow(QStringLiteral("Барахолка"), QStringLiteral("Продам велосипед"), {.badge = 48});
    EXPECT_EQ(row.size, QSizeF(340, 52));
    ASSERT_NE(row.find(QStringLiteral("chat-row-badge")), nullptr);
    EXPECT_EQ(row.find(QStringLiteral("chat-row-badge"))->text, QStringLiteral("48"));
    // Without a badge count the item is left out altogether, not drawn empty.
    EXPECT_EQ(kit.chatRow(QStringLiteral("Игорь"), QStringLiteral("Привет")).find(QStringLiteral("chat-row-badge")), nullptr);
    EXPECT_NEAR(DemoView::placed(*row.find(QStringLiteral("avatar"))).width(), 38, 1e-9);
}

TEST(SceneBlocks, TheAttachmentPanelRestsOnTheBottomEdgeWhenShownAndIsAbsentWhenNot)
{
    // The second argument is how far the panel is shown: 0 gives an empty view, 1 the resting
    // place, and values between them a part of the way.
    EXPECT_TRUE(blockKit(0).attachmentPanel(0, 0, 0).isEmpty());
    const DemoView shown = blockKit(0).attachmentPanel(0, 1, 0);
    const DemoItem *panel = shown.find(QStringLiteral("attachment-panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(DemoView::placed(*panel).bottom(), 300, 1e-9);
    EXPECT_NEAR(DemoView::placed(*panel).height(), 186, 1e-9);
    const QList<const DemoItem *> buttons = shown.all(QStringLiteral("attachment-button"));
    ASSERT_EQ(buttons.size(), 5);
    // The first button carries a slightly higher value than the other four. The count is asserted
    // before this because the indexing needs it.
    EXPECT_NEAR(buttons[0]->value, 0.12, 1e-9);
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR(buttons[i]->value, 0.1, 1e-9);
    const DemoView half = blockKit(0).attachmentPanel(0, 0.5, 0);
    // Half shown, the 186 high panel stands half its height above the bottom edge at 300, so its
    // top is at 207.
    EXPECT_NEAR(DemoView::placed(*half.find(QStringLiteral("attachment-panel"))).top(), 300 - 93, 1e-9);
    EXPECT_EQ(shown.all(QStringLiteral("photo")).size(), 8);
}

} // namespace
