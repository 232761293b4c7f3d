#pragma once

// The full-window page of one live broadcast of a channel. It joins the
// broadcast when it opens (unless already in it), shows the stage with its
// overlays, a header with the title, audience and connection, the cards
// and rows of the user's role, and at the bottom the controls or the
// comment composer. It closes itself once when the broadcast ends or the
// user is no longer in it. "Назад" keeps the user in the broadcast; leaving
// and ending through the controls end the participation.
//
// All broadcast state is the service's; the page keeps only its own few
// flags (in `ChannelBroadcastScreenState`) and rebuilds whenever the
// state's broadcast snapshot differs from the one it last built.

#include "state/broadcasts/broadcast_screen_states.h"
#include "state/broadcasts/broadcasts_state.h"
#include "ui/broadcasts/broadcast_controls_bar.h"
#include "ui/broadcasts/broadcast_poll_card.h"
#include "ui/broadcasts/broadcast_screen_sheets.h"
#include "ui/layout/navigator.h"
#include "utils/clock.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace velmina {

class AppState;
class BroadcastStageArea;
class ChannelBroadcastCommentComposer;
class ChannelBroadcastCommentOverlay;
class ChannelBroadcastPinnedOverlayCard;
class ChannelBroadcastReactionOverlay;
class PictureSource;

struct ChannelBroadcastScreenDeps {
    AppState &state;
};

// "{0} зритель", "{0} зрителя" or "{0} зрителей" by the plural rules of the
// language `code` ("en": English rules, anything else Russian ones).
QString viewerCountLabel(qint64 count, const QString &code);
QString viewerCountLabel(qint64 count);
// "Отличное", "Хорошее", "Среднее", "Слабое"; "Определяется" otherwise.
QString connectionQualityLabel(const QString &quality);
// "Качество соединения: {label}" with " · {n} мс" once a round trip is known.
QString connectionQualityTooltip(const QString &quality, std::optional<int> roundTripMs);
// The drop warning a manager sees below −1 %; none otherwise.
std::optional<QString> viewerDropWarning(std::optional<double> growthPercent, bool canManage);

class ChannelBroadcastScreen : public NavigatorPage {
    Q_OBJECT
public:
    enum class View { terminating, progress, live };

    ChannelBroadcastScreen(ChannelBroadcastScreenDeps deps, QString chatId, QString broadcastId,
                           QWidget *parent = nullptr);
    ~ChannelBroadcastScreen() override;

    const QString &chatId() const { return m_screen.chatId(); }
    const QString &broadcastId() const { return m_screen.broadcastId(); }
    View view() const { return m_view; }
    int rebuilds() const { return m_rebuilds; }
    int closeRequests() const { return m_closeRequests; }
    // Whether any build so far showed only the progress.
    bool showedProgress() const { return m_showedProgress; }
    const ChannelBroadcastScreenState &screenState() const { return m_screen; }
    // The controls (kept from build to build); hidden while the composer
    // replaces them.
    ChannelBroadcastPrimaryControls *controls() const { return m_controls; }
    // The composer while comments are open.
    ChannelBroadcastCommentComposer *composer() const;
    ChannelBroadcastCommentOverlay *commentOverlay() const { return m_commentOverlay; }
    ChannelBroadcastReactionOverlay *reactionOverlay() const { return m_reactionOverlay; }
    // The poll card's top in the stage area; -1 without a poll.
    int pollSlotTop() const;
    // The poll card while a poll is visible.
    BroadcastPollCard *pollCard() const { return m_pollCard; }

    // What the page works out at every build.
    bool channelAdmin() const;
    bool canManage() const;
    bool canModerate() const;
    bool canEnd() const;

    // The page's own actions.
    QCoro::Task<> leave();
    QCoro::Task<> confirmEnd();
    QCoro::Task<> acceptInvite();
    QCoro::Task<> pickReaction();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void rebuild();
    void afterFirstFrame();
    void closeWhenFinished();
    void onStackChanged();
    void release();
    void showError(const QString &text);
    bool shown() const;

    void buildCentred(QWidget *content);
    QWidget *buildHeader(const BroadcastUiSnapshot &snapshot);
    QWidget *buildStage(const BroadcastUiSnapshot &snapshot);
    void buildRows(const BroadcastUiSnapshot &snapshot);
    QWidget *buildBottomBar(const BroadcastUiSnapshot &snapshot);
    void openManagement();
    BroadcastErrorSink errorSink();
    PictureSource *pictures();
    BroadcastPollCard::Actions pollActions();
    // Awaits a request the page sent and tells its refusal while the page
    // is still shown.
    static QCoro::Task<> sendThenTell(QPointer<ChannelBroadcastScreen> self, QCoro::Task<std::optional<QString>> request);
    void openComposer(bool open);

    ChannelBroadcastScreenDeps m_deps;
    ChannelBroadcastScreenState m_screen;
    std::optional<BroadcastUiSnapshot> m_last;
    QVBoxLayout *m_column = nullptr;
    QPointer<ChannelBroadcastPrimaryControls> m_controls;
    BroadcastStageArea *m_stageArea = nullptr;
    ChannelBroadcastCommentOverlay *m_commentOverlay = nullptr;
    ChannelBroadcastReactionOverlay *m_reactionOverlay = nullptr;
    ChannelBroadcastPinnedOverlayCard *m_pinnedCard = nullptr;
    QPointer<BroadcastPollCard> m_pollCard;
    PictureSource *m_pictures = nullptr;
    QPointer<QWidget> m_composerRow;
    QPointer<ChannelBroadcastCommentComposer> m_composer;
    View m_view = View::progress;
    int m_rebuilds = 0;
    int m_closeRequests = 0;
    bool m_started = false;
    bool m_showedProgress = false;
    bool m_released = false;
    Timer m_closeRetry;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Pushes the broadcast's page on the window's own navigator; completes when
// it is popped. Does nothing without a navigator above the context.
QCoro::Task<> openChannelBroadcastScreen(const QWidget *context, AppState &state, QString chatId, QString broadcastId);

// The page of the channel's live broadcast (asked of the server when none
// is known yet); `whenNone` runs when the channel has none.
QCoro::Task<> openChannelBroadcastForChat(QPointer<QWidget> context, AppState &state, QString chatId,
                                          std::function<void()> whenNone);

} // namespace velmina
