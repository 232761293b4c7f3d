/*
 * Runs the client side of group calls: it holds the current call's record and the active calls by
 * chat, sends call events through the emit callback, and owns one media room at a time. Server
 * records enter through applyCall, which decides whether they replace the held one. join opens the
 * room, while disconnect and dispose close it. Each of the three raises m_generation, and
 * coroutines compare it after their waits, often with the alive flag and the room, so overtaken
 * work does not overwrite newer state. configure has to come before the requests, which otherwise
 * answer that there is no connection.
 */
#include "services/group_call_service.h"

#include "l10n/tr.h"
#include "utils/answer_waits.h"
#include "utils/async.h"

#include <QtCore/QDebug>
#include <QtCore/QUuid>
#include <stdexcept>

namespace velmina {

namespace {

// Shaped like a server's refusal, so a failure made here takes the same path through the callers
// as one that came over the socket.
Json failureAnswer(const char16_t *text)
{
    return Json{{"success", false}, {"error", toStd(l10n::tr(QString::fromUtf16(text)))}};
}

// Only a JSON true counts; a missing "success", the number 1 or the text "true" is a failure.
bool succeeded(const Json &answer) { return answer.is_object() && answer.value("success", Json()) == Json(true); }

// The result is always a text: the server's own when "error" is a non-empty string, else the
// translated fallback. Callers can return it directly, because none would mean success to theirs.
std::optional<QString> errorOr(const Json &answer, const char16_t *fallback)
{
    if (const Json *error = field(answer, "error"); error && error->is_string() && !error->get<std::string>().empty())
        return toQString(error->get<std::string>());
    return l10n::tr(QString::fromUtf16(fallback));
}

// The record's revision: an integer, or an integer written as text.
std::optional<qint64> versionOf(const Json &record) { return readInt(record, {"version"}); }

bool isActive(const Json &record) { return readText(record, {"status"}) == QLatin1String("active"); }

// An id of blanks counts as not given: "  " with the current call "c7" gives "c7". The answer is
// empty only when both are blank.
QString trimmedOr(const std::optional<QString> &given, const QString &current)
{
    const QString id = given ? given->trimmed() : QString();
    return id.isEmpty() ? current.trimmed() : id;
}

} // namespace

GroupCallService::GroupCallService(Clock &clock, GroupCallRoomFactory roomFactory)
    : m_clock(clock)
    , m_roomFactory(std::move(roomFactory))
    , m_answers(clock)
{
}

// Coroutines that still wait hold their own share of the m_alive flag. Once it is false they know
// the members are gone, which m_generation could not tell them because it is a member itself.
GroupCallService::~GroupCallService()
{
    if (!m_disposed)
        dispose();
    *m_alive = false;
}

void GroupCallService::configure(GroupCallCallbacks callbacks)
{
    m_callbacks = std::move(callbacks);
    m_configured = true;
}

QString GroupCallService::currentCallId() const
{
    return m_currentCall ? readText(*m_currentCall, {"id"}).trimmed() : QString();
}

std::optional<Json> GroupCallService::activeCallForChat(const QString &chatId) const
{
    const QString id = chatId.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    const auto found = m_activeCallsByChat.constFind(id);
    if (found == m_activeCallsByChat.constEnd() || !isActive(*found))
        return std::nullopt;
    return *found;
}

QList<GroupCallParticipant> GroupCallService::participants() const
{
    QList<GroupCallParticipant> all;
    if (!m_room)
        return all;
    // The user's own entry comes first when there is one; before the connection localParticipant
    // answers none.
    if (auto local = m_room->localParticipant())
        all.append(std::move(*local));
    all.append(m_room->remoteParticipants());
    return all;
}

GroupCallMediaRestrictions GroupCallService::mediaRestrictionsFor(const QString &userId) const
{
    if (!m_currentCall)
        return {};
    const Json *list = readArray(*m_currentCall, {"mediaRestrictions"});
    if (!list)
        return {};
    // The first entry for the user decides, and a user without an entry has nothing blocked. Only
    // a JSON true blocks a source.
    for (const Json &entry : *list) {
        if (!entry.is_object() || readText(entry, {"userId"}) != userId)
            continue;
        const auto blocked = [&entry](const char *key) { return entry.value(key, Json()) == Json(true); };
        return {blocked("microphone"), blocked("camera"), blocked("screen")};
    }
    return {};
}

void GroupCallService::setScreenVisible(bool open)
{
    if (m_screenOpen == open)
        return;
    m_screenOpen = open;
    notify();
}

void GroupCallService::notify()
{
    // A disposed service stays silent, even when a coroutine that resumes later calls this.
    if (!m_disposed)
        Q_EMIT changed();
}

// ---- the socket

QCoro::Task<Json> GroupCallService::emitWithAck(QString event, Json payload)
{
    if (!m_configured || !m_callbacks.emit)
        co_return failureAnswer(u"Нет соединения");
    // The wait is opened before the event goes out, so an answer given while emit is still running
    // finds it. If none comes within kAnswerWait, the failure passed here becomes the answer.
    AnswerWaits<Json>::Opened opened = m_answers.open(kAnswerWait, failureAnswer(u"Сервер не ответил"));
    m_callbacks.emit(event, payload, [answer = opened.answer, event](const Json &value) {
        if (!answer(value.is_object() ? value : failureAnswer(u"Некорректный ответ сервера")))
            qInfo().noquote() << "group call: a late answer to" << event << "is dropped";
    });
    Json answer = co_await std::move(opened.wait);
    co_return answer;
}

// Gives each request its own operation id and the time in milliseconds: 1,500,000 microseconds are
// sent as 1500. The requests that start or end a call, invite, kick or moderate go through here;
// get, join and leave use emitWithAck directly.
QCoro::Task<Json> GroupCallService::emitOperation(QString event, Json payload)
{
    payload["operationId"] = toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
    payload["timestamp"] = m_clock.nowMicros() / 1000;
    auto sending = emitWithAck(std::move(event), std::move(payload));
    co_return co_await std::move(sending);
}

// ---- records

void GroupCallService::applyCall(const Json &payload)
{
    if (!payload.is_object())
        return;
    const Json record = payload;
    const QString id = readText(record, {"id"});
    const QString chatId = readText(record, {"chatId"});
    // The chat's entry is updated before the checks below, so a call in another chat is known as
    // active even while a room keeps the current record in place.
    if (!chatId.isEmpty()) {
        if (isActive(record))
            m_activeCallsByChat.insert(chatId, record);
        else
            m_activeCallsByChat.remove(chatId);
    }
    const QString currentId = m_currentCall ? readText(*m_currentCall, {"id"}) : QString();
    // While there is a room, only its own call may change the current record: in call "a", a
    // record of call "b" stops here. Without a room the record of another call becomes the current
    // one.
    if (m_room && !currentId.isEmpty() && id != currentId)
        return;
    if (!id.isEmpty() && id == currentId) {
        // Answers and records can arrive out of order, so an older revision must not undo a newer
        // one. With version 5 held, 4 or no version is dropped, while 5 and 6 are taken; if the
        // held record has no version, whatever comes is taken.
        if (const auto held = versionOf(*m_currentCall)) {
            const auto offered = versionOf(record);
            if (!offered || *offered < *held)
                return;
        }
    }
    m_currentCall = record;
    notify();
    // The callback runs after the signal, when the ended record is already the current one. The
    // record is not cleared here, and a repeat with the same version passes the check above and
    // reports the end again.
    if (!isActive(record) && !id.isEmpty() && m_callbacks.onCallEnded)
        m_callbacks.onCallEnded(id);
}

void GroupCallService::applyMediaCommand(const Json &payload)
{
    // A command can only switch a source off: unless "enabled" is exactly false it is ignored, so
    // nothing here can turn on a microphone or camera.
    if (!payload.is_object() || payload.value("enabled", Json()) != Json(false))
        return;
    const QString callId = readText(payload, {"callId"});
    // Without a current call the right side is empty, and callId is not, so the command is
    // dropped.
    if (callId.isEmpty() || callId != readText(m_currentCall.value_or(Json::object()), {"id"}))
        return;
    const QString source = readText(payload, {"source"});
    const std::shared_ptr<GroupCallRoom> room = m_room;
    // Nobody awaits the detached steps, so their errors end here. The lambda captures nothing,
    // because its coroutine can outlast the lambda object and captures would be gone by then.
    const auto quietly = [](QCoro::Task<> step) -> QCoro::Task<> {
        try {
            co_await std::move(step);
        } catch (...) {
        }
    };
    if (source == QLatin1String("microphone")) {
        // The flag falls before the room has acted, so the signal below already shows the source
        // as off, whatever becomes of the room's own step.
        m_microphoneEnabled = false;
        if (room)
            spawnDetached(quietly(room->setMicrophoneEnabled(false)));
    } else if (source == QLatin1String("camera")) {
        m_cameraEnabled = false;
        if (room)
            spawnDetached(quietly(room->setCameraEnabled(false, CameraCaptureOptions{.facing = m_cameraFacing})));
    } else if (source == QLatin1String("screen")) {
        m_screenShareEnabled = false;
        if (room)
            spawnDetached(quietly(room->setScreenShareEnabled(false, std::nullopt)));
        // A screen share also holds what prepareScreenShare set up, so it needs this release
        // besides the room's step; it runs even without a room.
        spawnDetached(releaseScreenShare());
    }
    notify();
}

// ---- requests

QCoro::Task<std::optional<QString>> GroupCallService::refreshChatCall(QString chatId)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = emitWithAck(QStringLiteral("group_call:get"), Json{{"chatId", toStd(chatId)}});
    const Json answer = co_await std::move(asking);
    if (!*alive)
        co_return std::nullopt;
    // Three outcomes: a call in the answer is applied, a success without one means the chat has no
    // call, and a failure leaves the records as they are.
    if (const Json *call = readObject(answer, {"call"})) {
        applyCall(*call);
    } else if (succeeded(answer)) {
        m_activeCallsByChat.remove(chatId);
        QString endedId;
        // A connected room outweighs the answer: its call stays current even though the server
        // named none for the chat. The id is read before the reset destroys the record it comes
        // from.
        if (!isRoomConnected() && m_currentCall && readText(*m_currentCall, {"chatId"}) == chatId) {
            endedId = readText(*m_currentCall, {"id"});
            m_currentCall.reset();
        }
        notify();
        if (!endedId.isEmpty() && m_callbacks.onCallEnded)
            m_callbacks.onCallEnded(endedId);
    }
    if (!succeeded(answer)) {
        if (const Json *error = field(answer, "error"))
            co_return textForm(*error);
    }
    co_return std::nullopt;
}

