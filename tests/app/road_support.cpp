/*
 * Drives the application's window for the road tests through clicks, keys, wheel turns and file
 * drops, and asks the run's own server to set up or report the state behind it. JSON exchanges
 * with the server share one blocking request helper, while stored files are fetched as raw bytes.
 * Steps at the window follow one pattern: poll with processEventsUntil until a widget is there,
 * act on it, then poll for the result. They build on each other: sign-in brings up the shell, the
 * shell's menu or chat list leads to a page, and rows are scrolled into reach before they are
 * pressed. Failure comes back as false, null or an empty optional, in many steps with a recorded
 * test failure too, so a caller has to check the result before going on.
 */
#include "app/road_support.h"

#include "app/person_at_window.h"
#include "support/test_support.h"
#include "support/ui_turn_watch.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/login_screen.h"
#include "models/message.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat_info/chat_settings_screen.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/composer/attach_menu.h"
#include "ui/composer/smart_message_input.h"
#include "ui/glass/glass_bottom_nav.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/shell/main_shell.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/shell/menu_tab.h"
#include "ui/shell/workspaces.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QToolButton>
#include <QtCore/QDateTime>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QDropEvent>
#include <QtGui/QWindow>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// One request to the run's own server: its JSON answer, none when it does not
// answer in time, refuses or answers something else.
std::optional<Json> askTestServer(const QString &path, const std::optional<Json> &body)
{
    // The manager lives for this one call, so no connection or cookie carries over from one
    // request to the next.
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(qEnvironmentVariable("VELMINA_API_ORIGIN") + path)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The run's certificates are added to the default ones in this request's own configuration;
    // the process-wide default stays as it was.
    tls.setCaCertificates(tls.caCertificates() +
                          QSslCertificate::fromPath(qEnvironmentVariable("VELMINA_EXTRA_CA"), QSsl::Pem));
    request.setSslConfiguration(tls);
    QNetworkReply *reply = nullptr;
    // Having a body is what makes this a POST; std::nullopt gives a GET. A JSON null passed as the
    // body is still a body and is posted.
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply = nam.post(request, QByteArray::fromStdString(body->dump()));
    } else {
        reply = nam.get(request);
    }
    // The reply can finish only while events are being processed, so the wait has to run the event
    // loop. After ten seconds the request counts as unanswered.
    const bool answered = processEventsUntil([&] { return reply->isFinished(); }, 10000);
    std::optional<Json> answer;
    if (answered && reply->error() == QNetworkReply::NoError)
        answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
    // Ends a request that is still running after the timeout; on a finished reply it does nothing.
    // The reply is deleted before the manager that is its parent goes out of scope.
    reply->abort();
    delete reply;
    // The parse is told not to throw and marks bad text as discarded instead, so an HTML page or
    // an empty body ends up as no answer rather than as an exception.
    if (answer && answer->is_discarded())
        answer.reset();
    return answer;
}

} // namespace

std::optional<Json> postToTestServer(const QString &path, const Json &body)
{
    return askTestServer(path, body);
}

std::optional<Json> getFromTestServer(const QString &path)
{
    return askTestServer(path, std::nullopt);
}

// Asks again and again, because the request to be let go may not have reached the server yet: an
// answer of 0 released means "not held so far", and the first answer of 1 or more ends the wait.
// The look itself posts, so it stops at the first success and does not release a later request by
// accident.
bool releaseWhenHeld(const QString &route)
{
    return processEventsUntil([&] {
        const std::optional<Json> released =
            postToTestServer(QStringLiteral("/__test/release"), Json{{"route", route.toStdString()}});
        return released && released->value("released", 0) >= 1;
    }, 20000);
}

// The bytes travel as base64 text inside JSON, which cannot carry raw binary; 3 bytes become 4
// characters. True means that the server answered with valid JSON; what the answer says is not
// looked at.
bool uploadToTestServer(const QString &name, const QByteArray &bytes)
{
    return postToTestServer(QStringLiteral("/__test/uploads"),
                            Json{{"name", name.toStdString()}, {"base64", bytes.toBase64().toStdString()}})
        .has_value();
}

