#pragma once

// The comment composer the broadcast screen shows at its bottom while the
// user has comments open (close, the field, the settings for a moderator,
// send, and the error line under the row), and the capsule of one comment
// floating over the stage. The composer wraps the widget-free composer
// state: one send at a time, the field emptied only when the send went.

#include "models/channel_broadcast.h"
#include "state/broadcasts/broadcast_screen_states.h"
#include "ui/widgets/picture_source.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace velmina {

class ChannelBroadcastService;

// What the screen tells the composer at every build.
struct ChannelBroadcastCommentInputs {
    bool commentsEnabled = true;
    bool commentBanned = false;
    // Host, co-host, moderator or the channel's administrator.
    bool canModerate = false;
    friend bool operator==(const ChannelBroadcastCommentInputs &, const ChannelBroadcastCommentInputs &) = default;
};

// The service's send.
ChannelBroadcastCommentComposerState::Send sendCommentThrough(ChannelBroadcastService &service);

class ChannelBroadcastCommentComposer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;

    explicit ChannelBroadcastCommentComposer(ChannelBroadcastCommentComposerState::Send send,
                                             ChannelBroadcastCommentInputs inputs = {}, QWidget *parent = nullptr);
    ~ChannelBroadcastCommentComposer() override;

    // A ban or comments turned off disable the field and the send at once;
    // the typed text stays.
    void setInputs(const ChannelBroadcastCommentInputs &inputs);
    const ChannelBroadcastCommentInputs &inputs() const { return m_inputs; }
    bool canComment() const { return m_inputs.commentsEnabled && !m_inputs.commentBanned; }
    bool sending() const { return m_state.sending(); }
    const std::optional<QString> &error() const { return m_state.error(); }
    // Sends the field's text (the send button and Enter).
    void send();

    QLineEdit *field() const { return m_field; }
    QToolButton *closeButton() const { return m_close; }
    // Null for a user who may not moderate.
    QToolButton *settingsButton() const { return m_settings; }
    QToolButton *sendButton() const { return m_send; }
    QLabel *errorLabel() const { return m_errorLabel; }

Q_SIGNALS:
    // The screen hides the composer and shows its controls again.
    void closeRequested();
    // The screen opens its management sheet.
    void settingsRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void sync();

    ChannelBroadcastCommentComposerState m_state;
    ChannelBroadcastCommentComposerState::Send m_sendAction;
    ChannelBroadcastCommentInputs m_inputs;
    QToolButton *m_close = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_settings = nullptr;
    QToolButton *m_send = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_errorLabel = nullptr;
};

// One comment over the stage: the author's avatar (or the first letter of
// the name, "?" for a blank one), the name above the text. For a user who
// may moderate it shows a "more" mark and reacts to a tap; for others it
// lets the tap through.
class LiveCommentCapsule : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 330;

    LiveCommentCapsule(ChannelBroadcastComment comment, QString authorName, std::optional<QString> avatarUrl,
                       bool canManage, std::function<void()> onTap, PictureSource *pictures = nullptr,
                       QWidget *parent = nullptr);

    const ChannelBroadcastComment &comment() const { return m_comment; }
    bool canManage() const { return m_canManage; }
    // What the avatar circle shows without a picture.
    QString avatarLetter() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChannelBroadcastComment m_comment;
    QString m_name;
    std::optional<QString> m_avatarUrl;
    bool m_canManage;
    std::function<void()> m_onTap;
    QPointer<PictureSource> m_pictures;
    bool m_pressed = false;
};

} // namespace velmina
