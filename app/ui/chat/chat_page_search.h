#pragma once

// The chat page's search, a part of its own: "Поиск в чате" over the page,
// at most one open, and the hit chosen there brought into view. The page
// composes it and lends it what only the page knows through its seams; the
// part holds no field of the page and the page none of it.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;
class InChatSearchPanel;

class ChatPageSearch : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // The chat the page shows.
        std::function<QString()> chatId;
        // The page shows its chat (it has not gone blank or away).
        std::function<bool()> mounted;
        // The message brought into view in the list; false when it was not.
        std::function<QCoro::Task<bool>(QString messageId)> bringIntoView;
    };

    // `page` is where the panel opens; the part lives as long as it, and
    // the panel closes when the page goes.
    ChatPageSearch(AppState &state, QWidget *page, Seams seams);

    // Opens the search over the shown chat, unless one is open; the hit
    // chosen is brought into view only while the page shows the chat and
    // the account it was opened for.
    QCoro::Task<> open();
    // The page shows another chat: the open search goes inert.
    void chatChanged();
    // The search while it is open.
    InChatSearchPanel *panel() const { return m_panel; }

private:
    AppState &m_state;
    QWidget *m_page;
    Seams m_seams;
    QPointer<InChatSearchPanel> m_panel;
};

} // namespace velmina