// Only asks the server for the call and takes its record; the media room is opened by join.
QCoro::Task<std::optional<QString>> GroupCallService::start(QString chatId)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = emitOperation(QStringLiteral("group_call:start"), Json{{"chatId", toStd(chatId)}});
    const Json answer = co_await std::move(asking);
    if (!*alive)
        co_return std::nullopt;
    // The record is applied before success is looked at, so one that comes with a refusal is taken
    // too.
    if (const Json *call = readObject(answer, {"call"}))
        applyCall(*call);
    if (succeeded(answer))
        co_return std::nullopt;
    co_return errorOr(answer, u"Не удалось начать звонок");
}

QCoro::Task<std::optional<QString>> GroupCallService::join(QString callId)
{
    // A second join during a running one is turned away instead of queued, and the running one
    // goes on undisturbed.
    if (m_joining)
        co_return l10n::tr(QStringLiteral("Подождите"));
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 generation = ++m_generation;
    m_joining = true;
    notify();
    std::optional<QString> result;
    try {
        auto joining = joinRoom(callId, generation);
        result = co_await std::move(joining);
    } catch (...) {
        result = l10n::tr(QStringLiteral("Не удалось подключиться к групповому звонку"));
    }
    // Only the newest run may lower the flag. If join 4 is overtaken by disconnect 5 and a new
    // join 6, the first finds 6 instead of 4 and leaves the flag to the new join.
    if (*alive && m_generation == generation) {
        m_joining = false;
        notify();
    }
    co_return result;
}

