#pragma once

// The small picture left of the pinned message's text in the chat header:
// the photo, the first frame of a video, or an icon for a voice note, an
// audio file or a document. `fileTypeIcon` picks a file's icon by its
// extension for the file cards of messages as well.

#include "models/message.h"
#include "theme/velmina_icons.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class PictureSource;

enum class FileTypeIconKind { photo, video, music, document, spreadsheet, presentation, archive, appPackage, program,
                              text, generic };
// The icon of a file name or address: by what follows the last dot of the
// text before any "?", in any case.
FileTypeIconKind fileTypeIconKind(const QString &nameOrUrl);
VelminaIcon fileTypeIcon(const QString &nameOrUrl);
VelminaIcon fileTypeGlyph(FileTypeIconKind kind);

enum class PinnedMessageMediaKind { none, image, video, videoCircle, voice, audio, file };

// `image` or `video` by the extension of an address or path, else `none`.
PinnedMessageMediaKind pinnedMediaKindForExtension(const QString &source);

// On a web address, a "file:" URI or a local path (Windows ones with
// drive letters and backslashes included): the lower-cased text after the
// last "." of its path ("" without one or after a trailing one), the last
// segment of its path (backslashes read as slashes; "" after a trailing
// separator), and whether the extension names a video.
QString fileExtensionOf(const QString &pathOrUrl);
QString fileNameOfPath(const QString &pathOrUrl);
bool isVideoMedia(const QString &pathOrUrl);

struct PinnedMessageMediaDescriptor {
    PinnedMessageMediaKind kind = PinnedMessageMediaKind::none;
    QString source;
    QString fileName;
    bool isLocal = false;

    // A message's file is local only when this client made the message and
    // it names a file that is no share; a peer's "localFilePath" or a
    // "file:" address from the wire is never followed.
    static PinnedMessageMediaDescriptor fromMessage(const Message *message);
    bool operator==(const PinnedMessageMediaDescriptor &) const = default;
};

// The accessibility label of the thumbnail of this kind.
QString pinnedMediaLabel(const PinnedMessageMediaDescriptor &descriptor);

// The 28 px thumbnail. A video's first frame is asked once per kind and
// source; the picture of a photo comes through `pictures`.
class PinnedMessageMediaPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 28;
    using PosterLoader = std::function<QCoro::Task<std::optional<QByteArray>>(QString source, bool local)>;

    PinnedMessageMediaPreview(PictureSource *pictures, PosterLoader posters, QWidget *parent = nullptr);
    void setMessage(const Message *message);
    void setColors(const QColor &icon, const QColor &background);
    const PinnedMessageMediaDescriptor &descriptor() const { return m_descriptor; }
    bool hasPoster() const { return !m_poster.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadPoster(PinnedMessageMediaDescriptor descriptor, quint64 generation);

    QPointer<PictureSource> m_pictures;
    PosterLoader m_posters;
    PinnedMessageMediaDescriptor m_descriptor;
    QImage m_poster;
    quint64 m_generation = 0;
    QColor m_icon;
    QColor m_background;
};

} // namespace velmina
