#pragma once

// Previews of web links shown in messages: a page's title and image, fetched
// from the open web by a client of its own that only ever talks to public
// addresses over HTTPS on port 443, under tight limits of time, size and
// count. Every refusal or failure is "no preview" (the card shows the plain
// link), and that outcome is kept like a preview.

#include "utils/clock.h"
#include "utils/shared_task.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslConfiguration>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmina {

struct LinkPagePreview {
    std::optional<QString> title;
    std::optional<QByteArray> imageBytes;

    // The text as an http(s) URI with a host and no user info; absent otherwise.
    static std::optional<QUrl> parseWebUrl(const QString &text);
    // https, a host, no user info, port 443 and no query.
    static bool isFetchable(const QUrl &uri);
};

// Whether a preview may connect to the address: not unspecified, loopback,
// private, shared, link-local, multicast, reserved or set aside for
// documentation and benchmarks, in IPv4 or IPv6 (an IPv6 form that carries
// an IPv4 address is judged by that address).
bool isPublicPreviewAddress(const QHostAddress &address);

// How a fetch reaches the network. Tests replace the lookup (and the route,
// so that a local server can answer for a public address).
struct PreviewNetwork {
    // Looks the host up and calls `done` once with its addresses (none on
    // failure), on the thread of `context`; a call after the context is gone
    // is ignored.
    using Resolver = std::function<void(const QString &host, QObject *context,
                                        std::function<void(QList<QHostAddress>)> done)>;
    // Where a connection to a checked address on a port actually goes.
    using Route = std::function<std::pair<QHostAddress, quint16>(const QHostAddress &, quint16)>;

    Resolver resolve; // empty: the system's name lookup
    Route route;      // empty: the address and port themselves
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
};

class LinkPagePreviewService {
public:
    static constexpr int kCacheEntries = 32;
    static constexpr int kMaxRunningFetches = 3;
    static constexpr qint64 kPageLimit = 196608;   // 192 KiB
    static constexpr qint64 kImageLimit = 1310720; // 1.25 MiB
    static constexpr int kMaxRequests = 4;         // the first and up to three redirects
    static constexpr Duration kLookupLimit = std::chrono::seconds(3);
    static constexpr Duration kConnectLimit = std::chrono::seconds(4);
    static constexpr Duration kIdleLimit = std::chrono::seconds(4);
    static constexpr Duration kStepLimit = std::chrono::seconds(5); // opening a request; its answer's head
    static constexpr Duration kBodyLimit = std::chrono::seconds(10);
    static constexpr int kMaxImageSide = 4096;
    static constexpr qint64 kMaxImagePixels = 8000000;

    explicit LinkPagePreviewService(Clock &clock, PreviewNetwork network = {});
    ~LinkPagePreviewService();

    // The cached preview of a fetchable page: a fetch under way or done is
    // shared; with three fetches running the answer is no preview and
    // nothing is kept, so a later call tries again.
    QCoro::Task<std::optional<LinkPagePreview>> load(QUrl uri);
    // One fetch, uncached.
    QCoro::Task<std::optional<LinkPagePreview>> fetch(QUrl uri);

    int runningFetches() const;
    int cacheSize() const;

private:
    struct State;
    Clock &m_clock;
    PreviewNetwork m_network;
    std::shared_ptr<State> m_state;
};

} // namespace velmina
