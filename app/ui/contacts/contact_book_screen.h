#pragma once

// "Телефонная книга": the phone book another device imported for this
// account, whether the import is on, and switching it off with deleting
// the book. Opening it starts a sync; it redraws whenever the sync says.

#include "ui/layout/navigator.h"

#include <QtWidgets/QAbstractButton>

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace velmina {

class AppState;
class ThinProgressBar;

class ContactBookScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit ContactBookScreen(AppState &state, QWidget *parent = nullptr);
    ~ContactBookScreen() override;

    bool busy() const { return m_busy; }
    // The error line shown now, empty when none.
    QString errorText() const;
    QString statusText() const;
    QStringList entryTitles() const;
    QAbstractButton *enableButton() const { return m_enable; }
    QAbstractButton *refreshButton() const { return m_refresh; }
    QAbstractButton *disableButton() const { return m_disable; }

private:
    void apply();
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);
    QCoro::Task<> enable();
    QCoro::Task<> disable();

    AppState &m_state;
    bool m_busy = false;
    std::optional<QString> m_error;
    ThinProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_unavailable = nullptr;
    QAbstractButton *m_enable = nullptr;
    QAbstractButton *m_refresh = nullptr;
    QAbstractButton *m_disable = nullptr;
    QLabel *m_errorLine = nullptr;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_entries = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
