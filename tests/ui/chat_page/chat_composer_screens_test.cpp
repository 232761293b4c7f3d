// The chat page's composer screens: the long-text card and the security
// check sheet, typed into and pressed, in both themes at two widths.

#include "ui/chat_state/chat_screen_test_support.h"
#include "ui/chat_page/chat_page_window.h"

#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_draft_access.h"
#include "ui/chat/chat_empty_state.h"
#include "ui/chat/chat_restriction_states.h"
#include "ui/chat/long_text_card.h"
#include "ui/chat/security_check_sheet.h"
#include "ui/layout/overlay_host.h"
#include "ui/chat/chat_detail_screen.h"
#include "utils/safe_svg.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QUrlQuery>
#include <QtGui/QDropEvent>
#include "ui/composer/media_preview_screen.h"
#include "ui/layout/navigator.h"
#include "utils/async.h"
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include "ui/composer/attach_menu.h"
#include "ui/composer/composer_status_rows.h"
#include "ui/composer/composer_action_buttons.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "state/messages/messages_state.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

TEST(LongTextCardText, KilobytesAreRoundedUpAndAtLeastOne)
{
    struct Case {
        qint64 bytes;
        const char *expected;
    } cases[] = {{1000, "4 001 символов · 1 КБ"}, {1025, "4 001 символов · 2 КБ"}, {0, "4 001 символов · 1 КБ"}};
    // Grouped digits may be separated by a plain or a no-break space, so both sides are compared
    // without any spaces. 1000 bytes make 1 KB and 1025 already 2, because a begun kilobyte counts
    // as whole; 0 bytes still show 1.
    for (const Case &c : cases)
        EXPECT_EQ(longTextSizeText(4001, c.bytes).replace(QChar(0xA0), QLatin1Char(' ')).remove(QLatin1Char(' ')),
                  QString::fromUtf8(c.expected).remove(QLatin1Char(' ')))
            << c.bytes;
}

TEST(SafeSvg, ExternalReferencesAreRemovedAndTheRestKept)
{
    // Each case names pieces of text that must survive and pieces that must be gone. The elements
    // themselves mostly stay and only the reference is taken out, so "<image" is kept while its
    // "href" is not. A reference to an id within the same picture has to remain, as shapes and
    // fills depend on it.
    struct Case {
        const char *name;
        const char *svg;
        std::vector<const char *> kept;
        std::vector<const char *> gone;
    } cases[] = {
        {"a linked image", R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><image xlink:href="file:///etc/passwd" width="9"/><text>AB12</text></svg>)svg",
         {"AB12", "<image"}, {"passwd", "href"}},
        {"a plain href to a URL", R"svg(<svg xmlns="http://www.w3.org/2000/svg"><use href="https://x.test/a.svg#p"/></svg>)svg",
         {"<use"}, {"x.test"}},
        {"an internal reference stays", R"svg(<svg xmlns="http://www.w3.org/2000/svg"><defs><path id="p" d="M0 0"/></defs><use href="#p"/></svg>)svg",
         {"href=\"#p\""}, {}},
        {"url() outside and inside", R"svg(<svg xmlns="http://www.w3.org/2000/svg"><rect fill="url(http://x.test/f)"/><rect fill="url(#g)"/></svg>)svg",
         {"url(#g)"}, {"x.test"}},
        {"a style sheet that imports", R"svg(<svg xmlns="http://www.w3.org/2000/svg"><style>@import url(http://x.test/s.css);</style><text>C</text></svg>)svg",
         {"<text>C</text>"}, {"x.test", "@import"}},
        {"scripts and foreign objects with their content", R"svg(<svg xmlns="http://www.w3.org/2000/svg" onload="f()"><script>fetch('http://x.test')</script><foreignObject><p>hi</p></foreignObject></svg>)svg",
         {"<svg"}, {"x.test", "<p>", "onload"}},
        {"an external entity", R"svg(<!DOCTYPE svg [<!ENTITY e SYSTEM "file:///etc/hosts">]><svg xmlns="http://www.w3.org/2000/svg"><text>&e;</text></svg>)svg",
         {"<text"}, {"hosts", "ENTITY"}},
    };
    for (const Case &c : cases) {
        const QByteArray safe = svgWithoutExternalReferences(QString::fromUtf8(c.svg));
        // Without this check an empty result would pass every "gone" test below.
        ASSERT_FALSE(safe.isEmpty()) << c.name;
        for (const char *kept : c.kept)
            EXPECT_TRUE(safe.contains(kept)) << c.name << ": " << kept << " in " << safe.toStdString();
        for (const char *gone : c.gone)
            EXPECT_FALSE(safe.contains(gone)) << c.name << ": " << gone << " in " << safe.toStdString();
    }
    // Markup that does not parse gives an empty array instead of a half-read picture.
    EXPECT_TRUE(svgWithoutExternalReferences(QStringLiteral("<svg><unclosed>")).isEmpty());
}

