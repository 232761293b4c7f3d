#include "ui/glass/liquid_lens.h"

#include "theme/gaussian_blur.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velmina {

CornerRadii CornerRadii::fittedTo(const QSizeF &size) const
{
    double fit = 1.0;
    auto limit = [&](double a, double b, double side) {
        if (a + b > side && a + b > 0)
            fit = std::min(fit, side / (a + b));
    };
    limit(topLeft, topRight, size.width());
    limit(bottomLeft, bottomRight, size.width());
    limit(topLeft, bottomLeft, size.height());
    limit(topRight, bottomRight, size.height());
    return {topLeft * fit, topRight * fit, bottomRight * fit, bottomLeft * fit};
}

namespace {

struct V2 {
    float x = 0, y = 0;
};
struct V3 {
    float x = 0, y = 0, z = 0;
};
struct V4 {
    float r = 0, g = 0, b = 0, a = 0;
};

// std::clamp's result, as the processor's min and max rather than branches
// (a shaded pixel clamps a dozen values).
inline float clamp01(float v)
{
    const float low = v < 0.0f ? 0.0f : v;
    return 1.0f < low ? 1.0f : low;
}
inline float mix(float a, float b, float t) { return a + (b - a) * t; }

// Four floats worked on lane by lane: four neighbouring pixels at once, each
// lane doing what one pixel alone would, in the same order, so the bytes do
// not depend on which lane a pixel was in. The compiler's vectors are SSE2
// on x86-64 and plain code where there is none.
typedef float Lanes __attribute__((vector_size(16)));
typedef int IntLanes __attribute__((vector_size(16)));
typedef unsigned PixelLanes __attribute__((vector_size(16)));
// a > b ? a : b and a < b ? a : b lane by lane: one instruction each where
// the processor has them, as a select would compile to several.
inline Lanes greater(Lanes a, Lanes b)
{
#ifdef __SSE2__
    return _mm_max_ps(a, b);
#else
    return a > b ? a : b;
#endif
}
inline Lanes lesser(Lanes a, Lanes b)
{
#ifdef __SSE2__
    return _mm_min_ps(a, b);
#else
    return a < b ? a : b;
#endif
}
inline Lanes clamp01(Lanes v)
{
    const Lanes zero{};
    return lesser(zero + 1, greater(zero, v));
}
inline bool anyLane(IntLanes mask)
{
#ifdef __SSE2__
    return _mm_movemask_epi8(__m128i(mask)) != 0;
#else
    return mask[0] | mask[1] | mask[2] | mask[3];
#endif
}
inline Lanes mix(Lanes a, Lanes b, Lanes t) { return a + (b - a) * t; }
inline bool allZero(Lanes v) { return !anyLane(v != 0); }

// The channels of four pixels, a register each, as floats of 0 to 1.
struct Quad {
    Lanes r, g, b, a;
};
inline Quad mix(const Quad &u, const Quad &v, Lanes t)
{
    return {mix(u.r, v.r, t), mix(u.g, v.g, t), mix(u.b, v.b, t), mix(u.a, v.a, t)};
}
inline float smoothStep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline float len(V2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline float lum(const V4 &c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// A backdrop read as a texture would be: clamped half a pixel inside the
// edges, bilinear between pixel centres, then un-premultiplied.
class Backdrop {
public:
    explicit Backdrop(const QImage &image)
        : m_bits(image.constBits()), m_stride(image.bytesPerLine()), m_w(image.width()), m_h(image.height())
    {
    }

    // One read, un-premultiplied.
    V4 straight(V2 p) const
    {
        const Quad c = unpremultiply(premultiplied(Lanes{} + p.x, Lanes{} + p.y));
        return {c.r[0], c.g[0], c.b[0], c.a[0]};
    }

    // Four reads, a lane each, premultiplied.
    Quad premultiplied(Lanes px, Lanes py) const
    {
        const Lanes x = clampLanes(px, Lanes{} + 0.5f, Lanes{} + (m_w - 0.5f)) - 0.5f;
        const Lanes y = clampLanes(py, Lanes{} + 0.5f, Lanes{} + (m_h - 0.5f)) - 0.5f;
        const IntLanes x0 = __builtin_convertvector(x, IntLanes), y0 = __builtin_convertvector(y, IntLanes);
        const IntLanes lastX = IntLanes{} + (m_w - 1), lastY = IntLanes{} + (m_h - 1);
        const IntLanes x1 = lastX < x0 + 1 ? lastX : x0 + 1, y1 = lastY < y0 + 1 ? lastY : y0 + 1;
        const Lanes fx = x - __builtin_convertvector(x0, Lanes), fy = y - __builtin_convertvector(y0, Lanes);
        // A lerp by zero gives its first end exactly: where no lane needs
        // the neighbour, it is not read.
        const bool across = !allZero(fx);
        const Quad top = across ? mix(at(x0, y0), at(x1, y0), fx) : at(x0, y0);
        if (allZero(fy))
            return top;
        const Quad bottom = across ? mix(at(x0, y1), at(x1, y1), fx) : at(x0, y1);
        return mix(top, bottom, fy);
    }
    static Quad unpremultiply(const Quad &c)
    {
        if (!anyLane(c.a != 1)) // opaque, the usual backdrop: dividing by one changes nothing
            return c;
        const Lanes least = Lanes{} + 0.0001f;
        const Lanes a = greater(least, c.a);
        return {c.r / a, c.g / a, c.b / a, c.a};
    }

private:
    Quad at(IntLanes x, IntLanes y) const
    {
        PixelLanes px;
        const QRgb *row = reinterpret_cast<const QRgb *>(m_bits + y[0] * m_stride);
        if (!anyLane((y != y[0]) | (x - x[0] != IntLanes{0, 1, 2, 3}))) { // four neighbours of one row
            std::memcpy(&px, row + x[0], sizeof px);
        } else {
            for (int l = 0; l < 4; ++l)
                px[l] = reinterpret_cast<const QRgb *>(m_bits + y[l] * m_stride)[x[l]];
        }
        constexpr float k = 1.0f / 255.0f;
        const PixelLanes byte = PixelLanes{} + 0xffu;
        auto channel = [&](int shift) {
            return __builtin_convertvector(IntLanes((px >> shift) & byte), Lanes) * k;
        };
        return {channel(16), channel(8), channel(0), channel(24)};
    }
    // std::clamp's result lane by lane.
    static Lanes clampLanes(Lanes v, Lanes low, Lanes high)
    {
        return lesser(high, greater(low, v));
    }

    const uchar *m_bits;
    qsizetype m_stride;
    int m_w, m_h;
};

// What stays the same for every pixel of one run.
struct Frame {
    const LensUniforms &u;
    V2 origin, extent, half;
    bool circle;
    float bevel, neutral, light, strength;
    V2 pointer;
    V2 lightDir;
    V4 env;
    V3 envChroma;
    bool dark;
    std::array<float, 3> reflected; // the colour of the reflection
    V2 contact;                     // the centre of the pointer's glow
    float glowScale;
};

// Where a pixel lies against the shape: signed distance to the edge
// (negative inside), the outward normal, and the corner radius there.
struct Edge {
    float distance = 0;
    V2 normal;
    float localRadius = 0;
};

// The radius of the quadrant q lies in.
inline float quadrantRadius(const LensUniforms &u, V2 q)
{
    return q.y < 0 ? (q.x < 0 ? u.radii[0] : u.radii[1]) : (q.x < 0 ? u.radii[3] : u.radii[2]);
}

Edge edgeAt(const Frame &f, V2 q)
{
    Edge e;
    e.localRadius = std::min(f.half.x, f.half.y);
    if (f.circle) {
        const V2 qn{q.x / f.half.x, q.y / f.half.y};
        e.distance = (len(qn) - 1) * std::min(f.half.x, f.half.y);
        const V2 n{q.x / (f.half.x * f.half.x), q.y / (f.half.y * f.half.y)};
        const float l = std::max(len(n), 0.0001f);
        e.normal = {n.x / l, n.y / l};
    } else {
        const float r = quadrantRadius(f.u, q);
        e.localRadius = r;
        const V2 d{std::fabs(q.x) - f.half.x + r, std::fabs(q.y) - f.half.y + r};
        const V2 corner{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
        const float cl = len(corner);
        e.distance = cl + std::min(std::max(d.x, d.y), 0.0f) - r;
        V2 dir = cl > 0.0001f ? V2{corner.x / cl, corner.y / cl} : (d.x > d.y ? V2{1, 0} : V2{0, 1});
        e.normal = {q.x < 0 ? -dir.x : dir.x, q.y < 0 ? -dir.y : dir.y};
    }
    return e;
}

// What the glass does at a pixel apart from the colour it reads there: the
// bend, the crown's protection of labels and the reflection. It depends on
// the pixel's edge alone.
struct Optics {
    bool inside = false;
    V2 bend;
    float protection = 0;
    float reflection = 0;
};

Optics opticsAt(const Frame &f, const Edge &e)
{
    Optics o;
    if (e.distance > 0)
        return o;
    o.inside = true;
    const LensUniforms &u = f.u;
    const V2 normal = e.normal;
    const float depth = std::max(-e.distance, 0.0f);
    const float bevel = f.bevel;
    const float t = clamp01(depth / bevel);
    const float refraction = u.optics[1];

    // Bend at the bevel, and the bend of a droplet's crown.
    const float bevelK = -6.75f * t * (1 - t) * (1 - t) * refraction * (1 + 0.06f * f.light) * f.strength;
    const V2 bevelBend{normal.x * bevelK, normal.y * bevelK};
    const float radiiSum = u.radii[0] + u.radii[1] + u.radii[2] + u.radii[3];
    const float contour = (!f.circle && radiiSum < 0.5f) ? 1.6f * bevel : e.localRadius;
    const float crownWidth = std::max(std::min(0.95f * contour, 3 * bevel), 0.5f);
    const float c = clamp01(1 - depth / crownWidth);
    if (c > 0 || f.neutral < 1) {
        const float crownHeight = std::sqrt(std::max(1 - c * c, 0.0025f));
        const float slope = 0.72f * c / crownHeight;
        V3 n{normal.x * slope, normal.y * slope, 1};
        const float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = {n.x / nl, n.y / nl, n.z / nl};
        constexpr float eta = 0.6993007f;
        const float cosI = -n.z; // dot(n, (0, 0, -1))
        const float k = 1 - eta * eta * (1 - cosI * cosI);
        V3 ray{0, 0, 0};
        if (k >= 0) {
            const float m = eta * cosI + std::sqrt(k);
            ray = {-m * n.x, -m * n.y, -eta - m * n.z};
        }
        const float dropK = 1 / std::max(-ray.z, 0.1f) * (0.32f + 0.68f * crownHeight) * refraction
            * (u.material[1] > 0.5f ? 2.25f : 1.75f) * (1 + 0.08f * f.light) * f.strength;
        const V2 dropBend{ray.x * dropK, ray.y * dropK};
        o.bend = {mix(bevelBend.x, dropBend.x, f.neutral), mix(bevelBend.y, dropBend.y, f.neutral)};
    }
    o.protection = smoothStep(0.3f * bevel, 1.55f * bevel, depth);

    // Rim light from the top left, leaning toward the pointer while lit.
    const float curved = refraction >= 0.001f ? 1.0f : 0.0f;
    const float rim = f.neutral < 1 ? std::exp(-depth / std::max(0.8f * bevel, 0.5f)) * curved : 0.0f;
    const V2 ld = f.lightDir;
    const float top = std::max(normal.x * ld.x + normal.y * ld.y, 0.0f);
    const float topLight = top * top;
    const float s = u.optics[2];
    // Each reflection only where it is used and still visible.
    const float reflection = f.neutral < 1
        ? rim * topLight * (u.material[1] > 0.5f ? 0.22f + 0.08f * s : 0.14f + 0.04f * s)
        : 0.0f;
    const float neutralDecay = depth / std::max(0.18f * bevel, 0.5f);
    const float neutralReflection = f.neutral > 0 && neutralDecay < 12
        ? std::exp(-neutralDecay) * (0.025f + 0.14f * topLight) * curved
        : 0.0f;
    o.reflection = mix(reflection, neutralReflection, f.neutral);
    return o;
}

// ln(2^-125): expf of anything lower is a subnormal or zero.
constexpr float kGlowUnderflow = -86.6f;

// The pointer's glow falls off as exp(-3 d^2) in the glow's own scale, d
// the distance from the contact point: exp(-3 dx^2) * exp(-3 dy^2), whose
// first factor depends on the column alone and its second on the row, so a
// whole image works them out once per column and row and a pixel multiplies
// them (an expf and a square root per pixel were a fifth of a lens).
struct GlowTerm {
    float exponent = 0; // -3 dx^2 (or dy^2)
    float factor = 0;   // its exponential; 0 where it alone underflows
};
inline GlowTerm glowTerm(float at, float contact, float scale)
{
    const float d = (at - contact) / scale;
    const float e = -3 * d * d;
    return {e, e > kGlowUnderflow ? std::exp(e) : 0.0f};
}
struct Glow {
    bool reaches = false;
    float amount = 0; // what it adds toward white
};
// Far from the contact point the exponential underflows (below 2^-125 it
// adds nothing a channel can show), and there the glow is left out.
inline Glow glowOf(const Frame &f, const GlowTerm &column, const GlowTerm &row)
{
    if (f.light <= 0 || !(column.exponent + row.exponent > kGlowUnderflow))
        return {};
    return {true, column.factor * row.factor * f.light * 0.1f};
}
inline Glow glowAt(const Frame &f, V2 p)
{
    return glowOf(f, glowTerm(p.x, f.contact.x, f.glowScale), glowTerm(p.y, f.contact.y, f.glowScale));
}

// What four pixels' glass needs besides the backdrop, a lane each: where
// each reads (its centre moved by its bend), its optics and its glow.
struct QuadInput {
    Lanes x, y;
    Lanes protection, reflection, glow;
};
inline void setLane(QuadInput &q, int lane, V2 p, const Optics &o, const Glow &glow)
{
    q.x[lane] = p.x + o.bend.x;
    q.y[lane] = p.y + o.bend.y;
    q.protection[lane] = o.protection;
    q.reflection[lane] = o.reflection;
    q.glow[lane] = glow.amount;
}

// The last four pixels' glass before the glow along a row. Neighbours
// often read the same colours with the same optics (a flat backdrop, a side
// whose bend runs along it), and then their glass is the same. No value
// compared is NaN, and the sign of a zero reaches no output byte, so ==
// is enough.
struct GlassMemo {
    bool valid = false;
    Quad src;
    Lanes protection{}, reflection{};
    Lanes col[3]{};

    bool holds(const Quad &s, const QuadInput &q) const
    {
        return valid
            && !anyLane((s.r != src.r) | (s.g != src.g) | (s.b != src.b) | (s.a != src.a)
                        | (q.protection != protection) | (q.reflection != reflection));
    }
};

// The glass of four pixels inside the shape, premultiplied: the plain and
// the readable glass under labels, the reflection, then the pointer's glow
// (adding a glow of nothing changes no bit). A lane's colour is that of its
// pixel alone, whatever its neighbours.
PixelLanes colourOf(const Backdrop &bd, const Frame &f, const QuadInput &q, GlassMemo &glass)
{
    const Quad src = Backdrop::unpremultiply(bd.premultiplied(q.x, q.y));
    const Lanes *channels[3] = {&src.r, &src.g, &src.b};
    if (!glass.holds(src, q)) {
        const Lanes zero{};
        const Lanes sL = 0.2126f * src.r + 0.7152f * src.g + 0.0722f * src.b;
        const Lanes labelL = f.dark ? lesser(zero + 0.34f, sL) : greater(zero + 0.59f, sL);
        const Lanes apart = labelL - sL;
        const Lanes adjusted = clamp01(3 * (apart < zero ? -apart : apart));
        const Lanes labelChroma = mix(zero + 1.18f, zero + 0.72f, adjusted);
        const float envChroma[3] = {f.envChroma.x, f.envChroma.y, f.envChroma.z};
        for (int i = 0; i < 3; ++i) {
            const Lanes sc = *channels[i] - sL;
            const float ec = envChroma[i];
            const Lanes plain = clamp01(sL + 1.12f * sc + 0.035f * ec);
            Lanes readable = clamp01(sL + 1.18f * sc + 0.06f * ec);
            const Lanes labelGlass = clamp01(labelL + sc * labelChroma + 0.06f * ec);
            readable = readable + (labelGlass - readable) * q.protection;
            const Lanes col = plain + (readable - plain) * f.neutral;
            glass.col[i] = col + (1 - col) * f.reflected[size_t(i)] * q.reflection;
        }
        glass = {true, src, q.protection, q.reflection, {glass.col[0], glass.col[1], glass.col[2]}};
    }
    const float w = clamp01(f.strength);
    PixelLanes out[3];
    for (int i = 0; i < 3; ++i) {
        const Lanes c = *channels[i];
        const Lanes col = glass.col[i] + (1 - glass.col[i]) * q.glow;
        out[i] = PixelLanes(__builtin_convertvector(clamp01(c + (col - c) * w) * src.a * 255.0f + 0.5f, IntLanes));
    }
    const PixelLanes alpha = PixelLanes(__builtin_convertvector(clamp01(src.a) * 255.0f + 0.5f, IntLanes));
    return (alpha << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
}

// One pixel on its own: its glass inside the shape, unchanged outside.
QRgb shadeAt(const Backdrop &bd, const Frame &f, V2 p, QRgb unchanged)
{
    const Optics o = opticsAt(f, edgeAt(f, {p.x - f.origin.x - f.half.x, p.y - f.origin.y - f.half.y}));
    if (!o.inside)
        return unchanged;
    QuadInput q;
    for (int lane = 0; lane < 4; ++lane)
        setLane(q, lane, p, o, glowAt(f, p));
    GlassMemo none;
    return colourOf(bd, f, q, none)[0];
}

// A rounded rectangle's optics, worked out once per row and column. Away
// from the corner squares a pixel's edge is the nearest side, so its optics
// are those of its column (left and right sides) or of its row (top and
// bottom), in two forms each: the radius, and the sign of the normal's zero
// component, follow the half of the box the pixel is in. The columns' are
// kept lane-ready as well, padded to whole fours with the last column, so
// that four neighbours take theirs at once.
class SideOptics {
public:
    SideOptics(const Frame &f, const QRect &area) : m_f(f)
    {
        const int w = area.width(), h = area.height();
        const int padded = (w + 3) / 4 * 4;
        m_qx.resize(size_t(padded));
        m_qy.resize(size_t(h));
        for (int i = 0; i < padded; ++i)
            m_qx[size_t(i)] = (area.left() + std::min(i, w - 1) + 0.5f) - f.origin.x - f.half.x;
        for (int i = 0; i < h; ++i)
            m_qy[size_t(i)] = (area.top() + i + 0.5f) - f.origin.y - f.half.y;
        // [upper or left half][index]
        for (int half = 0; half < 2; ++half) {
            m_dx[half].resize(size_t(padded));
            m_columns[half].resize(size_t(padded));
            ColumnLanes &lanes = m_columnLanes[half];
            for (std::vector<float> *v : {&lanes.bendX, &lanes.bendY, &lanes.protection, &lanes.reflection})
                v->resize(size_t(padded));
            lanes.inside.resize(size_t(padded));
            for (int i = 0; i < padded; ++i) {
                const float qx = m_qx[size_t(i)];
                const float r = quadrantRadius(f.u, {qx, half ? -1.0f : 1.0f});
                const float d = std::fabs(qx) - f.half.x + r;
                m_dx[half][size_t(i)] = d;
                const Optics o = opticsAt(f, sideEdge(d, r, {qx < 0 ? -1.0f : 1.0f, half ? -0.0f : 0.0f}));
                m_columns[half][size_t(i)] = o;
                lanes.bendX[size_t(i)] = o.bend.x;
                lanes.bendY[size_t(i)] = o.bend.y;
                lanes.protection[size_t(i)] = o.protection;
                lanes.reflection[size_t(i)] = o.reflection;
                lanes.inside[size_t(i)] = o.inside ? -1 : 0;
            }
            m_dy[half].resize(size_t(h));
            m_rows[half].resize(size_t(h));
            for (int i = 0; i < h; ++i) {
                const float qy = m_qy[size_t(i)];
                const float r = quadrantRadius(f.u, {half ? -1.0f : 1.0f, qy});
                const float d = std::fabs(qy) - f.half.y + r;
                m_dy[half][size_t(i)] = d;
                m_rows[half][size_t(i)] = opticsAt(f, sideEdge(d, r, {half ? -0.0f : 0.0f, qy < 0 ? -1.0f : 1.0f}));
            }
        }
    }

    // The optics of the pixel at (x, y) of the area, by index.
    Optics at(int i, int j) const
    {
        const int upper = m_qy[size_t(j)] < 0, left = m_qx[size_t(i)] < 0;
        const float dx = m_dx[upper][size_t(i)], dy = m_dy[left][size_t(j)];
        if (dx > 0 && dy > 0) // a corner square: the edge is the arc
            return opticsAt(m_f, edgeAt(m_f, {m_qx[size_t(i)], m_qy[size_t(j)]}));
        return dx > dy ? m_columns[upper][size_t(i)] : m_rows[left][size_t(j)];
    }

    // The four pixels of row j from column i (a multiple of four) on, their
    // centres at x and y, picked lane by lane as at() picks one; false,
    // filling nothing, when one of them lies in a corner square.
    bool quadAt(int i, int j, Lanes x, float y, QuadInput &q, IntLanes &inside) const
    {
        const int upper = m_qy[size_t(j)] < 0;
        const IntLanes left = load(m_qx, i) < 0;
        const Lanes dx = load(m_dx[upper], i);
        const Lanes dy = left ? Lanes{} + m_dy[1][size_t(j)] : Lanes{} + m_dy[0][size_t(j)];
        const IntLanes corner = (dx > 0) & (dy > 0);
        if (anyLane(corner))
            return false;
        const IntLanes column = dx > dy;
        const ColumnLanes &c = m_columnLanes[upper];
        const auto fromColumns = [&](const std::vector<float> &columns) { return load(columns, i); };
        IntLanes columnInside;
        std::memcpy(&columnInside, c.inside.data() + i, sizeof columnInside);
        const Optics &rowLeft = m_rows[1][size_t(j)], &rowRight = m_rows[0][size_t(j)];
        // Most fours lie wholly on a side or wholly under a top or bottom
        // row of one half; the lane-by-lane pick is for the rest.
        if (!anyLane(~column)) {
            q.x = x + fromColumns(c.bendX);
            q.y = y + fromColumns(c.bendY);
            q.protection = fromColumns(c.protection);
            q.reflection = fromColumns(c.reflection);
            inside = columnInside;
        } else if (!anyLane(column) && (!anyLane(left) || !anyLane(~left))) {
            const Optics &row = left[0] ? rowLeft : rowRight;
            q.x = x + row.bend.x;
            q.y = (Lanes{} + y) + row.bend.y;
            q.protection = Lanes{} + row.protection;
            q.reflection = Lanes{} + row.reflection;
            inside = IntLanes{} - row.inside;
        } else {
            const auto pick = [&](const std::vector<float> &columns, float ofLeftRow, float ofRightRow) {
                return column ? fromColumns(columns) : (left ? Lanes{} + ofLeftRow : Lanes{} + ofRightRow);
            };
            q.x = x + pick(c.bendX, rowLeft.bend.x, rowRight.bend.x);
            q.y = y + pick(c.bendY, rowLeft.bend.y, rowRight.bend.y);
            q.protection = pick(c.protection, rowLeft.protection, rowRight.protection);
            q.reflection = pick(c.reflection, rowLeft.reflection, rowRight.reflection);
            const IntLanes rowInside = left ? IntLanes{} - rowLeft.inside : IntLanes{} - rowRight.inside;
            inside = column ? columnInside : rowInside;
        }
        return true;
    }

private:
    // The edge of a pixel whose nearest side is d - r away.
    static Edge sideEdge(float d, float r, V2 normal)
    {
        Edge e;
        e.distance = std::max(d, 0.0f) + std::min(d, 0.0f) - r;
        e.normal = normal;
        e.localRadius = r;
        return e;
    }
    static Lanes load(const std::vector<float> &v, int i)
    {
        Lanes l;
        std::memcpy(&l, v.data() + i, sizeof l);
        return l;
    }

    struct ColumnLanes {
        std::vector<float> bendX, bendY, protection, reflection;
        std::vector<int> inside; // -1 inside the shape, as a lane's mask
    };

    const Frame &m_f;
    std::vector<float> m_qx, m_qy;
    std::vector<float> m_dx[2], m_dy[2];
    std::vector<Optics> m_columns[2], m_rows[2];
    ColumnLanes m_columnLanes[2];
};

Frame frameFor(const Backdrop &bd, const LensUniforms &u)
{
    Frame f{u, {}, {}, {}, false, 0, 0, 0, 0, {}, {}, {}, {}, false, {}, {}, 0};
    f.origin = {float(u.origin.x()), float(u.origin.y())};
    f.extent = {float(u.extent.width()), float(u.extent.height())};
    f.half = {std::max(f.extent.x / 2, 0.5f), std::max(f.extent.y / 2, 0.5f)};
    f.circle = u.material[2] > 0.5f;
    f.bevel = std::max(u.optics[0], 0.5f);
    f.neutral = u.tint[3] < 0.001f ? 1.0f : 0.0f;
    f.light = u.interaction[2];
    f.strength = u.optics[3];
    f.pointer = {u.interaction[0], u.interaction[1]};
    const V2 ld{-0.6508f + f.pointer.x * f.light * 0.16f, -0.7593f + f.pointer.y * f.light * 0.16f};
    const float ldl = std::max(len(ld), 1e-6f);
    f.lightDir = {ld.x / ldl, ld.y / ldl};
    const V2 centre{f.origin.x + f.half.x, f.origin.y + f.half.y};
    if (u.material[1] > 0.5f) {
        V4 sum = bd.straight(centre);
        sum = {2 * sum.r, 2 * sum.g, 2 * sum.b, 2 * sum.a};
        const float dx = 0.52f * f.half.x, dy = 0.52f * f.half.y;
        for (const V2 o : {V2{dx, dy}, V2{-dx, dy}, V2{dx, -dy}, V2{-dx, -dy}}) {
            const V4 c = bd.straight({centre.x + o.x, centre.y + o.y});
            sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
        }
        f.env = {sum.r / 6, sum.g / 6, sum.b / 6, sum.a / 6};
    } else {
        f.env = bd.straight(centre);
    }
    const float eL = lum(f.env);
    f.envChroma = {f.env.r - eL, f.env.g - eL, f.env.b - eL};
    f.dark = u.material[0] > 0.5f;
    const float ec[3] = {f.envChroma.x, f.envChroma.y, f.envChroma.z};
    for (int i = 0; i < 3; ++i)
        f.reflected[i] = std::clamp(0.96f + 0.32f * ec[i], 0.78f, 1.0f);
    f.contact = {f.origin.x + f.extent.x * (f.pointer.x * 0.5f + 0.5f),
                 f.origin.y + f.extent.y * (f.pointer.y * 0.5f + 0.5f)};
    f.glowScale = std::max(1.4f * std::min(f.extent.x, f.extent.y), 1.0f);
    return f;
}

// Painting waits for the bands, so they run on threads nothing else queues
// on: in the shared pool a file copy or a digest ahead of them would hold
// the frame.
QThreadPool &lensPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool; // lives as long as painting can
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        made->setExpiryTimeout(30000);
        return made;
    }();
    return *pool;
}

} // namespace

double lensSizeFactor(QSizeF logicalSize)
{
    const double shorter = std::min(logicalSize.width(), logicalSize.height());
    return std::clamp((shorter - 44.0) / 116.0, 0.0, 1.0);
}

std::array<float, 26> LensUniforms::floats() const
{
    return {float(origin.x()), float(origin.y()), float(extent.width()), float(extent.height()),
            radii[0], radii[1], radii[2], radii[3],
            optics[0], optics[1], optics[2], optics[3],
            material[0], material[1], material[2],
            tint[0], tint[1], tint[2], tint[3],
            interaction[0], interaction[1], interaction[2],
            fallback[0], fallback[1], fallback[2], fallback[3]};
}

LensUniforms VelminaLiquidLensStyle::applyTo(const QRectF &rect, QPointF alignment, const QColor &tint,
                                             double pixelScale, double light) const
{
    const double scale = pixelScale > 0 ? pixelScale : 1.0;
    const QSizeF logical(rect.width() / scale, rect.height() / scale);
    const double s = lensSizeFactor(logical);
    const double bevel =
        std::min(maximumBeauty ? 10 + 5 * s : 6 + 2 * s, 0.24 * std::min(logical.width(), logical.height()));

    const CornerRadii r = borderRadius.fittedTo(logical);

    LensUniforms u;
    u.origin = rect.topLeft();
    u.extent = rect.size();
    u.radii = {float(r.topLeft * scale), float(r.topRight * scale), float(r.bottomRight * scale),
               float(r.bottomLeft * scale)};
    u.optics = {float(bevel * scale), float((maximumBeauty ? 15 : 9) * (1 + 0.5 * s) * scale), float(s), 1.0f};
    u.material = {dark ? 1.0f : 0.0f, maximumBeauty ? 1.0f : 0.0f, shape == GlassShape::circle ? 1.0f : 0.0f};
    u.tint = {0, 0, 0, 0};
    u.interaction = {float(alignment.x()), float(alignment.y()), float(light)};
    u.fallback = {float(tint.redF()), float(tint.greenF()), float(tint.blueF()), float(tint.alphaF())};
    return u;
}

std::optional<QRectF> lensPhysicalRect(const QTransform &m, const QRectF &box, double devicePixelRatio,
                                       double *scale)
{
    constexpr double eps = 0.0001;
    if (std::fabs(m.m21()) >= eps || std::fabs(m.m12()) >= eps || std::fabs(m.m13()) >= eps
        || std::fabs(m.m23()) >= eps)
        return std::nullopt;
    const double sx = m.m11(), sy = m.m22();
    if (std::fabs(sx - sy) >= eps || !(sx > 0) || !(sy > 0))
        return std::nullopt;
    if (scale)
        *scale = std::fabs(sx);
    const QRectF mapped = m.mapRect(box);
    return QRectF(mapped.topLeft() * devicePixelRatio, mapped.size() * devicePixelRatio);
}

namespace LiquidLens {

QImage shade(const QImage &backdrop, const LensUniforms &u)
{
    const QImage in = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (in.isNull())
        return in;
    const Backdrop bd(in);
    const Frame f = frameFor(bd, u);
    const QRect area = QRectF(u.origin, u.extent).toAlignedRect().intersected(in.rect());
    if (area.isEmpty())
        return in;
    // Every pixel of the area is written below; only those around it are
    // copied (the lens usually covers the whole capture).
    QImage out(in.size(), in.format());
    out.setDevicePixelRatio(in.devicePixelRatio());
    const uchar *inBits = in.constBits();
    uchar *outBits = out.bits();
    const qsizetype stride = in.bytesPerLine();
    Q_ASSERT(out.bytesPerLine() == stride);
    for (int y = 0; y < in.height(); ++y) {
        const uchar *from = inBits + y * stride;
        uchar *to = outBits + y * stride;
        if (y < area.top() || y > area.bottom()) {
            std::memcpy(to, from, size_t(in.width()) * 4);
            continue;
        }
        std::memcpy(to, from, size_t(area.left()) * 4);
        const int right = area.right() + 1;
        std::memcpy(to + right * 4, from + right * 4, size_t(in.width() - right) * 4);
    }
    // A rounded rectangle's optics come from its rows and columns but in
    // the corners; a circle's are worked out for every pixel. So is the
    // glow's column term, padded like the columns' optics.
    std::optional<SideOptics> sides;
    std::vector<float> glowExponents, glowFactors;
    if (!f.circle) {
        sides.emplace(f, area);
        const size_t padded = size_t(area.width() + 3) / 4 * 4;
        glowExponents.resize(padded);
        glowFactors.resize(padded);
        for (size_t i = 0; i < padded; ++i) {
            const int x = area.left() + std::min(int(i), area.width() - 1);
            const GlowTerm t = glowTerm(x + 0.5f, f.contact.x, f.glowScale);
            glowExponents[i] = t.exponent;
            glowFactors[i] = t.factor;
        }
    }
    const auto lanesAt = [](const std::vector<float> &v, int i) {
        Lanes l;
        std::memcpy(&l, v.data() + i, sizeof l);
        return l;
    };
    const auto shadeRows = [&](std::pair<int, int> rows) {
        for (int y = rows.first; y < rows.second; ++y) {
            GlassMemo memo;
            const QRgb *src = reinterpret_cast<const QRgb *>(inBits + y * stride);
            QRgb *dst = reinterpret_cast<QRgb *>(outBits + y * stride);
            const GlowTerm glowRow = glowTerm(y + 0.5f, f.contact.y, f.glowScale);
            const int j = y - area.top();
            // Four neighbours at a time; past the row's end the idle lanes
            // repeat the last pixel's inputs and are not written.
            for (int x = area.left(); x <= area.right(); x += 4) {
                const int count = std::min(4, area.right() + 1 - x);
                const int i = x - area.left();
                QuadInput q;
                IntLanes inside{};
                const Lanes centres = __builtin_convertvector(IntLanes{x, x + 1, x + 2, x + 3}, Lanes) + 0.5f;
                if (sides && sides->quadAt(i, j, centres, y + 0.5f, q, inside)) {
                    // glowOf() lane by lane
                    const Lanes exponents = lanesAt(glowExponents, i);
                    const IntLanes reaches = exponents + glowRow.exponent > kGlowUnderflow;
                    const Lanes amount = lanesAt(glowFactors, i) * glowRow.factor * f.light * 0.1f;
                    q.glow = f.light <= 0 ? Lanes{} : (reaches ? amount : Lanes{});
                } else {
                    for (int lane = 0; lane < 4; ++lane) {
                        const int at = x + std::min(lane, count - 1);
                        const V2 p{at + 0.5f, y + 0.5f};
                        const Optics o = sides
                            ? sides->at(at - area.left(), j)
                            : opticsAt(f, edgeAt(f, {p.x - f.origin.x - f.half.x, p.y - f.origin.y - f.half.y}));
                        inside[lane] = o.inside ? -1 : 0;
                        setLane(q, lane, p, o, glowAt(f, p));
                    }
                }
                if (!anyLane(inside)) {
                    std::memcpy(dst + x, src + x, size_t(count) * 4);
                    continue;
                }
                const PixelLanes glass = colourOf(bd, f, q, memo);
                PixelLanes unchanged{};
                if (count == 4)
                    std::memcpy(&unchanged, src + x, sizeof unchanged);
                else
                    std::memcpy(&unchanged, src + x, size_t(count) * 4);
                const PixelLanes written = inside ? glass : unchanged;
                if (count == 4)
                    std::memcpy(dst + x, &written, sizeof written);
                else
                    std::memcpy(dst + x, &written, size_t(count) * 4);
            }
        }
    };
    // Every pixel is computed on its own, so bands of rows go to the thread
    // pool once the lens is large enough to be worth it.
    constexpr qint64 kParallelFrom = 16 * 1024;
    const int threads = lensPool().maxThreadCount();
    if (qint64(area.width()) * area.height() < kParallelFrom || threads == 1) {
        shadeRows({area.top(), area.bottom() + 1});
        return out;
    }
    std::vector<std::pair<int, int>> bands;
    const int step = std::max(1, (area.height() + threads - 1) / threads);
    for (int y = area.top(); y <= area.bottom(); y += step)
        bands.emplace_back(y, std::min(area.bottom() + 1, y + step));
    QtConcurrent::blockingMap(&lensPool(), bands, shadeRows);
    return out;
}

QRgb shadePixel(const QImage &backdrop, const LensUniforms &u, int x, int y)
{
    const QImage in = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const Backdrop bd(in);
    const Frame f = frameFor(bd, u);
    return shadeAt(bd, f, {x + 0.5f, y + 0.5f}, reinterpret_cast<const QRgb *>(in.constScanLine(y))[x]);
}

double diffusionSigma(bool maximumBeauty, double sizeFactor) { return (maximumBeauty ? 4.5 : 6.0) + 2 * sizeFactor; }

QImage diffuse(const QImage &captured, bool maximumBeauty, double sizeFactor, double scale)
{
    // The lens bends what it reads, so a diffusion taken at half resolution
    // and scaled back shows no steps; at full resolution it cost most of a
    // frame.
    constexpr double kWorkingSigma = 2.0;
    return fastGaussianBlur(captured, diffusionSigma(maximumBeauty, sizeFactor) * scale, kWorkingSigma);
}

double fallbackSigma(double blurSigma, double sizeFactor) { return blurSigma * (1 + 0.6 * sizeFactor); }

} // namespace LiquidLens

} // namespace velmina
