/*
 * Copies a window, a rectangle of the desktop or the whole virtual screen at regular intervals and
 * hands each picture to a callback. A thread of the object's own does the grabbing, so the
 * callback runs on that thread and not on the one that opened the source. The destructor raises a
 * flag under the lock, wakes the thread and joins it.
 */
#include "platform/host_frames.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velmina {

namespace {

// Integer division gives 66 ms. It is the pause after a grab, so the real rate stays a little
// under 15 a second.
constexpr auto kFrameInterval = std::chrono::milliseconds(1000 / 15);

// Grabs with BitBlt from the desktop's or the window's device context into
// a top-down 32-bit bitmap, which a QImage of the same layout copies.
class ScreenFrames final : public HostFrames {
public:
    ScreenFrames(QRect area, HWND window, FrameSink sink)
        : m_area(area)
        , m_window(window)
        , m_sink(std::move(sink))
        , m_thread([this] { run(); })
    {
    }
    ~ScreenFrames() override
    {
        {
            const std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        // The join waits for a callback in progress, so the callback must neither destroy this
        // object nor wait for the thread that does.
        m_thread.join();
    }

private:
    // The source's rectangle now, in its device context's coordinates;
    // empty when it has gone or has no size.
    QRect source() const
    {
        if (m_window) {
            RECT r{};
            if (!IsWindow(m_window) || !GetWindowRect(m_window, &r))
                return {};
            // A window's device context starts at its own corner: left 100 and right 900 give x 0
            // and width 800.
            return QRect(0, 0, r.right - r.left, r.bottom - r.top);
        }
        if (!m_area.isEmpty())
            return m_area;
        // The origin is negative when a monitor lies left of or above the primary one.
        return QRect(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                     GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    }

    QImage grab() const
    {
        const QRect from = source();
        if (from.width() <= 0 || from.height() <= 0)
            return {};
        HDC screen = m_window ? GetWindowDC(m_window) : GetDC(nullptr);
        if (!screen)
            return {};
        QImage image;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = from.width();
        // A negative height makes the rows run from the top down, as QImage expects.
        info.bmiHeader.biHeight = -from.height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void *bits = nullptr;
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (bitmap) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            if (BitBlt(memory, 0, 0, from.width(), from.height(), screen, from.x(), from.y(), SRCCOPY | CAPTUREBLT)) {
                // GDI may batch its drawing; the flush completes it before the bits are read
                // directly.
                GdiFlush();
                // The first QImage only borrows the bitmap's memory, which DeleteObject frees
                // below, hence the deep copy.
                image = QImage(static_cast<const uchar *>(bits), from.width(), from.height(), from.width() * 4,
                               QImage::Format_RGB32)
                            .copy();
            }
            // A bitmap must be out of the device context before it is deleted.
            SelectObject(memory, old);
            DeleteObject(bitmap);
        }
        if (memory)
            DeleteDC(memory);
        ReleaseDC(m_window, screen);
        return image;
    }

    void run()
    {
        std::unique_lock lock(m_lock);
        while (!m_stopping) {
            // The lock is not held while grabbing or in the callback, so the destructor can set
            // the flag meanwhile.
            lock.unlock();
            const QImage image = grab();
            if (!image.isNull())
                m_sink(image);
            lock.lock();
            m_wake.wait_for(lock, kFrameInterval, [this] { return m_stopping; });
        }
    }

    const QRect m_area;
    const HWND m_window;
    const FrameSink m_sink;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // Declared last, because the thread starts at once and uses all the members above.
    std::thread m_thread;
};

} // namespace

std::unique_ptr<HostFrames> openScreenFrames(QRect area, quintptr window, FrameSink sink)
{
    HWND handle = reinterpret_cast<HWND>(window);
    if (handle && !IsWindow(handle))
        throw std::runtime_error("NotFoundError: the window has gone");
    return std::make_unique<ScreenFrames>(area, handle, std::move(sink));
}

} // namespace velmina