// The page in a window with its theme and overlays, signed in with the
// socket up.
class ComposerScreensTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
    }
    void TearDown() override
    {
        // The window goes before the base class takes down the state, because the page in it still
        // uses that state.
        root.reset();
        ChatScreenTest::TearDown();
    }
    // `inNavigator`: the page on a navigator, as the window holds it, so the
    // pages it opens (the send preview) have somewhere to go.
    ChatDetailScreen &openPage(int width, const QString &theme, const QString &chatId = kServerChat,
                               std::function<void()> onClose = [] {}, bool inNavigator = false)
    {
        // The window runs on the test's clock, so its animations follow the time the test sets.
        ChatPageWindow window = makeChatPageWindow(theme, {width, 760}, clock);
        root = std::move(window.root);
        // Not owned: the overlays belong to the window and the pointer is valid only until root is
        // reset. The same holds for page.
        overlays = window.overlays;
        page = new ChatDetailScreen(*state, {.chatId = chatId, .title = QStringLiteral("Борис")}, true,
                                    std::move(onClose), nullptr, &chatOptions);
        if (inNavigator) {
            auto *navigator = new Navigator;
            root->layout()->addWidget(navigator);
            // The push gives back a task for the page's result. Nobody waits for it here, so it
            // runs detached.
            spawnDetached(withoutResult(navigator->push(page)));
        } else {
            root->layout()->addWidget(page);
        }
        root->show();
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and this function
        // has to return the page. After a failed wait the test goes on with a page whose history
        // is still loading.
        EXPECT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
        return *page;
    }
    void settle()
    {
        // Several rounds, since handling one event can post another, such as a new layout after a
        // change of text.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Looked up anew on each call and from the window's root, because the sheet stands in the
    // overlays and not inside the page. Null means that no sheet exists.
    SecurityCheckSheet *sheet() const { return root->findChild<SecurityCheckSheet *>(); }
    // Counts what the server has received since its last reset, so the tests compare it with a
    // count taken earlier and not with zero.
    int solveChecks() { return static_cast<int>(control.receivedEvents(QStringLiteral("solve_captcha")).size()); }

    std::unique_ptr<QWidget> root;
    ChatDetailScreen *page = nullptr;
    OverlayHost *overlays = nullptr;
};

TEST_F(ComposerScreensTest, TheLongTextCardShowsTheFileAndRemovesIt)
{
    for (const int width : {400, 900}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(theme).toStdString());
            auto &p = openPage(width, theme);
            QString text;
            // 120 lines of 36 characters, line break included, make 4320 characters. The number is
            // padded to three digits, which keeps the lines equally long.
            for (int line = 0; line < 120; ++line)
                text += QStringLiteral("Строка номер %1 длинного сообщения\n").arg(line, 3, 10, QLatin1Char('0'));
            p.composerField()->setFocus();
            p.composerField()->insertPlainText(text);
            // The inserted text ends with a line break, so this period stands on a line of its
            // own. That is why the file's name speaks of 121 lines and not 120.
            QTest::keyClick(p.composerField(), Qt::Key_Period);
            ASSERT_TRUE(processEventsUntil([&] { return p.longTextCard()->isVisible(); }));
            EXPECT_TRUE(p.composerField()->toPlainText().isEmpty());
            EXPECT_EQ(p.longTextCard()->nameLabel()->text(), QStringLiteral("Сообщение (121 строка).txt"));
            const auto &file = *p.screenState().pendingLongTextFile();
            // The label is compared with the same function fed from the pending file, so the card
            // and the file must agree on both the characters and the bytes.
            EXPECT_EQ(p.longTextCard()->sizeLabel()->text(), longTextSizeText(file.characterCount, file.byteLength));
            ASSERT_NE(overlays->currentSnack(), nullptr);
            EXPECT_TRUE(overlays->currentSnack()->text().startsWith(QStringLiteral("Текст превышает лимит")));
            // Taken away so that the picture shows the card without the notice over it.
            overlays->hideSnack();
            settle();
            saveScreenshot(root.get(), QStringLiteral("chat_long_text_card_%1_%2").arg(width).arg(theme));

            // The field stays usable beside the card. Removing the card afterwards must leave this
            // caption alone and must not bring the long text back into the field.
            QTest::keyClicks(p.composerField(), QStringLiteral("caption"));
            QTest::mouseClick(p.longTextCard()->removeButton(), Qt::LeftButton);
            EXPECT_FALSE(p.longTextCard()->isVisible());
            EXPECT_EQ(p.composerField()->toPlainText(), QStringLiteral("caption"));
            // The page is closed before the next round builds another on the same state; overlays
            // and page point to nothing from here on.
            root.reset();
        }
    }
}

