#pragma once

#include <QtCore/QByteArray>

namespace velmina {

// `count` bytes from the system's cryptographically strong generator
// (OpenSSL RAND_bytes). Throws std::runtime_error when it cannot deliver.
QByteArray secureRandomBytes(int count);

} // namespace velmina
