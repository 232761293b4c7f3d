#pragma once

// The glass body of a sheet: its top corners rounded (all four for a sheet
// that floats above the bottom edge), its content in the returned column.
// Every sheet takes its body from here, so their corners and edges stay
// alike.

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
    // Between the sheet's edge and its glass; a sheet kept off the bottom
    // edge rounds its bottom corners too.
    QMargins outerMargins{};
    bool roundBottom = false;
};

QVBoxLayout *glassSheetBody(QWidget *sheet, const GlassSheetBodyOptions &options = {});

// A scroll area inside a sheet's body: it and what it holds paint nothing
// of their own, so the glass (and its rounded corners) shows through. A
// scroll area fills its widget's background by default, which squares the
// sheet's top.
void keepSheetScrollClear(QScrollArea *scroll);
// A sheet's list that scrolls up and down only, kept clear as above: the
// scroll area, with the column its rows go in (no margins, no spacing).
QScrollArea *sheetScrollList(QVBoxLayout *&rows, QWidget *parent = nullptr);

} // namespace velmina
