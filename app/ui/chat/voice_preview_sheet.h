#pragma once

// The sheet a voice note waits in before it goes, when the account asks to
// hear it first: its title, length and note, and "Отменить" or "Отправить".

#include "ui/chat/chat_page_recording.h"

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmina {

class AudioPlayer;
class LocalVoicePreview;

// What the sheet plays the recording with; without a player it shows no
// preview of the file.
struct VoicePreviewAudio {
    std::function<std::unique_ptr<AudioPlayer>()> makePlayer = {};
    // Waited for before each play (the shared voice player stops there).
    std::function<QCoro::Task<>()> beforePlay = {};
};

class VoicePreviewSheet : public QWidget {
    Q_OBJECT
public:
    explicit VoicePreviewSheet(const VoicePreviewRequest &request, VoicePreviewAudio audio = {},
                               QWidget *parent = nullptr);

    LocalVoicePreview *preview() const { return m_preview; }

private:
    LocalVoicePreview *m_preview = nullptr;
};

// True only for "Отправить"; any other way of closing it is false.
QCoro::Task<bool> showVoicePreviewSheet(const QWidget *context, VoicePreviewRequest request, VoicePreviewAudio audio = {});

} // namespace velmina
