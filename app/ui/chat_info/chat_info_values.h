#pragma once

// What the chat information page works out from a chat's map before it draws
// anything: the peer, badges, handle, birthday, the business card's rows and
// the title's collapse. Plain functions over JSON, so the page's rules are
// tested without a window.

#include "models/chat_utils.h"
#include "ui/widgets/account_status_badge.h"
#include "utils/json.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <vector>

namespace velmina {

// "isOfficialVerified" true, or "officialVerification" a map with "isVerified" true.
bool isOfficiallyVerified(const Json &map);
// "isTester" true, or a "badges" list holding "tester" in any case.
bool isTesterMap(const Json &map);

// The peer's "businessProfile" when its "accountType" is "business" and the
// profile is enabled; else none.
std::optional<Json> businessProfileOf(const Json &peer);
// "isBot" true, or a "role" of "bot" in any case.
bool isBotParticipant(const Json &participant);
// In a private chat: the first participant map with an id other than `me`.
std::optional<Json> privatePeerOf(const Json &chat, const QString &me);
// In a private chat: the first bot participant whose "botOwner" (an id or a
// map with "_id") is `me`.
std::optional<Json> ownedBotOf(const Json &chat, const QString &me);

// Trimmed, with one "@" in front when not empty.
QString withAt(const QString &handle);
// A whole number from a JSON number or digits in text (12.0 gives 12); none
// for anything else.
std::optional<qint64> wholeNumberOf(const Json *value);

// The twelve month names in the genitive, translated.
QStringList russianGenitiveMonths();
// A "YYYY-MM-DD" birthday as the page shows it, counted from `today`; none
// for another shape, a year before 1900 or after this one, or a date that
// does not exist.
std::optional<BirthdayDateDisplay> birthdayDisplay(const QString &text, QDate today);
// The countdown under the birthday for 0 to 3 days; empty after that.
QString birthdayCountdownLine(int daysUntil);

// The business card, its values trimmed and plain text.
struct BusinessRow {
    enum class Kind { category, address, website, phone, email, timezone, link, additionalInfo };
    Kind kind{};
    QString label{};
    QString value{};
    std::optional<QUrl> link{}; // none: shown without a link
};
struct BusinessCardContent {
    QString description{};
    QString services{};
    QString hours{}; // the joined working hours, empty when none
    QStringList hourLines{}; // the same, one day range a line
    std::vector<BusinessRow> rows{};
};
BusinessCardContent businessCardContent(const Json &profile);
// The links a business row may carry. A web address only for http and
// https (a bare domain gets https://), a phone only of digits, blanks and
// "+()-.", an e-mail only as one address without "?": any other value is
// shown without a link, because the profile is written by someone else.
std::optional<QUrl> businessWebsiteLink(const QString &text);
std::optional<QUrl> businessPhoneLink(const QString &text);
std::optional<QUrl> businessEmailLink(const QString &text);
// A web map search for the address, the text encoded as the query's "q".
QUrl businessMapLink(const QString &address);

// The title's collapse, 0 while the anchor under the identity is at or below
// the inset plus 74, 1 once at or above the inset plus 38.
double titleCollapseProgress(double topInset, double anchorContentOffset, double scrollOffset);

// The adaptive tiles stack at a text scale of 1.5 or more, or under 300 px
// wide above 1.1.
bool adaptiveTileStacks(double width, double textScale);

} // namespace velmina
