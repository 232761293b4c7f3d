// Writes the app's animated emoji files: for each catalogue key that has an
// animation file, the colour font's glyph as an embedded picture that hops,
// squashes and tilts over one second. They stand in for hand-drawn
// animations, which no Debian package carries.
//
// Usage: make_animated_emoji OUTPUT_DIR (run offscreen).

#include "models/animated_emoji.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdio>

namespace {

constexpr int kCanvas = 160;     // the composition's edge
constexpr int kGlyph = 136;      // the picture's edge, inset so the hop stays inside
constexpr int kFrames = 30;      // one second at 30 per second
constexpr const char *kFontFile = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// Draws one emoji on a transparent square, centred by its visible bounds and not by its baseline
// or advance width.
QImage glyphPicture(const QString &emoji, const QString &family)
{
    QImage image(kGlyph, kGlyph, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The colour font has bitmaps of one size only: draw it there and scale.
    QFont font(family);
    font.setPixelSize(109);
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.tightBoundingRect(emoji);
    // The longer side fills 94 percent of the picture: a box 128 wide and 100 high is scaled by
    // 127.84 / 128, about 0.999. The 1.0 keeps an empty box from dividing by zero.
    const double fit = 0.94 * kGlyph / std::max({bounds.width(), bounds.height(), 1.0});
    // With the origin in the middle before scaling, the glyph grows evenly around the centre.
    painter.translate(kGlyph / 2.0, kGlyph / 2.0);
    painter.scale(fit, fit);
    painter.setFont(font);
    // drawText starts at the baseline, so moving by the negated centre of the bounds puts the
    // glyph's middle on the origin.
    painter.drawText(QPointF(-bounds.center().x(), -bounds.center().y()), emoji);
    return image;
}

// One Lottie keyframe: the frame number, the value there and the easing towards the next key. The
// last key has no segment after it and so carries no easing.
QJsonObject keyframe(int t, QJsonArray value, bool last = false)
{
    QJsonObject out{{"t", t}, {"s", value}};
    if (!last) {
        out["i"] = QJsonObject{{"x", QJsonArray{0.4}}, {"y", QJsonArray{1}}};
        out["o"] = QJsonObject{{"x", QJsonArray{0.6}}, {"y", QJsonArray{0}}};
    }
    return out;
}

// Wraps the keys as an animated property, marked by "a" being 1. Keys must come in rising frame
// order.
QJsonObject animated(const QList<std::pair<int, QJsonArray>> &keys)
{
    QJsonArray frames;
    for (qsizetype i = 0; i < keys.size(); ++i)
        frames.append(keyframe(keys[i].first, keys[i].second, i + 1 == keys.size()));
    return QJsonObject{{"a", 1}, {"k", frames}};
}

// Builds the whole Lottie document around one picture: a single image layer whose position, scale
// and rotation are keyed.
QByteArray composition(const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The canvas centre is the rest position. Y grows downwards, so c - 12, or 68, is the top of
    // the hop.
    const double c = kCanvas / 2.0;
    // The picture's own centre is the anchor, so it squashes and tilts about its middle. Each
    // animated property ends on its first value at frame 29, which lets the animation loop without
    // a jump.
    const double g = kGlyph / 2.0;
    // Rest, squash, hop up stretched and tilted, land squashed, rest.
    const QJsonObject transform{
        {"o", QJsonObject{{"a", 0}, {"k", 100}}},
        {"a", QJsonObject{{"a", 0}, {"k", QJsonArray{g, g, 0}}}},
        {"p", animated({{0, {c, c, 0}}, {5, {c, c + 4, 0}}, {13, {c, c - 12, 0}}, {21, {c, c + 3, 0}},
                        {kFrames - 1, {c, c, 0}}})},
        {"s", animated({{0, {100, 100, 100}}, {5, {108, 92, 100}}, {13, {94, 108, 100}}, {21, {106, 94, 100}},
                        {kFrames - 1, {100, 100, 100}}})},
        {"r", animated({{0, {0}}, {9, {-8}}, {17, {6}}, {kFrames - 1, {0}}})},
    };
    // Type 2 is an image layer; its refId must equal the asset's id below, or nothing is drawn.
    const QJsonObject layer{{"ddd", 0}, {"ind", 1},      {"ty", 2},       {"nm", "glyph"}, {"refId", "glyph"},
                            {"sr", 1},  {"ks", transform}, {"ao", 0},     {"ip", 0},       {"op", kFrames},
                            {"st", 0},  {"bm", 0}};
    // The PNG travels inside the JSON as a data URI, so each file needs no picture beside it.
    const QJsonObject asset{{"id", "glyph"}, {"w", kGlyph}, {"h", kGlyph}, {"u", ""},
                            {"p", QString::fromLatin1("data:image/png;base64," + png.toBase64())},
                            {"e", 1}};
    // The length is kFrames divided by the rate: 30 / 30 gives one second. Changing one alone
    // changes the speed or the length.
    const QJsonObject root{{"v", "5.7.0"},      {"fr", 30},          {"ip", 0},
                           {"op", kFrames},     {"w", kCanvas},      {"h", kCanvas},
                           {"nm", "emoji"},     {"ddd", 0},          {"assets", QJsonArray{asset}},
                           {"layers", QJsonArray{layer}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

// Exits with 2 on wrong usage and 1 when the font or a file cannot be opened. Files written before
// such a failure stay.
int main(int argc, char **argv)
{
    // Qt's font database and text painting need the application object first.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const int font = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
    if (font < 0) {
        std::fprintf(stderr, "cannot load %s (fonts-noto-color-emoji)\n", kFontFile);
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(font).value(0);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    int written = 0;
    for (const QString &key : velmina::supportedAnimatedEmojis()) {
        const std::optional<QString> asset = velmina::animatedEmojiAssetFor(key);
        if (!asset)
            continue;
        // Only the file name of the asset path is kept, so "a/b/x.json" is written as "x.json".
        // The output directory must exist already, as nothing here creates it.
        QFile file(out.filePath(asset->section(QLatin1Char('/'), -1)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        file.write(composition(glyphPicture(key, family)));
        ++written;
    }
    std::printf("%d animations written\n", written);
    return 0;
}
