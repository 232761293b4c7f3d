// The composer's tool sheets: the poll sheet's map, its errors and its
// paste; the checklist sheet's map, limits and counters; the attach menu's
// entries by chat; and how the sheets look, narrow and wide, light and dark.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/composer/attach_menu.h"
#include "ui/composer/create_checklist_modal.h"
#include "ui/composer/create_poll_modal.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtGui/QClipboard>
#include <QtGui/QKeyEvent>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::saveScreenshot;

namespace {

// Text typed into a field as the keyboard gives it: one key with its text
// (QTest's key clicks know only ASCII).
void typeInto(QWidget *field, const QString &text)
{
    // The whole string travels in one event, so the two surrogates of an emoji reach the field
    // together and no half of one is ever in its text.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    // Sent straight to the field and handled before the call returns, so the field needs no focus
    // and the caller can read the result at once.
    QCoreApplication::sendEvent(field, &key);
}

} // namespace

TEST(PollSheet, BuildsTheTrimmedMapOrSaysWhatIsMissing)
{
    // A set `error` means that submit() must give no map; `kept` is then not looked at.
    struct Case {
        QString question;
        QStringList options;
        std::optional<QString> error;
        QStringList kept;
    };
    // The fourth row lacks both the question and the answers and expects the question's error, so
    // the question is checked first. The last row keeps two equal answers: submit() drops blanks
    // but not duplicates, while a paste drops both.
    const std::vector<Case> cases{
        {QStringLiteral("  Куда?  "), {QStringLiteral("A"), QStringLiteral("  "), QStringLiteral(" B ")}, std::nullopt,
         {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral("Куда?"), {QStringLiteral("A"), QString()}, QStringLiteral("Добавьте минимум два варианта ответа"), {}},
        {QStringLiteral("   "), {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("Введите вопрос"), {}},
        {QString(), {QString(), QString()}, QStringLiteral("Введите вопрос"), {}},
        {QStringLiteral("Q"), {QStringLiteral("Да"), QStringLiteral("Да")}, std::nullopt,
         {QStringLiteral("Да"), QStringLiteral("Да")}},
    };
    for (const Case &c : cases) {
        PollSheetModel model;
        model.question = c.question;
        model.options = c.options;
        // The argument is the present time in milliseconds. No duration is set, so it leaves no
        // trace in the map.
        const std::optional<Json> poll = model.submit(0);
        EXPECT_EQ(model.error, c.error) << c.question.toStdString();
        // A map and an error exclude each other. A mismatch ends the test here, before the map is
        // read.
        ASSERT_EQ(poll.has_value(), !c.error.has_value());
        if (!poll)
            continue;
        EXPECT_EQ((*poll)["question"], toStd(c.question.trimmed()));
        EXPECT_EQ(readTextList(*poll, {"options"}), c.kept);
        EXPECT_FALSE(poll->contains("expiresAt")) << "no period, no expiry";
        // "options" sorts before "question", so this holds only while the map keeps its keys in
        // the order they were put in.
        EXPECT_EQ(poll->begin().key(), "question");
    }
}

TEST(PollSheet, SevenDaysFromTenOClockEndsAWeekLater)
{
    PollSheetModel model;
    model.question = QStringLiteral("Q");
    model.options = {QStringLiteral("a"), QStringLiteral("b")};
    model.durationHours = 168;
    // submit() takes the present moment from its caller, so the test can pick a round one. 168
    // hours / 24 = 7 days, hence the same time of day a week on.
    const qint64 tenUtc = parseIsoDateTime(QStringLiteral("2026-12-19T10:00:00Z"))->millis();
    const std::optional<Json> poll = model.submit(tenUtc);
    ASSERT_TRUE(poll);
    const QString expires = toQString((*poll)["expiresAt"].get<std::string>());
    // Pins the text itself: UTC marked with "Z", and three digits of milliseconds even when they
    // are zero.
    EXPECT_EQ(expires, QStringLiteral("2026-12-26T10:00:00.000Z"));
    EXPECT_EQ(parseIsoDateTime(expires)->millis() - tenUtc, 168 * 3'600'000LL);
}

TEST(PollSheet, PasteFillsEmptyFieldsThenAddsUpToFive)
{
    struct Case {
        QStringList before;
        QString clipboard;
        QStringList after;
        bool hint;
    };
    // First row: both kinds of line end split the text, the blank line and the second "x" go, " z
    // " is trimmed; two answers fill the empty fields and the third adds one. Second row: seven
    // lines stop at five fields. Third row: both lines are there already once trimmed, so nothing
    // changes and the hint appears, as it does for the empty clipboard in the last row.
    const std::vector<Case> cases{
        {{QString(), QString()},
         QStringLiteral("x\r\ny\n\nx\r\n z "),
         {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
         false},
        {{QString(), QString()},
         QStringLiteral("1\n2\n3\n4\n5\n6\n7"),
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")},
         false},
        {{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral(" a \nb\n\n"), {QStringLiteral("a"), QStringLiteral("b")}, true},
        {{QStringLiteral("a"), QString()}, QString(), {QStringLiteral("a"), QString()}, true},
    };
    for (const Case &c : cases) {
        PollSheetModel model;
        model.options = c.before;
        model.pasteOptions(c.clipboard);
        EXPECT_EQ(model.options, c.after) << c.clipboard.toStdString();
        EXPECT_EQ(model.error.has_value(), c.hint);
        if (c.hint) {
            EXPECT_EQ(*model.error, QStringLiteral("Скопируйте список с вариантами по одному на строку"));
        }
    }
}

TEST(ChecklistSheet, KeepsTheFilledItemsAndCountsCodePoints)
{
    ChecklistSheetModel model;
    model.items = {QStringLiteral("  "), QStringLiteral(" Хлеб "), QStringLiteral("\t")};
    const std::optional<Json> list = model.submit();
    ASSERT_TRUE(list);
    EXPECT_EQ(readTextList(*list, {"items"}), QStringList{QStringLiteral("Хлеб")});
    EXPECT_EQ((*list)["title"], "") << "an empty title is allowed";
    // The same model is used again: blank items leave nothing to send, so submit() gives no list
    // and sets the error.
    model.items = {QString(), QStringLiteral("   ")};
    EXPECT_FALSE(model.submit());
    EXPECT_EQ(model.error, QStringLiteral("Добавьте хотя бы один пункт"));

    const QString thumbs = QString::fromUtf8("👍🏽"); // two code points, four UTF-16 units
    EXPECT_EQ(checklistItemLength(thumbs), 2);
    EXPECT_EQ(checklistItemLength(QStringLiteral("  ")), 0);
    // 19 letters and 2 code points make 21, one over the limit of 20. The cut drops the skin tone
    // and leaves the thumb whole; a cut at 20 UTF-16 units would leave half a surrogate pair.
    EXPECT_EQ(limitCodePoints(QString(19, QLatin1Char('a')) + thumbs, 20), QString(19, QLatin1Char('a')) + QString::fromUtf8("👍"));
}

TEST(ChecklistSheet, TheAddButtonGoesAtFiftyAndCountersFollowTheText)
{
    QWidget root;
    auto *media = new MediaSettings(&root);
    media->setReducedMotion(true);
    auto *sheet = new CreateChecklistModal(&root);
    root.resize(400, 700);
    sheet->resize(400, 700);
    root.show();
    EXPECT_EQ(sheet->itemFields().size(), 1);
    EXPECT_EQ(root.findChild<QToolButton *>(QStringLiteral("checklist-remove-0")), nullptr) << "one item keeps its field";
    typeInto(sheet->itemFields()[0], QString::fromUtf8("👍🏽"));
    EXPECT_EQ(sheet->counters()[0]->text(), QStringLiteral("2/20"));
    // One field is there from the start, so counting from 1 gives 49 clicks and 50 fields.
    for (int i = 1; i < ChecklistSheetModel::kMaxItems; ++i)
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->itemFields().size(), 50);
    // isVisibleTo() asks whether the button is hidden within the sheet, whatever the state of the
    // window around it.
    EXPECT_FALSE(sheet->addButton()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->counters()[49]->text(), QStringLiteral("0/20"));
}

TEST(AttachMenu, EntriesFollowTheChat)
{
    const QStringList common{QStringLiteral("Файл"), QStringLiteral("Фото"), QStringLiteral("Видео"),
                             QStringLiteral("Снять на камеру"), QStringLiteral("Геопозиция")};
    // Labels are compared as a list, so the order of the entries is checked along with their
    // presence.
    const auto labels = [](const QList<AttachMenuEntry> &entries) {
        QStringList out;
        for (const AttachMenuEntry &entry : entries)
            out << entry.label;
        return out;
    };
    const QStringList base{QStringLiteral("file"), QStringLiteral("photo"), QStringLiteral("video"),
                           QStringLiteral("camera"), QStringLiteral("location")};
    // A checklist or a poll adds a sixth entry after the five common ones; with neither, the menu
    // stays at five.
    EXPECT_EQ(labels(chatAttachEntries(base + QStringList{QStringLiteral("checklist")})), common + QStringList{QStringLiteral("Список")});
    EXPECT_EQ(labels(chatAttachEntries(base + QStringList{QStringLiteral("poll")})), common + QStringList{QStringLiteral("Опрос")});
    const QList<AttachMenuEntry> five = chatAttachEntries(base);
    EXPECT_EQ(labels(five), common);
    EXPECT_TRUE(five[3].enabled) << "the camera opens its page";
}

namespace {

struct SheetScreen {
    // Declared before `root` because members are destroyed in reverse: the widgets under `root` go
    // first, and the clock the host was given is still alive while they do.
    FakeClock clock;
    QWidget root;
    OverlayHost *host;
    SheetScreen(int width, const QString &theme)
    {
        // The settings and the theme are put under `root` before the overlay host is made and
        // before anything is shown, so a sheet opened later finds them in place.
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(theme);
        host = new OverlayHost(&root, clock);
        root.resize(width, 820);
        root.show();
    }
    // Waits for a visible T under `root`, then moves the clock on by a second so that an opening
    // timed by it can run out. A timeout fails the expectation but does not stop the test, and the
    // result may then be null or hidden; callers check the pointer before using it.
    template <typename T>
    T *waitFor()
    {
        T *found = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            found = root.findChild<T *>();
            return found && found->isVisible();
        }));
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        return found;
    }
};

} // namespace

