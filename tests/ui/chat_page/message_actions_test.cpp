// A message's actions: where the popup stands, which entries a message
// offers, and the menu opened on the chat page by a right click.

#include "ui/chat_state/chat_screen_test_support.h"

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/media_settings.h"
#include "theme/quick_reaction_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/message_action_menu.h"
#include "ui/chat/message_action_popup.h"
#include "state/playback/voice_transcripts.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/message_text_layout.h"
#include "ui/chat/message_deletion.h"
#include "ui/chat/message_forwarding.h"
#include "ui/chat/message_reporting.h"
#include "state/sending/sending_state.h"
#include "ui/composer/attach_menu.h"
#include "ui/composer/forward_chat_picker.h"
#include "ui/composer/smart_message_input.h"
#include "utils/completion.h"
#include "ui/chat/message_row_facts.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/chat/message_row_gestures.h"
#include "ui/layout/overlay_host.h"
#include "models/message_markup.h"

#include <QtTest/QSignalSpy>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

// ---- placement ------------------------------------------------------------

TEST(MessageActionPopupPlacement, TheWidthFollowsTheTextScaleWithinTheWindow)
{
    // The base width is 268. It grows with the text scale (1.1 gives 294.8) but stops at 1.2 times
    // the base, so 1.5 gives 321.6, and a scale of 0.8 does not shrink it. A narrow window limits
    // it to the area, 12 less at each side: 280 leaves 256, 291 leaves 267, and 292 just holds
    // 268.
    struct Case {
        double window, scale, width;
    };
    for (const Case &c : {Case{1200, 1.0, 268}, Case{1200, 1.5, 321.6}, Case{1200, 0.8, 268}, Case{1200, 1.1, 294.8},
                          Case{280, 1.0, 256}, Case{292, 1.0, 268}, Case{291, 1.0, 267}}) {
        const QRectF area = messageActionPopupArea({c.window, 800}, {});
        // Compared with a tolerance because products such as 268 times 1.1 are not exact in
        // binary.
        EXPECT_NEAR(messageActionPopupWidth(c.window, area.width(), c.scale), c.width, 1e-9)
            << c.window << " at " << c.scale;
    }
}

TEST(MessageActionPopupPlacement, ThePopupStaysInsideTheAreaAgainstThePressPoint)
{
    const QSizeF area(800, 600);
    const QSizeF popup(268, 300);
    // Press and answer are both measured from the area's top left corner, not the window's. A
    // caller with window coordinates subtracts that corner first and adds it back to the answer.
    struct Case {
        QPointF press;
        bool mine;
        QPointF at;
        const char *why;
    };
    // Traced: another's message gives 200 - 24 = 176 and 300 - 96 = 204. An own one gives 200 -
    // 268 = -68, held at 0, and from a press at 300 it gives 32. At the right 790 - 24 = 766 is
    // held at 800 - 268 = 532; at the top 50 - 96 is held at 0; at the bottom 590 - 96 = 494 is
    // held at 600 - 300 = 300.
    for (const Case &c : {
             Case{{200, 300}, false, {176, 204}, "another's starts 24 left of the press, 96 above"},
             Case{{200, 300}, true, {0, 204}, "an own one ends at the press, held at the left edge"},
             Case{{300, 300}, true, {32, 204}, "an own one ends at the press"},
             Case{{790, 300}, false, {532, 204}, "near the right edge it ends at the area's right"},
             Case{{200, 50}, false, {176, 0}, "under 96 from the top it starts at the top"},
             Case{{200, 590}, false, {176, 300}, "near the bottom it rests on the bottom"},
         })
        EXPECT_EQ(messageActionPopupPosition(c.press, area, popup, c.mine), c.at) << c.why;
    // The area: 12 at the sides, the insets plus 8 above and below, the
    // keyboard taking the bottom's place when larger.
    EXPECT_EQ(messageActionPopupArea({400, 700}, {.top = 20, .bottom = 10, .keyboard = 200}),
              QRectF(12, 28, 376, 700 - 28 - 208));
}

// The arguments are the height available, then the natural heights of the preview and of the
// commands. The reactions have a fixed height, the preview has a limit of its own, and the
// commands take what is left.
TEST(MessageActionPopupPlacement, OnlyTheCommandsShrinkWhenThePopupDoesNotFit)
{
    // Enough room: everything at its natural height (the preview cut at 156).
    MessageActionPopupHeights roomy = messageActionPopupHeights(1000, 400, 300);
    EXPECT_EQ(roomy.reactions, 44);
    // Two limits hold for the preview and the smaller one wins. At 1000 the share of 0.22 would be
    // 220, so 156 applies; at 500 the share is 110 and applies instead.
    EXPECT_EQ(roomy.preview, 156);
    EXPECT_EQ(roomy.commands, 300);
    // Too short: the reactions and the preview keep theirs.
    MessageActionPopupHeights tight = messageActionPopupHeights(400, 60, 500);
    EXPECT_EQ(tight.reactions, 44);
    EXPECT_EQ(tight.preview, 60);
    // The 16 is the spacing around the parts. It leaves the commands 280 of the 500 they asked
    // for.
    EXPECT_EQ(tight.commands, 400 - 44 - 60 - 16);
    // The total counts the spacing too, so a popup that had to shrink fills the available height
    // exactly.
    EXPECT_EQ(tight.total(), 400);
    // The preview's limit is 0.22 of a small area.
    EXPECT_NEAR(messageActionPopupHeights(500, 400, 100).preview, 110, 1e-9);
}

// ---- the entries ----------------------------------------------------------

QStringList labels(const Json &message, bool own, const MessageActionContext &context)
{
    // Goes through the same two steps as the menu, facts from the message and entries from the
    // facts, and keeps the entries' order, so a test can compare the order as well as the
    // presence.
    QStringList out;
    for (const MessageActionEntry &entry : messageActionEntries(messageActionFacts(message, own, context)))
        out << entry.label;
    return out;
}

// The full list is compared, so an extra, missing or moved entry fails. Being pinned, the message
// offers "Открепить" where an unpinned one offers "Закрепить".
TEST(MessageActionEntries, AnOwnPinnedGroupTextGivesItsNineInOrder)
{
    const Json pinned{{"_id", "m1"}, {"type", "text"}, {"content", "привет"}, {"isPinned", true}};
    EXPECT_EQ(labels(pinned, true, {.chatType = QStringLiteral("group")}),
              (QStringList{"Ответить", "Переслать", "Скопировать", "Выделить текст", "Изменить", "Открепить",
                           "Перевести", "Удалить", "Выбрать"}));
    const std::vector<MessageActionEntry> entries =
        messageActionEntries(messageActionFacts(pinned, true, {.chatType = QStringLiteral("group")}));
    // Checked in both directions: the delete entry must be marked destructive and no other entry
    // may be.
    for (const MessageActionEntry &entry : entries)
        EXPECT_EQ(entry.destructive, entry.kind == MessageActionKind::deleteMessage) << entry.label.toStdString();
}

TEST(MessageActionEntries, TheConditionsOfTheEntriesFollowTheMessageAndTheChat)
{
    const Json other{{"_id", "m2"}, {"type", "text"}, {"content", "текст"}};
    const QStringList plain = labels(other, false, {.chatType = QStringLiteral("group")});
    EXPECT_TRUE(plain.contains("Удалить у меня"));
    EXPECT_TRUE(plain.contains("Пожаловаться"));
    // The same message of another member changes from "Удалить у меня" to "Удалить" once the user
    // manages the chat; nothing else in the context differs.
    EXPECT_TRUE(labels(other, false, {.chatType = QStringLiteral("group"), .managesChat = true}).contains("Удалить"));
    // Without an id: no video reaction, regenerate, report or delete.
    const Json noId{{"type", "text"}, {"content", "текст"}};
    EXPECT_EQ(labels(noId, false, {.chatType = QStringLiteral("private")}),
              (QStringList{"Ответить", "Переслать", "Скопировать", "Выделить текст", "Закрепить", "Перевести",
                           "Выбрать"}));
    // Compared as the first entry, so it must lead the list. The message has an id here, which the
    // one above lacked.
    EXPECT_EQ(labels(other, false, {.chatType = QStringLiteral("private")}).first(), "Видео реакция");
    // A voice note still uploading under its temporary id can be cancelled;
    // a photo in the same state cannot.
    const Json voice{{"_id", "temp_file_1"}, {"type", "voice"}, {"fileUrl", "x"}};
    const Json photo{{"_id", "temp_file_2"}, {"type", "image"}, {"fileUrl", "x"}};
    // Shared by the voice note and the photo, so the difference between the two comes from the
    // message's type.
    const MessageActionContext uploading{.chatType = QStringLiteral("group"),
                                         .uploadStatus = QStringLiteral("uploading")};
    EXPECT_TRUE(labels(voice, true, uploading).contains("Отменить отправку"));
    EXPECT_FALSE(labels(photo, true, uploading).contains("Отменить отправку"));
    EXPECT_TRUE(labels(photo, true, uploading).contains("Сохранить в галерею"));
    // The same voice note, still under its temporary id, loses the entry once the upload status is
    // "done": the id alone is not enough to offer a cancellation.
    EXPECT_FALSE(labels(voice, true, {.chatType = QStringLiteral("group"), .uploadStatus = QStringLiteral("done")})
                     .contains("Отменить отправку"));
    // A self-destructing post: no translation and no reading mode.
    const Json timed{{"_id", "m3"}, {"type", "text"}, {"content", "текст"}, {"selfDestructDuration", 5}};
    const MessageActionContext channel{.chatType = QStringLiteral("channel"), .readingModeOption = true};
    // The untimed message in the same channel does offer the reading mode, which shows that the
    // timer removes it from `timed` and not the chat or the option.
    EXPECT_TRUE(labels(other, false, channel).contains("Режим чтения"));
    EXPECT_FALSE(labels(timed, false, channel).contains("Режим чтения"));
    EXPECT_FALSE(labels(timed, false, channel).contains("Перевести"));
    EXPECT_TRUE(labels(other, false, {.chatType = QStringLiteral("velmina_ai")}).contains("Перегенерировать"));
}

