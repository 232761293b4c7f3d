#pragma once

// "Новый чат": the chooser of what to make (a group, a channel, a bot) or to
// join by an invitation, the form of the group, channel or bot, and the
// friend picker that ends a group's creation. Every page of the flow closes
// with the same `CreatedChat`, which travels back to `openCreateChat`, and
// only that opener acts on it.

#include "ui/new_chat/bot_token_dialog.h"
#include "ui/new_chat/new_chat_rules.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <functional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QMouseEvent;

namespace velmina {

class AppState;
class BottomPillButton;
class FilePicker;
class InitialsAvatar;
class NewChatActionRow;
class NewChatField;
class PictureSource;
class UrlLauncher;

// What the flow's pages and the search screen need from the window.
struct NewChatContext {
    AppState *state = nullptr;
    // The page of a chat to open (the shell's chat page); `close` pops it.
    std::function<QWidget *(const ChatSelection &, std::function<void()> close)> chatPage{};
    // The picture picker; the system's file dialog when none.
    FilePicker *picker = nullptr;
    // Where the documentation link goes; the desktop's handler when none.
    UrlLauncher *launcher = nullptr;
    CopyText copy = copyToSystemClipboard;
    // What a person's posts profile, opened from their profile, needs of
    // the app.
    PostsDeps posts{};
};

// Starts the flow over the page `context`; completes when the flow and the
// steps after it (a notice, the bot's token, the new chat) are over.
QCoro::Task<> openCreateChat(QPointer<QWidget> context, NewChatContext deps);

class CreateChatScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit CreateChatScreen(NewChatContext deps, QWidget *parent = nullptr);
    ~CreateChatScreen() override;

    NewChatActionRow *row(int index) const { return m_rows.at(index); }
    bool joining() const { return m_joining; }

protected:
    // A press on the page's empty space stays on the page: the panel under
    // it would take it as a press outside and close.
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> openDetails(QString kind);
    QCoro::Task<> joinByInvite();
    void setJoining(bool joining);

    NewChatContext m_deps;
    QList<NewChatActionRow *> m_rows;
    bool m_joining = false;
    bool m_opening = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The form of a group, a channel or a bot.
class ChatDetailsScreen : public NavigatorPage {
    Q_OBJECT
public:
    ChatDetailsScreen(NewChatContext deps, QString kind, QWidget *parent = nullptr);
    ~ChatDetailsScreen() override;

    const QString &kind() const { return m_kind; }
    const QString &creationKey() const { return m_creationKey; }
    NewChatField *nameField() const { return m_name; }
    NewChatField *handleField() const { return m_handle; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    BottomPillButton *actionButton() const { return m_action; }
    QAbstractButton *pictureButton() const { return m_picture; }
    QLabel *hint() const { return m_hint; }
    QToolButton *docsButton() const { return m_docs; }
    const std::optional<QString> &avatarFileName() const { return m_avatarFileName; }
    bool creating() const { return m_creating; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::optional<ChatCreationDraft> validate();
    QCoro::Task<> pickAvatar();
    QCoro::Task<> proceed();
    QCoro::Task<std::optional<CreatedChat>> create(ChatCreationDraft draft);
    void setCreating(bool creating);
    void updateHint();

    NewChatContext m_deps;
    QString m_kind;
    QString m_creationKey;
    std::optional<QByteArray> m_avatarBytes;
    std::optional<QString> m_avatarFileName;
    bool m_creating = false;
    bool m_navigating = false;
    NewChatField *m_name;
    NewChatField *m_handle;
    QPlainTextEdit *m_description;
    QLabel *m_counter;
    QLabel *m_hint = nullptr;
    QToolButton *m_docs = nullptr;
    QAbstractButton *m_picture;
    QAbstractButton *m_addPhoto;
    BottomPillButton *m_action;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class GroupFriendList;

// The friends to invite into the new group, then its creation.
class GroupInviteScreen : public NavigatorPage {
    Q_OBJECT
public:
    GroupInviteScreen(NewChatContext deps, ChatCreationDraft draft, QWidget *parent = nullptr);
    ~GroupInviteScreen() override;
    QCoro::Task<bool> willPop() override { co_return !m_creating; }

    QLineEdit *filterField() const;
    GroupFriendList *friends() const { return m_list; }
    QLabel *emptyNote() const { return m_empty; }
    BottomPillButton *actionButton() const { return m_action; }
    const QStringList &selectedIds() const { return m_selected; }
    bool creating() const { return m_creating; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void toggle(const QString &userId);
    QCoro::Task<> createGroup();

    NewChatContext m_deps;
    ChatCreationDraft m_draft;
    QStringList m_selected; // in the order of picking
    bool m_creating = false;
    NewChatField *m_filter;
    QToolButton *m_clear;
    GroupFriendList *m_list;
    QLabel *m_empty;
    BottomPillButton *m_action;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The candidates as painted rows: name, second line, a check mark; a picked
// row has a faint accent background.
class GroupFriendList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    explicit GroupFriendList(QWidget *parent = nullptr);
    void setRows(std::vector<InviteCandidate> rows, QStringList picked, std::function<std::optional<QString>(const User &)> avatar);
    const std::vector<InviteCandidate> &rows() const { return m_rows; }
    QRect rowRect(int index) const;
    // The row of the user, -1 when not shown.
    int indexOf(const QString &userId) const;
    QSize sizeHint() const override;
    void setPictureSource(PictureSource *pictures);

Q_SIGNALS:
    void toggled(const QString &userId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::vector<InviteCandidate> m_rows;
    std::vector<std::optional<QString>> m_avatars;
    QStringList m_picked;
    QPointer<PictureSource> m_pictures;
};

} // namespace velmina
