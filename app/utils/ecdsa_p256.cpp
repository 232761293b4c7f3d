/*
 * Checks an ECDSA signature over a message with OpenSSL, taking key and signature as raw
 * fixed-size bytes. verifyEcdsaP256Sha256 builds a key object from the point and re-encodes the
 * signature as DER, then has OpenSSL hash the message with SHA-256 and verify it in one call.
 * Malformed input and OpenSSL failures give the same false as a signature that does not match, so
 * a caller cannot tell them apart.
 */
#include "utils/ecdsa_p256.h"

#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace velmina {

namespace {

constexpr int kPointBytes = 65;
constexpr int kCoordinateBytes = 32;
constexpr unsigned char kUncompressedTag = 0x04;

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T *p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The public key from the raw point; null when it is not a point of P-256.
PkeyPtr publicKeyFromPoint(const QByteArray &point)
{
    // The 65 bytes are the tag, 32 of X and 32 of Y. The size is tested first, so point[0] is not
    // read from an empty array.
    if (point.size() != kPointBytes || static_cast<unsigned char>(point[0]) != kUncompressedTag)
        return nullptr;
    ParamBldPtr builder(OSSL_PARAM_BLD_new());
    if (!builder
        || !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0)
        || !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(),
                                             static_cast<size_t>(point.size())))
        return nullptr;
    ParamsPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0)
        return nullptr;
    EVP_PKEY *raw = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    PkeyPtr key(raw);
    PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) <= 0)
        return nullptr;
    return key;
}

// r||s as the DER structure the verifier reads; empty on failure.
QByteArray derSignature(const QByteArray &rs)
{
    SigPtr signature(ECDSA_SIG_new());
    BIGNUM *r = BN_bin2bn(bytes(rs), kCoordinateBytes, nullptr);
    BIGNUM *s = BN_bin2bn(bytes(rs) + kCoordinateBytes, kCoordinateBytes, nullptr);
    // A successful set0 hands r and s to the signature, so they are freed by hand only when that
    // did not happen; BN_free accepts null.
    if (!signature || !r || !s || !ECDSA_SIG_set0(signature.get(), r, s)) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    // The first call only measures, as DER integers vary in length. The second moves its pointer
    // past what it wrote, hence the separate variable out.
    const int size = i2d_ECDSA_SIG(signature.get(), nullptr);
    if (size <= 0)
        return {};
    QByteArray der(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    if (i2d_ECDSA_SIG(signature.get(), &out) != size)
        return {};
    return der;
}

} // namespace

bool verifyEcdsaP256Sha256(const QByteArray &publicKey, const QByteArray &signature, const QByteArray &message)
{
    // derSignature reads 64 bytes without looking at the size, so this test has to come first.
    if (signature.size() != 2 * kCoordinateBytes)
        return false;
    PkeyPtr key = publicKeyFromPoint(publicKey);
    const QByteArray der = derSignature(signature);
    if (!key || der.isEmpty())
        return false;
    MdCtxPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) <= 0)
        return false;
    // A mismatch gives 0 and an error may give a negative value, so only 1 counts as verified.
    return EVP_DigestVerify(context.get(), bytes(der), static_cast<size_t>(der.size()), bytes(message),
                            static_cast<size_t>(message.size()))
        == 1;
}

} // namespace velmina