// "Расшифровать": a sent voice message that can still be heard; not one on
// its way, nor an expired or timed one, nor another kind.
TEST(MessageActionEntries, OnlyASentVoiceMessageThatCanBeHeardOffersItsTranscription)
{
    // One row per reason to offer or refuse. "p2p_audio" counts as a voice message too, while v5,
    // with the very same file address as v1, is refused for its type: the file's name does not
    // decide.
    const struct {
        Json message;
        bool offered;
    } cases[] = {
        {{{"_id", "v1"}, {"type", "voice"}, {"fileUrl", "/uploads/v.m4a"}}, true},
        {{{"_id", "v2"}, {"type", "p2p_audio"}, {"fileUrl", "/uploads/v.m4a"}}, true},
        {{{"_id", "temp_file_1"}, {"type", "voice"}}, false},
        {{{"_id", "v3"}, {"type", "voice"}, {"isExpired", true}}, false},
        {{{"_id", "v4"}, {"type", "voice"}, {"selfDestructAt", "2030-01-01T00:00:00Z"}}, false},
        {{{"_id", "v5"}, {"type", "file"}, {"fileUrl", "/uploads/v.m4a"}}, false},
    };
    // The message's JSON is printed on failure, as the rows have no names of their own.
    for (const auto &c : cases)
        EXPECT_EQ(labels(c.message, false, {.chatType = QStringLiteral("private")}).contains("Расшифровать"), c.offered)
            << c.message.dump();
}

TEST(MessageActionEntries, OwnReactionsAreReadFromIdsAndUserMaps)
{
    // The four shapes a reaction can arrive in: users as plain ids, users as maps with an "_id",
    // users without the one asked about, and a bare count. The last names nobody, so it can never
    // be counted as the user's own.
    const Json message{{"reactions", Json::array({Json{{"emoji", "🔥"}, {"users", Json::array({"u1", "u2"})}},
                                                  Json{{"emoji", "👍"}, {"users", Json::array({Json{{"_id", "u1"}}})}},
                                                  Json{{"emoji", "😂"}, {"users", Json::array({"u3"})}},
                                                  Json{{"emoji", "🎉"}, {"count", 4}}})}};
    EXPECT_EQ(ownReactionEmojis(message, "u1"), (QSet<QString>{"🔥", "👍"}));
    // With no user signed in there is an empty id, which must match no reaction.
    EXPECT_TRUE(ownReactionEmojis(message, "").isEmpty());
}

// ---- the menu on the page -------------------------------------------------

class MessageActionMenuTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves just the function it stands in. This macro carries the base's
        // failure over, so the widgets are not built on a fixture that did not come up.
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
        // The settings, the themes and the overlay host are children of this widget and are made
        // before a page is opened under it.
        root = std::make_unique<QWidget>();
        auto *media = new MediaSettings(root.get());
        media->setReducedMotion(true);
        themes = new ThemeController(root.get());
        overlays = new OverlayHost(root.get(), clock);
    }
    // The page works on the fixture's state, so the widgets are destroyed while that state still
    // exists, before the base tears it down. Deleting `root` deletes the page with it, hence the
    // pointer is cleared first.
    void TearDown() override
    {
        page = nullptr;
        root.reset();
        ChatScreenTest::TearDown();
    }
    // `pages`: the page of that factory's wiring; none: the state's defaults.
    void openPage(int width = 400, const QString &theme = QStringLiteral("light"), const QString &chatId = kServerChat,
                  const ChatPageFactory *pages = nullptr)
    {
        themes->setThemeKey(theme);
        // A widget keeps the layout it already has and refuses a second one. A test that opens
        // several pages in turn must therefore delete the page and this layout before the next
        // call.
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        const ChatSelection selection{.chatId = chatId, .title = QStringLiteral("Борис")};
        page = pages ? pages->build(selection, true, [] {})
                     : new ChatDetailScreen(*state, selection, true, [] {}, nullptr, &chatOptions);
        column->addWidget(page);
        root->resize(width, 700);
        root->show();
        // Returns once the first load of the history has ended. The bubbles may still lack their
        // rows then, so tests wait for a row or use shownRow() before they read one.
        ASSERT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
    }
    // The message's row once the page's bubbles hold it: the rows reach
    // them on a later turn than the page's load ends.
    const BubbleRow *shownRow(const QString &id)
    {
        const BubbleRow *row = nullptr;
        processEventsUntil([&] {
            row = page->bubbles().rowOfMessage(id);
            return row && row->inputs.message;
        });
        // The wait may have run out, so the row is checked again. Null means the message never
        // appeared, and callers assert on it; a returned row belongs to the page's bubbles.
        return row && row->inputs.message ? row : nullptr;
    }
    MessagePtr store(Json map)
    {
        // The time comes from the fake clock and replaces one given in the map, so a stored
        // message is dated by the same clock the page runs on.
        map["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros())).toStdString();
        MessagePtr m = message(map);
        chats().storeMessage(m);
        // The message goes straight into the local state with no request to the server. The
        // notification after it tells the page that there is something new to show.
        state->notifyChanged();
        return m;
    }
    QPoint bubbleCentre(const QString &key)
    {
        // Takes a row key and returns a point in the list viewport's coordinates. The row has to
        // be listed first, as its place is looked up by index.
        EXPECT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(key).has_value(); })) << key.toStdString();
        // Brings the row rectangles up to date before they are read; a list that has just gained a
        // row may not have placed it yet.
        page->list()->layoutNow();
        // After a failed wait there is no index. Row 0 stands in for it, so the helper does not
        // read an empty optional.
        const int index = page->list()->rowIndexOf(key).value_or(0);
        const auto layout = page->bubbles().layoutAt(index, page->list()->rows()[std::size_t(index)],
                                                    page->list()->viewport()->width());
        // The bubble is laid out relative to its row, so the row's corner is added: a row at (0,
        // 500) with the bubble's centre at (120, 20) gives (120, 520).
        return (page->list()->rowRect(index).topLeft() + layout->bubble.center()).toPoint();
    }
    void rightClick(const QString &key)
    {
        QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, bubbleCentre(key));
        QCoreApplication::processEvents();
    }
    MessageActionPopup *popup() const
    {
        // Looks at the top layer alone. Null therefore means that no layer is open or that
        // something else, such as a sheet, lies on top.
        OverlayLayer *top = overlays->topLayer();
        return top ? qobject_cast<MessageActionPopup *>(top->content()) : nullptr;
    }
    MessageActionItem *item(const QString &label) const
    {
        // Reads the popup without a check, so callers assert popup() first. A label that is not
        // offered is reported as a failure and gives null.
        for (MessageActionItem *row : popup()->items())
            if (row->label() == label)
                return row;
        ADD_FAILURE() << "no entry " << label.toStdString();
        return nullptr;
    }
    void tap(QWidget *widget, QPoint at = {})
    {
        // A null point stands for the widget's centre. QPoint(0, 0) counts as null too, so the
        // exact corner cannot be asked for.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }
    void settle()
    {
        // Waits until the menu no longer counts as open, which it still does while its layer
        // closes. Tests call this before they look at what a chosen entry did.
        ASSERT_TRUE(processEventsUntil([&] { return !page->actionMenu().isOpen(); }));
    }

    std::unique_ptr<QWidget> root;
    // These three are owned by `root`; the fixture keeps plain pointers to reach them.
    ThemeController *themes = nullptr;
    OverlayHost *overlays = nullptr;
    ChatDetailScreen *page = nullptr;
};

