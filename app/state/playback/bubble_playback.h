#pragma once

// The app-wide player as the bubbles' players see it. A tap on a note that
// is in the open chat's queue plays the queue's own item (it knows whether
// the file is this client's own); any other note plays as the bubble names
// it, as a file from the wire.

#include "services/voice_playback.h"

#include <QtCore/QPointer>
#include <optional>

namespace velmina {

class VoicePlaybackController;

class ControllerBubblePlayback final : public VoicePlayback {
    Q_OBJECT
public:
    explicit ControllerBubblePlayback(VoicePlaybackController &controller, QObject *parent = nullptr);

    VoiceItemState itemState(const QString &id) const override;
    int speedIndex() const override;
    QCoro::Task<std::optional<QString>> playItem(BubbleVoiceItem item) override;
    void seek(qint64 ms) override;
    void cycleSpeed() override;

private:
    void onChanged();

    QPointer<VoicePlaybackController> m_controller;
    std::optional<QString> m_shownId;
    int m_shownSpeed = 0;
};

} // namespace velmina
