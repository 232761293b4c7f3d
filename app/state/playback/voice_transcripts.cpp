/*
 * Keeps transcripts by message id and tells listeners when they change. Two free functions serve
 * the steps around recognition: one picks the sound a message may be read from, the other strips
 * the recogniser's markers from the raw text.
 */
#include "state/playback/voice_transcripts.h"

#include "utils/json.h"

#include <QtCore/QRegularExpression>

namespace velmina {

// A blank text leaves an earlier transcript in place rather than clearing it.
void VoiceTranscripts::store(const QString &messageId, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (messageId.isEmpty() || trimmed.isEmpty())
        return;
    m_byMessage.insert(messageId, trimmed);
    Q_EMIT changed();
}

// Listeners hear of it only when there was a transcript to take away.
void VoiceTranscripts::remove(const QString &messageId)
{
    if (m_byMessage.remove(messageId))
        Q_EMIT changed();
}

// Each marker becomes a space, so that "hello[noise]world" turns into "hello world" and not one
// word; the doubled spaces this can leave are collapsed afterwards, which is why that step comes
// second.
QString cleanVoiceTranscript(const QString &raw)
{
    static const QRegularExpression markers(
        QStringLiteral(R"([\[\(]\s*(inaudible|blank_audio|silence|music|noise|applause|laughter|no speech)[^\]\)]*[\]\)])"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression spaces(QStringLiteral(R"(\s{2,})"));
    QString text = raw;
    text.replace(markers, QStringLiteral(" "));
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

std::optional<QString> voiceAudioSourceOf(const Message &message)
{
    const QString type = message.type;
    if (message.id.isEmpty() || message.id.startsWith(QLatin1String("temp_")) ||
        (type != u"voice" && type != u"audio" && type != u"p2p_audio"))
        return std::nullopt;
    if (message.expired || message.destroyed || message.destroyedAt || message.deletedForEveryone ||
        message.viewDuration || message.selfDestructDuration || message.expiresAt)
        return std::nullopt;
    // What the record keeps only in its map.
    const Json map = message.toJson();
    // These flags count only as a boolean true, whereas any value other than null under the next
    // group of keys is enough to refuse the message.
    for (const char *flag : {"expired", "isExpired", "deleted", "isDeleted", "destroyed", "deletedForEveryone"})
        if (const Json *value = field(map, flag); value && value->is_boolean() && value->get<bool>())
            return std::nullopt;
    for (const char *present : {"destroyedAt", "viewDuration", "selfDestructDuration", "selfDestructAt", "expiresAt"})
        if (const Json *value = field(map, present); value && !value->is_null())
            return std::nullopt;
    const QString source = messageMediaSource(message);
    if (source.isEmpty())
        return std::nullopt;
    return source;
}

} // namespace velmina
