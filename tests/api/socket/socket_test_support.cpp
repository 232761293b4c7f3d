/*
 * Turns the test server's HTTP switches and a node child process into blocking calls for the
 * tests, and collects what a client delivers. ServerControl sends its requests through one
 * coroutine and runs it to the end. FaultyServer writes JSON commands to the child's stdin and
 * gathers the JSON lines of its stdout in one list, which its waits and counts search; start() has
 * to succeed before the first command. The waits process events meanwhile, so a client under test
 * goes on working, except in waitBlockedFor. Recorder's listeners hold a pointer to it, so it must
 * stay alive while a client can deliver.
 */
#include "socket_test_support.h"

#include "support/test_support.h"

#include "api/tls_recheck.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>
#include <gtest/gtest.h>
#include <qcoro/qcoronetworkreply.h>

namespace velmina::testing {

namespace {

// Posts when there is a body and gets when there is none, and throws unless the answer is status
// 200 with valid JSON. The request is taken by value so that the coroutine keeps its own copy
// while suspended; nam is a reference and has to outlive the task.
QCoro::Task<Json> call(QNetworkAccessManager &nam, QNetworkRequest request, std::optional<Json> body)
{
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(body ? nam.post(request, QByteArray::fromStdString(dumpJson(*body)))
                                              : nam.get(request));
    // The test CA as the app's transport trusts it: the Windows TLS backend
    // under Wine cannot take it from the configuration.
    QNetworkReply *raw = reply.get();
    // The authorities and the host are copied into the handler, and raw is its context object, so
    // the connection goes away with the reply. Errors are ignored just when the chain check
    // accepts them; otherwise the request fails as usual.
    QObject::connect(raw, &QNetworkReply::sslErrors, raw,
                     [raw, cas = request.sslConfiguration().caCertificates(),
                      host = request.url().host()](const QList<QSslError> &errors) {
                         if (chainTrustedByOwnCas(errors, raw->sslConfiguration().peerCertificateChain(), cas, host))
                             raw->ignoreSslErrors(errors);
                     });
    co_await raw;
    const QByteArray bytes = reply->readAll();
    // Without an HTTP answer the attribute is empty and toInt() gives 0, so a refused connection
    // or a TLS failure ends in the same exception, as status 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    auto json = parseJson(bytes);
    if (status != 200 || !json)
        throw std::runtime_error("test server answered " + std::to_string(status) + ": " + bytes.toStdString());
    co_return *json;
}

} // namespace

Json ServerControl::post(const QString &path, const Json &body)
{
    QNetworkRequest request{QUrl(m_server.origin() + path)};
    request.setSslConfiguration(m_server.sslConfiguration());
    return runTask(call(m_nam, request, body));
}

// The path is appended to the origin as it stands, so a query in it has to be encoded already, as
// receivedEvents() and receivedBodies() do.
Json ServerControl::get(const QString &path)
{
    QNetworkRequest request{QUrl(m_server.origin() + path)};
    request.setSslConfiguration(m_server.sslConfiguration());
    return runTask(call(m_nam, request, std::nullopt));
}

bool ServerControl::releaseWhenHeld(const QString &route)
{
    const Json body = route.isEmpty() ? Json::object() : Json{{"route", route.toStdString()}};
    // Each poll is itself a release request: it is repeated until one answer says that at least
    // one held answer was let go, and that one has then done the work. A missing count reads as 0.
    return processEventsUntil([&] { return post(QStringLiteral("/__test/release"), body).value("released", 0) >= 1; });
}

QString ServerControl::token(const QString &userId, std::optional<int> expiresInSeconds)
{
    Json body{{"userId", userId.toStdString()}};
    // Left out of the body when not given, so the lifetime is then up to the server.
    if (expiresInSeconds)
        body["expiresIn"] = *expiresInSeconds;
    return readText(post(QStringLiteral("/__test/token"), body), {"token"});
}

int ServerControl::emitTo(const QString &userId, const QString &event, const Json &args)
{
    const Json answer = post(QStringLiteral("/__test/socket/emit"),
                             {{"userId", userId.toStdString()}, {"event", event.toStdString()}, {"args", args}});
    // An answer without a count gives -1, so neither a check for "reached some" nor one for
    // "reached none" can pass by accident.
    return static_cast<int>(readInt(answer, {"sockets"}).value_or(-1));
}

Json ServerControl::receivedEvents(const QString &event)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("event"), event);
    // Fully encoded, since a value may hold characters with a meaning in a URL; a route such as
    // "POST /api/messages" has a space.
    const Json answer = get(QStringLiteral("/__test/socket/events?") + query.toString(QUrl::FullyEncoded));
    const Json *events = readArray(answer, {"events"});
    return events ? *events : Json::array();
}

std::vector<Json> ServerControl::receivedBodies(const QString &route)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("route"), route);
    const Json answer = get(QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded));
    std::vector<Json> bodies;
    if (const Json *requests = readArray(answer, {"requests"}))
        for (const Json &request : *requests)
            bodies.push_back(request["body"]);
    return bodies;
}

