// "Снять на камеру": a photo or a video from the camera page goes through
// the send preview like a picked file. The camera writes into the app's
// temp folder under a machine's name; the capture is shown under a person's
// ("Фото 2026-12-28 15:04.jpg"), sent under the same moment's upload name
// and deleted once sent or given up.

#include "ui/chat/chat_page_attachments.h"

#include "ui/chat/chat_snack.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/media/media_names.h"
#include "state/media/media_preparation.h"
#include "state/media/media_state.h"

#include "state/chats/chats_state.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace velmina {

namespace {

qint64 cameraFileLength(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

QCoro::Task<> ChatPageAttachments::openCamera()
{
    const std::weak_ptr<bool> self = m_alive;
    if (m_disposed || !m_deps.openCameraPage)
        co_return;
    if (m_deps.ensureAccess) {
        auto asking = m_deps.ensureAccess({WindowsDevice::camera});
        const bool allowed = co_await std::move(asking);
        if (self.expired() || m_disposed || !allowed)
            co_return;
    }
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    // The state outlives this screen: a copy made after the screen went is
    // still released through it.
    AppState &state = m_state;
    try {
        auto page = m_deps.openCameraPage();
        const std::optional<Json> shot = co_await std::move(page);
        if (self.expired() || m_disposed || !shot || !shot->is_object())
            co_return;
        const Json *file = field(*shot, "file");
        if (!file || !file->is_string())
            co_return;
        const QString taken = toQString(file->get<std::string>());
        const Json *type = field(*shot, "type");
        const bool video = type && type->is_string() && type->get<std::string>() == "video";
        if (!QFileInfo(taken).isFile()) {
            showSnack({.text = l10n::tr(QStringLiteral("Не удалось прочитать файл с камеры"))});
            co_return;
        }
        const QDateTime at = m_state.clock().nowLocal();
        // The capture is this flow's alone: it goes once sent or given up.
        struct Capture {
            MediaPreparationService &preparation;
            QString path;
            ~Capture() { preparation.deleteFileUnlessSame(path, QString()); }
        } capture{state.media().preparation(), taken};
        if (video) {
            const CaptureNames names = cameraCaptureNames(true, taken, at);
            auto previewing = openPreview({.fileName = names.shown,
                                           .filePath = taken,
                                           .type = MediaPreviewType::video,
                                           .initialCaption = snapshot.text.trimmed(),
                                           .allowViewOnce = allowsViewOnce()});
            const std::optional<MediaPreviewResult> preview = co_await std::move(previewing);
            if (self.expired() || m_disposed || !preview)
                co_return;
            QString path = preview->editedPath.value_or(taken);
            const QString name = videoUploadFileName(names.sent, path, at);
            qint64 size = cameraFileLength(path);
            if (size < 1 && path != taken) {
                // An edit that left nothing: the untrimmed video goes.
                path = taken;
                size = cameraFileLength(taken);
            }
            if (size < 1) {
                showSnack({.text = l10n::tr(QStringLiteral("Не удалось прочитать видео"))});
                co_return;
            }
            auto sending = sendOneMedia(snapshot, *preview, name, path, QStringLiteral("video"), size, std::nullopt,
                                        false);
            co_await std::move(sending);
            co_return;
        }
        const CaptureNames names = cameraCaptureNames(false, taken, at);
        auto previewing = openPreview({.fileName = names.shown,
                                       .filePath = taken,
                                       .type = MediaPreviewType::image,
                                       .stripPhotoMetadata = stripPhotoMetadataByDefault(),
                                       .initialCaption = snapshot.text.trimmed(),
                                       .allowViewOnce = allowsViewOnce()});
        const std::optional<MediaPreviewResult> preview = co_await std::move(previewing);
        if (self.expired() || m_disposed || !preview)
            co_return;
        const QString path = preview->editedPath.value_or(taken);
        auto preparing = prepareImageForSend(path, names.sent, preview->stripPhotoMetadata.value_or(false));
        std::optional<PreparedMedia> prepared = co_await std::move(preparing);
        if (!prepared) {
            co_return;
        }
        if (self.expired() || m_disposed) {
            state.media().preparation().deletePendingTempFile(*prepared);
            co_return;
        }
        const QString preparedName = prepared->fileName;
        const QString preparedPath = prepared->path;
        const qint64 preparedSize = prepared->size;
        // A snapshot no longer current releases the copy and sends nothing.
        auto sending = sendOneMedia(snapshot, *preview, preparedName, preparedPath, QStringLiteral("image"),
                                    preparedSize, std::move(prepared), true);
        co_await std::move(sending);
    } catch (const StaleAnswer &) {
        // The account changed under the send: nothing to tell in the next one.
    } catch (const std::exception &error) {
        qDebug().noquote() << "Camera send failed:" << error.what();
        if (!self.expired() && !m_disposed)
            showSnack({.text = l10n::tr(QStringLiteral("Не удалось подготовить файл с камеры"))});
    }
}

QCoro::Task<> ChatPageAttachments::sendVideoReactionFromMenu(QString messageId)
{
    const std::weak_ptr<bool> self = m_alive;
    if (m_disposed)
        co_return;
    if (!isPrivateChat()) {
        showSnack({.text = l10n::tr(QStringLiteral("Видео-реакции доступны только в личных чатах"))});
        co_return;
    }
    if (!m_deps.recordVideoReaction)
        co_return;
    // The sheet can stay open across a chat or account switch: the clip
    // belongs to the chat it was recorded for.
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    AppState &state = m_state;
    auto recording = m_deps.recordVideoReaction();
    const std::optional<LiveVideoReactionResult> clip = co_await std::move(recording);
    if (!clip)
        co_return;
    if (self.expired() || m_disposed || !m_seams.sendTargetCurrent(snapshot)) {
        QFile::remove(clip->path);
        co_return;
    }
    showSnack({.text = l10n::tr(QStringLiteral("Сжимаем и отправляем видео-реакцию…")),
               .replaceCurrent = true,
               .shownFor = std::chrono::seconds(30)});
    std::optional<QString> error;
    try {
        auto sending = state.media().sendVideoReaction(snapshot.lease.chatId, clip->durationMs, clip->path, messageId);
        error = co_await std::move(sending);
    } catch (const std::exception &failure) {
        QFile::remove(clip->path);
        qDebug().noquote() << "Video reaction failed:" << failure.what();
        co_return;
    }
    QFile::remove(clip->path);
    if (self.expired() || m_disposed)
        co_return;
    showSnack({.text = error.value_or(l10n::tr(QStringLiteral("Видео-реакция отправлена"))), .replaceCurrent = true});
}

} // namespace velmina