TEST_F(MessageActionMenuTest, ARightClickOpensThePopupWithAnInertPreviewAndOneMenuAtATime)
{
    const QStringList posted = post(2);
    openPage();
    rightClick(posted.last());
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(page->actionMenu().isOpen());
    // The preview is the row's own bubble and takes no input.
    ASSERT_NE(popup()->preview()->layout(), nullptr);
    // The id is compared, so a preview built from the neighbouring message would be noticed.
    EXPECT_EQ(popup()->preview()->layout()->facts.messageId, posted.last());
    EXPECT_TRUE(popup()->preview()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(popup()->width(), 268);
    // The popup's area in a window of 400 by 700: 12 free at each side leaves 376, and 8 above and
    // below leaves 684.
    EXPECT_TRUE(QRect(QPoint(12, 8), QSize(376, 700 - 16)).contains(popup()->geometry()));
    saveScreenshot(root.get(), QStringLiteral("message_action_popup_400_light"));

    // While it is open (and while it closes) no second one opens.
    const QList<OverlayLayer *> before = overlays->layers();
    page->messageActionsRequested(posted.first(), QPoint(100, 100));
    QCoreApplication::processEvents();
    // The layers themselves are compared and not their number, so a popup replaced by another one
    // would fail as well.
    EXPECT_EQ(overlays->layers(), before);
    overlays->topLayer()->close();
    // Asked while the first popup is still closing. After settle() there is no popup and no layer,
    // so the request was dropped and not kept for later.
    page->messageActionsRequested(posted.first(), QPoint(100, 100));
    QCoreApplication::processEvents();
    settle();
    EXPECT_EQ(popup(), nullptr);
    EXPECT_TRUE(overlays->layers().isEmpty());
}

TEST_F(MessageActionMenuTest, ASystemRowOpensNoMenu)
{
    openPage();
    const MessagePtr notice = store(Json{{"_id", "6650a1f0c0ffee00000b0031"},
                                          {"chatId", kServerChat.toStdString()},
                                          {"sender", userMap(kBoris)},
                                          {"type", "system"},
                                          {"content", "sys_join"}});
    // The row must be there before the menu is asked for, or the missing menu could be explained
    // by a missing row.
    ASSERT_TRUE(processEventsUntil([&] { return page->bubbles().rowOfMessage(notice->id) != nullptr; }));
    // Calls the menu itself and not a click, so the refusal is shown to come from the menu
    // whatever a click on such a row does.
    spawnDetached(page->actionMenu().show(notice->id, QPoint(50, 50)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->actionMenu().isOpen());
    EXPECT_TRUE(overlays->layers().isEmpty());
}

TEST_F(MessageActionMenuTest, OneActionPerMenuAndCopyPutsPlainText)
{
    openPage();
    const MessagePtr own = store(Json{{"_id", "6650a1f0c0ffee00000b0032"},
                                       {"chatId", kServerChat.toStdString()},
                                       {"sender", userMap(kAnna)},
                                       {"type", "text"},
                                       {"content", "**жирный** и ||скрытый||"}});
    rightClick(own->id);
    ASSERT_NE(popup(), nullptr);
    // A known text on the clipboard: if it is still there after the second tap, the copy did not
    // run.
    QGuiApplication::clipboard()->setText(QStringLiteral("было"));
    // The first tap closes the menu and runs; the second in the same menu
    // does nothing.
    MessageActionItem *reply = item(QStringLiteral("Ответить"));
    // Both entries are looked up before the first tap, since item() searches the open popup and
    // the tap on "Ответить" closes it.
    MessageActionItem *copy = item(QStringLiteral("Скопировать"));
    tap(reply);
    tap(copy);
    settle();
    ASSERT_TRUE(page->screenState().replyTo().has_value());
    // The reply is set to this message, so the first tap did its work although a second followed
    // at once.
    EXPECT_EQ(readText(*page->screenState().replyTo(), {"_id"}), own->id);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("было"));

    // A new menu takes an action again; the limit of one belongs to the menu and not to the page.
    rightClick(own->id);
    ASSERT_NE(popup(), nullptr);
    tap(item(QStringLiteral("Скопировать")));
    settle();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), MessageMarkup::plainText(*own->content));
    // The line above runs the same conversion on both sides and would still agree if it left the
    // markup in. This check, on the result itself, would not.
    EXPECT_FALSE(copied->text().contains(QStringLiteral("**")));
    // Formatted text on the clipboard would bring the bold back when pasted into an editor that
    // accepts it.
    EXPECT_FALSE(copied->hasHtml());
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Скопировано"));
}

TEST_F(MessageActionMenuTest, ReplacingAnOwnPhotosMediaOpensThePickerForPictures)
{
    openPage();
    const MessagePtr own = store(Json{{"_id", "6650a1f0c0ffee00000b0033"},
                                       {"chatId", kServerChat.toStdString()},
                                       {"sender", userMap(kAnna)},
                                       {"type", "image"},
                                       {"fileUrl", "/uploads/photo.jpg"},
                                       {"content", ""}});
    rightClick(own->id);
    ASSERT_NE(popup(), nullptr);
    tap(item(QStringLiteral("Поменять медиа")));
    // A guarded pointer turns null when the dialog is deleted, which the last wait uses to see
    // that a rejected picker does not stay behind.
    QPointer<QFileDialog> picker;
    ASSERT_TRUE(processEventsUntil([&] {
        picker = page->window()->findChild<QFileDialog *>(QStringLiteral("file-picker"));
        return picker && picker->isVisible();
    })) << "no picker opened";
    // The filters are joined into one text, so the pattern may stand in any of them.
    EXPECT_TRUE(picker->nameFilters().join(QString()).contains(QStringLiteral("*.png"))) << "a photo is replaced by a picture";
    picker->reject();
    EXPECT_TRUE(processEventsUntil([&] { return !picker; }));
}

TEST_F(MessageActionMenuTest, AnActionAfterAnAccountChangeDoesNothing)
{
    const QStringList posted = post(1);
    openPage();
    rightClick(posted.last());
    ASSERT_NE(popup(), nullptr);
    // Another user is signed in while the menu is up: its actions only close it.
    signIn(kBoris, tokensFor(kBoris));
    // The popup outlives the change of account. The tap below therefore reaches a live entry, and
    // what is checked is the action's own refusal.
    ASSERT_NE(popup(), nullptr);
    tap(item(QStringLiteral("Выбрать")));
    settle();
    EXPECT_FALSE(page->screenState().messageSelection().active());
}

TEST_F(MessageActionMenuTest, ChoosingSelectStartsSelectionWithThatMessage)
{
    const QStringList posted = post(2);
    openPage();
    rightClick(posted.first());
    ASSERT_NE(popup(), nullptr);
    tap(item(QStringLiteral("Выбрать")));
    settle();
    EXPECT_TRUE(page->screenState().messageSelection().active());
    // Two messages are posted and the older one is chosen, so a selection that took the newest, or
    // both, would fail.
    EXPECT_EQ(page->screenState().messageSelection().ids(), QSet<QString>{posted.first()});
}

TEST_F(MessageActionMenuTest, AQuickReactionTogglesTheUsersReactionAndTheCellShowsIt)
{
    const QStringList posted = post(1);
    openPage();
    const QString id = posted.last();
    // Reads the stored message and not the popup, so the checks below see what the toggle did to
    // the data.
    const auto ownReaction = [&] {
        const MessagePtr stored = state->messageStore().byId(id);
        return stored ? ownReactionEmojis(stored->toJson(), kAnna) : QSet<QString>();
    };
    // One whole round: open the menu, press the cell, wait for the close. A cell is found by the
    // emoji's place in the list of quick reactions, so the emoji must be one of them.
    const auto tapCell = [&](const QString &emoji) {
        rightClick(id);
        ASSERT_NE(popup(), nullptr);
        MessageActionReactions *bar = popup()->reactions();
        const int index = int(messageActionQuickReactions().indexOf(emoji));
        tap(bar, bar->cells()[std::size_t(index)].center().toPoint());
        settle();
    };
    QStringList bursts;
    QPoint burstAt;
    // The signal has a third argument, the size of the burst. Qt lets a receiver take fewer
    // arguments than the signal sends, so it is left out here.
    QObject::connect(page, &ChatDetailScreen::reactionBurstRequested, page, [&](const QString &emoji, QPoint at) {
        bursts << emoji;
        burstAt = at;
    });
    // Taken before the menu opens and in screen coordinates, as the signal reports them.
    // rightClick() presses this same bubble centre.
    const QPoint pressed = page->list()->viewport()->mapToGlobal(bubbleCentre(id));
    tapCell(QStringLiteral("🔥"));
    ASSERT_TRUE(processEventsUntil([&] { return ownReaction() == QSet<QString>{QStringLiteral("🔥")}; }));
    EXPECT_EQ(bursts, QStringList{"🔥"}) << "a new reaction bursts";
    EXPECT_EQ(burstAt, pressed) << "where the menu was opened";
    const std::vector<Json> sent = control.receivedBodies(QStringLiteral("POST /api/messages/:id/reactions"));
    ASSERT_EQ(sent.size(), 1u);
    // The whole body is compared: the request names the emoji and nothing else, with the message
    // given in the route.
    EXPECT_EQ(sent[0], (Json{{"emoji", "🔥"}}));

    // The next menu marks the user's reaction; choosing it again takes it off.
    ASSERT_TRUE(processEventsUntil([&] {
        // The bubble's row may take the reaction up later than the store does. Opening the menu
        // before that could show it without the mark.
        const BubbleRow *row = page->bubbles().rowOfMessage(id);
        return row && row->inputs.message && !ownReactionEmojis(row->inputs.message->toJson(), kAnna).isEmpty();
    }));
    rightClick(id);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->reactions()->selected(), QSet<QString>{QStringLiteral("🔥")});
    saveScreenshot(root.get(), QStringLiteral("message_action_popup_own_reaction_400"));
    // Closed without a choice, so this look at the menu sends nothing and the count at the end
    // stays at two.
    overlays->topLayer()->close();
    settle();
    tapCell(QStringLiteral("🔥"));
    ASSERT_TRUE(processEventsUntil([&] { return ownReaction().isEmpty(); }));
    EXPECT_EQ(bursts, QStringList{"🔥"}) << "taking it back plays nothing";
    // Setting and taking back go through the same route, which makes two requests in all.
    EXPECT_EQ(control.receivedBodies(QStringLiteral("POST /api/messages/:id/reactions")).size(), 2u);
}

