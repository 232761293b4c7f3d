#pragma once

// The system's sharing of a text or of files. A desktop has no share
// facility of its own, so its sheet answers that nothing was handed over;
// the callers show their own failure text.

#include <QtCore/QList>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

namespace velmina {

// A file handed to the sharing under the name the receiver sees.
struct SharedFile {
    QString path;
    QString name;
    bool operator==(const SharedFile &) const = default;
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // True once the text reached the system's sharing.
    virtual QCoro::Task<bool> shareText(QString text) = 0;
    // The files with the text as their message (none when it is empty).
    virtual QCoro::Task<bool> shareFiles(QList<SharedFile>, QString) { co_return false; }
};

class DesktopShareSheet final : public ShareSheet {
public:
    QCoro::Task<bool> shareText(QString) override { co_return false; }
};

} // namespace velmina
