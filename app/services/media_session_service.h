#pragma once

// The bridge to a system media session (now-playing display, media keys).
// Neither host publishes one yet: update and clear only keep what would be
// shown, and commands arrive, if a host ever sends them, as "onMediaAction"
// on the channel "velmina/media_session".

#include "channel/binary_messenger.h"
#include "channel/encodable_value.h"
#include "channel/method_channel.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct MediaSessionInfo {
    QString title;
    QString artist;
    qint64 durationMs = 0;
    qint64 positionMs = 0;
    bool playing = false;
    double speed = 1.0;
    bool hasNext = false;
    bool hasPrevious = false;
    friend bool operator==(const MediaSessionInfo &, const MediaSessionInfo &) = default;
};

class MediaSessionService {
public:
    static constexpr const char *kChannel = "velmina/media_session";
    using CommandHandler = std::function<QCoro::Task<>(QString action, channel::EncodableMap arguments)>;

    // Without a messenger no command can arrive.
    explicit MediaSessionService(channel::BinaryMessenger *messenger);
    ~MediaSessionService();

    void update(MediaSessionInfo info) { m_published = std::move(info); }
    void clear() { m_published.reset(); }
    // What would be shown now; none after a clear.
    const std::optional<MediaSessionInfo> &published() const { return m_published; }

    void setCommandHandler(CommandHandler handler) { m_onCommand = std::move(handler); }

    // The channel's handling of one call: "onMediaAction" answers true,
    // whatever the handler does; other methods answer with no value.
    QCoro::Task<std::optional<bool>> handleCall(std::string method, channel::EncodableValue arguments);

private:
    std::unique_ptr<channel::MethodChannel> m_channel;
    std::optional<MediaSessionInfo> m_published;
    CommandHandler m_onCommand;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
