#pragma once

#include "storage/startup_snapshot_storage.h"
#include "utils/load_once.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

namespace velmina {

// The device's secret for the phone requests ("X-Phone-Device"): 43
// characters, URL-safe base64 without padding of 32 random bytes, kept in the
// vault's default group and made only when the stored one is missing or
// malformed. Loaded once for the owner's lifetime (the owner keeps one for
// the process); concurrent callers share the load, a failed load is not kept.
class PhoneDeviceSecret {
public:
    static const QString kKey; // "phone_device_secret_v1"

    explicit PhoneDeviceSecret(SecureStorageInterface &vault);

    QCoro::Task<QString> value() { return m_value.get(); }
    // Whether `text` has the shape of a secret (43 of [A-Za-z0-9_-]).
    static bool isWellFormed(const QString &text);

private:
    QCoro::Task<QString> load();

    StartupSnapshotStorage m_store;
    LoadOnce<QString> m_value;
};

} // namespace velmina
