// The message input as a user meets it: typing, Enter and the send button
// behind one 500 ms guard, the action control's choice, the field's keys and
// its context menu, refused insertions, the joined reply box, the recording
// indicators, the status rows, the floating toolbar and its placement, and
// clipboard bitmaps turned into files.

#include "support/fake_clock.h"
#include "support/test_support.h"

#include "config/performance_settings.h"
#include "platform/clipboard_dib.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include "state/sending/slow_mode.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/composer/composer_action_buttons.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/composer_status_rows.h"
#include "ui/composer/composer_text_model.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/glass/glass_scope.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"

#include <QtCore/QtEndian>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Typed key by key, any script (QTest's key clicks know ASCII only).
void typeInto(QWidget *widget, const QString &text)
{
    // Each QChar travels as its own press and release with key code 0, so only the event's text
    // tells the field what was typed. A QChar is one UTF-16 unit: a character outside the basic
    // plane would arrive as two halves, and the strings typed in these tests hold none. sendEvent
    // delivers at once, so the text is in the field when the helper returns.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// An input in a themed window with overlays, the way the chat page holds it.
class InputTest : public ::testing::Test {
protected:
    // May be called more than once in a test. Assigning root destroys the previous window with the
    // old input in it before the next input is made, so two inputs never share the text
    // controller. Connections made to the old input die with it and must be made again. The text,
    // the clock, the performance settings and the send count carry over from one window to the
    // next.
    void open(SmartMessageInputConfig config, int width = 400, const QString &theme = QStringLiteral("light"))
    {
        root = std::make_unique<QWidget>();
        media = new MediaSettings(root.get());
        // Motion is off from the start, so a test can read the final state right after a change. A
        // test about an animation turns it back on once open() has returned.
        media->setReducedMotion(true);
        themes = new ThemeController(root.get());
        themes->setThemeKey(theme);
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(12, 12, 12, 12);
        column->addStretch(1);
        // Built without a parent. Adding it to the column, which already belongs to root,
        // reparents it, so root deletes it.
        input = new SmartMessageInput(text, clock, &performance);
        column->addWidget(input);
        overlays = new OverlayHost(root.get(), clock);
        new MousePressRecorder(root.get(), clock);
        // The request is only counted and the text is left in place. That is why the same text can
        // be sent twice in a row and still be compared afterwards.
        QObject::connect(input, &SmartMessageInput::sendRequested, input, [this] { ++sends; });
        input->setConfig(std::move(config));
        root->resize(width, 480);
        root->show();
        // Delivers the show and layout events, so that sizes and visibility are settled before a
        // test reads them.
        QCoreApplication::processEvents();
    }
    // Typing goes in at the caret and replaces nothing unless there is a selection, so calls in a
    // row append to each other.
    void type(const QString &typed)
    {
        input->field()->setFocus();
        typeInto(input->field(), typed);
    }
    void shoot(const QString &name)
    {
        // Handling one round of events can post further layout and paint events. Several rounds
        // let these settle before the picture is taken.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        saveScreenshot(root.get(), name);
    }

    // Member order matters. Members are destroyed from last to first, so root and the input inside
    // it go before the text, the performance settings and the clock that the input was built on.
    FakeClock clock;
    PerformanceSettings performance;
    AnimatedEmojiTextEditingController text;
    std::unique_ptr<QWidget> root;
    // These four point into the tree under root and own nothing. They dangle once root is reset or
    // replaced, until open() sets them again.
    MediaSettings *media = nullptr;
    ThemeController *themes = nullptr;
    OverlayHost *overlays = nullptr;
    SmartMessageInput *input = nullptr;
    // Counts over the whole test. open() does not set it back to zero.
    int sends = 0;
};

TEST(ComposerSendDebounceTest, FiveHundredWholeMillisecondsPassNineNinetyNineDoNot)
{
    // gap is the time between two calls to accept(), and second is what the later call must
    // answer.
    struct Case {
        Duration gap;
        bool second;
    } cases[] = {{std::chrono::milliseconds(499), false},
                 {std::chrono::microseconds(499'999), false}, // 499.999 counts as 499
                 {std::chrono::milliseconds(500), true},
                 {std::chrono::seconds(3), true}};
    for (const Case &c : cases) {
        // A new clock and guard for each case, so the first accept() has no earlier send to be
        // measured against and passes in each of them.
        FakeClock clock;
        ComposerSendDebounce guard(clock);
        EXPECT_TRUE(guard.accept());
        clock.advance(c.gap);
        EXPECT_EQ(guard.accept(), c.second) << c.gap.count();
    }
}

TEST_F(InputTest, EnterAndTheButtonShareTheGuardShiftEnterBreaksAndRepeatsAreNoSends)
{
    open({.joinedLayout = true, .compact = true});
    type(QStringLiteral("привет"));
    QTest::keyClick(input->field(), Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(text.text(), QStringLiteral("привет")) << "Enter inserts no line";
    // The button 499 ms later is the same guard: dropped; at 500 it sends.
    clock.advance(std::chrono::milliseconds(499));
    // The control is asked for again at each use, because a change of action kind puts another
    // widget in its place and an older pointer would then refer to the outgoing one.
    ASSERT_NE(input->actionControl(), nullptr);
    EXPECT_EQ(input->actionControl()->objectName(), QStringLiteral("send"));
    QTest::mouseClick(static_cast<QAbstractButton *>(input->actionControl()), Qt::LeftButton);
    EXPECT_EQ(sends, 1);
    // This makes exactly 500 ms since Enter. That the click now passes also shows that the one
    // refused at 499 did not restart the interval: counted from there, just 1 ms would have gone
    // by.
    clock.advance(std::chrono::milliseconds(1));
    QTest::mouseClick(static_cast<QAbstractButton *>(input->actionControl()), Qt::LeftButton);
    EXPECT_EQ(sends, 2);

    // Held Enter: its repeats neither send nor break lines.
    clock.advance(std::chrono::seconds(1));
    // Built by hand because the last argument, the auto-repeat flag, is what matters here and
    // keyClick does not set it. A full second has passed, so the guard would let a send through,
    // and only the flag can be what stops it.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(input->field(), &repeat);
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(text.text(), QStringLiteral("привет"));

    // With Shift the same key edits the text and leaves the send count alone. The controller must
    // hold a plain newline here, whatever separator the text document uses inside.
    QTest::keyClick(input->field(), Qt::Key_Return, Qt::ShiftModifier);
    typeInto(input->field(), QStringLiteral("мир"));
    EXPECT_EQ(text.text(), QStringLiteral("привет\nмир")) << "a plain line break";
    EXPECT_EQ(sends, 2);

    // While a send runs nothing more goes.
    SmartMessageInputConfig busy = input->config();
    // Options are changed by copying the current config, altering the copy and setting it whole,
    // so the options not named here keep their values.
    busy.isSending = true;
    input->setConfig(busy);
    // Moves past the 500 ms, so the refusal below comes from isSending and not from the guard.
    clock.advance(std::chrono::seconds(1));
    QTest::keyClick(input->field(), Qt::Key_Return);
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(input->actionKind(), ComposerActionKind::busy);
    EXPECT_EQ(input->actionControl()->accessibleName(), QStringLiteral("Отправка сообщения"));
}

TEST_F(InputTest, TheFieldGrowsToFiveLinesAndThenScrolls)
{
    open({.joinedLayout = true, .compact = true});
    type(QStringLiteral("1"));
    // The leading 0 is a filler that makes the index equal the number of lines: heights[1] is the
    // field with one line, heights[5] with five.
    std::vector<int> heights{0, input->field()->height()};
    for (int line = 2; line <= 8; ++line) {
        QTest::keyClick(input->field(), Qt::Key_Return, Qt::ShiftModifier);
        typeInto(input->field(), QString::number(line));
        // The new height has to reach the widget's geometry before it is read.
        QCoreApplication::processEvents();
        heights.push_back(input->field()->height());
    }
    const int lineSpacing = QFontMetrics(input->field()->font()).lineSpacing();
    // Comparing the step from four lines to five cancels out margins and any minimum height,
    // leaving exactly one line of the field's own font.
    EXPECT_EQ(heights[5] - heights[4], lineSpacing);
    EXPECT_EQ(heights[8], heights[5]) << "a sixth visible line is never added";
    EXPECT_EQ(text.text().count(u'\n'), 7);
}

TEST_F(InputTest, BlankTextOffersNoSendButPendingContentDoes)
{
    open({.joinedLayout = true, .compact = true});
    type(QStringLiteral("   "));
    // Three spaces count as no content. With recording not enabled either, nothing is left to
    // offer, so the whole dock is hidden and not just its button.
    EXPECT_FALSE(input->textHasContent());
    EXPECT_FALSE(input->actionDock()->isVisible()) << "no record button offered either";

    SmartMessageInputConfig pending = input->config();
    // The text is still only spaces. Pending content alone is enough to turn the action into a
    // send and bring the dock back.
    pending.hasPendingContent = true;
    input->setConfig(pending);
    ASSERT_EQ(input->actionKind(), ComposerActionKind::send);
    EXPECT_TRUE(input->actionDock()->isVisible());
    EXPECT_EQ(input->actionDock()->objectName(), QStringLiteral("record_control_dock"));
    auto *button = qobject_cast<ComposerSendButton *>(input->actionControl());
    ASSERT_NE(button, nullptr);
    // The joined style: the accent fill under the glyph.
    EXPECT_EQ(button->fillColor(), VelminaColors::of(button).accent);
    EXPECT_EQ(button->width(), 44);
    // The input does not judge what is being sent. It raises the request even with blank text, and
    // the receiver decides what goes out.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(sends, 1);
}

TEST_F(InputTest, TheOutgoingControlFadesUnderTheNewOneAndIgnoresThePointer)
{
    open({.recordEnabled = true, .joinedLayout = true, .compact = true});
    // Switched on after open(), so the first control appears without a fade and only the change
    // caused by typing is animated.
    media->setReducedMotion(false);
    QWidget *record = input->actionControl();
    ASSERT_EQ(record->objectName(), QStringLiteral("smart_record_action_button"));
    type(QStringLiteral("a"));
    // Read straight after typing, with no event round between, so the new control must be in place
    // as soon as the text changes. For a while both widgets exist.
    QWidget *send = input->actionControl();
    ASSERT_NE(send, record);
    EXPECT_EQ(send->objectName(), QStringLiteral("send"));
    // A QPointer turns null when its widget is deleted. This allows the checks during the fade and
    // then shows that the old control is destroyed, not merely hidden.
    QPointer<QWidget> outgoing = record;
    ASSERT_TRUE(outgoing);
    EXPECT_TRUE(outgoing->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(outgoing->objectName().isEmpty()) << "no longer found as the record button";
    ASSERT_TRUE(processEventsUntil([&] { return !outgoing; }, 2000)) << "gone once faded";
    // Drawn plainly once its fade-in is over.
    EXPECT_TRUE(processEventsUntil([&] { return send->graphicsEffect() == nullptr; }, 2000));
}

// The rows that match several conditions at once fix the order. Sending beats editing, typed text
// and recording; a processing label beats typed text; an emptied edit beats recording; typed text
// beats recording. While dictation is recording, typed text does not turn the assistant's action
// into a send.
TEST(ComposerActionChoice, TheSevenRowsFirstMatchWins)
{
    using K = ComposerActionKind;
    struct Case {
        const char *name;
        SmartMessageInputConfig config;
        // Stands for the input's answer to whether its text has content, so the choice can be
        // tested without a widget.
        bool typed;
        K kind;
        // The tests on the real input find these same keys as the control's objectName, for
        // instance "send" and "smart_record_action_button", so a renamed key breaks those lookups
        // too. For the busy kind the key is empty.
        const char *key;
    } cases[] = {
        {"sending wins", {.recordEnabled = true, .isEditing = true, .isSending = true}, true, K::busy, ""},
        {"processing label", {.processingLabel = QStringLiteral("Отправка…")}, true, K::processing, "processing"},
        {"dictation recognizing", {.dictationPhase = AiDictationPhase::recognizing}, false, K::processing, "processing"},
        {"editing an emptied text", {.recordEnabled = true, .isEditing = true}, false, K::editEmpty, "edit_empty"},
        {"typed text", {.recordEnabled = true}, true, K::send, "send"},
        {"pending content", {.hasPendingContent = true}, false, K::send, "send"},
        {"typed while dictating", {.assistantMode = true, .dictationPhase = AiDictationPhase::recording}, true,
         K::assistantIdle, "ai_send_idle"},
        {"assistant idle", {.assistantMode = true}, false, K::assistantIdle, "ai_send_idle"},
        {"no recording offered", {.recordEnabled = false}, false, K::emptyAction, "empty_action"},
        {"record, voice", {.recordEnabled = true}, false, K::record, "smart_record_action_button"},
        {"record, round video joined", {.recordEnabled = true, .videoRecordMode = true, .joinedLayout = true}, false,
         K::record, "smart_record_video_button"},
        {"record, round video loose", {.recordEnabled = true, .videoRecordMode = true}, false, K::record,
         "smart_record_action_button"},
    };
    for (const Case &c : cases) {
        const K kind = composerActionFor(c.config, c.typed);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(composerActionKey(kind, c.config), QString::fromLatin1(c.key)) << c.name;
    }
}

TEST_F(InputTest, SavingAnEmptiedEditExplainsInsteadOfSending)
{
    open({.isEditing = true, .joinedLayout = true, .compact = true});
    ASSERT_EQ(input->actionKind(), ComposerActionKind::editEmpty);
    // In this state the control still takes clicks. The click ends in a notice shown by the
    // window's overlay host, and no send is requested.
    QTest::mouseClick(static_cast<QAbstractButton *>(input->actionControl()), Qt::LeftButton);
    EXPECT_EQ(sends, 0);
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(),
              QStringLiteral("Сообщение не может быть пустым. Чтобы убрать его, выберите «Удалить»."));
    // One typed word is enough to leave the empty-edit state. The control is then announced as
    // saving changes, since isEditing is still set.
    type(QStringLiteral("новый"));
    EXPECT_EQ(input->actionControl()->accessibleName(), QStringLiteral("Сохранить изменения"));
}

TEST_F(InputTest, UpInAnEmptyFieldAsksForTheLastMessageAndFallsThroughWhenThereIsNone)
{
    int asked = 0;
    bool found = true;
    open({.editLastOnUp = true, .joinedLayout = true});
    // The receiver answers through the pointer while the signal is being emitted. This needs a
    // direct connection, which it is here because both ends live in one thread; a queued one would
    // answer too late.
    QObject::connect(input, &SmartMessageInput::editLastMessageRequested, input, [&](bool *started) {
        ++asked;
        *started = found;
    });
    input->field()->setFocus();
    QTest::keyClick(input->field(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(asked, 0) << "not with a modifier";
    QTest::keyClick(input->field(), Qt::Key_Up);
    EXPECT_EQ(asked, 1);
    // A refusal is not remembered, so the next Up asks again.
    found = false;
    QTest::keyClick(input->field(), Qt::Key_Up);
    EXPECT_EQ(asked, 2);
    // The check here is for a truly empty field, unlike the one for sending, where blanks count as
    // no content.
    type(QStringLiteral(" "));
    QTest::keyClick(input->field(), Qt::Key_Up);
    EXPECT_EQ(asked, 2) << "a space is text";
}

TEST_F(InputTest, HideTextWrapsTheSelectionAndPutsTheCaretAfterTheMarks)
{
    open({.joinedLayout = true});
    type(QStringLiteral("раз два три"));
    QTextCursor cursor = input->field()->textCursor();
    // In "раз два три" the positions from 4 up to 7 cover "два". Moving with KeepAnchor leaves the
    // anchor at 4 and the caret at 7.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    input->field()->setTextCursor(cursor);
    QStringList labels;
    for (const auto &[value, label] : input->field()->contextMenuEntries())
        labels << label;
    // The entry comes last. The context menu test below relies on this when it clicks the last
    // row.
    EXPECT_EQ(labels.last(), QStringLiteral("Скрыть текст"));
    input->field()->runContextMenuEntry(QStringLiteral("hide"));
    EXPECT_EQ(text.text(), QStringLiteral("раз ||два|| три"));
    // The selection ended at 7, and two marks of two characters each are now in front of the
    // caret, which gives 11, just behind the closing mark.
    EXPECT_EQ(input->field()->textCursor().position(), 7 + 4);
    EXPECT_FALSE(input->field()->textCursor().hasSelection());
    // Nothing selected: no such entry.
    labels.clear();
    for (const auto &[value, label] : input->field()->contextMenuEntries())
        labels << label;
    EXPECT_FALSE(labels.contains(QStringLiteral("Скрыть текст")));

    // With the plain-paste option the paste entry says so.
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    SmartMessageInputConfig plain = input->config();
    // The option renames the one paste entry and adds no second, so the usual label must be gone
    // at the same time.
    plain.plainPaste = true;
    input->setConfig(plain);
    labels.clear();
    for (const auto &[value, label] : input->field()->contextMenuEntries())
        labels << label;
    EXPECT_TRUE(labels.contains(QStringLiteral("Вставить без оформления"))) << labels.join(u',').toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("Вставить")));
}

TEST_F(InputTest, TheContextMenuIsALayerMenuAtThePointer)
{
    open({.joinedLayout = true});
    type(QStringLiteral("раз два"));
    // The entry for hiding text exists only with a selection, so the right press that follows must
    // not clear it.
    input->field()->selectAll();
    const QPoint at = input->field()->viewport()->rect().center();
    // QTest sends only the mouse press. The context menu event that goes with a real right click
    // is built by hand below, at the same point.
    QTest::mousePress(input->field()->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, input->field()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(input->field()->viewport(), &menu);
    QCoreApplication::processEvents();
    ASSERT_NE(overlays->topLayer(), nullptr);
    auto *pane = overlays->topLayer()->findChild<GlassMenuPane *>();
    ASSERT_NE(pane, nullptr);
    QStringList rows;
    for (QAbstractButton *row : pane->rows())
        rows << row->accessibleName();
    EXPECT_TRUE(rows.contains(QStringLiteral("Скрыть текст"))) << rows.join(u',').toStdString();
    shoot(QStringLiteral("composer_context_menu"));
    QTest::mouseClick(pane->rows().last(), Qt::LeftButton);
    // The wait allows for the entry running after the click has been handled. The whole text was
    // selected, so the marks enclose all of it.
    ASSERT_TRUE(processEventsUntil([&] { return text.text() == QStringLiteral("||раз два||"); }));
}

TEST_F(InputTest, InsertionsOverTheLimitAreRefusedAndHandedOverAfterTheEventDeletionsNever)
{
    QStringList refused;
    open({.limitInserts = true, .maxInsertLength = 4000, .joinedLayout = true});
    QObject::connect(input, &SmartMessageInput::oversizedPaste, input,
                     [&](const QString &whole) { refused << whole; });
    input->field()->setFocus();
    // Exactly the limit still goes in; one character more, further down, does not.
    input->field()->insertPlainText(QString(4000, QLatin1Char('a')));
    EXPECT_EQ(text.text().size(), 4000);
    input->field()->selectAll();
    // This shrinks the text by 4000 units in one step. The guard measures growth, so the size of a
    // deletion does not matter.
    input->field()->textCursor().removeSelectedText();
    EXPECT_TRUE(text.text().isEmpty()) << "a deletion always passes";

    // The insertion is refused whole and not cut to 4000: the controller and the field both stay
    // empty, and the receiver later gets all 4001 characters.
    input->field()->insertPlainText(QString(4001, QLatin1Char('b')));
    EXPECT_TRUE(text.text().isEmpty());
    EXPECT_TRUE(input->field()->toPlainText().isEmpty());
    EXPECT_TRUE(refused.isEmpty()) << "only after the event";
    QCoreApplication::processEvents();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.front().size(), 4001);

    // Without the limit nothing is refused.
    SmartMessageInputConfig free = input->config();
    free.limitInserts = false;
    input->setConfig(free);
    input->field()->insertPlainText(QString(5000, QLatin1Char('c')));
    EXPECT_EQ(text.text().size(), 5000);
}

TEST_F(InputTest, CtrlVOffersTheClipboardsFilesFirstThenItsImageAndStillPastesText)
{
    // The clipboardFiles callback reads this list anew on each call, so assigning to it changes
    // what the next paste finds, whatever the real clipboard holds.
    QStringList files;
    QStringList pastedFiles;
    QByteArray png;
    open({.pasteImages = true,
          .pasteFiles = true,
          .clipboardFiles = [&]() -> QCoro::Task<QStringList> { co_return QStringList(files); },
          .joinedLayout = true});
    QObject::connect(input, &SmartMessageInput::imagePasted, input, [&](const QByteArray &bytes) { png = bytes; });
    QObject::connect(input, &SmartMessageInput::filesPasted, input,
                     [&](const QStringList &paths) { pastedFiles = paths; });
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    input->field()->setFocus();
    QTest::keyClick(input->field(), Qt::Key_V, Qt::ControlModifier);
    // The file lookup is a coroutine, so its outcome may come after the key event has returned.
    // The tests wait for the signal instead of reading at once.
    ASSERT_TRUE(processEventsUntil([&] { return !png.isEmpty(); }));
    // A PNG begins with byte 0x89 and the letters PNG. The escape ends before P, which is not a
    // hexadecimal digit.
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(pastedFiles.isEmpty()) << "an empty file list looks for an image";

    // A JPEG the clipboard holds goes as its own bytes, never made a PNG.
    QByteArray jpeg;
    {
        // The buffer writes straight into jpeg. The enclosing block destroys it before the bytes
        // are used.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "JPEG"));
    }
    // Offers the same picture twice, as encoded JPEG bytes and as a decoded image, so the byte
    // comparison below fails if the decoded one is taken. setMimeData hands the object over to the
    // clipboard, which deletes it.
    auto *photo = new QMimeData;
    photo->setData(QStringLiteral("image/jpeg"), jpeg);
    photo->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(photo);
    png.clear();
    QTest::keyClick(input->field(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return !png.isEmpty(); }));
    EXPECT_EQ(png, jpeg);

    png.clear();
    // The clipboard still holds the photo from the step before, so both a file and an image are on
    // offer and the file has to win.
    files = {QStringLiteral("C:/Users/anna/report.pdf")};
    QTest::keyClick(input->field(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return !pastedFiles.isEmpty(); }));
    EXPECT_EQ(pastedFiles, files);
    // One more round gives a late image a chance to arrive, so its absence means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(png.isEmpty()) << "files end the paste";

    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    QTest::keyClick(input->field(), Qt::Key_V, Qt::ControlModifier);
    // Read with no wait after the key event, so the text goes in while that event is handled and
    // does not depend on the file lookup. The list still names a file at this point.
    EXPECT_TRUE(text.text().endsWith(QStringLiteral("plain"))) << "the text paste runs as well";
}

// The function compares the text before and after an edit and answers with new text and caret, or
// with nothing to leave the edit alone. Only a single break at the end of an item's line counts.
// After an empty item both its marker and the new break are removed: "1. a\n2. " plus a break
// becomes "1. a\n" with the caret at 5.
TEST(ContinueNumberedList, ALineBreakAfterAnItemNumbersTheNextAndAnEmptyItemEndsTheList)
{
    struct Case {
        const char *name;
        QString before;
        // The caret in the text before the break was typed, not after it.
        int cursor;
        QString after;
        std::optional<QString> text;
        // Expected place in the new text, right behind the inserted marker. "1. хлеб" has 7
        // characters, the break makes 8 and "2. " makes 11. With a six-digit number, 9 plus the
        // break plus the nine characters of "1000000. " gives 19. Cases with no result do not use
        // it.
        int caret;
    } cases[] = {
        {"continues", QStringLiteral("1. хлеб"), 7, QStringLiteral("1. хлеб\n"), QStringLiteral("1. хлеб\n2. "), 11},
        {"keeps indent and delimiter", QStringLiteral("  9) a"), 6, QStringLiteral("  9) a\n"),
         QStringLiteral("  9) a\n  10) "), 13},
        {"before a following line", QStringLiteral("1. a\nb"), 4, QStringLiteral("1. a\n\nb"),
         QStringLiteral("1. a\n2. \nb"), 8},
        {"an empty item ends the list", QStringLiteral("1. a\n2. "), 8, QStringLiteral("1. a\n2. \n"),
         QStringLiteral("1. a\n"), 5},
        {"mid-line break", QStringLiteral("1. ab"), 4, QStringLiteral("1. a\nb"), std::nullopt, 0},
        {"not an item", QStringLiteral("hello"), 5, QStringLiteral("hello\n"), std::nullopt, 0},
        {"more than a break", QStringLiteral("1. a"), 4, QStringLiteral("1. a\nx"), std::nullopt, 0},
        {"six digits grow to seven", QStringLiteral("999999. a"), 9, QStringLiteral("999999. a\n"),
         QStringLiteral("999999. a\n1000000. "), 19},
        {"seven digits are no item", QStringLiteral("1234567. a"), 10, QStringLiteral("1234567. a\n"), std::nullopt, 0},
        {"no blank after the marker", QStringLiteral("1.a"), 3, QStringLiteral("1.a\n"), std::nullopt, 0},
    };
    for (const Case &c : cases) {
        const auto list = continueNumberedList(c.before, c.cursor, false, c.after);
        // Checked first, and fatal to the test, because the lines below dereference both
        // optionals.
        ASSERT_EQ(list.has_value(), c.text.has_value()) << c.name;
        if (!list)
            continue;
        EXPECT_EQ(list->text, *c.text) << c.name;
        EXPECT_EQ(list->cursor, c.caret) << c.name;
    }
    EXPECT_FALSE(continueNumberedList(QStringLiteral("1. a"), 4, true, QStringLiteral("1. a\n")))
        << "a selection replaced by a break is no continuation";
    EXPECT_FALSE(continueNumberedList(QStringLiteral("1. a"), 4, false, QStringLiteral("1. a\n"), true))
        << "an input method still composing continues nothing";
}

TEST_F(InputTest, ShiftEnterContinuesANumberedListWhenTheOptionIsOn)
{
    open({.joinedLayout = true, .continueLists = true});
    type(QStringLiteral("1. хлеб"));
    QTest::keyClick(input->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(text.text(), QStringLiteral("1. хлеб\n2. "));
    // Typing goes on from wherever the caret is, so the result also shows that the field's caret
    // was moved behind the new marker.
    type(QStringLiteral("молоко"));
    EXPECT_EQ(text.text(), QStringLiteral("1. хлеб\n2. молоко"));
}

TEST(OversizedInsertGuardTest, GrowthIsCountedInUtf16Units)
{
    // An emoji outside the basic plane takes two UTF-16 units. Going from "ab" to two emoji more
    // is growth by 4, just allowed; the exclamation mark makes it 5.
    const OversizedInsertGuard guard{4};
    EXPECT_TRUE(guard.allows(QStringLiteral("ab"), QStringLiteral("ab😀😀"))); // 4 units
    EXPECT_FALSE(guard.allows(QStringLiteral("ab"), QStringLiteral("ab😀😀!")));
    // From 9000 characters to none the growth is negative, which passes under any limit.
    EXPECT_TRUE(guard.allows(QString(9000, QLatin1Char('x')), QString()));
}

TEST_F(InputTest, AReplyGrowsAJoinedBoxAboveTheSurfaceAndItsCloseCancels)
{
    int cancelled = 0;
    open({.replyTitle = QStringLiteral("В ответ Борис"),
          .replyPreview = QStringLiteral("Как дела?"),
          .joinedLayout = true,
          .compact = true});
    QObject::connect(input, &SmartMessageInput::replyCancelRequested, input, [&] { ++cancelled; });
    // Looked up once and used after each later setConfig, so the box has to be hidden and shown
    // again, not deleted and rebuilt.
    QWidget *box = input->findChild<QWidget *>(QStringLiteral("composer-joined-context"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // Fully open without a wait, because open() has turned motion off.
    EXPECT_EQ(input->contextReveal(), 1.0);
    EXPECT_EQ(input->field()->placeholderText(), QStringLiteral("Ваш ответ…"));
    // y() is relative to each widget's own parent, so both are mapped into the input's coordinates
    // before they are compared.
    EXPECT_LT(box->mapTo(input, QPoint()).y(), input->field()->mapTo(input, QPoint()).y());
    auto *close = box->findChild<QToolButton *>(QStringLiteral("composer-reply-cancel"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Отменить ответ"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);

    // The close button only asks. The reply goes away when its owner, here the test, sets a config
    // without a title.
    SmartMessageInputConfig none = input->config();
    none.replyTitle.reset();
    input->setConfig(none);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(input->field()->placeholderText(), QStringLiteral("Сообщение…"));
    // While recording in the joined layout there is no box.
    SmartMessageInputConfig recording = input->config();
    recording.replyTitle = QStringLiteral("В ответ Борис");
    // The reply title is set again on purpose, so the recording alone must be what keeps the box
    // hidden. The text field makes way as well.
    recording.isRecording = true;
    input->setConfig(recording);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(input->field()->isVisible());
}

TEST_F(InputTest, ToolButtonsWithoutTheirActionsAreDisabledAndTheBotMenuAbsent)
{
    open({.joinedLayout = true});
    EXPECT_TRUE(input->stickerButton()->isVisible());
    EXPECT_FALSE(input->stickerButton()->isEnabled());
    EXPECT_FALSE(input->attachButton()->isEnabled());
    EXPECT_FALSE(input->botMenuButton()->isVisible());
    // Counts both signals together, so two clicks must add up to 2.
    int opened = 0;
    SmartMessageInputConfig withMenu = input->config();
    withMenu.showBotMenu = true;
    withMenu.stickersEnabled = true;
    QObject::connect(input, &SmartMessageInput::botMenuRequested, input, [&] { ++opened; });
    QObject::connect(input, &SmartMessageInput::stickersRequested, input, [&] { ++opened; });
    // With the panel open the same button leads back to the keyboard, and its tooltip changes to
    // say so.
    withMenu.stickerPanelOpen = true;
    input->setConfig(withMenu);
    EXPECT_TRUE(input->botMenuButton()->isVisible());
    EXPECT_EQ(input->stickerButton()->toolTip(), QStringLiteral("Клавиатура"));
    QTest::mouseClick(input->botMenuButton(), Qt::LeftButton);
    QTest::mouseClick(input->stickerButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 2);
}

TEST(VoiceMeterLevels, CompactDrawsTwentyFourBarsNonCompactOnlyWhatThereIs)
{
    const std::vector<double> five{0.5, 2.0, -1.0, 0.25, 1.0};
    // The compact form is filled with zeros on the left up to 24 bars: five levels leave 19 zeros
    // in front, with the levels keeping their order at the end. Values are held between 0 and 1,
    // so 2.0 becomes 1.0 and -1.0 becomes 0.0. The other form adds no zeros and stops at 18 bars.
    const std::vector<double> compact = voiceMeterLevels(five, true);
    ASSERT_EQ(compact.size(), 24u);
    EXPECT_EQ(std::count(compact.begin(), compact.begin() + 19, 0.0), 19);
    EXPECT_EQ(std::vector<double>(compact.begin() + 19, compact.end()), (std::vector<double>{0.5, 1.0, 0.0, 0.25, 1.0}));
    EXPECT_TRUE(voiceMeterLevels({}, false).empty());
    EXPECT_EQ(voiceMeterLevels(std::vector<double>(30, 0.3), false).size(), 18u);

    VoiceLevelMeter meter(false);
    meter.setLevels({});
    EXPECT_EQ(meter.height(), 0) << "no space without levels";
}

TEST_F(InputTest, TheRecordingMarkPulsesUnlessTheBatterySaverIsOn)
{
    performance.setMode(VelminaPerformanceMode::balanced);
    open({.recordEnabled = true,
          .isRecording = true,
          .recordingSeconds = 7,
          .recordingTenths = 3,
          .voiceLevels = std::vector<double>{0.2, 0.6, 0.9},
          .joinedLayout = true});
    media->setReducedMotion(false);
    auto *pulse = input->findChild<RecordingPulseIcon *>();
    ASSERT_NE(pulse, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return pulse->pulsing(); }));
    // The scale is read directly after the clock is advanced, so the pulse follows the injected
    // clock and no real time has to pass.
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_GT(pulse->scale(), 1.05);
    EXPECT_EQ(input->findChild<QLabel *>(QStringLiteral("composer-recording-time"))->text(), QStringLiteral("0:07,3"));
    // Three levels give 24 bars, so the joined layout uses the padded form even though this config
    // does not set compact.
    EXPECT_EQ(input->findChild<VoiceLevelMeter *>()->bars().size(), 24u);

    // No new config is set here. The change has to reach the running pulse from the performance
    // settings by itself, and the mark must come to rest at its normal size, not in mid-pulse.
    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(15, false);
    EXPECT_FALSE(pulse->pulsing());
    EXPECT_EQ(pulse->scale(), 1.0);
}

TEST_F(InputTest, TheLevelBarsKeepTheirNarrowWindowSpacingOnAWideWindow)
{
    // Stretched across a wide composer the few bars stood a finger apart and
    // no longer read as one waveform.
    for (const int width : {400, 1200}) {
        SCOPED_TRACE(width);
        open({.recordEnabled = true,
              .isRecording = true,
              .recordingSeconds = 3,
              .voiceLevels = std::vector<double>{0.2, 0.6, 0.9, 0.4},
              .joinedLayout = true},
             width);
        const auto *meter = input->findChild<VoiceLevelMeter *>();
        ASSERT_NE(meter, nullptr);
        ASSERT_FALSE(meter->bars().empty());
        // At most 12 pixels of width for each bar, so 24 bars may take 288. Stretched over a 1200
        // pixel window they would get close to 50 each.
        EXPECT_LE(double(meter->width()) / double(meter->bars().size()), 12.0);
        // A meter collapsed to nothing would pass the upper bound, so it is ruled out separately.
        EXPECT_GT(meter->width(), 0);
    }
}

TEST_F(InputTest, TheRecordAndAttachControlsAskOnlyWhenTheirFlagsAllow)
{
    int toggles = 0, recordingSends = 0, attaches = 0;
    // Reads input at the time of the call. open() replaces the input and its connections go with
    // the old one, so this has to be called again after each open().
    const auto listen = [&] {
        QObject::connect(input, &SmartMessageInput::recordModeToggleRequested, input, [&] { ++toggles; });
        QObject::connect(input, &SmartMessageInput::recordingSendRequested, input, [&] { ++recordingSends; });
        QObject::connect(input, &SmartMessageInput::attachRequested, input, [&] { ++attaches; });
    };
    open({.recordEnabled = true, .joinedLayout = true, .compact = true});
    listen();
    QTest::mouseClick(input->actionControl(), Qt::LeftButton);
    QTest::mouseClick(input->attachButton(), Qt::LeftButton);
    EXPECT_EQ(toggles, 0) << "the mode does not switch unless the owner can";
    EXPECT_EQ(attaches, 0);

    open({.attachEnabled = true, .recordEnabled = true, .canSwitchRecordMode = true, .joinedLayout = true,
          .compact = true});
    listen();
    QTest::mouseClick(input->actionControl(), Qt::LeftButton);
    QTest::mouseClick(input->attachButton(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(attaches, 1);

    // Once a recording is locked, a click on the same place sends it. The mode count must stay at
    // 1 although switching is still allowed.
    SmartMessageInputConfig locked = input->config();
    locked.isRecording = true;
    locked.recordingLocked = true;
    input->setConfig(locked);
    ASSERT_EQ(input->actionControl()->objectName(), QStringLiteral("locked_record_actions"));
    QTest::mouseClick(input->actionControl(), Qt::LeftButton);
    EXPECT_EQ(recordingSends, 1);
    EXPECT_EQ(toggles, 1);
}

TEST(ComposerStatusRowsTest, OrderDividersAndTheUploadRow)
{
    using Kind = ComposerStatusRowSpec::Kind;
    FakeClock clock;
    const auto file = [&](const QString &id, const QString &name) {
        return Message::make({.id = id, .chatId = QStringLiteral("c"), .type = QStringLiteral("video"),
                              .fileName = name});
    };
    // Rows come out in a fixed order: forward, edit, photos, upload.
    ComposerStatusInputs in;
    in.forwardCount = 3;
    in.forwardPreview = QStringLiteral("Привет");
    in.attachedPhotos = 2;
    in.editing = true;
    // Outer blanks are dropped and each run of spaces and line breaks inside becomes one space, so
    // the text fits on one line as "первая строка".
    in.editingBaseText = QStringLiteral("  первая\n\n  строка  ");
    in.atBottom = false;
    // Messages run from oldest to newest, and uploads are found by message id. The newest one, m3,
    // is already done and is passed over; of m1 and m2, both still uploading, the later m2 gives
    // the row its name and its 42%.
    in.messages = {file(QStringLiteral("m1"), QStringLiteral("old.mp4")), file(QStringLiteral("m2"), QStringLiteral("clip.mp4")),
                   file(QStringLiteral("m3"), QStringLiteral("done.mp4"))};
    in.uploads.insert(QStringLiteral("m1"), {QStringLiteral("uploading"), 0.9});
    in.uploads.insert(QStringLiteral("m2"), {QStringLiteral("uploading"), 0.42});
    in.uploads.insert(QStringLiteral("m3"), {QStringLiteral("done"), 1.0});
    std::vector<ComposerStatusRowSpec> rows = composerStatusRows(in);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].kind, Kind::forward);
    EXPECT_EQ(rows[0].title, QStringLiteral("Пересылка · 3"));
    EXPECT_EQ(rows[1].kind, Kind::edit);
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("первая строка"));
    EXPECT_EQ(rows[2].kind, Kind::photos);
    EXPECT_EQ(rows[2].subtitle, QStringLiteral("Выбрано 2 из 5"));
    EXPECT_EQ(rows[3].kind, Kind::upload);
    EXPECT_EQ(rows[3].title, QStringLiteral("clip.mp4")) << "the newest upload";
    EXPECT_EQ(rows[3].subtitle, QStringLiteral("Загрузка файла · 42%"));
    ASSERT_TRUE(rows[3].progress);
    EXPECT_DOUBLE_EQ(*rows[3].progress, 0.42);

    // A paused upload keeps its row and its percentage. Only the progress value is left out.
    in.uploads[QStringLiteral("m2")].status = QStringLiteral("paused");
    rows = composerStatusRows(in);
    EXPECT_EQ(rows.back().subtitle, QStringLiteral("Загрузка файла · 42%"));
    EXPECT_FALSE(rows.back().progress) << "paused: no bar";
    // At the bottom of the chat the upload row is dropped, even though the uploads themselves have
    // not changed.
    in.atBottom = true;
    EXPECT_NE(composerStatusRows(in).back().kind, Kind::upload);
    EXPECT_TRUE(composerStatusRows({}).empty());

    // One divider between two rows; a forward cannot be closed while it runs.
    ComposerStatusInputs two;
    two.forwardCount = 1;
    two.forwardSending = true;
    two.attachedPhotos = 1;
    two.sendingAlbum = true;
    ComposerStatusRows view;
    int closed = 0;
    view.setRows(composerStatusRows(two), {.closeForward = [&] { ++closed; }, .removePhotos = [&] { ++closed; }});
    // A single forwarded message gets a title without a number, unlike the "· 3" above.
    EXPECT_EQ(view.rows().front().title, QStringLiteral("Пересылка сообщения"));
    EXPECT_EQ(view.rows().back().subtitle, QStringLiteral("Подготавливаем к отправке…"));
    // The close buttons stay in place while sending runs and are merely disabled, so both are
    // still found by name.
    const auto buttons = view.findChildren<QToolButton *>(QStringLiteral("composer-status-close"));
    ASSERT_EQ(buttons.size(), 2);
    for (QToolButton *button : buttons)
        EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(view.layout()->count(), 3) << "row, divider, row";
}

TEST(ComposerActionToolbarTest, EntriesLabelsAndTheActiveDot)
{
    ComposerActionToolbar toolbar;
    toolbar.setConfig({.visible = true});
    QStringList tips;
    for (QAbstractButton *entry : toolbar.entries())
        tips << entry->toolTip();
    EXPECT_EQ(tips, (QStringList{QStringLiteral("ИИ-помощник"), QStringLiteral("Отложить сообщение"),
                                 QStringLiteral("Исчезающее сообщение")}));
    int expanded = 0;
    // With onExpand set, an entry for the editor is put in front and the others move up by one:
    // scheduling goes from index 1 to 2. The schedule label is added to that entry's tooltip and
    // marks it active.
    toolbar.setConfig({.visible = true,
                       .scheduleLabel = QStringLiteral("18:30"),
                       .onExpand = [&] { ++expanded; }});
    // entries() is asked for again after each setConfig, since new options rebuild the buttons and
    // earlier pointers may no longer hold.
    ASSERT_EQ(toolbar.entries().size(), 4);
    EXPECT_EQ(toolbar.entries()[0]->toolTip(), QStringLiteral("Развернуть редактор"));
    EXPECT_EQ(toolbar.entries()[2]->toolTip(), QStringLiteral("Отложить сообщение: 18:30"));
    EXPECT_TRUE(toolbar.entries()[2]->property("active").toBool());
    EXPECT_FALSE(toolbar.entries()[3]->property("active").toBool());
    toolbar.entries()[0]->click();
    EXPECT_EQ(expanded, 1);
    // Without animation (no media settings asking otherwise: 220 ms) it
    // still ends hidden and deaf to the pointer.
    toolbar.setConfig({.visible = false});
    // No events are processed after the config is set, so the toolbar must stop taking the pointer
    // as soon as hiding begins, not when it ends.
    EXPECT_TRUE(toolbar.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// New options rebuild the entries of a toolbar on screen; it measures
// them, not only its margins.
TEST(ComposerActionToolbarTest, ChangedOptionsKeepTheToolbarsSizeOnScreen)
{
    QWidget window;
    window.resize(300, 400);
    auto *toolbar = new ComposerActionToolbar(&window);
    toolbar->setConfig({.visible = true});
    window.show();
    QCoreApplication::processEvents();
    // The toolbar is in no layout, so nothing else gives it a size. After this first call the test
    // never adjusts it again, and later sizes must come from setConfig itself.
    toolbar->adjustSize();
    const QSize three = toolbar->size();
    EXPECT_GT(three.height(), 3 * 24) << "three entries";
    toolbar->setConfig({.visible = true, .scheduleLabel = QStringLiteral("18:30")});
    // Read before any event round, when the rebuilt entries are still new. The label changes the
    // tooltip and the mark but not the number of entries, so the size has to stay the same.
    EXPECT_EQ(toolbar->size(), three) << "measured before its new entries showed";
    toolbar->setConfig({.visible = true, .scheduleLabel = QStringLiteral("18:30"), .onExpand = [] {}});
    EXPECT_GT(toolbar->height(), three.height()) << "a fourth entry";
    EXPECT_EQ(toolbar->width(), three.width());
}

TEST(ComposerPositionedTest, TheBottomIsCappedAtTheMaximum)
{
    QWidget host;
    host.resize(400, 600);
    auto *child = new QWidget;
    child->setMinimumHeight(80);
    auto *layer = new ComposerPositioned(child, &host);
    // The first number is the wanted distance from the host's bottom edge, the second its upper
    // bound: 100 against 60 gives 60. With a zero duration the value is reached at once.
    layer->setBottom(100, 60, Duration::zero());
    EXPECT_EQ(layer->currentBottom(), 60);
    layer->place();
    // QRect::bottom() is the last row inside the rectangle, one less than the edge, hence the + 1.
    // The edge lies at 540 here and at 580 for the distance of 20 below, which is under the bound.
    EXPECT_EQ(layer->geometry().bottom() + 1, 600 - 60);
    EXPECT_EQ(layer->width(), 400);
    layer->setBottom(20, 60, Duration::zero());
    layer->place();
    EXPECT_EQ(layer->geometry().bottom() + 1, 600 - 20);
}

// Builds the header of a one-by-one pixel bitmap as the clipboard carries it, little-endian,
// followed by extra zero bytes for masks, palette and pixels.
QByteArray dib(quint32 headerSize, quint16 bitCount, quint32 compression, quint32 colorsUsed, int extra)
{
    // The buffer has 40 + extra bytes whatever headerSize claims, so a case can state a header
    // larger or smaller than what is there. A 124-byte header is made complete with an extra of
    // 84.
    QByteArray bytes(40 + extra, '\0');
    qToLittleEndian<quint32>(headerSize, bytes.data());
    qToLittleEndian<qint32>(1, bytes.data() + 4);
    qToLittleEndian<qint32>(1, bytes.data() + 8);
    qToLittleEndian<quint16>(1, bytes.data() + 12);
    qToLittleEndian<quint16>(bitCount, bytes.data() + 14);
    qToLittleEndian<quint32>(compression, bytes.data() + 16);
    qToLittleEndian<quint32>(colorsUsed, bytes.data() + 32);
    return bytes;
}

TEST(ClipboardDib, PixelOffsetsAndRefusals)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        // Where the pixels start in the finished file: 14 bytes of file header, the bitmap header,
        // then masks or palette. Plain 24-bit gives 14 + 40 = 54; 256 palette entries of 4 bytes
        // make it 1078; three masks give 66 and four give 70. A 124-byte header already contains
        // its masks, so 138.
        std::optional<quint32> offset;
    } cases[] = {
        {"24-bit", dib(40, 24, 0, 0, 4), 54},
        {"8-bit with its palette", dib(40, 8, 0, 0, 1024 + 4), 1078},
        {"bit fields after a 40-byte header", dib(40, 32, 3, 0, 12 + 4), 66},
        {"alpha bit fields", dib(40, 32, 6, 0, 16 + 4), 70},
        {"a V5 header carries its masks", dib(124, 32, 3, 0, 84 + 4), 138},
        {"shorter than 40", dib(40, 24, 0, 0, 0).left(39), std::nullopt},
        {"a header under 40", dib(12, 24, 0, 0, 4), std::nullopt},
        {"a header past the bytes", dib(0xFFFFFFF0u, 24, 0, 0, 4), std::nullopt},
        {"a palette past the bytes", dib(40, 8, 0, 0, 1000), std::nullopt},
        {"a huge palette count", dib(40, 8, 0, 0xFFFFFFFFu, 8), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QByteArray> bmp = clipboardDibToBmp(c.bytes);
        // Refusals depend on sums that must not wrap. For the huge palette count, 0xFFFFFFFF times
        // 4 plus 40 would come out as 36 in 32 bits and seem to fit into the 48 bytes given.
        ASSERT_EQ(bmp.has_value(), c.offset.has_value()) << c.name;
        if (!bmp)
            continue;
        EXPECT_TRUE(bmp->startsWith("BM")) << c.name;
        // The file header holds the total size at byte 2, which is the input plus 14, and the
        // pixel offset at byte 10.
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp->constData() + 2), quint32(c.bytes.size() + 14)) << c.name;
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp->constData() + 10), *c.offset) << c.name;
    }
    // A real one-pixel bitmap decodes.
    QByteArray pixel = dib(40, 24, 0, 0, 4);
    // Byte 40 is the first after the header, the blue part of the single pixel. A 24-bit row is
    // padded to a multiple of four, so one pixel takes the 4 extra bytes.
    pixel[40] = char(0xFF);
    QImage image;
    ASSERT_TRUE(image.loadFromData(*clipboardDibToBmp(pixel), "BMP"));
    EXPECT_EQ(image.size(), QSize(1, 1));
}

TEST(SlowMode, AppliesToMembersOnlyAndReadsItsDelay)
{
    const auto user = [](const char *id) { return std::make_shared<const User>(User{.id = QString::fromLatin1(id)}); };
    // The delay is given as a string on purpose: it must still be read as the number 299.
    const ChatPtr chat = Chat::make({.id = QStringLiteral("g"),
                                     .type = QStringLiteral("group"),
                                     .owner = user("owner"),
                                     .admins = {user("admin")},
                                     .slowMode = Json{{"enabled", true}, {"delaySec", "299"}}});
    // Whoever is neither the owner nor among the admins is bound by slow mode. Without a chat the
    // answer is no.
    EXPECT_TRUE(slowModeApplies(chat.get(), QStringLiteral("member")));
    EXPECT_FALSE(slowModeApplies(chat.get(), QStringLiteral("owner")));
    EXPECT_FALSE(slowModeApplies(chat.get(), QStringLiteral("admin")));
    EXPECT_FALSE(slowModeApplies(nullptr, QStringLiteral("member")));
    EXPECT_EQ(slowModeDelay(chat.get()), 299);
    EXPECT_EQ(slowModeNoticeText(299), QStringLiteral("Медленный режим: не чаще одного сообщения каждые 30 с"));
    EXPECT_EQ(slowModeNoticeText(300), QStringLiteral("Медленный режим: не чаще одного сообщения каждые 5 минут"));
}

// The input's looks for people: idle, typing, a reply, editing, a forward
// banner, status rows and a recording; narrow and wide, light and dark.
TEST_F(InputTest, Screenshots)
{
    // Nothing is compared here. Two themes and two widths with seven states each give 28 pictures,
    // named like composer_idle_400_light.
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(theme);
            // The controller outlives the window, so text left by the previous round would
            // otherwise show up in the idle picture.
            text.setText(QString());
            open({.joinedLayout = true, .compact = true}, width, theme);
            shoot(QStringLiteral("composer_idle_") + suffix);
            type(QStringLiteral("Привет! Как дела?"));
            shoot(QStringLiteral("composer_typing_") + suffix);

            SmartMessageInputConfig reply = input->config();
            reply.replyTitle = QStringLiteral("В ответ Борис Петров");
            reply.replyPreview = QStringLiteral("Давай созвонимся завтра после обеда, обсудим план");
            input->setConfig(reply);
            shoot(QStringLiteral("composer_reply_") + suffix);

            // Held by reference but owned by root. The same widget serves the editing, forward and
            // status pictures: setRows refills it while the config's contextPanel keeps pointing
            // to it.
            auto &rows = *new ComposerStatusRows(root.get());
            ComposerStatusInputs editing;
            editing.editing = true;
            editing.editingBaseText = QStringLiteral("Привет! Как дела?");
            rows.setRows(composerStatusRows(editing), {.cancelEditing = [] {}});
            SmartMessageInputConfig edit = input->config();
            // The reply is taken out, so the picture shows the editing row alone above the field.
            edit.replyTitle.reset();
            edit.isEditing = true;
            edit.contextPanel = &rows;
            input->setConfig(edit);
            shoot(QStringLiteral("composer_editing_") + suffix);

            ComposerStatusInputs forward;
            forward.forwardCount = 3;
            forward.forwardPreview = QStringLiteral("Фото");
            rows.setRows(composerStatusRows(forward), {.closeForward = [] {}});
            SmartMessageInputConfig fwd = input->config();
            fwd.isEditing = false;
            fwd.hasPendingContent = true;
            fwd.showAttachButton = false;
            fwd.showStickerButton = false;
            fwd.hintText = QStringLiteral("Добавить комментарий…");
            input->setConfig(fwd);
            text.setText(QString());
            shoot(QStringLiteral("composer_forward_") + suffix);

            ComposerStatusInputs status;
            status.longTextFileName = QStringLiteral("Сообщение (121 строка).txt");
            status.longTextSize = QStringLiteral("4 801 символов · 6 КБ");
            status.atBottom = false;
            status.messages = {Message::make({.id = QStringLiteral("u1"), .type = QStringLiteral("video"),
                                              .fileName = QStringLiteral("отпуск.mp4")})};
            status.uploads.insert(QStringLiteral("u1"), {QStringLiteral("uploading"), 0.42});
            rows.setRows(composerStatusRows(status), {.removeLongText = [] {}, .cancelUpload = [](const QString &) {}});
            // The config is the same as before; only the rows in its panel have changed. Setting
            // it again lets the input take in the new content before the picture.
            input->setConfig(fwd);
            shoot(QStringLiteral("composer_status_rows_") + suffix);

            SmartMessageInputConfig recording{.recordEnabled = true,
                                              .isRecording = true,
                                              .recordingSeconds = 12,
                                              .recordingTenths = 4,
                                              .voiceLevels = std::vector<double>{0.1, 0.4, 0.8, 0.5, 0.3, 0.9, 0.2},
                                              .joinedLayout = true,
                                              .compact = true};
            // Made from scratch, not copied from the current config, so the panel, the hint and
            // the hidden buttons of the forward state do not carry over.
            input->setConfig(recording);
            shoot(QStringLiteral("composer_recording_") + suffix);
            input->setConfig({.joinedLayout = true});
            // Ends this window with its input and rows. The raw pointers are stale from here until
            // open() fills them again in the next round.
            root.reset();
        }
    }
}

} // namespace
} // namespace velmina::testing