FaultyServer::FaultyServer() = default;

FaultyServer::~FaultyServer()
{
    // Nothing to stop when start() was not called, or gave up before it made the process.
    if (!m_process)
        return;
    m_process->closeWriteChannel(); // it exits when its stdin closes
    // A child that does not leave within 5 seconds is killed, so a hung peer cannot hold up the
    // run.
    if (!m_process->waitForFinished(5000))
        m_process->kill();
}

bool FaultyServer::start()
{
    // The test server goes first because the directory of its CA file is handed to the peer as
    // --data-dir.
    auto &server = TestServer::instance();
    if (!server.ensureStarted())
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QStringLiteral("node"));
    m_process->setArguments({QStringLiteral(VELMINA_SOURCE_DIR "/tests/server/faulty_ws.mjs"), QStringLiteral("--data-dir"),
                             QFileInfo(server.caPath()).absolutePath()});
    // The child's stderr shows up in the test's own output, while stdout stays apart for the JSON
    // lines.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before the start, so the line with the port cannot slip by.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { readLines(); });
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start node";
        return false;
    }
    if (!processEventsUntil([this] { return m_port != 0; }, 20000)) {
        ADD_FAILURE() << "faulty_ws.mjs printed no port";
        return false;
    }
    return true;
}

void FaultyServer::readLines()
{
    // A read may end in the middle of a line: the tail waits in m_pending for the next read. After
    // {"event":"do nothing is taken; once ne"} and a newline arrive, the whole line is parsed.
    m_pending += m_process->readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const auto json = parseJson(m_pending.left(end));
        m_pending.remove(0, end + 1);
        if (!json)
            continue;
        // The port line sets m_port, which start() waits for, and is not kept as an event; a
        // "done" line is both counted and kept.
        if (json->contains("port")) {
            m_port = static_cast<int>(readInt(*json, {"port"}).value_or(0));
            continue;
        }
        if (readText(*json, {"event"}) == QLatin1String("done"))
            ++m_commandsDone;
        m_events.push_back(*json);
    }
}

void FaultyServer::command(const Json &command)
{
    // The peer reports one "done" for a command, so the target is fixed before writing: with 2
    // done so far, this call waits for the third.
    const int wanted = m_commandsDone + 1;
    m_process->write(QByteArray::fromStdString(dumpJson(command) + "\n"));
    if (!processEventsUntil([&] { return m_commandsDone >= wanted; }))
        ADD_FAILURE() << "faulty_ws.mjs did not carry out " << dumpJson(command);
}

// Sends the full set of values each time, so arguments left out go back to the defaults:
// mode("normal") after mode("silent", 100, 50) restores 25000 and 20000.
void FaultyServer::mode(const QString &mode, int pingIntervalMs, int pingTimeoutMs, qint64 maxPayload)
{
    command({{"cmd", "mode"}, {"mode", mode.toStdString()}, {"pingInterval", pingIntervalMs},
             {"pingTimeout", pingTimeoutMs}, {"maxPayload", maxPayload}});
}

bool FaultyServer::waitFor(const std::function<bool(const Json &)> &match, int timeoutMs)
{
    // Searches the events since the start, so one reported before the call satisfies it at once.
    return processEventsUntil([&] { return std::any_of(m_events.begin(), m_events.end(), match); }, timeoutMs);
}

bool FaultyServer::waitBlockedFor(const std::string &event, int times, int timeoutMs)
{
    // One deadline for the whole wait: lines that are not the wanted event use up the same time
    // instead of starting it again.
    QDeadlineTimer deadline(timeoutMs);
    while (count(event) < times) {
        if (!m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
        // Reads what the signal handler may have left; when it has taken the lines already, this
        // finds nothing and changes nothing.
        readLines();
    }
    return true;
}

int FaultyServer::count(const std::string &event) const
{
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                           [&](const Json &e) { return e.value("event", "") == event; }));
}

std::vector<std::string> FaultyServer::framesOf(int connection) const
{
    std::vector<std::string> frames;
    for (const Json &e : m_events)
        if (e.value("event", "") == "frame" && e.value("n", 0) == connection)
            frames.push_back(e.value("text", ""));
    return frames;
}

void Recorder::attach(socketio::SocketIoClient &client, const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        const QString event = QString::fromStdString(name);
        client.on(event, [this, event](const Json &args) { events.emplace_back(event, args); });
    }
}

int Recorder::count(const QString &event) const
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const auto &e) { return e.first == event; }));
}

Json Recorder::last(const QString &event) const
{
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->first == event)
            return it->second;
    return nullptr;
}

bool Recorder::waitFor(const QString &event, int times, int timeoutMs) const
{
    // Counts from the start of the record, not from this call: to wait for a second connect, pass
    // 2.
    return processEventsUntil([&] { return count(event) >= times; }, timeoutMs);
}

std::vector<QString> Recorder::names() const
{
    std::vector<QString> out;
    for (const auto &e : events)
        out.push_back(e.first);
    return out;
}

} // namespace velmina::testing
