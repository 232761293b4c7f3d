#pragma once

// The last entry of the notification settings: the incoming-call
// notification settings of the notification service. This desktop's
// service has none, so the tile takes no room; it still asks the service
// when it is made and each time the app is resumed, as the settings may
// come and go with the system.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

namespace velmina {

class AppLifecycle;
class NotificationService;

class IncomingCallSettingsTile : public QWidget {
    Q_OBJECT
public:
    // Without a service or a lifecycle given, the ones attached to the
    // window's root view are found once the tile is shown.
    explicit IncomingCallSettingsTile(NotificationService *service = nullptr, AppLifecycle *lifecycle = nullptr,
                                      QWidget *parent = nullptr);
    ~IncomingCallSettingsTile() override;

    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
    int asks() const { return m_asks; }
    const std::optional<QHash<QString, bool>> &settings() const { return m_settings; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow(AppLifecycle *lifecycle);
    void ask();

    QPointer<NotificationService> m_service;
    QPointer<AppLifecycle> m_lifecycle;
    std::optional<QHash<QString, bool>> m_settings;
    int m_asks = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
