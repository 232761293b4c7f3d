// The contacts tab over Anna's seeded server (Boris and Dmitry are her
// contacts): the filter, the actions of a row, the phone book's users, and
// the invitation sheet with its QR card read back by a scanner.

#include "ui/chat_list/chat_list_fixture.h"

#include "services/contact_book_sync.h"
#include "state/contacts/contacts_state.h"
#include "support/test_support.h"
#include "ui/composer/media_pickers.h"
#include "ui/contacts/contact_book_screen.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/contacts/contacts_tab.h"
#include "ui/contacts/invite_friends_sheet.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/profile_qr.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "platform/video_player.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include "support/qr_decode.h"

namespace velmina::testing {
namespace {

// Dmitry is a contact from the start. Emma is not: she appears in the tab once a test puts her
// into the phone book.
const QString kContactsDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
const QString kContactsEmma = QStringLiteral("6650a1f0c0ffee0000000004");

void typeText(QWidget *widget, const QString &text)
{
    // One press and release for each UTF-16 unit, so a field sees every intermediate text: "@bor"
    // passes through "@", "@b" and "@bo". A character outside the basic plane would arrive as two
    // halves; the texts typed here have none.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &release);
    }
}

UserPtr person(QString id, QString name, std::optional<QString> handle = std::nullopt,
               std::optional<QString> email = std::nullopt, std::optional<qint64> numericId = std::nullopt)
{
    // Builds a user in memory alone; the server knows nothing of it. Fields left out stay unset,
    // so a filter must cope with a missing handle, e-mail or number.
    return User::make({.id = std::move(id),
                       .username = std::move(name),
                       .numericId = numericId,
                       .handle = std::move(handle),
                       .email = std::move(email)});
}

QStringList namesOf(const std::vector<UserPtr> &users)
{
    // Keeps the order of the users, so comparing the result checks the order as well.
    QStringList names;
    for (const UserPtr &user : users)
        names.push_back(user->username);
    return names;
}

TEST(ContactsFilter, KeepsWhatTheQueryFindsInTheListsOrder)
{
    // Each user can be found by something the others lack: the letter "ё", an e-mail, a numeric
    // id, a handle without a name.
    const std::vector<UserPtr> users{
        person(QStringLiteral("1"), QStringLiteral("Пётр Ёжиков"), QStringLiteral("peter")),
        person(QStringLiteral("2"), QStringLiteral("привет мир"), std::nullopt, QStringLiteral("Hello@Mail.test")),
        person(QStringLiteral("3"), QStringLiteral("Boris Petrov"), QStringLiteral("boris"), std::nullopt, 48213977),
        person(QStringLiteral("4"), QString(), QStringLiteral("ghost")),
    };
    // `{}` keeps nobody, while a list with one blank name keeps the nameless fourth user.
    struct Case {
        const char *query;
        QStringList kept;
    };
    // The query is trimmed, lower-cased and rid of its leading "@" before it is compared: "
    // @BORIS " becomes "boris" and finds the third user. A query typed in the wrong layout is also
    // tried as its Russian counterpart, "ghbdtn" as "привет", within the limits that the rows
    // below mark.
    const Case cases[] = {
        {"", {"Пётр Ёжиков", "привет мир", "Boris Petrov", ""}},
        {"@boris", {"Boris Petrov"}},
        {"  @BORIS ", {"Boris Petrov"}},
        {"213", {"Boris Petrov"}},                // digits in the middle of the numeric id
        {"ежик", {"Пётр Ёжиков"}},               // "е" finds "ё"
        {"пётр", {"Пётр Ёжиков"}},               // and "ё" finds it too
        {"ghbdtn", {"привет мир"}},              // typed in the Latin layout
        {"hello@mail", {"привет мир"}},          // the e-mail, lower-cased
        {"ghost", {""}},                         // a nameless user by handle
        {"g", {""}},                             // one letter: no layout variant ("п" would find two names)
        {"@", {"привет мир"}},                   // only the e-mail holds it; the bare query is empty
        {"gh://", {}},                           // "://" gets no variant
        {"ghbdtn мир", {}},                      // Cyrillic in the query: no variant
        {"nobody", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(namesOf(visibleContacts(users, QString::fromUtf8(c.query))), c.kept);
    }
}

TEST(ContactsFilter, PhotoNameIsTheLastPathSegment)
{
    // Both kinds of slash separate segments. A path that ends in a separator, or in a separator
    // and a space, has a blank last segment and falls back to "contact.jpg", as does an empty
    // path.
    const std::pair<const char *, const char *> cases[] = {
        {"a/b/c.jpg", "c.jpg"},
        {"C:\\Users\\anna\\Pictures\\me.png", "me.png"},
        {"photo.jpg", "photo.jpg"},
        {"a/b/", "contact.jpg"},
        {"a\\b\\ ", "contact.jpg"},
        {"", "contact.jpg"},
    };
    for (const auto &[path, name] : cases)
        EXPECT_EQ(contactPhotoFileName(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
}

// Hands the files it is given, or a cancel.
class ContactsPicker final : public FilePicker {
public:
    // Unset means that the user cancelled. It is read at each pick, so a test can change it
    // between two picks on the same tab.
    std::optional<QString> path;
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest) override
    {
        if (!path)
            co_return std::nullopt;
        // Name and size come from the file on disk, so a file of no bytes is reported with size 0.
        // Nothing is awaited, so the pick is over as soon as it is asked for.
        co_return std::vector<PickedFile>{{*path, QFileInfo(*path).fileName(), QFileInfo(*path).size()}};
    }
};

// A player the test drives: it opens when told, and says when it went.
class DemoPlayer final : public VideoPlayer {
public:
    QString source;
    // Tests also set this directly to put the player at a moment of the clip; no signal tells of
    // it.
    qint64 at = 0;
    qint64 length = 0;
    bool running = false;
    void setSource(const QString &localPath) override { source = localPath; }
    void play() override
    {
        // The state changes before the signal goes out, so a listener that asks isPlaying() gets
        // the new answer. pause() keeps the same order.
        running = true;
        Q_EMIT playingChanged(true);
    }
    void pause() override
    {
        running = false;
        Q_EMIT playingChanged(false);
    }
    // Just records the position, which is how a test sees that a replay went back to 0.
    void seek(qint64 ms) override { at = ms; }
    qint64 position() const override { return at; }
    qint64 duration() const override { return length; }
    bool isPlaying() const override { return running; }
    // Stands for a real player's loading: nothing is known of the clip until the test calls this,
    // so the loading state can be examined first. The length is stored before its signal, and a
    // first frame follows it.
    void open(qint64 ms)
    {
        length = ms;
        Q_EMIT durationChanged(ms);
        QImage frame(320, 568, QImage::Format_RGB32);
        frame.fill(QColor(40, 110, 90));
        Q_EMIT frameReady(frame);
    }
};

class ContactsTabTest : public ChatListFixture {
protected:
    // The order matters: the store is reset before signing in, so changes made by an earlier test
    // do not show, and the contacts are loaded before a tab is built, so a new tab has its rows
    // without another request from the test.
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        runTask(state->contacts().refreshContacts(true));
        settle();
    }
    ContactsTab *buildTab(QSize size, bool wide = false)
    {
        // With `wide` the tab gets a callback for opening chats, and a tap lands in `selections`.
        // Without it the function is empty and the tab asks chatPage for a page to push, which
        // lands in `pushed`. Tests tell the two ways apart by which list grew.
        contacts = new ContactsTab({.state = *state,
                                    .onOpenChat = wide ? std::function<void(const ChatSelection &)>(
                                                             [this](const ChatSelection &s) { selections.push_back(s); })
                                                       : std::function<void(const ChatSelection &)>(),
                                    .chatPage = [this](const ChatSelection &s, std::function<void()>) -> QWidget * {
                                        pushed.push_back(s);
                                        return new PlaceholderScreen({.name = QStringLiteral("ChatDetailScreen"),
                                                                      .title = s.title.value_or(QString()),
                                                                      .withBack = true});
                                    },
                                    .openSearch = [this] { ++searches; },
                                    .picker = &picker,
                                    .copy = [this](const QString &text) {
                                        // Records the text instead of touching the clipboard; true
                                        // reports that the copy succeeded.
                                        copies.push_back(text);
                                        return true;
                                    },
                                    .makePlayer = [this] {
                                        auto player = std::make_unique<DemoPlayer>();
                                        // The tab owns the player; the test keeps a QPointer,
                                        // which turns null when the player is deleted. It has to
                                        // be taken before the unique_ptr is moved away.
                                        players.push_back(player.get());
                                        return std::unique_ptr<VideoPlayer>(std::move(player));
                                    }});
        showPage(pageAround(contacts), size);
        return contacts;
    }
    // A left click taps; a right one is the desktop's long press.
    void clickRow(const QString &userId, Qt::MouseButton button = Qt::LeftButton)
    {
        // A missing row ends this helper alone, not the calling test; the message lists the rows
        // that were there.
        QWidget *row = contacts->rowOf(userId);
        ASSERT_TRUE(row) << userId.toStdString() << " among " << contacts->shownUserIds().join(", ").toStdString();
        const QPoint at = row->rect().center();
        if (button == Qt::RightButton) {
            QTest::mousePress(row, Qt::RightButton, {}, at);
            // A press made by QTest on a widget brings no context menu event with it, so one is
            // sent by hand between the press and the release, at the same point.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
            QCoreApplication::sendEvent(row, &menu);
            QTest::mouseRelease(row, Qt::RightButton, {}, at);
        } else {
            QTest::mouseClick(row, button, {}, at);
        }
        settle();
    }
    // Hidden pages of the same type may still be in the tree, so the first visible one is taken.
    // Null when there is none.
    template <class T> T *shownPage()
    {
        for (T *page : root.findChildren<T *>())
            if (page->isVisible())
                return page;
        return nullptr;
    }
    void shot(const QString &name)
    {
        settle();
        saveScreenshot(&root, QStringLiteral("contacts_") + name);
    }

    // The widget tree owns the tab, and buildTab() replaces this pointer without deleting the tab
    // before it. A test that builds a second tab deletes the first itself.
    ContactsTab *contacts = nullptr;
    std::vector<QPointer<DemoPlayer>> players;
    ContactsPicker picker;
    std::vector<ChatSelection> pushed;
    QStringList copies;
    int searches = 0;
};

TEST_F(ContactsTabTest, TypingFiltersAndTheClearButtonEmptiesTheField)
{
    buildTab({400, 760});
    EXPECT_EQ(contacts->bodyKind(), QStringLiteral("list"));
    EXPECT_EQ(contacts->shownUserIds(), (QStringList{kBoris, kContactsDmitry}));
    EXPECT_FALSE(contacts->clearButton()->isVisible());
    contacts->searchField()->setFocus();
    typeText(contacts->searchField(), QStringLiteral("@bor"));
    settle();
    EXPECT_EQ(contacts->shownUserIds(), QStringList{kBoris});
    ASSERT_TRUE(contacts->clearButton()->isVisible());
    // Typed after what is there, so the query is now "@borzzz" and finds nobody. The contacts
    // themselves are not empty, hence "nothing" and not "empty".
    typeText(contacts->searchField(), QStringLiteral("zzz"));
    settle();
    EXPECT_EQ(contacts->bodyKind(), QStringLiteral("nothing"));
    QTest::mouseClick(contacts->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(contacts->searchField()->text().isEmpty());
    EXPECT_EQ(contacts->shownUserIds().size(), 2);
}

TEST_F(ContactsTabTest, EmptyListShowsItsOwnStateEvenWithAQuery)
{
    // removeContact() gives back an error or nothing; nothing means that it worked.
    for (const QString &id : {kBoris, kContactsDmitry})
        ASSERT_EQ(runTask(state->contacts().removeContact(id)), std::nullopt);
    buildTab({400, 760});
    EXPECT_EQ(contacts->bodyKind(), QStringLiteral("empty"));
    // With no contacts at all the query changes nothing: the tab must not claim that a search
    // failed to find someone.
    typeText(contacts->searchField(), QStringLiteral("bo"));
    settle();
    EXPECT_EQ(contacts->bodyKind(), QStringLiteral("empty"));
}

TEST_F(ContactsTabTest, TapOpensTheChatInThePaneOnWideAndAsAPageOnNarrow)
{
    buildTab({1200, 760}, true);
    clickRow(kBoris);
    // The tap may need an answer from the server to learn the chat, so the selection is waited for
    // and not expected at once.
    waitForState([&] { return !selections.empty(); });
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].chatId, kSeededBoris);
    EXPECT_EQ(selections[0].title, std::optional(QStringLiteral("Boris Petrov")));
    // The pane took the chat, so no page may be pushed as well.
    EXPECT_TRUE(pushed.empty());

    // Rebuilt without the callback, the same tap must now go through chatPage.
    delete contacts;
    buildTab({400, 760});
    clickRow(kBoris);
    waitForState([&] { return !pushed.empty(); });
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].chatId, kSeededBoris);
}

