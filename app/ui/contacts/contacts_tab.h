#pragma once

// The contacts tab: the account's contacts (with the phone book another
// device imported) under a search field, the cards that add a contact and
// invite a friend, and per contact its chat, a new name, a new photo and
// removal. It reloads the contacts whenever its pane comes into view; work
// that ends after the tab went does nothing more.

#include "models/user.h"
#include "ui/widgets/tab_pull_refresh.h"
#include "ui/layout/chat_open_requests.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class FilePicker;
class VideoPlayer;
class PictureSource;
struct InviteDemoHooks;

// How the invitation guide plays its demonstrations for the account: the
// server's paths made addresses of its endpoint, fetched into playback
// copies for this account only. Without `makePlayer`, the app's player.
InviteDemoHooks inviteDemoHooks(AppState &state, std::function<std::unique_ptr<VideoPlayer>()> makePlayer = {});

class ContactsTab : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        // Set on wide windows: the chat opens in the detail pane.
        std::function<void(const ChatSelection &)> onOpenChat{};
        // The chat page pushed when onOpenChat is absent; `close` pops it.
        std::function<QWidget *(const ChatSelection &, std::function<void()> close)> chatPage{};
        // Opens the people search ("Добавить контакт").
        std::function<void()> openSearch{};
        // The photo picker; the system's file dialog when none.
        FilePicker *picker = nullptr;
        // Puts a text on the clipboard; true when it got there.
        std::function<bool(const QString &)> copy{};
        // The guide's demonstration player; the system's when none.
        std::function<std::unique_ptr<VideoPlayer>()> makePlayer{};
        // The profile QR page of a user, opened from the invitation sheet.
        std::function<QWidget *(UserPtr)> profileQrPage{};
    };

    explicit ContactsTab(Deps deps, QWidget *parent = nullptr);
    ~ContactsTab() override;

    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QWidget *addContactCard() const { return m_addCard; }
    QWidget *inviteCard() const { return m_inviteCard; }
    // "empty", "list" or "nothing".
    const QString &bodyKind() const { return m_bodyKind; }
    // The row of a user shown now, or null.
    QWidget *rowOf(const QString &userId) const;
    QStringList shownUserIds() const;
    int reloads() const { return m_reloads; }
    // Pulls that asked for a reload, and whether one still runs.
    int pullRefreshes() const { return m_pull->pulls(); }
    bool refreshing() const { return m_pull->refreshing(); }
    QWidget *refreshIndicator() const { return m_pull->indicator(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onStateChanged();
    void rebuild();
    QWidget *makeRow(const UserPtr &user, bool last);
    QCoro::Task<> openChat(UserPtr user);
    QCoro::Task<> showActions(UserPtr user);
    QCoro::Task<> rename(UserPtr user);
    QCoro::Task<> changePhoto(UserPtr user);
    QCoro::Task<> remove(UserPtr user);
    QCoro::Task<> invite();
    void snack(const QString &text);
    FilePicker &picker();

    Deps m_deps;
    QWidget *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_addCard = nullptr;
    QWidget *m_inviteCard = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QString m_bodyKind;
    QHash<QString, QPointer<QWidget>> m_rows;
    QStringList m_shown;
    std::size_t m_stamp = 0;
    int m_reloads = 0;
    // The pull at the top, as on the chats tab (there is no strip to open
    // here).
    TabPullRefresh *m_pull = nullptr;
    PictureSource *m_pictures = nullptr;
    std::unique_ptr<FilePicker> m_ownPicker;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
