#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace velmina {

struct AppFontChoice {
    QString key;         // the stored choice
    QString family;      // body text family
    QString label;       // shown in the picker
    QString description; // shown under the label, translated
};

// The app's font choices and how a stored value maps onto them. Older stored
// values "inter" and "p052" still mean the default fonts.
class AppFontConfig {
public:
    static QList<AppFontChoice> choices();
    static QString resolveKey(const std::optional<QString> &value);
    static bool isSupported(const std::optional<QString> &value);
    static AppFontChoice choiceFor(const std::optional<QString> &value);
    static QString familyFor(const std::optional<QString> &value);
    static QString headingFamilyFor(const std::optional<QString> &value);
};

} // namespace velmina
