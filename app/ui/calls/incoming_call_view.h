#pragma once

// The ringing call over the whole window: who calls and how, answer and
// decline, and, in a private chat that still takes messages, a decline
// with one of three ready replies or one's own (at most 500 characters).

#include "ui/calls/call_overlay.h"

#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;

namespace velmina {

class CallActionButton;
class InitialsAvatar;
class VelminaCallControlsLayout;

class IncomingCallView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReplyLength = 500;

    IncomingCallView(const CallViewContext &context, QWidget *parent = nullptr);
    ~IncomingCallView() override;

    CallActionButton *answerButton() const { return m_answer; }
    CallActionButton *declineButton() const { return m_decline; }
    QAbstractButton *replyOptionsButton() const { return m_optionsButton; }
    const std::vector<QAbstractButton *> &readyReplies() const { return m_ready; }
    QLineEdit *replyField() const { return m_field; }
    QToolButton *replySendButton() const { return m_send; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *kindLabel() const { return m_kind; }
    InitialsAvatar *avatar() const { return m_avatar; }
    bool replyOptionsOpen() const { return m_showReplyOptions; }
    bool sendingReply() const { return m_sendingReply; }
    int rebuilds() const { return m_rebuilds; }

    // Declines with the text as a message (nothing for a blank one or
    // while one is on its way).
    QCoro::Task<> sendReply(QString text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void watch();
    void rebuild();
    void syncReplyControls();
    void fitName();
    QCoro::Task<> answer();

    CallViewContext m_context;
    CallUiSnapshot m_snapshot;
    bool m_showReplyOptions = false;
    bool m_sendingReply = false;
    int m_rebuilds = 0;
    QWidget *m_backdrop = nullptr;
    QLabel *m_headerIcon = nullptr;
    QLabel *m_header = nullptr;
    InitialsAvatar *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_kind = nullptr;
    VelminaCallControlsLayout *m_buttons = nullptr;
    CallActionButton *m_decline = nullptr;
    CallActionButton *m_answer = nullptr;
    QAbstractButton *m_optionsButton = nullptr;
    QWidget *m_options = nullptr;
    std::vector<QAbstractButton *> m_ready;
    QLineEdit *m_field = nullptr;
    QToolButton *m_send = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
