/*
 * Ends a dictation and hands its text to the input through hooks. finish() stops the capture, asks
 * the recogniser in a detached task and polls a shared slot for the answer. Text makes the session
 * ready and is inserted; otherwise the session goes idle with a notice.
 */
#include "ui/chat/ai_dictation.h"

#include "l10n/tr.h"
#include "ui/composer/smart_message_input.h"
#include "utils/async.h"

namespace velmina {

AiDictationSession AiDictationSession::idle() { return {AiDictationPhase::idle, {}, {}}; }

// A ready session isn't busy: its text has already arrived.
bool AiDictationSession::busy() const
{
    return phase == AiDictationPhase::recognizing || phase == AiDictationPhase::typing;
}

AiDictationFinisher::AiDictationFinisher(Clock &clock, SpeechRecognizer &recognizer, Hooks hooks)
    : m_clock(clock), m_recognizer(recognizer), m_hooks(std::move(hooks)), m_session(AiDictationSession::idle())
{
}

QCoro::Task<> AiDictationFinisher::finish()
{
    if (!m_hooks.isRecording || !m_hooks.isRecording())
        co_return;
    // A second press while the recogniser is asked only ends the capture.
    if (m_finishing) {
        m_hooks.stopCapture();
        co_return;
    }
    m_finishing = true;
    // The owner may be destroyed during a sleep, so this is checked after each one before any
    // member is touched.
    const std::weak_ptr<bool> alive = m_alive;
    m_hooks.stopCapture();
    // The recogniser gets at most 900 ms; a late or failed stop is no text.
    auto heard = std::make_shared<std::optional<std::optional<QString>>>();
    auto waiting = std::make_shared<bool>(true);
    // The task shares the slot, so an answer after the deadline still has somewhere to land. A
    // failure fills it with an empty inner value, which ends the wait early.
    spawnDetached([](SpeechRecognizer &recognizer, auto into) -> QCoro::Task<> {
        try {
            *into = co_await recognizer.stop();
        } catch (...) {
            *into = std::optional<QString>();
        }
    }(m_recognizer, heard));
    const Duration step = std::chrono::milliseconds(50);
    // An answer after 120 ms is noticed at 150, on the third step.
    for (Duration waited{}; !*heard && waited < kStopWait; waited += step) {
        try {
            co_await m_clock.sleep(step);
        } catch (const WaitCancelled &) {
            co_return;
        }
        if (alive.expired())
            co_return;
    }
    if (alive.expired())
        co_return;
    const QString text = *heard && **heard ? (**heard)->trimmed() : QString();
    // If the view is no longer shown, the text is dropped without a notice.
    if (!m_hooks.shown()) {
        m_finishing = false;
        co_return;
    }
    if (!text.isEmpty()) {
        m_session = {AiDictationPhase::ready, text, {}};
        m_hooks.insertText(text);
    } else {
        // Nothing heard: what the user typed stays where it is.
        m_session = AiDictationSession::idle();
        m_hooks.notice(l10n::tr(QStringLiteral("Не удалось распознать русскую речь")));
    }
    m_finishing = false;
}

} // namespace velmina
