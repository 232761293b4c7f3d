#pragma once

// The checks of the e-mail sign-up form: each gives nothing for an
// acceptable text, else the message shown under its field.

#include <QtCore/QString>
#include <optional>

namespace velmina {

class AuthLimits {
public:
    static constexpr int kNameMax = 30;
    static constexpr int kEmailMax = 254;
    static constexpr int kEmailLocalMax = 64;
    static constexpr int kPasswordMin = 8;
    // Input caps of the sign-up fields (the validators have no upper bound
    // for passwords).
    static constexpr int kPasswordInputMax = 128;

    static std::optional<QString> validateName(const std::optional<QString> &text);
    static std::optional<QString> validateEmail(const std::optional<QString> &text);
    static std::optional<QString> validatePassword(const std::optional<QString> &text);
};

} // namespace velmina
