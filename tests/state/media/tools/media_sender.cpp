// Sends one media file and keeps running until it is killed, for the test
// that kills a media send in the middle of its chunks and restarts:
//   media_sender <origin> <ca.pem> <data folder> <user id> <access token>
//                <refresh token> <chat id> <file>
// Prints "sending" once the send has started.

#include "config/endpoint_manager.h"
#include "config/preferences.h"
#include "api/http_transport.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "state/session/session_state.h"
#include "storage/token_storage.h"
#include "utils/async.h"

#include "offline/drafts/drafts_fakes.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QSslCertificate>
#include <cstdio>

using namespace velmina;

namespace {

QCoro::Task<> run(AppState &state, QString userId, QString access, QString refresh, QString chatId, QString file)
{
    QCoro::Task<> activate = state.session().activateAccount(User::make({.id = userId}), access, refresh);
    co_await std::move(activate);
    QCoro::Task<> chats = state.chats().refreshChats();
    co_await std::move(chats);
    std::printf("sending\n");
    std::fflush(stdout);
    QCoro::Task<std::optional<QString>> send =
        state.media().sendMediaMessage(chatId, QString(), QString(), file, QStringLiteral("file"), {});
    const std::optional<QString> result = co_await std::move(send);
    std::printf("done %s\n", result ? qPrintable(*result) : "ok");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 9)
        return 2;
    SystemClock clock;
    HttpTransport transport(clock, sslConfigurationTrusting(QSslCertificate::fromPath(args[2], QSsl::Pem)));
    EndpointManager endpoints(args[1], transport, nullptr);
    testing::MemoryVault vault;
    Preferences preferences(args[3] + QStringLiteral("/preferences.json"));
    preferences.load();
    TokenStorageContext tokens{vault, &preferences, clock, QString()};
    AppStateDeps deps{.clock = clock,
                      .transport = transport,
                      .endpoints = endpoints,
                      .socketFactory = [](const QString &, const Json &) { return SocketClientPtr(); },
                      .vault = vault,
                      .tokens = tokens,
                      .paths = AppPaths::under(args[3]),
                      .preferences = &preferences};
    AppState state(std::move(deps));
    spawnDetached(run(state, args[4], args[5], args[6], args[7], args[8]));
    return app.exec();
}
