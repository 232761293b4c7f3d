/*
 * Answers the usable area of each screen, read from Qt anew at every call.
 */
#include "platform/desktop_window.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace velmina {

namespace {

class ScreenList final : public DisplayList {
public:
    std::optional<QList<QRectF>> visibleAreas() const override
    {
        // Without a GUI application there are no screens to ask for; the absent answer keeps that
        // apart from an empty list.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return std::nullopt;
        QList<QRectF> areas;
        for (const QScreen *screen : QGuiApplication::screens())
            areas.append(QRectF(screen->availableGeometry()));
        return areas;
    }
};

} // namespace

std::unique_ptr<DisplayList> createSystemDisplayList() { return std::make_unique<ScreenList>(); }

} // namespace velmina