TEST_F(MessageActionMenuTest, TheDoubleTapActionCopiesThePlainTextOrReplies)
{
    const QStringList posted = post(1);
    openPage();
    // A known text first, so that the copy is seen to have replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("было"));
    const BubbleRow *row = shownRow(posted.last());
    ASSERT_TRUE(row);
    const MessagePtr shown = row->inputs.message;
    page->doubleTapActionRequested(posted.last(), ChatDoubleTapAction::copy, QPoint());
    // This way of copying also trims the text, and its toast reads "Текст скопирован" where the
    // menu's reads "Скопировано".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), MessageMarkup::plainText(*shown->content).trimmed());
    // Without this, a message with no text would satisfy the comparison above.
    EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Текст скопирован"));
    page->doubleTapActionRequested(posted.last(), ChatDoubleTapAction::reply, QPoint());
    ASSERT_TRUE(page->screenState().replyTo().has_value());
    EXPECT_EQ(readText(*page->screenState().replyTo(), {"_id"}), posted.last());
}

// The double tap's quick reaction bursts larger than a menu's, and tells
// why the server refused it; the menu's own reactions stay silent.
TEST_F(MessageActionMenuTest, TheQuickReactionBurstsLargerAndTellsItsFailure)
{
    const QStringList posted = post(1);
    // Belongs to `root`, which deletes it, and stands before the page is opened.
    new QuickReactionSettings(state->preferences(), root.get());
    openPage();
    const BubbleRow *row = shownRow(posted.last());
    ASSERT_TRUE(row);
    std::vector<bool> expanded;
    // The full signal is received here, since its last argument, the larger burst, is what counts.
    QObject::connect(page, &ChatDetailScreen::reactionBurstRequested, page,
                     [&](const QString &, QPoint, bool large) { expanded.push_back(large); });
    // Makes the server refuse the reaction with a text of its own. The same text is expected in
    // the toast, so the reason is passed on and not replaced by a general one.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/messages/:id/reactions"},
                      {"status", 403},
                      {"body", Json{{"success", false}, {"error", "Реакции в этом чате выключены"}}}});
    page->doubleTapActionRequested(posted.last(), ChatDoubleTapAction::reaction, QPoint());
    // Checked straight after the call, before events have run: the burst does not wait for the
    // server's answer, and a later refusal comes after it.
    EXPECT_EQ(expanded, std::vector<bool>{true});
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; })) << "the failure was not told";
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Реакции в этом чате выключены"));
}

// ---- deleting with undo -----------------------------------------------------

class MessageDeletionTest : public MessageActionMenuTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MessageActionMenuTest::SetUp());
        // The option is kept per user, so it is set once the base's set-up has provided a
        // signed-in one.
        chatOptions.setChatOption(state->currentUserId(), ChatOption::undoDelete, true);
    }
    // The two deletions have routes of their own. Counting both lets a test say which one was sent
    // and that the other was not.
    int forMe() { return requestsTo(QStringLiteral("POST /api/messages/:id/delete-for-me")); }
    int forAll() { return requestsTo(QStringLiteral("DELETE /api/messages/:id")); }
    // The deletion's end: its record is cleared only after its request
    // (if any) has been answered.
    void deletionDone()
    {
        ASSERT_TRUE(processEventsUntil([&] { return !page->screenState().pendingDelete(); }));
    }
    // Asks the page's rows and not the store: a message waiting out its undo window is hidden from
    // the rows before anything is sent.
    bool listed(const QString &id) { return page->bubbles().rowOfMessage(id) != nullptr; }
    void deleteFromMenu(const QString &id, const QString &label)
    {
        // Uses the message id as the row's key in the list. The label must match the entry
        // exactly: "Удалить" and "Удалить у меня" are different entries.
        rightClick(id);
        ASSERT_NE(popup(), nullptr);
        tap(item(label));
        settle();
    }
    VelminaActionSheet *choiceSheet() const
    {
        // The sheet is searched for inside the top layer; null when no layer is open or the top
        // one holds no sheet.
        OverlayLayer *top = overlays->topLayer();
        return top ? top->findChild<VelminaActionSheet *>() : nullptr;
    }
    QStringList choiceLabels() const
    {
        QStringList out;
        // Gives the choices in the order shown. The sheet must be open, so tests check
        // choiceSheet() or wait for it first.
        for (QAbstractButton *row : choiceSheet()->rows())
            out << row->accessibleName();
        return out;
    }
};

TEST_F(MessageDeletionTest, ReturnWithinTheWindowSendsNothingAndTheMessageComesBack)
{
    const QStringList posted = post(2);
    openPage();
    ASSERT_TRUE(processEventsUntil([&] { return listed(posted.last()); }));
    deleteFromMenu(posted.last(), QStringLiteral("Удалить у меня"));
    ASSERT_TRUE(processEventsUntil([&] { return !listed(posted.last()); })) << "hidden while it waits";
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Сообщение удалено"));
    saveScreenshot(root.get(), QStringLiteral("message_deletion_undo_toast_400"));
    // "Вернуть", pressed where the toast shows it.
    SnackBar *toast = overlays->currentSnack();
    // The click goes to the toast itself, aimed at the middle of the rectangle it reports for its
    // action.
    QTest::mouseClick(toast, Qt::LeftButton, {}, toast->actionRect().center());
    ASSERT_TRUE(processEventsUntil([&] { return listed(posted.last()); }));
    // The window is run out even after the undo: a timer left behind would fire now and show up as
    // a request.
    clock.advance(MessageDeletion::kUndoWindow);
    QCoreApplication::processEvents();
    // Waits for the record to be cleared before counting; a count of zero taken earlier would
    // prove little.
    deletionDone();
    EXPECT_EQ(forMe(), 0);
    EXPECT_TRUE(listed(posted.last()));

    // Left to run out, the window ends in the deletion for the user alone.
    deleteFromMenu(posted.last(), QStringLiteral("Удалить у меня"));
    clock.advance(MessageDeletion::kUndoWindow);
    ASSERT_TRUE(processEventsUntil([&] { return forMe() == 1; }));
    EXPECT_EQ(forAll(), 0);
}

// Another chat opened within the window takes the page away: the deletion
// the person left to run still reaches the server, and its toast closes
// instead of standing at "0" with a "Вернуть" that undoes nothing.
TEST_F(MessageDeletionTest, ADeletionLeftToRunFinishesWhenItsPageHasGone)
{
    const QStringList posted = post(1);
    openPage();
    ASSERT_TRUE(processEventsUntil([&] { return listed(posted.last()); }));
    deleteFromMenu(posted.last(), QStringLiteral("Удалить у меня"));
    ASSERT_NE(overlays->currentSnack(), nullptr);
    // The page is destroyed inside the window. The toast lives in the overlay host under `root`
    // and survives it, so it has to be closed by something other than the page.
    delete page;
    page = nullptr;
    // With the page gone the time still has to lead to the request, so the pending deletion cannot
    // depend on the page being alive.
    clock.advance(MessageDeletion::kUndoWindow);
    EXPECT_TRUE(processEventsUntil([&] { return forMe() == 1; })) << "the deletion never reached the server";
    EXPECT_TRUE(processEventsUntil([&] { return overlays->currentSnack() == nullptr; })) << "the toast stayed";
    EXPECT_EQ(forAll(), 0);
}

TEST_F(MessageDeletionTest, ASecondDeletionDuringTheWindowIsRefused)
{
    const QStringList posted = post(2);
    openPage();
    ASSERT_TRUE(processEventsUntil([&] { return listed(posted.last()); }));
    deleteFromMenu(posted.last(), QStringLiteral("Удалить у меня"));
    // Goes through the menu just like the first, but the window of the first is still open.
    deleteFromMenu(posted.first(), QStringLiteral("Удалить у меня"));
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Дождитесь завершения удаления"));
    // The refused message was not hidden either: it never began to be deleted.
    EXPECT_TRUE(listed(posted.first()));
    clock.advance(MessageDeletion::kUndoWindow);
    ASSERT_TRUE(processEventsUntil([&] { return forMe() == 1; }));
    deletionDone();
    // Counted again after the record is cleared, so a second request arriving late would be
    // caught.
    EXPECT_EQ(forMe(), 1);
}

