#pragma once

// Where a made picture goes: the system's save dialog and the share
// facility. A desktop has no share sheet here, so sharing puts the picture
// and its text on the clipboard. Tests give scripted ones.

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct SaveFileRequest {
    QString title;
    QString suggestedName;
    // Only names ending in these (without the dot).
    QStringList allowedExtensions;
};

class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    // The path the user picked, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickPath(SaveFileRequest request) = 0;
};

// A QFileDialog for saving over the window of `anchor`, opened with open()
// so the UI loop never nests; one at a time (a second ask answers none).
class QtSaveFileDialog final : public SaveFileDialog {
public:
    explicit QtSaveFileDialog(QWidget *anchor) : m_anchor(anchor) {}
    QCoro::Task<std::optional<QString>> pickPath(SaveFileRequest request) override;

private:
    QPointer<QWidget> m_anchor;
    std::shared_ptr<bool> m_open = std::make_shared<bool>(false);
};

class ImageShare {
public:
    virtual ~ImageShare() = default;
    // True once the picture (of `mimeType`) and its text were handed over.
    virtual QCoro::Task<bool> shareImage(QByteArray data, QString mimeType, QString text) = 0;
};

// The picture and the text on the clipboard together.
class ClipboardImageShare final : public ImageShare {
public:
    QCoro::Task<bool> shareImage(QByteArray data, QString mimeType, QString text) override;
};

// Writes `data` to `path` whole or not at all, replacing a file there;
// answers false when it could not.
bool writeFileWhole(const QString &path, const QByteArray &data);

} // namespace velmina
