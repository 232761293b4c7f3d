// The expanded composer as a page over the chat: its markup buttons, photo
// picks, the caption limit, the way back, and the date scrubber's drag.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat/chat_date_scrubber.h"
#include "ui/chat/expanded_chat_composer.h"
#include "ui/widgets/emoji_text_edit.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::runTask;
using velmina::testing::saveScreenshot;

namespace {

// Answers every pick with the given paths, recording what was asked.
class ScriptedPicker final : public FilePicker {
public:
    // Read at each call, so a test may set it after the page is open. The request's own limit is
    // ignored: several paths come back even when one was asked for.
    QStringList answer;
    std::vector<FilePickerRequest> asked;
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest request) override
    {
        // Recorded first, so asked.size() counts calls even when the answer is empty. An empty
        // answer still gives an engaged optional holding no files, which is not the same as
        // nullopt.
        asked.push_back(request);
        std::vector<PickedFile> files;
        // The name is what follows the last slash, so "/tmp/d/photo4.png" is named "photo4.png".
        // The size is a fixed 10, whatever the file on disk holds.
        for (const QString &path : answer)
            files.push_back({.path = path, .name = path.section(QLatin1Char('/'), -1), .size = 10});
        co_return files;
    }
};

// A window with a navigator and an overlay host, and the composer pushed over a plain page. The
// clock is declared before root, so it is destroyed after root and the child widgets that root
// deletes.
struct EditorScreen {
    FakeClock clock;
    QWidget root;
    OverlayHost *host;
    Navigator *navigator;
    ScriptedPicker picker;
    QStringList drafts;
    // The page's answer, kept apart from the screen: the navigator answers
    // an open page when it goes, which is while the screen is torn down.
    struct Outcome {
        std::optional<QVariant> result;
        bool closed = false;
    };
    // The detached task in open() holds its own copy of this pointer, so an answer written during
    // teardown still lands in live memory.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    ExpandedChatComposer *page = nullptr;

    // The plain page is pushed before the window is shown and before open() can be called, so the
    // composer has a page beneath it to go back to.
    explicit EditorScreen(int width = 400, const QString &theme = QStringLiteral("light"))
    {
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(theme);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&root);
        box->addWidget(navigator);
        host = new OverlayHost(&root, clock);
        navigator->push(new QWidget); // the chat below
        root.resize(width, 760);
        root.show();
    }
    // Builds the page, starts a detached task that waits for its answer, then runs events until
    // the page is visible, so callers can click at once. Use it once per screen: the outcome is
    // not reset, so after a first page has closed waitResult() would return that page's answer.
    ExpandedChatComposer *open(ExpandedComposerValue value, QStringList photos = {}, bool poll = false)
    {
        ExpandedComposerConfig config;
        config.value = std::move(value);
        // Each report is appended, so drafts.size() counts the reports and drafts.last() is the
        // newest text.
        config.onChanged = [this](const QString &text) { drafts << text; };
        config.photos = std::move(photos);
        config.filePicker = &picker;
        if (poll)
            config.onSendPoll = [](Json) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        page = new ExpandedChatComposer(std::move(config));
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would live in the temporary closure, which is
        // gone once this statement ends and the task is still waiting.
        spawnDetached([](Navigator *navigator, QWidget *p, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
            auto pushed = navigator->push(p);
            // The result is stored before closed is set, so whoever sees closed as true also finds
            // the result.
            outcome->result = co_await std::move(pushed);
            outcome->closed = true;
        }(navigator, page, outcome));
        EXPECT_TRUE(processEventsUntil([&] { return page->isVisible(); }));
        return page;
    }
    // Gives an empty string when no notice is showing, so a missing notice fails the comparison
    // instead of dereferencing null.
    QString snack() const { return host->currentSnack() ? host->currentSnack()->text() : QString(); }
    // Runs events until the page has answered, then unpacks the answer. EXPECT is used because
    // GoogleTest's ASSERT macros need a function returning void. After a timeout the checks fail
    // and a default result comes back, so the caller goes on without reading an empty optional.
    ExpandedComposerResult waitResult()
    {
        EXPECT_TRUE(processEventsUntil([&] { return outcome->closed; }));
        const std::optional<QVariant> &result = outcome->result;
        EXPECT_TRUE(result && result->canConvert<ExpandedComposerResult>());
        return result ? result->value<ExpandedComposerResult>() : ExpandedComposerResult{};
    }
};