TEST_F(ContactsTabTest, RenamingSendsTheTypedNameAndCancellingNothing)
{
    buildTab({400, 760});
    // The checks below compare with this count, so they do not depend on requests made earlier.
    const int before = requestsTo(QStringLiteral("POST /api/contacts/edit"));
    clickRow(kBoris, Qt::RightButton); // the long press of a mouse
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("Изменить имя"), QStringLiteral("Фото контакта"),
                                         QStringLiteral("Удалить")}));
    choose(QStringLiteral("Изменить имя"));
    auto *field = root.findChild<VelminaDialogTextField *>(QStringLiteral("contact-name-field"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Boris Petrov"));
    // Typing goes into the name at once.
    EXPECT_TRUE(processEventsUntil([&] { return field->hasFocus(); }));
    // The field opens with the present name; selecting it makes the typed text replace the name
    // and not extend it.
    field->selectAll();
    typeText(field, QStringLiteral("Боря"));
    QTest::keyClick(field, Qt::Key_Return);
    // Waits for the state to carry the new name while the row stays in the list: a rename must not
    // lose the contact.
    waitForState([&] { return contacts->shownUserIds().contains(kBoris)
                              && state->contacts().contactById(kBoris)->username == QStringLiteral("Боря"); });
    const std::vector<Json> sent = bodiesOf(QStringLiteral("POST /api/contacts/edit"));
    ASSERT_EQ(int(sent.size()), before + 1);
    EXPECT_EQ(sent.back()["name"], "Боря");

    // Cancelled: nothing goes out.
    clickRow(kBoris, Qt::RightButton);
    choose(QStringLiteral("Изменить имя"));
    QTest::keyClick(root.findChild<VelminaDialogTextField *>(QStringLiteral("contact-name-field")), Qt::Key_Escape);
    settle();
    // Still one more than at the start: the request of the first rename and none from the
    // cancelled one.
    EXPECT_EQ(int(bodiesOf(QStringLiteral("POST /api/contacts/edit")).size()), before + 1);
}

TEST_F(ContactsTabTest, PhotoGoesUnderItsFileName)
{
    QTemporaryDir dir;
    // The folders are there so that the name sent can be seen to be "c.jpg" and not the whole
    // path.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
    const QString path = dir.filePath(QStringLiteral("a/b/c.jpg"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "JPG"));
    picker.path = path;
    buildTab({400, 760});
    clickRow(kBoris, Qt::RightButton);
    choose(QStringLiteral("Фото контакта"));
    // The end of the avatar's address is compared because the server puts something of its own
    // before the file name.
    waitForState([&] { return state->contacts().contactById(kBoris)->avatar.value_or(QString()).endsWith(QStringLiteral("-c.jpg")); });
    EXPECT_TRUE(state->contacts().contactById(kBoris)->avatar.value_or(QString()).endsWith(QStringLiteral("-c.jpg")));

    // An empty file sends nothing.
    const int before = requestsTo(QStringLiteral("POST /api/contacts/edit"));
    QFile empty(dir.filePath(QStringLiteral("empty.jpg")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // Opening for writing created the file and closing it unwritten leaves it with 0 bytes, the
    // size that the picker reports.
    empty.close();
    picker.path = empty.fileName();
    clickRow(kBoris, Qt::RightButton);
    choose(QStringLiteral("Фото контакта"));
    settle();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/contacts/edit")), before);
}

TEST_F(ContactsTabTest, RemovingAsksFirstAndOnlyYesRemoves)
{
    buildTab({400, 760});
    clickRow(kContactsDmitry, Qt::RightButton);
    choose(QStringLiteral("Удалить"));
    // Escape goes to whatever has the focus, as a real key would, and to the window when nothing
    // has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &root, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(state->contacts().contactById(kContactsDmitry));
    clickRow(kContactsDmitry, Qt::RightButton);
    choose(QStringLiteral("Удалить"));
    bool clicked = false;
    // Looked up by label among the visible actions, since those of the cancelled dialog may still
    // be in the tree. The loop stops at the click, as the click can change the widgets it walks
    // over.
    for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
        if (action->isVisible() && action->text() == QStringLiteral("Удалить")) {
            QTest::mouseClick(action, Qt::LeftButton);
            clicked = true;
            break;
        }
    ASSERT_TRUE(clicked);
    waitForState([&] { return !contacts->shownUserIds().contains(kContactsDmitry); });
    EXPECT_EQ(contacts->shownUserIds(), QStringList{kBoris});
}

TEST_F(ContactsTabTest, PhoneBookOnlyUserOpensTheBookOnALongPress)
{
    // Puts the book on the server; the sync below then brings it into the state. Both come before
    // the tab is built.
    control.post(QStringLiteral("/__test/contacts/book"),
                 Json{{"userId", kAnna.toStdString()},
                      {"enabled", true},
                      {"items", Json::array({Json{{"userId", kContactsEmma.toStdString()}, {"name", "Эмма с курсов"}}})}});
    runTask(state->contactBook().runSync());
    buildTab({400, 760});
    waitForState([&] { return contacts->shownUserIds().contains(kContactsEmma); });
    // The phone book's users come first, under their phone-book names.
    EXPECT_EQ(contacts->shownUserIds().first(), kContactsEmma);
    clickRow(kContactsEmma, Qt::RightButton);
    // Emma is in the phone book but not among the contacts, so there is nothing to rename or
    // remove: the long press opens the book in place of the menu.
    EXPECT_TRUE(menuLabels().isEmpty());
    ContactBookScreen *book = shownPage<ContactBookScreen>();
    ASSERT_TRUE(book);
    waitForState([&] { return !book->entryTitles().isEmpty(); });
    EXPECT_EQ(book->entryTitles(), QStringList{QStringLiteral("Эмма с курсов")});
    EXPECT_EQ(book->statusText(), QStringLiteral("Синхронизация включена"));
}

// The phone book and the invitation guide are left by the back button of
// their bars, as every page is.
TEST_F(ContactsTabTest, TheBookAndTheGuideGoBackFromTheirBars)
{
    control.post(QStringLiteral("/__test/contacts/book"),
                 Json{{"userId", kAnna.toStdString()},
                      {"enabled", true},
                      {"items", Json::array({Json{{"userId", kContactsEmma.toStdString()}, {"name", "Эмма с курсов"}}})}});
    runTask(state->contactBook().runSync());
    buildTab({400, 760});
    waitForState([&] { return contacts->shownUserIds().contains(kContactsEmma); });
    // Each page comes with the way to open it, called when its turn comes: the second is opened
    // after the first has been left.
    const struct {
        const char *back;
        std::function<QWidget *()> open;
    } pages[] = {
        {"book-back",
         [&]() -> QWidget * {
             clickRow(kContactsEmma, Qt::RightButton);
             return shownPage<ContactBookScreen>();
         }},
        {"invite-guide-back",
         [&]() -> QWidget * {
             QTest::mouseClick(contacts->inviteCard(), Qt::LeftButton);
             settle();
             auto *sheet = root.findChild<InviteFriendsSheet *>();
             if (!sheet)
                 return nullptr;
             QTest::mouseClick(sheet->guideButton(), Qt::LeftButton);
             InviteFriendsGuideScreen *guide = nullptr;
             // The guide is assigned inside the condition, so the pointer returned is the page
             // found in the last round, or null if none appeared in time.
             processEventsUntil([&] { return (guide = shownPage<InviteFriendsGuideScreen>()) != nullptr; });
             return guide;
         }},
    };
    for (const auto &page : pages) {
        // Going back may delete the page. The QPointer then turns null, and the wait below takes a
        // deleted page and a hidden one alike as closed.
        const QPointer<QWidget> shown = page.open();
        ASSERT_TRUE(shown) << page.back;
        auto *back = shown->findChild<QAbstractButton *>(QString::fromLatin1(page.back));
        ASSERT_TRUE(back && back->isVisible()) << page.back << ": the page has no way back";
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_TRUE(processEventsUntil([&] {
            // The page's departure may run on the test's clock, so each round moves it by 50 ms.
            clock.advance(std::chrono::milliseconds(50));
            return !shown || !shown->isVisible();
        })) << page.back << ": the page stayed";
        EXPECT_TRUE(contacts->isVisible()) << page.back;
    }
}

TEST_F(ContactsTabTest, BookScreenDisablesWithoutAConsentDocument)
{
    // The entry has a user but no name, which is what the title "Контакт" below is for.
    control.post(QStringLiteral("/__test/contacts/book"),
                 Json{{"userId", kAnna.toStdString()},
                      {"enabled", true},
                      {"items", Json::array({Json{{"userId", kContactsEmma.toStdString()}}})}});
    control.post(QStringLiteral("/__test/phone/capabilities"), Json{{"enabled", true}});
    // The screen stands alone here, without the tab and without a sync run by the test: it loads
    // the book itself.
    auto *book = new ContactBookScreen(*state);
    showPage(pageAround(book), {400, 760});
    waitForState([&] { return !book->entryTitles().isEmpty(); });
    // A nameless entry is "Контакт".
    EXPECT_EQ(book->entryTitles(), QStringList{QStringLiteral("Контакт")});
    shot(QStringLiteral("book_on_400_light"));
    QTest::mouseClick(book->disableButton(), Qt::LeftButton);
    settle();
    for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
        if (action->isVisible() && action->text() == QStringLiteral("Отключить и удалить")) {
            QTest::mouseClick(action, Qt::LeftButton);
            break;
        }
    // Turning the sync off goes through the server, so the new status is waited for. The entries
    // must be gone with it and no error left behind.
    waitForState([&] { return book->statusText() == QStringLiteral("Синхронизация выключена"); });
    EXPECT_TRUE(book->entryTitles().isEmpty());
    EXPECT_TRUE(book->errorText().isEmpty());
    shot(QStringLiteral("book_off_400_light"));
}

TEST_F(ContactsTabTest, BookScreenShowsAFailedSync)
{
    // Set before the screen is built, because the screen asks for the book on its own and the
    // first request must already fail.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/contacts/book"}, {"status", 403}});
    auto *book = new ContactBookScreen(*state);
    showPage(pageAround(book), {400, 760});
    waitForState([&] { return !book->errorText().isEmpty(); });
    EXPECT_EQ(book->errorText(), QStringLiteral("Не удалось обновить телефонную книгу. Попробуйте позже."));
    shot(QStringLiteral("book_error_400_light"));
}

// The invitation sheet stands at nine tenths of the window's height, not at
// the height of what it holds.
TEST_F(ContactsTabTest, TheInviteSheetTakesNineTenthsOfTheWindow)
{
    // At 1000 px the expected height is about 900, and the tolerance of 0.02 allows 880 to 920.
    buildTab({400, 1000});
    QTest::mouseClick(contacts->inviteCard(), Qt::LeftButton);
    settle();
    InviteFriendsSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = shownPage<InviteFriendsSheet>()) != nullptr; }));
    // Moves the test's clock past the sheet's opening before its height is measured.
    clock.advance(std::chrono::milliseconds(600));
    settle();
    EXPECT_NEAR(double(sheet->height()) / root.height(), 0.9, 0.02) << sheet->height() << " of " << root.height();
    shot(QStringLiteral("invite_sheet_400x1000_light"));
}

