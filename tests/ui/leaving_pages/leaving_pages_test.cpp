// Leaving a page that holds what the person typed, by every way the desktop
// window offers (Escape, Alt+Left, the mouse's back button, a tab's digit
// key, an account switch from the accounts page, the app lock, closing the
// window): each
// page is opened over the window's first page as the app opens it (the posts
// pages inside their account scope), typed into through the window's keys,
// and left; it then either kept the text itself, so that the page opened
// again shows it, or asked first, and answering "stay" leaves the page, the
// text and the account as they were, no tab shown and the app running. The
// app lock takes nothing away: unlocked, the page and its text are as they
// were, unasked.

#include "state/session/app_state_test_support.h"

#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "config/preferences.h"
#include "platform/app_lifecycle.h"
#include "platform/messenger_pump.h"
#include "platform/windows_shell.h"
#include "offline/drafts/drafts_fakes.h"
#include "services/desktop_commands.h"
#include "services/security_service.h"
#include "services/windows_desktop_service.h"
#include "state/chats/chats_state.h"
#include "state/posts/posts_api.h"
#include "support/fake_clock.h"
#include "support/fake_desktop_window.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/auth/auth_input.h"
#include "ui/broadcasts/broadcast_poll_composer.h"
#include "ui/broadcasts/broadcast_start_sheet.h"
#include "ui/chat/thread/thread_screen.h"
#include "ui/chat_info/chat_edit_sheets.h"
#include "ui/chat_info/business_account_screen.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "ui/chats/chat_folders_screen.h"
#include "ui/composer/create_poll_modal.h"
#include "ui/gate/app_lock_gate.h"
#include "ui/gate/lock_screen.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/note_text_field.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_fixture.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/posts/post_comments_screen.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_editor_session.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/new_chat/bot_token_dialog.h"
#include "ui/security/account_management_proof.h"
#include "ui/settings/account_rows.h"
#include "ui/settings/accounts_screen.h"
#include "ui/shell/desktop_shortcuts.h"
#include "ui/stickers/workshop/sticker_image_editor.h"
#include "ui/stickers/workshop/workshop_pack_editor.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <functional>

namespace velmina::testing {
namespace {

void settle()
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QString fieldText(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    return {};
}

// A way out of what is open and what it does when nothing stays.
struct Way {
    enum class Kind { back, tab, accountSwitch, appLock, windowClose };
    const char *name;
    std::function<void(QWidget *field)> leave;
    Kind kind = Kind::back;
};

class LeavingAPageTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // Boris and Anna on this device, Anna current: the accounts page
        // switches between them.
        signIn(kBoris, tokensFor(kBoris));
        signIn(kAnna, tokensFor(kAnna));
        prefs.load();
        runTask(notes->ready());
        app = new QWidget;
        auto *media = new MediaSettings(app);
        media->setReducedMotion(true);
        themes = new ThemeController(app);
        auto *box = new QVBoxLayout(app);
        box->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        box->addWidget(navigator);
        new OverlayHost(app, clock);
        commands.tabSelector = [this](int tab) { tabsShown.push_back(tab); };
        window = std::make_unique<DesktopShortcuts>(
            DesktopShortcuts::Deps{.commands = commands, .rootNavigator = [this] { return navigator.data(); },
                                   .enabled = [] { return true; }},
            app);
        first = new QWidget;
        spawnDetached(withoutResult(navigator->push(first, QStringLiteral("/"))));
        window->resize(400, 760);
        // The app lock over it all, with a PIN: it starts locked.
        runTask(security.setPin(kPin));
        // The system's side answers that the person is at the keyboard.
        host.setMethodCallHandler([](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
            if (call.method == "idleSeconds")
                result->success(channel::EncodableValue(std::int64_t(0)));
            else
                result->success();
        });
        lock = new AppLockGate({.security = security, .clock = clock, .lifecycle = lifecycle, .shell = &shell}, app);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(processEventsUntil([&] { return window->isActiveWindow(); }));
        ASSERT_NO_FATAL_FAILURE(unlock());
    }
    // The PIN typed at the lock screen, which has the keyboard.
    void unlock()
    {
        ASSERT_TRUE(processEventsUntil([&] { return lock->cover() == AppLockGate::Cover::lock && lock->lockScreen(); }));
        for (const QChar digit : kPin)
            key(Qt::Key(Qt::Key_0 + (digit.unicode() - '0')));
        ASSERT_TRUE(processEventsUntil([&] { return lock->cover() == AppLockGate::Cover::none; })) << "the PIN did not unlock";
        settle();
    }
    // The system locks the session: the app locks at once.
    void lockTheSession()
    {
        Q_EMIT shell.events(QStringLiteral("sessionLocked"));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        desktop.reset();
        window.reset();
        settle();
        finishNotebookWrites(*notes);
        messenger.runPending();
    }