// Asks the server for the room's address and token, closes the old room, connects a new one and
// turns the microphone on. The generation is checked again after these waits, and a room that is
// no longer wanted is closed before the method returns.
QCoro::Task<std::optional<QString>> GroupCallService::joinRoom(QString callId, quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    const auto ended = [] { return std::optional<QString>(l10n::tr(QStringLiteral("Звонок завершён"))); };
    auto asking = emitWithAck(QStringLiteral("group_call:join"), Json{{"callId", toStd(callId)}});
    const Json answer = co_await std::move(asking);
    if (!*alive || m_generation != generation)
        co_return ended();
    if (!succeeded(answer))
        co_return errorOr(answer, u"Не удалось вступить");
    if (const Json *call = readObject(answer, {"call"}))
        applyCall(*call);
    const QString url = readText(answer, {"livekitUrl"});
    const QString token = readText(answer, {"token"});
    // The server may accept the join without naming a room. By now the call's record has been
    // applied, so it stays known although the join fails.
    if (url.isEmpty() || token.isEmpty())
        co_return l10n::tr(QStringLiteral("Сервер звонков не настроен"));

    // The old room leaves m_room before the wait, so nothing uses it while it closes, and the new
    // one is made only after that wait.
    std::shared_ptr<GroupCallRoom> old = std::move(m_room);
    m_room.reset();
    auto disposingOld = disposeRoom(std::move(old));
    co_await std::move(disposingOld);
    if (!*alive || m_generation != generation)
        co_return ended();

    std::shared_ptr<GroupCallRoom> room = makeRoom();
    // Connected before the room connects, so that changes during the connection are announced too.
    QObject::connect(room.get(), &GroupCallRoom::changed, this, &GroupCallService::onRoomChanged);
    // co_await is not allowed inside a catch block, so the handlers only note the failure and the
    // room is closed after them.
    bool connected = true;
    try {
        auto connecting = room->connect(url, token);
        co_await std::move(connecting);
    } catch (const std::exception &error) {
        qWarning().noquote() << "group call: the room refused the connection:" << error.what();
        connected = false;
    } catch (...) {
        connected = false;
    }
    // The room is not in m_room yet, so a disconnect in the meantime could not have found it and
    // this branch has to close it. A refused connection keeps its own text even if the join was
    // overtaken as well.
    if (!connected || !*alive || m_generation != generation) {
        auto disposing = disposeRoom(room);
        co_await std::move(disposing);
        if (!connected)
            co_return l10n::tr(QStringLiteral("Не удалось подключиться к групповому звонку"));
        co_return ended();
    }
    // Stored before the microphone is switched on, so a disconnect during that wait finds the room
    // and closes it.
    m_room = room;
    auto enabling = room->setMicrophoneEnabled(true);
    co_await std::move(enabling);
    if (*alive && m_generation == generation && m_room == room) {
        m_microphoneEnabled = true;
        notify();
        co_return std::nullopt;
    }
    // A newer join may have put its own room here by now; only this run's room is taken out.
    if (*alive && m_room == room)
        m_room.reset();
    auto disposing = disposeRoom(room);
    co_await std::move(disposing);
    co_return ended();
}

