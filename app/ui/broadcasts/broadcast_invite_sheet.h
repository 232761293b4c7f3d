#pragma once

// The sheet in which a manager of a broadcast invites a viewer onto the
// stage, or kicks one, or blocks one for 15 minutes. Its list is worked out
// once, when it opens: the viewers the service knows, without the user and
// without anyone already invited, backstage or on air.

#include "models/channel_broadcast.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class AppState;
class ChannelBroadcastService;
class PictureSource;
class VelminaPopupMenuButton;

// The viewers who may be invited, in the service's order.
std::vector<ChannelBroadcastUser> broadcastInviteCandidates(const ChannelBroadcastService &service,
                                                            const QString &ownUserId);

// min(66 × candidates + 130, 520): the head and the empty text, or as many
// rows as fit before the list scrolls.
int broadcastInviteSheetHeight(int candidates);

class BroadcastInviteSheet : public QWidget {
    Q_OBJECT
public:
    BroadcastInviteSheet(AppState &state, std::vector<ChannelBroadcastUser> candidates, QWidget *parent = nullptr);
    ~BroadcastInviteSheet() override;

    const std::vector<ChannelBroadcastUser> &candidates() const { return m_candidates; }
    // The sheet's own height, whatever its rows ask.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().height(); }
    // The row menu of a candidate; null for another id.
    VelminaPopupMenuButton *menuOf(const QString &userId) const;
    // Runs a row menu's choice: "invite", "kick" or "block".
    QCoro::Task<> act(QString userId, QString action);

private:
    AppState &m_state;
    std::vector<ChannelBroadcastUser> m_candidates;
    PictureSource *m_pictures = nullptr;
    QString m_broadcastId;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Shows the sheet over the host's window; a successful invitation closes
// it, a refusal shows its text while it is open.
QCoro::Task<> openBroadcastInviteSheet(QWidget *host, AppState &state);

} // namespace velmina
