#pragma once

// Reading pictures of the deployed program's window: how many colours an
// area holds (a plain area has a handful, text and avatars many), how much
// changed between two grabs, and a picture once the window stands still.

#include <QtCore/QElapsedTimer>
#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <set>

namespace velmina::testing {

// Every second pixel in both directions, inside the region (all of it when
// none is given).
inline int colourCount(const QImage &image, QRect region = {})
{
    std::set<QRgb> colours;
    region = region.isNull() ? image.rect() : region & image.rect();
    for (int y = region.top(); y <= region.bottom(); y += 2)
        for (int x = region.left(); x <= region.right(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Pixels, sampled as colourCount does, that differ between two pictures of
// one size inside the region; a blinking caret changes a handful.
inline int changedPixels(const QImage &a, const QImage &b, QRect region = {})
{
    if (a.size() != b.size() || a.isNull())
        return std::max(a.width() * a.height(), b.width() * b.height());
    region = region.isNull() ? a.rect() : region & a.rect();
    int changed = 0;
    for (int y = region.top(); y <= region.bottom(); y += 2)
        for (int x = region.left(); x <= region.right(); x += 2)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

// The picture once two grabs `intervalMs` apart differ in fewer than
// `tolerance` pixels (a caret's worth); the last grab when that does not
// happen in time.
inline QImage settledPicture(const std::function<QImage()> &grab, int intervalMs, int tolerance, int timeoutMs)
{
    QImage last = grab();
    QElapsedTimer since;
    since.start();
    (void)QTest::qWaitFor(
        [&] {
            if (since.elapsed() < intervalMs)
                return false;
            since.restart();
            QImage now = grab();
            const bool still = changedPixels(last, now) < tolerance;
            last = std::move(now);
            return still;
        },
        timeoutMs);
    return last;
}

} // namespace velmina::testing