// Tells the server only; the room itself is closed by disconnect. Without a call there is nothing
// to leave, which counts as done, whereas end answers with an error.
QCoro::Task<std::optional<QString>> GroupCallService::leave(std::optional<QString> callId)
{
    const QString id = trimmedOr(callId, currentCallId());
    if (id.isEmpty())
        co_return std::nullopt;
    auto asking = emitWithAck(QStringLiteral("group_call:leave"), Json{{"callId", toStd(id)}});
    const Json answer = co_await std::move(asking);
    if (succeeded(answer))
        co_return std::nullopt;
    co_return errorOr(answer, u"Не удалось выйти из звонка");
}

QCoro::Task<std::optional<QString>> GroupCallService::end(std::optional<QString> callId)
{
    const QString id = trimmedOr(callId, currentCallId());
    if (id.isEmpty())
        co_return l10n::tr(QStringLiteral("Звонок недоступен"));
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = emitOperation(QStringLiteral("group_call:end"), Json{{"callId", toStd(id)}});
    const Json answer = co_await std::move(asking);
    if (!*alive)
        co_return std::nullopt;
    if (const Json *call = readObject(answer, {"call"}))
        applyCall(*call);
    const QString code = readText(answer, {"code"});
    // A call the server no longer knows has already ended, so both codes count as success.
    if (code == QLatin1String("GROUP_CALL_NOT_FOUND") || code == QLatin1String("CALL_NOT_FOUND"))
        co_return std::nullopt;
    if (succeeded(answer))
        co_return std::nullopt;
    co_return errorOr(answer, u"Не удалось завершить звонок");
}

