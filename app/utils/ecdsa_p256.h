#pragma once

#include <QtCore/QByteArray>

namespace velmina {

// Verifies an ECDSA P-256 signature with SHA-256 over `message`.
// `publicKey`: the 65-byte uncompressed point (0x04, X, Y; big-endian).
// `signature`: 64 bytes, r then s (32 bytes each, unsigned big-endian).
// Any malformed input (wrong sizes, a point off the curve) is simply false.
bool verifyEcdsaP256Sha256(const QByteArray &publicKey, const QByteArray &signature, const QByteArray &message);

} // namespace velmina
