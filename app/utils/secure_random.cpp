/*
 * Fills a new byte array from OpenSSL's generator.
 */
#include "utils/secure_random.h"

#include <stdexcept>

#include <openssl/rand.h>

namespace velmina {

QByteArray secureRandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // The array starts uninitialized, so a failed fill must throw instead of returning it.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        throw std::runtime_error("secure random generator failed");
    return bytes;
}

} // namespace velmina
