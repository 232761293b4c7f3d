#pragma once

// A send error over the top of the chat, with "OK" to clear it.

#include "ui/glass/glass_surface.h"

#include <functional>

class QAbstractButton;
class QLabel;

namespace velmina {

class SendErrorBanner : public LiquidGlassSurface {
public:
    explicit SendErrorBanner(std::function<void()> onOk);
    void setText(const QString &text);

private:
    SendErrorBanner(QLabel *text, QAbstractButton *ok, std::function<void()> onOk);
    QLabel *m_text;
};

} // namespace velmina
