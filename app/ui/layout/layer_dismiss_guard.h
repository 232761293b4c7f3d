#pragma once

// A layer's content that holds what the person typed answers whether a
// press outside, Escape or a drag down may dismiss its layer: it keeps the
// text itself and says yes, or asks first as a page's back arrow does. The
// guard is attached to any widget inside the content; the layer asks the
// first one it finds, once at a time, and a "no" keeps it open.

#include <QtCore/QObject>
#include <QtWidgets/QWidget>
#include <functional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmina {

class LayerDismissGuard : public QObject {
public:
    using Ask = std::function<QCoro::Task<bool>()>;

    LayerDismissGuard(QWidget *guarded, Ask ask)
        : QObject(guarded)
        , m_ask(std::move(ask))
    {
    }

    QCoro::Task<bool> mayDismiss() const { return m_ask(); }
    // Set while the question is out, so a second press does not ask again.
    bool asking() const { return m_asking; }
    void setAsking(bool asking) { m_asking = asking; }

    // The guard inside the content, or null.
    static LayerDismissGuard *in(const QWidget *content)
    {
        if (!content)
            return nullptr;
        for (QObject *one : content->findChildren<QObject *>())
            if (auto *guard = dynamic_cast<LayerDismissGuard *>(one))
                return guard;
        return nullptr;
    }

private:
    Ask m_ask;
    bool m_asking = false;
};

} // namespace velmina