TEST_F(ComposerScreensTest, TheSecurityCheckSheetTakesTheCodeRefusesAndAccepts)
{
    for (const int width : {400, 900}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(theme).toStdString());
            // A round ends with the refused "Hello" back in the field. A draft kept from it would
            // open with the next page and the typed text would be added to it.
            chat_drafts::set(*state, kServerChat, QString());
            auto &p = openPage(width, theme);
            // The image comes with the socket's announcement; the refusal of
            // the send that follows keeps it.
            control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "event"}});
            // The announcement has to arrive before the send is made; otherwise the refusal would
            // come first and the order the test is about would be lost.
            ASSERT_TRUE(processEventsUntil([&] { return state->sending().captchaChallenge().has_value(); }));
            control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "send"}});
            QTest::keyClicks(p.composerField(), QStringLiteral("Hello"));
            QTest::keyClick(p.composerField(), Qt::Key_Return);
            // The sheet is opened by the refused send, not by the announcement: the challenge was
            // known before, but only pressing Enter leads here.
            ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
            SecurityCheckSheet *s = sheet();
            EXPECT_TRUE(processEventsUntil([&] { return p.composerField()->toPlainText() == QStringLiteral("Hello"); }))
                << "the refused text is back";
            EXPECT_TRUE(s->imagePanel()->isVisible());
            settle();
            saveScreenshot(root.get(), QStringLiteral("chat_security_image_%1_%2").arg(width).arg(theme));

            // An empty code is refused here; nothing is checked.
            const int checks = solveChecks();
            // The field is still empty. The error text is expected at once, without waiting for a
            // server, because the refusal is made in the sheet itself.
            QTest::mouseClick(s->continueButton(), Qt::LeftButton);
            EXPECT_EQ(s->errorLabel()->text(), QStringLiteral("Введите код с изображения."));
            // Enter only leaves the field.
            QTest::keyClicks(s->codeField(), QStringLiteral("  abc  "));
            QTest::keyClick(s->codeField(), Qt::Key_Return);
            // Neither the empty code nor Enter in the field has reached the server. The typed "
            // abc  " stays in place for the press that follows.
            EXPECT_EQ(solveChecks(), checks);

            // While the check runs everything is disabled.
            control.post(QStringLiteral("/__test/socket/fault"),
                         Json{{"event", "solve_captcha"},
                              {"hold", true},
                              {"ack", Json::array({Json{{"success", false}, {"error", "Неверный код"}}})}});
            // The reply is now held back on the server, so the sheet stays in its waiting state
            // for as long as the checks below need. Without the hold the buttons could be enabled
            // again before they are looked at.
            QTest::mouseClick(s->continueButton(), Qt::LeftButton);
            ASSERT_TRUE(processEventsUntil([&] { return solveChecks() == checks + 1; }));
            EXPECT_FALSE(s->continueButton()->isEnabled());
            EXPECT_FALSE(s->codeField()->isEnabled());
            EXPECT_FALSE(s->closeButton()->isEnabled());
            // The last entry is the check just sent. The code was typed with two spaces on each
            // side and has to arrive without them.
            const Json sentCheck = control.receivedEvents(QStringLiteral("solve_captcha")).back();
            EXPECT_EQ(sentCheck["args"][0]["code"], "abc") << "trimmed";
            settle();
            saveScreenshot(root.get(), QStringLiteral("chat_security_submitting_%1_%2").arg(width).arg(theme));

            // Lets the prepared refusal through. The sheet stays open with the server's own words,
            // its controls come back, and the wrong code is cleared so that the next one can be
            // typed straight away.
            control.post(QStringLiteral("/__test/socket/release"), Json{{"event", "solve_captcha"}});
            ASSERT_TRUE(processEventsUntil([&] { return s->continueButton()->isEnabled(); }));
            EXPECT_EQ(s->errorLabel()->text(), QStringLiteral("Неверный код"));
            EXPECT_TRUE(s->codeField()->text().isEmpty());
            settle();
            saveScreenshot(root.get(), QStringLiteral("chat_security_error_%1_%2").arg(width).arg(theme));

            // An older notice is put up on purpose: the success notice must get past it and not be
            // lost because something is already shown.
            overlays->showSnack(QStringLiteral("прежнее уведомление"));
            // The right code is asked from the test server, which knows what it put in the image.
            const Json codes = control.get(QStringLiteral("/__test/codes?userId=") + kAnna);
            QTest::keyClicks(s->codeField(), readText(codes["codes"], {"captcha"}));
            QTest::mouseClick(s->continueButton(), Qt::LeftButton);
            // The sheet may already be destroyed or only hidden while it leaves; both count as
            // closed.
            ASSERT_TRUE(processEventsUntil([&] { return sheet() == nullptr || !sheet()->isVisible(); }));
            // Waits for the exact text, because the older notice may still be the current one for
            // a while.
            ASSERT_TRUE(processEventsUntil([&] {
                return overlays->currentSnack() &&
                       overlays->currentSnack()->text() ==
                           QStringLiteral("Проверка пройдена. Сообщение можно отправить снова.");
            }));
            EXPECT_FALSE(state->sending().captchaChallenge());
            root.reset();
            // Resets the test server, so the next theme and width do not start with what this
            // round set up.
            control.post(QStringLiteral("/__test/reset"));
        }
    }
}

// The sheet stands in the window's overlays: the page going away closes it
// and nothing is checked for a page that is gone.
TEST_F(ComposerScreensTest, TheSecurityCheckSheetClosesWithItsPage)
{
    // The text typed below must be the whole message, so the chat starts without a draft.
    chat_drafts::set(*state, kServerChat, QString());
    auto &p = openPage(400, QStringLiteral("light"));
    control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "send"}});
    QTest::keyClicks(p.composerField(), QStringLiteral("Hello"));
    QTest::keyClick(p.composerField(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    // A guarded pointer, because the sheet may be destroyed together with the page; a plain one
    // would then point to freed memory.
    QPointer<SecurityCheckSheet> s = sheet();
    QTest::keyClicks(s->codeField(), QStringLiteral("abc"));
    const int checks = solveChecks();
    // Only the page is deleted. The window and its overlays live on, so the sheet has to notice by
    // itself that its page is gone.
    delete page;
    page = nullptr;
    // A sheet that is still on its way out can be pressed. The press is made deliberately: it must
    // not send the code that was typed for the deleted page.
    if (s && s->isVisible())
        QTest::mouseClick(s->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return !s || !s->isVisible(); }));
    settle();
    // The events have been given time to run, so a check that was started wrongly would have had
    // the chance to show in the count.
    EXPECT_EQ(solveChecks(), checks);
    control.post(QStringLiteral("/__test/reset"));
}

