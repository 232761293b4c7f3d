#pragma once

#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>

namespace velmina {

// Emoji families every text style falls back on, in this order.
QStringList emojiFallbackFamilies();

// A text style in logical pixels, the way the theme and widgets speak of it.
struct TextStyle {
    QStringList families; // the text family first, then the emoji fallbacks
    double size = 14;
    int weight = 400;
    QColor color;
    double letterSpacing = 0;
    double lineHeight = 0; // a multiple of the size; 0 leaves the font's own
    // The program's own faces after every family above, for the characters
    // all of them lack: the theme's, from the fonts it was given.
    QStringList fallbacks;

    // The font at the given text scale (pixel size, weight, spacing).
    QFont font(double scale = 1.0) const;
    // The first family, the one the style is set in.
    QString family() const { return families.value(0); }

    TextStyle withColor(const QColor &c) const { TextStyle s = *this; s.color = c; return s; }
    TextStyle withSize(double px) const { TextStyle s = *this; s.size = px; return s; }
    TextStyle withWeight(int w) const { TextStyle s = *this; s.weight = w; return s; }
};

// A family followed by the emoji fallbacks.
QStringList familiesWithEmoji(const QString &family);

// The families that stand in for the text families, in this order: for the
// characters the text family lacks (the password field's dot), after the
// emoji families as well.
QStringList textFallbackFamilies();

// Substitutes for the app's fonts that a machine may lack (Unbounded, Nunito
// Sans, …) so that text falls back on a packaged family instead of whatever
// the system picks. Safe to call more than once.
void installFontFallbacks();

} // namespace velmina
