// The broadcast controls bar without a server: which four buttons each
// place in the broadcast gets, which are enabled and highlighted, the rows
// of the "Ещё" sheet, a refused raised hand handed on, and the end dialog's
// two answers.

#include "support/fake_clock.h"
#include "support/test_support.h"

#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/broadcasts/broadcast_controls_bar.h"
#include "ui/broadcasts/broadcast_end_dialog.h"
#include "ui/calls/call_controls.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// One case of the table below. The same inputs go to both model functions; buttons and rows hold
// what each must give back, in display order. Buttons are compared index by index and rows as a
// whole vector, so a swapped entry fails just as a missing one does.
struct Place {
    const char *name;
    BroadcastControlsInputs inputs;
    // label, enabled, highlighted of the four buttons
    std::vector<std::tuple<const char *, bool, bool>> buttons;
    std::vector<BroadcastMoreAction> rows;
};

// Starts from default-constructed inputs and lets the caller change just the fields its case is
// about. Everything a case leaves alone follows the defaults of BroadcastControlsInputs, so the
// first table entry, which changes nothing, pins down what those defaults mean: a viewer who may
// raise a hand and comment.
BroadcastControlsInputs with(std::function<void(BroadcastControlsInputs &)> change)
{
    BroadcastControlsInputs in;
    change(in);
    return in;
}

using M = BroadcastMoreAction;

TEST(BroadcastControls, EachPlaceGetsItsButtonsAndRows)
{
    // Several cases are pairs that isolate one rule. With commentsEnabled false a viewer's
    // comments button is disabled; adding canManage keeps it enabled and brings the settings row.
    // For a speaker in video, cameraOn decides the highlight of the camera button but not whether
    // the camera row is there.
    const std::vector<Place> places = {
        {"viewer, requests open", with([](auto &) {}),
         {{"Поднять руку", true, false}, {"Реакция", true, false}, {"Комментарии", true, false}, {"Ещё", true, false}},
         {M::questions, M::reaction, M::leave}},
        {"viewer, requests off", with([](auto &in) { in.joinRequestsOpen = false; }),
         {{"Запросы закрыты", false, false}, {"Реакция", true, false}, {"Комментарии", true, false}, {"Ещё", true, false}},
         {M::questions, M::reaction, M::leave}},
        {"viewer, comments off", with([](auto &in) { in.commentsEnabled = false; }),
         {{"Поднять руку", true, false}, {"Реакция", true, false}, {"Комментарии", false, false}, {"Ещё", true, false}},
         {M::questions, M::reaction, M::leave}},
        {"moderator, comments off", with([](auto &in) { in.commentsEnabled = false; in.canManage = true; }),
         {{"Поднять руку", true, false}, {"Реакция", true, false}, {"Комментарии", true, false}, {"Ещё", true, false}},
         {M::questions, M::reaction, M::settings, M::leave}},
        {"backstage in audio", with([](auto &in) { in.backstage = true; }),
         {{"Микрофон", true, true}, {"Источник", true, false}, {"Комментарии", true, false}, {"Ещё", true, false}},
         {M::questions, M::reaction, M::media, M::leave}},
        {"speaker muted in screen", with([](auto &in) { in.publishing = true; in.muted = true; in.mediaMode = "screen"; }),
         {{"Включить", true, false}, {"Источник", true, false}, {"Комментарии", true, false}, {"Ещё", true, false}},
         {M::questions, M::reaction, M::media, M::leave}},
        {"speaker in video, camera on", with([](auto &in) { in.publishing = true; in.mediaMode = "video"; in.cameraOn = true; }),
         {{"Микрофон", true, true}, {"Камера", true, true}, {"Комментарии", true, false}, {"Ещё", true, false}},
         {M::questions, M::reaction, M::toggleCamera, M::media, M::leave}},
        {"host in video, camera off",
         with([](auto &in) { in.publishing = true; in.mediaMode = "video"; in.canManage = true; in.canEnd = true; }),
         {{"Микрофон", true, true}, {"Камера", true, false}, {"Комментарии", true, false}, {"Ещё", true, false}},
         {M::questions, M::reaction, M::toggleCamera, M::media, M::settings, M::leave, M::end}},
    };
    for (const Place &place : places) {
        // All cases share the assertions below, so the trace is what tells in a failure which
        // place went wrong.
        SCOPED_TRACE(place.name);
        const std::vector<BroadcastPrimaryControlModel> buttons = broadcastPrimaryControlModels(place.inputs);
        // Must stop the test on a mismatch: the loop indexes place.buttons by the size of the
        // actual list and would read past the end of a shorter expected one.
        ASSERT_EQ(buttons.size(), place.buttons.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const auto &[label, enabled, active] = place.buttons[i];
            EXPECT_EQ(buttons[i].label, QString::fromUtf8(label));
            // The model keeps a disabled flag while the table states enabled, hence the negation.
            EXPECT_EQ(!buttons[i].disabled, enabled) << label;
            EXPECT_EQ(buttons[i].active, active) << label;
        }
        // Just the actions are gathered here; the rows' labels and the destructive mark are
        // checked in the next test.
        std::vector<BroadcastMoreAction> rows;
        for (const BroadcastMoreRowModel &row : broadcastMoreRowModels(place.inputs))
            rows.push_back(row.action);
        EXPECT_EQ(rows, place.rows);
    }
}