// Replying, editing with Up and forwarding, on the page: the joined box,
// the save button and the forward banner, in both themes at two widths.
TEST_F(ComposerScreensTest, RepliesEditsAndForwardsOnThePage)
{
    const Json own = control.post(QStringLiteral("/__test/messages"),
                                  Json{{"chatId", kServerChat.toStdString()}, {"senderId", kAnna.toStdString()},
                                       {"count", 1}, {"content", "Созвонимся вечером"}});
    // Boris's message is posted after Anna's and is the newest. The Up key below must therefore
    // pass over it to reach her own. Its id is kept for the reply and for the forward.
    const QStringList peers = readTextList(control.post(QStringLiteral("/__test/messages"),
                                                        Json{{"chatId", kServerChat.toStdString()},
                                                             {"senderId", kBoris.toStdString()}, {"count", 1},
                                                             {"content", "Во сколько?"}}),
                                           {"ids"});
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(theme).toStdString());
            auto &p = openPage(width, theme);
            ASSERT_TRUE(processEventsUntil([&] { return p.list()->rows().size() >= 3; }));
            SmartMessageInput *input = p.messageInput();
            ASSERT_EQ(input->objectName(), QStringLiteral("smart_message_input"));

            // A reply: the box over the field, "Ваш ответ…".
            const MessagePtr peer = state->messageStore().byId(peers.front());
            ASSERT_TRUE(peer);
            // The reply is started on the page's state and not through a menu; the box and the
            // placeholder then have to follow from that state.
            p.screenState().startReply(peer->toJson());
            ASSERT_TRUE(processEventsUntil([&] { return input->contextBox()->isVisible(); }));
            EXPECT_EQ(input->contextBox()->objectName(), QStringLiteral("composer-joined-context"));
            EXPECT_EQ(p.composerField()->placeholderText(), QStringLiteral("Ваш ответ…"));
            settle();
            saveScreenshot(root.get(), QStringLiteral("chat_composer_reply_%1_%2").arg(width).arg(theme));
            QTest::mouseClick(input->findChild<QToolButton *>(QStringLiteral("composer-reply-cancel")), Qt::LeftButton);
            // The cancel button clears the reply in the state at once, so the field is free of it
            // when the Up key is tried next.
            EXPECT_FALSE(p.screenState().replyTo());

            // Up in the empty field edits the own message; the button saves.
            p.composerField()->setFocus();
            // Up edits only from an empty field with the keyboard on it; with text in the field
            // the key has to move the cursor.
            QTest::keyClick(p.composerField(), Qt::Key_Up);
            ASSERT_TRUE(p.screenState().editingMessage());
            ASSERT_TRUE(processEventsUntil([&] {
                // The test server adds a number to the text of the messages it makes, so the
                // posted "Созвонимся вечером" comes back with a 1 at its end.
                return p.composerField()->toPlainText() == QStringLiteral("Созвонимся вечером 1") &&
                       p.statusRows()->isVisible();
            }));
            // The same button serves for sending and for saving. The cast to its type gives access
            // to the editing state, and a null result would mean another button stands there.
            auto *save = qobject_cast<ComposerSendButton *>(p.sendButton());
            ASSERT_NE(save, nullptr);
            EXPECT_TRUE(save->editing());
            EXPECT_EQ(save->fillColor(), VelminaColors::of(save).accent);
            EXPECT_EQ(p.statusRows()->rows().front().title, QStringLiteral("Изменение сообщения"));
            settle();
            saveScreenshot(root.get(), QStringLiteral("chat_composer_editing_%1_%2").arg(width).arg(theme));
            // Leaves the editing mode before the forward begins, so that the row checked next is
            // not the one about the edited message.
            p.screenState().cancelEditing();

            // A forward draft: the banner, no attachments, the comment hint.
            p.screenState().openForwardDraft({peer, peer, peer});
            ASSERT_TRUE(processEventsUntil([&] {
                return !p.statusRows()->isEmpty() &&
                       p.statusRows()->rows().front().title == QStringLiteral("Пересылка · 3");
            }));
            // The field is empty here. The forwarded messages alone are enough for the send button
            // to appear.
            EXPECT_NE(p.sendButton(), nullptr) << "the draft is something to send";
            settle();
            saveScreenshot(root.get(), QStringLiteral("chat_composer_forward_%1_%2").arg(width).arg(theme));
            p.screenState().closeForwardDraft();
            root.reset();
        }
    }
}

TEST_F(ComposerScreensTest, AMessageInItsUndoWindowWaitsAboveTheComposerAndItsCancelPutsItBack)
{
    // With this option on, Enter does not send at once: the message waits in a bubble for a time
    // in which it can be taken back.
    chatOptions.setChatOption(kAnna, ChatOption::undoSend, true);
    auto &p = openPage(400, QStringLiteral("light"));
    p.composerField()->setFocus();
    QTest::keyClicks(p.composerField(), QStringLiteral("see ||you|| later"));
    QTest::keyClick(p.composerField(), Qt::Key_Return);
    QWidget *bubble = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        bubble = p.composerArea()->findChild<QWidget *>(QStringLiteral("pending-send-bubble"));
        return bubble && bubble->isVisible();
    }));
    const auto *text = bubble->findChild<QLabel *>(QStringLiteral("pending-send-text"));
    // The waiting bubble hides the words between the double bars, while the message itself keeps
    // them; the cancel below must bring back the text with its bars.
    EXPECT_FALSE(text->text().contains(QStringLiteral("you"))) << "spoilers masked";
    EXPECT_TRUE(p.composerField()->toPlainText().isEmpty());
    settle();
    saveScreenshot(root.get(), QStringLiteral("chat_composer_undo_send_400_light"));

    // In selection mode only the waiting message stays.
    p.screenState().messageSelection().set(true, {});
    // The selection is changed directly in the page's state, so the page has to be told to
    // rebuild. The second change below needs the same call.
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return !p.messageInput()->isVisible(); }));
    // The same bubble as before the selection, through the pointer taken above: the composer area
    // is hidden in part and not rebuilt from nothing.
    EXPECT_TRUE(bubble->isVisible());
    p.screenState().messageSelection().set(false, {});
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return p.messageInput()->isVisible(); }));

    QTest::mouseClick(bubble->findChild<QToolButton *>(QStringLiteral("pending-send-cancel")), Qt::LeftButton);
    // Both conditions belong together: the text returns to the field exactly as typed, and the
    // bubble is gone and not merely hidden.
    ASSERT_TRUE(processEventsUntil([&] {
        return p.composerField()->toPlainText() == QStringLiteral("see ||you|| later") &&
               !p.composerArea()->findChild<QWidget *>(QStringLiteral("pending-send-bubble"));
    }));
    // Nothing reached the server.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);
}

