#pragma once

// What the scenes of the demonstrations and of the learning topics share
// beyond the kit's blocks: the stage's background under a stack of views,
// and a view renamed for whoever reads the frame.

#include "ui/feature_demo/demo_kit.h"

namespace velmina::demo_parts {

// The views one over another on the stage's background, the last on top.
inline DemoFrame onBackground(const DemoKit &kit, const QList<DemoView> &views, QColor background = {})
{
    DemoView out = kit.box(kDemoStage, background.isValid() ? background : kit.colors().bgBody, 0,
                           QStringLiteral("background"));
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

// An empty view that only tells a reader of the frame a number and a text.
inline DemoView marker(const QString &role, double value, const QString &text = {})
{
    DemoItem item;
    item.role = role;
    item.value = value;
    item.text = text;
    return {{0, 0}, {item}};
}

} // namespace velmina::demo_parts
