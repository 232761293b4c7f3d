// Long texts held as text files above the composer, and their send.

#include "chat_screen_test_support.h"

#include "ui/chat/chat_draft_access.h"
#include "utils/split_message_text.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace velmina::testing {
namespace {

// Each test puts a text into the composer, waits for its conversion and then looks at three places
// that must agree: the waiting file card, the chat's draft and the temporary folder. Notices
// gather in snacks across every screen a test opens.
class LongTextTest : public ChatScreenTest {
protected:
    ChatDetailScreenState &openComposer()
    {
        auto &s = openScreen();
        QObject::connect(&s, &ChatDetailScreenState::snackRequested,
                         [this](const ChatSnack &snack) { snacks.push_back(snack); });
        return s;
    }
    // Has nothing to wait for when no conversion was started, so cases whose text stays in the
    // composer can call it too.
    void settle(ChatDetailScreenState &s)
    {
        ASSERT_TRUE(processEventsUntil([&] { return !s.preparingLongText(); }));
    }
    QStringList tempFiles() { return QDir(state->paths().tempDir()).entryList(QDir::Files); }

    std::vector<ChatSnack> snacks;
};

const QString kNotice = QStringLiteral(
    "Текст превышает лимит двух сообщений. Он подготовлен как файл — добавьте подпись при необходимости и отправьте.");

TEST_F(LongTextTest, OnlyATextOverFourThousandCharactersAlsoAfterNormalisingBecomesAFile)
{
    // An empty fileName means the text must stay in the composer.
    struct Case {
        const char *name;
        QString text;
        std::optional<QString> fileName;
    } cases[] = {
        {"4000 stay text", QString(4000, QLatin1Char('a')), std::nullopt},
        {"4001 that normalise to 4000 stay text", QString(4000, QLatin1Char('a')) + QChar(0x200B), std::nullopt},
        {"4001 become one line", QString(4001, QLatin1Char('a')), QStringLiteral("Сообщение (1 строка).txt")},
        {"CR LF counts once, a lone CR too",
         QString(2000, QLatin1Char('a')) + QStringLiteral("\r\n") + QString(2000, QLatin1Char('b')) +
             QStringLiteral("\r") + QStringLiteral("c\nd"),
         QStringLiteral("Сообщение (4 строки).txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The notices outlive the screen of the previous case, and the size check below counts
        // those of this case alone.
        snacks.clear();
        // Gives the conversion a draft to remove. Without one, the check that the draft is gone
        // would hold even if nothing had cleared it.
        chat_drafts::set(*state, kServerChat, QStringLiteral("старый черновик"));
        auto &s = openComposer();
        s.composer().setText(c.text);
        settle(s);
        if (!c.fileName) {
            EXPECT_EQ(s.composer().text(), c.text);
            EXPECT_FALSE(s.pendingLongTextFile());
        } else {
            EXPECT_TRUE(s.composer().text().isEmpty());
            ASSERT_TRUE(s.pendingLongTextFile());
            // The name carries the line count with its Russian plural form. In the last case CR
            // LF, the lone CR and LF are three breaks, so four lines.
            EXPECT_EQ(s.pendingLongTextFile()->fileName, *c.fileName);
            // Normalising decides whether the text is too long, but the file keeps what was typed.
            // The last case is 2000 + 2 + 2000 + 1 + 3 = 4006 characters with its CR LF intact,
            // and characterCount says 4006 as well.
            EXPECT_EQ(QString::fromUtf8(s.pendingLongTextFile()->bytes), c.text);
            EXPECT_EQ(s.pendingLongTextFile()->characterCount, c.text.size());
            EXPECT_FALSE(chat_drafts::of(*state, kServerChat)) << "the draft goes with the text";
            ASSERT_EQ(snacks.size(), 1u);
            EXPECT_EQ(snacks[0].text, kNotice);
            EXPECT_TRUE(snacks[0].replaceCurrent);
            EXPECT_EQ(snacks[0].shownFor, Duration(std::chrono::seconds(5)));
        }
        screen.reset();
    }
}

TEST_F(LongTextTest, TheFileIsTheAppsOwnUnguessableAndGoesWithTheCardButNotTheCaption)
{
    auto &s = openComposer();
    s.composer().setText(QString(4100, QLatin1Char('x')));
    settle(s);
    ASSERT_TRUE(s.pendingLongTextFile() && s.pendingLongTextFile()->path);
    // Taken now, because removing the card further down also drops the pending file that holds the
    // path.
    const QFileInfo file(*s.pendingLongTextFile()->path);
    EXPECT_EQ(file.absolutePath(), QFileInfo(state->paths().tempDir()).absoluteFilePath());
    // The 32 hex digits leave the name unpredictable, and the fixed prefix marks the file as one
    // of the app's own.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vl_long_message_[0-9a-f]{32}\\.txt$"))
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();
    // Neither the group nor others may read the file, since it holds the text of a private
    // message.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(readFile(file.absoluteFilePath()), QByteArray(4100, 'x'));

    // While a file waits, the composer's text is its caption, and it is kept apart from the file's
    // content.
    s.composer().setText(QStringLiteral("подпись"));
    s.removePendingLongTextFile();
    EXPECT_FALSE(s.pendingLongTextFile());
    // Asks the disk through the static call, as the QFileInfo object above may still answer from
    // what it cached.
    EXPECT_FALSE(QFileInfo::exists(file.absoluteFilePath()));
    EXPECT_EQ(s.composer().text(), QStringLiteral("подпись"));
}

TEST_F(LongTextTest, ATextEditedDuringItsConversionIsConvertedAfresh)
{
    auto &s = openComposer();
    s.composer().setText(QString(4001, QLatin1Char('a')));
    ASSERT_TRUE(s.preparingLongText());
    // Another letter and another length, so a file made from the first text could not pass for
    // this one.
    const QString edited = QString(4002, QLatin1Char('b'));
    // Replaces the text before the event loop has run, while the first conversion is still under
    // way.
    s.composer().setText(edited);
    settle(s);
    EXPECT_FALSE(s.pendingLongTextFile()) << "the first text no longer applies";
    EXPECT_TRUE(tempFiles().isEmpty()) << "its file is gone";
    // The edited text is not converted as soon as the first result is discarded; the new
    // conversion starts from the next layout. Without this call settle() would return with no
    // file.
    viewport.layout();
    settle(s);
    ASSERT_TRUE(s.pendingLongTextFile());
    EXPECT_EQ(QString::fromUtf8(s.pendingLongTextFile()->bytes), edited);
    EXPECT_EQ(tempFiles().size(), 1);
}

// A paste converted while the user moved to another chat never lands there:
// it stays the draft of the chat it was pasted into.
TEST_F(LongTextTest, APasteConvertedAfterAChatSwitchStaysItsOwnChatsDraft)
{
    auto &s = openComposer();
    const QString pasted = QString(5000, QLatin1Char('p'));
    // The pasted text is handed over directly and is not put into the composer, so on a switch the
    // conversion holds the one copy of it.
    s.onOversizedPaste(pasted);
    ASSERT_TRUE(s.preparingLongText());
    // The switch comes before any event is processed, so the conversion ends when another chat is
    // already shown.
    s.setParams({.chatId = kTeamChat, .title = QStringLiteral("Группа")});
    settle(s);
    EXPECT_FALSE(s.pendingLongTextFile());
    EXPECT_TRUE(s.composer().text().isEmpty());
    EXPECT_FALSE(chat_drafts::of(*state, kTeamChat));
    // The whole paste comes back as text. Its temporary file is deleted, as a draft has no place
    // for a file.
    EXPECT_EQ(chat_drafts::of(*state, kServerChat), pasted);
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_TRUE(snacks.empty());
}

TEST_F(LongTextTest, FailedConversionsAreNotRetriedByThemselvesAndFourAreRemembered)
{
    // A file where the temporary folder should be: nothing can be written.
    // (The state may have made the folder already.)
    QDir(dataDir.path() + QStringLiteral("/tmp")).removeRecursively();
    // A plain file under the folder's name makes both creating the folder and writing into it
    // fail.
    writeFile(dataDir.path() + QStringLiteral("/tmp"), "not a folder");
    auto &s = openComposer();
    QStringList texts;
    for (int i = 0; i < 5; ++i) {
        // Lengths 4001 to 4005 make five different texts. A repeated one would be recognised as
        // failed and not tried again.
        texts << QString(4001 + i, QLatin1Char('a'));
        s.composer().setText(texts.last());
        settle(s);
        EXPECT_EQ(s.composer().text(), texts.last()) << "a failed text stays";
    }
    // Five failures with room for four: the oldest, texts[0], is pushed out and texts[1] to
    // texts[4] remain in order.
    EXPECT_EQ(s.longTextFailedTexts(), texts.mid(1));
    ASSERT_EQ(snacks.size(), 5u);
    EXPECT_EQ(snacks.back().text, QStringLiteral("Не удалось подготовить большое сообщение как файл"));
    EXPECT_TRUE(snacks.back().untilDismissed);
    EXPECT_EQ(snacks.back().actionLabel, QStringLiteral("Повторить"));

    // Typing a failed text again starts nothing; the action converts the
    // composer's text.
    s.composer().setText(texts[3]);
    EXPECT_FALSE(s.preparingLongText());
    s.composer().setText(texts[4]);
    EXPECT_FALSE(s.preparingLongText());
    // Clears the obstacle, so the retry can make the folder and succeed.
    QFile::remove(dataDir.path() + QStringLiteral("/tmp"));
    // The retry goes ahead although texts[4] is on the list of failed texts; the list holds back
    // automatic attempts, not one the user asks for.
    snacks.back().action();
    settle(s);
    ASSERT_TRUE(s.pendingLongTextFile());
    EXPECT_EQ(QString::fromUtf8(s.pendingLongTextFile()->bytes), texts[4]);
    // A success takes its text off the list, which leaves texts[1] to texts[3].
    EXPECT_EQ(s.longTextFailedTexts(), texts.mid(1, 3));
}

TEST_F(LongTextTest, AnOversizedPasteIsConvertedRefusedWhileEditingAndDroppedWhileAFileWaits)
{
    auto &s = openComposer();
    // An edited message cannot turn into a file, so the paste is refused with a notice and no
    // conversion begins.
    s.setEditingMessage(message(messageMap(QStringLiteral("e1"), kServerChat, kAnna, 0)));
    s.composer().setText(QStringLiteral("правка"));
    s.onOversizedPaste(QString(5000, QLatin1Char('p')));
    EXPECT_FALSE(s.preparingLongText());
    ASSERT_EQ(snacks.size(), 1u);
    EXPECT_EQ(snacks[0].text, QStringLiteral("Слишком длинный текст для изменения сообщения"));
    // Leaves the editing, otherwise the next paste would be refused in the same way.
    s.setEditingMessage(nullptr);

    s.composer().setText(QStringLiteral("начало "));
    // The paste handler gets the composer's whole future text, not just the clipboard's part.
    // "начало " has 7 characters, so the file counts 7 + 5000 = 5007; adding the composer's text
    // once more would give 5014.
    s.onOversizedPaste(QStringLiteral("начало ") + QString(5000, QLatin1Char('p')));
    settle(s);
    ASSERT_TRUE(s.pendingLongTextFile());
    EXPECT_EQ(s.pendingLongTextFile()->characterCount, 5007);
    s.onOversizedPaste(QString(6000, QLatin1Char('q')));
    EXPECT_FALSE(s.preparingLongText()) << "dropped while a file waits";
    EXPECT_EQ(s.pendingLongTextFile()->characterCount, 5007);
}

TEST_F(LongTextTest, TheFileIsUploadedAndSentWithItsNameForAnEmptyCaptionAndComesBackWhenTheUploadFails)
{
    // The reply points at a message the server really holds, so the id it is sent back can be
    // compared.
    const QString replyId = post(1).front();
    auto &s = openComposer();
    const QString text = QString(4200, QLatin1Char('z'));
    s.composer().setText(text);
    settle(s);
    ASSERT_TRUE(s.pendingLongTextFile());
    // Path and name are copied because the pending file is gone after a successful send, while
    // both are still checked then.
    const QString path = *s.pendingLongTextFile()->path;
    const QString fileName = s.pendingLongTextFile()->fileName;
    s.setReplyTo(messageMap(replyId, kServerChat, kBoris, 0));

    // Refuses the first upload; the second send below goes through with the same file.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/upload"}, {"status", 400}});
    runTask(s.send());
    EXPECT_EQ(snacks.back().text, QStringLiteral("Не удалось загрузить текстовый файл"));
    ASSERT_TRUE(s.pendingLongTextFile()) << "the file waits again";
    EXPECT_TRUE(QFileInfo::exists(path));
    // The reply survives the failure too, so a repeated send answers the same message.
    EXPECT_TRUE(s.replyTo());

    runTask(s.send());
    EXPECT_FALSE(s.pendingLongTextFile());
    EXPECT_FALSE(QFileInfo::exists(path)) << "sent: the temporary file goes";
    const std::vector<Json> sent = bodiesOf(QStringLiteral("POST /api/messages"));
    // One body for two sends: the failed upload stopped the first before it posted a message.
    ASSERT_EQ(sent.size(), 1u);
    const Json &body = sent[0];
    // The conversion emptied the composer, so there is no caption and the file name takes its
    // place as the content.
    EXPECT_EQ(readText(body, {"content"}), fileName);
    EXPECT_EQ(readText(body, {"type"}), QStringLiteral("file"));
    EXPECT_EQ(readText(body, {"fileName"}), fileName);
    EXPECT_EQ(readText(body, {"replyToId"}), replyId);
    // The last part of the file's address is the key under which the test server gives the upload
    // back, so the stored text itself is compared.
    const QString url = readText(body, {"fileUrl"});
    const Json upload = control.get(QStringLiteral("/__test/uploads/") + url.section(QLatin1Char('/'), -1));
    EXPECT_EQ(readText(upload, {"text"}), text);
    EXPECT_EQ(readText(upload, {"fileName"}), fileName);
}

TEST_F(LongTextTest, ACaptionOverTwoThousandCharactersIsRefused)
{
    auto &s = openComposer();
    s.composer().setText(QString(4200, QLatin1Char('z')));
    settle(s);
    // One character over the caption limit, yet far below the 4000 that would start a conversion.
    s.composer().setText(QString(2001, QLatin1Char('c')));
    runTask(s.send());
    EXPECT_EQ(snacks.back().text, QStringLiteral("Подпись к файлу не может быть длиннее 2000 символов"));
    EXPECT_TRUE(s.pendingLongTextFile());
    EXPECT_EQ(s.composer().text().size(), 2001);
    // The length is checked before the upload, so a refused caption leaves nothing on the server,
    // and both file and caption stay for correction.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 0);
}

// A text of two messages whose first is on its way when the person leaves
// the chat: the second is typed text that did not go, so it waits as the
// chat's draft, before what the draft held by then.
TEST_F(LongTextTest, TheSecondPartOfATextLeftMidSendWaitsAsTheChatsDraft)
{
    // Six characters 500 times, less the trailing space, make 2999: too long for one message and
    // short enough not to become a file.
    const QString text = QStringLiteral("слово ").repeated(500).trimmed();
    // The expected parts come from the splitter itself, so the test does not depend on the exact
    // word where the text is cut.
    const QStringList parts = splitMessageText(text);
    ASSERT_EQ(parts.size(), 2);
    struct Case {
        const char *name;
        bool closeScreen; // else another chat opens in it
        QString typedMeanwhile;
    } cases[] = {
        {"the screen closes", true, QString()},
        {"another chat opens in the screen", false, QString()},
        {"a draft typed meanwhile stays after it", true, QStringLiteral("потом")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the draft that the previous case left behind, which would otherwise be joined to
        // this one's.
        chat_drafts::set(*state, kServerChat, QString());
        // The server's record grows from case to case, so each counts from where it began.
        const std::size_t before = bodiesOf(QStringLiteral("POST /api/messages")).size();
        auto &s = openComposer();
        s.composer().setText(text);
        settle(s);
        ASSERT_FALSE(s.pendingLongTextFile());
        // The first part reaches the server; its answer is held.
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", "POST /api/messages"}, {"afterRoute", true}, {"hold", true}});
        bool done = false;
        spawnDetached(markDone(s.send(), done));
        // The server has the first part, but the screen does not know it yet. This is the moment
        // at which the chat is left.
        ASSERT_TRUE(processEventsUntil(
            [&] { return bodiesOf(QStringLiteral("POST /api/messages")).size() == before + 1; }));
        if (c.closeScreen)
            screen.reset();
        else
            s.setParams(ChatDetailScreenParams{.chatId = kTeamChat, .title = QStringLiteral("Команда")});
        // Written after leaving and before the release, so the send finds this draft when it comes
        // to store its second part.
        if (!c.typedMeanwhile.isEmpty())
            chat_drafts::set(*state, kServerChat, c.typedMeanwhile);
        control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/messages"}});
        // The send outlives the closed screen and sets done, a local of this pass, so the pass has
        // to wait for it.
        ASSERT_TRUE(processEventsUntil([&] { return done; }));

        const std::vector<Json> sent = bodiesOf(QStringLiteral("POST /api/messages"));
        ASSERT_EQ(sent.size(), before + 1) << "the second part is not sent into a chat left";
        EXPECT_EQ(readText(sent.back(), {"content"}), parts[0]);
        // The unsent part goes first and the newer draft follows on a new line: parts[1], a line
        // break, then "потом".
        const QString expected = c.typedMeanwhile.isEmpty() ? parts[1] : parts[1] + u'\n' + c.typedMeanwhile;
        EXPECT_EQ(chat_drafts::of(*state, kServerChat), expected);
        // Closes the screen in the case where it only moved to another chat; in the others it is
        // gone already.
        screen.reset();
    }
}

} // namespace
} // namespace velmina::testing
