#pragma once

// The stage of the broadcast screen: a grid of video tiles while the
// broadcast carries video and there are feeds, else one centred card of the
// host; each framed by a pulsing border while that person speaks. The stage
// rebuilds on its own narrow snapshot (who speaks and the feeds), so a
// change of who speaks rebuilds nothing else of the screen.

#include "models/channel_broadcast.h"
#include "services/peer_connection.h"
#include "utils/clock.h"

#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace velmina {

class AppState;
class ChannelBroadcastService;
class PerformanceSettings;
class PictureSource;

// One video the stage shows: whose it is (a user id, or the remote socket's
// id when no user is known for it), the renderer that holds its frames, the
// stream the renderer shows and whether it is the own preview.
struct BroadcastStageFeed {
    QString id;
    VideoRenderer *renderer = nullptr;
    MediaStreamPtr stream;
    bool local = false;
    friend bool operator==(const BroadcastStageFeed &, const BroadcastStageFeed &) = default;
};

// What the stage rebuilds on: the speaking user ids and the feeds in the
// media's order.
struct BroadcastStageSnapshot {
    QSet<QString> speaking;
    std::vector<BroadcastStageFeed> feeds;
    friend bool operator==(const BroadcastStageSnapshot &, const BroadcastStageSnapshot &) = default;
};
using BroadcastStageSnapshotSource = std::function<BroadcastStageSnapshot()>;

// The service's speaking set and video feeds.
BroadcastStageSnapshot broadcastStageUiSnapshot(const ChannelBroadcastService &service);

// The grid's columns and tile size for a number of feeds in a stage of that
// width: at 600 px and wider as many columns of at most 420 px as fit, 16:9;
// narrower one column of 0.72 (width to height) for a single feed, else two
// of 0.78. 8 px between tiles and around the grid.
struct BroadcastStageGrid {
    int columns = 1;
    QSizeF tile;
};
BroadcastStageGrid broadcastStageGrid(int feeds, double width);

// Who a feed or the host card shows: the host for the host's id, else the
// speaker with that id, else the known viewer, else "Участник".
ChannelBroadcastUser broadcastStageParticipant(const ChannelBroadcast &broadcast,
                                               const std::vector<ChannelBroadcastUser> &viewers, const QString &id);

// The look of the speaking frame for the pulse value v (0..1).
struct SpeakingFrameLook {
    double intensity = 0;
    double padding = 0;
    double borderWidth = 0;
    bool glow = false;
    double glowOpacity = 0;
    double glowBlur = 0;
};
SpeakingFrameLook speakingFrameLook(bool speaking, double v, bool fullEffects);
// Whether the frame pulses (else it holds v at 1 while speaking, 0 when not).
bool speakingFramePulses(bool speaking, bool animationsDisabled, bool effectsAllowed);

class BroadcastStage : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kPulseHalf = std::chrono::milliseconds(1100);
    static constexpr Duration kLookChange = std::chrono::milliseconds(160);

    // Without a picture source the avatars load through the state's images.
    BroadcastStage(AppState &state, ChannelBroadcastService &service, Clock &clock, PerformanceSettings *performance,
                   PictureSource *pictures = nullptr, QWidget *parent = nullptr);
    ~BroadcastStage() override;

    // Where the speaking set and the feeds come from; the service's by
    // default (tests give a test renderer's).
    void setSnapshotSource(BroadcastStageSnapshotSource source);
    // Reads the snapshot again and rebuilds when it, the broadcast's host,
    // speakers or mode, or the viewers it names changed.
    void refresh();

    const BroadcastStageSnapshot &snapshot() const { return m_snapshot; }
    bool showsGrid() const { return m_grid; }
    // The tiles or the host card, in order: each carries its label as its
    // accessible name.
    QList<QWidget *> entries() const;
    // Whether the entry's video is drawn mirrored.
    bool entryMirrored(int index) const;
    // Whether the entry's frame pulses now, and its look now.
    bool entryPulsing(int index) const;
    SpeakingFrameLook entryLook(int index) const;
    // The stage's builds so far (a snapshot left as it was builds nothing).
    int builds() const { return m_builds; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void updateSpeaking();
    void layoutEntries();

    AppState &m_state;
    ChannelBroadcastService &m_service;
    Clock &m_clock;
    PerformanceSettings *m_performance;
    PictureSource *m_pictures = nullptr;
    BroadcastStageSnapshotSource m_source;
    BroadcastStageSnapshot m_snapshot;
    std::optional<ChannelBroadcast> m_broadcast;
    std::vector<ChannelBroadcastUser> m_viewers;
    bool m_built = false;
    bool m_grid = false;
    int m_builds = 0;
    QWidget *m_gridArea = nullptr;
    QList<QWidget *> m_entries;
    // Per entry: whose it is and the name its label begins with.
    QStringList m_entryIds;
    QStringList m_entryNames;
};

} // namespace velmina
