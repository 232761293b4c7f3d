/*
 * Turns a wallpaper id into an accent colour by trying the cache, then fixed rules for known ids,
 * then the picture itself, decoded on a worker. resolve and the end of startResolution share
 * m_cache and m_pending under the key cacheKey makes, so work for a key starts at most once.
 * Loading and extraction are static and touch no members, which lets them run on the worker while
 * the resolver itself may be destroyed. Listeners run after an answer was cached, so a resolve
 * call made from one of them already finds it.
 */
#include "theme/wallpaper_accent_resolver.h"

#include "theme/chat_wallpaper_catalog.h"
#include "theme/color_utils.h"
#include "theme/velmina_icons.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <array>
#include <cmath>

namespace velmina {

namespace {

// Absent and empty ids count as built in, so resolve may dereference the optional once this has
// returned false.
bool isBuiltInWallpaper(const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return true;
    for (const char *known : {"default", "chat_app_default", "pets_default", "pets_light", "pets_dark"})
        if (*id == QLatin1String(known))
            return true;
    return false;
}

// A file that can't be opened gives the same empty array as an empty file; startResolution takes
// both as no picture.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

ChatWallpaperAccentResolver::ChatWallpaperAccentResolver(ThemeAccent themeAccent)
    : m_themeAccent(std::move(themeAccent))
{
}

// Running coroutines hold the same flag. Clearing it here stops them from touching the members
// when their worker answers.
ChatWallpaperAccentResolver::~ChatWallpaperAccentResolver() { *m_alive = false; }

QString ChatWallpaperAccentResolver::cacheKey(const std::optional<QString> &wallpaperId, bool dark)
{
    // " space " with dark gives "space:dark"; an absent or blank id without dark gives
    // "default:light".
    QString id = wallpaperId ? wallpaperId->trimmed() : QString();
    if (id.isEmpty())
        id = QStringLiteral("default");
    return id + (dark ? QStringLiteral(":dark") : QStringLiteral(":light"));
}

std::optional<QColor> ChatWallpaperAccentResolver::knownAccent(const QString &id) const
{
    if (id == u"love_hearts")
        return QColor::fromRgba(0xFF414C5B);
    if (id == u"matrix")
        return QColor::fromRgba(0xFF3A4F57);
    if (id == u"space" || id == u"custom_white")
        return QColor::fromRgba(0xFF34414B);
    // When the callback is unset or builds no colour, the id goes on to the picture route like an
    // unknown one.
    if (id.startsWith(QLatin1String("loc_")))
        return m_themeAccent ? m_themeAccent(id) : std::nullopt;
    return std::nullopt;
}

QColor ChatWallpaperAccentResolver::resolve(const std::optional<QString> &wallpaperId, bool dark, const QColor &fallback)
{
    const QString key = cacheKey(wallpaperId, dark);
    if (const auto it = m_cache.constFind(key); it != m_cache.cend())
        return *it;
    if (isBuiltInWallpaper(wallpaperId)) {
        // The first caller's fallback stays for this key: a later call with a different fallback
        // still gets this one.
        m_cache.insert(key, fallback);
        return fallback;
    }
    if (const std::optional<QColor> known = knownAccent(*wallpaperId)) {
        m_cache.insert(key, *known);
        return *known;
    }
    // Further calls while the work runs get their own fallback and start no second job. The key
    // goes in before the start because the coroutine takes it out when it finishes.
    if (!m_pending.contains(key)) {
        m_pending.insert(key);
        startResolution(*wallpaperId, dark, fallback);
    }
    return fallback;
}

void ChatWallpaperAccentResolver::startResolution(QString id, bool dark, QColor fallback)
{
    ++m_started;
    // The lambda captures nothing and takes all it needs as parameters. Those are copied into the
    // coroutine frame, while captures would die with the temporary lambda before the work is done.
    spawnDetached([](ChatWallpaperAccentResolver *self, std::shared_ptr<bool> alive, QString id, bool dark,
                     QColor fallback) -> QCoro::Task<> {
        const QString key = cacheKey(id, dark);
        const QRgb fallbackArgb = fallback.rgba();
        // Reading and decoding both stay off the UI loop: a large picture
        // takes a while to read as well.
        auto work = [id, dark, fallbackArgb]() -> std::optional<QRgb> {
            const std::optional<QByteArray> bytes = loadWallpaperBytes(id);
            // No bytes means no answer and no listener call. Bytes that are no picture differ:
            // extractWallpaperAccent returns the fallback as an ordinary answer, and the listeners
            // do run.
            if (!bytes || bytes->isEmpty())
                return std::nullopt;
            return extractWallpaperAccent(*bytes, dark, fallbackArgb);
        };
        std::optional<QRgb> answer;
        try {
            auto running = runOnWorker<std::optional<QRgb>>(std::move(work));
            answer = co_await std::move(running);
        } catch (...) {
            // A failure counts as no answer, so the key still leaves m_pending below.
            answer = std::nullopt;
        }
        // Has to come before any use of self, which may have been destroyed during the wait.
        if (!*alive)
            co_return;
        self->m_pending.remove(key);
        if (self->m_cache.contains(key))
            co_return;
        // The fallback is cached too, so an unreadable picture isn't tried again during this
        // resolver's life. Listeners stay quiet then, as resolve has already handed out that
        // colour.
        self->m_cache.insert(key, answer ? QColor::fromRgba(*answer) : fallback);
        if (answer)
            self->callListeners();
    }(this, m_alive, std::move(id), dark, fallback));
}

int ChatWallpaperAccentResolver::addListener(std::function<void()> listener)
{
    // Ids count up and aren't reused, so removing one twice can't hit a newer listener.
    const int id = m_nextListener++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void ChatWallpaperAccentResolver::removeListener(int id)
{
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
        if (it->first == id) {
            m_listeners.erase(it);
            return;
        }
}

void ChatWallpaperAccentResolver::callListeners()
{
    // Iterating over a copy lets a listener add or remove entries. One removed during the round is
    // still called in that round.
    const auto copy = m_listeners;
    for (const auto &[id, listener] : copy) {
        try {
            listener();
        } catch (...) {
            // One listener's failure leaves the others their call.
        }
    }
}

std::optional<QByteArray> ChatWallpaperAccentResolver::loadWallpaperBytes(const QString &id)
{
    if (isBuiltInWallpaper(id))
        return std::nullopt;
    if (id.startsWith(QLatin1Char('{'))) {
        if (const std::optional<QString> path = ChatWallpaper::customImagePath(id))
            if (ChatWallpaper::isOpenablePicturePath(*path) && QFileInfo(*path).isFile())
                return readWhole(*path);
    }
    if (id.startsWith(QLatin1String("assets/"))) {
        // Only the app's own resources: the prefix keeps it inside them.
        if (id.contains(QLatin1String("..")))
            return std::nullopt;
        ensureAppResources();
        return readWhole(QStringLiteral(":/velmina/") + id);
    }
    // Matches a leading slash or a colon followed by one backslash: "C:\a.png" passes, "C:/a.png"
    // gives no bytes.
    if (id.startsWith(QLatin1Char('/')) || id.contains(QLatin1String(":\\"))) {
        // The path check stands first so that a refused path is never looked up on disk.
        if (!ChatWallpaper::isOpenablePicturePath(id) || !QFileInfo(id).isFile())
            return std::nullopt;
        return readWhole(id);
    }
    return std::nullopt;
}

QRgb ChatWallpaperAccentResolver::extractWallpaperAccent(const QByteArray &bytes, bool dark, QRgb fallback)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return fallback;
    constexpr int kSample = 64;
    // Only the spread of hues counts, so losing the proportions does no harm. Fast scaling picks
    // existing pixels instead of blending neighbours into new hues. At most 4096 pixels remain,
    // and smaller pictures keep their size.
    if (image.width() > kSample || image.height() > kSample)
        image = image.scaled(kSample, kSample, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The cast to QRgb below needs this 32-bit layout, with colour channels not premultiplied by
    // alpha.
    image = image.convertToFormat(QImage::Format_ARGB32);

    struct Bin {
        int count = 0;
        double s = 0, l = 0, r = 0, g = 0, b = 0;
    };
    std::array<Bin, 24> bins{};
    int total = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            if (qAlpha(px) < 180)
                continue;
            const double r = qRed(px) / 255.0, g = qGreen(px) / 255.0, b = qBlue(px) / 255.0;
            const double max = std::max({r, g, b}), min = std::min({r, g, b});
            const double l = (max + min) / 2;
            if (l > 0.94 || l < 0.07)
                continue;
            const double d = max - min;
            // Skips greys, and also keeps d away from zero for the hue divisions below.
            if (d < 0.05)
                continue;
            const double s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
            // Catches what the spread test lets through: (138, 128, 118) has d of about 0.078 but
            // a saturation of only 0.08.
            if (s < 0.12)
                continue;
            double hue;
            // Adding 6 lifts negative values into range. For (200, 50, 100), (g - b) / d is -1/3,
            // which becomes 5.67, hue 340 and bin 22.
            if (max == r)
                hue = 60 * std::fmod(std::fmod((g - b) / d, 6.0) + 6.0, 6.0);
            else if (max == g)
                hue = 60 * ((b - r) / d + 2);
            else
                hue = 60 * ((r - g) / d + 4);
            const int index = std::clamp(static_cast<int>(std::floor(hue / 15)), 0, 23);
            Bin &bin = bins[static_cast<std::size_t>(index)];
            ++bin.count;
            bin.s += s;
            bin.l += l;
            bin.r += r;
            bin.g += g;
            bin.b += b;
            ++total;
        }
    }
    if (total == 0)
        return fallback;
    const Bin *best = nullptr;
    double bestScore = 0;
    for (const Bin &bin : bins) {
        if (bin.count == 0)
            continue;
        const double ms = bin.s / bin.count, ml = bin.l / bin.count;
        // Saturation weighs most, while the square root damps the share of pixels. At lightness
        // 0.5, saturation 0.8 on a quarter of the pixels scores about 7.4, and saturation 0.3 on
        // three quarters only about 4.0.
        const double score = std::pow(ms, 1.4) * 4.5 + (1 - std::abs(2 * ml - 1)) * ms * 3 +
            std::sqrt(static_cast<double>(bin.count) / total) * 1.5 + (1 - std::abs(ml - 0.5) * 0.8);
        // On a tie the lower hue wins. Since total isn't zero here, at least one bin is filled and
        // best ends up set.
        if (!best || score > bestScore) {
            best = &bin;
            bestScore = score;
        }
    }
    const auto channel = [n = best->count](double sum) {
        return std::clamp(static_cast<int>(std::lround(sum / n * 255)), 0, 255);
    };
    const HslColor mean = toHsl(QColor(channel(best->r), channel(best->g), channel(best->b)));
    const double saturation = std::clamp(mean.saturation * 1.25, 0.58, 0.85);
    // Yellows and greens look brighter than other hues at equal HSL lightness, so they start
    // darker.
    const bool yellowToGreen = mean.hue >= 45 && mean.hue <= 160;
    double lightness = yellowToGreen ? (dark ? 0.30 : 0.34) : (dark ? 0.38 : 0.42);
    QColor color = fromHsl(mean.hue, saturation, lightness);
    const QColor white(Qt::white);
    // Darkens in steps until white text reaches a contrast of 3.8. The lower limit ends the loop
    // even for a hue that doesn't get there.
    while (contrastRatio(color, white) < 3.8 && lightness > 0.2) {
        lightness -= 0.02;
        color = fromHsl(mean.hue, saturation, lightness);
    }
    return color.rgba();
}

} // namespace velmina