    // The accounts page over what is open, as the menu opens it, and a
    // press on Boris's row there.
    void switchToBoris()
    {
        auto *screen = new AccountsScreen(*state);
        spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("/accounts"))));
        const auto borisRow = [&] { return screen->findChild<AccountActionRow *>(QStringLiteral("saved-account-") + kBoris); };
        ASSERT_TRUE(processEventsUntil([&] {
            navigator->finishTransition();
            return navigator->top() == screen && !screen->loading() && borisRow() && borisRow()->isVisible();
        }, 10000));
        // The list is built again as the saved accounts come: the row of now.
        settle();
        AccountActionRow *boris = borisRow();
        ASSERT_TRUE(boris);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, boris->mapTo(window.get(), boris->rect().center()));
        QCoreApplication::processEvents();
    }
    // Back as Anna once the switch has landed on Boris and the first page.
    void backAsAnna()
    {
        ASSERT_TRUE(processEventsUntil([&] { return state->currentUserId() == kBoris && navigator->depth() == 1; }, 10000))
            << "the switch did not go on";
        ASSERT_EQ(runTask(state->session().switchAccount(kAnna)), std::nullopt);
        settle();
    }
    // The window's close button, pressed over a desktop service that asks
    // what is open in the window before it quits, as the app's does.
    void closeTheWindow()
    {
        desktop.reset();
        desktopWindow = std::make_unique<FakeWindow>();
        desktop = std::make_unique<WindowsDesktopService>(WindowsDesktopService::Deps{
            .clock = clock, .shell = shell, .window = *desktopWindow, .preferences = &prefs, .portable = true});
        runTask(desktop->initialize({}));
        desktop->setQuitGuard([view = QPointer<QWidget>(app)]() -> QCoro::Task<bool> {
            auto asking = Navigator::mayAllGo(view);
            co_return co_await std::move(asking);
        });
        Q_EMIT desktopWindow->closeRequested();
        QCoreApplication::processEvents();
    }
    bool quit() const { return desktopWindow && desktopWindow->destroyed; }
    // The window of the last way out is gone with it.
    void forgetTheWindowClosed()
    {
        desktop.reset();
        desktopWindow.reset();
    }
    std::vector<Way> waysOut();

    // Waits for the page opened over the first one; the field inside it.
    QWidget *opened(const QString &fieldName)
    {
        QWidget *field = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            navigator->finishTransition();
            if (navigator->depth() < 2)
                return false;
            for (QWidget *one : navigator->top()->findChildren<QWidget *>(fieldName))
                if (one->isVisible() && one->isEnabled())
                    field = one;
            return field != nullptr;
        }, 10000));
        return field;
    }
    PostsApi posts() { return PostsApi(*state); }
    // Pushes the page over the first one, as its opener does, and waits
    // until it stands on top and `ready` holds.
    template <typename Page>
    Page *pushed(Page *page, const std::function<bool()> &ready)
    {
        spawnDetached(withoutResult(navigator->push(page)));
        EXPECT_TRUE(processEventsUntil([&] {
            navigator->finishTransition();
            return navigator->top() == page && ready();
        }, 10000));
        return page;
    }
    QWidget *openPostEditor(std::optional<Json> post)
    {
        spawnDetached(withoutResult(openPostEditorPage(first, posts(), {}, {}, std::move(post))));
        QWidget *field = opened(QStringLiteral("post-editor-text"));
        auto *editor = navigator->top()->findChild<PostEditorScreen *>();
        EXPECT_TRUE(editor && processEventsUntil([&] { return !editor->session().restoring(); }));
        return field;
    }
    // A post's own comments, opened as the app opens them; their field.
    QWidget *openPostComments()
    {
        if (commentedPost.is_null()) {
            const Json made = control.post(QStringLiteral("/__test/posts"),
                                           Json{{"userId", kAnna.toStdString()}, {"posts", Json::array({Json{{"text", "Пост Анны"}}})}});
            const QString id = toQString(made["posts"][0]["id"].get<std::string>());
            commentedPost = control.get(QStringLiteral("/__test/posts/view?id=") + id + QStringLiteral("&userId=") + kAnna)["post"];
        }
        openPostCommentsPage(first, posts(), commentedPost, {});
        QWidget *field = opened(QStringLiteral("post-comments-field"));
        auto *comments = navigator->top()->findChild<PostCommentsScreen *>();
        EXPECT_TRUE(comments && processEventsUntil([&] { return !comments->loading(); }));
        return field;
    }
    QWidget *openNote()
    {
        auto *editor = new NotebookEditor(
            {.store = *notes, .entry = *notes->entry(noteId), .editing = true, .clock = clock, .lifecycle = &lifecycle});
        return pushed(editor, [&] { return editor->bodyField()->isVisible(); })->bodyField();
    }
    // A discussion under a post of a channel Anna reads; its comment field.
    QWidget *openComments()
    {
        if (channel.isEmpty()) {
            channel = QString::fromStdString(control.post(QStringLiteral("/__test/chat"),
                                                          Json{{"type", "channel"},
                                                               {"name", "Новости"},
                                                               {"owner", kBoris.toStdString()},
                                                               {"participants", {kBoris.toStdString(), kAnna.toStdString()}}})["chatId"]
                                                  .get<std::string>());
            const Json posted = control.post(QStringLiteral("/__test/messages"),
                                             Json{{"chatId", channel.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1}});
            rootId = readTextList(posted, {"ids"}).value(0);
            runTask(state->chats().refreshChats());
        }
        auto *thread = new ThreadScreen(*state, channel, rootId, nullptr);
        return pushed(thread, [&] { return thread->isVisible() && !thread->loading(); })->input()->field();
    }
    // An own sticker pack of the workshop; its title field.
    QWidget *openPackEditor()
    {
        Json items = Json::array();
        items.push_back({{"id", "s1"}, {"url", "/api/sticker-workshop/media/x/1.png"}, {"label", ""}});
        const Json pack{{"id", "p-leave"}, {"title", "Наши котики"}, {"description", ""}, {"tags", {"кот"}},
                        {"items", items}, {"revision", 1}, {"reviewStatus", "draft"}, {"owned", true}};
        control.post(QStringLiteral("/__test/sticker-workshop/pack"), Json{{"ownerId", kAnna.toStdString()}, {"pack", pack}});
        auto *editor = new WorkshopPackEditor(*state, WorkshopPack(pack), StickerWorkshopApi(*state));
        return pushed(editor, [&] { return editor->titleField()->isVisible(); })->titleField();
    }
    // The sticker maker over a picture; its caption field.
    QWidget *openStickerMaker()
    {
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(QColor(200, 120, 40));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        auto *maker = new StickerImageEditor(png);
        return pushed(maker, [&] { return maker->pictureLoaded() && maker->captionField()->isVisible(); })->captionField();
    }
    QString addNote()
    {
        Json entry = notes->newEntry({false, std::nullopt, QString(), QStringLiteral("План")});
        const QString id = notebookEntryId(entry);
        runTask(notes->saveEntry(std::move(entry)));
        return id;
    }

    // A press and a release of the key at the window, as the keyboard sends them.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        QCoreApplication::processEvents();
    }
    void typeInto(QWidget *field, const QString &text)
    {
        QWidget *target = field;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
            target = plain->viewport();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          target->mapTo(window.get(), target->rect().center()));
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == field; }))
            << "a click on the field did not reach it (a second question over it?)";
        // To the end of the text: a line field knows only End.
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_End);
        for (const QChar c : text) {
            QTest::keyClick(window->windowHandle(), c.toLatin1());
            QCoreApplication::processEvents();
        }
    }
    // A few letters of the way's name typed at the field's end before it is
    // left that way, so that each way adds its own; `expected` follows.
    void typeBefore(const char *way, QWidget *field, QString &expected)
    {
        // The snack bars of the way before (a draft saved) go as their time
        // runs out, as a person waits for them: one may lie over the field.
        clock.advance(std::chrono::seconds(6));
        settle();
        const QString typed = QStringLiteral(" ") + QString::fromLatin1(way).left(3).toLower();
        typeInto(field, typed);
        expected += typed;
        const QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(fieldText(field).toStdString(), expected.toStdString())
            << "the keyboard is on " << (focus ? focus->metaObject()->className() : "nothing") << " "
            << (focus ? focus->objectName().toStdString() : std::string());
    }
    // The shown dialog with that title, once one shows; null when none did
    // within the wait.
    VelminaDialogAction *askedWith(const QString &title, const QString &action, int waitMs = 10000)
    {
        VelminaDialogAction *found = nullptr;
        processEventsUntil([&] {
            bool titled = false;
            for (QLabel *label : app->findChildren<QLabel *>())
                titled = titled || (label->isVisible() && label->text() == title);
            for (VelminaDialogAction *one : app->findChildren<VelminaDialogAction *>())
                if (titled && one->isVisible() && one->text() == action)
                    found = one;
            return found != nullptr;
        }, waitMs);
        return found;
    }

    TempDir prefsDir;
    Preferences prefs{prefsDir.file(QStringLiteral("prefs.json"))};
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel host{messenger.host(), WindowsShell::kChannel};
    WindowsShell shell{messenger.app()};
    std::unique_ptr<FakeWindow> desktopWindow;
    std::unique_ptr<WindowsDesktopService> desktop;

    static inline const QString kPin = QStringLiteral("2580");
    MemoryVault lockVault;
    std::unique_ptr<LocalAuthentication> localAuth = createSystemLocalAuthentication();
    SecurityService security{{.vault = lockVault,
                              .clock = clock,
                              .localAuth = *localAuth,
                              .executor = [](std::function<QByteArray()> work) -> QCoro::Task<QByteArray> { co_return work(); }}};
    QPointer<AppLockGate> lock;

    DesktopCommands commands;
    QPointer<ThemeController> themes;
    std::vector<int> tabsShown;
    QPointer<QWidget> app;
    QPointer<Navigator> navigator;
    QPointer<QWidget> first;
    std::unique_ptr<DesktopShortcuts> window;

    TempDir notesDir;
    NoSecrets noSecrets;
    NoArchive noArchive;
    ManualAppLifecycle lifecycle;
    std::unique_ptr<NotebookStore> notes = std::make_unique<NotebookStore>(
        NotebookStoreDeps{QStringLiteral("u1"), notesDir.file(QStringLiteral("documents")),
                          notesDir.file(QStringLiteral("temp")), SecureStorage(noSecrets), clock, noArchive});
    QString noteId;
    QString channel;
    QString rootId;
    Json commentedPost;
};

