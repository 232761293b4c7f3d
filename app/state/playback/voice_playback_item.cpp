/*
 * Turns a playable item into JSON and back, and works out the texts shown for it. toJson and
 * fromJson have to agree on every key, as a key known to one side only is lost on the way.
 * titleLabel and artistLabel send the raw tags through cleanTrackTitle and fall back to other
 * texts when nothing readable remains. The two duration functions stand apart from the item and
 * convert between seconds and a label.
 */
#include "state/playback/voice_playback_item.h"

#include "l10n/tr.h"

#include <QtCore/QRegularExpression>

namespace velmina {

namespace {

// An unset value writes no key at all, while a set but empty text is still written, so the stored
// form keeps the two apart.
void putOptional(Json &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json[key] = value->toStdString();
}

std::optional<QString> optionalText(const Json &json, const char *key)
{
    const Json *value = field(json, key);
    if (!value)
        return std::nullopt;
    return textForm(*value);
}

// Names of music download sites that their files carry in their titles.
constexpr const char *kDownloadSites[] = {"zaycev.net",   "muzofond.fm", "mp3party.net", "hitmotop.com",
                                          "drivemusic.me", "rus.mp3xa.me", "mp3bob.ru"};

// Unset and blank values both come out empty, so the label methods need a single isEmpty check for
// either.
QString trimmedOptional(const std::optional<QString> &value)
{
    return value ? value->trimmed() : QString();
}

} // namespace

// The waveform is left out, so an item that had one no longer compares equal to its copy read back
// by fromJson.
Json VoicePlaybackItem::toJson() const
{
    Json json = Json::object();
    json["messageId"] = id.toStdString();
    json["fileUrl"] = url.toStdString();
    putOptional(json, "durationLabel", durationLabel);
    putOptional(json, "title", title);
    putOptional(json, "artist", artist);
    putOptional(json, "senderName", senderName);
    putOptional(json, "senderAvatar", senderAvatar);
    putOptional(json, "chatId", chatId);
    putOptional(json, "chatTitle", chatTitle);
    putOptional(json, "chatAvatar", chatAvatar);
    putOptional(json, "artworkUrl", artworkUrl);
    json["isVoice"] = isVoice;
    json["isMusic"] = isMusic;
    if (trustedLocalPath)
        json["trustedLocalPath"] = true;
    return json;
}

// Never fails on a wrong shape: input that is not an object gives a default item, and a missing
// messageId or fileUrl gives an empty text.
VoicePlaybackItem VoicePlaybackItem::fromJson(const Json &json)
{
    VoicePlaybackItem item;
    if (!json.is_object())
        return item;
    item.id = optionalText(json, "messageId").value_or(QString());
    item.url = optionalText(json, "fileUrl").value_or(QString());
    item.durationLabel = optionalText(json, "durationLabel");
    item.title = optionalText(json, "title");
    item.artist = optionalText(json, "artist");
    item.senderName = optionalText(json, "senderName");
    item.senderAvatar = optionalText(json, "senderAvatar");
    item.chatId = optionalText(json, "chatId");
    item.chatTitle = optionalText(json, "chatTitle");
    item.chatAvatar = optionalText(json, "chatAvatar");
    item.artworkUrl = optionalText(json, "artworkUrl");
    item.isVoice = readFlag(json, {"isVoice"});
    item.isMusic = readFlag(json, {"isMusic"});
    item.trustedLocalPath = readFlag(json, {"trustedLocalPath"});
    return item;
}

QString VoicePlaybackItem::titleLabel() const
{
    const QString raw = trimmedOptional(title);
    if (!raw.isEmpty()) {
        // Cleaning can use up the whole title: "zaycev.net.mp3" loses its ending, then the site
        // name, and the generic label is shown instead.
        const QString cleaned = cleanTrackTitle(raw);
        if (!cleaned.isEmpty())
            return cleaned;
    }
    return isVoice ? l10n::tr(QStringLiteral("Голосовое сообщение")) : l10n::tr(QStringLiteral("Аудиозапись"));
}

QString VoicePlaybackItem::artistLabel() const
{
    const QString cleaned = cleanTrackTitle(trimmedOptional(artist));
    if (!cleaned.isEmpty())
        return cleaned;
    // Sender and chat names are only trimmed, not cleaned, so underscores or dots in them stay as
    // written.
    if (const QString sender = trimmedOptional(senderName); !sender.isEmpty())
        return sender;
    if (const QString chat = trimmedOptional(chatTitle); !chat.isEmpty())
        return chat;
    return isVoice ? l10n::tr(QStringLiteral("Голосовое сообщение")) : l10n::tr(QStringLiteral("Velmina"));
}

// The order of steps matters: "Artist_-_Song_(zaycev.net).mp3" loses its ending, then the
// bracketed site, then the trailing underscore, and the remaining underscores become blanks,
// giving "Artist - Song".
QString cleanTrackTitle(const QString &raw)
{
    QString text = raw.trimmed();
    if (text.isEmpty())
        return text;
    // At most one ending is cut, and only at the very end of the text: "a.mp3.wav" becomes
    // "a.mp3".
    for (const char *ending : {".mp3", ".m4a", ".aac", ".ogg", ".opus", ".wav", ".flac", ".weba"}) {
        if (text.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) {
            text.chop(static_cast<qsizetype>(qstrlen(ending)));
            break;
        }
    }
    text = text.trimmed();
    // Compiled once, on the first call. Escaping makes the dots in the names match only dots, and
    // the optional brackets go together with the name.
    static const std::vector<QRegularExpression> sites = [] {
        std::vector<QRegularExpression> list;
        for (const char *site : kDownloadSites)
            list.emplace_back(QStringLiteral("[\\(\\[\\{]?") + QRegularExpression::escape(QLatin1String(site)) +
                                  QStringLiteral("[\\)\\]\\}]?"),
                              QRegularExpression::CaseInsensitiveOption);
        return list;
    }();
    for (const QRegularExpression &site : sites)
        text.remove(site);
    text = text.trimmed();
    // Matches "[320 kbps]" or "128kbps"; the word boundary keeps it from biting into a longer
    // number such as "1320kbps".
    static const QRegularExpression bitRate(QStringLiteral("[\\(\\[\\{]?\\b\\d{2,3}\\s*kbps\\b[\\)\\]\\}]?"),
                                            QRegularExpression::CaseInsensitiveOption);
    text.remove(bitRate);
    text = text.trimmed();
    // Strips separators left hanging at either end, while those inside the title stay: "- Song -"
    // becomes "Song".
    static const QRegularExpression ends(QStringLiteral("^[_\\-\\.\\s]+|[_\\-\\.\\s]+$"));
    text.remove(ends);
    text = text.trimmed();
    // Runs of blanks are collapsed only in a title that had underscores, so "A__B" becomes "A B".
    if (text.contains(u'_')) {
        text.replace(u'_', u' ');
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        text.replace(blanks, QStringLiteral(" "));
        text = text.trimmed();
    }
    return text;
}

// Hours are not split off, so 75 gives "01:15" and 3725 gives "62:05"; a negative count gives
// "00:00".
QString formatVoiceDurationLabel(qint64 seconds)
{
    const qint64 clamped = std::clamp<qint64>(seconds, 0, 359'999);
    return QStringLiteral("%1:%2")
        .arg(clamped / 60, 2, 10, QLatin1Char('0'))
        .arg(clamped % 60, 2, 10, QLatin1Char('0'));
}

// "1:05" gives 65. A label with hours such as "1:02:03" splits into three parts and gives none, as
// does a part that is not a whole number.
std::optional<qint64> parseDurationLabel(const QString &label)
{
    const QStringList parts = label.trimmed().split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool minutesOk = false;
    bool secondsOk = false;
    const qint64 minutes = parts[0].trimmed().toLongLong(&minutesOk);
    const qint64 seconds = parts[1].trimmed().toLongLong(&secondsOk);
    if (!minutesOk || !secondsOk)
        return std::nullopt;
    return minutes * 60 + seconds;
}

} // namespace velmina
