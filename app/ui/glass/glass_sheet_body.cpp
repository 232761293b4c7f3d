/*
 * Builds the layouts of a sheet: a glass surface filling the sheet with a column for its content,
 * and scroll lists that let this glass show through. Widgets and layouts belong to their Qt
 * parents, so callers delete nothing themselves.
 */
#include "ui/glass/glass_sheet_body.h"

#include "ui/glass/glass_surface.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

QVBoxLayout *glassSheetBody(QWidget *sheet, const GlassSheetBodyOptions &options)
{
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(options.outerMargins);
    GlassSurfaceOptions glass;
    const double bottom = options.roundBottom ? options.radius : 0;
    // With a radius of 24 and roundBottom off, the corners come out as 24, 24, 0, 0.
    glass.borderRadius = CornerRadii{options.radius, options.radius, bottom, bottom};
    glass.thickMaterial = options.thickMaterial;
    auto *surface = new VelminaGlassSurface(glass, sheet);
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(options.margins);
    column->setSpacing(options.spacing);
    return column;
}

void keepSheetScrollClear(QScrollArea *scroll)
{
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget *content = scroll->widget())
        content->setAutoFillBackground(false);
}

QScrollArea *sheetScrollList(QVBoxLayout *&rows, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    scroll->setWidget(list);
    // Has to come after setWidget, which switches the list's background filling on; called
    // earlier, it would find no content widget to clear.
    keepSheetScrollClear(scroll);
    return scroll;
}

} // namespace velmina
