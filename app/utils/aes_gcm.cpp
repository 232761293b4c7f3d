/*
 * Encrypts and decrypts whole messages through OpenSSL's EVP interface and clears buffers that
 * held secrets. Both directions check sizes, let begin() prepare a context that lives for one
 * call, then run the update and final steps. Encryption reports trouble by throwing, while
 * decryption answers a failed check or OpenSSL call with the same empty result, so the caller
 * cannot tell the causes apart.
 */
#include "utils/aes_gcm.h"

#include <climits>
#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace velmina {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// Sets up the context for one message: cipher, nonce length, key, nonce and
// the associated data.
bool begin(EVP_CIPHER_CTX *ctx, bool encrypt, const QByteArray &key, const QByteArray &nonce,
           const QByteArray &associatedData)
{
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    // The cipher is chosen first, without key or nonce, because the nonce length can only be set
    // on a context that has a cipher, and must be set before the nonce is read.
    if (init(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1)
        return false;
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) != 1)
        return false;
    if (init(ctx, nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1)
        return false;
    if (associatedData.isEmpty())
        return true;
    int ignored = 0;
    const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    // A null output pointer marks these bytes as associated data: the tag covers them, but they
    // produce no output.
    return update(ctx, nullptr, &ignored, bytesOf(associatedData), static_cast<int>(associatedData.size())) == 1;
}

// Keeps the casts to int in range with room for the tag: the largest size accepted is 2147483647 -
// 16 = 2147483631.
bool fitsInt(const QByteArray &bytes) { return bytes.size() <= qsizetype(INT_MAX - kGcmTagBytes); }

} // namespace

QByteArray aesGcmEncrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                         const QByteArray &associatedData)
{
    if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes)
        throw std::invalid_argument("AES-GCM needs a 32-byte key and a 12-byte nonce");
    if (!fitsInt(plaintext) || !fitsInt(associatedData))
        throw std::invalid_argument("AES-GCM input too large");
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || !begin(ctx.get(), true, key, nonce, associatedData))
        throw std::runtime_error("AES-GCM set-up failed");

    // GCM output is as long as its input, so 5 bytes of plaintext give 21: ciphertext at 0 to 4,
    // tag from 5.
    QByteArray out(plaintext.size() + kGcmTagBytes, Qt::Uninitialized);
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int tail = 0;
    // The order matters: the tag can only be read once the final step has run.
    if (EVP_EncryptUpdate(ctx.get(), dst, &written, bytesOf(plaintext), static_cast<int>(plaintext.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), dst + written, &tail) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, dst + written + tail) != 1) {
        wipe(out);
        throw std::runtime_error("AES-GCM encryption failed");
    }
    return out;
}

std::optional<QByteArray> aesGcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &ciphertextAndTag, const QByteArray &associatedData)
{
    if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes || ciphertextAndTag.size() < kGcmTagBytes
        || !fitsInt(ciphertextAndTag) || !fitsInt(associatedData))
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || !begin(ctx.get(), false, key, nonce, associatedData))
        return std::nullopt;

    const qsizetype bodySize = ciphertextAndTag.size() - kGcmTagBytes;
    QByteArray tag = ciphertextAndTag.right(kGcmTagBytes);
    QByteArray out(bodySize, Qt::Uninitialized);
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int tail = 0;
    // The update step writes plaintext before anything is verified. Only the final step compares
    // the tag, which must be set by then, so the output may not be returned until all three calls
    // succeed.
    const bool ok =
        EVP_DecryptUpdate(ctx.get(), dst, &written, bytesOf(ciphertextAndTag), static_cast<int>(bodySize)) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx.get(), dst + written, &tail) == 1;
    if (!ok) {
        wipe(out);
        return std::nullopt;
    }
    return out;
}

void wipe(QByteArray &bytes)
{
    // On a shared buffer, data() would detach and the zeros would land in a fresh copy, so only an
    // unshared one is overwritten.
    if (!bytes.isEmpty() && bytes.isDetached())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

// Keeps pointers, not copies: each must be non-null and its array must outlive this object, so
// declare the arrays first.
WipeOnExit::WipeOnExit(std::initializer_list<QByteArray *> arrays)
    : m_arrays(arrays)
{
}

WipeOnExit::~WipeOnExit()
{
    for (QByteArray *array : m_arrays)
        wipe(*array);
}

} // namespace velmina
