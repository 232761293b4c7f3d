#pragma once

// "Отправить геолокацию": the page that sends the device's current position.
// There is no map to pick a point on: the page finds the position once,
// shows its coordinates and accuracy with a link that opens the place on a
// web map, and returns the location map ("lat", "lng", "address") when the
// user sends it. `LocationPickerState` holds the rules; the page shows it.

#include "platform/position_source.h"
#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace velmina {

class UrlLauncher;
class VelminaFilledButton;

// "55.75580, 37.61730": both with exactly five decimals.
QString locationCoordinatesText(double latitude, double longitude);
// "Точность около 15 м".
QString locationAccuracyText(double metres);
// The web map's search for the coordinates, each in its shortest form that
// reads back the same.
QUrl locationMapUrl(double latitude, double longitude);

class LocationPickerState : public QObject {
    Q_OBJECT
public:
    // `windowsAllows`: whether the system's privacy settings let the app
    // use the location; `deniedText` what is shown when they do not.
    LocationPickerState(PositionSource &source, std::function<QCoro::Task<bool>()> windowsAllows,
                        QString deniedText, QObject *parent = nullptr);
    ~LocationPickerState() override;

    // Runs once when the page is first shown; every change after a wait
    // lands only while this state still exists.
    QCoro::Task<> determinePosition();
    const std::optional<GeoPosition> &position() const { return m_position; }
    const QString &status() const { return m_status; }
    bool loading() const { return m_loading; }
    bool permissionDenied() const { return m_permissionDenied; }
    // The location map to send; none while no position is known.
    std::optional<Json> result() const;

Q_SIGNALS:
    void changed();

private:
    void finish(QString status, bool denied);

    PositionSource &m_source;
    std::function<QCoro::Task<bool>()> m_windowsAllows;
    QString m_deniedText;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<GeoPosition> m_position;
    QString m_status;
    bool m_loading = true;
    bool m_permissionDenied = false;
};

class LocationPickerScreen : public NavigatorPage {
    Q_OBJECT
public:
    LocationPickerScreen(std::unique_ptr<PositionSource> source, std::function<QCoro::Task<bool>()> windowsAllows,
                         UrlLauncher &launcher, std::function<void()> openSettings = {}, QWidget *parent = nullptr);
    ~LocationPickerScreen() override;
    LocationPickerState &state() { return *m_state; }
    VelminaFilledButton *sendButton() const { return m_send; }
    QPushButton *placeButton() const { return m_placeButton; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();

    std::unique_ptr<PositionSource> m_source;
    std::unique_ptr<LocationPickerState> m_state;
    UrlLauncher &m_launcher;
    bool m_started = false;
    QWidget *m_place = nullptr;
    QLabel *m_placeTitle = nullptr;
    QLabel *m_placeLine = nullptr;
    QPushButton *m_placeButton = nullptr;
    QWidget *m_loadingCover = nullptr;
    QWidget *m_permissionPanel = nullptr;
    std::function<void()> m_openSettings;
    QLabel *m_status = nullptr;
    VelminaFilledButton *m_send = nullptr;
};

} // namespace velmina
