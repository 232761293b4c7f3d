#pragma once

// The rules of the business profile's editor, apart from its widgets: how a
// typed line becomes a link and back, when a web address is refused, the
// working week, the form's texts read from and written to the profile, the
// checks before a save, and the auto-reply's settings. Nothing here talks to
// the server.

#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace velmina {

struct BusinessLink {
    QString label;
    QString url;
};

// The address as an absolute http(s) URI, or empty when it is not one (other
// schemes, user information, no host, a host and port without a scheme).
QString normalizeBusinessLinkUrl(const QString &text);
// One typed line as a caption and a not yet normalised address.
BusinessLink splitBusinessLinkLine(const QString &line);
// The links of a field, one a line; lines without a usable address give none.
QList<BusinessLink> parseBusinessLinkLines(const QString &text);
// The field's line of a stored link; empty when its address is refused.
QString businessLinkLine(const Json &link);
// The field's text of a stored link list; not a list gives the empty text.
QString businessLinksText(const Json &value);
Json businessLinksJson(const QList<BusinessLink> &links);

// Monday to Friday 09:00–18:00, the weekend off.
Json defaultBusinessWeek();
// The objects of a non-empty list, else `current`.
Json businessWorkingHoursFrom(const Json &value, const Json &current);
// Where the time picker opens for a day's "open" or "close".
QTime businessPickerStart(const Json &day, const char *key);

// The form's texts, one for each field, and what is kept beside them.
struct BusinessForm {
    QString companyName, shortDescription, description, category, serviceCategories, address, website, phone,
        secondaryPhone, email, timezone = QStringLiteral("Europe/Moscow"), socialLinks, additionalLinks, city, region,
        services, additionalInfo;
    QString logo;
    Json workingHours = defaultBusinessWeek();
};

// Fills the form from a profile (not an object reads as an empty one); the
// working hours stay unless the profile brings a non-empty list.
void applyBusinessProfile(BusinessForm &form, const Json &profile);
// The profile to save, keys in their fixed order.
Json businessPayload(const BusinessForm &form);
// The text of the first check the form fails, none when it may be saved.
std::optional<QString> businessFormProblem(const BusinessForm &form);
// The first five links of both fields, social ones first, for the preview.
QList<BusinessLink> businessPreviewLinks(const BusinessForm &form);

// "ПРОФИЛЬ КОМПАНИИ" shown as "Профиль компании", after translation.
QString businessSectionCaption(const QString &upper);
// dd.MM.yyyy HH:mm in local time; none gives "".
QString formatBusinessDate(const std::optional<QDateTime> &when);
std::optional<QDateTime> readBusinessDate(const Json &object, std::string_view key);

struct BusinessAutoReply {
    bool available = false;
    bool enabled = false;
    QString text;
    QString mode = QStringLiteral("closed");
    int pauseHours = 12;
};
// Takes a settings answer into `settings`; anything but an object changes nothing.
void applyBusinessAutoReply(BusinessAutoReply &settings, const Json &value);
// Exactly enabled, text (trimmed), mode and pauseHours, in that order.
Json businessAutoReplyBody(const BusinessAutoReply &settings);

} // namespace velmina
