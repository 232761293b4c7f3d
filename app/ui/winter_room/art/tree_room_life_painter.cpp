/*
 * Draws the moving layer of the room for a given time, from back to front: snow, glows, sparkles,
 * train, cat and fire. Positions and strengths are worked out afresh from the layout and the time,
 * so no animation state is carried between frames. What is kept are two small per-thread picture
 * caches, for glow discs and for the train's rails, whose images are copied in at the painter's
 * scale. The geometry of sparkles, track and cars comes from separate functions that paint
 * nothing.
 */
#include "ui/winter_room/art/tree_room_life_painter.h"

#include "ui/winter/art/winter_art.h"
#include "ui/winter_room/art/tree_art_kit.h"
#include "ui/winter_room/art/tree_crown_painter.h"
#include "ui/winter_room/art/tree_room_painter.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <algorithm>
#include <map>
#include <tuple>
#include <cmath>
#include <numbers>

namespace velmina {

namespace {

// A glow's disc at full strength, drawn once per colour and size in device
// pixels: the glows pulse every frame, and copying a disc at an opacity
// costs far less than working a radial gradient out for every pixel.
const QImage &glowImage(QRgb colour, int side)
{
    // Per thread: the postcard is drawn on a worker while the room paints.
    static thread_local std::map<std::pair<QRgb, int>, QImage> made;
    // The reference returned from this map lasts until a later miss clears it, so a caller must
    // use it before asking for another disc.
    const auto key = std::make_pair(colour, side);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    // Room sizes come and go with the window; a few dozen discs at most.
    if (made.size() >= 24)
        made.clear();
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    q.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2.0, side / 2.0);
    QRadialGradient g(c, side / 2.0);
    // fromRgb drops the alpha, so the cached disc is opaque at its centre; the strength of a glow
    // comes only from the opacity it is copied with.
    QColor inner = QColor::fromRgb(colour);
    g.setColorAt(0, inner);
    inner.setAlphaF(0);
    g.setColorAt(1, inner);
    q.setPen(Qt::NoPen);
    q.setBrush(g);
    q.drawEllipse(c, side / 2.0, side / 2.0);
    // The painter has to let go of the image before the image is moved into the map.
    q.end();
    return made.emplace(key, std::move(image)).first->second;
}

double deviceScale(const QPainter &p)
{
    // The length that one unit along x has under the transform, which a rotation leaves unchanged.
    // The lower bound keeps image sizes and cache keys away from zero.
    const QTransform &t = p.transform();
    return std::max(std::hypot(t.m11(), t.m12()), 0.01);
}

// Copies a picture made at the painter's device scale centred on `c`:
// unturned, at whole device pixels rather than resampled.
void copyCentred(QPainter &p, QPointF c, QSizeF logical, const QImage &image, double opacity)
{
    // The opacity multiplies the painter's own, so a layer that is already faded stays faded.
    p.save();
    p.setOpacity(p.opacity() * opacity);
    if (p.transform().type() <= QTransform::TxScale) {
        const QPointF centre = p.transform().map(c);
        // The image already contains the scale, so drawing it under the old transform would scale
        // it twice. The centre is mapped first, while that transform still holds. With a centre at
        // 100.3 and an image 21 wide, the left edge 89.8 is rounded to 90.
        p.resetTransform();
        p.drawImage(QPointF(std::round(centre.x() - image.width() / 2.0), std::round(centre.y() - image.height() / 2.0)),
                    image);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(c - QPointF(logical.width() / 2, logical.height() / 2), logical), image);
    }
    p.restore();
}

void glowDisc(QPainter &p, QPointF c, double radius, QColor colour, double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha <= 0 || radius <= 0)
        return;
    // A radius of 50 at scale 2 gives a side of 200. Rounding up avoids a disc smaller than asked
    // for, and the minimum of 2 keeps a tiny glow from making an empty image.
    const int side = std::max(2, int(std::ceil(2 * radius * deviceScale(p))));
    copyCentred(p, c, QSizeF(2 * radius, 2 * radius), glowImage(colour.rgb(), side), alpha);
}

