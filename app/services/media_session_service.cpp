/*
 * Receives media actions from the host over a method channel and hands them to `m_onCommand`. Each
 * call runs as a detached coroutine that replies once the command has ended.
 */
#include "services/media_session_service.h"

#include "utils/async.h"

#include <QtCore/QDebug>

namespace velmina {

MediaSessionService::MediaSessionService(channel::BinaryMessenger *messenger)
{
    if (!messenger)
        return;
    m_channel = std::make_unique<channel::MethodChannel>(*messenger, kChannel);
    m_channel->setMethodCallHandler(
        [this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
            // Shared, so the coroutine can keep the reply object after this handler has returned.
            std::shared_ptr<channel::MethodResult> answer(std::move(result));
            spawnDetached([](MediaSessionService *self, std::weak_ptr<bool> alive, channel::MethodCall call,
                             std::shared_ptr<channel::MethodResult> answer) -> QCoro::Task<> {
                auto handling = self->handleCall(call.method, call.arguments);
                const std::optional<bool> value = co_await std::move(handling);
                (void)alive;
                if (value)
                    answer->success(channel::EncodableValue(*value));
                else
                    answer->success();
            }(this, m_alive, call, answer));
        });
}

MediaSessionService::~MediaSessionService()
{
    *m_alive = false;
    // The handler captures `this`, so it is taken off the channel first.
    if (m_channel)
        m_channel->setMethodCallHandler({});
}

QCoro::Task<std::optional<bool>> MediaSessionService::handleCall(std::string method, channel::EncodableValue arguments)
{
    // No value becomes an empty success reply, not an error.
    if (method != "onMediaAction")
        co_return std::nullopt;
    channel::EncodableMap map;
    // Arguments of another type leave the map empty, so no action is found and no command runs.
    if (const auto *given = arguments.getIf<channel::EncodableMap>())
        map = *given;
    QString action;
    const auto found = map.find("action");
    if (found != map.end()) {
        if (const auto *text = found->second.getIf<std::string>())
            action = QString::fromStdString(*text);
    }
    const std::weak_ptr<bool> alive = m_alive;
    if (m_onCommand && !action.isEmpty()) {
        try {
            auto running = m_onCommand(action, map);
            co_await std::move(running);
        } catch (...) {
            // A failed command is only logged; the host still gets true, as it does without a
            // command handler.
            qDebug() << "media session command failed:" << action;
        }
    }
    co_return true;
}

} // namespace velmina