// The ways out of the window's page, but for a press outside, which only a
// layer has.
std::vector<Way> LeavingAPageTest::waysOut()
{
    return {
        {"Escape", [this](QWidget *) { key(Qt::Key_Escape); }},
        {"Alt+Left", [this](QWidget *) { key(Qt::Key_Left, Qt::AltModifier); }},
        {"the mouse's back button",
         [this](QWidget *field) {
             const QPoint at = field->mapTo(window.get(), QPoint(2, 2));
             QTest::mousePress(window->windowHandle(), Qt::BackButton, {}, at);
             QTest::mouseRelease(window->windowHandle(), Qt::BackButton, {}, at);
             QCoreApplication::processEvents();
         }},
        {"Ctrl+3", [this](QWidget *) { key(Qt::Key_3, Qt::ControlModifier); }, Way::Kind::tab},
        {"an account switch", [this](QWidget *) { switchToBoris(); }, Way::Kind::accountSwitch},
        {"the app lock", [this](QWidget *) { lockTheSession(); }, Way::Kind::appLock},
        {"closing the window", [this](QWidget *) { closeTheWindow(); }, Way::Kind::windowClose},
    };
}

struct PageRow {
    const char *name;
    // Opens the page as the app does; the field the person types into.
    std::function<QWidget *()> open;
    // The question the page asks before an edit goes and its answer that
    // stays; no question: the page keeps the text itself and goes.
    QString question;
    QString stay;
};