TEST_F(MessageDeletionTest, AnAccountSwitchDuringTheWindowDeletesNothing)
{
    const QStringList posted = post(1);
    openPage();
    ASSERT_TRUE(processEventsUntil([&] { return listed(posted.last()); }));
    deleteFromMenu(posted.last(), QStringLiteral("Удалить у меня"));
    // Shows that the window was really open when the account changed; otherwise the zero counts
    // below would mean nothing.
    EXPECT_TRUE(page->deletion().waiting());
    signIn(kBoris, tokensFor(kBoris));
    clock.advance(MessageDeletion::kUndoWindow);
    ASSERT_TRUE(processEventsUntil([&] { return !page->deletion().waiting(); }));
    deletionDone();
    // Neither route was used. A request sent now would have gone out under the new account for a
    // message the previous one chose.
    EXPECT_EQ(forMe(), 0);
    EXPECT_EQ(forAll(), 0);
    // The toast had said it was deleted: the person is told it was not.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; })) << "dropped without a word";
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Сообщение не удалено: аккаунт сменился"));
}

TEST_F(MessageDeletionTest, AnOwnMessageAndAManagersChoiceOfferEveryone)
{
    openPage();
    const MessagePtr own = store(Json{{"_id", "6650a1f0c0ffee00000b0041"},
                                       {"chatId", kServerChat.toStdString()},
                                       {"sender", userMap(kAnna)},
                                       {"type", "text"},
                                       {"content", "моё"}});
    ASSERT_TRUE(processEventsUntil([&] { return listed(own->id); }));
    // An own message has the entry "Удалить", which opens a sheet with the choice; the entry
    // "Удалить у меня" starts the deletion directly.
    deleteFromMenu(own->id, QStringLiteral("Удалить"));
    ASSERT_NE(choiceSheet(), nullptr);
    EXPECT_EQ(choiceLabels(), (QStringList{"Удалить у всех", "Удалить у меня"}));
    EXPECT_NE(choiceSheet()->cancelButton(), nullptr);
    saveScreenshot(root.get(), QStringLiteral("message_deletion_choice_400"));
    overlays->topLayer()->close();
    ASSERT_TRUE(processEventsUntil([&] { return overlays->layers().isEmpty(); }));
    // Closing the sheet counts as no answer, so no undo window was started.
    EXPECT_FALSE(page->deletion().waiting()) << "closed without a choice: nothing";

    // Another member's message in a chat the user manages asks the same.
    spawnDetached(page->deletion().deleteFromMenu(Json{{"_id", "m-other"}}, false, true));
    ASSERT_TRUE(processEventsUntil([&] { return choiceSheet() != nullptr; }));
    EXPECT_EQ(choiceLabels(), (QStringList{"Удалить у всех", "Удалить у меня"}));
    overlays->topLayer()->close();
    ASSERT_TRUE(processEventsUntil([&] { return overlays->layers().isEmpty(); }));
}

// The selection header's choice: everyone only for a selection all of the
// user's own, or in a chat the user manages.
TEST_F(MessageDeletionTest, ASelectionHoldingAnothersMessageGoesForEveryoneOnlyByTheChatsManager)
{
    const struct {
        QString chatId;
        bool withOthers;
        QStringList labels;
        const char *why;
    } cases[] = {
        {kServerChat, false, {"Удалить у всех", "Удалить у меня"}, "all the user's own"},
        {kServerChat, true, {"Удалить у меня"}, "Boris's among them"},
        {kTeamChat, true, {"Удалить у всех", "Удалить у меня"}, "Boris's in the group the user owns"},
    };
    // Boris's messages are on the server before either chat first loads.
    const QHash<QString, QString> borisIn{{kServerChat, post(1, kServerChat).last()},
                                          {kTeamChat, post(1, kTeamChat).last()}};
    // Gives each pass its own id, ending in 0050, 0051 and 0052, so that a message of an earlier
    // pass is not taken for the new one.
    int n = 0;
    for (const auto &c : cases) {
        const QStringList others{borisIn.value(c.chatId)};
        openPage(400, QStringLiteral("light"), c.chatId);
        Json map{{"_id", QStringLiteral("6650a1f0c0ffee00000b005%1").arg(n++).toStdString()},
                 {"chatId", c.chatId.toStdString()},
                 {"sender", userMap(kAnna)},
                 {"type", "text"},
                 {"content", "моё"}};
        const MessagePtr own = store(map);
        // Both rows must be listed before the selection is set, as the choice depends on who sent
        // the selected messages.
        ASSERT_TRUE(processEventsUntil([&] { return listed(own->id) && listed(others.last()); })) << c.why;
        QSet<QString> chosen{own->id};
        if (c.withOthers)
            chosen.insert(others.last());
        // Sets the selection directly, without the menu, so each case holds exactly the messages
        // it names.
        page->screenState().messageSelection().set(true, chosen);
        spawnDetached(page->deletion().deleteSelectedWithChoice());
        ASSERT_TRUE(processEventsUntil([&] { return choiceSheet() != nullptr; })) << c.why;
        EXPECT_EQ(choiceLabels(), c.labels) << c.why;
        overlays->topLayer()->close();
        ASSERT_TRUE(processEventsUntil([&] { return overlays->layers().isEmpty(); }));
        // The page goes first and the layout after it, which leaves `root` ready for the next
        // openPage().
        delete page;
        page = nullptr;
        delete root->layout();
    }
}

TEST_F(MessageDeletionTest, TheNotesChatNeverOffersEveryone)
{
    openPage(400, QStringLiteral("light"), QStringLiteral("local_notes"));
    // The message is passed as the user's own, which in another chat offers both choices. The
    // notes chat alone takes "Удалить у всех" away.
    spawnDetached(page->deletion().deleteFromMenu(Json{{"_id", "6650a1f0c0ffee00000b0043"}}, true, false));
    ASSERT_TRUE(processEventsUntil([&] { return choiceSheet() != nullptr; }));
    EXPECT_EQ(choiceLabels(), QStringList{"Удалить у меня"});
    overlays->topLayer()->close();
    ASSERT_TRUE(processEventsUntil([&] { return overlays->layers().isEmpty(); }));
}

TEST_F(MessageDeletionTest, ASheetLeftOpenAcrossAnAccountSwitchDeletesNothing)
{
    openPage();
    spawnDetached(page->deletion().deleteFromMenu(Json{{"_id", "6650a1f0c0ffee00000b0042"}}, true, false));
    ASSERT_TRUE(processEventsUntil([&] { return choiceSheet() != nullptr; }));
    signIn(kBoris, tokensFor(kBoris));
    // The first row is "Удалить у всех", as the message is passed as an own one, so the route to
    // watch is the one for everyone.
    tap(choiceSheet()->rows().first());
    ASSERT_TRUE(processEventsUntil([&] { return overlays->layers().isEmpty(); }));
    EXPECT_FALSE(page->deletion().waiting());
    // The time of an undo window passes as well: a deletion wrongly started by the tap would have
    // been sent by now, not just be waiting.
    clock.advance(MessageDeletion::kUndoWindow);
    QCoreApplication::processEvents();
    deletionDone();
    EXPECT_EQ(forAll(), 0);
}

// The press point is on the screen: a window away from the screen's corner
// still puts the popup by its message, inside the area at every edge.
TEST_F(MessageActionMenuTest, ThePopupStandsByItsMessageWhereverTheWindowIs)
{
    const QStringList posted = post(1);
    // With the window in the screen's corner, screen and window coordinates would be the same and
    // a mix-up of the two would go unseen.
    root->move(300, 160);
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{1200, "dark"}}) {
        openPage(width, QString::fromLatin1(theme));
        // The press point in the window's coordinates, taken before the menu opens.
        const QPoint press = page->list()->viewport()->mapTo(root.get(), bubbleCentre(posted.last()));
        rightClick(posted.last());
        ASSERT_NE(popup(), nullptr);
        const QRectF area = messageActionPopupArea(QSizeF(root->size()), {});
        // The placement works from the area's corner, so the corner is taken off the press and
        // added back to the answer. In a window 1200 wide the corner is (12, 8): a press at (212,
        // 308) becomes (200, 300), gives (176, 204) if the popup fits there, and puts it at (188,
        // 212).
        const QPointF at = area.topLeft() + messageActionPopupPosition(QPointF(press) - area.topLeft(), area.size(),
                                                                       QSizeF(popup()->size()), false);
        EXPECT_EQ(popup()->geometry().topLeft(), at.toPoint()) << width;
        overlays->topLayer()->close();
        settle();
        // Pressed at each edge, it stays inside: left, right, under 96 from
        // the top, and resting on the bottom.
        const std::pair<QPoint, const char *> edges[] = {{QPoint(14, 350), "left"},
                                                        {QPoint(width - 4, 350), "right"},
                                                        {QPoint(width / 2, 40), "top"},
                                                        {QPoint(width / 2, 696), "bottom"}};
        for (const auto &[point, name] : edges) {
            // The request takes a point on the screen, so the window's point is converted first.
            page->messageActionsRequested(posted.last(), root->mapToGlobal(point));
            ASSERT_TRUE(processEventsUntil([&] { return popup() != nullptr; }));
            const QRect shown = popup()->geometry();
            EXPECT_TRUE(area.toAlignedRect().contains(shown)) << name;
            if (QLatin1String(name) == QLatin1String("right")) {
                // QRect::right() is the last pixel inside, one less than left plus width, while
                // QRectF gives the edge itself. A popup at 120 and 268 wide reports 387 for an
                // edge at 388, hence the 1. The bottom is compared in the same way.
                EXPECT_EQ(shown.right() + 1, int(area.right())) << name;
            }
            if (QLatin1String(name) == QLatin1String("top")) {
                EXPECT_EQ(shown.top(), int(area.top())) << name;
            }
            if (QLatin1String(name) == QLatin1String("bottom")) {
                EXPECT_EQ(shown.bottom() + 1, int(area.bottom())) << name;
            }
            saveScreenshot(root.get(), QStringLiteral("message_action_popup_edge_%1_%2_%3").arg(name).arg(width).arg(theme));
            overlays->topLayer()->close();
            settle();
        }
        delete page;
        delete root->layout();
    }
}

