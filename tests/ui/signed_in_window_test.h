#pragma once

// A window signed in to Anna's account: the scopes a page finds on its
// window (media, theme), a root navigator, and the page pushed as its first
// route. The chats tab and the shell are tested inside it.

#include "state/chats/chats_test_support.h"

#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {

// Queued calls and deferred deletes run, a few rounds deep.
inline void settle()
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The shown dialog action of that label under `root`, once one shows; null
// when none did.
inline VelminaDialogAction *shownDialogAction(QWidget &root, const QString &label)
{
    VelminaDialogAction *found = nullptr;
    processEventsUntil([&] {
        for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
            if (action->isVisible() && action->text() == label)
                found = action;
        return found != nullptr;
    });
    return found;
}

// A private chat with the peer as the list shows it: a private chat without
// any message stays out of the list.
inline Json listedPrivateChat(const QString &id, const QString &peerId, const char *peerName, qint64 seconds,
                              qint64 unread = 0, const char *text = "привет")
{
    Json chat{{"_id", id.toStdString()},
              {"type", "private"},
              {"unreadCount", unread},
              {"participants", Json::array({userMap(kAnna, "Анна"), userMap(peerId, peerName)})},
              {"updatedAt", at(seconds)}};
    chat["lastMessage"] = messageMap(QStringLiteral("m-") + id, id, peerId, seconds, text);
    return chat;
}

class SignedInWindowTest : public AppStateTest {
protected:
    void SetUp() override
    {
        // The state's transport trusts the server's CA, which exists once
        // the server has started.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        make(QStringLiteral("https://127.0.0.1:9"));
        signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
        makeWindow();
    }
    // Anna signed in on the seeded test server afresh, in the window.
    void signInOnSeededServer()
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
    }
    // The window's scopes and its root navigator; tests add their own scopes.
    virtual void makeWindow()
    {
        media = new MediaSettings(&root);
        media->setReducedMotion(true);
        theme = new ThemeController(&root);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&root);
        box->addWidget(navigator);
    }
    void TearDown() override
    {
        delete page;
        // Its routes' waiters hear of the dismissal from the event loop:
        // they run here, not after the last test when nothing runs them.
        delete navigator.data();
        settle();
    }

    // A page holding the widget edge to edge.
    static QWidget *pageAround(QWidget *content)
    {
        auto *holder = new QWidget;
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(content);
        return holder;
    }
    // The page becomes the window's first route; the window shows at size.
    void showPage(QWidget *shown, QSize size)
    {
        page = shown;
        spawnDetached(withoutResult(navigator->push(page, QStringLiteral("/"))));
        root.resize(size);
        root.show();
        settle();
    }
    void resize(QSize size)
    {
        root.resize(size);
        settle();
    }
    void load(const Json &list) { ChatsStateTestAccess::applyLoaded(state->chats(), list); }
    // The window at 400 and 1200 px wide, light and dark, each saved as
    // "<name>_<width>_<look>"; it ends light at 420 px.
    void shootWidthsAndLooks(const QString &name, int height = 900)
    {
        for (const int width : {400, 1200})
            for (const QString &look : {QStringLiteral("light"), QStringLiteral("dark")}) {
                theme->setForceDark(look == u"dark");
                resize(QSize(width, height));
                saveScreenshot(&root, QStringLiteral("%1_%2_%3").arg(name).arg(width).arg(look));
            }
        theme->setForceDark(false);
        resize(QSize(420, height));
    }

    QWidget root;
    MediaSettings *media = nullptr;
    ThemeController *theme = nullptr;
    QPointer<Navigator> navigator;
    LocalChatOptions options{preferences};
    QPointer<QWidget> page;
};

} // namespace velmina::testing
