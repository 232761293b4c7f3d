#pragma once

// Opening a round video message or a video reaction from the address its
// message gives: a "data:" URL written to a file of ours, a "file://" URL
// of this app's own media copies, or a server address played from the
// playback cache. The platform player only ever opens local files, so a
// server video is fetched into the cache before it plays.

#include "platform/video_player.h"
#include "utils/clock.h"

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct P2pVideoResult {
    std::unique_ptr<VideoPlayer> player;
    // The file written for a "data:" URL; deleted with the player.
    std::optional<QString> tempPath;
};

struct P2pVideoSources {
    Clock &clock;
    // The app's temp folder; "data:" files go here, each under a new name.
    QString tempDir;
    std::function<std::unique_ptr<VideoPlayer>()> makePlayer;
    // The playback cache's file of a server address (fetched when asked).
    std::function<QCoro::Task<std::optional<QString>>(QString url, bool download)> cacheFile = {};
    // Whether a "file://" path is one of this app's own media copies.
    std::function<bool(const QString &path)> isOwnFile = {};
};

// Tries up to `attempts` times (at least once), 700 ms apart; none when all
// fail, and then no file of its own is left behind.
QCoro::Task<std::optional<P2pVideoResult>> loadP2pVideo(P2pVideoSources sources, QString url, int attempts,
                                                        bool muted = false);

// Opens the file in the player within `limit`: true once its length is known.
QCoro::Task<bool> openVideoWithin(Clock &clock, VideoPlayer &player, QString path, Duration limit);

// Deletes a file of ours quietly (a player's temporary copy).
void deleteP2pTempFile(const std::optional<QString> &path);

} // namespace velmina