// A wide own message is laid out again for the popup, so its preview is
// whole at its left edge and carries real icons, never stand-in squares.
TEST_F(MessageActionMenuTest, AWideOwnMessageShowsWholeInThePreview)
{
    openPage(1200);
    const MessagePtr stored =
        store(Json{{"_id", "6650a1f0c0ffee00000b0077"},
                   {"chatId", kServerChat.toStdString()},
                   {"sender", userMap(kAnna)},
                   {"type", "text"},
                   {"content", "Длинное собственное сообщение, которое в списке занимает почти всю ширину окна"}});
    // The list finds its rows by this key, which is asked for here and not assumed to equal the
    // id.
    rightClick(stableMessageKey(*stored));
    ASSERT_NE(popup(), nullptr);
    const QRectF bubble = popup()->preview()->bubbleRect();
    // The bubble has to lie between the preview's two edges. A bubble placed as in the wide list,
    // against its right side, would stick out of the narrow popup.
    EXPECT_GE(bubble.left(), 0);
    EXPECT_LE(bubble.right(), popup()->preview()->width());
    // Every entry of the open menu must name an icon that has artwork.
    for (const MessageActionEntry &entry : page->actionMenu().entries())
        EXPECT_TRUE(VelminaIcons::hasArtwork(entry.icon)) << entry.label.toStdString();
    EXPECT_TRUE(QFile::exists(VelminaIcons::picturePath(QStringLiteral("reaction_add"))));
    saveScreenshot(root.get(), QStringLiteral("message_action_popup_own_wide_1200"));
}

// ---- forwarding and reporting -------------------------------------------

MessagePtr picture(const QString &id, const QString &sender, const QString &group, int index, int minute)
{
    // Shared by all calls; parsing a message needs a clock, but the creation time is given in the
    // JSON.
    static const FakeClock clock;
    // The index orders a picture within its album and the minute orders it in time, so a test can
    // set the two apart. The minute is padded to two digits: 7 gives 10:07, as the date format
    // requires.
    return Message::fromJson(Json{{"_id", toStd(id)},
                                  {"type", "image"},
                                  {"fileUrl", "/uploads/p.png"},
                                  {"sender", Json{{"_id", toStd(sender)}}},
                                  {"createdAt", toStd(QStringLiteral("2026-03-01T10:%1:00Z").arg(minute, 2, 10, QLatin1Char('0')))},
                                  {"systemMeta", Json{{"mediaGroupId", toStd(group)}, {"mediaGroupIndex", index}}}},
                             clock);
}

QStringList idsOf(const std::vector<MessagePtr> &messages)
{
    // Keeps the order, so comparing two lists compares the sending order as well.
    QStringList out;
    for (const MessagePtr &m : messages)
        out << m->id;
    return out;
}

TEST(MessageForwardLists, AnAlbumGivesItsFirstTenAndASelectionItsOldestFirst)
{
    // Twelve pictures of one album, stored out of their order, and one of
    // another sender in the same group.
    std::vector<MessagePtr> loaded;
    // The index also serves as the minute, so within this album both orders agree, while the order
    // in the vector matches neither.
    for (const int index : {11, 3, 0, 7, 1, 10, 2, 9, 4, 8, 5, 6})
        loaded.push_back(picture(QStringLiteral("p%1").arg(index), QStringLiteral("u1"), QStringLiteral("g"), index, index));
    // Has the same group and the index 0, but another sender. If albums were told apart by the
    // group alone, it would turn up among the first ten.
    loaded.push_back(picture(QStringLiteral("x"), QStringLiteral("u2"), QStringLiteral("g"), 0, 30));
    // The message the menu was opened on is p11, the last of the twelve. The first ten are
    // forwarded all the same, so the pressed picture is not among them.
    EXPECT_EQ(idsOf(forwardedFromMenu(loaded[0], loaded)),
              (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}));
    // An empty group makes no album. The message is not in the loaded list either, and still comes
    // back as the one to forward.
    const MessagePtr alone = picture(QStringLiteral("solo"), QStringLiteral("u1"), QString(), 0, 40);
    EXPECT_EQ(idsOf(forwardedFromMenu(alone, loaded)), QStringList{"solo"});

    // Chosen in any order, sent by their creation time.
    const SelectionForward chosen = forwardedFromSelection({"p9", "p0", "x", "p4"}, loaded);
    EXPECT_FALSE(chosen.refusal);
    // The selection is ordered by time alone: x, sent at minute 30, comes last although its album
    // index is 0.
    EXPECT_EQ(idsOf(chosen.messages), (QStringList{"p0", "p4", "p9", "x"}));
    QSet<QString> eleven;
    // p0 to p10 are eleven messages, all of them loaded, so the refusal can be due to nothing but
    // their number.
    for (int i = 0; i < 11; ++i)
        eleven.insert(QStringLiteral("p%1").arg(i));
    EXPECT_EQ(forwardedFromSelection(eleven, loaded).refusal,
              QStringLiteral("Можно переслать не более 10 сообщений за раз"));
    // One message that is not loaded refuses the whole selection; p1 is not forwarded alone.
    EXPECT_EQ(forwardedFromSelection({"p1", "gone"}, loaded).refusal,
              QStringLiteral("Не удалось подготовить все выбранные сообщения"));
}

TEST_F(MessageActionMenuTest, ForwardingIntoTheSameChatMakesADraftAndSendsNothing)
{
    const QStringList posted = post(1);
    openPage();
    // Counted beforehand and compared at the end, so requests made earlier do not matter.
    const int sentBefore = requestsTo(QStringLiteral("POST /api/messages"));
    rightClick(posted.last());
    ASSERT_NE(popup(), nullptr);
    tap(item(QStringLiteral("Переслать")));
    ForwardChatPicker *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        picker = root->findChild<ForwardChatPicker *>();
        // The picker may be there before its chats are, so the wait is for the row that is about
        // to be pressed.
        return picker && picker->chatRow(kServerChat);
    }));
    EXPECT_EQ(picker->state().keptChats().front()->id, kServerChat) << "the chat the message is in comes first";
    tap(picker->chatRow(kServerChat));
    // The spaces around the comment are dropped on the way: "look" arrives in the composer.
    QTest::keyClicks(picker->commentField(), QStringLiteral("  look  "));
    saveScreenshot(root.get(), QStringLiteral("forward_picker_from_menu_400"));
    tap(picker->continueButton());
    ASSERT_TRUE(processEventsUntil([&] { return page->screenState().forwardSession(); }));
    ASSERT_EQ(page->screenState().forwardDraft().size(), 1u);
    // The draft holds the message itself, while the comment waits in the composer, so nothing
    // leaves until the person sends it.
    EXPECT_EQ(page->screenState().forwardDraft().front()->id, posted.last());
    EXPECT_EQ(page->screenState().composer().text(), QStringLiteral("look"));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), sentBefore);
}

