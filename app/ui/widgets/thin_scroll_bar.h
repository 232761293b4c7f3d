#pragma once

class QScrollArea;

namespace velmina {

// The area's vertical bar as a thin rounded handle in the secondary text
// colour on no track, in whatever theme the area shows, instead of the
// platform's bar with its arrows: the learning page and the demo sheet.
void styleThinScrollBar(QScrollArea *scroll);

} // namespace velmina
