#pragma once

// "Оформление": the way to the full appearance settings, the night theme
// switch and the call devices (microphone and speaker), and the return of
// every appearance setting to its default. It keeps nothing of its own:
// each value is the state's and each change goes through it.

#include "platform/audio_device_lister.h"
#include "ui/layout/navigator.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace velmina {

class AppState;

struct AudioChoice {
    QString id; // "default" for the built-in device
    QString label;
};
// "Встроенный" first, then the devices in their order without an empty or
// "default" id, a blank label shown as `blankLabel`.
std::vector<AudioChoice> audioChoices(const std::vector<AudioDeviceEntry> &devices, const QString &blankLabel);
// The theme key as the page names it (an unknown key as itself).
QString themeLabelFor(const QString &key);

class ChatSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    // Builds the full appearance settings page that "Оформление чатов" opens.
    using PageBuilder = std::function<QWidget *()>;
    // The system's devices when no lister is given; a stand-in page when no
    // builder is.
    explicit ChatSettingsScreen(AppState &state, AudioDeviceLister *devices = nullptr, PageBuilder appearancePage = {},
                                QWidget *parent = nullptr);
    ~ChatSettingsScreen() override;

    // A card above the page's rows (the winter look's, which lives above
    // this layer); `onShow` runs whenever the page shows.
    void setHeading(QWidget *card, std::function<void()> onShow);
    QWidget *heading() const { return m_heading; }

    bool isSaving() const { return m_saving; }
    bool isLoadingDevices() const { return m_loadingDevices; }
    QWidget *part(const QString &name) const;

    QCoro::Task<> chooseMicrophone();
    QCoro::Task<> chooseSpeaker();
    QCoro::Task<> setNightTheme(bool on);
    QCoro::Task<> resetToDefaults();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> chooseDevice(bool microphone);
    void rebuild();
    QString signature() const;
    void snack(const QString &text);

    AppState &m_state;
    std::unique_ptr<AudioDeviceLister> m_ownDevices;
    AudioDeviceLister *m_devices;
    PageBuilder m_appearancePage;
    bool m_saving = false;
    bool m_loadingDevices = false;
    QString m_shown;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_headingColumn = nullptr;
    QWidget *m_heading = nullptr;
    std::function<void()> m_onShow;
    QWidget *m_menu = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The sheet of one device list; it closes with the chosen entry's index.
class AudioDeviceSheet : public QWidget {
    Q_OBJECT
public:
    AudioDeviceSheet(const QString &title, bool microphone, const std::vector<AudioChoice> &choices, const QString &selectedId,
                     QWidget *parent = nullptr);
};

} // namespace velmina
