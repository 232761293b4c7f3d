#pragma once

// Pieces the sign-in forms share: their fields, the show/hide password
// button, text links, the still-current check of a screen, and the pages of
// other ways in that are pushed from the forms.

#include "ui/auth/auth_input.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <functional>

class QLabel;

namespace velmina {

// A field with `authInputDecoration`; hint and label come translated.
AuthTextField *makeAuthField(const QString &hint, const QString &label, const VelminaIcon &icon);

// The trailing button that shows or hides a password field's text; it
// stays out of the keyboard's focus order. The tips come translated (none:
// "Показать пароль" and "Скрыть пароль").
QToolButton *addPasswordToggle(AuthTextField *field, const QString &showTip = {}, const QString &hideTip = {});

// A flat text button in the accent colour (or the given colour role).
QToolButton *makeTextLink(const QString &text, double size, int weight, bool accent = true);

// Whether the screen is still shown and its page is the top one of its
// navigator (true when it has none).
bool isShownAndCurrent(const QPointer<QWidget> &screen);

// Where a screen pushed over the sign-in pages goes once the user is
// signed in: back to the saved accounts in the add-account mode (they are
// below it then), else to the first page.
void popAfterSignIn(QWidget *screen, bool addingAccount);

// A named page of a way in that comes later; it is pushed where the forms
// push it and yields nothing.
QWidget *makeLaterSignInPage(const QString &name, const QString &title);

// The "Назад" button of the add-account mode.
QToolButton *makeBackLink();

// The back arrow at the start of a signed-out page's app bar: it closes the
// page on top of the navigator that holds `page` (the route may refuse).
QToolButton *makeAppBarBack(QWidget *page);

// Fills `page` with a bar over a scrolling body at most `maxWidth` wide,
// centred: the shape of the sign-in pages.
void fillWithScrollingPage(QWidget *page, QWidget *bar, QWidget *body, int maxWidth);

} // namespace velmina
