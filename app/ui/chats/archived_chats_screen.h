#pragma once

// The archive: the row above the chat list that leads to it (the titles of
// the archived chats and how many of them are unread) and the page that
// lists the archived chats with the same rows as the main list.

#include "ui/chats/chats_tab_model.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/navigator.h"

#include <QtWidgets/QAbstractButton>
#include <functional>

namespace velmina {

class AppState;
class ChatRowsView;
class LocalChatOptions;

class ArchiveRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit ArchiveRow(QWidget *parent = nullptr);
    // The archived chats' titles in list order and the number of them unread.
    void set(const QStringList &titles, int unread);
    const QString &subtitle() const { return m_subtitle; }
    int unread() const { return m_unread; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_subtitle;
    int m_unread = 0;
};

// The page of archived chats; a tap leaves it and opens the chat.
class ArchivedChatsScreen : public NavigatorPage {
    Q_OBJECT
public:
    ArchivedChatsScreen(AppState &state, LocalChatOptions *options, std::function<void(const ChatSelection &)> onOpenChat,
                        QWidget *parent = nullptr);
    ChatRowsView *rows() const { return m_rows; }
    bool showsEmptyState() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload();
    void openChat(const ChatPtr &chat);

    AppState &m_state;
    LocalChatOptions *m_options;
    std::function<void(const ChatSelection &)> m_onOpenChat;
    ChatsTabModel m_model;
    ChatRowsView *m_rows;
    QWidget *m_list;
    QWidget *m_empty;
};

} // namespace velmina