// Finds a toolbar button by its exact tooltip, which is a Russian interface string. A changed
// wording makes this return null, so update the callers along with the tooltips.
QAbstractButton *tool(ExpandedChatComposer *page, const QString &tip)
{
    for (QAbstractButton *b : page->toolbarButtons())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

// Writes small real PNG files and returns their paths in index order, so files[4] is always
// photo4.png. The directory must outlive the screens that show them.
QStringList photoFiles(int count, const QString &dir)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir + QStringLiteral("/photo%1.png").arg(i);
        QImage image(120, 90, QImage::Format_RGB32);
        // Steps of 50 degrees keep neighbouring photos apart in colour: photo 7 has hue 350, and
        // photo 8 wraps from 400 to 40.
        image.fill(QColor::fromHsv(i * 50 % 360, 160, 220));
        image.save(path);
        paths << path;
    }
    return paths;
}

} // namespace

TEST(ExpandedComposerMarkup, WrapsTheSelectionOrPrefixesTheLineOfItsStart)
{
    // The value's two numbers are the selection's start and end, and -1 for both means the end of
    // the text. A third true in the wrap selects a line prefix, with an empty suffix. In
    // "one\ntwo" the caret 6 is on the line starting at 4, so "> " goes in at 4 and the caret
    // becomes 8. In the last row the end 9 is cut to 2, so only "b" is wrapped and the selection
    // becomes 2 to 3.
    struct Case {
        const char *name;
        ExpandedComposerValue value;
        ComposerWrap wrap;
        ExpandedComposerValue expected;
    } cases[] = {
        {"bold at the end", {QStringLiteral("ab"), 2, 2}, {QStringLiteral("**"), QStringLiteral("**")},
         {QStringLiteral("ab****"), 4, 4}},
        {"bold without a selection", {QStringLiteral("ab"), -1, -1}, {QStringLiteral("**"), QStringLiteral("**")},
         {QStringLiteral("ab****"), 4, 4}},
        {"italic keeps the words selected", {QStringLiteral("a bc d"), 2, 4}, {QStringLiteral("_"), QStringLiteral("_")},
         {QStringLiteral("a _bc_ d"), 3, 5}},
        {"quote on line two", {QStringLiteral("one\ntwo"), 6, 6}, {QStringLiteral("> "), {}, true},
         {QStringLiteral("one\n> two"), 8, 8}},
        {"heading at the first line", {QStringLiteral("x"), 0, 1}, {QStringLiteral("## "), {}, true},
         {QStringLiteral("## x"), 3, 4}},
        {"an end past the text", {QStringLiteral("ab"), 1, 9}, {QStringLiteral("`"), QStringLiteral("`")},
         {QStringLiteral("a`b`"), 2, 3}},
    };
    for (const Case &c : cases) {
        const ExpandedComposerValue got = wrapComposerSelection(c.value, c.wrap);
        EXPECT_EQ(got.text, c.expected.text) << c.name;
        // Compared as a pair, so a failure prints both ends of the selection together.
        EXPECT_EQ(std::make_pair(got.selectionStart, got.selectionEnd),
                  std::make_pair(c.expected.selectionStart, c.expected.selectionEnd))
            << c.name;
    }
}

