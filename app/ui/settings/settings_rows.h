#pragma once

// What the notification and quiet-hours pages share: a page with the glass
// app bar and a back button over a scrolling column at most 720 wide, and
// their labels in the theme's colours.

#include "ui/layout/navigator.h"

#include <QtCore/QList>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velmina {

QLabel *settingsLabel(const QString &text, double size, int weight, bool secondary, bool wrap = false);

// The body of `page`: the app bar titled `title` and a scroll area; returns
// the scroll area, whose widget `fillSettingsColumn` replaces. `actions` go
// in the app bar; `above`, when given, stays over the scroll area (a search
// field); `below`, when given, stays under it (a button that applies).
QScrollArea *makeSettingsPage(NavigatorPage *page, const QString &title, const QString &backName,
                              QList<QWidget *> actions = {}, QWidget *above = nullptr, QWidget *below = nullptr);
// A fresh column in the scroll area (the old one goes), keeping the scroll.
QVBoxLayout *fillSettingsColumn(QScrollArea *scroll, const QString &name);

} // namespace velmina
