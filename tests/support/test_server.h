#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QSslConfiguration>
#include <memory>

#include <gtest/gtest.h>

class QProcess;

namespace velmina::testing {

// The local test server (tests/server), started on first use once per test
// binary and stopped when the binary ends. Suites that never ask for it pay
// nothing.
class TestServer {
public:
    static TestServer &instance();

    // A suite's own server with extra options (e.g. "--ping-interval", "50"),
    // started on first use and stopped when destroyed. It shares the CA of
    // instance(), so the same sslConfiguration() trusts both.
    explicit TestServer(QStringList extraArguments);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // Starts the server when needed; fails the calling test if it cannot.
    bool ensureStarted();
    QString origin() const { return m_origin; }   // "https://127.0.0.1:<port>"
    quint16 port() const { return m_port; }
    QString caPath() const { return m_caPath; }
    QString endpointsPublicKey() const { return m_endpointsKey; }
    // The server's process, for a benchmark that tells its time apart; 0
    // when it is not running.
    qint64 processId() const;

    // TLS settings that trust the test CA on top of the system roots.
    QSslConfiguration sslConfiguration() const;

    void stop();

private:
    TestServer() = default;
    QStringList m_extraArguments;
    std::unique_ptr<QProcess> m_process;
    QString m_origin;
    quint16 m_port = 0;
    QString m_caPath;
    QString m_endpointsKey;
    QString m_dataDir;
};

class TestServerEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { TestServer::instance().stop(); }
};

} // namespace velmina::testing
