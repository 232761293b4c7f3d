#pragma once

// "О чате": one chat's information page, for every kind of chat. It loads
// the chat's details through the state (the notes chat stays on this
// device), names the chat with its status, grows its avatar when pulled,
// and lists the cards that fit the chat: the company, the pin switch or the
// notes count, the peer's channel, the own bot, the invite link and the
// about card. It rebuilds only when one of the values it shows changes; an
// answer that comes for another account, or after the page has gone,
// changes nothing. Its header carries the quick actions (calls, media, the
// way back or the notification switch), its bar the "Действия" menu with the
// chat-level actions for the user's role, and owners and admins of a group
// or channel see its statistics.

#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class VerifiedPhoneTile;

class FilePicker;

class AppState;
class FilePicker;
class CollapsingProfileTitle;
class GlassAppBar;
class PictureSource;
class ProfileAvatarMotion;
class ShareSheet;
class UrlLauncher;
struct ProfileChannel;
struct ChatActionFacts;
struct VelminaActionSheetItem;

class ChatInfoScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        // The system's handlers for links; the desktop's when unset.
        UrlLauncher *launcher = nullptr;
        // The system's sharing of the invite link; the desktop's when unset.
        ShareSheet *share = nullptr;
        // Puts a text on the clipboard; the application's when unset.
        std::function<void(const QString &)> copyText{};
        // Picks pictures (the chat's look, the edit sheets'); the system's
        // dialog when unset.
        FilePicker *files = nullptr;
        // What a member's posts profile, opened from the members, needs of
        // the app.
        PostsDeps posts{};
    };
    ChatInfoScreen(Deps deps, QString chatId, QString title, QWidget *parent = nullptr);
    ~ChatInfoScreen() override;

    const QString &chatId() const { return m_chatId; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<Json> &chat() const { return m_chat; }
    bool hasProfileChannel() const;
    ProfileAvatarMotion *avatarMotion() const { return m_motion; }
    CollapsingProfileTitle *titleView() const { return m_title; }
    GlassAppBar *appBar() const { return m_bar; }
    QScrollArea *list() const { return m_scroll; }
    QWidget *backButton() const { return m_back; }
    // The shown section or row with that object name, or none.
    QWidget *part(const QString &name) const;
    // The texts the page derives (as the header and the bar show them).
    QString displayName() const;
    std::optional<QString> statusText() const;
    QString subtitleText() const;
    int rebuilds() const { return m_rebuilds; }
    // A pin change is on its way to the server.
    bool pinBusy() const { return m_pinBusy; }
    // A mute or unmute is on its way to the server.
    bool muteBusy() const { return m_muteBusy; }
    // The bar's "Действия" button.
    QToolButton *actionsButton() const { return m_actionsButton; }
    // The menu's entries as an opening would show them now.
    QList<VelminaActionSheetItem> actionMenuItems() const;
    // The statistics answer held (an error map included) and its request.
    const std::optional<Json> &stats() const { return m_stats; }
    bool statsLoading() const { return m_statsLoading; }
    // Join requests: a reload under way, the users answered now, and the
    // count of changes an open list of all requests follows.
    bool joinRequestsLoading() const { return m_joinRequestsLoading; }
    bool joinRequestInFlight(const QString &userId) const { return m_joinRequestsInFlight.contains(userId); }
    int joinRequestsRevision() const { return m_joinRequestsRevision; }

    // The administration's operations.
    QCoro::Task<> setJoinApproval(bool value);
    QCoro::Task<> setSlowMode(bool enabled, int delaySeconds);
    QCoro::Task<> refreshJoinRequests();
    QCoro::Task<> actOnJoinRequest(QString userId, QString action);
    QCoro::Task<> openEditSheet();
    QCoro::Task<> openBotEditSheet(Json bot);
    void openMembers();
    void showAdminLog();
    void showAllJoinRequests();

    // Loads the details again (after a change the page made).
    QCoro::Task<> load();
    // Measures the anchor under the identity and moves the title.
    void syncTitleCollapse();

Q_SIGNALS:
    // The join requests shown changed (a reload, an answer under way).
    void joinRequestsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Presses nothing inside took stay on the page: beside the list the
    // page's panel closes on a press that reaches it.
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Record;
    Record record() const;
    void stateChanged();
    void rebuild();
    void clearSections();
    void addSection(QWidget *section, int gapBefore);
    QWidget *buildHeader();
    QWidget *buildIdentity(bool overlay);
    QWidget *buildBusinessCard(const Json &profile);
    QWidget *buildPinCard();
    QWidget *buildChannelCard(const ProfileChannel &channel);
    QWidget *buildOwnBotCard(const Json &bot);
    QWidget *buildInviteCard(const QString &link);
    QWidget *buildAboutCard();
    QCoro::Task<> loadProfileChannel(qint64 generation);
    QCoro::Task<> togglePin();
    // Quick actions (chat_info_screen_actions.cpp).
    QWidget *buildQuickActions();
    QCoro::Task<> toggleMute(bool muted);
    QCoro::Task<> startCall(QString kind);
    QCoro::Task<> openBroadcast();
    void openGroupCall();
    void closeToChat();
    // Statistics.
    QWidget *buildStatsCard();
    // The administration card and the members tile.
    QWidget *buildParametersCard();
    QWidget *buildMembersTile();
    QWidget *buildJoinRequestTile(const Json &request);
    QString editKind() const;
    QCoro::Task<> loadStats();
    // The actions menu and what its entries run.
    ChatActionFacts actionFacts() const;
    QCoro::Task<> showActionsMenu();
    QCoro::Task<> runAction(QString value);
    struct Confirmed;
    QCoro::Task<> runConfirmed(Confirmed action);
    QCoro::Task<> setContact(QString peerId, bool add);
    QCoro::Task<> toggleBlock(QString peerId);
    void copyWithNotice(const QString &text, const QString &notice);
    void snack(const QString &text);
    void openUrl(const QUrl &url);
    void showAvatarPreview(const QString &url);

    // What the page reads of the chat and the state.
    std::optional<Json> peerMap() const;
    QString peerId() const;
    // The verified number row of the peer (none for an empty id).
    void placePhoneTile(const QString &peer);
    QString type() const;
    bool isNotes() const;
    bool isBlocked() const;
    std::optional<Json> businessProfile() const;
    std::optional<QString> avatarUrl() const;
    qint64 memberCount() const;

    Deps m_deps;
    QString m_chatId;
    QString m_passedTitle;
    QString m_ownerId;
    std::optional<Json> m_chat;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::shared_ptr<const ProfileChannel> m_profileChannel;
    qint64 m_loadGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    ProfileAvatarMotion *m_motion = nullptr;
    CollapsingProfileTitle *m_title = nullptr;
    GlassAppBar *m_bar = nullptr;
    QWidget *m_back = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_sections = nullptr;
    QPointer<QWidget> m_anchor;
    // Kept across rebuilds: its number and its lookup outlive a rebuild.
    QPointer<VerifiedPhoneTile> m_phoneTile;
    PictureSource *m_pictures = nullptr;
    std::optional<double> m_anchorContentOffset;
    bool m_scrollSyncScheduled = false;
    // Where the reader was when the page was last built, until they scroll.
    std::optional<int> m_keptOffset;
    std::optional<double> m_barDragY;
    std::unique_ptr<Record> m_lastRecord;
    bool m_pinBusy = false;
    bool m_muteBusy = false;
    QToolButton *m_actionsButton = nullptr;
    std::optional<Json> m_stats;
    bool m_statsLoading = false;
    bool m_joinRequestsLoading = false;
    QSet<QString> m_joinRequestsInFlight;
    int m_joinRequestsRevision = 0;
    int m_rebuilds = 0;
};

} // namespace velmina
