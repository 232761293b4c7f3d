#pragma once

// A tab's pull at the top of its list (a drag on the header or a trackpad
// pan past the list's top) and the spinner that turns just under the
// header, over the list, while the reload runs; a pull meanwhile asks
// nothing more. It watches the header, the list and the tab itself.

#include <QtCore/QObject>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace velmina {

class ListPullToRefresh;

class TabPullRefresh : public QObject {
public:
    TabPullRefresh(QWidget &tab, QScrollArea &list, QWidget &header, const QString &spinnerName,
                   std::function<QCoro::Task<>()> reload);
    ~TabPullRefresh() override;

    bool refreshing() const { return m_refreshing; }
    // The pulls that asked for a reload.
    int pulls() const { return m_pulls; }
    QWidget *indicator() const { return m_indicator; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void setRefreshing(bool refreshing);
    void place();

    QWidget &m_tab;
    QWidget &m_header;
    std::function<QCoro::Task<>()> m_reload;
    std::unique_ptr<ListPullToRefresh> m_pull;
    QWidget *m_indicator = nullptr;
    bool m_refreshing = false;
    int m_pulls = 0;
};

} // namespace velmina
