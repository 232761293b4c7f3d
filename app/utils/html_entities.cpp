#include "utils/html_entities.h"

#include <QtCore/QRegularExpression>
#include <optional>

namespace velmina {

namespace {

constexpr int kMaxPasses = 6;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// The replacement of one reference, or nothing when it stays as written.
std::optional<QString> replacementFor(const QString &reference)
{
    if (reference == QLatin1String("amp"))
        return QStringLiteral("&");
    if (reference == QLatin1String("quot"))
        return QStringLiteral("\"");
    if (reference == QLatin1String("apos"))
        return QStringLiteral("'");
    if (reference == QLatin1String("lt"))
        return QStringLiteral("<");
    if (reference == QLatin1String("gt"))
        return QStringLiteral(">");
    if (reference == QLatin1String("nbsp"))
        return QString(QChar(0x00A0));
    const bool hex = reference.size() > 1 && (reference[1] == QLatin1Char('x') || reference[1] == QLatin1Char('X'));
    bool ok = false;
    const qulonglong value = hex ? reference.mid(2).toULongLong(&ok, 16) : reference.mid(1).toULongLong(&ok, 10);
    if (!ok || value == 0 || value > kMaxCodePoint)
        return std::nullopt;
    const char32_t codePoint = static_cast<char32_t>(value);
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace

QString decodeHtmlEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QRegularExpression reference(
        QStringLiteral("&(#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|amp|quot|apos|lt|gt|nbsp);"));
    QString current = text;
    for (int pass = 0; pass < kMaxPasses && current.contains(QLatin1Char('&')); ++pass) {
        QString next;
        next.reserve(current.size());
        qsizetype copiedUpTo = 0;
        auto matches = reference.globalMatch(current);
        while (matches.hasNext()) {
            const auto match = matches.next();
            const auto replacement = replacementFor(match.captured(1));
            if (!replacement)
                continue;
            next += QStringView(current).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
            next += *replacement;
            copiedUpTo = match.capturedEnd();
        }
        if (copiedUpTo == 0)
            break; // nothing replaced in this pass
        next += QStringView(current).mid(copiedUpTo);
        current = std::move(next);
    }
    return current;
}

} // namespace velmina