// Makes a message arrive as if another person had sent it, in two posts: the first stores it and
// yields its id, the second emits the socket event to the reader with a matching body. The order
// matters, since the event needs the stored id. When the second post fails the result is empty
// although the message is already stored.
std::optional<QString> receiveMessage(const QString &chatId, const QString &senderId, const QString &readerId,
                                      const Json &fields, const QString &content)
{
    const std::optional<Json> stored = postToTestServer(
        QStringLiteral("/__test/messages"), Json{{"chatId", chatId.toStdString()},
                                                 {"senderId", senderId.toStdString()},
                                                 {"count", 1},
                                                 {"content", content.toStdString()},
                                                 {"fields", fields}});
    if (!stored || !stored->contains("ids") || !(*stored)["ids"].is_array() || (*stored)["ids"].empty())
        return std::nullopt;
    const Json id = (*stored)["ids"][0];
    // The caller's fields come first and the fixed keys are written over them, so an "id",
    // "sender" or "readBy" among the fields does not survive in the event.
    Json message = fields;
    message["_id"] = id;
    message["id"] = id;
    message["chatId"] = chatId.toStdString();
    message["sender"] = senderId.toStdString();
    // The server numbers what it posts.
    message["content"] = (content + QStringLiteral(" 1")).toStdString();
    message["createdAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // The sender has read the message and the reader has not, so it arrives as unread for the
    // reader.
    message["readBy"] = Json::array({senderId.toStdString()});
    message["reactions"] = Json::array();
    if (!postToTestServer(QStringLiteral("/__test/socket/emit"), Json{{"userId", readerId.toStdString()},
                                                                     {"event", "receive_message"},
                                                                     {"args", Json::array({message})}}))
        return std::nullopt;
    // A string id is taken without its JSON quotes; any other kind is written out as JSON, so the
    // number 42 becomes "42".
    return id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromStdString(id.dump());
}

// Fetches a file as the owner of the bearer token. An empty file gives an optional holding zero
// bytes, while a refusal or a ten-second timeout gives an empty optional, so test has_value() and
// not the size.
std::optional<QByteArray> storedBytesAt(const QString &path, const QString &bearer)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(qEnvironmentVariable("VELMINA_API_ORIGIN") + path)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() +
                          QSslCertificate::fromPath(qEnvironmentVariable("VELMINA_EXTRA_CA"), QSsl::Pem));
    request.setSslConfiguration(tls);
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    QNetworkReply *reply = nam.get(request);
    const bool answered = processEventsUntil([&] { return reply->isFinished(); }, 10000);
    std::optional<QByteArray> bytes;
    if (answered && reply->error() == QNetworkReply::NoError)
        bytes = reply->readAll();
    reply->abort();
    delete reply;
    return bytes;
}

// A null widget gives false without a click, so the result of a lookup can be passed straight in.
bool clickWidget(PersonAtWindow &person, const QWidget *widget, const char *what)
{
    return widget && person.click(widget, what);
}

bool clickShown(PersonAtWindow &person, QWidget &window, const QString &name, const char *what)
{
    return person.clickFound([&] { return visibleOne<QWidget>(window, name); }, what);
}

// Returns the first record of this chat whose status is "live". An empty result means either that
// there is none or that the server gave no answer; the two cannot be told apart here.
std::optional<Json> liveBroadcastOnServer(const QString &chatId)
{
    const std::optional<Json> all = getFromTestServer(QStringLiteral("/__test/broadcasts"));
    if (!all)
        return std::nullopt;
    for (const Json &record : all->value("broadcasts", Json::array()))
        if (record.value("chatId", std::string()) == chatId.toStdString() && record.value("status", std::string()) == "live")
            return record;
    return std::nullopt;
}

