// The signed endpoint list: the document envelope as given, and the payload
// behind a valid signature (signed here with a key made at start, so the
// payload reader is reached for every input).

#include "config/endpoint_list.h"

#include <cstdint>
#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

using namespace velmina;

namespace {

// Makes one P-256 key pair on construction and gives out its public point and signatures as raw
// fixed-size bytes, not in OpenSSL's DER form.
struct Signer {
    EVP_PKEY *key = EVP_EC_gen("P-256");

    QByteArray point() const
    {
        // An uncompressed P-256 point takes 65 bytes: the 0x04 prefix, then 32 each for x and y.
        unsigned char out[65];
        size_t length = 0;
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, out, sizeof out, &length);
        return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(length));
    }

    // r||s of a signature over the message.
    QByteArray sign(const QByteArray &message) const
    {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        size_t length = 0;
        EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
        const auto *data = reinterpret_cast<const unsigned char *>(message.constData());
        // With a null buffer this only reports the largest size. The second call writes the
        // signature and sets length to what it used, which can be less, so the parse below goes by
        // length and not der.size().
        EVP_DigestSign(context, nullptr, &length, data, static_cast<size_t>(message.size()));
        QByteArray der(static_cast<qsizetype>(length), Qt::Uninitialized);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(der.data()), &length, data, static_cast<size_t>(message.size()));
        EVP_MD_CTX_free(context);
        const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
        ECDSA_SIG *signature = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(length));
        QByteArray rs(64, '\0');
        // Padding to 32 bytes keeps s at offset 32: an r that needs only 31 bytes gets a leading
        // zero. r and s still belong to signature, so they are copied out before it is freed.
        BN_bn2binpad(ECDSA_SIG_get0_r(signature), reinterpret_cast<unsigned char *>(rs.data()), 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(signature), reinterpret_cast<unsigned char *>(rs.data()) + 32, 32);
        ECDSA_SIG_free(signature);
        return rs;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    // Both statics are set up on the first input and reused after that; key is derived from
    // signer, so it has to come second.
    static const Signer signer;
    static const QString key = QString::fromLatin1(signer.point().toBase64());
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    if (auto document = parseJson(input))
        (void)readSignedEndpointList(*document, EndpointTrust{std::nullopt, true, 0});

    // Bytes that are not UTF-8 turn into U+FFFD here (0xFF becomes EF BF BD), so the signature is
    // made over the converted text, not over input.
    const QString payload = QString::fromUtf8(input);
    const Json signedDocument{{"payload", toStd(payload)},
                              {"signature", signer.sign(payload.toUtf8()).toBase64().toStdString()},
                              {"publicKey", toStd(key)}};
    (void)readSignedEndpointList(signedDocument, EndpointTrust{key, false, 1});
    return 0;
}
