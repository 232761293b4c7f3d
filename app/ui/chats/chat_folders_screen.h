#pragma once

// The folder settings of the account: the built-in folders (renamed, shown
// or hidden, at least three stay shown) and the user's own folders (made
// from chosen chats, edited, deleted), with the editors of one folder.
// Nothing changes locally: every change is a save of the account's folders
// and the screen shows what the state holds after it.

#include "models/chat.h"
#include "models/chat_folder.h"
#include "ui/layout/navigator.h"

#include <QtCore/QMetaType>
#include <QtCore/QSet>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace velmina {

class AppState;
class VelminaSwitch;

class ChatFoldersScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr int kMinVisibleBuiltIns = 3;

    explicit ChatFoldersScreen(AppState &state, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    // Saves both lists (each the account's own when absent); false when a
    // save is already running or the server refused.
    QCoro::Task<bool> save(std::optional<QList<ChatFolder>> builtIns, std::optional<QList<ChatFolder>> custom);
    // A built-in folder's switch: hiding keeps at least three shown.
    void setBuiltInVisible(const ChatFolder &folder, bool visible);
    void deleteCustom(const ChatFolder &folder);
    void openBuiltInEditor(const ChatFolder &folder);
    void openCustomEditor(const std::optional<ChatFolder> &folder);

    QAbstractButton *addButton() const { return m_add; }
    QLabel *countLabel() const { return m_count; }
    // The custom folders on screen (those being deleted are not).
    QStringList shownCustomIds() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QCoro::Task<> applyBuiltInEdit(ChatFolder edited);
    QCoro::Task<> applyCustomEdit(ChatFolder edited);
    QCoro::Task<> runDeletion(ChatFolder folder);

    AppState &m_state;
    bool m_busy = false;
    QSet<QString> m_deleting;
    QVBoxLayout *m_column = nullptr;
    QAbstractButton *m_add = nullptr;
    QLabel *m_count = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~ChatFoldersScreen() override { *m_alive = false; }
};

// A title field and "Готово" above the folder's own controls; pops with the
// edited folder.
class FolderEditScreen : public NavigatorPage {
    Q_OBJECT
public:
    QLineEdit *titleField() const { return m_title; }
    // "Готово": a blank title does nothing.
    virtual void finish() = 0;
    // An unsaved edit cannot be kept once the page goes: it asks first.
    QCoro::Task<bool> willPop() override;

protected:
    // Whether anything differs from what the page opened with.
    virtual bool edited() const;
    FolderEditScreen(const QString &heading, const QString &fieldLabel, const QString &placeholder, int maxLength,
                     const QString &text, bool autofocus, QWidget *parent);
    QVBoxLayout *body() const { return m_body; }
    void done(const ChatFolder &folder);
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_title;
    QString m_openedTitle;
    bool m_autofocus;
    QVBoxLayout *m_body;
};

class BuiltInFolderEditScreen : public FolderEditScreen {
    Q_OBJECT
public:
    // `otherVisible`: how many other built-in folders are shown now.
    BuiltInFolderEditScreen(ChatFolder folder, int otherVisible, QWidget *parent = nullptr);
    void finish() override;
    VelminaSwitch *visibleSwitch() const { return m_switch; }

private:
    ChatFolder m_folder;
    int m_otherVisible;
    bool m_visible;
    VelminaSwitch *m_switch;
};

class FolderChatPicker;

class CustomFolderEditScreen : public FolderEditScreen {
    Q_OBJECT
public:
    CustomFolderEditScreen(AppState &state, std::optional<ChatFolder> folder, QWidget *parent = nullptr);
    void finish() override;
    FolderChatPicker *picker() const { return m_picker; }

protected:
    bool edited() const override;

private:
    AppState &m_state;
    std::optional<ChatFolder> m_folder;
    FolderChatPicker *m_picker;
    QSet<QString> m_openedChosen;
};

// The chats as painted checkbox rows: only the rows in view are worked out
// and drawn, so ten thousand chats open as fast as ten.
class FolderChatPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    FolderChatPicker(AppState &state, QSet<QString> chosen, QWidget *parent = nullptr);

    void setChats(std::vector<ChatPtr> chats);
    const std::vector<ChatPtr> &chats() const { return m_chats; }
    const QSet<QString> &chosen() const { return m_chosen; }
    void toggle(int index);
    QRect rowRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AppState &m_state;
    std::vector<ChatPtr> m_chats;
    QSet<QString> m_chosen;
    int m_current = 0;
};

} // namespace velmina

Q_DECLARE_METATYPE(velmina::ChatFolder)
