// The fuzzer reads photos, not options: the few names of photo data the EXIF
// scan gives come from this stand-in instead of the app's options.

#include "storage/local_chat_options.h"

namespace velmina {

QString photoDataTitle(PhotoData value) { return QString::number(static_cast<int>(value)); }

} // namespace velmina