TEST_F(LeavingAPageTest, EveryWayOutKeepsTheTypedTextOrAsksFirst)
{
    const std::vector<Way> ways = waysOut();
    const PageRow rows[] = {
        {"a new post", [this] { return openPostEditor(std::nullopt); }, {}, {}},
        {"an edit of a published post",
         [this] {
             const Json seeded = control.post(QStringLiteral("/__test/posts"),
                                                Json{{"userId", kAnna.toStdString()}, {"posts", {{{"text", "Мой пост"}}}}})["posts"][0];
             const QString id = toQString(seeded["id"].get<std::string>());
             const Json post = control.get(QStringLiteral("/__test/posts/view?id=") + id + QStringLiteral("&userId=") + kAnna)["post"];
             return openPostEditor(post);
         },
         QStringLiteral("Закрыть редактор?"), QStringLiteral("Продолжить")},
        {"the profile's edit from the posts profile",
         [this] {
             spawnDetached(withoutResult(pushPostsPage(first, posts(), new ProfileEditScreen({.state = *state}),
                                                       QStringLiteral("profile/edit"))));
             return opened(QStringLiteral("profile-edit-name-edit"));
         },
         QStringLiteral("Сохранить изменения?"), QStringLiteral("Отмена")},
        {"a channel post's comment", [this] { return openComments(); }, {}, {}},
        {"a post's comment", [this] { return openPostComments(); }, {}, {}},
        {"the workshop's pack editor", [this] { return openPackEditor(); }, QStringLiteral("Есть несохранённые изменения"),
         QStringLiteral("Остаться")},
        {"the workshop's sticker maker", [this] { return openStickerMaker(); },
         QStringLiteral("Есть несохранённые изменения"), QStringLiteral("Остаться")},
        {"the business profile",
         [this] {
             auto *page = new BusinessAccountScreen({.state = *state});
             pushed(page, [&] { return !page->loading(); });
             return opened(QStringLiteral("business-company-edit"));
         },
         QStringLiteral("Закрыть редактор?"), QStringLiteral("Продолжить")},
        {"the folder editor",
         [this] {
             auto *editor = new CustomFolderEditScreen(*state, std::nullopt);
             return pushed(editor, [&] { return editor->titleField()->isVisible(); })->titleField();
         },
         QStringLiteral("Закрыть редактор?"), QStringLiteral("Продолжить")},
        {"a note",
         [this] {
             if (noteId.isEmpty())
                 noteId = addNote();
             return openNote();
         },
         {}, {}},
    };
    for (const PageRow &row : rows) {
        SCOPED_TRACE(row.name);
        // The snack bars of the row before (a draft saved) go as their
        // time runs out, as a person waits for them.
        clock.advance(std::chrono::seconds(6));
        settle();
        QString expected;
        QWidget *field = row.open();
        ASSERT_TRUE(field);
        expected = fieldText(field);
        for (const Way &way : ways) {
            SCOPED_TRACE(way.name);
            ASSERT_NO_FATAL_FAILURE(typeBefore(way.name, field, expected));
            QPointer<QWidget> page = navigator->top();
            tabsShown.clear();
            forgetTheWindowClosed();
            way.leave(field);
            if (way.kind == Way::Kind::appLock) {
                ASSERT_NO_FATAL_FAILURE(unlock());
                EXPECT_EQ(askedWith(row.question, row.stay, 0), nullptr) << "the lock asked";
                EXPECT_EQ(navigator->top(), page.data()) << "the page went under the lock";
                EXPECT_EQ(fieldText(field).toStdString(), expected.toStdString());
                continue;
            }
            if (!row.question.isEmpty()) {
                VelminaDialogAction *stay = askedWith(row.question, row.stay);
                ASSERT_TRUE(stay) << "the page went without asking";
                QTest::mouseClick(stay, Qt::LeftButton);
                settle();
                ASSERT_TRUE(page);
                EXPECT_EQ(state->currentUserId(), kAnna) << "the account changed though the person stayed";
                EXPECT_FALSE(quit()) << "the app quit though the person stayed";
                EXPECT_TRUE(tabsShown.empty()) << "a tab showed over the page that stayed";
                if (way.kind == Way::Kind::accountSwitch) {
                    // Back from the accounts page to the page that stayed.
                    key(Qt::Key_Left, Qt::AltModifier);
                    ASSERT_TRUE(processEventsUntil([&] {
                        navigator->finishTransition();
                        return navigator->top() == page.data();
                    }));
                }
                EXPECT_EQ(navigator->top(), page.data());
                EXPECT_EQ(fieldText(field).toStdString(), expected.toStdString());
                continue;
            }
            switch (way.kind) {
            case Way::Kind::accountSwitch: ASSERT_NO_FATAL_FAILURE(backAsAnna()); break;
            case Way::Kind::windowClose:
                ASSERT_TRUE(processEventsUntil([&] { return quit(); })) << "the app did not quit";
                // The process ends: what was open goes unasked.
                navigator->popToFirst();
                break;
            case Way::Kind::tab:
            case Way::Kind::appLock:
            case Way::Kind::back: break;
            }
            ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == 1; }, 10000)) << "the page stayed";
            if (way.kind == Way::Kind::tab) {
                EXPECT_EQ(tabsShown, std::vector<int>{2});
            }
            settle();
            field = row.open();
            ASSERT_TRUE(field);
            EXPECT_EQ(fieldText(field).toStdString(), expected.toStdString()) << "the text typed was not kept";
        }
        navigator->popToFirst();
        settle();
    }
}

