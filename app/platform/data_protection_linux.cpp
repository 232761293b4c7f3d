#include "platform/data_protection.h"

#include "utils/aes_gcm.h"
#include "utils/app_paths.h"
#include "utils/atomic_file.h"
#include "utils/secure_random.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmina {

namespace {

const QString kKeyFileName = QStringLiteral("data_protection.key");
constexpr char kAssociatedData[] = "velmina-data-protection-v1";

QByteArray associatedData() { return QByteArray(kAssociatedData); }

// Writes the new key to an owner-only side file and moves it into place, so
// the key is never readable by others, not even for an instant, and a crash
// leaves either no key file or a whole one.
bool writeKeyFile(const QString &path, const QByteArray &key)
{
    const QString side = path + QStringLiteral(".tmp");
    const QByteArray sideName = QFile::encodeName(side);
    ::unlink(sideName.constData());
    const int fd = ::open(sideName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size();
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || replaceFile(side, path)) {
        ::unlink(sideName.constData());
        return false;
    }
    return true;
}

class UserKeyDataProtection final : public DataProtection {
public:
    explicit UserKeyDataProtection(QString keyPath)
        : m_keyPath(std::move(keyPath))
    {
    }
    ~UserKeyDataProtection() override { wipe(m_key); }

    std::optional<QByteArray> protect(const QByteArray &plain) override
    {
        std::lock_guard lock(m_mutex);
        if (!ensureKey(true))
            return std::nullopt;
        const QByteArray nonce = secureRandomBytes(kGcmNonceBytes);
        return nonce + aesGcmEncrypt(m_key, nonce, plain, associatedData());
    }

    std::optional<QByteArray> unprotect(const QByteArray &blob) override
    {
        std::lock_guard lock(m_mutex);
        if (blob.size() < kGcmNonceBytes + kGcmTagBytes || !ensureKey(false))
            return std::nullopt;
        return aesGcmDecrypt(m_key, blob.first(kGcmNonceBytes), blob.sliced(kGcmNonceBytes), associatedData());
    }

private:
    // Loads the key once; creates it only for protect. A key file of the
    // wrong size is refused rather than replaced: what it protected would
    // otherwise be lost for good.
    bool ensureKey(bool create)
    {
        if (!m_key.isEmpty())
            return true;
        if (auto bytes = readWholeFile(m_keyPath)) {
            if (bytes->size() != kAesKeyBytes) {
                wipe(*bytes);
                return false;
            }
            m_key = deepCopy(*bytes);
            wipe(*bytes);
            return true;
        }
        if (!create || QFile::exists(m_keyPath))
            return false;
        QByteArray key = secureRandomBytes(kAesKeyBytes);
        if (!QDir().mkpath(QFileInfo(m_keyPath).absolutePath()) || !writeKeyFile(m_keyPath, key)) {
            wipe(key);
            return false;
        }
        m_key = std::move(key);
        return true;
    }

    const QString m_keyPath;
    std::mutex m_mutex;
    QByteArray m_key;
};

} // namespace

std::unique_ptr<DataProtection> createDataProtection(const AppPaths &paths)
{
    return std::make_unique<UserKeyDataProtection>(paths.dataFile(kKeyFileName));
}

} // namespace velmina
