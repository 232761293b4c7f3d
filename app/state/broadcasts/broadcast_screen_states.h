#pragma once

// The states behind the broadcast screen and its two forms, without their
// widgets: the screen's own (joining on open, closing once when the
// broadcast ends or is left), the comment composer's (one send at a time)
// and the poll composer's (two to eight options, the question and the
// options checked before anything goes). The widgets wrap them; a result
// that arrives after a state is gone changes nothing.

#include "models/channel_broadcast.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class ChannelBroadcastService;

class ChannelBroadcastScreenState {
public:
    ChannelBroadcastScreenState(QString chatId, QString broadcastId);
    ~ChannelBroadcastScreenState();
    ChannelBroadcastScreenState(const ChannelBroadcastScreenState &) = delete;
    ChannelBroadcastScreenState &operator=(const ChannelBroadcastScreenState &) = delete;

    const QString &chatId() const { return m_chatId; }
    const QString &broadcastId() const { return m_broadcastId; }
    bool joining() const { return m_joining; }
    bool commentsOpen() const { return m_commentsOpen; }
    void setCommentsOpen(bool open) { m_commentsOpen = open; }
    bool closeScheduled() const { return m_closeScheduled; }
    bool joinedOnce() const { return m_joinedOnce; }
    // Only the progress shows: joining, or the service holds no broadcast.
    bool showsProgressOnly() const;
    // ...unless the broadcast is ending: then this text.
    std::optional<QString> endingText() const;

    // The first frame: tells the service the screen is open and joins the
    // broadcast unless already in it. `changed` is told of each change of
    // `joining`; a refusal goes to `showError`.
    QCoro::Task<> open(AppState &state, std::function<void()> changed, std::function<void(QString)> showError);
    // Run at every build: true once, when the screen should close (its
    // broadcast ended, or was left after being joined).
    bool closeCheck();
    // The screen goes: the service hears it is closed.
    void close();

private:
    QString m_chatId;
    QString m_broadcastId;
    AppState *m_state = nullptr;
    ChannelBroadcastService *m_service = nullptr;
    bool m_joining = false;
    bool m_commentsOpen = false;
    bool m_closeScheduled = false;
    bool m_joinedOnce = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class ChannelBroadcastCommentComposerState {
public:
    static constexpr int kMaxLength = 280;
    using Send = std::function<QCoro::Task<std::optional<QString>>(QString)>;

    ChannelBroadcastCommentComposerState() = default;
    ~ChannelBroadcastCommentComposerState() { *m_alive = false; }
    ChannelBroadcastCommentComposerState(const ChannelBroadcastCommentComposerState &) = delete;
    ChannelBroadcastCommentComposerState &operator=(const ChannelBroadcastCommentComposerState &) = delete;

    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text.left(kMaxLength); }
    bool sending() const { return m_sending; }
    const std::optional<QString> &error() const { return m_error; }

    // Sends the trimmed text when the user may comment, nothing is in
    // flight and there is something to send: the field empties on success
    // (`sent` asks for its focus again), keeps its text on failure.
    QCoro::Task<> send(bool mayComment, Send callback, std::function<void()> changed, std::function<void()> sent = {});

private:
    QString m_text;
    bool m_sending = false;
    std::optional<QString> m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

struct ChannelBroadcastPollDraft {
    QString question;
    QStringList options;
    friend bool operator==(const ChannelBroadcastPollDraft &, const ChannelBroadcastPollDraft &) = default;
};

class ChannelBroadcastPollComposerState {
public:
    static constexpr int kMinOptions = 2;
    static constexpr int kMaxOptions = 8;
    static constexpr int kQuestionLength = 255;
    static constexpr int kOptionLength = 80;
    using Submit = std::function<QCoro::Task<std::optional<QString>>(ChannelBroadcastPollDraft)>;

    ChannelBroadcastPollComposerState() = default;
    ~ChannelBroadcastPollComposerState() { *m_alive = false; }
    ChannelBroadcastPollComposerState(const ChannelBroadcastPollComposerState &) = delete;
    ChannelBroadcastPollComposerState &operator=(const ChannelBroadcastPollComposerState &) = delete;

    const QString &question() const { return m_question; }
    void setQuestion(const QString &text) { m_question = text.left(kQuestionLength); }
    const QStringList &options() const { return m_options; }
    void setOption(int index, const QString &text);
    bool canAddOption() const { return m_options.size() < kMaxOptions; }
    bool canRemoveOption() const { return m_options.size() > kMinOptions; }
    void addOption();
    void removeOption(int index);
    bool submitting() const { return m_submitting; }
    const std::optional<QString> &error() const { return m_error; }

    // True when the poll went out (the form then closes with true); a
    // refusal or a failed check keeps the form and shows its text.
    QCoro::Task<bool> submit(Submit callback, std::function<void()> changed);

private:
    QString m_question;
    QStringList m_options{QString(), QString()};
    bool m_submitting = false;
    std::optional<QString> m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