TEST_F(ComposerScreensTest, AnIncomingMessageRequestAsksInPlaceOfTheComposerAndARefusedAnswerKeepsTheCard)
{
    for (const bool incoming : {true, false}) {
        SCOPED_TRACE(incoming ? "incoming" : "outgoing");
        const ChatPtr chat = state->chats().chatById(kServerChat);
        ASSERT_TRUE(chat);
        // Works on a copy. The stored chat is shared with whoever holds it, so a change is made by
        // putting a new chat in its place.
        Chat asked = *chat;
        const std::string me = kAnna.toStdString();
        const std::string peer = kBoris.toStdString();
        // The two directions differ only in who asked whom: for an incoming request Anna is the
        // recipient and Boris the requester, for an outgoing one the other way round.
        asked.messageRequest = Json{{"status", "pending"},
                                    {"recipient", incoming ? me : peer},
                                    {"requester", incoming ? peer : me}};
        state->chats().replaceChat(Chat::make(std::move(asked)));
        auto &p = openPage(400, QStringLiteral("light"));
        QWidget *card = p.messageRequestCard();
        ASSERT_TRUE(processEventsUntil([&] { return card->isVisible(); }));
        EXPECT_FALSE(p.messageInput()->isVisible()) << "no composer while the request stands";
        const auto *title = card->findChild<QLabel *>(QStringLiteral("message-request-title"));
        auto *approve = card->findChild<QAbstractButton *>(QStringLiteral("message-request-approve"));
        ASSERT_NE(approve, nullptr);
        EXPECT_EQ(card->y(), ChatDetailScreen::kBarHeight + 8);
        // The messages start 8 px under the card, however high it measured.
        const QWidget *messages = p.findChild<QWidget *>(QStringLiteral("chat-messages-layer"));
        // QRect::bottom() is the last row inside the card, so the first row below it is bottom() +
        // 1, and the gap of 8 px starts there. The wait is needed because the card's height is
        // known only after its text has been laid out.
        ASSERT_TRUE(processEventsUntil([&] {
            return messages->mapTo(&p, QPoint()).y() == card->geometry().bottom() + 1 + 8;
        })) << messages->mapTo(&p, QPoint()).y() << " under " << card->geometry().bottom();
        // The 16 are the two gaps of 8 px, one between the bar and the card and one between the
        // card and the messages.
        EXPECT_DOUBLE_EQ(p.bodyContext().requestCardInset, 16 + ChatDetailScreen::kBarHeight + card->height());
        settle();
        saveScreenshot(root.get(), QStringLiteral("chat_message_request_%1_400_light").arg(incoming ? "in" : "out"));
        // The one who asked can only wait: the card shows its title without the button to approve,
        // and there is nothing to press.
        if (!incoming) {
            EXPECT_EQ(title->text(), QStringLiteral("Ожидается разрешение на переписку"));
            EXPECT_FALSE(approve->isVisible());
            root.reset();
            continue;
        }
        EXPECT_EQ(title->text(), QStringLiteral("Этот человек пытается написать вам"));
        EXPECT_TRUE(approve->isVisible());
        EXPECT_TRUE(card->findChild<QAbstractButton *>(QStringLiteral("message-request-contact"))->isVisible());
        EXPECT_TRUE(card->findChild<QAbstractButton *>(QStringLiteral("message-request-decline"))->isVisible());
        // The server holds no such request: the answer is refused, the card stays.
        QTest::mouseClick(approve, Qt::LeftButton);
        // The notice shows that the refusal has arrived. The button then has to be enabled again,
        // so that the answer can be tried once more, and the card must still stand.
        ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
        EXPECT_FALSE(overlays->currentSnack()->text().isEmpty());
        ASSERT_TRUE(processEventsUntil([&] { return approve->isEnabled(); }));
        EXPECT_TRUE(card->isVisible());
        root.reset();
    }
}

TEST_F(ComposerScreensTest, WhereTheUserMayNotWriteTheReadOnlyBarStandsInTheComposersPlace)
{
    // Kept unchanged for the whole test: each case starts from a copy of it, and the last line
    // puts it back.
    const ChatPtr original = state->chats().chatById(kServerChat);
    ASSERT_TRUE(original);
    // The chats below exist only here: the server's description of the chat
    // it knows would replace them.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/chats/:id/info"}, {"status", 404}, {"times", -1}});
    const QString unavailable = QStringLiteral("Отправка сообщений недоступна");
    struct Case {
        const char *name;
        std::function<void(Chat &)> change;
        QString bar; // empty: no bar
        bool composer;
        bool channelReader = false; // its search and sound buttons instead
    };
    // For each chat the table says what stands at the bottom: the composer, the bar with its text,
    // or the channel reader's buttons. The channel that was not joined expects none of the three,
    // since its join bar is another widget. The channel that Anna owns keeps the composer, so the
    // type alone does not decide.
    const Case cases[] = {
        {"a channel reader",
         [](Chat &c) {
             c.type = QStringLiteral("channel");
             c.owner.reset();
             c.admins.clear();
         },
         QString(), false, true},
        {"the system chat", [](Chat &c) { c.type = QStringLiteral("velmina_system"); },
         QStringLiteral("В этом системном чате отправка сообщений отключена"), false},
        {"a chat blocked by the peer", [](Chat &c) { c.blockedByPeer = true; }, unavailable, false},
        {"a channel not joined: its join bar instead",
         [](Chat &c) {
             c.type = QStringLiteral("channel");
             c.owner.reset();
             c.admins.clear();
             c.participants.clear();
             c.isMember = false;
         },
         QString(), false},
        {"a channel the user runs",
         [](Chat &c) {
             c.type = QStringLiteral("channel");
             c.owner = User::make({.id = kAnna});
         },
         QString(), true},
        {"a writable chat", [](Chat &) {}, QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Chat changed = *original;
        c.change(changed);
        // The change must be in the store before the page is opened, since the page is built from
        // what the store holds.
        state->chats().replaceChat(Chat::make(std::move(changed)));
        auto &p = openPage(400, QStringLiteral("light"));
        settle();
        // All three are compared in every case, so a widget that shows in addition to the right
        // one is found as well.
        EXPECT_EQ(p.messageInput()->isVisible(), c.composer);
        EXPECT_EQ(p.readonlyBar()->isVisible(), !c.bar.isEmpty());
        EXPECT_EQ(p.channelActions()->isVisible(), c.channelReader);
        if (!c.bar.isEmpty()) {
            EXPECT_EQ(p.readonlyBar()->accessibleName(), c.bar);
            // The newest message stays above the bar.
            EXPECT_DOUBLE_EQ(p.bodyContext().composerSpace, p.composerArea()->height());
        }
        root.reset();
    }
    state->chats().replaceChat(original);
}

TEST_F(ComposerScreensTest, TheSearchAndSoundBarOfAChannelReaderOnScreen)
{
    // Without an owner and without admins Anna is a plain reader of the channel. She stays a
    // participant, which gives her these buttons instead of the bar for joining.
    Chat channel = *state->chats().chatById(kServerChat);
    channel.type = QStringLiteral("channel");
    channel.owner.reset();
    channel.admins.clear();
    state->chats().replaceChat(Chat::make(std::move(channel)));
    // The offscreen pointer rests over the back button; pictures show the
    // page without a hover.
    QCursor::setPos(-100, -100);
    for (const int width : {400, 1100}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            auto &p = openPage(width, theme);
            ASSERT_TRUE(processEventsUntil([&] { return p.channelActions()->isVisible(); }));
            settle();
            // Without a composer no button takes the keyboard on opening.
            EXPECT_EQ(qobject_cast<QAbstractButton *>(QApplication::focusWidget()), nullptr);
            saveScreenshot(root.get(), QStringLiteral("chat_readonly_channel_%1_%2").arg(width).arg(theme));
            root.reset();
        }
    }
}

