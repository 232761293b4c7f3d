#pragma once

#include <QtCore/QString>

namespace velmina {

// "1023 B", "1.5 KB", "5.0 MB", "2.0 GB": binary units, one decimal.
QString formatByteSize(qint64 bytes);

} // namespace velmina
