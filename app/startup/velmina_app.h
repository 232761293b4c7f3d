#pragma once

#include "ui/gate/auth_gate.h"
#include "theme/media_settings.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

namespace velmina {

class ChatPageFactory;

class GlassLookSettings;

class AppLifecycle;
class AppLockGate;
class LocalAuthentication;
class SecurityService;
class QtAppLifecycle;
class AppState;
class AppUpdateOverlay;
class CallOverlay;
class AppUpdateService;
class ChatOpenRequests;
class DesktopCommands;
class LocalChatOptions;
class NativeAudio;
class RecordingDevices;
class CallAudioOwnership;
class MediaSessionService;
class SoundService;
class VoicePlaybackController;
namespace channel {
class BinaryMessenger;
}
class Navigator;
class OverlayHost;
class PerformanceSettings;
class ThemeController;
class UrlLauncher;
class WinterClock;
class WinterSnowfall;
class WinterBackup;
class WinterGame;
class WinterThemePreferences;
class EventLoopFrameScheduler;

// The text scale of every page: the window's text scaling times the app's
// font scale times the zoom, held within 0.7..2.4.
TextScaler rootTextScaler(double systemScale, double appFontScale, double zoom);

// The root view: the theme, the locale, the text scale, the root navigator
// with the start-up gate as its first page, and the layers above every
// page (the update offer, the battery-saving notice). Dialogs, sheets and
// snack bars are layers of this widget; nothing opens a window of its own.
class VelminaApp : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        GateSession &session;
        SignInSession &signIn;
        Clock &clock;
        // Appearance (the theme chosen, font family and scale); absent in
        // most tests.
        AppState *state = nullptr;
        PerformanceSettings *performance = nullptr;
        WindowsDesktopService *desktop = nullptr;
        NotificationService *notifications = nullptr;
        WindowsShell *shell = nullptr;
        Preferences *preferences = nullptr;
        AppUpdateService *updates = nullptr;
        UrlLauncher *launcher = nullptr;
        std::function<QString()> apiOrigin = {};
        QString versionText = {};
        // The window's text scaling (1 when the system does not say) and
        // whether the desktop asks for dark programs (the theme "system"
        // follows it); both read again when the desktop's look changes and
        // when the window comes to the front.
        std::function<double()> systemTextScale = {};
        std::function<bool()> systemDark = {};
        std::function<bool()> windowResumed = {};
        // The glass look (loaded after the first frame); with the
        // performance settings it decides the glass of every screen.
        GlassLookSettings *glassLook = nullptr;
        // The window's keys for the main shell; absent in tests.
        DesktopCommands *commands = nullptr;
        // The host's messenger (the media session's channel); absent in tests.
        channel::BinaryMessenger *messenger = nullptr;
        // The system's audio; the Qt player when absent.
        NativeAudio *audio = nullptr;
        // Whether the window is resumed, inactive or hidden; the app follows
        // its own window when absent.
        AppLifecycle *lifecycle = nullptr;
        // The app lock's service; made over the state's vault when absent.
        // Without either the app has no lock.
        SecurityService *security = nullptr;
        // The microphone and the camera; chats record nothing without them.
        RecordingDevices *recording = nullptr;
        // The address of a public document's page; the service's site when
        // unset.
        std::function<QUrl(const QString &path)> siteDocument = {};
        // The winter look's options and season; without them nothing winter
        // shows.
        WinterThemePreferences *winter = nullptr;
        // The winter games and backup hooks the winter screens use.
        WinterGame *winterGame = nullptr;
        WinterBackup *winterBackup = nullptr;
        // The families of the fonts the program carries, every text style's
        // last fallbacks (`CarriedFonts`); none where it carries none.
        QStringList fallbackFamilies = {};
    };

    explicit VelminaApp(Deps deps, QWidget *parent = nullptr);
    ~VelminaApp() override;

    // A change of language: the locale, and the gate's screen built again.
    void rebuild();

    Navigator *navigator() const { return m_navigator; }
    AuthGate *gate() const { return m_gate; }
    OverlayHost *overlays() const { return m_overlays; }
    ThemeController *theme() const { return m_theme; }
    MediaSettings *media() const { return m_media; }
    AppUpdateOverlay *updateOverlay() const { return m_updateOverlay; }
    // The one-to-one call's views over every page; none without a state.
    CallOverlay *callOverlay() const { return m_callOverlay; }
    AppLockReadiness &appLockReady() { return m_appLockReady; }
    ChatOpenRequests *chatOpenRequests() const { return m_requests; }
    // The app-wide voice and audio player, its call audio and ring tones;
    // none without a state.
    VoicePlaybackController *voicePlayback() const { return m_voicePlayback; }
    CallAudioOwnership *callAudio() const { return m_callAudio.get(); }
    SoundService *sounds() const { return m_sounds.get(); }
    AppLifecycle *lifecycle() const { return m_lifecycle; }
    SecurityService *security() const { return m_security; }
    WinterSnowfall *snowfall() const { return m_snowfall; }
    AppLockGate *lockGate() const { return m_lockGate; }
    // Keyboard shortcuts work only while this holds.
    bool shortcutsEnabled() const;

protected:
    bool event(QEvent *event) override;

private:
    void installDownloadCards(AppState &state);
    void applyAppearance();
    void applyPalette();
    void installWinter();
    void applyTextScale();
    void followSystem();
    // The one factory of the window's chat pages (the shell's and the
    // start-up pages' alike), made with the state.
    ChatPageFactory &chatPages();

    Deps m_deps;
    ChatPageFactory *m_chatPages = nullptr;
    AppLockReadiness m_appLockReady;
    MediaSettings *m_media = nullptr;
    ThemeController *m_theme = nullptr;
    OverlayHost *m_overlays = nullptr;
    Navigator *m_navigator = nullptr;
    AuthGate *m_gate = nullptr;
    AppUpdateOverlay *m_updateOverlay = nullptr;
    CallOverlay *m_callOverlay = nullptr;
    ChatOpenRequests *m_requests = nullptr;
    LocalChatOptions *m_chatOptions = nullptr;
    std::unique_ptr<NativeAudio> m_ownAudio;
    AppLifecycle *m_lifecycle = nullptr;
    QtAppLifecycle *m_ownLifecycle = nullptr;
    std::unique_ptr<LocalAuthentication> m_localAuth;
    SecurityService *m_security = nullptr;
    AppLockGate *m_lockGate = nullptr;
    std::unique_ptr<CallAudioOwnership> m_callAudio;
    std::unique_ptr<MediaSessionService> m_mediaSession;
    std::unique_ptr<SoundService> m_sounds;
    VoicePlaybackController *m_voicePlayback = nullptr;
    std::unique_ptr<EventLoopFrameScheduler> m_winterFrames;
    WinterClock *m_winterClock = nullptr;
    WinterSnowfall *m_snowfall = nullptr;
};

} // namespace velmina
