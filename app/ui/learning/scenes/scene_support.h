#pragma once

// What the learning scenes share: their texts through the translation
// table, a typed text in a stage position, and the glyphs they draw.

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/feature_demo/demo_kit.h"
#include "ui/feature_demo/demo_kit_parts.h"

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
namespace glyphs {
inline VelminaIcon mail() { return iconly(0xE93C); }
inline VelminaIcon lock() { return iconly(0xE939); }
inline VelminaIcon eye() { return iconly(0xE932); }
inline VelminaIcon crossedEye() { return iconly(0xE950); }
inline VelminaIcon search() { return iconly(0xE94B); }
inline VelminaIcon people() { return iconly(0xE95B); }
inline VelminaIcon palette() { return hugeIcon(0xF1D7); }
inline VelminaIcon shield() { return iconly(0xE94E); }
inline VelminaIcon plus() { return hugeIcon(0xF8A3); }
inline VelminaIcon check() { return hugeIcon(0xF2D4); }
inline VelminaIcon doubleCheck() { return hugeIcon(0xF2D6); }
inline VelminaIcon camera() { return iconly(0xE91F); }
inline VelminaIcon addPerson() { return iconly(0xE901); }
inline VelminaIcon chat() { return iconly(0xE922); }
inline VelminaIcon megaphone() { return hugeIcon(0xF1D6); }
inline VelminaIcon robot() { return hugeIcon(0xF6B1); }
inline VelminaIcon link() { return hugeIcon(0xF3E4); }
inline VelminaIcon phone() { return hugeIcon(0xF7A2); }
inline VelminaIcon video() { return hugeIcon(0xF6D0); }
inline VelminaIcon picture() { return hugeIcon(0xF4C0); }
inline VelminaIcon bell() { return hugeIcon(0xF7AA); }
inline VelminaIcon mutedBell() { return hugeIcon(0xF7AB); }
inline VelminaIcon more() { return hugeIcon(0xF7A1); }
inline VelminaIcon pin() { return hugeIcon(0xF4B2); }
inline VelminaIcon clock() { return hugeIcon(0xF2F0); }
inline VelminaIcon reply() { return hugeIcon(0xF51D); }
inline VelminaIcon forward() { return iconly(0xE910); }
inline VelminaIcon copy() { return hugeIcon(0xF759); }
inline VelminaIcon selectText() { return hugeIcon(0xF2E2); }
inline VelminaIcon close() { return hugeIcon(0xF659); }
inline VelminaIcon trash() { return hugeIcon(0xF7A7); }
inline VelminaIcon pencil() { return hugeIcon(0xF3E0); }
inline VelminaIcon upload() { return hugeIcon(0xF8A2); }
inline VelminaIcon file() { return hugeIcon(0xF2E0); }
inline VelminaIcon play() { return hugeIcon(0xF7AC); }
} // namespace glyphs

// Below one half by a hair: a share that lands on exactly one half by its
// timeline must not fall a rounding either side of it.
inline constexpr double kHalfWay = 0.5 - 1e-9;

} // namespace velmina::learning_scenes

namespace velmina::learning_scenes {

// The views one over another on the stage's background, the last on top.
inline DemoFrame onBackground(const DemoKit &kit, const QList<DemoView> &views)
{
    DemoView out = kit.box(kDemoStage, kit.colors().bgBody, 0, QStringLiteral("background"));
    for (const DemoView &view : views)
        view.appendTo(out);
    return out;
}

// `view` with its first item's role (and text) renamed, for readers of the frame.
inline DemoView named(DemoView view, const QString &role, const QString &text = {})
{
    if (!view.items.isEmpty()) {
        view.items.front().role = role;
        if (!text.isEmpty())
            view.items.front().text = text;
    }
    return view;
}

} // namespace velmina::learning_scenes
