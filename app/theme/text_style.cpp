#include "theme/text_style.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <cmath>

namespace velmina {

namespace {

// Whether the machine has a family. The font database asks the system's
// font configuration every time, which costs more than laying out a screen
// of text, and every styled label asks: the answers are kept until the
// application's fonts change.
bool familyInstalled(const QString &family)
{
    static QMutex mutex;
    static QHash<QString, bool> known;
    static bool watching = false;
    {
        QMutexLocker lock(&mutex);
        if (!watching && qGuiApp) {
            watching = true;
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [] {
                QMutexLocker forget(&mutex);
                known.clear();
            });
        }
        if (const auto found = known.constFind(family); found != known.cend())
            return *found;
    }
    const bool installed = QFontDatabase::hasFamily(family);
    QMutexLocker lock(&mutex);
    known.insert(family, installed);
    return installed;
}

// Text is drawn with faces that have outlines only, fallbacks included. Wine
// offers the machine's fonts as Windows ones, and a colour emoji face with
// bitmap glyphs only comes as a raster face: Qt's Windows font engine asks
// every face it loads for its outline metrics, gets none from that one and
// then reads the face's name out of a buffer that was never filled, which
// ended the program on the first character the text family lacked (the
// password field's dot). Forcing outlines keeps such faces out of the match,
// both as a named family and in the search for a character's fallback.
QFont outlinesOnly(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::ForceOutline));
    return font;
}

} // namespace

QStringList emojiFallbackFamilies()
{
    return {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"), QStringLiteral("Apple Color Emoji"),
            QStringLiteral("Noto Emoji")};
}

QStringList familiesWithEmoji(const QString &family)
{
    QStringList list{family};
    list += emojiFallbackFamilies();
    return list;
}

QStringList textFallbackFamilies() { return {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")}; }

QFont TextStyle::font(double scale) const
{
    QFont f = outlinesOnly(QFont());
    if (!families.isEmpty()) {
        // A family the machine lacks is followed by its first installed
        // substitute, ahead of the emoji fonts: otherwise characters common
        // to all scripts (the space) would come from the first emoji font.
        QStringList resolved;
        for (const QString &family : families) {
            resolved.append(family);
            if (familyInstalled(family))
                continue;
            for (const QString &substitute : QFont::substitutes(family)) {
                if (familyInstalled(substitute)) {
                    if (!resolved.contains(substitute))
                        resolved.append(substitute);
                    break;
                }
            }
        }
        for (const QString &fallback : fallbacks)
            if (!resolved.contains(fallback))
                resolved.append(fallback);
        f.setFamilies(resolved);
    }
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * scale);
    return f;
}

void installFontFallbacks()
{
    // The application's font is what every other font starts from, the
    // widgets' own and those made on the spot for a painter.
    if (qGuiApp && !(QGuiApplication::font().styleStrategy() & QFont::ForceOutline))
        QGuiApplication::setFont(outlinesOnly(QGuiApplication::font()));
    const QStringList fallbacks = textFallbackFamilies();
    const QString &noto = fallbacks[0], &dejavu = fallbacks[1];
    // The heading family is a wide geometric face; Manrope in bold is the
    // nearest packaged one.
    QFont::insertSubstitutions(QStringLiteral("Unbounded"), {QStringLiteral("Manrope"), noto, dejavu});
    QFont::insertSubstitutions(QStringLiteral("Nunito Sans"), {noto, dejavu});
    QFont::insertSubstitutions(QStringLiteral("Manrope"), {noto, dejavu});
    QFont::insertSubstitutions(QStringLiteral("Roboto"), {noto, dejavu});
    QFont::insertSubstitutions(noto, {dejavu});
}

} // namespace velmina