TEST(BroadcastControls, TheCameraRowReadsByTheCameraAndTheLeavingRowsAreDestructive)
{
    auto in = with([](auto &i) { i.publishing = true; i.mediaMode = "video"; i.cameraOn = true; i.canEnd = true; });
    // Looks a row up by its action and returns a copy. The deduced return type drops the const
    // reference, which lets both return statements agree on BroadcastMoreRowModel.
    const auto label = [](const BroadcastControlsInputs &inputs, BroadcastMoreAction action) {
        for (const BroadcastMoreRowModel &row : broadcastMoreRowModels(inputs))
            if (row.action == action)
                return row;
        // Reached when the inputs give no such row; the default model then fails the label
        // comparison instead of the lookup crashing.
        return BroadcastMoreRowModel{};
    };
    EXPECT_EQ(label(in, M::toggleCamera).label, QStringLiteral("Скрыть камеру"));
    in.cameraOn = false;
    EXPECT_EQ(label(in, M::toggleCamera).label, QStringLiteral("Включить камеру"));
    EXPECT_EQ(label(in, M::leave).label, QStringLiteral("Выйти из эфира"));
    EXPECT_TRUE(label(in, M::leave).destructive);
    EXPECT_EQ(label(in, M::end).label, QStringLiteral("Завершить эфир для всех"));
    EXPECT_TRUE(label(in, M::end).destructive);
    EXPECT_FALSE(label(in, M::questions).destructive);
    // This name matters beyond logging: the sheet test below finds the row buttons by object names
    // with the same "BroadcastMoreAction." prefix.
    EXPECT_EQ(broadcastMoreActionName(M::toggleCamera), QStringLiteral("BroadcastMoreAction.toggleCamera"));
}

// Gives each test a light page of 400 by 700 with reduced motion on. The settings, theme
// controller and overlay host are children of the root, so tests can find them from it and they
// are destroyed with it.
class BroadcastBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<QWidget>();
        (new MediaSettings(root.get()))->setReducedMotion(true);
        (new ThemeController(root.get()))->setThemeKey(QStringLiteral("light"));
        new OverlayHost(root.get(), clock);
        box = new QVBoxLayout(root.get());
        root->resize(400, 700);
        root->show();
    }
    // Adds a bar to the page and hands its ownership to the root through the layout, so callers
    // don't delete it. A second call in one test puts another bar beside the first in the same
    // layout.
    ChannelBroadcastPrimaryControls *bar(BroadcastControlsInputs in, BroadcastControlsActions actions)
    {
        auto *made = new ChannelBroadcastPrimaryControls(std::move(in), std::move(actions));
        box->addWidget(made, 0, Qt::AlignBottom);
        // The root is already visible, and Qt shows a widget added to the layout of a visible
        // parent only when the event loop runs. Without this turn the clicks and widths checked
        // later would meet a bar that is not yet shown or laid out.
        QCoreApplication::processEvents();
        return made;
    }
    // Declared before the root on purpose of lifetime: members are destroyed in reverse order, so
    // the widgets that were given the clock are gone before it is.
    FakeClock clock;
    std::unique_ptr<QWidget> root;
    QVBoxLayout *box = nullptr;
};

