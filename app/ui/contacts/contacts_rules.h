#pragma once

// What the contacts tab decides without drawing anything: which contacts a
// query keeps, and the name a picked photo is sent under.

#include "models/user.h"

#include <QtCore/QString>
#include <vector>

namespace velmina {

// The contacts the query keeps, in the list's order: the display name
// through the search tokens (so "ё" finds "е" and a Russian word typed in
// the Latin layout finds it), else the e-mail, the handle (also without a
// leading "@" in the query) or the numeric id containing the lower-cased
// query. An empty query keeps all.
std::vector<UserPtr> visibleContacts(const std::vector<UserPtr> &users, const QString &query);

// The picked photo's file name: the path's last segment, "contact.jpg"
// when that is blank.
QString contactPhotoFileName(const QString &path);

} // namespace velmina
