#include "support/test_server.h"

#include "utils/json.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>

namespace velmina::testing {

TestServer &TestServer::instance()
{
    static TestServer server;
    return server;
}

TestServer::TestServer(QStringList extraArguments)
    : m_extraArguments(std::move(extraArguments))
{
}

TestServer::~TestServer()
{
    stop();
}

qint64 TestServer::processId() const
{
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

bool TestServer::ensureStarted()
{
#ifdef Q_OS_WIN
    // Under Wine this program cannot start the Linux node: the run's server
    // is started beside it (tests/windows/with_test_server.sh --suite) and
    // named in the environment; a suite's own server with other options
    // cannot be had.
    if (m_port != 0)
        return true;
    if (!m_extraArguments.isEmpty()) {
        ADD_FAILURE() << "a test server of its own is not available under Wine";
        return false;
    }
    m_origin = qEnvironmentVariable("VELMINA_TEST_SERVER_ORIGIN");
    m_caPath = qEnvironmentVariable("VELMINA_TEST_SERVER_CA");
    m_endpointsKey = qEnvironmentVariable("VELMINA_TEST_SERVER_ENDPOINTS_KEY");
    m_port = static_cast<quint16>(QUrl(m_origin).port(0));
    if (m_port == 0)
        ADD_FAILURE() << "no test server: run the suite through tests/windows/with_test_server.sh --suite";
    return m_port != 0;
#else
    if (m_process && m_process->state() == QProcess::Running)
        return true;
    static QTemporaryDir dataDir(QDir::tempPath() + QStringLiteral("/velmina-server-XXXXXX"));
    m_dataDir = dataDir.path();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QStringLiteral("node"));
    m_process->setArguments(QStringList{QStringLiteral(VELMINA_SOURCE_DIR "/tests/server/server.mjs"),
                                        QStringLiteral("--data-dir"), m_dataDir}
                            + m_extraArguments);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setReadChannel(QProcess::StandardOutput);
    // The server's own log goes to ours only when a test fails to start it.
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start node: " << m_process->errorString().toStdString();
        return false;
    }
    // It prints its first line within a fifth of a second; a start that has
    // not printed in two minutes has failed (node once hung in its own key
    // generation, tests/server/lib/keys.mjs).
    QByteArray line;
    while (!line.contains('\n')) {
        if (!m_process->waitForReadyRead(120000)) {
            ADD_FAILURE() << "the test server printed nothing: " << m_process->readAllStandardError().toStdString();
            m_process->kill();
            return false;
        }
        line += m_process->readAllStandardOutput();
    }
    const auto json = parseJson(line.left(line.indexOf('\n')));
    if (!json || !json->is_object()) {
        ADD_FAILURE() << "unexpected first line from the test server: " << line.toStdString();
        return false;
    }
    m_port = static_cast<quint16>(readInt(*json, {"port"}).value_or(0));
    m_origin = readText(*json, {"origin"});
    m_caPath = readText(*json, {"ca"});
    m_endpointsKey = readText(*json, {"endpointsPublicKey"});
    return m_port != 0;
#endif
}

QSslConfiguration TestServer::sslConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    auto roots = config.caCertificates();
    // Before the server has started there is no authority to trust yet; an
    // empty path would read every file under the working folder.
    if (!m_caPath.isEmpty())
        roots += QSslCertificate::fromPath(m_caPath, QSsl::Pem);
    config.setCaCertificates(roots);
    return config;
}

void TestServer::stop()
{
    if (!m_process)
        return;
    m_process->closeWriteChannel(); // the server exits when its stdin closes
    m_process->terminate();
    if (!m_process->waitForFinished(5000))
        m_process->kill();
    m_process.reset();
}

} // namespace velmina::testing