// Looks in the bottom bar when it is shown and in the side rail otherwise, so a road works at both
// window widths. The label may be the accessible name, the text or the tooltip, because an entry
// drawn as a bare icon has no text to match. Hidden entries are passed over; null means no match.
QAbstractButton *tabEntry(MainShell &shell, const QString &label)
{
    QList<QAbstractButton *> entries;
    if (shell.bottomNavShown() && shell.bottomNav())
        for (GlassNavButton *button : shell.bottomNav()->buttons())
            entries.push_back(button);
    else
        entries = shell.railEntries();
    for (QAbstractButton *entry : entries)
        if (entry->isVisible() &&
            (entry->accessibleName() == label || entry->text() == label || entry->toolTip() == label))
            return entry;
    return nullptr;
}

// Gives the handle's rectangle in the bar's own coordinates, as the current style draws it.
// QScrollBar's own way to fill the option is protected, so range, value and steps are copied by
// hand; initFrom sets only the general widget state, and without the rest the style would place
// the handle wrongly.
QRect scrollBarHandle(const QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

// Makes at most one scrolling move per look and then returns false, so the next look measures the
// target afresh after the view has moved. It gives up when the wait's own time limit runs out.
bool scrollIntoReach(PersonAtWindow &person, QScrollArea *scroller, const std::function<QWidget *()> &find)
{
    return processEventsUntil([&] {
        // Found again on every look: a view that builds its rows again
        // replaces the row.
        QWidget *target = find();
        if (!target)
            return false;
        // Both tests are needed: the first finds the target uncovered at the point to be pressed,
        // the second finds its centre inside this scroller's viewport.
        if (person.reaches(target, person.pointOf(target)) &&
            scroller->viewport()->rect().contains(target->mapTo(scroller->viewport(), target->rect().center())))
            return true;
        // A target above the view's middle (under a bar over its top, or
        // above it) is reached upwards, any other downwards; in a row that
        // scrolls only sideways, left of the middle is "above" (the wheel
        // turns such a row), anything else right.
        const QPoint middle = target->mapTo(scroller->viewport(), target->rect().center());
        const bool sideways =
            scroller->verticalScrollBar()->maximum() == 0 && scroller->horizontalScrollBar()->maximum() > 0;
        const bool above = sideways ? middle.x() < scroller->viewport()->width() / 2
                                    : middle.y() < scroller->viewport()->height() / 2;
        // Upwards, a press on the groove just above the handle (the bar's
        // top may lie under that bar); downwards, near the bar's end: its
        // arrow, a line at a time, so the target never passes the middle.
        QScrollBar *bar = scroller->verticalScrollBar();
        if (bar->isVisible() && above) {
            const QRect handle = scrollBarHandle(bar);
            // Four pixels above the handle, so a handle whose top is at 40 is paged from 36. A
            // handle at 4 or less has no groove left to press, and the wheel below takes over.
            const QPoint groove(bar->width() / 2, handle.top() - 4);
            if (handle.top() > 4 && person.reaches(bar, person.pointOf(bar, groove))) {
                person.clickAt(person.pointOf(bar, groove));
                return false;
            }
        }
        // A target pages away down (the end of a long text) is paged to, by
        // the groove just below the handle, while a page leaves it below the
        // middle: a line at a time it takes hundreds of looks.
        if (bar->isVisible() && !above && !sideways && middle.y() - bar->pageStep() > scroller->viewport()->height() / 2) {
            const QRect handle = scrollBarHandle(bar);
            const QPoint groove(bar->width() / 2, handle.bottom() + 4);
            if (person.reaches(bar, person.pointOf(bar, groove))) {
                person.clickAt(person.pointOf(bar, groove));
                return false;
            }
        }
        // Six pixels from the bar's end lies on the down arrow. The wheel serves what is left: a
        // hidden bar, a row that scrolls sideways, and an upward move whose groove cannot be
        // pressed.
        if (bar->isVisible() && !above)
            person.clickAt(person.pointOf(bar, QPoint(bar->width() / 2, bar->height() - 6)));
        else
            person.scrollAt(person.pointOf(scroller->viewport()), above ? -3 : 3);
        return false;
    });
}

// For a target that must stay the same widget. Once it is destroyed the lookup yields null, the
// wait runs to its limit and the result is false; a view that rebuilds its rows needs the overload
// with a lookup function.
bool scrollIntoReach(PersonAtWindow &person, QScrollArea *scroller, QWidget *target)
{
    // A target taken away meanwhile is out of reach for good.
    const QPointer<QWidget> kept(target);
    bool gone = false;
    const bool reached = scrollIntoReach(person, scroller, [&]() -> QWidget * {
        gone = gone || !kept;
        return kept;
    });
    return reached && !gone && kept;
}

// A failed ASSERT returns from this function only, so the caller has to check for a fatal failure
// before it uses the shell.
void signInThroughTheForm(PersonAtWindow &person, QWidget &window, const QString &address)
{
    LoginScreen *login = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (login = visibleOne<LoginScreen>(window)) != nullptr; }, 20000))
        << "the sign-in screen never showed";
    QLineEdit *email = login->emailField()->edit();
    ASSERT_TRUE(processEventsUntil([&] { return email->isVisible() && person.reaches(email, person.pointOf(email)); }));
    ASSERT_TRUE(person.click(email));
    person.type(address);
    // Tab moves the focus from the address to the next field, and the text typed after it goes
    // there; the form's tab order is therefore part of this step.
    person.press(Qt::Key_Tab);
    person.type(QStringLiteral("velmina-test"));
    // The sign-in is measured from the key that sends it, the main
    // screen's build and the first answers after it included.
    UiTurnWatch *watch = UiTurnWatch::ofApplication();
    if (watch)
        watch->restart();
    person.press(Qt::Key_Return);
    // What the form shows when it stays: what was typed, whether it still
    // signs in, and what it said.
    const auto form = [shown = QPointer<LoginScreen>(login)]() -> std::string {
        if (!shown)
            return "the form is gone";
        std::string told = "the form holds \"" + shown->emailField()->edit()->text().toStdString() + "\", " +
                           (shown->loading() ? "still signing in" : "not signing in");
        if (const std::optional<QString> error = shown->errorText())
            told += ", saying \"" + error->toStdString() + "\"";
        return told;
    };
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<MainShell>(window) != nullptr; }, 20000))
        << "sign-in never reached the shell: " << form();
    if (watch) {
        const UiTurnWatch::Turn turn = watch->longest();
        EXPECT_FALSE(watch->overBudget()) << "the sign-in kept the UI thread " << turn.ms << " ms in one turn ("
                                          << turn.clockMs << " ms by the clock): " << turn.what.toStdString();
        // Signed in: what follows is measured afresh.
        watch->restart();
        watch->release();
    }
}