TEST(ExpandedComposer, TheToolbarsButtonsEditTheTextAndOnlyTextChangesReachTheDraft)
{
    EditorScreen screen;
    // The caret starts between "w" and "o" of the second line. The two characters of "> " inserted
    // before it move it from 6 to 8.
    ExpandedChatComposer *page = screen.open({QStringLiteral("one\ntwo"), 6, 6});
    QTest::mouseClick(tool(page, QStringLiteral("Цитата")), Qt::LeftButton);
    EXPECT_EQ(page->value().text, QStringLiteral("one\n> two"));
    EXPECT_EQ(page->value().selectionStart, 8) << "the caret stays after the same character";
    // textCursor() returns a copy, so moving it changes nothing on screen until it is handed back
    // with setTextCursor().
    QTextCursor end = page->editor()->textCursor();
    end.movePosition(QTextCursor::End);
    page->editor()->setTextCursor(end);
    QTest::mouseClick(tool(page, QStringLiteral("Жирный")), Qt::LeftButton);
    EXPECT_EQ(page->value().text, QStringLiteral("one\n> two****"));
    // The text had 9 characters, so the caret moves past the opening "**" to 11, and the closing
    // pair follows it. Typing now would land inside the bold markers.
    EXPECT_EQ(page->value().selectionStart, 11);
    EXPECT_EQ(page->value().selectionEnd, 11);
    // The count is taken here instead of being written as a number, so the test does not fix how
    // many reports one edit makes.
    const int reported = int(screen.drafts.size());
    QTextCursor moved = page->editor()->textCursor();
    moved.setPosition(1);
    page->editor()->setTextCursor(moved);
    EXPECT_EQ(screen.drafts.size(), reported) << "moving the caret reports nothing";
    EXPECT_EQ(screen.drafts.last(), QStringLiteral("one\n> two****"));
    // The preview disables the markup buttons and shows the marked-up text.
    page->togglePreview();
    EXPECT_TRUE(page->isPreview());
    EXPECT_FALSE(tool(page, QStringLiteral("Жирный"))->isEnabled());
    // While the preview is showing, the toggle's tooltip offers the way back to editing.
    EXPECT_EQ(page->previewToggle()->toolTip(), QStringLiteral("Редактировать Markdown"));
}

TEST(ExpandedComposer, PhotoPicksKeepAtMostFive)
{
    QTemporaryDir dir;
    const QStringList files = photoFiles(9, dir.path());
    {
        // Eight at opening keep the first five; the button is then off.
        EditorScreen screen;
        ExpandedChatComposer *page = screen.open({}, files.mid(0, 8));
        EXPECT_EQ(page->photos(), files.mid(0, 5));
        EXPECT_FALSE(page->photosButton()->isEnabled());
        EXPECT_EQ(page->photosButton()->text(), QStringLiteral("5/5"));
        // Calls the method directly, since the disabled button would swallow a click. This shows
        // that pickPhotos() itself stops at the limit before it reaches the picker.
        runTask(page->pickPhotos());
        EXPECT_TRUE(screen.picker.asked.empty());
    }
    {
        // Four attached: the picker offers one image only.
        EditorScreen screen;
        ExpandedChatComposer *page = screen.open({}, files.mid(0, 4));
        screen.picker.answer = {files[4]};
        runTask(page->pickPhotos());
        ASSERT_EQ(screen.picker.asked.size(), 1u);
        // Five less four leaves one place, so the request must not allow several files.
        EXPECT_FALSE(screen.picker.asked[0].multiple);
        EXPECT_EQ(page->photos().size(), 5);
    }
    {
        // Three attached: several may be picked; one already there is
        // dropped and two of the rest are kept, with the notice.
        EditorScreen screen;
        ExpandedChatComposer *page = screen.open({}, files.mid(0, 3));
        // Two places are left and four paths come back. files[1] is already attached and takes no
        // place, files[5] and files[6] fill the two, and files[7] is left over, which brings up
        // the notice.
        screen.picker.answer = {files[1], files[5], files[6], files[7]};
        runTask(page->pickPhotos());
        ASSERT_EQ(screen.picker.asked.size(), 1u);
        EXPECT_TRUE(screen.picker.asked[0].multiple);
        EXPECT_EQ(page->photos(), files.mid(0, 3) + QStringList({files[5], files[6]}));
        EXPECT_EQ(screen.snack(), QStringLiteral("К сообщению можно прикрепить до пяти фото"));
        // The second photo removed by its button.
        QList<QAbstractButton *> removes = page->photoRemoveButtons();
        // Fatal on a mismatch, because removes[1] is read just below.
        ASSERT_EQ(removes.size(), 5);
        // The tooltips count from one, so the button at index 1 says 2.
        EXPECT_EQ(removes[1]->toolTip(), QStringLiteral("Убрать фото 2"));
        QTest::mouseClick(removes[1], Qt::LeftButton);
        // The count is waited for instead of read straight after the click, so the test holds
        // whether the photo goes at once or through the event loop.
        ASSERT_TRUE(processEventsUntil([&] { return page->photos().size() == 4; }));
        EXPECT_FALSE(page->photos().contains(files[1]));
    }
}

