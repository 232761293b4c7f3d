#pragma once

// The view layer of one-to-one calls, over every page of the window: the
// incoming view while the call rings here, the active view while it is
// placed, connects, runs, reconnects or ends, the bubble while it is
// minimised; nothing (and no input taken) while there is no call. Each view
// is made afresh for each kind and call session, so a new call never finds
// an old one's reply text, hidden controls or dragged preview.
//
// The overlay also keeps the screen controls in line with the call (keep
// the screen on during a video call, the proximity sensor during an audio
// call) over the host channel "velmina/calls", which no desktop host
// answers: the sends are not awaited and their failures are nobody's.

#include "state/calls/call_phase.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

namespace channel {
class BinaryMessenger;
class MethodChannel;
} // namespace channel

class AppState;
class PerformanceSettings;
class PictureSource;
class VideoRenderer;

// The two renderers of the call's video (the own camera, the other party).
struct CallVideoRenderers {
    VideoRenderer *local = nullptr;
    VideoRenderer *remote = nullptr;
};

// What every call view is handed.
struct CallViewContext {
    AppState &state;
    Clock &clock;
    PerformanceSettings *performance = nullptr;
    std::function<CallVideoRenderers()> renderers;
    PictureSource *pictures = nullptr;
};

// The 24 values the call views rebuild on, in order: the session, phase,
// minimised mark, peer id, name and avatar, the busy and locked marks, the
// hang-up's availability, whether connected, the status text, the video
// wish, the two renderers with their streams, the media flags, and the
// quality with its round trip. The running time and the audio level are
// not in it: their own small widgets follow them.
using CallUiSnapshot = std::vector<QVariant>;
CallUiSnapshot callUiSnapshot(AppState &state, const CallVideoRenderers &renderers);

// The overlay's own selection: six values; it acts only when they change.
struct CallOverlaySelection {
    bool hasExternalAudioDevice = false;
    bool minimized = false;
    CallPhase phase = CallPhase::idle;
    std::optional<QString> sessionId;
    bool speakerphoneOn = false;
    bool wantsVideo = false;
    friend bool operator==(const CallOverlaySelection &, const CallOverlaySelection &) = default;
};
CallOverlaySelection callOverlaySelection(const AppState &state);

enum class CallViewKind { none, incoming, active, minimized };
struct CallViewChoice {
    CallViewKind kind = CallViewKind::none;
    // "idle", or "inc-", "act-", "min-" and the session id ("none" without one).
    QString key;
};
CallViewChoice chooseCallView(const CallOverlaySelection &selection);

// The screen controls the selection wants.
struct CallScreenControls {
    bool proximityMonitoring = false;
    bool keepScreenOn = false;
    friend bool operator==(const CallScreenControls &, const CallScreenControls &) = default;
};
CallScreenControls wantedScreenControls(const CallOverlaySelection &selection);

class CallOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "velmina/calls";
    static constexpr Duration kFade = std::chrono::milliseconds(260);

    struct Deps {
        AppState &state;
        Clock &clock;
        PerformanceSettings *performance = nullptr;
        // The host's messenger; without one the screen controls go nowhere.
        channel::BinaryMessenger *messenger = nullptr;
        // The call's renderers; the state's own call media when absent.
        std::function<CallVideoRenderers()> renderers = {};
    };

    // Covers the parent and follows its size.
    CallOverlay(Deps deps, QWidget *parent);
    ~CallOverlay() override;

    // The view shown now (none while idle) and its key.
    QWidget *view() const { return m_view; }
    CallViewKind kind() const { return m_choice.kind; }
    const QString &key() const { return m_choice.key; }
    const CallScreenControls &screenControls() const { return m_controls; }
    // How often the overlay chose its view again (each change of selection).
    int rebuilds() const { return m_rebuilds; }
    // Whether a press at this point of the overlay would reach the page
    // below (the overlay takes nothing there).
    bool passesThrough(QPoint point) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void applyScreenControls(const CallScreenControls &wanted);
    void send(const char *method, bool enabled);
    void placeView();
    void updateMask();

    Deps m_deps;
    std::unique_ptr<channel::MethodChannel> m_channel;
    CallViewContext m_context;
    PictureSource *m_pictures = nullptr;
    std::optional<CallOverlaySelection> m_selection;
    CallViewChoice m_choice;
    CallScreenControls m_controls;
    QPointer<QWidget> m_view;
    int m_rebuilds = 0;
};

} // namespace velmina