TEST_F(ContactsTabTest, InviteSheetCopiesAndSaysSharingIsNotAvailable)
{
    buildTab({400, 760});
    QTest::mouseClick(contacts->inviteCard(), Qt::LeftButton);
    settle();
    auto *sheet = root.findChild<InviteFriendsSheet *>();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(copies.size(), 1);
    // The text comes from the signed-in user, so the sheet and the state must agree on it to the
    // letter.
    EXPECT_EQ(copies[0], state->currentUser()->inviteText());
    EXPECT_EQ(snackText(), QStringLiteral("Текст приглашения скопирован"));
    // Without this the next snackText() could still read the message about the copied text.
    overlays->clearSnacks();
    QTest::mouseClick(sheet->shareButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Не удалось открыть отправку приглашения"));
}

TEST_F(ContactsTabTest, PulledDownTheContactsReloadUnderARing)
{
    buildTab({400, 760});
    QWidget *header = contacts->findChild<VelminaTabHeader *>();
    ASSERT_TRUE(header);
    // The threshold lies above 75 px and not above 90 px: a pull of 75 springs back, one of 90
    // reloads.
    const struct {
        int distance;
        bool refreshes;
    } pulls[] = {{40, false}, {75, false}, {90, true}, {200, true}};
    // Building the tab may already have counted reloads, so the test starts from the present
    // number and adds to it.
    int expected = contacts->pullRefreshes();
    for (const auto &pull : pulls) {
        const QPoint from = header->rect().center();
        QTest::mousePress(header, Qt::LeftButton, {}, from);
        // The pull goes down in five equal steps, as a finger would move: 90 px passes 18, 36, 54,
        // 72 and 90.
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(header, from + QPoint(0, pull.distance * step / 5));
        QTest::mouseRelease(header, Qt::LeftButton, {}, from + QPoint(0, pull.distance));
        // A bool adds 0 or 1, so a pull that is too short must leave the count as it was.
        expected += pull.refreshes;
        EXPECT_EQ(contacts->pullRefreshes(), expected) << pull.distance << " px";
        if (pull.refreshes) {
            // A quick answer can end the reload before this line, so the ring is required only
            // while the reload still runs.
            EXPECT_TRUE(contacts->refreshIndicator()->isVisible() || !contacts->refreshing());
        }
        // The next pull has to start from rest; a reload still running could blur the count.
        ASSERT_TRUE(processEventsUntil([&] { return !contacts->refreshing(); }));
        EXPECT_FALSE(contacts->refreshIndicator()->isVisible());
    }
}

TEST_F(ContactsTabTest, GuideDemonstrationPlaysPausesStartsAgainAndSaysWhenItIsMissing)
{
    // The text mode's clip is on the server; the QR mode's is not.
    const QByteArray clip("a demonstration clip, played by the test's own player");
    control.post(QStringLiteral("/__test/site"), Json{{"path", "/public/help/invite-text-1.mp4"},
                                                      {"contentType", "video/mp4"},
                                                      {"base64", clip.toBase64().toStdString()}});
    buildTab({400, 760});
    QTest::mouseClick(contacts->inviteCard(), Qt::LeftButton);
    settle();
    auto *sheet = root.findChild<InviteFriendsSheet *>();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->guideButton(), Qt::LeftButton);
    InviteFriendsGuideScreen *guide = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (guide = root.findChild<InviteFriendsGuideScreen *>()) != nullptr; }))
        << "the guide did not open";
    InviteDemoVideo *demo = guide->demo();
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->path(), QStringLiteral("/public/help/invite-text-1.mp4"));
    EXPECT_EQ(demo->button()->text(), QStringLiteral("Посмотреть демонстрацию"));
    QTest::mouseClick(demo->button(), Qt::LeftButton);
    // Checked right after the click, before events are processed: loading has to begin within the
    // click itself, so that a second click finds the button disabled.
    EXPECT_TRUE(demo->loading());
    EXPECT_FALSE(demo->button()->isEnabled()) << "no second load while loading";
    // A player is made and given its source once the clip has been fetched into a local file, so a
    // source that is set marks the end of the download.
    ASSERT_TRUE(processEventsUntil([&] { return !players.empty() && players.back() && !players.back()->source.isEmpty(); }))
        << "the clip was not fetched into a playback copy";
    DemoPlayer *player = players.back();
    // The path is kept as a string because it is needed after the player that holds it is gone.
    const QString copy = player->source;
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), clip) << "the copy holds the server's clip";
    // Closed before the mode changes, since some systems refuse to delete a file that is still
    // open.
    file.close();
    // The clip is now ready, and the demonstration starts without another click.
    player->open(12000);
    ASSERT_TRUE(processEventsUntil([&] { return demo->playing(); }));
    EXPECT_FALSE(demo->loading());
    EXPECT_EQ(demo->button()->text(), QStringLiteral("Пауза"));
    shot(QStringLiteral("guide_playing_400_light"));
    QTest::mouseClick(demo->button(), Qt::LeftButton);
    EXPECT_FALSE(player->running);
    EXPECT_EQ(demo->button()->text(), QStringLiteral("Посмотреть демонстрацию"));
    // Played to its end: from the beginning again.
    player->at = 12000;
    // The position equals the length of 12000 ms, so this click must seek to 0 before it plays;
    // resuming would stay at the end.
    QTest::mouseClick(demo->button(), Qt::LeftButton);
    EXPECT_EQ(player->at, 0);
    EXPECT_TRUE(player->running);
    // Each call of makePlayer adds an entry, so one entry means that pause and replay used the
    // same player.
    EXPECT_EQ(players.size(), 1u) << "one player per demonstration";

    // Another mode: the playing clip stops with its player and its copy.
    QTest::mouseClick(guide->selector()->option(true), Qt::LeftButton);
    settle();
    // `player` dangles from here on, which is why the QPointer in the list is asked. `demo` is
    // fetched from the guide again below for the same reason.
    EXPECT_FALSE(players.front()) << "the text mode's player is gone";
    EXPECT_FALSE(QFile::exists(copy)) << "its playback copy too";
    demo = guide->demo();
    EXPECT_EQ(demo->path(), QStringLiteral("/public/help/invite-qr-1.mp4"));
    EXPECT_FALSE(demo->hasPlayer());
    EXPECT_EQ(demo->button()->text(), QStringLiteral("Посмотреть демонстрацию"));
    QTest::mouseClick(demo->button(), Qt::LeftButton);
    // Nothing was put at this path on the server. The failure must end the loading and free the
    // button, or the user could not try again.
    ASSERT_TRUE(processEventsUntil([&] { return demo->failed(); })) << "a missing clip must say so";
    EXPECT_FALSE(demo->loading());
    EXPECT_TRUE(demo->button()->isEnabled()) << "it can be tried again";
    shot(QStringLiteral("guide_missing_400_light"));
}

