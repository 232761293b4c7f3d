#pragma once

// The sheet that turns one voice message into text on this device: it asks
// the on-device service over "velmina/voice_transcription" whether its
// model is there, hands it a local copy of the message's sound, shows the
// service's progress, the cleaned text with a copy action, and keeps the
// text for the bubble. Neither desktop host implements the service, so on
// them the sheet says transcription is not available here and offers
// nothing. The message's sound is read from what the app itself keeps (see
// voiceAudioSourceOf); a copy made here lives in the app's own temp folder
// under a random name and is always removed.

#include "channel/method_channel.h"
#include "utils/cancel_token.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace velmina {

class AppState;
class VoiceTranscripts;

// What the sheet reads and asks of the app.
struct VoiceTranscriptionDeps {
    // The host's channel; none: every call fails as not implemented.
    channel::BinaryMessenger *messenger = nullptr;
    std::function<QString()> currentUserId;
    // The message's sound now (none once it is gone, expired, or timed).
    std::function<std::optional<QString>()> currentSource;
    // A copy the app keeps already (not to be deleted), none without one.
    std::function<QCoro::Task<std::optional<QString>>(QString source)> cachedCopy;
    // A fresh playback copy of the sound (deleted by the sheet).
    std::function<QCoro::Task<QString>(QString source, CancelTokenPtr cancel)> download;
    QString tempDir;
    VoiceTranscripts *transcripts = nullptr;
    QString messageId;
    QString appLanguage; // "en" starts in English, anything else in Russian
    std::function<void(QString)> snack;
    static VoiceTranscriptionDeps of(AppState &state, const QString &chatId, const QString &messageId,
                                     VoiceTranscripts *transcripts, channel::BinaryMessenger *messenger);
};

class VoiceTranscriptionSheet : public QWidget {
    Q_OBJECT
public:
    explicit VoiceTranscriptionSheet(VoiceTranscriptionDeps deps, QWidget *parent = nullptr);
    ~VoiceTranscriptionSheet() override;

    QSize sizeHint() const override;
    bool available() const { return m_available; }
    std::optional<bool> modelInstalled() const { return m_modelInstalled; }
    bool running() const { return m_requestId.has_value(); }
    std::optional<QString> transcript() const { return m_transcript; }
    std::optional<QString> error() const { return m_error; }
    QString language() const { return m_language; }
    // What the sheet shows under its chips: its texts, and its buttons by
    // their labels, for a person's clicks.
    QStringList shownTexts() const;
    QWidget *button(const QString &label) const;

    // Runs on every change of the app's state: once the message's sound
    // changes or goes, the sheet is no longer of use.
    void verifyAccess();
    void setLanguage(const QString &code);
    QCoro::Task<> run();
    void cancel();
    void copy();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> checkModel();
    void onProgress(const channel::EncodableMap &event);
    void sync();
    bool shownAlive() const { return !m_closed; }

    VoiceTranscriptionDeps m_deps;
    std::unique_ptr<channel::MethodChannel> m_channel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_opened = false;
    bool m_closed = false;
    QString m_owner;
    std::optional<QString> m_initialSource;
    bool m_available = true;
    std::optional<bool> m_modelInstalled;
    CancelTokenPtr m_cancelToken;
    std::optional<QString> m_requestId;
    std::optional<QString> m_phase;
    std::optional<int> m_percent;
    std::optional<QString> m_transcript;
    QString m_language;
    std::optional<QString> m_error;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};

// The texts of a failed "transcribe" by its code.
QString voiceTranscriptionErrorText(const QString &code);

// Opens the sheet for the message; completes once it closed.
QCoro::Task<> showVoiceTranscriptionSheet(QWidget *context, AppState &state, QString chatId, QString messageId,
                                          VoiceTranscripts *transcripts, channel::BinaryMessenger *messenger);

} // namespace velmina