// A sheet or dialog of the window's overlay that holds what the person typed
// or shows what cannot be shown again, left by every way out of the window
// and by a press outside it (not by an account switch: it covers the window,
// so the accounts page cannot be reached while it is up). One that holds
// typed text asks first, and answering "stay" leaves it, the text, the tab
// and the app as they were; one that only its own buttons close stays as it
// is, unasked.
TEST_F(LeavingAPageTest, EveryWayOutOfASheetKeepsTheTypedTextOrAsksFirst)
{
    std::vector<Way> ways = waysOut();
    std::erase_if(ways, [](const Way &way) { return way.kind == Way::Kind::accountSwitch; });
    ways.insert(ways.begin() + 1, Way{"a press outside", [this](QWidget *) {
                                          QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
                                          QCoreApplication::processEvents();
                                      }});
    // Shown as the app shows it, the sheet's field, once it is up.
    const auto shownField = [this](auto field) -> QWidget * {
        QWidget *shown = nullptr;
        processEventsUntil([&] {
            shown = field();
            return shown && shown->isVisible();
        });
        return shown;
    };
    const auto inHost = [this](QWidget *sheet) {
        spawnDetached(withoutResult(
            OverlayHost::of(first)->showSheet(sheet, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true})));
    };
    const auto named = [this](const char *name) {
        return [this, name]() -> QWidget * { return app->findChild<QWidget *>(QString::fromLatin1(name)); };
    };
    const struct {
        const char *name;
        // Shows it as the app does; the field the person types into.
        std::function<QWidget *()> open;
        // Closed only by its own buttons, this one: it shows a bot's token
        // that is never shown again, and nothing is typed into it.
        const char *closedBy = nullptr;
    } rows[] = {
        {"the poll sheet",
         [&] {
             spawnDetached(withoutResult(showCreatePollModal(first, false, [] { return qint64(0); })));
             return shownField([&]() -> QWidget * {
                 auto *sheet = app->findChild<CreatePollModal *>();
                 return sheet ? sheet->questionField() : nullptr;
             });
         }},
        {"a broadcast's poll sheet",
         [&] {
             spawnDetached(withoutResult(showBroadcastPollComposer(
                 first, [](ChannelBroadcastPollDraft) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; })));
             return shownField([&]() -> QWidget * {
                 auto *sheet = app->findChild<BroadcastPollComposer *>();
                 return sheet ? sheet->questionField() : nullptr;
             });
         }},
        {"a broadcast's start sheet",
         [&] {
             spawnDetached(withoutResult(showChannelBroadcastSetupSheet(first, QStringLiteral("Новости"))));
             return shownField([&]() -> QWidget * {
                 auto *sheet = app->findChild<ChannelBroadcastSetupSheet *>();
                 return sheet ? sheet->titleField() : nullptr;
             });
         }},
        {"a group's edit sheet",
         [&] {
             auto *sheet = new GroupChannelEditSheet(*state, {.chatId = QStringLiteral("c-club"),
                                                              .title = QStringLiteral("Клуб"),
                                                              .initialName = QStringLiteral("Клуб"),
                                                              .initialDescription = QStringLiteral("Про книги"),
                                                              .chatType = QStringLiteral("group")});
             inHost(sheet);
             return shownField([sheet]() -> QWidget * { return sheet->descriptionField(); });
         }},
        {"an owned bot's edit sheet",
         [&] {
             auto *sheet = new OwnedBotEditSheet(*state, Json{{"_id", "b-1"}, {"username", "helper_bot"}, {"bio", "Помогает"}}, [] {});
             inHost(sheet);
             return shownField([sheet]() -> QWidget * { return sheet->descriptionField(); });
         }},
        {"the login protection's new password",
         [&] {
             spawnDetached(withoutResult(promptAccountSecret(first, QStringLiteral("Новый пароль"), std::nullopt, true)));
             return shownField([&]() -> QWidget * {
                 auto *field = app->findChild<AuthTextField *>(QStringLiteral("account-secret-field"));
                 return field ? field->edit() : nullptr;
             });
         }},
        {"a new bot's token",
         [&] {
             spawnDetached(showBotTokenDialog(first, QStringLiteral("123456:ABC-token"), [](const QString &) { return true; }));
             return shownField(named("bot-token-text"));
         },
         "bot-token-saved"},
    };
    // Every one that asks, asks the question the post editor's back arrow asks.
    const QString question = QStringLiteral("Закрыть редактор?");
    const auto questionShown = [&] {
        for (QLabel *label : app->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == question)
                return true;
        return false;
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget *field = row.open();
        ASSERT_TRUE(field);
        QPointer<QWidget> shown(field);
        QString expected = fieldText(field);
        for (const Way &way : ways) {
            SCOPED_TRACE(way.name);
            tabsShown.clear();
            forgetTheWindowClosed();
            if (row.closedBy) {
                // The keyboard in the dialog, as a click on its text puts it.
                QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, field->mapTo(window.get(), field->rect().center()));
                QCoreApplication::processEvents();
            } else {
                ASSERT_NO_FATAL_FAILURE(typeBefore(way.name, field, expected));
            }
            way.leave(field);
            if (way.kind == Way::Kind::appLock) {
                ASSERT_NO_FATAL_FAILURE(unlock());
            }
            if (row.closedBy || way.kind == Way::Kind::appLock) {
                settle();
                EXPECT_FALSE(questionShown()) << "asked though nothing was taken away";
            } else {
                VelminaDialogAction *stay = askedWith(question, QStringLiteral("Продолжить"));
                ASSERT_TRUE(stay) << "it went without asking";
                QTest::mouseClick(stay, Qt::LeftButton);
                settle();
            }
            ASSERT_TRUE(shown && shown->isVisible()) << "it went though the person stayed";
            EXPECT_EQ(fieldText(field).toStdString(), expected.toStdString());
            EXPECT_TRUE(tabsShown.empty()) << "a tab showed under it";
            EXPECT_FALSE(quit()) << "the app quit under it";
            EXPECT_EQ(navigator->depth(), 1);
        }
        // Answering the other way (or its own button) lets it go.
        if (row.closedBy) {
            QWidget *button = app->findChild<QWidget *>(QString::fromLatin1(row.closedBy));
            ASSERT_TRUE(button);
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window.get(), button->rect().center()));
        } else {
            key(Qt::Key_Escape);
            VelminaDialogAction *leave = askedWith(question, QStringLiteral("Закрыть"));
            ASSERT_TRUE(leave);
            QTest::mouseClick(leave, Qt::LeftButton);
        }
        EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "it stayed after the person left";
        settle();
    }
}

