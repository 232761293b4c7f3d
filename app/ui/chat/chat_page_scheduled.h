#pragma once

// The chat page's scheduled messages, a part of its own: the pickers of a
// send's day and time, the sheet of the chat's scheduled messages and what
// an entry offers (send now, a new text, a new time, cancel). The page
// composes it and lends it what only the page knows through its seams; the
// part holds no field of the page and the page none of it.

#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;

class ChatPageScheduled : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // The chat the page shows.
        std::function<QString()> chatId;
        // The page shows its chat (it has not gone blank or away).
        std::function<bool()> mounted;
        // A notice over the page.
        std::function<void(const QString &text)> snack;
    };

    // `page` is where the sheets and menus open; the part lives as long as
    // it, and what it opened closes when the page goes.
    ChatPageScheduled(AppState &state, QWidget *page, Seams seams);

    // The local time of the app's clock.
    QDateTime localNow() const;
    // A day from today up to a year ahead, then a time, starting at
    // `initial`; none when either is dismissed or the page moved on.
    QCoro::Task<std::optional<QDateTime>> pickDateTime(QDateTime initial, QDateTime now);
    // The chat's scheduled messages; an entry's menu closes the sheet and
    // opens the entry's actions. Nothing is shown or done once the page
    // shows another chat or account.
    QCoro::Task<> openList();

private:
    // The page still shows `chatId` as it did when a wait began.
    bool shows(const QString &chatId) const;
    QCoro::Task<> entryActions(Json entry);
    QCoro::Task<> reschedule(QString id, Json entry);
    QCoro::Task<> editText(QString id, Json entry);
    // The sheet or dialog closes when the page goes: its layer lives in the
    // window, the page may go first.
    void closeWithPage(QWidget *content);

    AppState &m_state;
    QWidget *m_page;
    Seams m_seams;
};

} // namespace velmina
