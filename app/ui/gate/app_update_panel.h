#pragma once

#include "services/app_update_service.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

namespace velmina {

class UrlLauncher;

// The full-window offer: a centred card with the published release, a
// button to the official download page and a way to close the offer.
class AppUpdatePanel : public QWidget {
    Q_OBJECT
public:
    AppUpdatePanel(const AppUpdateInfo &info, std::function<void()> onUpdate, std::function<void()> onClose,
                   QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Checks once, after it is first shown, and covers the window with the
// offer when one is due; takes no space otherwise.
class AppUpdateOverlay : public QWidget {
    Q_OBJECT
public:
    AppUpdateOverlay(AppUpdateService &service, UrlLauncher &launcher, QWidget *parent);

    bool isOffering() const { return m_info.has_value(); }
    AppUpdatePanel *panel() const { return m_panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> check();
    void offer(const AppUpdateInfo &info);
    void close();
    void fitParent();

    AppUpdateService &m_service;
    UrlLauncher &m_launcher;
    bool m_scheduled = false;
    bool m_checking = false;
    std::optional<AppUpdateInfo> m_info;
    QPointer<AppUpdatePanel> m_panel;
};

} // namespace velmina