TEST_F(ContactsTabTest, SelectorAndIntroStackOnNarrowSheets)
{
    const UserPtr me = state->currentUser();
    for (const auto &[width, stacked] : {std::pair{300, true}, std::pair{600, false}}) {
        SCOPED_TRACE(width);
        auto *sheet = new InviteFriendsSheet(me, {});
        showPage(pageAround(sheet), {width, 700});
        EXPECT_EQ(sheet->introIconBeside(), !stacked);
        // Compares the layout in use with the selector's own rule at its real width, so the check
        // holds whatever the fonts make of the labels.
        EXPECT_EQ(sheet->selector()->stacked(), sheet->selector()->stacksAt(sheet->selector()->width()));
        QTest::mouseClick(sheet->selector()->option(true), Qt::LeftButton);
        settle();
        EXPECT_TRUE(sheet->qrMode());
        // The QR mode swaps the actions: the style button appears and the copy button, which
        // belongs to the text, goes.
        EXPECT_TRUE(sheet->styleButton()->isVisible());
        EXPECT_FALSE(sheet->copyButton()->isVisible());
        for (const bool qr : {false, true}) {
            sheet->setQrMode(qr);
            shot(QStringLiteral("invite_%1_%2_light").arg(qr ? QStringLiteral("qr") : QStringLiteral("text")).arg(width));
        }
    }
    // Stacked when half of (width − 12) is less than the wider label + 32.
    InviteModeSelector selector(false, {});
    // By that rule 100 px leaves (100 − 12) / 2 = 44 for each half, enough for a label of 12 px;
    // 400 px leaves 194, enough for one of 162 px.
    EXPECT_TRUE(selector.stacksAt(100));
    EXPECT_FALSE(selector.stacksAt(400));
}

