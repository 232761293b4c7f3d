#pragma once

// The app-wide voice and audio player as the screens that show its current
// item see it: what plays, where it stands and the few controls a strip
// offers. The player itself implements this; a screen never owns one.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class VoicePlaybackStrip : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasCurrentItem() const = 0;
    // The full player sheet is open: strips of the current item stand back.
    virtual bool fullPlayerOpen() const = 0;
    virtual bool isPlaying() const = 0;
    virtual QString currentTitle() const = 0;
    virtual qint64 positionMs() const = 0;
    // 0 while it is not known yet.
    virtual qint64 durationMs() const = 0;
    // 0..4 for 1×, 1.25×, 1.5×, 1.75× and 2×.
    virtual int speedIndex() const = 0;

    // An error text when it could not play.
    virtual QCoro::Task<std::optional<QString>> togglePlayPause() = 0;
    virtual void cycleSpeed() = 0;
    virtual void stopAndClear() = 0;
    virtual void openFullPlayer() = 0;

Q_SIGNALS:
    // Anything above changed (position ticks too).
    void changed();
};

} // namespace velmina

namespace velmina {

// What a bubble's player hands the app-wide player to play.
struct BubbleVoiceItem {
    QString id;            // the message's id
    QString source;        // the media address as the bubble names it
    QString durationLabel; // "m:ss" as the message gave it, may be empty
    QString title;
    QString artist;        // audio files only
    std::vector<double> wave;
    bool voice = true; // a voice note, else music
};

// How one item stands in the app-wide player.
struct VoiceItemState {
    bool current = false;
    bool playing = false;
    bool paused = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0; // 0 while unknown
};

// The app-wide voice and audio player as the bubbles' players see it: they
// hold no player of their own, so a note keeps playing while the chat
// scrolls and only one item plays at a time.
class VoicePlayback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual VoiceItemState itemState(const QString &id) const = 0;
    // 0..4 for 1×, 1.25×, 1.5×, 1.75× and 2×, the same for every item.
    virtual int speedIndex() const = 0;
    // Pauses the item when it plays, resumes it when paused, starts it
    // otherwise; an error text when it could not (during a call, say).
    // An item without id or source is ignored.
    virtual QCoro::Task<std::optional<QString>> playItem(BubbleVoiceItem item) = 0;
    // Moves the current item to `ms`.
    virtual void seek(qint64 ms) = 0;
    virtual void cycleSpeed() = 0;

Q_SIGNALS:
    // The item's state changed (position ticks too); only its row redraws.
    void itemChanged(const QString &id);
    void speedChanged();
};

// Until the app-wide player lands: every request is noted in the log and
// nothing ever plays.
class StandInVoicePlayback final : public VoicePlayback {
    Q_OBJECT
public:
    using VoicePlayback::VoicePlayback;
    VoiceItemState itemState(const QString &id) const override;
    int speedIndex() const override { return 0; }
    QCoro::Task<std::optional<QString>> playItem(BubbleVoiceItem item) override;
    void seek(qint64 ms) override;
    void cycleSpeed() override;
};

} // namespace velmina
