/*
 * Counts a page in the nearest winter scope while its ticker mode is on. Changes are gathered for
 * one turn of the event loop and then settled against the current state.
 */
#include "ui/winter/winter_indoor.h"

#include "ui/layout/ticker_mode.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

namespace velmina {

WinterIndoor::WinterIndoor(QWidget *page)
    : QObject(page)
    , m_page(page)
    , m_ticker(new TickerMode(page))
{
    // The count changes after the frame, so that swapping one page for
    // another does not flash the snow in between.
    connect(m_ticker, &TickerMode::changed, this, [this] {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            settle();
        });
    });
    if (m_ticker->enabled())
        settle();
}

WinterIndoor::~WinterIndoor()
{
    // The scope is the timer's context, so if it is destroyed first the call is dropped with it.
    if (WinterThemeScope *scope = m_countedIn.data())
        QTimer::singleShot(0, scope, [scope] { scope->addRoom(-1); });
}

bool WinterIndoor::counted() const { return m_countedIn != nullptr; }

void WinterIndoor::settle()
{
    const bool on = TickerMode::enabledFor(m_page);
    // A page switched off and on again within one turn ends where it began, and the count is left
    // alone.
    if (on == counted())
        return;
    if (on) {
        m_countedIn = WinterThemeScope::nearest(m_page);
        if (m_countedIn)
            m_countedIn->addRoom(1);
    } else {
        // Off differs from counted() here, so m_countedIn is not null.
        m_countedIn->addRoom(-1);
        m_countedIn = nullptr;
    }
}

} // namespace velmina
