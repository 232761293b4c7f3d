#include "support/test_server.h"
#include "support/test_support.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <gtest/gtest.h>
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

} // namespace
