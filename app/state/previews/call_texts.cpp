#include "state/previews/call_texts.h"

#include <QtCore/QRegularExpression>

namespace velmina {

namespace {

bool looksLikeCallText(const QString &content, const QString &type, const QString &preview)
{
    const QString kind = type.trimmed().toLower();
    if (kind == u"call_log" || kind == u"call")
        return true;
    if (content.startsWith(u"sys_call_") || content.startsWith(u"sys_msg_call_"))
        return true;
    if (kind != u"system")
        return false;
    static const QRegularExpression words(QStringLiteral(
        "звон|видеозвон|аудиозвон|\\bcall|missed call|declined|пропущенн|отклон[её]н"));
    return words.match((content + QLatin1Char(' ') + preview).toLower()).hasMatch();
}

} // namespace

bool looksLikeCallMessage(const QString &content, const Json &message, const QString &type, const QString &preview)
{
    if (message.is_object() && (message.contains("callLog") || message.contains("callSessionId")))
        return true;
    return looksLikeCallText(content, type, preview);
}

bool looksLikeCallMessage(const QString &content, const Message &message, const QString &type, const QString &preview)
{
    return message.callLog || message.callSessionId || looksLikeCallText(content, type, preview);
}

QString stripCallDecorations(const QString &text)
{
    // Telephone, camera, cancel and the arrows the call texts put in front.
    static const QRegularExpression decorations(QStringLiteral(
        "[\\x{1F4DE}\\x{260E}\\x{1F4F9}\\x{1F3A5}\\x{1F4F5}\\x{2197}\\x{2198}\\x{2199}\\x{2196}\\x{2190}"
        "\\x{2192}\\x{21A9}\\x{21AA}\\x{2B05}\\x{27A1}\\x{FE0F}]"));
    static const QRegularExpression runs(QStringLiteral("\\s{2,}"));
    QString result = text;
    result.remove(decorations);
    result.replace(runs, QStringLiteral(" "));
    return result.trimmed();
}

} // namespace velmina
