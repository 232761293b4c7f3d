#pragma once

// AES-256-GCM with a 12-byte nonce and a 16-byte tag (OpenSSL EVP), and the
// wiping of key material and plaintext once it is no longer needed.

#include <QtCore/QByteArray>
#include <initializer_list>
#include <optional>
#include <vector>

namespace velmina {

inline constexpr int kAesKeyBytes = 32;
inline constexpr int kGcmNonceBytes = 12;
inline constexpr int kGcmTagBytes = 16;

// Ciphertext followed by the tag. Throws std::invalid_argument for a key or
// nonce of the wrong length (a programming error, never outside input).
QByteArray aesGcmEncrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                         const QByteArray &associatedData);
// Absent when the tag does not verify or the input cannot be ciphertext
// (wrong key or nonce length, shorter than a tag).
std::optional<QByteArray> aesGcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &ciphertextAndTag, const QByteArray &associatedData);

// Overwrites the bytes with zeros and empties the array. A QByteArray shares
// its buffer on copy: only a buffer this array alone holds is overwritten (a
// shared one is wiped by its other holders), so secrets are copied deeply
// (deepCopy) where they cross an owner.
void wipe(QByteArray &bytes);
inline QByteArray deepCopy(const QByteArray &bytes) { return QByteArray(bytes.constData(), bytes.size()); }

// Wipes the given arrays when the scope ends, whatever way it ends.
class WipeOnExit {
public:
    WipeOnExit(std::initializer_list<QByteArray *> arrays);
    ~WipeOnExit();
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

private:
    std::vector<QByteArray *> m_arrays;
};

} // namespace velmina