QCoro::Task<std::optional<QString>> GroupCallService::invite(QString targetUserId)
{
    const QString id = currentCallId();
    if (id.isEmpty())
        co_return l10n::tr(QStringLiteral("Звонок недоступен"));
    auto asking = emitOperation(QStringLiteral("group_call:invite"),
                                Json{{"callId", toStd(id)}, {"targetUserId", toStd(targetUserId)}});
    // Nothing of the service is used after this wait, so unlike kick it needs no alive check.
    const Json answer = co_await std::move(asking);
    if (succeeded(answer))
        co_return std::nullopt;
    co_return errorOr(answer, u"Не удалось отправить приглашение");
}

QCoro::Task<std::optional<QString>> GroupCallService::kick(QString userId)
{
    const QString id = currentCallId();
    if (id.isEmpty())
        co_return l10n::tr(QStringLiteral("Звонок недоступен"));
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = emitOperation(QStringLiteral("group_call:kick"), Json{{"callId", toStd(id)}, {"userId", toStd(userId)}});
    const Json answer = co_await std::move(asking);
    if (!*alive)
        co_return std::nullopt;
    if (const Json *call = readObject(answer, {"call"}))
        applyCall(*call);
    if (succeeded(answer))
        co_return std::nullopt;
    // A refusal without a text still failed: it must not read as done.
    co_return errorOr(answer, u"Не удалось удалить участника");
}

QCoro::Task<std::optional<QString>> GroupCallService::moderateMedia(QString userId, QString source, bool blocked)
{
    const QString id = currentCallId();
    if (id.isEmpty())
        co_return l10n::tr(QStringLiteral("Звонок недоступен"));
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = emitOperation(QStringLiteral("group_call:moderate_media"),
                                Json{{"callId", toStd(id)}, {"userId", toStd(userId)}, {"source", toStd(source)},
                                     {"blocked", blocked}});
    const Json answer = co_await std::move(asking);
    if (!*alive)
        co_return std::nullopt;
    // The returned record carries the new "mediaRestrictions", so once it is applied
    // mediaRestrictionsFor answers with them.
    if (const Json *call = readObject(answer, {"call"}))
        applyCall(*call);
    if (succeeded(answer))
        co_return std::nullopt;
    co_return errorOr(answer, u"Не удалось изменить доступ к источнику");
}

// ---- the user's media

QCoro::Task<> GroupCallService::toggleMicrophone()
{
    if (!m_room || !m_room->localParticipant())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 generation = m_generation;
    const std::shared_ptr<GroupCallRoom> room = m_room;
    const bool target = !m_microphoneEnabled;
    try {
        auto switching = room->setMicrophoneEnabled(target);
        co_await std::move(switching);
    } catch (...) {
        co_return;
    }
    // The flag belongs to the room that was switched. After a disconnect or a new join the result
    // says nothing about the present room and is dropped.
    if (!*alive || m_generation != generation || m_room != room)
        co_return;
    m_microphoneEnabled = target;
    notify();
}

QCoro::Task<std::optional<QString>> GroupCallService::toggleCamera()
{
    const auto gone = [] { return std::optional<QString>(l10n::tr(QStringLiteral("Звонок уже завершён"))); };
    if (!m_room || !m_room->localParticipant())
        co_return gone();
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 generation = m_generation;
    const std::shared_ptr<GroupCallRoom> room = m_room;
    const bool target = !m_cameraEnabled;
    try {
        // The chosen facing goes along when switching off too; the other options keep their
        // defaults of 1280 by 720 at 30 frames.
        auto switching = room->setCameraEnabled(target, CameraCaptureOptions{.facing = m_cameraFacing});
        co_await std::move(switching);
    } catch (...) {
        co_return l10n::tr(target ? QStringLiteral("Камера недоступна") : QStringLiteral("Не удалось выключить камеру"));
    }
    if (!*alive || m_generation != generation || m_room != room)
        co_return gone();
    m_cameraEnabled = target;
    notify();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> GroupCallService::toggleScreenShare(std::optional<QString> sourceId)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Calls made while a switch is running join it and get its result, so a double click does not
    // start and stop the share; their own sourceId is then unused.
    if (!m_screenShareTransition)
        m_screenShareTransition.emplace(setScreenShare(std::move(sourceId)));
    const SharedTask<std::optional<QString>> running = *m_screenShareTransition;
    auto reading = running.result();
    std::optional<QString> result = co_await std::move(reading);
    // Several callers can wait for one run and wake one after another. The first clears it, and
    // sameRun keeps a later one from clearing a run started since.
    if (*alive && m_screenShareTransition && m_screenShareTransition->sameRun(running))
        m_screenShareTransition.reset();
    co_return result;
}

