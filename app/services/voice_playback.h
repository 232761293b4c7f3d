#pragma once

// The app-wide voice and audio player as the screens that show its current
// item see it: what plays, where it stands and the few controls a strip
// offers. The player itself implements this; a screen never owns one.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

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
