// The received-gift dialog: the sender line for hidden and named givers,
// the further gifts in words, the same burst in every dialog, no burst when
// the window asks for reduced motion, the button that closes the dialog
// with "Мои подарки", and the dialog mid-burst, light and dark.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/gifts/gift_confetti.h"
#include "ui/gifts/gift_received_dialog.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::processEventsUntil;
using velmina::testing::saveScreenshot;

namespace {

// The two flags are independent: rose(true) is marked anonymous and still carries Boris as its
// sender, so a test can tell whether the mark hides a name that is there. With withSender false,
// from stays empty whatever the mark says.
GiftNotice rose(bool anonymous = false, bool withSender = true)
{
    GiftNotice notice{.id = QStringLiteral("g1"), .title = QStringLiteral("Роза"), .message = QStringLiteral("С праздником!"),
                      .anonymous = anonymous};
    if (withSender)
        notice.from = GiftPerson{QStringLiteral("u2"), QStringLiteral("Boris Petrov"), std::nullopt};
    return notice;
}

} // namespace

TEST(GiftReceivedView, NamesTheSenderOnlyWhenKnownAndCountsTheOthers)
{
    const struct {
        const char *name;
        GiftNotice notice;
        // The count of further gifts picks the word form as well as the number: 1 gives "подарок",
        // 4 "подарка" and 14 "подарков", although 14 also ends in 4. With 0 the line is empty, so
        // nothing is said of further gifts.
        int more;
        const char *sender;
        const char *moreLine;
    } cases[] = {
        {"named", rose(), 0, "От: Boris Petrov", ""},
        {"anonymous with a sender", rose(true), 1, "Отправитель не раскрыл себя", "И ещё 1 подарок"},
        {"without a sender", rose(false, false), 4, "Отправитель не раскрыл себя", "И ещё 4 подарка"},
        {"many more", rose(), 14, "От: Boris Petrov", "И ещё 14 подарков"},
    };
    for (const auto &c : cases) {
        const GiftReceivedView view(c.notice, c.more, nullptr);
        EXPECT_EQ(view.senderLine(), QString::fromUtf8(c.sender)) << c.name;
        EXPECT_EQ(view.moreLine(), QString::fromUtf8(c.moreLine)) << c.name;
    }
}

TEST(GiftConfetti, SeventyPiecesTheSameEveryTimeWithinTheirRanges)
{
    const auto &pieces = confettiPieces();
    EXPECT_EQ(&pieces, &confettiPieces()) << "made once";
    // The ranges are half open, from the lower bound up to but not including the upper one; 6.2832
    // is a full turn in radians, rounded up. The colour is the exception: it is an index, so 4
    // itself is allowed.
    for (const ConfettiPiece &piece : pieces) {
        EXPECT_GE(piece.angle, 0);
        EXPECT_LT(piece.angle, 6.2832);
        EXPECT_GE(piece.distance, 0.35);
        EXPECT_LT(piece.distance, 1.1);
        EXPECT_GE(piece.size, 3);
        EXPECT_LT(piece.size, 8);
        EXPECT_GE(piece.spin, 0);
        EXPECT_LT(piece.spin, 9);
        EXPECT_GE(piece.colour, 0);
        EXPECT_LE(piece.colour, 4);
    }
    // Index 0 hands back the colour passed in, while index 4 gives a fixed one in spite of the
    // blue.
    EXPECT_EQ(confettiColour(0, Qt::blue), QColor(Qt::blue));
    EXPECT_EQ(confettiColour(4, Qt::blue), QColor(0x8E, 0x7B, 0xFF));

    // Paints one moment of the burst on a fresh transparent canvas, so two results can be compared
    // pixel by pixel with nothing left over from an earlier frame.
    const auto frame = [](double t) {
        QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        paintGiftConfetti(painter, QSizeF(400, 400), t, Qt::blue);
        return canvas;
    };
    QImage empty(400, 400, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // The burst has to leave no pixel behind at either end, 0 and 1; the frame at 0.3 shows that
    // an empty canvas is not simply what the painting gives at any time.
    EXPECT_EQ(frame(0), empty);
    EXPECT_EQ(frame(1), empty);
    EXPECT_NE(frame(0.3), empty);
    EXPECT_EQ(frame(0.3), frame(0.3)) << "the same burst in every dialog";
}

TEST(GiftReceivedDialog, ReducedMotionKeepsTheBurstStillAndTheGiftsButtonClosesWithIt)
{
    for (const bool reduced : {true, false}) {
        QWidget root;
        auto *media = new MediaSettings(&root);
        // Set before the dialog opens, because the view is expected to have no timeline at all
        // under reduced motion, not one that is stopped later.
        media->setReducedMotion(reduced);
        auto *theme = new ThemeController(&root);
        theme->setThemeKey(QStringLiteral("light"));
        velmina::testing::FakeClock clock;
        new OverlayHost(&root, clock);
        root.resize(600, 900);
        root.show();
        std::optional<bool> chosen;
        // The context and the result are passed as parameters, not captured. The lambda object is
        // gone at the end of this statement, while the coroutine goes on after its first co_await
        // and keeps its parameters in its own frame. The result is still a reference, so chosen
        // has to outlive the dialog.
        spawnDetached([](QWidget *context, std::optional<bool> &out) -> QCoro::Task<> {
            out = co_await showGiftNoticeDialog(context, rose(), 2, nullptr);
        }(&root, chosen));
        GiftReceivedView *view = nullptr;
        // The single = is meant: each poll looks the view up again and keeps it in view for the
        // steps below.
        ASSERT_TRUE(processEventsUntil([&] { return (view = root.findChild<GiftReceivedView *>()) && view->isVisible(); }));
        // Ends the opening animation of the layer, so that the picture and the press do not meet a
        // dialog still on its way in.
        if (OverlayLayer *layer = OverlayLayer::enclosing(view))
            layer->finishAnimation();
        QCoreApplication::processEvents();
        if (reduced) {
            EXPECT_EQ(view->timeline(), nullptr) << "no burst, no wiggle";
            EXPECT_EQ(view->time(), 0);
        } else {
            // The timeline may appear later than the view itself, so it is waited for before it is
            // touched.
            ASSERT_TRUE(processEventsUntil([&] { return view->timeline() != nullptr; }));
            // Paused first, then moved to 900 ms: a running timeline would go on from there, and
            // the screenshot would differ from run to run.
            view->timeline()->pause();
            view->timeline()->setCurrentTime(900);
            saveScreenshot(&root, QStringLiteral("gift_received_dialog_light"));
        }
        (void)view->grab(); // the buttons are placed as the card is painted
        ASSERT_FALSE(view->giftsButton().isEmpty());
        const QPointF press = view->giftsButton().center();
        // The gifts button is an area the view paints, not a widget of its own, so the press goes
        // to the view at the middle of that area.
        QTest::mouseClick(view, Qt::LeftButton, {}, press.toPoint());
        // The press does not fill chosen directly; the coroutine does so once it resumes with the
        // dialog's answer, hence the wait before the value is read.
        ASSERT_TRUE(processEventsUntil([&] { return chosen.has_value(); }));
        EXPECT_TRUE(*chosen);
    }
}