// The two rails of the train's track, drawn once per size: they stand still
// under the moving cars.
void paintRails(QPainter &p, const RoomTrack &track, double k)
{
    const double scale = deviceScale(p);
    // Two spare units on each side hold the outer half of the rail's pen, which is 2 wide.
    const QSizeF logical(2 * track.rx + 4, 2 * track.ry + 4);
    static thread_local std::map<std::tuple<int, int, int, int>, QImage> made;
    // Sizes are rounded to make the key, so tiny differences in the layout reuse a picture. The
    // track's centre is not part of it, because the centre only decides where the picture is
    // copied.
    const auto key = std::make_tuple(int(std::lround(track.rx * 64)), int(std::lround(track.ry * 64)),
                                     int(std::lround(k * 1000)), int(std::lround(scale * 64)));
    auto found = made.find(key);
    if (found == made.end()) {
        if (made.size() >= 8)
            made.clear();
        QImage image(std::max(1, int(std::ceil(logical.width() * scale))),
                     std::max(1, int(std::ceil(logical.height() * scale))), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        q.scale(scale, scale);
        const QPointF centre(logical.width() / 2, logical.height() / 2);
        q.setBrush(Qt::NoBrush);
        q.setPen(QPen(treeRgb(0x88D9B45A), 2));
        q.drawEllipse(centre, track.rx, track.ry);
        q.drawEllipse(centre, track.rx - 6 * k, track.ry - 3.5 * k);
        q.end();
        // A miss may have cleared the map; found is replaced here by the new entry's iterator
        // before it is read.
        found = made.emplace(key, std::move(image)).first;
    }
    copyCentred(p, track.centre, logical, found->second, 1);
}

// Draws a car in its own coordinates, facing right, with the origin on the track and y negative
// upwards. The caller sets position, size and mirroring beforehand. Index 0 goes on to the
// locomotive's parts and smoke, while the others stop after their light strip.
void paintCar(QPainter &p, const RoomTrainCar &car, double t)
{
    p.setPen(Qt::NoPen);
    p.setBrush(treeRgb(car.colour));
    p.drawRoundedRect(QRectF(-16, -20, 32, 16), 4, 4);
    p.setBrush(treeRgb(0xFF2B2B33));
    p.drawEllipse(QPointF(-9, -3), 4, 4);
    p.drawEllipse(QPointF(9, -3), 4, 4);
    if (car.index > 0) {
        p.setBrush(treeRgb(0xCCFFFFFF));
        p.drawRect(QRectF(-12, -15, 24, 5));
        return;
    }
    p.setBrush(treeRgb(car.colour));
    p.drawRoundedRect(QRectF(-16, -32, 13, 14), 3, 3);
    p.setBrush(treeRgb(0xFF2B2B33));
    p.drawRect(QRectF(8, -30, 5, 10));
    for (int puff = 0; puff < 3; ++puff) {
        // The puffs run a third of a cycle apart, each lasting 1.25 units of time. As v goes from
        // 0 to 1 a puff drifts back and up, grows from 2.5 to 7.5 and fades out, so its return to
        // the chimney is not seen as a jump.
        const double v = treeFrac(0.33 * puff + 0.8 * t);
        p.setBrush(winterAlpha(0xFFFFFFFF, 0.5 * (1 - v)));
        const double r = 2.5 + 5 * v;
        p.drawEllipse(QPointF(10.5 - 22 * v, -32 - 18 * v), r, r);
    }
}

void paintCat(QPainter &p, const TreeRoomLayout &l, double t)
{
    const double w = l.size.width(), h = l.size.height();
    p.save();
    p.translate(0.86 * w, l.floorY + 0.52 * (h - l.floorY));
    p.scale(1.1 * l.unit(), 1.1 * l.unit());
    p.setPen(Qt::NoPen);
    p.setBrush(treeRgb(0x33000000));
    p.drawEllipse(QPointF(0, 2), 44, 6);
    // Centre and half height are scaled together, so the body's lower edge, 2 * breath, hardly
    // moves while its top, -24 * breath, rises and falls by about 0.7. The stripes use the same
    // factor to stay on the back.
    const double breath = 1 + 0.03 * std::sin(1.8 * t);
    const double q = 8 * std::sin(1.3 * t);
    // The tail's root is fixed inside the body and only its tip swings. It is drawn before the
    // body, which covers the root.
    QPainterPath tail(QPointF(28, -4));
    tail.cubicTo(44, -6, 50, -16, 44 + 0.4 * q, -24 + q);
    p.setBrush(Qt::NoBrush);
    p.setPen(winterPen(treeRgb(0xFFD98E4A), 7));
    p.drawPath(tail);
    p.setPen(Qt::NoPen);
    p.setBrush(treeRgb(0xFFE39C57));
    p.drawEllipse(QPointF(4, -11 * breath), 32, 13 * breath);
    p.setBrush(treeRgb(0xFFB9702F));
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(-10 + 9 * i, -23 * breath, 4, 9), 2, 2);
    p.setBrush(treeRgb(0xFFE39C57));
    p.drawEllipse(QPointF(-28, -10), 13, 11);
    for (int side : {-1, 1})
        p.drawPolygon(QPolygonF({QPointF(-28 + side * 11, -15), QPointF(-28 + side * 9, -27), QPointF(-28 + side * 3, -19)}));
    p.setBrush(Qt::NoBrush);
    p.setPen(winterPen(treeRgb(0xFF6B3F1F), 1.2));
    for (int side : {-1, 1}) {
        QPainterPath eye(QPointF(-28 + side * 5 - 2.5, -12));
        eye.quadTo(-28 + side * 5, -9.5, -28 + side * 5 + 2.5, -12);
        p.drawPath(eye);
        p.drawLine(QPointF(-28 + side * 4, -6), QPointF(-28 + side * 16, -7));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(treeRgb(0xFFE9787F));
    p.drawEllipse(QPointF(-28, -7.5), 1.6, 1.2);
    p.restore();
}

} // namespace

