#pragma once

// What the whole-app roads share: the run's own test server's switches, and
// finding what the window shows.

#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QScrollBar;
class QScrollArea;

namespace velmina {
class AppearanceSettingsScreen;
class ChatDetailScreen;
class MainShell;
class MenuTab;
namespace testing {
class PersonAtWindow;

// A /__test/ request to the run's own server; its answer, none when it
// refused or did not answer.
std::optional<Json> postToTestServer(const QString &path, const Json &body);
// A GET of the run's own server (a /__test/ record), the same way.
std::optional<Json> getFromTestServer(const QString &path);
// Sends the answers a "hold" fault keeps back on the route, once the server
// holds one: the app's request may reach the server after the road asks (it
// prepares the file first, or opens a connection), and a release before it
// would free nothing and leave the request held for good. False when none
// was held in time.
bool releaseWhenHeld(const QString &route);

// A file kept by the run's own server at "/uploads/<name>"; false when it
// refused.
bool uploadToTestServer(const QString &name, const QByteArray &bytes);
// A message from `senderId` stored in the chat and pushed to `readerId` over
// the realtime socket, as the service pushes a new one: `fields` with the
// content, the stored id and the time of now. Its id; none when the server
// refused.
std::optional<QString> receiveMessage(const QString &chatId, const QString &senderId, const QString &readerId,
                                      const Json &fields, const QString &content);
// The bytes the run's own server gives for a stored file's address, asked
// as the app asks for a protected file: with the session's bearer.
std::optional<QByteArray> storedBytesAt(const QString &path, const QString &bearer);

// The first widget of the type (and name) the window shows.
template <typename T>
T *visibleOne(QWidget &window, const QString &name = {})
{
    for (T *widget : window.findChildren<T *>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// The page's widget of that type and name from its newest build: a page
// built again deletes its old widgets later and marks them "gone" meanwhile.
template <typename T>
T *newestChild(QWidget *page, const QString &name)
{
    T *found = nullptr;
    if (page)
        for (T *widget : page->findChildren<T *>(name))
            if (!widget->property("gone").toBool())
                found = widget;
    return found;
}

// A click on the middle of the widget once it stands still; false when
// there is no widget or the click did not land on it.
bool clickWidget(PersonAtWindow &person, const QWidget *widget, const char *what);

// A click on the visible widget of that name once it stands still, found
// again at every look: a page that builds it again meanwhile shows the
// person the same control in the same place. False (with the failure said)
// when it never stood still on the window.
bool clickShown(PersonAtWindow &person, QWidget &window, const QString &name, const char *what);

// The test server's live broadcast of the chat; none while it has none.
std::optional<Json> liveBroadcastOnServer(const QString &chatId);

// The bottom bar's or the rail's entry that leads to the tab of that name.
QAbstractButton *tabEntry(MainShell &shell, const QString &label);

// Where the bar's handle is, in the bar.
QRect scrollBarHandle(const QScrollBar *bar);

// Scrolls the area (by its scroll bar, else the wheel) until a press at
// the target's middle reaches it inside the area's view; false when it
// never did.
bool scrollIntoReach(PersonAtWindow &person, QScrollArea *scroller, QWidget *target);
// The same for a row the view may build again: `find` gives it on each look.
bool scrollIntoReach(PersonAtWindow &person, QScrollArea *scroller, const std::function<QWidget *()> &find);

// Меню in the shell clicked: the menu tab once it shows, else null (with
// the failure said).
MenuTab *openMenu(PersonAtWindow &person, QWidget &window);
// Меню in the shell, then the menu's row of that title, brought into reach
// (up or down the menu) and clicked; false (with the failure said) when
// either is missing.
bool openMenuRow(PersonAtWindow &person, QWidget &window, const QString &title);
// The rows of the menu or sheet on top of the window.
QList<QAbstractButton *> menuRows(QWidget &window);
// Clicks the row of that label in the menu or sheet on top, once it shows.
bool chooseInMenu(PersonAtWindow &person, QWidget &window, const QString &label);
// Меню → Оформление, which is the chat settings page, and there
// "Оформление чатов": the full appearance settings; none when a step did
// not come.
AppearanceSettingsScreen *openAppearanceSettings(PersonAtWindow &person, QWidget &window);
// Back from the appearance settings and from the chat settings page under
// them, each by its back button where it has one (beside the menu, pages
// have none).
bool leaveAppearanceSettings(PersonAtWindow &person, QWidget &window);

// The page is where a person sees it: shown, and its navigator no longer
// sliding it in or out (a click during the slide lands where the control was).
bool pageSettled(const QWidget *page);

// Signs the sample user (or the account of that e-mail, with the sample
// password) in through the sign-in form, typed as a person types it;
// returns (with a fatal failure) unless the shell shows.
void signInThroughTheForm(PersonAtWindow &person, QWidget &window,
                          const QString &email = QStringLiteral("anna@velmina.test"));

// Opens the chat by a click on its row in the chat list; its page.
// Turns the wheel over the chat list until the chat's row is in view;
// false when it never comes.
bool scrollChatRowIntoView(PersonAtWindow &person, QWidget &window, const QString &chatId);
ChatDetailScreen *openChatFromList(PersonAtWindow &person, QWidget &window, const QString &chatId);

// The chat's attach button clicked, then the menu's entry with the label;
// false when either was not there to click.
bool chooseAttachEntry(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat, const QString &label);

// A drag from the desktop ending at the window's point: it enters, moves
// and is let go there, and the window decides which widget takes it.
bool dropOnWindowAt(QWidget &window, QPoint point, const QStringList &paths);

// The window's point at the middle of a part of the message's row (a hit
// target's name: "tile:0", "voice-play"), once it is laid out, in the
// list's view and a press there reaches the list.
std::optional<QPoint> partOfMessage(PersonAtWindow &person, ChatDetailScreen *chat, const QString &messageId,
                                    const QString &part);

// The system file picker that the last step opened, answered as a person
// answers it: the path typed and Return pressed; false when no picker came
// or it stayed open. The window gets its activation back afterwards.
bool pickInFileDialog(QWidget &window, const QString &path);

} // namespace testing
} // namespace velmina
