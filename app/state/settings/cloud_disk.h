#pragma once

// The account's Yandex Disk: the connection through the system browser and
// every other action of the disk screen, with the last known connection
// state. The pending connection record lives in the vault under the
// account's id; a callback finishes it only for that account, within ten
// minutes, with the state or receipt it expects, and once. The connection
// state is forgotten whenever another account becomes current.

#include "state/state_area.h"

#include <QtCore/QUrl>

namespace velmina {

// A byte count as gigabytes (2^30 bytes) with one decimal and a comma:
// "1,5 ГБ"; a value that is no finite number gives "—", a negative one
// counts as 0.
QString formatStorageGb(std::optional<double> bytes);

class CloudDisk final : public StateArea {
public:
    static constexpr qint64 kLastsMs = 600'000;
    static inline const QString kPendingPrefix = QStringLiteral("yandex_disk_pending_");

    explicit CloudDisk(AppState &state) : StateArea(state) {}

    // "yandexDisk": the last answer that carried "connected"; "cloud": the
    // account's own storage as `loadStorageStatus` last read it. None before.
    const std::optional<Json> &status() const { return m_status; }

    // `action` may carry a query ("files?before=<cursor>"); GET without a
    // body, POST with one. Throws a StateError with the text to show.
    QCoro::Task<Json> yandexDiskAction(QString action, std::optional<Json> body = std::nullopt);
    // The URL to open in the browser.
    QCoro::Task<QUrl> startYandexDiskConnect(QString consentVersion);
    QCoro::Task<> onYandexDiskConnected(QUrl callback);

    // Reads the account's own cloud storage into "cloud". A server without
    // the figures (404) takes "cloud" away, so the summary says it has no
    // data; any other failure keeps what was known. Never throws.
    QCoro::Task<> loadStorageStatus();

    void clearAccount() { m_status.reset(); }

private:
    std::optional<Json> m_status;
};

} // namespace velmina
