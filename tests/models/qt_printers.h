#pragma once

// Readable failure messages for Qt texts in this area's tables.

#include <QtCore/QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