// Without messages, a channel says it has no posts yet and a new group of
// the user's own with no one else in it offers an invitation, which puts
// the group's handle on the clipboard; a group of two says there are no
// messages.
TEST_F(ComposerScreensTest, EmptyChannelsAndGroupsOfOneShowTheirCards)
{
    // The three chats differ in type and in the number of people: a channel of Boris's, a group
    // with Anna alone, and a group of two. None has a message.
    const QString channel = serverChat(Json{{"type", "channel"},
                                            {"name", "Пустой канал"},
                                            {"owner", toStd(kBoris)},
                                            {"participants", Json::array({toStd(kBoris), toStd(kAnna)})}});
    const QString alone = serverChat(Json{{"type", "group"},
                                          {"name", "Только я"},
                                          {"owner", toStd(kAnna)},
                                          {"participants", Json::array({toStd(kAnna)})},
                                          {"handle", "solo_team"}});
    const QString pair = serverChat(Json{{"type", "group"},
                                         {"name", "Вдвоём"},
                                         {"owner", toStd(kAnna)},
                                         {"participants", Json::array({toStd(kAnna), toStd(kBoris)})}});
    // The chats were made on the server after the list had been loaded, so it is fetched again
    // before they are opened.
    runTask(chats().refreshChats());
    // Names the card that the message area shows at the moment. While the area is hidden or has no
    // current page the name is empty, so the waits below simply go on.
    const auto shown = [](ChatDetailScreen &p) {
        const auto *area = p.findChild<QStackedWidget *>(QStringLiteral("chat-messages-layer"));
        return area && area->isVisible() && area->currentWidget() ? area->currentWidget()->objectName() : QString();
    };
    const std::pair<QString, const char *> cases[] = {
        {channel, "chat-empty-channel"}, {alone, "chat-empty-invite"}, {pair, "chat-empty"}};
    for (const auto &[chatId, expected] : cases) {
        SCOPED_TRACE(expected);
        auto &p = openPage(400, QStringLiteral("light"), chatId);
        ASSERT_TRUE(processEventsUntil([&] { return shown(p) == QLatin1String(expected); })) << shown(p).toStdString();
        root.reset();
    }
    auto &p = openPage(400, QStringLiteral("light"), alone);
    ASSERT_TRUE(processEventsUntil([&] { return shown(p) == u"chat-empty-invite"; }));
    auto *card = p.findChild<ChatEmptyState *>();
    // The button is part of the invitation and may be missing on other cards, so it is checked
    // before it is pressed.
    ASSERT_TRUE(card && card->actionButton());
    EXPECT_LE(card->card()->width(), 324);
    QTest::mouseClick(card->actionButton(), Qt::LeftButton);
    // The group's handle is stored without the sign, and the clipboard gets it with one "@" in
    // front. The notice repeats the copied text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("@solo_team"));
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Скопировано: @solo_team"));
}

// An invitation names the chat's handle with one "@", else its numeric id,
// else its id.
TEST(ChatInviteHandle, HandleNumberOrId)
{
    // The handle comes before the number. One that already starts with "@" does not get a second,
    // and an empty handle counts as none, so the number 42 is used. With neither, the chat's own
    // id "c-1" is left.
    const struct {
        std::optional<QString> handle;
        std::optional<qint64> numericId;
        const char *expected;
    } cases[] = {{QStringLiteral("team"), 42, "@team"},
                 {QStringLiteral("@team"), std::nullopt, "@team"},
                 {QString(), 42, "@42"},
                 {std::nullopt, std::nullopt, "@c-1"}};
    for (const auto &c : cases) {
        Chat chat;
        chat.id = QStringLiteral("c-1");
        chat.handle = c.handle;
        chat.numericId = c.numericId;
        EXPECT_EQ(chatInviteHandle(chat), QString::fromLatin1(c.expected));
    }
}

