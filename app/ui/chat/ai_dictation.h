#pragma once

// Dictation into the assistant chat's composer. The system offers no speech
// recogniser to a Qt desktop app, so the recogniser is a port: the stand-in
// below stops with no text, and the finishing is written for one that does
// deliver text (it then puts the text into the composer).

#include "utils/clock.h"

#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

enum class AiDictationPhase;

struct AiDictationSession {
    AiDictationPhase phase;
    QString committedText;
    QString partialText;

    static AiDictationSession idle();
    // The composer shows recognizing and typing as busy.
    bool busy() const;
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    // Stops listening; the text recognised, none when there was none.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

// The recogniser this system has: none, so it never hears a word.
class SilentSpeechRecognizer final : public SpeechRecognizer {
public:
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
};

// The finishing of a dictation, as the chat page runs it when the send
// button of a running recording is pressed in the assistant chat.
class AiDictationFinisher {
public:
    static constexpr Duration kStopWait = std::chrono::milliseconds(900);

    struct Hooks {
        std::function<bool()> isRecording;
        // Ends the capture (the tick, the activity, the recording flags).
        std::function<void()> stopCapture;
        // The page still shows the chat.
        std::function<bool()> shown;
        // Puts a recognised text into the composer.
        std::function<void(const QString &)> insertText;
        std::function<void(const QString &)> notice;
    };

    AiDictationFinisher(Clock &clock, SpeechRecognizer &recognizer, Hooks hooks);

    QCoro::Task<> finish();
    bool finishing() const { return m_finishing; }
    const AiDictationSession &session() const { return m_session; }

private:
    Clock &m_clock;
    SpeechRecognizer &m_recognizer;
    Hooks m_hooks;
    AiDictationSession m_session;
    bool m_finishing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~AiDictationFinisher() { *m_alive = false; }
};

} // namespace velmina
