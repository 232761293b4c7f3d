// What the broadcast screen shows of the audience: live comments (nine
// seconds, eight at most) and floating reactions (five seconds, eighteen at
// most), raised hands and the join-request popup, the server's comment ban,
// the hiding of a closed poll and the viewer statistics.

#include "services/channel_broadcast_service.h"

namespace velmina {

std::vector<ChannelBroadcastUser> ChannelBroadcastService::viewerUsers() const
{
    std::vector<ChannelBroadcastUser> users;
    users.reserve(m_knownUsers.size());
    for (const auto &[id, user] : m_knownUsers)
        users.push_back(user);
    return users;
}

std::optional<ChannelBroadcastUser> ChannelBroadcastService::pendingJoinRequest() const
{
    if (!m_pendingJoinRequestId)
        return std::nullopt;
    const auto found = m_knownUsers.find(*m_pendingJoinRequestId);
    return found == m_knownUsers.end() ? std::nullopt : std::optional<ChannelBroadcastUser>(found->second);
}

std::optional<ChannelBroadcastPoll> ChannelBroadcastService::visiblePoll() const
{
    if (!m_current || !m_current->activePoll || m_current->activePoll->id == m_hiddenPollId)
        return std::nullopt;
    return m_current->activePoll;
}

void ChannelBroadcastService::dismissJoinRequestPopup()
{
    if (!m_pendingJoinRequestId)
        return;
    m_pendingJoinRequestId.reset();
    notify();
}

void ChannelBroadcastService::rememberUser(const ChannelBroadcastUser &user)
{
    if (user.id.isEmpty() || user.id == m_callbacks.ownUserId)
        return;
    m_knownUsers.insert_or_assign(user.id, user);
}

void ChannelBroadcastService::clearAudience()
{
    m_knownUsers.clear();
    m_raisedHands.clear();
    m_pendingJoinRequestId.reset();
    cancelTimers();
    m_commentBanOverride.reset();
}

void ChannelBroadcastService::cancelTimers()
{
    m_commentTimers.clear(); // a dropped timer is a cancelled one
    m_reactionTimers.clear();
    m_comments.clear();
    m_reactions.clear();
}

// ---- comments and reactions

void ChannelBroadcastService::onComment(const Json &payload)
{
    if (!payload.is_object() || !m_current)
        return;
    ChannelBroadcastComment comment = ChannelBroadcastComment::fromJson(payload);
    if (comment.id.isEmpty() || comment.broadcastId != m_current->id || comment.text.isEmpty())
        return;
    if (std::any_of(m_comments.begin(), m_comments.end(), [&](const auto &held) { return held.id == comment.id; }))
        return;
    const QString id = comment.id;
    m_comments.push_back(std::move(comment));
    while (static_cast<int>(m_comments.size()) > kMaxComments) {
        m_commentTimers.erase(m_comments.front().id);
        m_comments.pop_front();
    }
    m_commentTimers.insert_or_assign(id, m_clock.singleShot(kCommentLife, [this, id] {
        // The timer's own entry goes last: it is the running callback's owner.
        std::erase_if(m_comments, [&](const auto &held) { return held.id == id; });
        notify();
        m_commentTimers.erase(id);
    }));
    notify();
}

void ChannelBroadcastService::onReaction(const Json &payload)
{
    if (!payload.is_object() || !m_current)
        return;
    ChannelBroadcastReaction reaction = ChannelBroadcastReaction::fromJson(payload);
    if (reaction.id.isEmpty() || reaction.broadcastId != m_current->id || reaction.emoji.isEmpty())
        return;
    const QString id = reaction.id;
    m_reactions.push_back(std::move(reaction));
    while (static_cast<int>(m_reactions.size()) > kMaxReactions) {
        const QString evicted = m_reactions.front().id;
        m_reactions.pop_front();
        // A copy of the same id still shown keeps the timer that takes it.
        if (std::none_of(m_reactions.begin(), m_reactions.end(), [&](const auto &held) { return held.id == evicted; }))
            m_reactionTimers.erase(evicted);
    }
    // A repeated id keeps the first copy's timer: when it fires, every copy
    // of that id leaves together.
    if (!m_reactionTimers.contains(id) && std::any_of(m_reactions.begin(), m_reactions.end(),
                                                      [&](const auto &held) { return held.id == id; })) {
        m_reactionTimers.emplace(id, m_clock.singleShot(kReactionLife, [this, id] {
            std::erase_if(m_reactions, [&](const auto &held) { return held.id == id; });
            notify();
            m_reactionTimers.erase(id);
        }));
    }
    notify();
}

void ChannelBroadcastService::onHandRaised(const Json &payload)
{
    if (!forCurrent(payload) || m_current->joinRequestMode == QLatin1String("off"))
        return;
    const Json *map = readObject(payload, {"user"});
    if (!map)
        return;
    const ChannelBroadcastUser user = ChannelBroadcastUser::fromJson(*map);
    if (user.id.isEmpty() || user.id == m_callbacks.ownUserId)
        return;
    rememberUser(user);
    m_raisedHands.insert(user.id);
    if (m_current->joinRequestMode == QLatin1String("popup"))
        m_pendingJoinRequestId = user.id;
    notify();
}

void ChannelBroadcastService::onCommentPermission(const Json &payload)
{
    if (!forCurrent(payload))
        return;
    m_commentBanOverride = payload.value("banned", Json()) == Json(true);
    notify();
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::inviteToStage(QString userId)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = emitAction(QStringLiteral("channel_broadcast:invite"), Json{{"userId", toStd(userId)}});
    std::optional<QString> result = co_await std::move(asking);
    if (!*alive || result)
        co_return result;
    m_raisedHands.remove(userId);
    if (m_pendingJoinRequestId == userId)
        m_pendingJoinRequestId.reset();
    notify();
    co_return std::nullopt;
}

// ---- the closed poll

void ChannelBroadcastService::cancelClosedPollHide()
{
    m_closedPollTimer.reset();
    m_hiddenPollId.reset();
    m_closedPollSeenId.reset();
    m_closedPollSeenAtMicros.reset();
}

void ChannelBroadcastService::scheduleClosedPollHide(const std::optional<ChannelBroadcastPoll> &poll)
{
    m_closedPollTimer.reset();
    if (!poll || !poll->closed) {
        m_hiddenPollId.reset();
        m_closedPollSeenId.reset();
        m_closedPollSeenAtMicros.reset();
        return;
    }
    if (m_hiddenPollId == poll->id)
        return;
    const std::int64_t now = m_clock.nowMicros();
    std::int64_t reference = now;
    if (poll->closedAt) {
        reference = poll->closedAt->micros;
        m_closedPollSeenId.reset();
        m_closedPollSeenAtMicros.reset();
    } else if (m_closedPollSeenId == poll->id && m_closedPollSeenAtMicros) {
        reference = *m_closedPollSeenAtMicros;
    } else {
        m_closedPollSeenId = poll->id;
        m_closedPollSeenAtMicros = now;
    }
    const std::int64_t elapsed = std::max<std::int64_t>(0, now - reference);
    const std::int64_t left = std::chrono::duration_cast<std::chrono::microseconds>(kClosedPollShown).count() - elapsed;
    if (left <= 0) {
        m_hiddenPollId = poll->id;
        return;
    }
    m_hiddenPollId.reset();
    const QString id = poll->id;
    m_closedPollTimer = m_clock.singleShot(std::chrono::microseconds(left), [this, id] {
        if (!m_current || !m_current->activePoll || m_current->activePoll->id != id || !m_current->activePoll->closed)
            return;
        m_hiddenPollId = id;
        notify();
    });
}

// ---- viewers

void ChannelBroadcastService::recordViewerCount(qint64 count)
{
    m_peakViewerCount = std::max(m_peakViewerCount, count);
    const std::int64_t now = m_clock.nowMicros();
    const auto micros = [](Duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
    if (m_viewerSamples.empty() || now - m_viewerSamples.back().atMicros >= micros(kViewerSampleGap)
        || m_viewerSamples.back().count != count)
        m_viewerSamples.push_back({now, count});
    std::erase_if(m_viewerSamples, [&](const ViewerSample &s) { return now - s.atMicros > micros(kViewerSamplesKept); });
    const ViewerSample *reference = nullptr;
    for (const ViewerSample &sample : m_viewerSamples)
        if (now - sample.atMicros >= micros(kViewerGrowthSpan))
            reference = &sample;
    if (reference && reference->count > 0)
        m_viewerGrowthPercent = double(count - reference->count) / double(reference->count) * 100.0;
    else
        m_viewerGrowthPercent.reset();
}

} // namespace velmina
