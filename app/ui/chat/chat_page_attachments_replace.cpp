// New media on an own message: a file of the message's kind is picked,
// previewed with the message's text, stored (uploaded, or kept on the
// device in the notes) and put on the message, which keeps its id. The
// account and chat are noted first; the upload and the edit go only while
// they are still the screen's.

#include "ui/chat/chat_page_attachments.h"

#include "state/wait_guard.h"
#include "ui/chat/chat_snack.h"

#include "l10n/tr.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/media/media_names.h"
#include "state/media/media_preparation.h"
#include "state/media/media_state.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

namespace velmina {

// Runs the replacement as one coroutine in two stages: picking and preview, where a cancelled step
// ends the run with nothing stored, then preparing, storing and editing behind a blocking
// progress. The page may go during any wait, so each co_await is followed by a look at the weak
// reference before a member is touched. The snapshot taken at the start is compared again before
// storing and before the edit. Once the progress is open, the exits on a living page go through
// finish(), which closes it and ends the upload activity.
QCoro::Task<> ChatPageAttachments::changeMessageMedia(MessagePtr message)
{
    if (!message || m_disposed || !m_deps.filePicker)
        co_return;
    // The coroutine can outlive the page. This local can still be read then, so self.expired() has
    // to be tested before m_disposed or any other member.
    const std::weak_ptr<bool> self = m_alive;
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    const QString chatId = snapshot.lease.chatId;
    const bool notes = chatId == u"local_notes";
    // Type, file name and URL go into one lower-case string, so a message can be recognised by its
    // name when its type says nothing. Type "file" with the name "Clip.MP4" and no URL gives "file
    // clip.mp4 ".
    const QString joined = message->type.toLower() + QLatin1Char(' ') + message->fileName.value_or(QString()).toLower() +
                           QLatin1Char(' ') + message->fileUrl.value_or(QString()).toLower();
    // Video is decided first and photo excludes it, so a message that matches both is handled as a
    // video.
    const bool video = message->type == u"video" || message->type == u"p2p_video" || looksLikeVideoFile(joined);
    const bool photo = !video && (message->type == u"image" || looksLikeImageFile(joined));

    std::optional<MediaPreviewResult> preview;
    QString path;
    QString name;
    MediaPreviewType type = MediaPreviewType::file;
    try {
        const FilePickerType pickerType =
            video ? FilePickerType::videos : photo ? FilePickerType::images : FilePickerType::any;
        auto pickTask = m_deps.filePicker->pick({pickerType, false});
        const std::optional<std::vector<PickedFile>> picked = co_await std::move(pickTask);
        if (self.expired() || m_disposed || !picked || picked->empty())
            co_return;
        path = picked->front().path;
        const QString last = fileNameFromPath(path);
        if (video) {
            name = last.trimmed().isEmpty() ? QStringLiteral("video.mp4") : last;
            type = MediaPreviewType::video;
        } else if (photo) {
            name = last.trimmed().isEmpty() ? QStringLiteral("image.jpg") : last;
            type = MediaPreviewType::image;
        } else {
            // Here the picker's own name counts, not the last part of the path, and the type
            // follows from that name. In the two branches above the message's kind fixes the type,
            // whatever was picked.
            name = picked->front().name.trimmed().isEmpty() ? QStringLiteral("file") : picked->front().name;
            const QString lower = name.toLower();
            type = looksLikeImageFile(lower)   ? MediaPreviewType::image
                   : looksLikeVideoFile(lower) ? MediaPreviewType::video
                                               : MediaPreviewType::file;
        }
        const bool image = type == MediaPreviewType::image;
        auto openPreviewTask = openPreview(
            {.fileName = name,
             .filePath = path,
             .type = type,
             .stripPhotoMetadata = image ? std::optional<bool>(stripPhotoMetadataByDefault()) : std::nullopt,
             .initialCaption = message->content.value_or(QString()),
             .allowViewOnce = allowsViewOnce()});
        preview = co_await std::move(openPreviewTask);
        if (self.expired() || m_disposed || !preview)
            co_return;
    } catch (const StaleAnswer &) {
        // Goes on to whoever awaits this task. Unlike in the second try block, no progress is open
        // yet, so there is nothing to finish.
        throw;
    } catch (const std::exception &error) {
        if (!self.expired() && !m_disposed)
            showSnack({.text = l10n::trFormat(QStringLiteral("Ошибка: {0}"), {QString::fromUtf8(error.what())})});
        co_return;
    }
    // An edited file replaces path and name together, so that both describe what is really sent.
    // The type stays as it was chosen before the preview.
    if (preview->editedPath) {
        path = *preview->editedPath;
        name = fileNameFromPath(path);
    }

    std::function<void()> closeProgress = m_deps.showBlockingProgress ? m_deps.showBlockingProgress() : nullptr;
    const auto close = [&closeProgress] {
        // The function is emptied before it is called, so a second close() does nothing. A
        // successful run relies on this: it closes after the upload and again in finish().
        if (closeProgress)
            std::exchange(closeProgress, nullptr)();
    };
    // The prepared copy is this run's alone: it goes however the run ends,
    // also when the screen went meanwhile and nothing else is touched.
    struct PreparedCopy {
        std::optional<PreparedMedia> media;
        ~PreparedCopy()
        {
            if (media)
                MediaPreparationService::deletePendingTempFile(*media);
        }
    } preparedCopy;
    // The holder stands outside the try block, so the file is still there while the upload reads
    // it and goes only when the coroutine ends.
    std::optional<PreparedMedia> &prepared = preparedCopy.media;
    // Reads m_state, so it may be called only after self.expired() was found false. The notes
    // announce no upload and therefore end none.
    const auto finish = [&] {
        close();
        if (!notes)
            m_state.activity().emitUploadDone(chatId);
    };
    try {
        if (preview->stripPhotoMetadata.value_or(false)) {
            auto prepareImageForSendTask = prepareImageForSend(path, name, true);
            prepared = co_await std::move(prepareImageForSendTask);
            if (self.expired())
                co_return;
            if (m_disposed || !prepared) {
                finish();
                co_return;
            }
            path = prepared->path;
            name = prepared->fileName;
        }
        // Preparing a photo can take long enough for the chat to change, so the target is checked
        // before an upload is announced or begun.
        if (!m_seams.sendTargetCurrent(snapshot)) {
            finish();
            co_return;
        }
        if (!notes) {
            m_state.activity().emitUploadStart(chatId,
                                               type == MediaPreviewType::image   ? QStringLiteral("uploading_photo")
                                               : type == MediaPreviewType::video ? QStringLiteral("uploading_video")
                                                                                 : QStringLiteral("uploading_file"),
                                               name);
        }
        // Both calls give the same kind of task, so the code below needs no further case for the
        // notes: an absent or empty result is a failure in either.
        auto storing =
            notes ? m_state.media().localMediaFileName(path, name) : m_state.media().uploadMedia(path, name);
        const std::optional<QString> url = co_await std::move(storing);
        if (self.expired())
            co_return;
        if (m_disposed) {
            finish();
            co_return;
        }
        close();
        if (!url || url->isEmpty()) {
            showSnack({.text = l10n::tr(QStringLiteral("Не удалось загрузить медиа"))});
            finish();
            co_return;
        }
        // The chat may also have changed during the upload. The file is stored by now, but the
        // message is left as it was.
        if (!m_seams.sendTargetCurrent(snapshot)) {
            finish();
            co_return;
        }
        auto editing = m_state.media().editMessageMedia(chatId, message->id, preview->caption, name, *url);
        const std::optional<QString> error = co_await std::move(editing);
        if (self.expired())
            co_return;
        // A value here is the text of a failure; no value means that the edit went through. Either
        // way finish() follows.
        if (error && !m_disposed)
            showSnack({.text = *error});
        finish();
    } catch (const StaleAnswer &) {
        // The account changed meanwhile: the replacement ends quietly.
        if (self.expired())
            co_return;
        finish();
    } catch (const std::exception &error) {
        if (self.expired())
            co_return;
        if (!m_disposed)
            showSnack({.text = l10n::trFormat(QStringLiteral("Ошибка: {0}"), {QString::fromUtf8(error.what())})});
        finish();
    }
}

} // namespace velmina