TEST_F(ContactsTabTest, CardCodeReadsBackAsTheProfileLink)
{
    // The handle is stored with its "@", which the card's displayHandle() leaves out.
    const UserPtr me = User::make({.id = kAnna, .username = QStringLiteral("Анна"), .numericId = 1000001,
                                   .handle = QStringLiteral("@anna")});
    for (const bool rounded : {false, true}) {
        SCOPED_TRACE(rounded);
        auto *card = new ProfileQrCard(me, profileQrColors()[2].second, rounded);
        showPage(pageAround(card), {400, 700});
        ASSERT_TRUE(card->matrix());
        const QImage picture = card->grab().toImage();
        const QRectF square = card->codeRect();
        // The invitation's square code reads back; the scanner reads no round finders.
        if (!rounded) {
            // toAlignedRect() rounds outwards and 8 px more are added on each side, so the scanner
            // sees light space around the code. The rectangle is in widget units and is used on
            // the picture's pixels, which match at a device pixel ratio of 1.
            EXPECT_EQ(decodeQr(picture.copy(square.toAlignedRect().adjusted(-8, -8, 8, 8))),
                      me->profileUri()->toString(QUrl::FullyEncoded));
        }
        // The quiet zone is white; the first finder's corner module has the code colour.
        const double cell = (square.width() - 2 * ProfileQrCard::kQuietMargin) / card->matrix()->size;
        // Half a margin in from the corner, which is inside the quiet zone in both directions.
        const QPointF quiet = square.topLeft() + QPointF(ProfileQrCard::kQuietMargin / 2, ProfileQrCard::kQuietMargin / 2);
        EXPECT_EQ(picture.pixelColor(quiet.toPoint()), QColor(Qt::white));
        // 3.5 modules in is the middle of the fourth module. A finder is 7 modules wide, so this
        // is its very centre, dark with square and with rounded finders, and far from any blurred
        // edge.
        const QPointF module = square.topLeft() + QPointF(ProfileQrCard::kQuietMargin + cell * 3.5,
                                                          ProfileQrCard::kQuietMargin + cell * 3.5);
        EXPECT_EQ(picture.pixelColor(module.toPoint()).rgb(), profileQrColors()[2].second.rgb());
        EXPECT_EQ(ProfileQrCard::displayHandle(*me), QStringLiteral("anna"));
        delete card;
    }
}

