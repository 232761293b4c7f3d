#include "support/test_server.h"
#include "support/test_support.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtCore/QPromise>
#include <QtCore/QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

using namespace velmina;
using velmina::testing::TestServer;

namespace {

struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

QCoro::Task<Answer> get(QNetworkAccessManager &nam, const QString &url, const QSslConfiguration &ssl)
{
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(ssl);
    std::unique_ptr<QNetworkReply> reply(co_await nam.get(request));
    co_return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error()};
}

TEST(TestServer, ReachableOverTlsOnlyWithTheTestCa)
{
    auto &server = TestServer::instance();
    ASSERT_TRUE(server.ensureStarted());
    QNetworkAccessManager nam;
    const QString health = server.origin() + QStringLiteral("/api/cluster/health");

    const Answer trusted = velmina::testing::runTask(get(nam, health, server.sslConfiguration()));
    EXPECT_EQ(trusted.error, QNetworkReply::NoError);
    EXPECT_EQ(trusted.status, 200);

    nam.clearConnectionCache();
    const Answer untrusted = velmina::testing::runTask(get(nam, health, QSslConfiguration::defaultConfiguration()));
    EXPECT_EQ(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(untrusted.status, 0);

    EXPECT_EQ(QByteArray::fromBase64(server.endpointsPublicKey().toLatin1()).size(), 65);
}

// A control request that took too long under load used to finish later
// into the frame of the next one and hand that one its answer.
TEST(RunTask, AnAnswerThatComesAfterItsTimeLandsInNoLaterCall)
{
    // Both calls from one place, so that the second one's frame is where the
    // first one's was.
    const auto ask = [](QFuture<int> answer, int timeoutMs) -> std::optional<int> {
        try {
            return velmina::testing::runTask([](QFuture<int> answer) -> QCoro::Task<int> {
                co_return co_await answer;
            }(std::move(answer)), timeoutMs);
        } catch (const std::runtime_error &) {
            return std::nullopt;
        }
    };
    QPromise<int> late;
    late.start();
    EXPECT_EQ(ask(late.future(), 0), std::nullopt);

    QPromise<int> next;
    next.start();
    QTimer::singleShot(0, [&] {
        late.addResult(1);
        late.finish();
    });
    // Well after the late answer has been handed on.
    QTimer::singleShot(100, [&] {
        next.addResult(2);
        next.finish();
    });
    EXPECT_EQ(ask(next.future(), 20000), 2);
}

} // namespace