// Turns the wheel up to 20 times until the row's whole height is inside the list. A row that is
// not there yet has an empty rectangle and is searched for downwards.
bool scrollChatRowIntoView(PersonAtWindow &person, QWidget &window, const QString &chatId)
{
    ChatsTab *tab = nullptr;
    if (!processEventsUntil([&] { return (tab = visibleOne<ChatsTab>(window)) != nullptr; }))
        return false;
    const auto inView = [&] {
        ChatRowsView *rows = tab->rowsView();
        const QRect rect = rows->rowRect(chatId);
        QWidget *viewport = tab->list()->viewport();
        return !rect.isEmpty() && viewport->rect().contains(rows->mapTo(viewport, rect.topLeft()))
            && viewport->rect().contains(rows->mapTo(viewport, rect.bottomLeft()));
    };
    // Each turn waits for the scroll it asked for before asking again.
    for (int turn = 0; turn < 20 && !inView(); ++turn) {
        QScrollBar *bar = tab->list()->verticalScrollBar();
        const int before = bar->value();
        const QRect rect = tab->rowsView()->rowRect(chatId);
        // The row's top and the bar's value are compared as positions in the same content: with
        // the bar at 300, a row at 900 asks for a turn down and one at 100 for a turn up.
        const int down = rect.isEmpty() || rect.top() > before ? 3 : -3;
        person.scrollAt(person.pointOf(tab->list()->viewport()), down);
        // At the end of the list the bar no longer moves, so the turn ends after half a second
        // instead of waiting for a change.
        processEventsUntil([&] { return bar->value() != before || inView(); }, 500);
    }
    return inView();
}

