#pragma once

// The system's sharing of a text. A desktop has no share facility of its
// own, so its sheet answers that nothing was handed over; the callers show
// their own failure text.

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

namespace velmina {

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // True once the text reached the system's sharing.
    virtual QCoro::Task<bool> shareText(QString text) = 0;
};

class DesktopShareSheet final : public ShareSheet {
public:
    QCoro::Task<bool> shareText(QString) override { co_return false; }
};

} // namespace velmina
