#pragma once

// The glass body of a bottom sheet: its top corners rounded, its content in
// the returned column. Every sheet that rises from the bottom edge takes its
// body from here, so their corners and edges stay alike.

#include <QtCore/QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace velmina {

struct GlassSheetBodyOptions {
    double radius = 24;
    bool thickMaterial = false;
    QMargins margins{};
    int spacing = 0;
};

QVBoxLayout *glassSheetBody(QWidget *sheet, const GlassSheetBodyOptions &options = {});

// A scroll area inside a sheet's body: it and what it holds paint nothing
// of their own, so the glass (and its rounded corners) shows through. A
// scroll area fills its widget's background by default, which squares the
// sheet's top.
void keepSheetScrollClear(QScrollArea *scroll);

} // namespace velmina
