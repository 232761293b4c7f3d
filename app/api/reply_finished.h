#pragma once

// Waiting for a network reply to end.
//
// The library's own awaiter for a reply stays connected to "finished" after
// it resumed its coroutine, without a context object. A reply that reports
// its end twice (an abort from our stall watchdog racing the answer the
// network thread already queued) then resumes a coroutine that has finished
// and been freed. This one resumes at most once, and never after the reply
// is gone.

#include <QtNetwork/QNetworkReply>

#include <coroutine>

namespace velmina {

class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply *reply) : m_reply(reply) {}

    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [waiting] { waiting.resume(); },
                         Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}

private:
    QNetworkReply *m_reply;
};

// co_await replyFinished(reply): resumes once the reply has ended.
inline ReplyFinished replyFinished(QNetworkReply *reply) { return ReplyFinished(reply); }

} // namespace velmina
