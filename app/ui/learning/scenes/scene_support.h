#pragma once

// What the learning scenes share: their texts through the translation
// table, a typed text in a stage position, and the glyphs they draw.

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/feature_demo/demo_glyphs.h"
#include "ui/feature_demo/demo_kit.h"
#include "ui/feature_demo/demo_kit_parts.h"
#include "ui/feature_demo/demo_scene_support.h"

#include <QtGui/QPainter>

namespace velmina::learning_scenes {

using demo_parts::faded;

inline QString sceneText(const char *text) { return l10n::tr(QString::fromUtf8(text)); }
inline QString literal(const char *text) { return QString::fromUtf8(text); }

// A view with an empty room of `width` x `height`.
inline DemoView gap(double width, double height) { return {{width, height}, {}}; }

// A column stretched between two side insets, from a top edge.
inline DemoView stackAt(const DemoKit &kit, const QList<DemoView> &views, double left, double top)
{
    return kit.place(kit.column(views), {.left = left, .top = top});
}

// The glyphs of the scenes, by what they stand for.
namespace glyphs = demo_glyphs;

// Below one half by a hair: a share that lands on exactly one half by its
// timeline must not fall a rounding either side of it.
inline constexpr double kHalfWay = 0.5 - 1e-9;

} // namespace velmina::learning_scenes

namespace velmina::learning_scenes {

using demo_parts::named;
using demo_parts::onBackground;

} // namespace velmina::learning_scenes