// Does not scroll: the row's centre must already be in view, which scrollChatRowIntoView sees to.
// EXPECT is used with explicit returns because ASSERT does not compile in a function that returns
// a value.
ChatDetailScreen *openChatFromList(PersonAtWindow &person, QWidget &window, const QString &chatId)
{
    ChatsTab *tab = nullptr;
    EXPECT_TRUE(processEventsUntil([&] { return (tab = visibleOne<ChatsTab>(window)) != nullptr; }))
        << "the chat list is not shown";
    if (!tab)
        return nullptr;
    const auto row = [&]() -> std::optional<QPoint> {
        ChatRowsView *rows = tab->rowsView();
        const QRect rect = rows->rowRect(chatId);
        if (rect.isEmpty() ||
            !tab->list()->viewport()->rect().contains(rows->mapTo(tab->list()->viewport(), rect.center())))
            return std::nullopt;
        return person.pointOf(rows, rect.center());
    };
    if (!person.clickWhenSteady(tab->rowsView(), row, "the chat's row"))
        return nullptr;
    ChatDetailScreen *page = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        // Matched by chat id as well as visibility, so a page of another chat that is still
        // showing is not taken for the one just opened.
        for (ChatDetailScreen *candidate : window.findChildren<ChatDetailScreen *>())
            if (candidate->isVisible() && candidate->selection().chatId == chatId)
                page = candidate;
        return page != nullptr;
    })) << "the row opened no chat";
    return page;
}

bool chooseAttachEntry(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat, const QString &label)
{
    QToolButton *attach = chat->messageInput()->attachButton();
    if (!person.clickWhenSteady(attach, [&] { return std::optional(person.pointOf(attach)); }, "the attach button"))
        return false;
    AttachMenuRow *entry = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        AttachMenu *menu = visibleOne<AttachMenu>(window);
        // Cleared on each look, so a row of a menu that has since closed is not kept.
        entry = nullptr;
        for (AttachMenuRow *row : menu ? menu->rows() : QList<AttachMenuRow *>())
            if (row->text() == label)
                entry = row;
        return entry != nullptr;
    })) << "the attach menu has no " << label.toStdString();
    if (!entry)
        return false;
    return person.clickWhenSteady(entry, [&] { return std::optional(person.pointOf(entry)); }, "an attach entry");
}

// A drag from the desktop ending at the window's point: it enters, moves
// and is let go there, and the window decides which widget takes it.
bool dropOnWindowAt(QWidget &window, QPoint point, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    // The events go to the native window and not to a widget, so Qt's own dispatch picks the
    // target under the point. The handle exists only once the window has been created natively.
    QWindow *handle = window.windowHandle();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    // A refused enter ends the drag here: no move or drop follows it.
    if (!enter.isAccepted())
        return false;
    // As the platform does, a move over a window that took the drag enter
    // starts out taken with the action the enter chose.
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    move.accept();
    QCoreApplication::sendEvent(handle, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}


// Finds where a named part of a message can be pressed right now. The result is empty when the
// message has no row, the row has no such part, or the part's centre is scrolled out or covered,
// so callers can poll it while the list moves.
std::optional<QPoint> partOfMessage(PersonAtWindow &person, ChatDetailScreen *chat, const QString &messageId,
                                    const QString &part)
{
    MessageListView *list = chat->list();
    // Rows and their rectangles are read directly below, so any pending layout has to be done
    // first.
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        if (!row || !row->inputs.message)
            continue;
        bool holds = row->inputs.message->id == messageId;
        // An album shows several messages in one row, so the id may belong to any member and not
        // just to the row's main message.
        for (const MessagePtr &member : row->inputs.album)
            holds = holds || (member && member->id == messageId);
        if (!holds)
            continue;
        for (const auto &hit : chat->bubbles().hitTargets(i, list->rows()[std::size_t(i)], list->rowRect(i))) {
            if (hit.name != part)
                continue;
            const QPoint centre = hit.rect.center().toPoint();
            if (!list->viewport()->rect().contains(centre) ||
                !person.reaches(list->viewport(), person.pointOf(list->viewport(), centre)))
                return std::nullopt;
            return person.pointOf(list->viewport(), centre);
        }
    }
    return std::nullopt;
}

