/*
 * Tells whether a message is about a call, and sorts such a message into a status with a one-line
 * label. Recognition goes from firm signs to weak ones: call keys, then type, then content code,
 * then words. The status comes from flags and word stems together, tested in a fixed order where
 * the first match wins. The functions keep no state beyond their compiled patterns.
 */
#include "state/previews/call_texts.h"

#include "l10n/tr.h"

#include <QtCore/QRegularExpression>

namespace velmina {

namespace {

bool looksLikeCallText(const QString &content, const QString &type, const QString &preview)
{
    // The type is compared trimmed and in lower case, so " Call_Log " is a call whatever its
    // content says.
    const QString kind = type.trimmed().toLower();
    if (kind == u"call_log" || kind == u"call")
        return true;
    const QString text = content.trimmed();
    if (text.startsWith(u"sys_call_") || text.startsWith(u"sys_msg_call_"))
        return true;
    // An ordinary text such as "пропущенный звонок" typed by a user stops here; its words must not
    // make it a call.
    if (kind != u"system")
        return false;
    // Only a service message is read for words: matched, not shown.
    static const char16_t *const kWords[] = {
        u"звонок", u"звонк", u"вызов", u"пропущен", u"неотвечен", u"отклонён", u"отклонен", u"завершён",
        u"завершен", u"видеозвонок", u"аудиозвонок", u"групповой звонок", u"missed call", u"incoming call",
        u"outgoing call", u"call ended", u"call declined", u"call cancel", u"video call", u"audio call",
        u"group call"};
    // The blank keeps the end of the content and the start of the preview from forming a word
    // together.
    const QString words = (text + QLatin1Char(' ') + preview).toLower();
    for (const char16_t *word : kWords)
        if (words.contains(QString::fromUtf16(word)))
            return true;
    return false;
}

bool flagOf(const Json &message, const Json &meta, std::string_view key)
{
    // Either place is enough: a false on the message does not outweigh a true in its meta.
    return readFlag(message, {key}) || readFlag(meta, {key});
}

} // namespace

bool looksLikeCallMessage(const QString &content, const Json &message, const QString &type, const QString &preview)
{
    // `callSessionId` counts by being there, even with a null value.
    if (message.is_object() && (field(message, "callLog") || message.contains("callSessionId")))
        return true;
    return looksLikeCallText(content, type, preview);
}

bool looksLikeCallMessage(const QString &content, const Message &message, const QString &type, const QString &preview)
{
    // Only a message as it came (a map) is told by its call keys; a read
    // message is told by its type and words, its own content standing in
    // for none given.
    return looksLikeCallText(content.isEmpty() ? message.content.value_or(QString()) : content, type, preview);
}

// Decorations go first, since removing one can leave a double blank: "Звонок ↗ завершён" becomes
// "Звонок  завершён", and the last replacement makes the two blanks one.
QString stripCallDecorations(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Arrows, the variation selectors, pictographs and dingbats.
    static const QRegularExpression decorations(QStringLiteral(
        "[\\x{2190}-\\x{21FF}\\x{27F0}-\\x{27FF}\\x{2900}-\\x{297F}\\x{2794}-\\x{27BF}\\x{FE0E}\\x{FE0F}"
        "\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{27BF}]"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression runs(QStringLiteral("\\s{2,}"));
    QString result = text;
    result.remove(decorations);
    result = result.trimmed();
    result.replace(runs, QStringLiteral(" "));
    return result.trimmed();
}

CallStatusInfo CallStatusInfo::fromMessage(const QString &fallback, const Json &message)
{
    // `map` and `meta` may refer to this object, so it has to live as long as they do. With it a
    // message that is no map simply reads as having no flags and no text.
    const Json empty = Json::object();
    const Json &map = message.is_object() ? message : empty;
    const Json *metaValue = readObject(map, {"systemMeta"});
    const Json &meta = metaValue ? *metaValue : empty;
    const QString content = readText(map, {"content"}).trimmed();
    const bool missed = flagOf(map, meta, "wasMissed");
    const bool outgoing = flagOf(map, meta, "isOutgoing");
    QString callKind = readText(map, {"callType"});
    if (callKind.isEmpty())
        callKind = readText(meta, {"callType"});
    // Label and status come from the same text: the label from it without pictograms, the words
    // from it in lower case.
    const QString base = content.isEmpty() ? fallback : content;
    const QString label = stripCallDecorations(base);
    const QString words = base.toLower();
    // The lists hold stems, so "пропущен" also finds "Пропущенный".
    const auto has = [&](std::initializer_list<const char16_t *> list) {
        for (const char16_t *word : list)
            if (words.contains(QString::fromUtf16(word)))
                return true;
        return false;
    };
    // The service text's words, matched here and below, not shown.
    const bool video = callKind == u"video" || has({u"видео", u"video"});
    const bool group = has({u"групп", u"group"});
    const bool missedLike = missed || has({u"пропущен", u"неотвечен", u"missed"});
    const bool outgoingLike = outgoing || has({u"исходящ", u"outgoing"});
    const bool incomingLike = has({u"входящ", u"incoming"});
    using T = CallStatusType;
    // The order decides when several signs are present. A missed group video call is
    // `videoMissed`, as that test precedes the group one. "Неотвеченный исходящий звонок" is both
    // missed and outgoing, so the pair is tested before plain missed. An outgoing audio call that
    // was declined gives `declined`, because that test precedes `outgoing`.
    const auto pick = [&]() -> std::pair<T, const char16_t *> {
        if (video && missedLike)
            return {T::videoMissed, u"Пропущенный видеозвонок"};
        if (video && group)
            return {T::groupVideo, u"Групповой видеозвонок"};
        if (video && outgoingLike)
            return {T::videoOutgoing, u"Исходящий видеозвонок"};
        if (video && incomingLike)
            return {T::videoIncoming, u"Входящий видеозвонок"};
        if (video)
            return {T::video, u"Видеозвонок"};
        if (group)
            return {T::group, u"Групповой звонок"};
        if (missedLike && outgoingLike)
            return {T::missedOutgoing, u"Неотвеченный исходящий звонок"};
        if (missedLike)
            return {T::missed, u"Пропущенный звонок"};
        if (has({u"отклон", u"отклонен", u"decline", u"reject"}))
            return {T::declined, u"Звонок отклонён"};
        if (has({u"отмен", u"отменен", u"cancel"}))
            return {T::cancelled, u"Отменённый звонок"};
        if (outgoingLike)
            return {T::outgoing, u"Исходящий звонок"};
        if (incomingLike)
            return {T::incoming, u"Входящий звонок"};
        if (has({u"заверш", u"завершен", u"ended", u"completed"}))
            return {T::completed, u"Звонок завершён"};
        if (has({u"аудио", u"audio"}))
            return {T::audio, u"Аудиозвонок"};
        return {T::completed, u"Звонок"};
    };
    const auto [type, fallbackLabel] = pick();
    // The fixed phrase is used only when no text is left. A content of just "📞", with no flags,
    // strips to nothing and gives `completed` with "Звонок".
    return {type, label.isEmpty() ? l10n::tr(QString::fromUtf16(fallbackLabel)) : label};
}

} // namespace velmina
