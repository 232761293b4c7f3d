#pragma once

// The transcripts of voice messages shown under their bubbles: held in
// memory for the app's run only, never written anywhere; and the rules of
// turning a voice message into text on the device: which of its files may
// be read, and what of the recogniser's raw text is kept.

#include "models/message.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace velmina {

class VoiceTranscripts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QHash<QString, QString> &byMessage() const { return m_byMessage; }
    // Keeps the trimmed text under the message, replacing an earlier one;
    // nothing for an empty id or a blank text.
    void store(const QString &messageId, const QString &text);
    // The bubble's own action takes a shown transcript away again.
    void remove(const QString &messageId);

Q_SIGNALS:
    void changed();

private:
    QHash<QString, QString> m_byMessage;
};

// The recogniser's raw text without its markers ("[BLANK_AUDIO]",
// "(music)", "[applause]" …, any case), runs of white space made one space,
// trimmed; empty when only markers were heard.
QString cleanVoiceTranscript(const QString &raw);

// Where a voice message's sound is read from for its transcript: none for a
// message not yet sent ("temp_" id), of another kind, gone, expired or
// self-destructing; else its media source, which is a local file only for
// a record this client made (a peer's "localFilePath" or a "file:" address
// from the wire never is).
std::optional<QString> voiceAudioSourceOf(const Message &message);

} // namespace velmina
