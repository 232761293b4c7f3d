/*
 * Turns typed desktop requests into method calls on the host channel and the host's own calls into
 * Qt signals. A request builds its argument map, passes through invoke to invokeOn, which suspends
 * until the reply comes, and then has the optional value read by resultAs or integerResult, with a
 * fall-back for an absent one. Questions about notifications go out on the second channel,
 * m_video. In the other direction onCall receives the host's calls, publishes them and answers
 * each.
 */
#include "platform/windows_shell.h"

#include "utils/completion.h"
#include "utils/json.h"

#include <memory>
#include <utility>
#include <variant>

namespace velmina {

// GCC 12 refuses a string literal (an array temporary) inside a co_await
// expression: method names are std::string and maps are built beforehand.
using namespace std::string_literals;
using channel::EncodableList;
using channel::EncodableMap;
using channel::EncodableValue;
using channel::MethodReply;

namespace {

// Being noreturn, it lets the readers below end with this call and no return statement. The method
// name in the text tells which request got the odd value.
[[noreturn]] void unexpectedType(const char *method)
{
    throw HostChannelError(std::string("host channel: unexpected result type for ") + method);
}

// The result as T; nothing for an absent or null result; an error for a
// value of another type.
template <typename T>
std::optional<T> resultAs(const std::optional<EncodableValue> &result, const char *method)
{
    // Null is tested before the type, since otherwise a host that answers null would end in the
    // exception and not in the caller's fall-back.
    if (!result || result->isNull())
        return std::nullopt;
    if (const T *value = result->getIf<T>())
        return *value;
    unexpectedType(method);
}

// Accepts both integer widths, because resultAs<std::int64_t> would reject a small number that
// arrives as 32 bits. An idle time of 90 sent as int32 is widened to 64 bits here.
std::optional<std::int64_t> integerResult(const std::optional<EncodableValue> &result, const char *method)
{
    if (!result || result->isNull())
        return std::nullopt;
    if (const auto *value = result->getIf<std::int32_t>())
        return *value;
    if (const auto *value = result->getIf<std::int64_t>())
        return *value;
    unexpectedType(method);
}

// Recurses through lists and maps, so a list holding 1 and null becomes [1,null]. An empty list or
// map keeps its kind because the array or object is created before the loop.
Json toJson(const EncodableValue &value)
{
    return std::visit(
        [](const auto &v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<V, EncodableList>) {
                Json list = Json::array();
                for (const auto &item : v)
                    list.push_back(toJson(item));
                return list;
            } else if constexpr (std::is_same_v<V, EncodableMap>) {
                Json map = Json::object();
                for (const auto &[key, item] : v)
                    map[key] = toJson(item);
                return map;
            } else {
                return Json(v);
            }
        },
        value.variant());
}

// Text is taken as it stands; only other kinds of value go by way of JSON, so a launch argument
// that is a number or a list still yields an entry.
QString textOf(const EncodableValue &value)
{
    if (const auto *text = value.getIf<std::string>())
        return toQString(*text);
    return textForm(toJson(value));
}

} // namespace

WindowsShell::WindowsShell(channel::BinaryMessenger &messenger, QObject *parent)
    : QObject(parent)
    , m_channel(messenger, kChannel)
    , m_video(messenger, kVideoChannel)
{
    m_channel.setMethodCallHandler(
        [this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
            onCall(call, std::move(result));
        });
}

WindowsShell::~WindowsShell() = default;

QCoro::Task<std::optional<EncodableValue>> WindowsShell::invoke(std::string method,
                                                                std::optional<EncodableMap> arguments)
{
    co_return co_await invokeOn(m_channel, std::move(method), std::move(arguments));
}

QCoro::Task<std::optional<EncodableValue>> WindowsShell::invokeOn(channel::MethodChannel &channel, std::string method,
                                                                  std::optional<EncodableMap> arguments)
{
    // Without arguments a default-made value is sent, not an empty map, so the host can tell "no
    // arguments" from "a map with no entries".
    EncodableValue encoded = arguments ? EncodableValue(std::move(*arguments)) : EncodableValue();
    // The reply may come inline (a messenger that answers at once) or later
    // on the pumping thread, which is this one.
    Completion<std::optional<MethodReply>> replied;
    if (!channel.invokeMethod(std::move(method), std::move(encoded), replied.completer()))
        throw HostChannelError("host channel: the arguments cannot be encoded");
    auto waiting = replied.wait();
    std::optional<MethodReply> reply = co_await std::move(waiting);
    if (!reply)
        throw HostChannelError("host channel: the reply cannot be decoded");
    // This test has to come before the result is read. A closed channel arrives as an ordinary
    // error reply, and further down it would become an absent result: idleSeconds would answer 0
    // and the caller would carry on as if the host had spoken.
    if (const channel::MethodError *error = reply->errorInfo(); error && error->code == channel::kClosedCode)
        throw HostChannelClosed();
    if (const EncodableValue *value = reply->result())
        co_return *value;
    co_return std::nullopt;
}

QCoro::Task<bool> WindowsShell::notificationsAllowed()
{
    // Not implemented, no answer or a failure: the host cannot tell, which
    // counts as allowing.
    const auto result = co_await invokeOn(m_video, "notificationsAllowed"s);
    // The fall-back covers only an absent answer; a value that is not a bool still throws.
    co_return resultAs<bool>(result, "notificationsAllowed").value_or(true);
}

