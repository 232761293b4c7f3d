#pragma once

// The file viewer's decisions without a widget: what kind of file it shows,
// what the item shown is called and saved as, what its caption reads, what
// its download dialog offers, where the gallery goes on a key, and how a
// forward to several chats runs. The screen and its tests share these.

#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

// What the viewer is opened with: the file, its gallery and its messages.
struct FileViewerItems {
    QString url;
    QString fileName;
    // "image" or "video" mark the kind; any other value leaves it to the
    // extension.
    QString fileType;
    std::optional<qint64> fileSize;
    QStringList galleryUrls;  // two or more, else none
    QStringList galleryNames; // by position
    std::vector<Json> galleryMessages;
    std::optional<Json> message;
    bool isAlbum = false;
};

// The kind follows "image"/"video", else the extension of the name (or,
// without one, of the URL's path). Only `url` counts, never the item shown.
bool viewerShowsImage(const FileViewerItems &items);
bool viewerShowsVideo(const FileViewerItems &items);
// An image with at least two gallery URLs.
bool viewerIsGallery(const FileViewerItems &items);

// The gallery item at `index`, else the viewer's own URL.
QString viewerCurrentUrl(const FileViewerItems &items, int index);
// The message of the item shown: the gallery's when the lists match, else
// the viewer's own message while the viewer's own URL is shown; else none.
std::optional<Json> viewerCurrentMessage(const FileViewerItems &items, int index);
// "_id", else "id", as text.
QString viewerMessageId(const Json &message);

// The name of the item shown (never empty: "file" at worst).
QString viewerDisplayFileName(const FileViewerItems &items, int index);
// The name a file is saved under: a stem that is an id (a UUID, 24 or more
// hex digits, or digits only) becomes "photo_"/"video_" and the message's
// local time; the extension stays, or ".jpg"/".mp4" without one.
QString viewerStorageFileName(const QString &name, bool video, const std::optional<Json> &message,
                              const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The size of the item shown: its message's "size" when positive, else the
// viewer's own `fileSize` for its own URL.
std::optional<qint64> viewerCurrentFileSize(const FileViewerItems &items, int index);

// The caption under a photo: the message's text (unless it only repeats
// the file name) and "sender · dd.MM.yyyy, hh:mm"; both empty: none.
struct ViewerCaption {
    QString text;
    QString meta;
    bool empty() const { return text.isEmpty() && meta.isEmpty(); }
};
ViewerCaption viewerCaption(const std::optional<Json> &message, const QTimeZone &zone = QTimeZone::systemTimeZone());

// One entry of "download all": its name and URL.
struct ViewerDownloadItem {
    QString name;
    QString url;
    friend bool operator==(const ViewerDownloadItem &, const ViewerDownloadItem &) = default;
};
// The album's photos, without empty or repeated URLs; none for a gallery
// that is not an album.
std::vector<ViewerDownloadItem> viewerDownloadItems(const FileViewerItems &items);

// What the download dialog shows.
struct ViewerDownloadDialogLook {
    QString subtitle;
    QString primaryLabel;
    QString allLabel; // empty: no "download all"
};
ViewerDownloadDialogLook viewerDownloadDialogLook(const FileViewerItems &items, int index);

// The toolbar's height for a text scale that makes 22 px `scaled22`.
double viewerToolbarHeight(double scaled22);

// Gallery paging by the arrow keys: only a first key-down counts (not a
// repeat); Left and Right are handled even where nothing moves.
struct GalleryKeyAnswer {
    bool handled = false;
    int index = 0;
};
enum class KeyPhase { down, repeat, up };
GalleryKeyAnswer galleryKey(bool gallery, int count, int index, int key, KeyPhase phase);

// Forwards one message to each chat in turn, the comment with the first
// only; stops at the first failure and gives its text (none: all went).
using ForwardOne = std::function<QCoro::Task<std::optional<QString>>(QString comment, QString chatId)>;
QCoro::Task<std::optional<QString>> forwardToEach(QStringList chatIds, QString comment, ForwardOne forwardOne);

// "03:07 / 1:02:03".
QString viewerPlaybackTime(qint64 positionMs, qint64 durationMs);

// The zoom after a wheel step over a picture shown contained in `area`:
// 1.25 times closer a step up, 0.8 a step down, from "contained" (1) up to
// three times "covered". Every viewer of pictures (files, stories, notes)
// zooms so.
double pictureWheelZoom(double zoom, int wheelDeltaY, QSizeF picture, QSizeF area);

} // namespace velmina