TEST(ToolSheets, PollSheetClosesWithItsMap)
{
    SheetScreen screen(400, QStringLiteral("light"));
    std::optional<Json> result;
    bool done = false;
    // The lambda object dies at the end of this statement while its coroutine is still waiting for
    // the sheet. Captures would die with it, so what the coroutine needs comes in as parameters,
    // which live in its frame. `result` and `done` are references and must outlive the coroutine's
    // last write.
    spawnDetached([](QWidget *context, std::optional<Json> &out, bool &finished) -> QCoro::Task<> {
        out = co_await showCreatePollModal(context, true, [] { return qint64(0); });
        finished = true;
    }(&screen.root, result, done));
    CreatePollModal *sheet = screen.waitFor<CreatePollModal>();
    ASSERT_TRUE(sheet);
    typeInto(sheet->questionField(), QStringLiteral("Пицца?"));
    // The clipboard has to be filled before the click, which pastes from it. Two lines go into the
    // two empty answer fields, so the second field holds "Нет".
    QGuiApplication::clipboard()->setText(QStringLiteral("Да\nНет"));
    QTest::mouseClick(screen.root.findChild<QPushButton *>(QStringLiteral("poll-paste")), Qt::LeftButton);
    EXPECT_EQ(sheet->optionFields()[1]->text(), QStringLiteral("Нет"));
    sheet->submit();
    // `done` is set after the awaited sheet has returned its map. Each round moves the clock by
    // 100 ms, so whatever the closing waits for on that clock comes due.
    ASSERT_TRUE(processEventsUntil([&] {
        screen.clock.advance(std::chrono::milliseconds(100));
        return done;
    }));
    ASSERT_TRUE(result);
    EXPECT_EQ(readTextList(*result, {"options"}), (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
}

// Both sheets with their errors, narrow and wide, light and dark.
TEST(ToolSheets, Screens)
{
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // Gives names such as "400_light", so the four rounds do not overwrite each other's
            // pictures.
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(theme);
            {
                // The inner blocks end each screen before the next is built, so the two sheets
                // never share a window.
                SheetScreen screen(width, theme);
                spawnDetached([](QWidget *context) -> QCoro::Task<> {
                    co_await showCreatePollModal(context, true, [] { return qint64(0); });
                }(&screen.root));
                CreatePollModal *sheet = screen.waitFor<CreatePollModal>();
                ASSERT_TRUE(sheet);
                typeInto(sheet->questionField(), QStringLiteral("Куда пойдём в субботу?"));
                // One answer out of the two required: the question passes and the error shown is
                // the one about the answers.
                typeInto(sheet->optionFields()[0], QStringLiteral("В кино"));
                sheet->submit();
                QCoreApplication::processEvents();
                EXPECT_EQ(screen.root.findChild<QLabel *>(QStringLiteral("poll-error"))->text(),
                          QStringLiteral("Добавьте минимум два варианта ответа"));
                saveScreenshot(&screen.root, QStringLiteral("poll_sheet_error_") + suffix);
            }
            {
                SheetScreen screen(width, theme);
                spawnDetached([](QWidget *context) -> QCoro::Task<> {
                    co_await showCreateChecklistModal(context);
                }(&screen.root));
                CreateChecklistModal *sheet = screen.waitFor<CreateChecklistModal>();
                ASSERT_TRUE(sheet);
                // Two blank items are still no item, so adding a field does not help and submit()
                // shows the error.
                QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
                sheet->submit();
                QCoreApplication::processEvents();
                EXPECT_EQ(screen.root.findChild<QLabel *>(QStringLiteral("checklist-error"))->text(),
                          QStringLiteral("Добавьте хотя бы один пункт"));
                saveScreenshot(&screen.root, QStringLiteral("checklist_sheet_error_") + suffix);
            }
        }
}

// The chat's attach menu for a private chat, a group and a bot, near the
// right edge above the composer, narrow and wide, light and dark.
TEST(ToolSheets, AttachMenuScreens)
{
    const QStringList base{QStringLiteral("file"), QStringLiteral("photo"), QStringLiteral("video"),
                           QStringLiteral("camera"), QStringLiteral("location")};
    const std::vector<std::pair<QString, QStringList>> chats{{QStringLiteral("private"), base + QStringList{QStringLiteral("checklist")}},
                                                             {QStringLiteral("group"), base + QStringList{QStringLiteral("poll")}},
                                                             {QStringLiteral("bot"), base}};
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
            for (const auto &[kind, choices] : chats) {
                SheetScreen screen(width, theme);
                // The choices are passed by value and so live in the coroutine's frame for as long
                // as the menu is open.
                spawnDetached([](QWidget *context, QStringList shown) -> QCoro::Task<> {
                    co_await showChatAttachMenu(context, chatAttachEntries(shown));
                }(&screen.root, choices));
                AttachMenu *menu = screen.waitFor<AttachMenu>();
                ASSERT_TRUE(menu);
                // One row for each choice: six for the private chat and the group, five for the
                // bot.
                EXPECT_EQ(menu->rows().size(), choices.size());
                // The menu's place is translated into the window's coordinates, since its own
                // position is relative to its parent.
                const QRect placed(menu->mapTo(&screen.root, QPoint(0, 0)), menu->size());
                EXPECT_TRUE(screen.root.rect().contains(placed)) << "the menu stays inside the window";
                // The window is 820 px high, so the limit is 820 − 80 + 16 = 756. QRect::bottom()
                // is the last row inside the rectangle, one less than top plus height.
                EXPECT_LE(placed.bottom(), screen.root.height() - 80 + 16) << "the menu stands above the composer";
                saveScreenshot(&screen.root, QStringLiteral("attach_menu_%1_%2_%3").arg(kind).arg(width).arg(theme));
            }
}