TEST(ExpandedComposer, ALongCaptionStaysWithPhotosAndGoesWithout)
{
    QTemporaryDir dir;
    const QStringList files = photoFiles(1, dir.path());
    const QString emoji = QStringLiteral("👍🏽").repeated(2001); // 2001 user-perceived characters
    // Each emoji here is two code points and four UTF-16 units, so size() would give 8004. The
    // limit counts what the user sees as characters, and 2001 is one over it.
    ASSERT_EQ(graphemeCount(emoji), 2001);
    {
        EditorScreen screen;
        ExpandedChatComposer *page = screen.open({emoji, -1, -1}, files);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        EXPECT_EQ(screen.snack(), QStringLiteral("Подпись к фото может содержать до 2000 символов"));
        EXPECT_FALSE(screen.outcome->closed);
        // Dropping the only photo turns the caption back into an ordinary message, so the same
        // 2001 characters now go through.
        page->removePhoto(0);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        const ExpandedComposerResult result = screen.waitResult();
        EXPECT_TRUE(result.send);
        EXPECT_EQ(result.value.text, emoji);
        EXPECT_TRUE(result.photos.isEmpty());
    }
    {
        // An empty text with a photo can be sent.
        EditorScreen screen;
        ExpandedChatComposer *page = screen.open({}, files);
        EXPECT_TRUE(page->sendButton()->isEnabled());
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        EXPECT_TRUE(screen.waitResult().send);
    }
}

TEST(ExpandedComposer, BackReturnsTheTextAndPhotosWithoutSending)
{
    QTemporaryDir dir;
    const QStringList files = photoFiles(2, dir.path());
    EditorScreen screen;
    ExpandedChatComposer *page = screen.open({QStringLiteral("draft"), 5, 5}, files);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    const ExpandedComposerResult result = screen.waitResult();
    EXPECT_FALSE(result.send);
    EXPECT_EQ(result.value.text, QStringLiteral("draft"));
    EXPECT_EQ(result.photos, files);
    // The window's Escape asks the page, which closes with the result too.
    EditorScreen again;
    again.open({QStringLiteral("kept"), -1, -1});
    // The navigator is passed as a parameter so that it lives in the coroutine's frame. What
    // maybePop() returns is dropped, because the check is on the result the page hands back
    // through the outcome.
    runTask([](Navigator *n) -> QCoro::Task<> { (void)co_await n->maybePop(); }(again.navigator));
    const ExpandedComposerResult escaped = again.waitResult();
    EXPECT_FALSE(escaped.send);
    EXPECT_EQ(escaped.value.text, QStringLiteral("kept"));
}

// Compares no pixels; it writes eight images for a person to look at: two themes, two widths, and
// the editor and preview of each. The only check is the wait inside open().
TEST(ExpandedComposer, Screenshots)
{
    installFontFallbacks();
    QTemporaryDir dir;
    const QStringList files = photoFiles(3, dir.path());
    // Holds a heading, bold, italic, a list, a quote, a "||" span and code, so a single picture
    // shows how the preview treats them together.
    const QString text = QStringLiteral("## Поход в субботу\n**Встречаемся** в _девять_ у метро 🎒\n- палатка\n- "
                                        "котелок\n> не забудьте ||сюрприз||\n`карта.pdf`");
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            EditorScreen screen(width, theme);
            ExpandedChatComposer *page = screen.open({text, -1, -1}, files, true);
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(theme);
            saveScreenshot(&screen.root, QStringLiteral("expanded_composer_") + suffix);
            page->togglePreview();
            // Lets the switch to the preview lay itself out before the window is captured.
            QCoreApplication::processEvents();
            saveScreenshot(&screen.root, QStringLiteral("expanded_composer_preview_") + suffix);
        }
}