TEST_F(MessageActionMenuTest, AForwardChosenAfterAnAccountSwitchDoesNothing)
{
    const QStringList posted = post(1);
    openPage();
    // The picker's answer, held back by the test: the forwarding stays suspended in `pick` until
    // this is completed, after the account has changed.
    auto picked = std::make_shared<Completion<std::optional<ForwardSelection>>>();
    // The callbacks for a toast and for opening a chat fail the test when called, so doing nothing
    // is checked for what the person would see too. The object must outlast the wait, because it
    // holds the picking callback and its captures.
    MessageForwarding forwarding(*state, page->screenState(), page,
                                 {.snack = [](const QString &) { ADD_FAILURE() << "no word after a switch"; },
                                  .pick = [picked](QString, int) -> QCoro::Task<std::optional<ForwardSelection>> {
                                      auto wait = picked->wait();
                                      co_return co_await std::move(wait);
                                  },
                                  .openChat = [](const QString &, const QString &, std::vector<MessagePtr>,
                                                 const QString &) { ADD_FAILURE() << "no page opens"; }});
    const BubbleRow *row = shownRow(posted.last());
    ASSERT_TRUE(row);
    spawnDetached(forwarding.forwardFromMenu(row->inputs.message));
    signIn(kBoris, tokensFor(kBoris));
    // The answer names the chat the page shows, which for an unchanged account makes a draft. The
    // absence of a session is therefore due to the switch.
    picked->complete(ForwardSelection{{kServerChat}, QStringLiteral("x")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->screenState().forwardSession());
}

TEST_F(MessageActionMenuTest, AReportSendsTheChosenReasonsKey)
{
    const QStringList posted = post(1);
    openPage();
    rightClick(posted.last());
    ASSERT_NE(popup(), nullptr);
    tap(item(QStringLiteral("Пожаловаться")));
    MessageReportSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        sheet = root->findChild<MessageReportSheet *>();
        return sheet && sheet->isVisible();
    }));
    ASSERT_EQ(sheet->rows().size(), 5);
    saveScreenshot(root.get(), QStringLiteral("message_report_sheet_400_light"));
    // The fourth row. The server is sent the short key "illegal" and not the label the person
    // reads.
    tap(sheet->rows()[3]); // "Запрещённый контент"
    ASSERT_TRUE(processEventsUntil(
        [&] { return !control.receivedBodies(QStringLiteral("POST /api/reports/messages")).empty(); }));
    const Json sent = control.receivedBodies(QStringLiteral("POST /api/reports/messages")).front();
    // The full body is compared, so nothing beyond the message's id and the reason may be sent.
    EXPECT_EQ(sent, (Json{{"messageId", toStd(posted.last())}, {"reason", "illegal"}}));
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Жалоба отправлена"));
}

TEST_F(MessageActionMenuTest, AReportSheetLeftOpenAcrossAnAccountSwitchSendsNothing)
{
    const QStringList posted = post(1);
    openPage(1200, QStringLiteral("dark"));
    spawnDetached(reportMessageFromMenu(page, *state, Json{{"_id", toStd(posted.last())}}, {}));
    MessageReportSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        sheet = root->findChild<MessageReportSheet *>();
        return sheet && sheet->isVisible();
    }));
    saveScreenshot(root.get(), QStringLiteral("message_report_sheet_1200_dark"));
    signIn(kBoris, tokensFor(kBoris));
    // The sheet still accepts the press and closes; the account is what must stop the report.
    tap(sheet->rows()[0]);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->layers().isEmpty(); }));
    // Gives a request that was started by mistake one more turn to go out before the empty list is
    // trusted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(control.receivedBodies(QStringLiteral("POST /api/reports/messages")).empty());
}

// A press on a reaction of the bubble's row toggles that one: a reaction
// the user has not given bursts from the row's middle first, the user's own
// goes without one.
TEST_F(MessageActionMenuTest, APressOnTheBubblesReactionTogglesItAndANewOneBursts)
{
    // One reaction from Boris and one from Anna, the signed-in user. Pressing the first is thus a
    // new reaction for her.
    const Json reactions =
        Json::array({Json{{"emoji", "👍"}, {"users", Json::array({Json{{"_id", kBoris.toStdString()}}})}},
                     Json{{"emoji", "🔥"}, {"users", Json::array({Json{{"_id", kAnna.toStdString()}}})}}});
    // Made on the server with its reactions already in place, so the page receives them with its
    // history. The id comes back in the answer, and an empty text would stand for a missing one.
    const QString id = readTextList(control.post(QStringLiteral("/__test/messages"),
                                                 Json{{"chatId", kServerChat.toStdString()},
                                                      {"senderId", kBoris.toStdString()},
                                                      {"count", 1},
                                                      {"fields", Json{{"reactions", reactions}}}}),
                                    {"ids"})
                           .value(0);
    openPage();
    ASSERT_TRUE(processEventsUntil([&] { return state->messageStore().byId(id) != nullptr; }));
    const MessagePtr stored = state->messageStore().byId(id);
    const QString key = stableMessageKey(*stored);
    ASSERT_TRUE(processEventsUntil([&] {
        const BubbleRow *row = page->bubbles().rowOfMessage(stored->id);
        // The store can know the message before the row shows its reactions, so both are waited
        // for in turn.
        return row && row->inputs.message && row->inputs.message->reactions;
    }));
    // Called for its effect: it waits for the row to be listed and lays the list out. The point is
    // not needed.
    bubbleCentre(key);
    // Works the place out afresh at each call, because a toggle can change the buttons and their
    // positions. The buttons are laid out relative to the row, so the row's corner is added.
    const auto reactionAt = [&](const QString &emoji) {
        const int index = page->list()->rowIndexOf(key).value_or(0);
        const auto layout = page->bubbles().layoutAt(index, page->list()->rows()[std::size_t(index)],
                                                    page->list()->viewport()->width());
        EXPECT_TRUE(layout && layout->reactions);
        for (const ReactionButtonLayout &button : layout->reactions->buttons)
            if (button.emoji == emoji)
                return (page->list()->rowRect(index).topLeft() + button.rect.center()).toPoint();
        ADD_FAILURE() << "no reaction " << emoji.toStdString();
        return QPoint();
    };
    QStringList bursts;
    QPoint burstAt;
    QObject::connect(page, &ChatDetailScreen::reactionBurstRequested, page, [&](const QString &emoji, QPoint at) {
        bursts << emoji;
        burstAt = at;
    });
    saveScreenshot(root.get(), QStringLiteral("reaction_row_on_page_400"));
    const auto rowCentre = [&] {
        const int index = page->list()->rowIndexOf(key).value_or(0);
        const auto layout = page->bubbles().layoutAt(index, page->list()->rows()[std::size_t(index)],
                                                    page->list()->viewport()->width());
        // In screen coordinates, as the signal reports its point.
        return page->list()->viewport()->mapToGlobal(
            (page->list()->rowRect(index).topLeft() + layout->reactions->rect.center()).toPoint());
    };
    // Taken before the press, while the row still has the shape the burst starts from.
    const QPoint middle = rowCentre();
    const auto sent = [&] { return control.receivedBodies(QStringLiteral("POST /api/messages/:id/reactions")); };
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, reactionAt(QStringLiteral("👍")));
    ASSERT_TRUE(processEventsUntil([&] { return sent().size() == 1; }));
    EXPECT_EQ(sent()[0], (Json{{"emoji", "👍"}}));
    EXPECT_EQ(bursts, QStringList{"👍"});
    EXPECT_EQ(burstAt, middle) << "from the middle of the row";

    // Now the user's own: the server moved the user's one reaction to it.
    ASSERT_TRUE(processEventsUntil([&] {
        const BubbleRow *row = page->bubbles().rowOfMessage(id);
        // The page decides by what the row holds. A second press before the row knows the reaction
        // as the user's own would count as a new one.
        return row && row->inputs.message && hasOwnReaction(row->inputs.message->toJson(), kAnna, QStringLiteral("👍"));
    }));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, reactionAt(QStringLiteral("👍")));
    ASSERT_TRUE(processEventsUntil([&] { return sent().size() == 2; }));
    EXPECT_EQ(bursts, QStringList{"👍"}) << "taking one's own back plays nothing";

    // Held, a reaction given by listed users asks who they are and
    // toggles nothing.
    ASSERT_TRUE(processEventsUntil([&] {
        const BubbleRow *row = page->bubbles().rowOfMessage(id);
        return row && row->inputs.message && !hasOwnReaction(row->inputs.message->toJson(), kAnna, QStringLiteral("👍"));
    }));
    QStringList asked;
    QObject::connect(page, &ChatDetailScreen::reactionUsersRequested, page,
                     [&](const QString &messageId, const QString &emoji) { asked << messageId + emoji; });
    // Counts requests for the message's actions, which a long press on the row would otherwise
    // raise.
    QSignalSpy actions(page, &ChatDetailScreen::messageActionsRequested);
    // Press and release use one fixed point, so the release cannot count as a move if the row is
    // laid out again in between.
    const QPoint held = reactionAt(QStringLiteral("👍"));
    QTest::mousePress(page->list()->viewport(), Qt::LeftButton, {}, held);
    ASSERT_TRUE(processEventsUntil([&] { return !asked.isEmpty(); }));
    // Held on past a row's own long press: the list stays the hold's one
    // answer, with no actions over it.
    clock.advance(MessageRowGestures::kLongPress);
    QTest::mouseRelease(page->list()->viewport(), Qt::LeftButton, {}, held);
    QCoreApplication::processEvents();
    // Asked once, for this message and this emoji: holding on longer does not repeat the question.
    EXPECT_EQ(asked, QStringList{id + QStringLiteral("👍")});
    // The release after a hold is not taken for a press, so no third toggle was sent.
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(actions.count(), 0) << "the row's actions opened over the list";
    EXPECT_FALSE(page->screenState().messageSelection().active());
}

