#pragma once

// A chat's message request, a part of its own: what the request is for the
// signed-in user, and while it is pending its card over the top of the chat
// (in place of the composer): who waits for whom, the request's last
// message and, for the one asked, "Разрешить", "В контакты" and "Отказать",
// one answer at a time through `ChatActions::answerMessageRequest`; a
// decline leaves the chat. The page places the card and lends it the shown
// chat, the leaving and the notice through its seams.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class AppState;
struct Chat;

// The chat's message request for the signed-in user `me`.
struct MessageRequestState {
    bool pending = false;
    bool incoming = false;
    bool outgoing = false;
};
MessageRequestState messageRequestStateOf(const Chat *chat, const QString &me);

// A rounded card on the surface colour at 76 %.
class ChatRequestCard : public QWidget {
public:
    struct Seams {
        // The chat the page shows.
        std::function<QString()> chatId;
        // The page leaves the chat (a decline); may be empty.
        std::function<void()> leave;
        // A notice over the page.
        std::function<void(const QString &text)> snack;
    };
    ChatRequestCard(AppState &state, Seams seams, QWidget *parent);

    // Shown while `request` is pending, worded for the side it is on.
    void sync(const Chat *chat, const MessageRequestState &request);
    // An answer ("approve", "contact", "decline"); nothing while one runs.
    QCoro::Task<> answer(QString action);
    bool busy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setBusy(bool busy);

    AppState &m_state;
    Seams m_seams;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_last = nullptr;
    QWidget *m_answers = nullptr;
    QList<QWidget *> m_buttons;
    bool m_busy = false;
};

} // namespace velmina