bool pickInFileDialog(QWidget &window, const QString &path)
{
    // Held weakly, since accepting the dialog may delete it during the waits below; every wait
    // therefore checks the pointer first.
    QPointer<QFileDialog> picker;
    const bool opened = processEventsUntil([&] {
        picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        return picker && picker->isVisible() && picker->windowHandle() && picker->windowHandle()->isExposed();
    });
    if (!opened) {
        ADD_FAILURE() << "no file picker opened";
        return false;
    }
    // Typing goes where the dialog has put the focus: its name field, once
    // the dialog is the active window.
    QLineEdit *name = picker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!processEventsUntil([&] { return picker && picker->isActiveWindow() && name && name->hasFocus(); }, 5000)) {
        ADD_FAILURE() << "the file picker's name field never took the keys";
        return false;
    }
    // The dialog is a window of its own, so it gets its own person to type into it.
    PersonAtWindow atPicker(*picker);
    atPicker.type(path);
    // Return is pressed only after the whole path stands in the field; earlier it would accept a
    // path cut short.
    if (!processEventsUntil([&] { return !picker || name->text() == path; }, 5000)) {
        ADD_FAILURE() << "the typed path did not reach the file picker";
        return false;
    }
    // The dialog's completion list comes up when its folder has been read on
    // the dialog's own thread, which on a busy machine is late, and a Return
    // it holds only closes the list: as a person would, Return again while
    // the dialog is still open.
    bool closed = false;
    for (int presses = 0; presses < 5 && !closed; ++presses) {
        atPicker.press(Qt::Key_Return);
        closed = processEventsUntil([&] { return !picker || !picker->isVisible(); }, 2000);
    }
    if (!closed)
        ADD_FAILURE() << "the file picker stayed open";
    // The window manager gives the window back its activation.
    window.windowHandle()->requestActivate();
    return closed;
}

// A page counts as settled when it is visible and its navigator is not in the middle of a
// transition; a page outside any navigator needs only to be visible.
bool pageSettled(const QWidget *page)
{
    if (!page || !page->isVisible())
        return false;
    const Navigator *navigator = Navigator::of(page);
    return !navigator || !navigator->isTransitioning();
}

MenuTab *openMenu(PersonAtWindow &person, QWidget &window)
{
    MainShell *shell = visibleOne<MainShell>(window);
    QAbstractButton *menuEntry = shell ? tabEntry(*shell, QStringLiteral("Меню")) : nullptr;
    if (!menuEntry || !clickWidget(person, menuEntry, "the menu entry")) {
        ADD_FAILURE() << "no menu entry";
        return nullptr;
    }
    MenuTab *menu = nullptr;
    if (!processEventsUntil([&] { return (menu = visibleOne<MenuTab>(window)) != nullptr; })) {
        ADD_FAILURE() << "the menu tab did not show";
        return nullptr;
    }
    return menu;
}

bool openMenuRow(PersonAtWindow &person, QWidget &window, const QString &title)
{
    MenuTab *menu = openMenu(person, window);
    QWidget *row = nullptr;
    if (!menu || !processEventsUntil([&] { return (row = menu->row(title)) != nullptr; })) {
        ADD_FAILURE() << "the menu has no row " << title.toStdString();
        return false;
    }
    // The row may lie below the fold of the menu, where a click would not reach it.
    if (!scrollIntoReach(person, menu->scroller(), row)) {
        ADD_FAILURE() << "the menu's row " << title.toStdString() << " stayed out of reach";
        return false;
    }
    return clickWidget(person, row, "the menu's row");
}

