#pragma once

#include "storage/token_storage.h"
#include "utils/load_once.h"

#include <QtCore/QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace velmina {

// The device's refresh recovery key: 64 lower-case hex digits made once on
// this device and sent with every token refresh, so the server can tie a
// refresh token to the device. Kept in the vault's default group and, with
// its replicated copies, through TokenStorage. The owner keeps one for the
// process; the key is loaded once, concurrent callers share the load, and a
// failed load is not kept.
class RegistrationIdentityService {
public:
    static const QString kKey; // "refresh_rotation_recovery_key_v1"
    static constexpr auto kStoreLimit = std::chrono::seconds(3);

    explicit RegistrationIdentityService(TokenStorageContext &context);

    QCoro::Task<QString> recoveryKey() { return m_key.get(); }
    // recoveryKey() as a callable, for VelminaApi::setRecoveryKeyProvider.
    // The service must outlive the client it is given to.
    std::function<QCoro::Task<QString>()> provider()
    {
        return [this] { return recoveryKey(); };
    }

private:
    QCoro::Task<QString> load();

    TokenStorageContext &m_context;
    LoadOnce<QString> m_key;
};

} // namespace velmina