// Opened from a link or a search, a chat the list does not hold is
// described by the server first; its theme is asked for too.
TEST_F(ComposerScreensTest, AChatNotInTheListOpensOnTheServersDescription)
{
    const QString hike = serverChat(Json{{"type", "group"},
                                         {"name", "Поход"},
                                         {"owner", toStd(kBoris)},
                                         {"participants", Json::array({toStd(kBoris), toStd(kAnna)})}});
    // The starting point of the test: the list has not been fetched since the group was made, so
    // the chat is unknown here.
    ASSERT_FALSE(state->chats().chatById(hike));
    auto &p = openPage(400, QStringLiteral("light"), hike);
    // Opening the page has put the chat into the store, so from here on other parts of the app can
    // find it by its id.
    ASSERT_TRUE(state->chats().chatById(hike));
    EXPECT_EQ(state->chats().chatById(hike)->name.value_or(QString()), QStringLiteral("Поход"));
    settle();
    const QWidget *notFound = p.findChild<QWidget *>(QStringLiteral("chat-not-found"));
    // The widget for a chat that was not found may not exist at all; existing but hidden is just
    // as good.
    EXPECT_FALSE(notFound && notFound->isVisible());
    EXPECT_TRUE(p.messageInput()->isVisible());
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/info")), 1);
    // The theme is asked for separately from the description and may come later, hence the wait.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats/:id/theme")) == 1; }));
    root.reset();

    // A chat the list holds and the user belongs to is not described again.
    openPage(400, QStringLiteral("light"), hike);
    settle();
    // The count is over both openings, so it still being 1 means that the second made no request.
    // The events were processed first to give such a request time to appear.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/info")), 1);
}

// A chat under an administrative ban closes its page and says why, once.
TEST_F(ComposerScreensTest, ABannedChatClosesAndShowsItsNotice)
{
    Chat banned = *state->chats().chatById(kServerChat);
    // The ban is in the store before the page opens, so the page has to act on it while it is
    // being built for the first time.
    banned.isBanned = true;
    state->chats().replaceChat(Chat::make(std::move(banned)));
    int closed = 0;
    // The callback stands for the window that would take the page away. Here it only counts, so
    // the page stays alive and can be rebuilt below.
    auto &p = openPage(400, QStringLiteral("light"), kServerChat, [&] { ++closed; });
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
    EXPECT_EQ(closed, 1);
    // The chat no longer counts as the open one, although the page object still exists.
    EXPECT_NE(state->openChatId(), kServerChat);
    OverlayLayer *layer = overlays->topLayer();
    auto *close = layer->findChild<QAbstractButton *>(QStringLiteral("velmina-ban-close"));
    ASSERT_NE(close, nullptr);
    // Later builds of the page schedule nothing more.
    state->notifyListeners();
    settle();
    EXPECT_EQ(closed, 1);
    close->click();
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    (void)p;
}

TEST_F(ComposerScreensTest, CommentsOfAChannelNotJoinedAskToJoinFirst)
{
    const ChatPtr chat = state->chats().chatById(kServerChat);
    ASSERT_TRUE(chat);
    Chat channel = *chat;
    channel.type = QStringLiteral("channel");
    // No participants, no owner and no membership: all three have to go for Anna to count as
    // someone who has not joined.
    channel.participants.clear();
    channel.owner.reset();
    channel.isMember = false;
    state->chats().replaceChat(Chat::make(std::move(channel)));
    // This channel exists only here: the server's description would replace it.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/chats/:id/info"}, {"status", 404}, {"times", -1}});
    auto &p = openPage(400, QStringLiteral("light"));
    QSignalSpy opened(&p, &ChatDetailScreen::commentsRequested);
    // The request is refused on the spot. The signal is not emitted, and the notice is there
    // without waiting for events.
    p.openComments(QStringLiteral("6650a1f0c0ffee00000b0009"));
    EXPECT_EQ(opened.count(), 0);
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Вступите в канал, чтобы открыть комментарии"));
}


// The attach menu over the attach button, the photo sheet it leads to and
// the progress while a message's media is replaced.
TEST_F(ComposerScreensTest, TheAttachMenuAndThePhotoSheetShowTheirRows)
{
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(theme).toStdString());
            auto &p = openPage(width, theme);
            QToolButton *attach = p.messageInput()->attachButton();
            ASSERT_TRUE(attach && attach->isVisible() && attach->isEnabled());
            QTest::mouseClick(attach, Qt::LeftButton);
            AttachMenu *menu = nullptr;
            // The menu opens in the window's overlays, so it is searched for from the root. The
            // pointer is set anew in each round of the wait.
            ASSERT_TRUE(processEventsUntil([&] { return (menu = root->findChild<AttachMenu *>()) && menu->isVisible(); }));
            settle();
            // The size is asserted because a row is picked by its index further down.
            ASSERT_EQ(menu->rows().size(), 6);
            QStringList labels;
            for (AttachMenuRow *row : menu->rows()) {
                labels << row->text();
                EXPECT_EQ(row->height(), 46);
                // Every entry leads somewhere, the camera's to its page.
                EXPECT_TRUE(row->isEnabled()) << row->text().toStdString();
                // The icon's middle is painted in the accent colour.
                const QImage image = row->grab().toImage();
                const QColor accent = VelminaColors::of(row).accent;
                bool found = false;
                // The picture is in device pixels while the loops count in the row's own pixels;
                // at a ratio of 2 the point (16, 12) lies at (32, 24) in the image.
                const qreal scale = image.devicePixelRatio();
                // Looks through the 21 by 21 px where the icon stands and stops at the first pixel
                // that fits.
                for (int x = 16; x < 16 + 21 && !found; ++x)
                    for (int y = 12; y < 12 + 21 && !found; ++y) {
                        const QColor c = image.pixelColor(int(x * scale), int(y * scale));
                        // Each colour may differ by less than 40, which allows for smoothed edges,
                        // and the pixel must be nearly opaque. One such pixel shows that the icon
                        // is drawn; a glyph that failed to appear would leave none.
                        found = std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40 &&
                                std::abs(c.blue() - accent.blue()) < 40 && c.alpha() > 200;
                    }
                EXPECT_TRUE(found) << row->text().toStdString();
            }
            EXPECT_EQ(labels, (QStringList{QStringLiteral("Файл"), QStringLiteral("Фото"), QStringLiteral("Видео"),
                                           QStringLiteral("Снять на камеру"), QStringLiteral("Геопозиция"),
                                           QStringLiteral("Список")}));
            // Above the attach button, inside the window.
            EXPECT_LE(menu->mapTo(root.get(), QPoint(0, menu->height())).y(), attach->mapTo(root.get(), QPoint()).y());
            EXPECT_GE(menu->mapTo(root.get(), QPoint()).x(), 0);
            saveScreenshot(root.get(), QStringLiteral("chat_attach_menu_%1_%2").arg(width).arg(theme));

            // Index 1 is the photo row, as the list of labels above has just confirmed.
            QTest::mouseClick(menu->rows()[1], Qt::LeftButton);
            PhotoModeSheet *sheet = nullptr;
            ASSERT_TRUE(
                processEventsUntil([&] { return (sheet = root->findChild<PhotoModeSheet *>()) && sheet->isVisible(); }));
            settle();
            EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("photo-mode-title"))->text(),
                      QStringLiteral("Отправка фото"));
            ASSERT_EQ(sheet->rows().size(), 2);
            EXPECT_EQ(sheet->rows()[1]->text(), QStringLiteral("Несколько фото (до 10)"));
            saveScreenshot(root.get(), QStringLiteral("chat_photo_sheet_%1_%2").arg(width).arg(theme));
            // Keys go to whatever has the focus, as they would in use; the sheet itself takes the
            // key only if nothing has it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
            ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
            // Leaving the sheet without choosing must also end the state in which the page counts
            // a picker as open.
            EXPECT_TRUE(processEventsUntil([&] { return !p.screenState().mediaPickerActive(); }));

            // Shows the progress and returns the function that takes it away. Until that is called
            // the user cannot dismiss it, neither by a press beside it nor otherwise by the
            // barrier.
            const std::function<void()> close = showBlockingProgress(&p);
            ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
            settle();
            EXPECT_FALSE(overlays->topLayer()->barrierDismissible());
            saveScreenshot(root.get(), QStringLiteral("chat_replace_progress_%1_%2").arg(width).arg(theme));
            close();
            ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
            close(); // once gone, nothing
        }
    }
}

