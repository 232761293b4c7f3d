#pragma once

// The page of one group call of a group chat: it joins the call unless the
// app is already in its room, shows the participants above the call's
// controls, invites, moderates, leaves or ends the call, and closes itself
// once when the call ends or the user drops out of it. Going back keeps the
// call running.

#include "state/calls/calls_state.h"
#include "ui/group_call/desktop_source_picker.h"
#include "ui/group_call/participant_focus.h"
#include "ui/group_call/participant_tiles.h"
#include "ui/layout/navigator.h"

#include <QtCore/QPointer>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;
class VelminaCallControl;

struct GroupCallScreenDeps {
    AppState &state;
    // None: the system's screens and windows.
    DesktopSources *desktopSources = nullptr;
    // None: the page's own picture source over the app's media cache.
    PictureSource *pictures = nullptr;
    // None: tiles show avatars only.
    std::function<std::unique_ptr<VideoRenderer>()> makeRenderer = {};
};

class GroupCallScreen : public NavigatorPage {
    Q_OBJECT
public:
    enum class View { connecting, failed, inCall, terminating };

    GroupCallScreen(GroupCallScreenDeps deps, QString chatId, QString callId, QWidget *parent = nullptr);
    ~GroupCallScreen() override;

    const QString &chatId() const { return m_chatId; }
    const QString &callId() const { return m_callId; }
    View view() const { return m_view; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool canManage() const;
    GroupCallParticipantFocus &focus() { return *m_focus; }
    GroupCallParticipantArea *participantArea() const { return m_area; }
    int rebuilds() const { return m_rebuilds; }
    // Tile models as the page works them out now.
    std::vector<GroupCallTileModel> tileModels() const;

    // The actions of the page (its controls and header).
    QCoro::Task<> toggleScreenShare();
    QCoro::Task<> endForEveryone();
    QCoro::Task<> invite();
    QCoro::Task<> leave();

    // Whether a screen-source picker of a group call page is showing.
    static bool screenPickerOpen();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuild();
    void buildCallView(const GroupCallUiSnapshot &snapshot);
    void buildTerminatingView();
    void afterFirstFrame();
    QCoro::Task<> connectToCall();
    void checkClosing(const GroupCallUiSnapshot &snapshot);
    void onStackChanged();
    void snack(const QString &text);
    bool shown() const;
    QStringList identities() const;

    GroupCallScreenDeps m_deps;
    QString m_chatId;
    QString m_callId;
    GroupCallParticipantFocus *m_focus = nullptr;
    PictureSource *m_pictures = nullptr;
    std::unique_ptr<DesktopSources> m_ownSources;
    std::optional<QString> m_errorText;
    bool m_sawActiveCall = false;
    bool m_closeScheduled = false;
    bool m_started = false;
    bool m_screenReleased = false;
    std::optional<GroupCallUiSnapshot> m_last;
    View m_view = View::connecting;
    QVBoxLayout *m_column = nullptr;
    GroupCallParticipantArea *m_area = nullptr;
    int m_rebuilds = 0;
    // The layout the last build was wide for.
    std::optional<bool> m_builtWide;
    Timer m_closeRetry;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Renderers of the media layer of the room the app is in when a tile asks;
// none while it is in no room or in one without media.
std::function<std::unique_ptr<VideoRenderer>()> groupCallRoomRenderers(AppState &state);

// The private chats' peers a call can be offered to, in the chat list's
// order: neither side blocked, the first participant who is not the user.
std::vector<UserPtr> groupCallInviteCandidates(AppState &state);

} // namespace velmina

namespace velmina {

// Pushes the call's page on the window's own navigator; completes when it
// is popped. Does nothing without a navigator above the context.
QCoro::Task<> openGroupCallScreen(const QWidget *context, AppState &state, QString chatId, QString callId);

} // namespace velmina

namespace velmina {

// The chat's call page: a running call is entered as it is; otherwise this
// user starts it first (a refusal is shown in a snack bar).
QCoro::Task<> startOrEnterGroupCall(QPointer<QWidget> context, AppState &state, QString chatId);

} // namespace velmina