TEST_F(MessageActionMenuTest, ThePopupInEveryLook)
{
    const QStringList posted = post(3);
    // Two looks and not four: narrow in light and wide in dark. Page and layout are deleted after
    // each, as openPage() requires.
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{1200, "dark"}}) {
        openPage(width, QString::fromLatin1(theme));
        rightClick(posted.last());
        ASSERT_NE(popup(), nullptr);
        saveScreenshot(root.get(), QStringLiteral("message_action_popup_%1_%2").arg(width).arg(theme));
        overlays->topLayer()->close();
        settle();
        delete page;
        delete root->layout();
    }
}

// A transcript kept for a voice message shows under its player as soon as
// it is stored; the menu's "Расшифровать" takes it away again (no sheet
// opens), and the bubble goes back to the player alone.
TEST_F(MessageActionMenuTest, AStoredTranscriptShowsUnderTheVoiceMessageAndTheMenuTakesItAway)
{
    // Declared before the factory and the page that use it, so it is destroyed after them.
    VoiceTranscripts transcripts;
    const ChatPageFactory pages({.state = *state, .options = &chatOptions, .transcripts = &transcripts});
    openPage(400, QStringLiteral("light"), kServerChat, &pages);
    const MessagePtr voice = store(Json{{"_id", "6650a1f0c0ffee00000b0071"},
                                         {"chatId", kServerChat.toStdString()},
                                         {"sender", userMap(kAnna)},
                                         {"type", "voice"},
                                         {"fileUrl", "/uploads/v.m4a"},
                                         {"duration", "0:07"}});
    // Lays the list out and fetches the layout anew at every call; null while the message has no
    // row. The shared pointer keeps a layout usable after the bubbles have replaced it.
    const auto layoutOf = [&]() -> std::shared_ptr<const BubbleRowLayout> {
        page->list()->layoutNow();
        const std::optional<int> index = page->list()->rowIndexOf(voice->id);
        if (!index)
            return nullptr;
        return page->bubbles().layoutAt(*index, page->list()->rows()[std::size_t(*index)],
                                        page->list()->viewport()->width());
    };
    ASSERT_TRUE(processEventsUntil([&] { return layoutOf() != nullptr; }));
    // The height without a transcript, kept to show first that the bubble grows and later that it
    // returns to the same size.
    const double plainHeight = layoutOf()->bubble.height();
    EXPECT_EQ(layoutOf()->transcript, nullptr);

    // Stored with spaces around it, which shownText() no longer has.
    transcripts.store(voice->id, QStringLiteral("  Буду через пять минут. "));
    ASSERT_TRUE(processEventsUntil([&] {
        const auto layout = layoutOf();
        return layout && layout->transcript;
    }));
    EXPECT_EQ(layoutOf()->transcript->shownText(), QStringLiteral("Буду через пять минут."));
    EXPECT_GT(layoutOf()->bubble.height(), plainHeight);
    saveScreenshot(root.get(), QStringLiteral("voice_transcript_page_400_light"));

    rightClick(voice->id);
    ASSERT_NE(popup(), nullptr);
    tap(item(QStringLiteral("Расшифровать")));
    settle();
    // The stored text itself is gone, not just hidden in the bubble.
    EXPECT_FALSE(transcripts.byMessage().contains(voice->id));
    ASSERT_TRUE(processEventsUntil([&] {
        const auto layout = layoutOf();
        return layout && !layout->transcript;
    }));
    EXPECT_DOUBLE_EQ(layoutOf()->bubble.height(), plainHeight);
    EXPECT_TRUE(overlays->layers().isEmpty()) << "taking a transcript away opens no sheet";
    // The page goes before its factory and the transcripts.
    delete page;
    page = nullptr;
}

// The chat page's dialogs that open with a text field, opened by clicks as
// a person opens them, take what is typed next with no click into them: the
// keys go to the window, which hands them to whatever holds its keyboard.
TEST_F(MessageActionMenuTest, EveryDialogWithATextFieldTakesTheTypingAsItOpens)
{
    // The socket is up: the security check is announced on it.
    signInConnectedWithList();
    const QStringList posted = post(1);
    openPage();
    root->activateWindow();
    // Qt gives the keyboard focus to a widget of the active window, so without this wait the focus
    // checks below would find nothing.
    ASSERT_TRUE(processEventsUntil([&] { return root->isActiveWindow(); }));
    ASSERT_TRUE(shownRow(posted.last()));
    // The entry of the page's attach menu with this label, pressed.
    const auto attach = [&](const QString &label) {
        tap(page->messageInput()->attachButton());
        AttachMenuRow *entry = nullptr;
        // Looks at visible menus alone: a menu from an earlier case that has been hidden but not
        // yet deleted would offer rows that no longer work.
        processEventsUntil([&] {
            for (AttachMenu *menu : root->findChildren<AttachMenu *>())
                for (AttachMenuRow *row : menu->isVisible() ? menu->rows() : QList<AttachMenuRow *>())
                    if (row->text() == label)
                        entry = row;
            return entry != nullptr;
        });
        if (entry)
            tap(entry);
        return entry != nullptr;
    };
    struct Case {
        const char *what;
        std::function<bool()> open;
    };
    // The cases share one window and run in this order. The last one replaces the page with
    // another chat's, so it has to stay behind those that press the posted message.
    const Case cases[] = {
        {"the search of a forward's chats",
         [&] {
             rightClick(posted.last());
             if (!popup())
                 return false;
             tap(item(QStringLiteral("Переслать")));
             return true;
         }},
        {"the search of a reaction's emoji",
         [&] {
             rightClick(posted.last());
             if (!popup())
                 return false;
             // The bar's last cell opens the picker.
             MessageActionReactions *bar = popup()->reactions();
             tap(bar, bar->cells().back().center().toPoint());
             return true;
         }},
        {"a checklist's title", [&] { return attach(QStringLiteral("Список")); }},
        {"the code of a security check asked after a send",
         [&] {
             control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "event"}});
             // The challenge has to reach the state before the message is sent; the send would
             // otherwise run ahead of it. It travels over the socket, hence the wait.
             if (!processEventsUntil([&] { return state->sending().captchaChallenge().has_value(); }))
                 return false;
             control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "send"}});
             QTest::keyClicks(page->composerField(), QStringLiteral("Hello"));
             // Sends as a person does, with Return in the composer, so the keyboard is in the
             // page's own field when the dialog opens.
             QTest::keyClick(page->composerField(), Qt::Key_Return);
             return true;
         }},
        {"a poll's question in a group",
         [&] {
             // The new page goes into the layout that is already there, so the layout is kept here
             // and just the page is deleted.
             delete page;
             page = new ChatDetailScreen(*state, ChatSelection{.chatId = kTeamChat, .title = QStringLiteral("Команда")},
                                         true, [] {}, nullptr, &chatOptions);
             root->layout()->addWidget(page);
             // The menu is pressed after the new page has loaded; a failed wait ends the case
             // before that.
             return processEventsUntil([&] { return page->isVisible() && !page->screenState().history().initialLoading(); })
                 && attach(QStringLiteral("Опрос"));
         }},
    };
    for (const Case &c : cases) {
        // Adds the case's name to every failure reported in this pass.
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.open()) << "nothing to open the dialog with";
        // The field the dialog opened with, once the dialog stands.
        ASSERT_TRUE(processEventsUntil([&] {
            OverlayLayer *layer = overlays->topLayer();
            // A layer still moving is not ready, and the message's own popup may be on top for a
            // while as it closes. Both are passed over until the dialog itself stands there.
            if (!layer || layer->isAnimating() || popup())
                return false;
            // Either kind of text field will do, as the dialogs differ in which one they use.
            for (QWidget *w : layer->findChildren<QWidget *>())
                if (w->isVisible() && (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)))
                    return true;
            return false;
        })) << "no dialog with a text field opened";
        QCoreApplication::processEvents();
        // Sent to the window and not to a widget: a key aimed at a field would arrive there
        // whatever held the focus, and would prove nothing.
        for (const QChar key : QStringLiteral("xyz"))
            QTest::keyClick(root->windowHandle(), key.toLatin1());
        QCoreApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        // Typing that stayed in the composer behind the dialog fails here, because its field is
        // not inside the top layer.
        ASSERT_TRUE(focus && overlays->topLayer() && overlays->topLayer()->isAncestorOf(focus))
            << "the keyboard is not in the dialog: " << (focus ? focus->metaObject()->className() : "nothing");
        const auto *line = qobject_cast<QLineEdit *>(focus);
        const auto *plain = qobject_cast<QPlainTextEdit *>(focus);
        const QString text = line ? line->text() : plain ? plain->toPlainText() : QString();
        // Looks for the typed letters within the text, so a field that opens with something
        // already in it passes too.
        EXPECT_TRUE(text.contains(QStringLiteral("xyz"))) << text.toStdString();
        // Closes all layers, one at a time from the top, and waits for each to leave. One left
        // open would be taken for the next case's dialog.
        while (OverlayLayer *layer = overlays->topLayer()) {
            layer->close();
            ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != layer; }));
        }
    }
}

} // namespace
} // namespace velmina::testing
