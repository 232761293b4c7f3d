#pragma once

// Short forms for literals and colour readings that many suites write alike.

#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <initializer_list>

namespace velmina::testing {

inline QString q(const char *utf8) { return QString::fromUtf8(utf8); }
inline Json j(const char *text) { return Json::parse(text); }

inline QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << q(item);
    return out;
}

inline QColor argb(QRgb v) { return QColor::fromRgba(v); }

// Relative luminance of a pixel, 0 (black) to 1 (white).
inline double luminance(QRgb c) { return (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255.0; }

} // namespace velmina::testing
