#pragma once

// The sheet in which a manager of a broadcast handles one participant of
// the stage: which media they may send, their role, on air or backstage,
// and mute, removal from the stage, a kick and a 15-minute block; with the
// chip of a speaker on air that opens it. The sheet checks no role: the
// server refuses what the user may not do.
//
// The sheet shows the participant as they were when it opened; only the
// media switches change, each after the server has taken it. Every other
// row closes the sheet with its word, and the word is sent after it has
// closed.

#include "models/channel_broadcast.h"
#include "ui/broadcasts/broadcast_screen_sheets.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace velmina {

class AppState;
class ChannelBroadcastService;
class VelminaSwitchListTile;

// The label of a role word: "Соведущий", "Модератор", else "Спикер".
QString broadcastRoleLabel(const QString &role);

// Sends what the sheet closed with: "role:" and a role, "bring_live" or
// "send_backstage", else a moderation word ("block" for 900 seconds).
QCoro::Task<std::optional<QString>> applyStageParticipantChoice(ChannelBroadcastService &service, QString userId,
                                                                QString word);

class BroadcastParticipantSheet : public QWidget {
    Q_OBJECT
public:
    BroadcastParticipantSheet(AppState &state, ChannelBroadcastSpeaker speaker, QWidget *parent = nullptr);
    ~BroadcastParticipantSheet() override;

    const ChannelBroadcastMediaPermissions &permissions() const { return m_permissions; }
    // The switch of "microphone", "camera" or "screen".
    VelminaSwitchListTile *switchOf(const QString &field) const;
    // The row that closes with the word; null when the sheet has none.
    BroadcastSheetRow *rowOf(const QString &word) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QCoro::Task<> switchPermission(QString field, bool value);
    void addClosingRow(BroadcastSheetRow::Params params, const QString &word);

    AppState &m_state;
    ChannelBroadcastSpeaker m_speaker;
    // What the server has taken, shown by the switches.
    ChannelBroadcastMediaPermissions m_permissions;
    // The newest set sent: a change made while an earlier one is still
    // open builds on it, so the earlier change is not undone.
    ChannelBroadcastMediaPermissions m_wanted;
    quint64 m_sent = 0;
    quint64 m_applied = 0;
    QString m_broadcastId;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Shows the participant's sheet over the host's window and sends the word
// it closes with while the host is still shown; a refusal's text goes to
// `showSnack` (the screen's transient message).
QCoro::Task<> openStageParticipantSheet(QWidget *host, AppState &state, ChannelBroadcastSpeaker speaker,
                                        BroadcastErrorSink showSnack);

// The chip of a speaker on air: a microphone (crossed out while muted) and
// the speaker's name; a press opens the speaker's sheet (`onOpen`).
class BroadcastSpeakerChip : public QAbstractButton {
    Q_OBJECT
public:
    BroadcastSpeakerChip(ChannelBroadcastSpeaker speaker, AppState &state, std::function<void()> onOpen,
                         QWidget *parent = nullptr);
    const ChannelBroadcastSpeaker &speaker() const { return m_speaker; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ChannelBroadcastSpeaker m_speaker;
    QString m_name;
};

} // namespace velmina
