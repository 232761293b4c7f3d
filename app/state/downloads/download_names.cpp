/*
 * Turns a name written by a server or a sender into one a file can be saved under, and finds a
 * free variant of a path. safeDownloadFileName decodes, cuts, cleans and shortens, in that order,
 * while safeBaseName cleans without cutting a segment. Shortening and numbering both split at
 * savedExtensionDot, so the extension stays at the end of the result.
 */
#include "state/downloads/download_names.h"

#include "config/media_urls.h"
#include "state/media/media_names.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <algorithm>

namespace velmina {

namespace {

constexpr qsizetype kMaxSavedNameLength = 180;

bool isForbiddenInName(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20)
        return true;
    // Bidi embeddings, overrides, isolates and marks: a name like
    // "photo<U+202E>gpj.exe" would show a harmless extension.
    if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C)
        return true;
    switch (u) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        return true;
    default:
        return false;
    }
}

// The dot that starts the extension; a leading dot does not count.
qsizetype savedExtensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // In ".profile" the dot is at 0, so there is no extension; in "a.tar.gz" the last dot is at 5
    // and the extension is ".gz".
    return dot > 0 ? dot : -1;
}

QString lastSegmentOf(const QString &text)
{
    return text.section(QLatin1Char('\\'), -1).section(QLatin1Char('/'), -1);
}

// Forbidden characters made "_", then blanks around and trailing dots cut.
QString withoutForbiddenCharacters(QString text)
{
    for (QChar &c : text)
        if (isForbiddenInName(c))
            c = QLatin1Char('_');
    text = text.trimmed();
    // Cutting a dot can bare a blank and the other way round, so both are tested until neither is
    // left: "a. ." becomes "a".
    while (!text.isEmpty() && (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' '))))
        text.chop(1);
    return text;
}

} // namespace

QString safeBaseName(const QString &name)
{
    QString text = withoutForbiddenCharacters(name);
    if (text == u"." || text == u"..")
        return {};
    if (isWindowsDeviceName(text))
        text.prepend(QLatin1Char('_'));
    return text;
}

QString safeDownloadFileName(const QString &name, const QString &url, std::int64_t nowMillis)
{
    QString text = name.trimmed();
    if (text.isEmpty()) {
        const QUrl uri(url, QUrl::TolerantMode);
        if (uri.isValid())
            text = lastSegmentOf(uri.path(QUrl::FullyEncoded));
    }
    // A name that does not decode to valid UTF-8 is kept as written.
    const QByteArray decodedBytes = QByteArray::fromPercentEncoding(text.toUtf8());
    const QString decoded = QString::fromUtf8(decodedBytes);
    if (decoded.toUtf8() == decodedBytes)
        text = decoded;
    // The segment is taken after decoding, because an encoded separator shows only then:
    // "a%2Fb.txt" decodes to "a/b.txt" and is saved as "b.txt".
    text = withoutForbiddenCharacters(lastSegmentOf(text));
    if (savedExtensionDot(text) < 0) {
        const QString extension = fileExtensionForUrl(url);
        if (!extension.isEmpty())
            text += extension;
    }
    if (text.isEmpty() || text == u"." || text == u"..")
        text = QStringLiteral("velmina_") + QString::number(nowMillis);
    if (isWindowsDeviceName(text))
        text.prepend(QLatin1Char('_'));
    if (text.size() <= kMaxSavedNameLength)
        return text;
    const qsizetype dot = savedExtensionDot(text);
    const QString extension = dot < 0 ? QString() : text.mid(dot);
    const QString stem = dot < 0 ? text : text.left(dot);
    // A stem of 200 characters with ".jpeg" keeps 180 - 5 = 175 of them. The lower bound of 1
    // matters for a very long extension, since QString::left takes a negative count as the whole
    // string.
    return stem.left(std::max<qsizetype>(1, kMaxSavedNameLength - extension.size())) + extension;
}

QString numberedFilePath(const QString &path, int n)
{
    if (n <= 0)
        return path;
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    const qsizetype dot = savedExtensionDot(fileName);
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    // Cut by length, so the separators stay as the caller wrote them: "/d/a.jpg" with n = 2 gives
    // "/d/a_2.jpg".
    const QString folder = path.left(path.size() - fileName.size());
    return folder + stem + QLatin1Char('_') + QString::number(n) + extension;
}

QString uniqueFilePath(const QString &path)
{
    for (int n = 0;; ++n) {
        const QString candidate = numberedFilePath(path, n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace velmina