QCoro::Task<std::optional<QString>> GroupCallService::setScreenShare(std::optional<QString> sourceId)
{
    const auto gone = [] { return std::optional<QString>(l10n::tr(QStringLiteral("Звонок уже завершён"))); };
    if (!m_room || !m_room->localParticipant())
        co_return gone();
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 generation = m_generation;
    const std::shared_ptr<GroupCallRoom> room = m_room;
    const bool target = !m_screenShareEnabled;
    // alive is tested first because the other two comparisons read members.
    const auto unchanged = [&] { return *alive && m_generation == generation && m_room == room; };
    if (target) {
        bool allowed = true;
        bool preparationFailed = false;
        try {
            // Preparation comes before publishing, and only when the share is switched on; without
            // the callback the share counts as allowed.
            if (m_callbacks.prepareScreenShare) {
                auto preparing = m_callbacks.prepareScreenShare();
                allowed = co_await std::move(preparing);
            }
        } catch (...) {
            preparationFailed = true;
        }
        // Preparation that threw may have set up a part of its work, so it is released; a plain
        // refusal below releases nothing.
        if (preparationFailed) {
            if (*alive) {
                auto releasing = releaseScreenShare();
                co_await std::move(releasing);
            }
            co_return l10n::tr(QStringLiteral("Не удалось подготовить демонстрацию экрана"));
        }
        if (!allowed)
            co_return l10n::tr(QStringLiteral("Не удалось подготовить демонстрацию экрана"));
        // The call went away during the preparation. What was prepared is given back, since no
        // share will use it.
        if (!unchanged()) {
            if (*alive) {
                auto releasing = releaseScreenShare();
                co_await std::move(releasing);
            }
            co_return gone();
        }
    }
    bool failed = false;
    try {
        // The room may have lost its participant during the preparation; the throw leads into the
        // same failure path as an error of the room, and its text is not shown.
        if (!room->localParticipant())
            throw std::runtime_error("GROUP_CALL_NOT_CONNECTED");
        std::optional<ScreenCaptureOptions> options;
        if (target && sourceId && !sourceId->isEmpty())
            options = ScreenCaptureOptions{.sourceId = *sourceId};
        auto publishing = room->setScreenShareEnabled(target, options);
        co_await std::move(publishing);
    } catch (...) {
        failed = true;
    }
    if (!*alive)
        co_return gone();
    // Both directions release the preparation on failure, but m_screenShareEnabled keeps its
    // value, so after a failed stop it still reads as on.
    if (failed) {
        auto releasing = releaseScreenShare();
        co_await std::move(releasing);
        co_return l10n::tr(target ? QStringLiteral("Не удалось включить демонстрацию экрана")
                                  : QStringLiteral("Не удалось остановить демонстрацию экрана"));
    }
    if (!unchanged()) {
        auto releasing = releaseScreenShare();
        co_await std::move(releasing);
        co_return gone();
    }
    m_screenShareEnabled = target;
    notify();
    // When stopping, the preparation is released only after the room has stopped publishing from
    // it.
    if (!target) {
        auto releasing = releaseScreenShare();
        co_await std::move(releasing);
    }
    co_return std::nullopt;
}

// Errors are swallowed, so a failed cleanup does not replace the result the caller is about to
// return.
QCoro::Task<> GroupCallService::releaseScreenShare()
{
    if (!m_callbacks.releaseScreenShare)
        co_return;
    try {
        auto releasing = m_callbacks.releaseScreenShare();
        co_await std::move(releasing);
    } catch (...) {
    }
}

// ---- the room

void GroupCallService::onRoomChanged()
{
    if (m_disposed)
        return;
    // The first change is announced at once and opens a window; later ones in it are merged into
    // one signal at its end. Changes at 0, 0.2 and 0.7 of a window give signals at 0 and 1. That
    // last signal opens no new window.
    if (m_notifyTimer) {
        m_notifyPending = true;
        return;
    }
    notify();
    m_notifyTimer = m_clock.singleShot(kNotifyWindow, [this] {
        m_notifyTimer.reset();
        if (m_disposed || !m_notifyPending)
            return;
        m_notifyPending = false;
        notify();
    });
}