QCoro::Task<> WindowsShell::setBadge(int count)
{
    EncodableMap arguments{{"count"s, count}};
    co_await invoke("setBadge"s, std::move(arguments));
}

// Only the kind of progress varies: indeterminate sends state 4 and none sends state 0, both with
// percent 0.
QCoro::Task<> WindowsShell::setTaskbarProgress(TaskbarProgress progress)
{
    EncodableMap arguments{{"state"s, static_cast<int>(progress)}, {"percent"s, 0}};
    co_await invoke("setProgress"s, std::move(arguments));
}

QCoro::Task<> WindowsShell::flash()
{
    co_await invoke("flash"s);
}

// Uses the same host method as flash(); the "stop" entry is the only thing that tells the two
// requests apart.
QCoro::Task<> WindowsShell::stopFlash()
{
    EncodableMap arguments{{"stop"s, true}};
    co_await invoke("flash"s, std::move(arguments));
}

QCoro::Task<> WindowsShell::activate()
{
    co_await invoke("activate"s);
}

QCoro::Task<> WindowsShell::trimMemory()
{
    co_await invoke("trimMemory"s);
}

QCoro::Task<std::int64_t> WindowsShell::idleSeconds()
{
    const auto result = co_await invoke("idleSeconds"s);
    co_return integerResult(result, "idleSeconds").value_or(0);
}

QCoro::Task<bool> WindowsShell::isFullScreenBusy()
{
    const auto result = co_await invoke("fullScreenBusy"s);
    co_return resultAs<bool>(result, "fullScreenBusy").value_or(false);
}

QCoro::Task<bool> WindowsShell::registerIntegration()
{
    const auto result = co_await invoke("registerIntegration"s);
    co_return resultAs<bool>(result, "registerIntegration").value_or(false);
}

QCoro::Task<bool> WindowsShell::protectScreen(bool on)
{
    EncodableMap arguments{{"on"s, on}};
    const auto result = co_await invoke("protectScreen"s, std::move(arguments));
    co_return resultAs<bool>(result, "protectScreen").value_or(false);
}

QCoro::Task<> WindowsShell::setHidePreview(bool on)
{
    EncodableMap arguments{{"on"s, on}};
    co_await invoke("hidePreview"s, std::move(arguments));
}

// The request asks for a loop, so whoever starts a ringtone should pair it with stopRingtone.
// False also covers an absent answer, not just a refusal by the host.
QCoro::Task<bool> WindowsShell::playRingtone(QString file)
{
    EncodableMap arguments{{"file"s, file.toStdString()}, {"loop"s, true}};
    const auto result = co_await invoke("ringtone"s, std::move(arguments));
    co_return resultAs<bool>(result, "ringtone").value_or(false);
}

QCoro::Task<> WindowsShell::stopRingtone()
{
    co_await invoke("ringtoneStop"s);
}

QCoro::Task<QStringList> WindowsShell::clipboardFiles()
{
    const auto result = co_await invoke("clipboardFiles"s);
    const auto list = resultAs<EncodableList>(result, "clipboardFiles");
    QStringList paths;
    // Items that are not text, or are empty, are skipped one by one, whereas a result that is not
    // a list at all has already thrown above.
    for (const EncodableValue &item : list.value_or(EncodableList{})) {
        const auto *text = item.getIf<std::string>();
        if (text && !text->empty())
            paths.append(toQString(*text));
    }
    co_return paths;
}

QCoro::Task<EncodableMap> WindowsShell::batteryStatus()
{
    const auto result = co_await invoke("battery"s);
    co_return resultAs<EncodableMap>(result, "battery").value_or(EncodableMap{});
}

// The host's word is passed on without a check against the expected ones. isAllowed compares it
// with "deny" exactly, so "unknown" and an unfamiliar word both count as allowing.
QCoro::Task<QString> WindowsShell::privacyStatus(QString device)
{
    EncodableMap arguments{{"device"s, device.toStdString()}};
    const auto result = co_await invoke("privacy"s, std::move(arguments));
    const auto status = resultAs<std::string>(result, "privacy");
    co_return status ? toQString(*status) : QStringLiteral("unknown");
}

// Only "secondInstance" carries its arguments on; another method is published by name alone and
// its arguments are dropped. If the arguments are not a list, the signal still goes out, with an
// empty one.
void WindowsShell::onCall(const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result)
{
    if (call.method == "secondInstance") {
        QStringList arguments;
        if (const auto *list = call.arguments.getIf<EncodableList>()) {
            for (const EncodableValue &item : *list)
                arguments.append(textOf(item));
        }
        Q_EMIT secondInstances(arguments);
    } else {
        Q_EMIT events(toQString(call.method));
    }
    // The host is answered after the signal, so directly connected receivers have already run by
    // then. The answer is success whether or not anyone was connected.
    result->success();
}

// Only the bool is dropped here: an exception from the channel still reaches whoever awaits the
// wrapper.
QCoro::Task<> enableScreenProtection(WindowsShell &shell)
{
    co_await shell.protectScreen(true);
}

QCoro::Task<> disableScreenProtection(WindowsShell &shell)
{
    co_await shell.protectScreen(false);
}

QCoro::Task<> setTaskbarPreviewHidden(WindowsShell &shell, bool hidden)
{
    co_await shell.setHidePreview(hidden);
}

} // namespace velmina
