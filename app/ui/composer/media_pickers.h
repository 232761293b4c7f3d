#pragma once

// What the chat's media sends ask of the user besides the composer: the
// file picker (a Qt file dialog opened window-modal, never a nested event
// loop; tests give a scripted one) and the media preview, whose stand-in
// confirms at once until the preview screen exists.

#include "state/media/picked_files.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <qcoro/qcorotask.h>


namespace velmina {

enum class FilePickerType { any, images, videos };

struct FilePickerRequest {
    FilePickerType type = FilePickerType::any;
    bool multiple = false;
    // Only files ending in these (without the dot); empty: what `type` offers.
    QStringList allowedExtensions{};
};

// The picker could not run; `code` is the facility's ("already_active",
// "permission_denied", ...).
struct FilePickerPlatformError : std::runtime_error {
    FilePickerPlatformError(QString errorCode, const QString &message)
        : std::runtime_error(message.toStdString()), code(std::move(errorCode))
    {
    }
    QString code;
};

// A file could not be read while the picker answered.
struct FilePickerFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The picked files, or none when cancelled.
    virtual QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest request) = 0;
};

// A QFileDialog over the window of `anchor`, opened with open() so the UI
// loop never nests; one at a time.
class QtFilePicker final : public FilePicker {
public:
    explicit QtFilePicker(QWidget *anchor) : m_anchor(anchor) {}
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest request) override;

private:
    QPointer<QWidget> m_anchor;
    std::shared_ptr<bool> m_open = std::make_shared<bool>(false);
};

enum class MediaPreviewType { image, video, file };

struct MediaPreviewRequest {
    QString fileName;
    QString filePath;
    MediaPreviewType type = MediaPreviewType::file;
    std::optional<bool> stripPhotoMetadata;
    QString initialCaption;
    bool allowViewOnce = true;
    QStringList filePaths; // an album's photos
};

struct MediaPreviewResult {
    QString caption;
    std::optional<QString> editedPath;
    std::optional<bool> stripPhotoMetadata;
    bool originalQuality = false;
    std::optional<QStringList> filePaths;
    std::optional<std::vector<std::optional<qint64>>> viewDurations;
    std::optional<qint64> viewDuration;
};

class MediaPreviewScreen {
public:
    virtual ~MediaPreviewScreen() = default;
    // None when the user backs out.
    virtual QCoro::Task<std::optional<MediaPreviewResult>> open(MediaPreviewRequest request) = 0;
};

// Until the preview screen: confirms at once with the initial caption, the
// given removal choice, no view timer and the default quality.
class ConfirmingMediaPreview final : public MediaPreviewScreen {
public:
    QCoro::Task<std::optional<MediaPreviewResult>> open(MediaPreviewRequest request) override;
};

} // namespace velmina