TEST_F(ContactsTabTest, ColorPickerWrapsByWidthAndIgnoresTapsWithoutACallback)
{
    std::optional<QColor> chosen;
    auto *picker = new ProfileQrColorPicker(profileQrColors(), profileQrColors()[0].second,
                                            [&](QColor c) { chosen = c; });
    showPage(pageAround(picker), {400, 700});
    EXPECT_EQ(picker->columns(), 2);
    // columnsFor() answers for a width without the picker being resized to it.
    EXPECT_EQ(picker->columnsFor(120), 1);
    QTest::mouseClick(picker->choices()[3], Qt::LeftButton);
    EXPECT_EQ(chosen, profileQrColors()[3].second);
    // The click reports the colour but does not move the mark: the picker still shows the colour
    // it was built with, and it is for its owner to act on the new one.
    EXPECT_TRUE(picker->choices()[0]->chosen());

    // Built without a callback: a tap has nobody to tell and must leave the mark where it is.
    auto *still = new ProfileQrColorPicker(profileQrColors(), profileQrColors()[1].second);
    showPage(pageAround(still), {400, 700});
    QTest::mouseClick(still->choices()[0], Qt::LeftButton);
    EXPECT_TRUE(still->choices()[1]->chosen());
    EXPECT_FALSE(still->choices()[0]->chosen());
}