// Goes through three screens, the menu, the chat settings and then the appearance page, and waits
// for each before pressing on. Null means that one of them did not come, with the failure already
// recorded.
AppearanceSettingsScreen *openAppearanceSettings(PersonAtWindow &person, QWidget &window)
{
    if (!openMenuRow(person, window, QStringLiteral("Оформление")))
        return nullptr;
    ChatSettingsScreen *settings = nullptr;
    if (!processEventsUntil([&] { return (settings = visibleOne<ChatSettingsScreen>(window)) != nullptr; })) {
        // Gathers what the window shows instead, for the failure message: each visible navigator
        // adds its top page's class and its depth, in the form "Class@2".
        std::string seen;
        for (Navigator *navigator : window.findChildren<Navigator *>())
            if (navigator->isVisible() && navigator->top())
                seen += std::string(" ") + navigator->top()->metaObject()->className() + "@" + std::to_string(navigator->depth());
        // The section the wide window holds beside the menu, and whether a
        // chat settings page was built but stands hidden.
        for (LargeSectionWorkspace *workspace : window.findChildren<LargeSectionWorkspace *>())
            if (workspace->isVisible())
                seen += "; beside the menu: " + workspace->selectedKey().value_or(QStringLiteral("nothing")).toStdString();
        seen += "; chat settings pages built: " + std::to_string(window.findChildren<ChatSettingsScreen *>().size());
        ADD_FAILURE() << "Оформление opened no chat settings page; navigators' tops:" << seen;
        return nullptr;
    }
    QWidget *look = nullptr;
    if (!processEventsUntil([&] { return (look = settings->part(QStringLiteral("chat-settings-look"))) != nullptr; })
        || !clickWidget(person, look, "\"Оформление чатов\"")) {
        ADD_FAILURE() << "the chat settings page has no way to the appearance settings";
        return nullptr;
    }
    AppearanceSettingsScreen *page = nullptr;
    if (!processEventsUntil([&] { return (page = visibleOne<AppearanceSettingsScreen>(window)) != nullptr; }))
        ADD_FAILURE() << "\"Оформление чатов\" opened no appearance settings";
    return page;
}

// Closes the appearance page first and the chat settings under it second; the second is looked up
// only after the first has gone. A page that is not shown or has no visible back button counts as
// left, so the call also succeeds when there is nothing to close.
bool leaveAppearanceSettings(PersonAtWindow &person, QWidget &window)
{
    const auto leave = [&](QWidget *page, const QString &buttonName) {
        if (!page)
            return true;
        // The back button may destroy the page, so a cleared pointer counts as closed just as a
        // hidden page does. When the wait fails the page still exists, and its class name can be
        // read for the message.
        const QPointer<QWidget> shown(page);
        auto *button = page->findChild<QAbstractButton *>(buttonName);
        if (!button || !button->isVisible())
            return true;
        if (!clickWidget(person, button, "the back button"))
            return false;
        if (processEventsUntil([&] { return !shown || !shown->isVisible(); }))
            return true;
        ADD_FAILURE() << "the back button left " << page->metaObject()->className() << " open";
        return false;
    };
    return leave(visibleOne<AppearanceSettingsScreen>(window), QStringLiteral("appearance-back"))
        && leave(visibleOne<ChatSettingsScreen>(window), QStringLiteral("chat-settings-back"));
}

// Reads the top layer only, so a menu beneath another layer is not seen. The same menu may stand
// as a glass pane or as an action sheet, and the pane is tried first; with no layer or neither
// form the list is empty.
QList<QAbstractButton *> menuRows(QWidget &window)
{
    OverlayHost *host = window.findChild<OverlayHost *>();
    OverlayLayer *layer = host ? host->topLayer() : nullptr;
    if (!layer)
        return {};
    if (auto *pane = layer->findChild<GlassMenuPane *>())
        return pane->rows();
    if (auto *sheet = layer->findChild<VelminaActionSheet *>())
        return sheet->rows();
    return {};
}

bool chooseInMenu(PersonAtWindow &person, QWidget &window, const QString &label)
{
    QAbstractButton *row = nullptr;
    // The wait's result is not needed: the row stays null when the label did not appear in time.
    // Labels are compared whole, so part of a label does not match.
    processEventsUntil([&] {
        for (QAbstractButton *r : menuRows(window))
            if (r->text() == label)
                row = r;
        return row != nullptr;
    });
    if (!row) {
        ADD_FAILURE() << "the menu has no " << label.toStdString();
        return false;
    }
    return person.clickWhenSteady(row, [&] { return std::optional(person.pointOf(row)); }, "a menu entry");
}

} // namespace velmina::testing