TEST_F(BroadcastBarTest, ARefusedRaisedHandIsHandedToTheErrorAndAClosedRequestDoesNothing)
{
    QStringList errors;
    int asked = 0;
    BroadcastControlsActions actions;
    // A text in the result means the hand was refused, and the bar has to pass that same text to
    // onError. The counter shows how many times the bar really asked.
    actions.onRaiseHand = [&]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return QStringLiteral("Ведущий отключил запросы на участие");
    };
    actions.onError = [&](QString text) { errors << text; };
    ChannelBroadcastPrimaryControls *open = bar({}, actions);
    QTest::mouseClick(open->control(QStringLiteral("Поднять руку")), Qt::LeftButton);
    // The answer comes from a coroutine and need not be there when the click returns, so the test
    // runs the loop until the error arrives.
    ASSERT_TRUE(processEventsUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Ведущий отключил запросы на участие")});

    BroadcastControlsInputs closed;
    closed.joinRequestsOpen = false;
    // The second bar gets a copy of the same actions, whose lambdas still refer to the same errors
    // and asked. A request from this bar would therefore raise the shared counter to 2.
    ChannelBroadcastPrimaryControls *shut = bar(closed, actions);
    BroadcastPrimaryControl *button = shut->control(QStringLiteral("Запросы закрыты"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // Gives a request started late a chance to show up before the counter is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    // Each button is laid out by the shared call controls layout, wide
    // enough for the longest label.
    ASSERT_TRUE(shut->findChild<VelminaCallControlsLayout *>());
    // The half pixel absorbs rounding between whole widget widths and a fractional minimum. With a
    // minimum of 80, say, the bound is 72: a button 72 wide passes and one 71 wide gives 71.5 and
    // fails.
    for (BroadcastPrimaryControl *c : shut->controls())
        EXPECT_GE(c->width() + 0.5, shut->minimumItemWidth() - 8);
}

TEST_F(BroadcastBarTest, AViewersMoreSheetHoldsExactlyItsRowsAndAChosenRowRunsItsAction)
{
    int questions = 0;
    BroadcastControlsActions actions;
    actions.onQuestions = [&] { ++questions; };
    ChannelBroadcastPrimaryControls *viewer = bar({}, actions);
    QTest::mouseClick(viewer->control(QStringLiteral("Ещё")), Qt::LeftButton);
    OverlayHost *host = OverlayHost::of(viewer);
    QWidget *sheet = nullptr;
    // The predicate also stores what it finds, so once it returns true, sheet points at the open
    // sheet. The top layer is checked first because there is none until the sheet opens.
    ASSERT_TRUE(processEventsUntil([&] {
        return host->topLayer() && (sheet = host->topLayer()->findChild<QWidget *>(QStringLiteral("broadcast-more-sheet")));
    }));
    QStringList labels;
    // Picks the action rows out of all the buttons by their object name. The labels come in the
    // order findChildren walks the object tree, and the comparison below depends on that order.
    for (QAbstractButton *row : sheet->findChildren<QAbstractButton *>())
        if (row->objectName().startsWith(QLatin1String("BroadcastMoreAction.")))
            labels << row->text();
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Вопросы"), QStringLiteral("Реакции"), QStringLiteral("Выйти из эфира")}));
    EXPECT_EQ(sheet->findChildren<QWidget *>(QStringLiteral("broadcast-more-divider")).size(), 1);
    // Brings the opening animation to its end, so that the picture shows the sheet at rest and the
    // click below lands on a row that no longer moves.
    host->topLayer()->finishAnimation();
    QCoreApplication::processEvents();
    saveScreenshot(root.get(), QStringLiteral("broadcast_controls_more_sheet_viewer_400_light"));
    auto *row = sheet->findChild<QAbstractButton *>(QStringLiteral("BroadcastMoreAction.questions"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    // The chosen action need not run inside the click itself, so the count is waited for.
    ASSERT_TRUE(processEventsUntil([&] { return questions == 1; }));
}

// Runs the same change from muted to speaking twice, first with motion and then reduced. The bar
// is built here and not through bar() because it needs the fake clock, which lets the test stop in
// the middle of the fade.
TEST_F(BroadcastBarTest, ANewHighlightEasesInOverItsTimeAndAtOnceUnderReducedMotion)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        // Set before the inputs change, since SetUp turned reduced motion on and the first pass
        // needs it off.
        root->findChild<MediaSettings *>()->setReducedMotion(reduced);
        BroadcastControlsInputs muted;
        muted.publishing = true;
        muted.muted = true;
        auto *made = new ChannelBroadcastPrimaryControls(muted, {}, &clock);
        box->addWidget(made, 0, Qt::AlignBottom);
        QCoreApplication::processEvents();
        BroadcastPrimaryControl *microphone = made->controls().front();
        const QColor before = microphone->shownFill();
        BroadcastControlsInputs speaking = muted;
        speaking.muted = false;
        made->setInputs(speaking, {});
        // Compares pointers: the button has to survive setInputs, both because a fade needs the
        // old fill to start from and because the checks below go on using this pointer.
        EXPECT_EQ(made->controls().front(), microphone) << "the same button takes the new look";
        EXPECT_EQ(microphone->text(), QStringLiteral("Микрофон"));
        EXPECT_TRUE(microphone->isChecked());
        if (reduced) {
            EXPECT_EQ(microphone->shownFill(), microphone->circleFill());
        } else {
            // The clock has not moved yet, so the old fill still shows although the text and the
            // checked state are already new.
            EXPECT_EQ(microphone->shownFill(), before);
            clock.advance(BroadcastPrimaryControl::kFillChange / 2);
            EXPECT_NE(microphone->shownFill(), before);
            // Halfway through, the fill differs from both ends, which tells a real fade from a
            // jump at either end.
            EXPECT_NE(microphone->shownFill(), microphone->circleFill());
            // Adds a full duration to the half already passed, one and a half in total, so the
            // fade is surely over.
            clock.advance(BroadcastPrimaryControl::kFillChange);
            EXPECT_EQ(microphone->shownFill(), microphone->circleFill());
        }
        // Deleting the bar also takes it out of the layout and the root, so the second pass starts
        // on an empty page.
        delete made;
    }
}

TEST_F(BroadcastBarTest, TheEndDialogReportsFalseForCancelAndTrueForEnd)
{
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // Three states are needed: empty while the dialog is open, then false or true. The
        // ownership is shared because the detached coroutine keeps its own copy and may still
        // write after a failed assertion has ended the test.
        auto answer = std::make_shared<std::optional<bool>>();
        // The context and the answer are passed as parameters, not captured. Parameters are copied
        // into the coroutine's frame, while captures would live in this temporary lambda, which is
        // gone at the end of the statement, before the dialog is answered.
        spawnDetached([](QWidget *context, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            auto asking = confirmChannelBroadcastEnd(context);
            *out = co_await std::move(asking);
        }(root.get(), answer));
        OverlayHost *host = OverlayHost::of(root.get());
        ChannelBroadcastEndDialog *dialog = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            return host->topLayer() && (dialog = host->topLayer()->findChild<ChannelBroadcastEndDialog *>());
        }));
        EXPECT_LE(dialog->width(), ChannelBroadcastEndDialog::kMaxWidth);
        // Pictures are taken in the confirming pass alone, four in all: two themes by two sizes.
        // It is the last pass, so the dark 1200 by 800 page it leaves behind doesn't reach the
        // cancelling one.
        if (confirm)
            for (const char *theme : {"light", "dark"})
                for (const QSize size : {QSize(400, 700), QSize(1200, 800)}) {
                    root->findChild<ThemeController *>()->setThemeKey(QString::fromLatin1(theme));
                    root->resize(size);
                    QCoreApplication::processEvents();
                    saveScreenshot(root.get(), QStringLiteral("broadcast_end_dialog_%1_%2")
                                                   .arg(size.width())
                                                   .arg(QString::fromLatin1(theme)));
                }
        auto *action = dialog->findChild<QAbstractButton *>(confirm ? QStringLiteral("broadcast-end-confirm")
                                                                     : QStringLiteral("broadcast-end-cancel"));
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), confirm ? QStringLiteral("Завершить") : QStringLiteral("Отмена"));
        // Only the ending is a filled button; cancelling stays a text button.
        EXPECT_EQ(qobject_cast<VelminaFilledButton *>(action) != nullptr, confirm);
        EXPECT_EQ(qobject_cast<VelminaDialogAction *>(action) != nullptr, !confirm);
        QTest::mouseClick(action, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return answer->has_value(); }));
        // The first star goes through the shared pointer and the second through the optional,
        // which the wait above has shown to be filled.
        EXPECT_EQ(**answer, confirm);
        // The closed dialog has to be gone before the next pass, or its search of the top layer
        // could find this one again.
        ASSERT_TRUE(processEventsUntil([&] { return !host->topLayer(); }));
    }
}

} // namespace
} // namespace velmina::testing
