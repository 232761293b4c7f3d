#pragma once

namespace velmina {

// What the desktop asks of programs' looks, read anew on every call (the
// user may change it while the app runs).

// Whether programs should be dark: Windows' app mode ("Choose your app
// mode"); elsewhere the desktop's palette.
bool systemPrefersDark();

// How much larger than normal the user wants text: Windows' "Text size"
// (1.0 to 2.25). 1 elsewhere: there Qt already takes the desktop's font
// size into its fonts, and counting it again would scale twice.
double systemTextScale();

} // namespace velmina
