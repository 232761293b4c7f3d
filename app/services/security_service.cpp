/*
 * Stores and checks the app's PIN, slows down repeated wrong guesses, and keeps the lock, privacy
 * and biometric switches. Everything lasting lives in the vault as text; memory holds only whether
 * a PIN is known to exist, a revision that dates that knowledge, and a mark for a check in
 * progress. A PIN check reads the retry record first, then the stored salt and hash, derives a new
 * hash through the executor and finally clears or raises the record. The privacy switches are
 * written to the vault before the window hooks are called.
 */
#include "services/security_service.h"

#include "utils/json.h"
#include "utils/secure_random.h"
#include "utils/storage_errors.h"
#include "utils/windows_log.h"
#include "utils/worker.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace velmina {

namespace {

// Answers no to every question, so with it canUseBiometrics stops at the first one and no prompt
// is reached.
class NoLocalAuthentication final : public LocalAuthentication {
public:
    QCoro::Task<bool> isDeviceSupported() override { co_return false; }
    QCoro::Task<bool> canCheckBiometrics() override { co_return false; }
    QCoro::Task<bool> hasEnrolledBiometrics() override { co_return false; }
    QCoro::Task<bool> authenticate(QString) override { co_return false; }
};

QString switchText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// The record in its stored form: compact, "failures" before "until".
QString attemptsText(const PinAttempts &attempts)
{
    return QStringLiteral("{\"failures\":%1,\"until\":%2}").arg(attempts.failures).arg(attempts.until);
}

// Parses without throwing: broken text yields a value that is not an object and so no record. Both
// fields must be integers and the count not negative; an "until" in the past is fine and simply
// means no wait.
std::optional<PinAttempts> parseAttempts(const QString &text)
{
    const Json value = Json::parse(text.toStdString(), nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    const auto failures = value.find("failures");
    const auto until = value.find("until");
    if (failures == value.end() || until == value.end() || !failures->is_number_integer() ||
        !until->is_number_integer())
        return std::nullopt;
    const std::int64_t count = failures->get<std::int64_t>();
    if (count < 0)
        return std::nullopt;
    return PinAttempts{count, until->get<std::int64_t>()};
}

// Clears the flag on every way out of the check.
struct VerifyingMark {
    explicit VerifyingMark(bool &flag) : m_flag(flag) { m_flag = true; }
    ~VerifyingMark() { m_flag = false; }
    bool &m_flag;
};

} // namespace

std::unique_ptr<LocalAuthentication> createSystemLocalAuthentication()
{
    return std::make_unique<NoLocalAuthentication>();
}

QByteArray pbkdf2Sha256(const QString &pin, const QByteArray &salt, int iterations, int keyLength)
{
    const QByteArray password = pin.toUtf8();
    // Left uninitialised because a successful derivation fills all of it, and a failed one throws
    // before it is returned.
    QByteArray out(keyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), keyLength, reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

bool constantTimeEquals(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length with no early exit, so the time taken does
    // not tell where the first mismatch lies. Only a difference in length returns early.
    unsigned accumulator = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        accumulator |= static_cast<unsigned>(a.at(i).unicode() ^ b.at(i).unicode());
    return accumulator == 0;
}

Duration pinLockoutFor(std::int64_t failures)
{
    if (failures < 5)
        return Duration::zero();
    // Doubles from the fifth failure: 5 gives 30 s, 6 gives 60, 7 gives 120, 8 gives 240, 9 gives
    // 480, and 10 would give 960 but is cut to 900. The inner limit holds the shift at 5, so a
    // huge count cannot overflow it.
    const std::int64_t seconds = std::min<std::int64_t>(30LL << std::min<std::int64_t>(failures - 5, 5), 900);
    return std::chrono::seconds(seconds);
}

Duration lockoutRemaining(std::int64_t untilMillis, std::int64_t nowMillis)
{
    // A moment already past counts as zero, never as a negative wait.
    const Duration left = std::chrono::milliseconds(std::max<std::int64_t>(0, untilMillis - nowMillis));
    return std::min(left, Duration(SecurityService::kLongestLockout));
}

SecurityService::SecurityService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_vault(StartupSnapshotStorage::primary(deps.vault))
    , m_clock(deps.clock)
    , m_localAuth(deps.localAuth)
    , m_window(std::move(deps.window))
    , m_executor(std::move(deps.executor))
{
    // Key derivation is slow by design, so without an executor from the caller it goes to a
    // worker.
    if (!m_executor)
        m_executor = [](std::function<QByteArray()> work) { return runOnWorker<QByteArray>(std::move(work)); };
}

void SecurityService::setPinEnabled(bool on)
{
    // The held value is optional, so the first answer is announced even when it is false: empty
    // does not equal false.
    if (m_pinEnabled == on)
        return;
    m_pinEnabled = on;
    Q_EMIT pinEnabledChanged();
}

QCoro::Task<QByteArray> SecurityService::hashPin(QString pin, QByteArray salt)
{
    // Plain values only cross to the worker.
    std::function<QByteArray()> work = [pin, salt] { return pbkdf2Sha256(pin, salt, kIterations, kKeyLength); };
    auto deriving = m_executor(std::move(work));
    co_return co_await std::move(deriving);
}

QCoro::Task<bool> SecurityService::hasPin()
{
    // Taken before the read suspends. If setPin or removePin finishes during the read, the number
    // has moved on and the text read may be out of date, so it must not overwrite the newer flag.
    const std::uint64_t revision = m_pinRevision;
    const std::optional<QString> stored = co_await m_vault.read(kPinKey);
    // A set or removal finished meanwhile knows better than this read.
    if (revision != m_pinRevision)
        co_return m_pinEnabled.value_or(false);
    const bool present = stored && !stored->isEmpty();
    setPinEnabled(present);
    co_return present;
}

QCoro::Task<> SecurityService::setPin(QString pin)
{
    // A new salt for each PIN set, so the same PIN set twice is stored differently.
    const QByteArray salt = secureRandomBytes(32);
    const QByteArray hash = co_await hashPin(pin, salt);
    // Salt and hash are joined by ":", which base64 does not use, so verifyPin can split them
    // again without doubt.
    co_await m_vault.write(kPinKey, QString::fromLatin1(salt.toBase64()) + QLatin1Char(':') +
                                        QString::fromLatin1(hash.toBase64()));
    // Raised only after the write has succeeded, and together with the flag, with no suspension
    // between the two. The retry record is dropped last, so the new PIN starts without failures.
    ++m_pinRevision;
    setPinEnabled(true);
    co_await m_vault.remove(kAttemptsKey);
}

QCoro::Task<> SecurityService::removePin()
{
    // The PIN goes first: if this throws, the flag, the retry record and the biometric switch stay
    // as they were.
    co_await m_vault.remove(kPinKey);
    ++m_pinRevision;
    setPinEnabled(false);
    co_await m_vault.remove(kAttemptsKey);
    co_await setBiometricsEnabled(false);
}

QCoro::Task<PinAttempts> SecurityService::readPinAttempts()
{
    const std::optional<QString> stored = co_await m_vault.read(kAttemptsKey);
    if (!stored)
        co_return PinAttempts{};
    const std::int64_t now = m_clock.nowMillis();
    const std::int64_t longest = std::chrono::duration_cast<std::chrono::milliseconds>(kLongestLockout).count();
    std::optional<PinAttempts> attempts = parseAttempts(*stored);
    if (!attempts) {
        WindowsLog::write(QStringLiteral("Invalid PIN retry state: taken as the longest lock-out"));
        // An unreadable record must not count as a clean start. Ten failures is the count at which
        // pinLockoutFor reaches its ceiling, so the next wrong PIN again brings the longest wait.
        attempts = PinAttempts{10, now + longest};
        // Stored so that the end of the wait is fixed. Otherwise each later read would find the
        // same bad text, count from its own present moment, and the lock would never run out.
        co_await m_vault.write(kAttemptsKey, attemptsText(*attempts));
    } else if (attempts->until > now + longest) {
        // Written under a clock that was ahead, or the clock went back.
        attempts->until = now + longest;
        // Written back for the same reason: a limit worked out anew on each read would move along
        // with the clock.
        co_await m_vault.write(kAttemptsKey, attemptsText(*attempts));
    }
    co_return *attempts;
}

QCoro::Task<Duration> SecurityService::pinLockoutRemaining()
{
    const PinAttempts attempts = co_await readPinAttempts();
    co_return lockoutRemaining(attempts.until, m_clock.nowMillis());
}

QCoro::Task<bool> SecurityService::verifyPin(QString pin)
{
    // Refuses a second check while one is suspended; two at once could read the same count and
    // record only one failure. It returns before the mark is made, so it does not clear the first
    // check's flag.
    if (m_verifying)
        co_return false;
    VerifyingMark mark(m_verifying);
    const PinAttempts attempts = co_await readPinAttempts();
    // Tested before the PIN is even read, so during a lock-out the right PIN is refused too, and
    // the try is not counted.
    if (lockoutRemaining(attempts.until, m_clock.nowMillis()) > Duration::zero())
        co_return false;
    const std::optional<QString> stored = co_await m_vault.read(kPinKey);
    // No PIN or an unexpected form is a plain refusal that leaves the failure count alone.
    if (!stored || !stored->contains(QLatin1Char(':')))
        co_return false;
    const QStringList parts = stored->split(QLatin1Char(':'));
    if (parts.size() != 2)
        co_return false;
    // Decoded strictly: stray characters raise an error instead of being skipped, which would give
    // a different salt and make the right PIN look wrong.
    const auto salt = QByteArray::fromBase64Encoding(parts[0].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt)
        throw FormatError(QStringLiteral("The stored PIN's salt is not base64"));
    const QByteArray hash = co_await hashPin(pin, *salt);
    // Compared as base64 text, so the stored hash needs no decoding.
    if (constantTimeEquals(QString::fromLatin1(hash.toBase64()), parts[1])) {
        co_await m_vault.remove(kAttemptsKey);
        co_return true;
    }
    const std::int64_t failures = attempts.failures + 1;
    // Counted from after the hashing. A third failure adds zero, so the record is kept without a
    // wait; a fifth sets the end 30 s ahead.
    const std::int64_t until =
        m_clock.nowMillis() + std::chrono::duration_cast<std::chrono::milliseconds>(pinLockoutFor(failures)).count();
    co_await m_vault.write(kAttemptsKey, attemptsText({failures, until}));
    co_return false;
}

QCoro::Task<bool> SecurityService::readSwitch(QString key)
{
    const std::optional<QString> stored = co_await m_vault.read(std::move(key));
    // Only the exact text "true" is on; an absent or different value reads as off.
    co_return stored && *stored == QLatin1String("true");
}

QCoro::Task<int> SecurityService::lockTimeoutMinutes()
{
    const std::optional<QString> stored = co_await m_vault.read(kTimeoutKey);
    bool ok = false;
    const int minutes = stored ? stored->trimmed().toInt(&ok) : 0;
    // Zero is a valid choice and is kept. An absent, negative or non-numeric value gives 5.
    co_return ok && minutes >= 0 ? minutes : 5;
}

QCoro::Task<> SecurityService::setLockTimeoutMinutes(int minutes)
{
    co_await m_vault.write(kTimeoutKey, QString::number(minutes));
}

QCoro::Task<bool> SecurityService::biometricsEnabled() { return readSwitch(kBiometricsKey); }

QCoro::Task<> SecurityService::setBiometricsEnabled(bool on) { co_await m_vault.write(kBiometricsKey, switchText(on)); }

QCoro::Task<bool> SecurityService::incognitoRecentsEnabled() { return readSwitch(kIncognitoKey); }

QCoro::Task<bool> SecurityService::secureScreenEnabled() { return readSwitch(kSecureScreenKey); }

QCoro::Task<ProtectedSettings> SecurityService::loadProtectedSettings()
{
    // The four reads run side by side; each is awaited in turn.
    auto timeout = lockTimeoutMinutes();
    auto secure = secureScreenEnabled();
    auto incognito = incognitoRecentsEnabled();
    // Besides answering, this one updates the pinEnabled flag and may emit its signal.
    auto pin = hasPin();
    ProtectedSettings settings;
    settings.timeoutMinutes = co_await std::move(timeout);
    settings.secureScreen = co_await std::move(secure);
    settings.incognitoRecents = co_await std::move(incognito);
    settings.hasPin = co_await std::move(pin);
    co_return settings;
}

QCoro::Task<> SecurityService::applyScreenProtection(bool on)
{
    // A hook that is not set makes this a no-op; the callers have stored the switch by then either
    // way.
    if (!m_window.protectScreen)
        co_return;
    QCoro::Task<> applying = m_window.protectScreen(on);
    co_await std::move(applying);
}

QCoro::Task<> SecurityService::applyPreviewHidden(bool hidden)
{
    if (!m_window.hidePreview)
        co_return;
    QCoro::Task<> applying = m_window.hidePreview(hidden);
    co_await std::move(applying);
}

QCoro::Task<> SecurityService::applyNotificationPrivacy(bool on)
{
    if (!m_window.notificationPrivacy)
        co_return;
    QCoro::Task<> applying = m_window.notificationPrivacy(on);
    co_await std::move(applying);
}

QCoro::Task<> SecurityService::setSecureScreen(bool on)
{
    // Stored first, so a failed write leaves the window as it was.
    co_await m_vault.write(kSecureScreenKey, switchText(on));
    co_await applyScreenProtection(on);
    // Notification privacy stays on while either switch is.
    bool privacy = on;
    if (!privacy)
        privacy = co_await incognitoRecentsEnabled();
    co_await applyNotificationPrivacy(privacy);
}

QCoro::Task<> SecurityService::setIncognitoRecents(bool on)
{
    co_await m_vault.write(kIncognitoKey, switchText(on));
    co_await applyPreviewHidden(on);
    bool privacy = on;
    // The other switch is read only when this one goes off: with the secure screen still on,
    // notifications stay private.
    if (!privacy)
        privacy = co_await secureScreenEnabled();
    co_await applyNotificationPrivacy(privacy);
}

QCoro::Task<bool> SecurityService::canUseBiometrics()
{
    try {
        if (!co_await m_localAuth.isDeviceSupported())
            co_return false;
        if (!co_await m_localAuth.canCheckBiometrics())
            co_return false;
        // Awaited inside the try, so that a failure while the task runs is caught here and becomes
        // false.
        co_return co_await m_localAuth.hasEnrolledBiometrics();
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Biometric availability error: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<bool> SecurityService::authenticateWithBiometrics(QString reason)
{
    // Outside the try below because canUseBiometrics already logs such errors and turns them into
    // false.
    if (!co_await canUseBiometrics())
        co_return false;
    try {
        co_return co_await m_localAuth.authenticate(std::move(reason));
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Biometric auth error: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
}

} // namespace velmina