// ---- the date scrubber --------------------------------------------------------

TEST(ChatDateScrubber, TwoDatesSplitAtTheMidpointAndACancelledDragCallsNothing)
{
    QWidget host;
    std::vector<QDate> jumped;
    int opened = 0;
    auto *scrubber = new ChatDateScrubber(
        {.onJumpToDate = [&](QDate d) { jumped.push_back(d); }, .onOpenDates = [&] { ++opened; }}, &host);
    // At this height the thumb, 36 tall, has 150 - 36 = 114 to travel, so its resting top is 57.
    // The second argument of onDrag() below repeats the height.
    scrubber->setGeometry(0, 0, 36, 150);
    host.resize(300, 300);
    host.show();
    const QDate first(2026, 3, 1), second(2026, 3, 2);
    scrubber->setDates({first, second}, second);
    EXPECT_DOUBLE_EQ(scrubber->thumbTop(), (150 - 36) / 2.0) << "at rest the thumb is centred";
    // With two dates the boundary is at half of 150: 74 still gives the first and 75 already gives
    // the second. Positions outside the track are held to its ends, so -40 gives index 0 and 400
    // gives index 1.
    struct Case {
        double y;
        int index;
    } cases[] = {{0, 0}, {74, 0}, {75, 1}, {150, 1}, {-40, 0}, {400, 1}};
    for (const Case &c : cases) {
        scrubber->onDrag(c.y, 150);
        EXPECT_EQ(scrubber->activeIndex(), c.index) << c.y;
    }
    // 90 / 150 is 0.6, and 0.6 × 114 puts the top at 68.4. The index stays at 1, so this step adds
    // no click.
    scrubber->onDrag(90, 150);
    EXPECT_DOUBLE_EQ(scrubber->thumbTop(), 0.6 * (150 - 36)) << "the thumb's top is fraction × (h − 36)";
    // The rows above form one unbroken drag through indexes 0, 0, 1, 1, 0, 1. The date changes at
    // 75, at -40 and at 400, which makes three clicks.
    EXPECT_EQ(scrubber->selectionClicks(), 3) << "the first position asks for no click";
    scrubber->finishDrag(false);
    EXPECT_TRUE(jumped.empty());
    EXPECT_FALSE(scrubber->isActive());
    // thumbTop() is the place the thumb is heading for, so it reads 57 at once, with no animation
    // run to its end.
    EXPECT_DOUBLE_EQ(scrubber->thumbTop(), (150 - 36) / 2.0);
    scrubber->onDrag(10, 150);
    scrubber->finishDrag(true);
    EXPECT_EQ(jumped, (std::vector<QDate>{first}));
    // Through the pointer: a drag to the bottom jumps to the last day, a tap
    // opens the list.
    QTest::mousePress(scrubber, Qt::LeftButton, {}, QPoint(18, 20));
    // Built by hand to state the buttons exactly. A move is not caused by a button, so the fourth
    // argument is NoButton, and the left button being held goes in the one after it.
    QMouseEvent move(QEvent::MouseMove, QPointF(18, 140), scrubber->mapToGlobal(QPointF(18, 140)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scrubber, &move);
    EXPECT_FALSE(scrubber->dateLabel()->isHidden());
    QTest::mouseRelease(scrubber, Qt::LeftButton, {}, QPoint(18, 140));
    // Only the last entry is checked, because the list still holds the first day from the drag
    // committed above.
    EXPECT_EQ(jumped.back(), second);
    // The label fades after the release and is hidden only at the end of the fade, so the
    // animations are run to their end instead of being waited for.
    scrubber->finishAnimations();
    EXPECT_TRUE(scrubber->dateLabel()->isHidden());
    QTest::mouseClick(scrubber, Qt::LeftButton, {}, QPoint(18, 75));
    // Exactly one also shows that the press, move and release above did not count as a tap.
    EXPECT_EQ(opened, 1);
}

// Tells the target apart from what is drawn: thumbTop() jumps to the new place, while
// shownThumbTop() and activeShown() travel there. The order is a grab, a release, then a grab with
// reduced motion.
TEST(ChatDateScrubber, TheThumbTrackAndDateMoveOverTheirTimeOrAtOnceUnderReducedMotion)
{
    QWidget host;
    auto *media = new MediaSettings(&host);
    auto *scrubber = new ChatDateScrubber({}, &host);
    scrubber->setGeometry(0, 0, 36, 150);
    host.resize(300, 300);
    host.show();
    const QDate today(2026, 12, 19);
    scrubber->setDates({today.addDays(-2), today.addDays(-1), today}, today);
    const double rest = (150 - 36) / 2.0;
    EXPECT_DOUBLE_EQ(scrubber->shownThumbTop(), rest);
    EXPECT_FALSE(scrubber->animating());

    scrubber->onDrag(150, 150);
    EXPECT_DOUBLE_EQ(scrubber->thumbTop(), 150 - 36);
    EXPECT_TRUE(scrubber->animating()) << "the thumb moves to its place";
    // Only "less than" is checked, since how far the thumb has come depends on the time elapsed
    // since the drag.
    EXPECT_LT(scrubber->shownThumbTop(), 150 - 36);
    EXPECT_LT(scrubber->activeShown(), 1.0);
    scrubber->finishAnimations();
    EXPECT_DOUBLE_EQ(scrubber->shownThumbTop(), 150 - 36);
    EXPECT_DOUBLE_EQ(scrubber->activeShown(), 1.0);
    EXPECT_FALSE(scrubber->dateLabel()->isHidden());
    EXPECT_EQ(scrubber->dateLabel()->y(), 150 - 36 + 1) << "the date stands level with the thumb";

    // Let go: the date fades out with the last day it showed, then goes.
    scrubber->finishDrag(false);
    EXPECT_TRUE(scrubber->animating());
    EXPECT_FALSE(scrubber->dateLabel()->isHidden()) << "it fades rather than vanishing";
    scrubber->finishAnimations();
    EXPECT_DOUBLE_EQ(scrubber->shownThumbTop(), rest);
    EXPECT_DOUBLE_EQ(scrubber->activeShown(), 0.0);
    EXPECT_TRUE(scrubber->dateLabel()->isHidden());

    // Switched on after the scrubber was built and used, so the setting has to take effect on a
    // living widget at its next drag.
    media->setReducedMotion(true);
    scrubber->onDrag(0, 150);
    EXPECT_FALSE(scrubber->animating());
    EXPECT_DOUBLE_EQ(scrubber->shownThumbTop(), 0.0);
    EXPECT_DOUBLE_EQ(scrubber->activeShown(), 1.0);
}

TEST(ChatDateScrubber, Screenshots)
{
    installFontFallbacks();
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            QWidget root;
            auto *themes = new ThemeController(&root);
            themes->setThemeKey(theme);
            // Makes the bare root widget paint its background from the palette, so the capture has
            // the window's colour behind the scrubber.
            root.setAutoFillBackground(true);
            root.resize(width, 320);
            auto *scrubber = new ChatDateScrubber({}, &root);
            // Leaves a gap of 2 at the right edge: at width 400 the scrubber starts at x = 362.
            scrubber->setGeometry(width - 2 - 36, 40, 36, 150);
            root.show();
            const QDate today(2026, 12, 19);
            scrubber->setDates({today.addDays(-40), today.addDays(-3), today.addDays(-1), today}, today);
            // The drag is left unfinished, so the picture includes the active track and the date.
            // The thumb's top is 45 / 150 × 114 = 34.2.
            scrubber->onDrag(45, 150);
            // Motion is not reduced here, so without this the capture could catch the thumb
            // partway.
            scrubber->finishAnimations();
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("chat_date_scrubber_dragging_%1_%2").arg(width).arg(theme));
        }
}
