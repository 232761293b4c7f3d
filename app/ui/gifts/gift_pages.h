#pragma once

// The ways into the gift pages from the rest of the app: the user's own
// gifts ("Мои") and another person's. Until the gift pages land they open
// the named placeholder pages the menu opened before.

#include "models/gifts.h"

#include <QtCore/QString>
#include <functional>

class QWidget;

namespace velmina {

void openOwnGifts(QWidget *context);
void openPersonGifts(QWidget *context, const GiftPerson &person);
// What a profile's gift row opens: the own gifts, or the person's.
std::function<void(bool own, QString userId, QString name)> openProfileGifts(QWidget *context);

} // namespace velmina
