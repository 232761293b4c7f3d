#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

namespace velmina {

struct AppIconOption {
    QString id;
    QString title; // Russian; shown through l10n::tr
};

// The fixed catalogue of the app's icon designs.
class AppIconService {
public:
    static inline const QString kDefaultIcon = QStringLiteral("free3");

    static QList<AppIconOption> options();
    // Exact, case-sensitive match of an option's id.
    static bool isKnownIcon(const QString &id);
    // The option with that id, else the default one.
    static AppIconOption optionFor(const QString &id);
};

} // namespace velmina