TEST_F(ContactsTabTest, Screens)
{
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        // Set before the tab is built, so the tab is made and drawn under the theme that the
        // picture is named after.
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            const QString at = QStringLiteral("%1_%2").arg(width).arg(key);
            SCOPED_TRACE(at.toStdString());
            buildTab({width, 760});
            EXPECT_EQ(contacts->bodyKind(), QStringLiteral("list"));
            QWidget *boris = contacts->rowOf(kBoris);
            ASSERT_TRUE(boris && boris->isVisible()) << "Boris's row is not shown";
            // A visible row may still lie outside the tab, so its centre is checked against the
            // tab's own area.
            EXPECT_TRUE(contacts->rect().contains(boris->mapTo(contacts, boris->rect().center())));
            shot(QStringLiteral("filled_") + at);
            // Set in one go: typing key by key has its own test, and here the picture of the empty
            // result is wanted.
            contacts->searchField()->setText(QStringLiteral("zzz"));
            settle();
            EXPECT_EQ(contacts->bodyKind(), QStringLiteral("nothing"));
            EXPECT_TRUE(contacts->shownUserIds().isEmpty()) << "rows stayed for zzz";
            shot(QStringLiteral("nothing_") + at);
            contacts->searchField()->clear();
            settle();
            clickRow(kBoris, Qt::RightButton);
            OverlayLayer *menu = overlays->topLayer();
            EXPECT_TRUE(menu && menu->isVisible()) << "the row's menu did not open";
            shot(QStringLiteral("menu_") + at);
            // The menu lies over the tab, so it has to be gone before the invitation card below
            // can be clicked.
            if (OverlayLayer *layer = overlays->topLayer())
                layer->close();
            settle();
            QTest::mouseClick(contacts->inviteCard(), Qt::LeftButton);
            settle();
            auto *sheet = root.findChild<InviteFriendsSheet *>();
            ASSERT_TRUE(sheet && sheet->isVisible()) << "the invitation card opened no sheet";
            EXPECT_FALSE(sheet->qrMode());
            shot(QStringLiteral("invite_sheet_") + at);
            sheet->setQrMode(true);
            settle();
            EXPECT_TRUE(sheet->qrMode());
            shot(QStringLiteral("invite_sheet_qr_") + at);
            // Closed before the next round, or findChild() there could come upon this round's
            // sheet.
            if (OverlayLayer *layer = overlays->topLayer())
                layer->close();
            settle();
            // Each round builds its own tab. The pointer is cleared so that nothing reaches for
            // the deleted one.
            delete contacts;
            contacts = nullptr;
        }
    }
}

} // namespace
} // namespace velmina::testing
