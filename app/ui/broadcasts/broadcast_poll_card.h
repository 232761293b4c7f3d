#pragma once

// The poll the broadcast screen lays over its stage while one is visible:
// its question, one row per option with its votes and a bar of its share,
// and the total. While the poll is open a row votes for its option; a
// moderator may also close it. The card keeps nothing of its own: the
// screen hands it the poll again (`setPoll`) whenever the broadcast changes,
// and sends the requests its actions ask for.

#include "models/channel_broadcast.h"

#include <QtWidgets/QWidget>
#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace velmina {

// An option's share of the votes, 0..1; 0 while nobody has voted.
double broadcastPollShare(qint64 votes, qint64 total);

class BroadcastPollCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(QString optionId)> vote;
        std::function<void()> close;
    };
    BroadcastPollCard(ChannelBroadcastPoll poll, bool canModerate, Actions actions, QWidget *parent = nullptr);

    void setPoll(ChannelBroadcastPoll poll, bool canModerate);
    const ChannelBroadcastPoll &poll() const { return m_poll; }
    QToolButton *closeButton() const { return m_close; }
    // The option rows, in the poll's order (buttons named
    // "broadcast-poll-card-option").
    QList<QWidget *> optionRows() const { return m_rows; }
    QString footerText() const;

private:
    void rebuild();

    ChannelBroadcastPoll m_poll;
    bool m_canModerate = false;
    Actions m_actions;
    QWidget *m_question = nullptr;
    QToolButton *m_close = nullptr;
    QVBoxLayout *m_options = nullptr;
    QLabel *m_footer = nullptr;
    QList<QWidget *> m_rows;
};

} // namespace velmina
