#pragma once

// The main shell's tabs as they stand until their own areas arrive: each is
// named after the screen it stands for (its object name), so tests and later
// areas find it. The chats tab already lists the
// signed-in user's chats and opens them.

#include "ui/layout/navigator.h"
#include "ui/screens/chat_detail_screen.h"
#include "ui/shell/chat_open_requests.h"
#include "ui/shell/workspaces.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AppState;

// The chat list: the state's sorted chats, a row each; a click selects.
class ChatsTab : public QWidget {
    Q_OBJECT
public:
    ChatsTab(AppState &state, std::function<void(const ChatSelection &)> select, QWidget *parent = nullptr);
    // The row of a chat ("chat_list_item_" + id), or none.
    QAbstractButton *rowFor(const QString &chatId) const;
    int rowCount() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload();

    AppState &m_state;
    std::function<void(const ChatSelection &)> m_select;
    QVBoxLayout *m_rows;
    QWidget *m_rowsHost;
    QWidget *m_bottomSpace;
    QPointer<QObject> m_scope;
    const void *m_shownList = nullptr;
    bool m_stale = true;
};

// A tab whose area is not built yet: its header and a note.
QWidget *makeTabPlaceholder(const QString &name, const QString &title, const QString &message);

// The menu: its shortcuts to the tabs that are not in the bottom bar.
struct MenuTabShortcuts {
    std::function<void()> onOpenPosts = {};
    std::function<void()> onOpenCalls = {};
    std::function<void()> onOpenContacts = {};
};
QWidget *makeMenuTab(const MenuTabShortcuts &shortcuts);

} // namespace velmina
