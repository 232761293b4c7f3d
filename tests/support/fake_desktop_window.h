#pragma once

// The host's window as the desktop service sees it: nothing is drawn; what
// it was asked is kept for the test to read.

#include "platform/desktop_window.h"

namespace velmina::testing {

class FakeWindow final : public DesktopWindow {
public:
    void prepare(const WindowOptions &o) override { options = o; }
    void setCloseIntercepted(bool on) override { intercepted = on; }
    void setBounds(const QRectF &b) override { rect = b; }
    QRectF bounds() const override { return rect; }
    bool isVisible() const override { return visible; }
    bool isMaximized() const override { return maximized; }
    bool isMinimized() const override { return false; }
    bool isFullScreen() const override { return false; }
    void setFullScreen(bool) override {}
    void show() override { visible = true; }
    void hide() override { visible = false; }
    void focus() override {}
    void restore() override {}
    void maximize() override { maximized = true; }
    bool destroy() override
    {
        destroyed = true;
        return true;
    }
    void setDarkFrame(bool) override {}

    WindowOptions options;
    QRectF rect;
    bool intercepted = false;
    bool visible = false;
    bool maximized = false;
    bool destroyed = false;
};

} // namespace velmina::testing
