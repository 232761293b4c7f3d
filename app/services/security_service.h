#pragma once

// The app lock's secrets and switches of this device and this user: the PIN
// (a salted PBKDF2 hash), the record of wrong PIN entries that throttles
// guessing, the auto-lock time-out, the biometric switch and the two window
// privacy switches. Nothing of it goes to the server; all of it lives in the
// primary vault. One object, made by the root view and handed to the lock
// gate, the lock screen and the security page.

#include "storage/startup_snapshot_storage.h"
#include "utils/clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

// The platform's local authentication (Windows Hello). Every question may
// throw a platform error; the service turns those into "no".
class LocalAuthentication {
public:
    virtual ~LocalAuthentication() = default;
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    virtual QCoro::Task<bool> hasEnrolledBiometrics() = 0;
    // The system prompt with the reason; true when the person passed.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

// Linux, and the Windows build without WinRT: no local authentication.
std::unique_ptr<LocalAuthentication> createSystemLocalAuthentication();

// What the privacy switches reach outside the vault: the window's capture
// protection and taskbar preview (host calls) and the notification privacy
// preference. Any may be empty (nothing to switch).
struct WindowPrivacy {
    std::function<QCoro::Task<>(bool on)> protectScreen = {};
    std::function<QCoro::Task<>(bool hidden)> hidePreview = {};
    std::function<QCoro::Task<>(bool on)> notificationPrivacy = {};
};

struct PinAttempts {
    std::int64_t failures = 0;
    std::int64_t until = 0; // milliseconds since the epoch
    bool operator==(const PinAttempts &) const = default;
};

struct ProtectedSettings {
    bool hasPin = false;
    bool incognitoRecents = false;
    bool secureScreen = false;
    int timeoutMinutes = 5;
};

// PBKDF2 (RFC 8018) with HMAC-SHA-256 over the UTF-8 bytes of `pin`.
QByteArray pbkdf2Sha256(const QString &pin, const QByteArray &salt, int iterations, int keyLength);
// Equal lengths and every character, without an early exit.
bool constantTimeEquals(const QString &a, const QString &b);
// The lock-out after the n-th wrong entry in a row.
Duration pinLockoutFor(std::int64_t failures);
// From now to `until`, never negative and never above the longest lock-out:
// a clock set back cannot lock the keypad for longer.
Duration lockoutRemaining(std::int64_t untilMillis, std::int64_t nowMillis);

class SecurityService : public QObject {
    Q_OBJECT
public:
    static constexpr int kIterations = 100000;
    static constexpr int kKeyLength = 32;
    static constexpr Duration kLongestLockout = std::chrono::seconds(900);
    static inline const QString kPinKey = QStringLiteral("app_pin_code");
    static inline const QString kAttemptsKey = QStringLiteral("app_pin_attempts_v1");
    static inline const QString kTimeoutKey = QStringLiteral("app_lock_timeout");
    static inline const QString kBiometricsKey = QStringLiteral("app_biometrics_enabled");
    static inline const QString kIncognitoKey = QStringLiteral("app_incognito_recents");
    static inline const QString kSecureScreenKey = QStringLiteral("app_secure_screen");

    // Runs the derivation somewhere and hands back its bytes; a worker
    // thread when empty.
    using Executor = std::function<QCoro::Task<QByteArray>(std::function<QByteArray()> work)>;

    struct Deps {
        SecureStorageInterface &vault;
        Clock &clock;
        LocalAuthentication &localAuth;
        WindowPrivacy window = {};
        Executor executor = {};
    };

    explicit SecurityService(Deps deps, QObject *parent = nullptr);

    // Whether a PIN is stored: absent until first known.
    const std::optional<bool> &pinEnabled() const { return m_pinEnabled; }
    bool pinKnownSet() const { return m_pinEnabled.value_or(false); }

    QCoro::Task<bool> hasPin();
    QCoro::Task<> setPin(QString pin);
    QCoro::Task<> removePin();
    // True only for the stored PIN; throttled by the wrong-entry record.
    QCoro::Task<bool> verifyPin(QString pin);
    // The wrong-entry record. A record that cannot be read is taken as the
    // longest lock-out and written back in good form (a broken record must
    // not lock the person out for good); one that ends further ahead than
    // the longest lock-out is brought back to it.
    QCoro::Task<PinAttempts> readPinAttempts();
    QCoro::Task<Duration> pinLockoutRemaining();
    QCoro::Task<ProtectedSettings> loadProtectedSettings();

    QCoro::Task<int> lockTimeoutMinutes();
    QCoro::Task<> setLockTimeoutMinutes(int minutes);
    QCoro::Task<bool> biometricsEnabled();
    QCoro::Task<> setBiometricsEnabled(bool on);
    QCoro::Task<bool> incognitoRecentsEnabled();
    QCoro::Task<bool> secureScreenEnabled();
    QCoro::Task<> setIncognitoRecents(bool on);
    QCoro::Task<> setSecureScreen(bool on);

    QCoro::Task<bool> canUseBiometrics();
    QCoro::Task<bool> authenticateWithBiometrics(QString reason);

    // The window's privacy switches (the gate's leaving, re-check and unlock).
    QCoro::Task<> applyScreenProtection(bool on);
    QCoro::Task<> applyPreviewHidden(bool hidden);
    QCoro::Task<> applyNotificationPrivacy(bool on);

Q_SIGNALS:
    void pinEnabledChanged();

private:
    QCoro::Task<QByteArray> hashPin(QString pin, QByteArray salt);
    QCoro::Task<bool> readSwitch(QString key);
    void setPinEnabled(bool on);

    StartupSnapshotStorage m_vault;
    Clock &m_clock;
    LocalAuthentication &m_localAuth;
    WindowPrivacy m_window;
    Executor m_executor;
    std::optional<bool> m_pinEnabled;
    std::uint64_t m_pinRevision = 0;
    bool m_verifying = false;
};

} // namespace velmina
