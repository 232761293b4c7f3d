#include "ui/widgets/home_surfaces_card.h"

#include "theme/attached.h"
#include "utils/async.h"

namespace velmina {

HomeSurfacesCard::HomeSurfacesCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HomeSurfacesCard"));
    // Nothing of it is drawn here: the surfaces are never supported on this
    // platform, so it keeps no room in the settings list.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(0, 0);
}

HomeSurfacesCard::~HomeSurfacesCard()
{
    *m_alive = false;
}

HomeSurfaces *HomeSurfacesCard::surfacesOf(const QWidget *widget)
{
    return nearestAttached<HomeSurfaces>(widget);
}

void HomeSurfacesCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_surfaces)
        return;
    m_surfaces = surfacesOf(this);
    if (!m_surfaces)
        return;
    m_resumed = connect(m_surfaces, &HomeSurfaces::resumed, this, [this] { spawnDetached(load()); });
    spawnDetached(load());
}

void HomeSurfacesCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    disconnect(m_resumed);
    m_surfaces = nullptr;
}

QCoro::Task<> HomeSurfacesCard::load()
{
    const std::weak_ptr<bool> alive = m_alive;
    const QPointer<HomeSurfaces> surfaces = m_surfaces;
    if (!surfaces)
        co_return;
    const HomeSurfaces::Status status = co_await surfaces->status();
    if (alive.expired() || !surfaces)
        co_return;
    const bool wanted = co_await surfaces->wanted();
    // Answers for a card no longer shown (or shown under another window's
    // service) are dropped.
    if (alive.expired() || !isVisible() || m_surfaces != surfaces)
        co_return;
    m_status = status;
    m_wanted = wanted;
    ++m_loads;
    update();
}

} // namespace velmina