std::vector<RoomSparkle> roomSparkles(const TreeRoomLayout &l, double t)
{
    const QRectF T = l.tree;
    std::vector<RoomSparkle> sparkles;
    for (int i = 0; i < 9; ++i) {
        // The whole part n numbers a sparkle's life and the fraction f is its age. The place
        // depends on n and i alone, so it holds still for 3.125 units of time and changes when f
        // wraps, just when the brightness b is zero. For i = 0 and t = 5, e is 1.6, n is 1 and f
        // is 0.6, which gives g about 0.62 and b about 0.95.
        const double e = 0.37 * i + 0.32 * t;
        const double f = treeFrac(e), n = std::floor(e);
        const double g = 0.24 + 0.62 * treeFrac(0.618 * n + 0.27 * i);
        const double d = treeFrac(0.755 * n + 0.41 * i);
        const double b = std::sin(kTreePi * f);
        sparkles.push_back({QPointF(T.left() + T.width() * (0.5 + (2 * d - 1) * 0.9 * crownHalfWidth(g)),
                                    T.top() + T.height() * g),
                            0.017 * T.width() * b, b});
    }
    return sparkles;
}

RoomTrack roomTrack(const TreeRoomLayout &l)
{
    return {QPointF(l.tree.center().x(), l.tree.bottom() + 4), 0.52 * l.tree.width(),
            std::max(0.052 * l.size.height(), 20.0)};
}