// Files dropped on the page and an image pasted with Ctrl+V.
TEST_F(ComposerScreensTest, DropsAndPastesReachTheSends)
{
    control.post(QStringLiteral("/__test/uploads/switch"), Json::object());
    TempDir files;
    // Plays a whole drag over the page: the enter event first, which the zone must accept, and
    // then the drop with the same data at the same point.
    const auto drop = [&](const QStringList &paths) {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        // The page's drop zone takes what is dragged over the page.
        QWidget *zone = page->findChild<QWidget *>(QStringLiteral("file-drop-zone"));
        ASSERT_TRUE(zone);
        const QPoint at = zone->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &dropped);
        // The events only point to the data and do not own it, so it is deleted here, after both
        // have been delivered.
        delete data;
    };
    const auto sentCount = [&] { return control.receivedEvents(QStringLiteral("send_message")).size(); };
    // On a navigator, because each dropped file opens a preview page that has to be pushed
    // somewhere.
    auto &p = openPage(400, QStringLiteral("light"), kServerChat, [] {}, true);
    // Each dropped file opens the send preview; it is sent from there.
    const auto sendingPreviews = [&](std::size_t count) {
        // The previews come one after another, so the sending happens inside the wait: each round
        // ends a running transition, takes the page on top and presses its send button once it is
        // ready. It stops when the server has received the given number of messages.
        return processEventsUntil([&] {
            if (Navigator *navigator = Navigator::of(&p)) {
                navigator->finishTransition();
                if (auto *preview = qobject_cast<MediaPreviewPage *>(navigator->top()); preview && preview->canSend())
                    QTest::mouseClick(preview->sendButton(), Qt::LeftButton);
            }
            return sentCount() == count;
        }, 60000);
    };
    QDir(files.path()).mkdir(QStringLiteral("folder"));
    drop({files.file(QStringLiteral("folder"))});
    // A folder is refused with a notice of its own.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Папки отправлять нельзя, выберите файлы"));
    // The next wait only asks whether there is a notice, so the one about the folder has to be
    // gone or it would be taken for the new one.
    overlays->clearSnacks();

    QStringList twelve;
    for (int i = 0; i < 12; ++i) {
        twelve << files.file(QStringLiteral("f%1.txt").arg(i));
        QFile file(twelve.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Twelve files are two over the limit. The drop is not refused as a whole: the notice appears
    // and ten of them still go out.
    drop(twelve);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("За один раз можно отправить до 10 файлов"));
    ASSERT_TRUE(sendingPreviews(10));
    // The paste needs the page free again; the sending of the files still counts as an open picker
    // until it is over.
    ASSERT_TRUE(processEventsUntil([&] { return !p.screenState().mediaPickerActive(); }));

    QImage shot(40, 30, QImage::Format_RGB32);
    shot.fill(QColor(200, 60, 60));
    QGuiApplication::clipboard()->setImage(shot);
    p.composerField()->setFocus();
    // Typed before the paste and expected as the content of the image's message, so the pasted
    // image takes the field's text as its caption.
    QTest::keyClicks(p.composerField(), QStringLiteral("shot"));
    QTest::keyClick(p.composerField(), Qt::Key_V, Qt::ControlModifier);
    // The eleventh message after the ten files. Nothing is pressed in this wait, so the pasted
    // image is sent without a preview.
    ASSERT_TRUE(processEventsUntil([&] { return sentCount() == 11; }, 60000));
    const Json pasted = control.receivedEvents(QStringLiteral("send_message")).back()["args"][0];
    EXPECT_EQ(readText(pasted, {"type"}), u"image");
    EXPECT_TRUE(readText(pasted, {"fileName"}).startsWith(u"clipboard")) << pasted.dump();
    EXPECT_EQ(readText(pasted, {"content"}), u"shot");
    // The caption has gone out with the image and must not stay behind to be sent a second time.
    ASSERT_TRUE(processEventsUntil([&] { return p.composerField()->toPlainText().isEmpty(); }));
    // The clipboard belongs to the whole application, so the image would otherwise still be there
    // for the tests that run after this one.
    QGuiApplication::clipboard()->clear();
}

} // namespace
} // namespace velmina::testing