// The question a sheet asks stands over the sheet, which stays drawn beneath
// it, in a narrow and a wide window, light and dark.
TEST_F(LeavingAPageTest, TheQuestionOfASheetStandsOverIt)
{
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{400, "dark"}, std::pair{1200, "light"},
                                       std::pair{1200, "dark"}}) {
        SCOPED_TRACE(width);
        SCOPED_TRACE(theme);
        themes->setThemeKey(QString::fromLatin1(theme));
        window->resize(width, 760);
        auto *sheet = new GroupChannelEditSheet(*state, {.chatId = QStringLiteral("c-club"),
                                                         .title = QStringLiteral("Клуб"),
                                                         .initialName = QStringLiteral("Клуб"),
                                                         .initialDescription = QStringLiteral("Про книги"),
                                                         .chatType = QStringLiteral("group")});
        spawnDetached(withoutResult(
            OverlayHost::of(first)->showSheet(sheet, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true})));
        ASSERT_TRUE(processEventsUntil([&] { return sheet->descriptionField()->isVisible(); }));
        QString expected = fieldText(sheet->descriptionField());
        ASSERT_NO_FATAL_FAILURE(typeBefore("Escape", sheet->descriptionField(), expected));
        key(Qt::Key_Escape);
        VelminaDialogAction *stay = askedWith(QStringLiteral("Закрыть редактор?"), QStringLiteral("Продолжить"));
        ASSERT_TRUE(stay);
        OverlayHost *host = OverlayHost::of(first);
        const QList<OverlayLayer *> layers = host->layers();
        ASSERT_EQ(layers.size(), 2);
        OverlayLayer *question = host->topLayer();
        OverlayLayer *under = OverlayLayer::enclosing(sheet);
        ASSERT_TRUE(question && under && question != under);
        for (OverlayLayer *one : layers)
            one->finishAnimation();
        settle();
        EXPECT_TRUE(sheet->isVisible()) << "the sheet went from under its question";
        EXPECT_TRUE(question->isAncestorOf(stay));
        const QRect panel = question->panelRect();
        EXPECT_TRUE(app->rect().contains(QRect(question->mapTo(app.data(), panel.topLeft()), panel.size())))
            << "the question does not fit the window";
        // The whole question shows: its text does not scroll.
        for (auto *body : question->findChildren<QScrollArea *>())
            EXPECT_FALSE(body->verticalScrollBar()->isVisible()) << "the question's text scrolls at " << width;
        saveScreenshot(window.get(), QStringLiteral("leaving_sheet_question_%1_%2").arg(width).arg(QString::fromLatin1(theme)));
        QTest::mouseClick(stay, Qt::LeftButton);
        settle();
        EXPECT_EQ(fieldText(sheet->descriptionField()).toStdString(), expected.toStdString());
        key(Qt::Key_Escape);
        VelminaDialogAction *leave = askedWith(QStringLiteral("Закрыть редактор?"), QStringLiteral("Закрыть"));
        ASSERT_TRUE(leave);
        QTest::mouseClick(leave, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return host->layers().isEmpty(); }));
    }
}

} // namespace
} // namespace velmina::testing
