#pragma once

// The signed-in user's shared statuses: the active one with its pending
// change, the proposals received and those sent, and every decision on
// them. Reloads whenever the server tells of a change.

#include "ui/layout/navigator.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace velmina {

class AppState;
struct DuoStatusOverview;

class DuoStatusScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit DuoStatusScreen(AppState &state, QWidget *parent = nullptr);
    ~DuoStatusScreen() override;

    bool busy() const { return m_busy; }
    int loads() const { return m_loads; }

private:
    void followState();
    void rebuild();
    QCoro::Task<> load();
    // Runs one decision: busy meanwhile, the success text as a snack, then a reload.
    QCoro::Task<> act(QString success, std::function<QCoro::Task<>()> operation);
    QCoro::Task<> change();
    QCoro::Task<> end();
    void snack(const QString &text);

    AppState &m_state;
    std::unique_ptr<DuoStatusOverview> m_overview;
    std::optional<QString> m_error;
    bool m_busy = false;
    qint64 m_seenVersion = -1;
    bool m_reloadQueued = false;
    quint64 m_loadSerial = 0;
    int m_loads = 0;
    QVBoxLayout *m_sections = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
