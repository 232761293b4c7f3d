/*
 * Runs normalizeRussianPhone over a table of typed texts and over its length limit. Accepted forms
 * all come out as +7 and ten digits; the rest give nullopt.
 */
#include "utils/phone_number.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

struct PhoneCase {
    const char *typed;
    const char *expected; // null: not a Russian mobile number
};

class NormalizeRussianPhone : public ::testing::TestWithParam<PhoneCase> {};

TEST_P(NormalizeRussianPhone, Table)
{
    const PhoneCase &c = GetParam();
    // Decoded as UTF-8 because some rows hold Cyrillic or Arabic-Indic characters; the expected
    // results are plain ASCII.
    const std::optional<QString> result = normalizeRussianPhone(QString::fromUtf8(c.typed));
    if (c.expected)
        EXPECT_EQ(result, QString::fromLatin1(c.expected)) << c.typed;
    else
        EXPECT_EQ(result, std::nullopt) << c.typed;
}

// "+8 900 111 22 33" holds 89001112233, whose leading 8 is replaced by 7. The Arabic-Indic row
// spells the ten digits 9001112233, a form accepted in ASCII, so only the kind of digit makes it
// fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeRussianPhone,
    ::testing::Values(PhoneCase{"+79001112233", "+79001112233"},
                      PhoneCase{"8 (900) 111-22-33", "+79001112233"},
                      PhoneCase{"9001112233", "+79001112233"},        // 10 digits: the country code is added
                      PhoneCase{"7.900.111.22.33", "+79001112233"},
                      PhoneCase{"+7\t900 111 22 33", "+79001112233"},
                      PhoneCase{"+8 900 111 22 33", "+79001112233"},  // a leading 8 wherever the plus was
                      PhoneCase{"+7 800 111 22 33", nullptr},         // not a mobile number
                      PhoneCase{"+7900111223", nullptr},              // one digit short
                      PhoneCase{"+790011122334", nullptr},            // one digit over
                      PhoneCase{"+447700900123", nullptr},
                      PhoneCase{"+7 900 111-22-33 доб", nullptr},     // letters
                      PhoneCase{"+7/900/1112233", nullptr},
                      PhoneCase{"", nullptr},
                      PhoneCase{"\xd9\xa9\xd9\xa0\xd9\xa0\xd9\xa1\xd9\xa1\xd9\xa1\xd9\xa2\xd9\xa2\xd9\xa3\xd9\xa3",
                                nullptr})); // Arabic-Indic digits are no digits here

TEST(NormalizeRussianPhoneLength, SixtyFourCharactersAtMost)
{
    const QString number = QStringLiteral("+7 900 111 22 33");
    // The number has 16 characters, so 48 spaces are added here and 49 below. Spaces are otherwise
    // ignored, which leaves the total length, counted before they are dropped, as the only
    // difference.
    EXPECT_EQ(normalizeRussianPhone(number.leftJustified(64, QLatin1Char(' '))), QStringLiteral("+79001112233"));
    EXPECT_EQ(normalizeRussianPhone(number.leftJustified(65, QLatin1Char(' '))), std::nullopt);
}

} // namespace
