#pragma once

// The postcard of a tree: a still PNG of the room with the decorated tree
// and a title strip, drawn from the stored tree (not from the screen) in a
// 390 × 678 design space at scale 2, and the file it is shared from.

#include "state/winter/winter_theme_preferences.h"
#include "state/winter/winter_tree_store.h"

#include <QtCore/QByteArray>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <map>
#include <optional>
#include <vector>

namespace velmina {

inline constexpr int kWinterCardWidth = 780, kWinterCardHeight = 1356;

struct WinterCardScene {
    WinterTree tree;
    std::optional<QString> photoFolder;
    // The owned room extras the tree shows, joined with ",".
    QString roomKey;
    WinterGarlandPalette palette = WinterGarlandPalette::festive;
};

// The photos of the scene's photo toys, each file read once and decoded at
// 220 px wide under an allocation limit; a file that cannot be read is left
// out.
std::map<QString, QImage> decodeCardPhotos(const WinterCardScene &scene);

// The marks of the title strip: snowflakes at even numbers, dots at odd,
// none within 96 of the centre line.
struct WinterCardMark {
    int index = 0;
    QPointF at;
};
std::vector<WinterCardMark> winterCardMarks(const QRectF &strip);

QImage paintWinterCard(const WinterCardScene &scene, const std::map<QString, QImage> &photos);
// The PNG bytes; none when the encoder gives none.
std::optional<QByteArray> renderWinterCard(const WinterCardScene &scene);

// Writes the postcard as "velmina-elka-<ms>.png" into the private folder:
// refuses a folder that is a link, creates the file exclusively (never
// through a planted file or link) and first removes the postcards there
// that are a day old. The path, or none.
std::optional<QString> writeWinterCard(const QByteArray &png, const QString &folder, qint64 nowMillis);

} // namespace velmina
