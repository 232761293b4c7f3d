#pragma once

namespace velmina {

// Qt's own dialogs (the file dialogs, where the desktop offers none of its
// own) ask the icon theme for a score of icons at every open. Where the
// desktop names no theme, Qt's is "hicolor", which by the desktop's rules
// holds applications' own icons and none of a dialog's; without a usable
// index of it Qt probes each of its several hundred folders for every icon
// (70,000 failed look-ups, 60-100 ms of the UI thread at each open on the
// test machine) and then takes the style's built-in icon. There the
// look-ups go to the program's resources only, and the dialogs take the
// built-in icons at once. Called once, before the first window.
void skipApplicationsOnlyIconTheme();

} // namespace velmina
