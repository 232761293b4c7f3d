#pragma once

// The views of a note's attachments and what they need: how a record is
// classified and described, its pictures decoded at the width they are
// shown (on a worker), the voice note's player and its recorder sheet, the
// picture viewer, and the name a file is opened under outside the app.

#include "ui/layout/navigator.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;

namespace velmina {

class AudioPlayer;
class AudioRecorder;
class FileOpener;
class FilePicker;
class NativeAudio;
class RecordingDevices;
class ThinProgressBar;
class WindowsPrivacy;
enum class WindowsDevice;

// What a note's attachments need of the system; without one, its kind
// fails with its own message.
struct NotebookMediaDeps {
    FilePicker *files = nullptr;
    // Null: the desktop's default applications.
    FileOpener *opener = nullptr;
    RecordingDevices *recording = nullptr;
    // Null: the microphone counts as allowed.
    WindowsPrivacy *privacy = nullptr;
    // Null: voice notes show as rows.
    NativeAudio *audio = nullptr;
    // The app's own temporary folder: drawings' pictures, recordings and the
    // copies files are opened from.
    QString tempDir;
    // The system's privacy switch, for the camera page; none: allowed.
    std::function<QCoro::Task<bool>(WindowsDevice)> windowsAllows = {};
};


enum class NotebookAssetKind { photo, file, voice, circle, sticker };

NotebookAssetKind notebookAssetKind(const Json &asset);
// The row's second line: "Редактируемый рисунок", "Рисунок", "Изображение"
// for pictures; else the name's extension in capitals, or "Файл".
QString notebookAssetSubtitle(const Json &asset);
// The extension shows a video or an audio file.
bool notebookVideoExtension(const QString &name);
bool notebookAudioExtension(const QString &name);

// The name a file is opened under in the temporary folder: the shown name
// made safe (no separators, reserved, control or direction characters, no
// trailing dots or blanks, a device name prefixed); empty when nothing of it
// is left.
QString notebookOpenName(const QString &name);

// "m:ss" of a count of seconds (minutes unpadded).
QString notebookClockText(qint64 seconds);

// The picture decoded `width` pixels wide at most (never larger than it
// is), on a worker; a null image when it cannot be read.
QCoro::Task<QImage> decodeNotebookPicture(QString path, int width);

// A photo across the width (cropped, at most 420 high) or a sticker of
// 168 × 168 at the left; a tap opens it, and with `onRemove` a button over
// its top right corner takes it out of the note.
class NotebookImageAsset : public QWidget {
    Q_OBJECT
public:
    NotebookImageAsset(QString file, bool sticker, std::function<void()> onOpen, std::function<void()> onRemove,
                       QWidget *parent = nullptr);
    ~NotebookImageAsset() override;
    bool isDecoded() const { return m_decoded; }
    bool isBroken() const { return m_decoded && m_image.isNull(); }
    const QImage &image() const { return m_image; }
    int decodeWidth() const { return m_decodeWidth; }
    QToolButton *removeButton() const { return m_remove; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void decode();
    QRectF pictureRect() const;

    QString m_file;
    bool m_sticker;
    std::function<void()> m_onOpen;
    QImage m_image;
    bool m_decoded = false;
    bool m_decoding = false;
    int m_decodeWidth = 0;
    QToolButton *m_remove = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A row's 48 × 42 picture, decoded 144 wide; the photo glyph when it cannot
// be read.
class NotebookThumbnail : public QWidget {
    Q_OBJECT
public:
    explicit NotebookThumbnail(QString file, QWidget *parent = nullptr);
    ~NotebookThumbnail() override;
    QSize sizeHint() const override { return {48, 42}; }
    bool isDecoded() const { return m_decoded; }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    bool m_decoded = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// What a voice view plays with.
struct NotebookAudioDeps {
    NativeAudio &audio;
    Clock &clock;
    QString tempDir;
};

// One voice note: play and pause, the progress and "Голосовая заметка · m:ss",
// and with `onRemove` "Убрать из заметки". It owns its player.
class NotebookVoiceAsset : public QWidget {
    Q_OBJECT
public:
    NotebookVoiceAsset(QString file, NotebookAudioDeps deps, std::function<void()> onRemove, QWidget *parent = nullptr);
    ~NotebookVoiceAsset() override;
    QToolButton *playButton() const { return m_play; }
    QToolButton *removeButton() const { return m_remove; }
    QString label() const;
    double progress() const;
    bool isPlaying() const { return m_playing; }
    AudioPlayer &player() { return *m_player; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> toggle();
    void refresh();

    QString m_file;
    std::unique_ptr<AudioPlayer> m_player;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    bool m_playing = false;
    QToolButton *m_play = nullptr;
    QToolButton *m_remove = nullptr;
    QLabel *m_label = nullptr;
    ThinProgressBar *m_bar = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The sheet that records one voice note as soon as it opens: "Идёт запись"
// with the time, "Отмена" (the file goes) and "Сохранить" (the sheet closes
// with the file's path).
class VoiceRecorderSheet : public QWidget {
    Q_OBJECT
public:
    VoiceRecorderSheet(std::unique_ptr<AudioRecorder> recorder, Clock &clock, QString tempDir,
                       QWidget *parent = nullptr);
    ~VoiceRecorderSheet() override;
    const std::optional<QString> &error() const { return m_error; }
    int elapsedSeconds() const { return m_elapsed; }
    const QString &recordingPath() const { return m_path; }
    QString statusText() const;
    QToolButton *cancelButton() const { return m_cancel; }
    QToolButton *saveButton() const { return m_save; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> start();
    QCoro::Task<> finish(bool keep);
    void refresh();

    std::unique_ptr<AudioRecorder> m_recorder;
    Clock &m_clock;
    QString m_tempDir;
    Timer m_ticker;
    int m_elapsed = 0;
    QString m_path;
    std::optional<QString> m_error;
    bool m_started = false;
    bool m_finishing = false;
    QLabel *m_mic = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_cancel = nullptr;
    QToolButton *m_save = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The recorder shown as a sheet that only its own buttons close; the path
// of the recorded file, or none.
QCoro::Task<std::optional<QString>> showVoiceRecorderSheet(QWidget *context, std::unique_ptr<AudioRecorder> recorder,
                                                           Clock &clock, QString tempDir);

// A picture attachment on a page of its own, fitted, zoomed by the wheel and
// dragged when zoomed; "Редактировать рисунок" (for a drawing) closes it
// with true.
class NotebookPictureViewer : public NavigatorPage {
    Q_OBJECT
public:
    NotebookPictureViewer(QString name, QString file, bool editable, QWidget *parent = nullptr);
    ~NotebookPictureViewer() override;
    bool isDecoded() const { return m_decoded; }
    bool isBroken() const { return m_decoded && m_image.isNull(); }
    double zoom() const { return m_zoom; }
    QToolButton *editButton() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QRectF imageArea() const;

    QString m_file;
    QImage m_image;
    bool m_decoded = false;
    bool m_decoding = false;
    double m_zoom = 1;
    QPointF m_pan;
    QPointF m_pressAt;
    QWidget *m_bar = nullptr;
    QToolButton *m_edit = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