std::unique_ptr<GroupCallRoom> GroupCallService::makeRoom() const
{
    if (m_roomFactory)
        return m_roomFactory();
    return makeUnavailableGroupCallRoom();
}

QCoro::Task<> GroupCallService::disposeRoom(std::shared_ptr<GroupCallRoom> room)
{
    if (!room)
        co_return;
    // Cut off first, so the room's changes while it closes are not announced, and a pending signal
    // about it is dropped with the timer.
    QObject::disconnect(room.get(), &GroupCallRoom::changed, this, &GroupCallService::onRoomChanged);
    m_notifyTimer.reset();
    m_notifyPending = false;
    // A room that hangs on disconnect holds the caller for kRoomDisconnectWait at most, and
    // dispose is called on it either way.
    auto limited = waitAtMost(m_clock, kRoomDisconnectWait, room->disconnect());
    const WaitResult waited = co_await std::move(limited);
    if (!waited.completed())
        qInfo() << "group call: the room did not close in time";
    try {
        auto disposing = room->dispose();
        co_await std::move(disposing);
    } catch (...) {
    }
}

QCoro::Task<> GroupCallService::disconnect()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Raised before any wait, so a join in progress gives up at its next check. Such a join no
    // longer lowers m_joining, which is why it is done here.
    ++m_generation;
    m_joining = false;
    notify();
    if (!m_disconnecting) {
        // The service is passed as a parameter because the coroutine keeps its parameters, while a
        // capture would die with this temporary lambda. The bool only gives the shared run a
        // value.
        m_disconnecting.emplace([](GroupCallService *self) -> QCoro::Task<bool> {
            try {
                auto running = self->runDisconnect();
                co_await std::move(running);
            } catch (...) {
            }
            co_return true;
        }(this));
    }
    const SharedTask<bool> running = *m_disconnecting;
    auto waiting = running.result();
    co_await std::move(waiting);
    if (*alive && m_disconnecting && m_disconnecting->sameRun(running))
        m_disconnecting.reset();
}

QCoro::Task<> GroupCallService::runDisconnect()
{
    const std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<GroupCallRoom> room = std::move(m_room);
    m_room.reset();
    auto disposing = disposeRoom(std::move(room));
    co_await std::move(disposing);
    if (!*alive)
        co_return;
    // Reset only after the room has closed; the call's record stays as it is.
    m_cameraEnabled = false;
    m_screenShareEnabled = false;
    m_screenOpen = false;
    notify();
}

void GroupCallService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_generation;
    m_notifyTimer.reset();
    m_notifyPending = false;
    std::shared_ptr<GroupCallRoom> room = std::move(m_room);
    m_room.reset();
    if (room) {
        QObject::disconnect(room.get(), nullptr, this, nullptr);
        // The closing is not awaited, so it may outlive the service: it owns the room through its
        // parameter and touches no member.
        spawnDetached([](std::shared_ptr<GroupCallRoom> held) -> QCoro::Task<> {
            try {
                auto closing = held->disconnect();
                co_await std::move(closing);
                auto disposing = held->dispose();
                co_await std::move(disposing);
            } catch (...) {
            }
        }(std::move(room)));
    }
}

// ---- a build without a room client

namespace {

// Reports no connection and no participants, and its media steps finish without doing anything, so
// only connect shows that there is no room client.
class UnavailableGroupCallRoom final : public GroupCallRoom {
public:
    bool isConnected() const override { return false; }
    QCoro::Task<> connect(QString, QString) override
    {
        throw std::runtime_error("this build has no group call room client");
        // Never reached, but it makes this a coroutine, so the exception is kept in the task and
        // thrown to the one who awaits it.
        co_return;
    }
    std::optional<GroupCallParticipant> localParticipant() const override { return std::nullopt; }
    QList<GroupCallParticipant> remoteParticipants() const override { return {}; }
    QCoro::Task<> setMicrophoneEnabled(bool) override { co_return; }
    QCoro::Task<> setCameraEnabled(bool, CameraCaptureOptions) override { co_return; }
    QCoro::Task<> setScreenShareEnabled(bool, std::optional<ScreenCaptureOptions>) override { co_return; }
    QCoro::Task<> disconnect() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }
};

} // namespace

std::unique_ptr<GroupCallRoom> makeUnavailableGroupCallRoom() { return std::make_unique<UnavailableGroupCallRoom>(); }

} // namespace velmina
