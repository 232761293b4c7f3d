#pragma once

// Reads a QR code off a picture as a phone's camera would: the first symbol
// zbar finds, or an empty text.

#include <QtCore/QString>
#include <QtGui/QImage>

namespace velmina::testing {

QString decodeQr(const QImage &picture);

} // namespace velmina::testing
