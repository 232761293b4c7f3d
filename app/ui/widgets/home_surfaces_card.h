#pragma once

// The notification settings' card about home-screen chat surfaces. It asks
// the window's `HomeSurfaces` when it is shown and again each time the app
// comes back, and keeps the last answers. Where the platform does not
// support the surfaces (always on Windows) it shows nothing and takes no
// room.

#include "services/home_surfaces.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

namespace velmina {

class HomeSurfacesCard : public QWidget {
    Q_OBJECT
public:
    explicit HomeSurfacesCard(QWidget *parent = nullptr);
    ~HomeSurfacesCard() override;

    // The window's service, attached to its root view.
    static HomeSurfaces *surfacesOf(const QWidget *widget);

    // The last answers, once both arrived.
    const std::optional<HomeSurfaces::Status> &status() const { return m_status; }
    const std::optional<bool> &wanted() const { return m_wanted; }
    int loads() const { return m_loads; }

    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> load();

    QPointer<HomeSurfaces> m_surfaces;
    QMetaObject::Connection m_resumed;
    std::optional<HomeSurfaces::Status> m_status;
    std::optional<bool> m_wanted;
    int m_loads = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
