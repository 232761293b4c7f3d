/*
 * Joins a pull gesture to an asynchronous reload and shows a spinner while that runs. Events of
 * the header and of the list's viewport go to the pull helper, whose callback is start(); the
 * tab's own resizes only move the spinner. One flag ties it together: it drops pulls made during a
 * reload and is cleared when the reload ends.
 */
#include "ui/widgets/tab_pull_refresh.h"

#include "ui/widgets/list_pull.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

namespace velmina {

TabPullRefresh::TabPullRefresh(QWidget &tab, QScrollArea &list, QWidget &header, const QString &spinnerName,
                               std::function<QCoro::Task<>()> reload)
    : QObject(&tab)
    , m_tab(tab)
    , m_header(header)
    , m_reload(std::move(reload))
    , m_pull(std::make_unique<ListPullToRefresh>(list, header, [this] { start(); }))
{
    header.installEventFilter(this);
    list.viewport()->installEventFilter(this);
    tab.installEventFilter(this);
    m_indicator = new VelminaSpinner(28, 2.5, &tab);
    m_indicator->setObjectName(spinnerName);
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->hide();
}

TabPullRefresh::~TabPullRefresh() = default;

bool TabPullRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_tab) {
        if (event->type() == QEvent::Resize)
            place();
        // The tab's events are only looked at and go on to the tab.
        return false;
    }
    return m_pull->filter(watched, event);
}

void TabPullRefresh::start()
{
    if (m_refreshing)
        return;
    ++m_pulls;
    setRefreshing(true);
    // The tab may go while the reload runs, hence the QPointer, tested after the wait. Both values
    // are parameters, so the coroutine's frame keeps them alive.
    spawnDetached([](QPointer<TabPullRefresh> self, QCoro::Task<> reload) -> QCoro::Task<> {
        co_await std::move(reload);
        if (self)
            self->setRefreshing(false);
    }(QPointer<TabPullRefresh>(this), m_reload()));
}

void TabPullRefresh::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_indicator->setVisible(refreshing);
    // Placed again on each change, as the header's height may differ from the last resize.
    place();
}

void TabPullRefresh::place()
{
    const QSize size = m_indicator->sizeHint();
    m_indicator->setGeometry((m_tab.width() - size.width()) / 2, m_header.height() + 16, size.width(), size.height());
    m_indicator->raise();
}

} // namespace velmina