std::vector<RoomTrainCar> roomTrainCars(const TreeRoomLayout &l, double t)
{
    static constexpr QRgb kColours[4] = {0xFFD8434E, 0xFF3E9B63, 0xFF3F7FC4, 0xFFE3B04B};
    const RoomTrack track = roomTrack(l);
    const double k = l.unit();
    std::vector<std::pair<double, RoomTrainCar>> cars;
    for (int n = 0; n < 4; ++n) {
        // Later cars trail at smaller angles. The gap is 0.136 / k and stops growing at 0.34 once
        // k falls below 0.4.
        const double theta = 0.45 * t - 0.8 * 0.17 * n / std::max(k, 0.4);
        const double s = std::sin(theta);
        // While s is negative the car is on the far half of the oval and moves right; on the near
        // half it moves left and is drawn larger.
        cars.push_back({s,
                        {n, QPointF(track.centre.x() + track.rx * std::cos(theta), track.centre.y() + track.ry * s),
                         s <= 0 ? 1.0 : -1.0, 0.78 + 0.22 * s, kColours[n]}});
    }
    // Sorting by s puts the far cars first, so nearer ones cover them where they overlap.
    std::stable_sort(cars.begin(), cars.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<RoomTrainCar> ordered;
    for (const auto &car : cars)
        ordered.push_back(car.second);
    return ordered;
}

void TreeRoomLifePainter::paint(QPainter &p, QSizeF size, double t) const
{
    if (size.isEmpty())
        return;
    const TreeRoomLayout l(size);
    const QRectF T = l.tree;
    const double TW = T.width(), TH = T.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    p.save();
    QPainterPath glass;
    glass.addRoundedRect(l.window, 14, 14);
    // The flakes may reach past the pane's edge, so they are clipped to the same rounded shape the
    // window has.
    p.setClipPath(glass);
    p.setBrush(treeRgb(0xE6FFFFFF));
    const QRectF win = l.window;
    for (int i = 0; i < 26; ++i) {
        // f is fixed for each flake and sets both its size and its speed, so larger flakes fall
        // faster. The fraction in the height sends a flake back to the top after the bottom.
        const double f = treeFrac(0.7548 * i);
        p.drawEllipse(QPointF(win.left() + treeFrac(0.618 * i + 0.02 * std::sin(i + 0.6 * t)) * win.width(),
                              win.top() + treeFrac(0.443 * i + (0.05 + 0.07 * f) * t) * win.height()),
                      0.8 + 1.2 * f, 0.8 + 1.2 * f);
    }
    p.restore();

    const bool morning = m_mood == TreeMood::morning;
    if (m_lights && !morning) {
        const double a = m_mood == TreeMood::night ? 0.2 : 0.14;
        glowDisc(p, T.center(), 0.62 * TW, QColor::fromRgb(winterBulbColors(m_palette).value(0)),
                 a * (0.85 + 0.15 * std::sin(1.3 * t)));
    }
    glowDisc(p, QPointF(T.center().x(), T.top() + 0.062 * TH), 0.2 * TW, treeRgb(0xFFFFE9A8),
             (morning ? 0.16 : 0.3) * (0.6 + 0.4 * std::sin(1.7 * t)));

    for (const RoomSparkle &sparkle : roomSparkles(l, t)) {
        // A sparkle between two lives has no size and is skipped.
        if (sparkle.radius <= 0)
            continue;
        const double x = sparkle.centre.x(), y = sparkle.centre.y(), r = sparkle.radius;
        QPainterPath star(QPointF(x, y - r));
        // Each curve has its control point at the centre, which draws the sides inwards and leaves
        // four points.
        star.quadTo(x, y, x + r, y);
        star.quadTo(x, y, x, y + r);
        star.quadTo(x, y, x - r, y);
        star.quadTo(x, y, x, y - r);
        p.setPen(Qt::NoPen);
        p.setBrush(winterAlpha(0xFFFFFFFF, 0.85 * sparkle.brightness));
        p.drawPath(star);
    }

    if (m_room.contains(QStringLiteral("train"))) {
        const RoomTrack track = roomTrack(l);
        const double k = l.unit();
        paintRails(p, track, k);
        for (const RoomTrainCar &car : roomTrainCars(l, t)) {
            p.save();
            p.translate(car.at);
            // A negative x scale mirrors a car moving left, so its front still leads and its smoke
            // still trails, while y stays upright.
            p.scale(car.direction * car.scale * k, car.scale * k);
            paintCar(p, car, t);
            p.restore();
        }
    }
    if (m_room.contains(QStringLiteral("cat")))
        paintCat(p, l, t);
    if (m_fireplace)
        paintFire(p, l, t);
    p.restore();
}

void TreeRoomLifePainter::paintFire(QPainter &p, const TreeRoomLayout &l, double t) const
{
    const QRectF R = firebox(l.fireplace);
    const double RW = R.width(), RH = R.height(), RB = R.bottom();
    const double cx = R.left() + RW / 2;
    // The glow is drawn before the clip is set, so it spreads beyond the opening into the room.
    glowDisc(p, QPointF(cx, RB), 1.7 * RW, treeRgb(0xFFFF9A3D),
             (m_mood == TreeMood::morning ? 0.16 : 0.34) * (0.8 + 0.2 * std::sin(7.3 * t) * std::sin(3.1 * t + 1)));
    p.save();
    p.setClipRect(R);
    p.setPen(Qt::NoPen);
    // The layers go from the largest to the smallest, each covering the middle of the one before.
    static constexpr std::pair<double, QRgb> kLayers[3] = {{1.0, 0xFFE9622B}, {0.72, 0xFFFF9F38}, {0.42, 0xFFFFE08A}};
    for (const auto &[s, colour] : kLayers) {
        QPainterPath flame(QPointF(cx - 0.38 * RW * s, RB));
        for (int j = 0; j < 5; ++j) {
            const double x = cx + (j - 2) * 0.17 * RW * s;
            // The sine over j makes the middle tongue the tallest: at s = 1 it reaches 0.70 of the
            // opening's height, give or take 0.12, and the outer ones 0.42. The time term has its
            // own speed for each tongue and a shift for each layer, so they do not sway together.
            const double tip =
                RB - RH * s * (0.42 + 0.28 * std::sin(kTreePi * j / 4) + 0.12 * std::sin((j + 4.5) * t + 1.7 * j + 4 * s));
            const double mid = (tip + RB) / 2;
            flame.quadTo(x - 0.08 * RW * s, mid, x, tip);
            flame.quadTo(x + 0.03 * RW * s, mid, x + 0.085 * RW * s, RB - 0.2 * RH * s);
        }
        flame.lineTo(cx + 0.38 * RW * s, RB);
        flame.closeSubpath();
        p.setBrush(treeRgb(colour));
        p.drawPath(flame);
    }
    // The logs come after the flames and cover their feet.
    p.setBrush(treeRgb(0xFF4A2D1C));
    for (const auto &[offset, angle] : {std::pair(-0.12, 0.14), std::pair(0.12, -0.16)}) {
        p.save();
        p.translate(cx + offset * RW, RB - 5);
        // The angles are in radians and rotate takes degrees: 0.14 becomes about 8.
        p.rotate(angle * 180 / kTreePi);
        p.drawRoundedRect(QRectF(QPointF(-RW / 4, -4), QPointF(RW / 4, 4)), 4, 4);
        p.restore();
    }
    for (int i = 0; i < 5; ++i) {
        const double f = treeFrac(0.27 * i + 0.5 * t);
        // An ember is fully faded when it reaches the top, which hides its restart at the bottom.
        p.setBrush(winterAlpha(0xFFFFC36B, 1 - f));
        p.drawEllipse(QPointF(cx + 0.2 * RW * std::sin(2 * i + 2 * t), RB - f * RH), 1.2, 1.2);
    }
    p.restore();
}

} // namespace velmina
