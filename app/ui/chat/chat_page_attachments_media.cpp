// The chat's media sends: the picker guard, files picked or dropped, photo
// albums, videos, single photos and pasted images. Every flow notes a send
// snapshot before its first wait, goes on after each wait only while the
// screen and the snapshot's account and chat are still there, and empties
// the composer only when nothing was typed meanwhile.

#include "ui/chat/chat_page_attachments.h"

#include "state/wait_guard.h"
#include "ui/chat/chat_snack.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/media/media_names.h"
#include "state/media/media_state.h"
#include "storage/local_chat_options.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace velmina {

namespace {

// Gives the kind string that pickAndSendFileImpl hands to sendOneMedia; the photo and video flows
// pass their literal themselves. The file case shares the return after the switch, so a value
// outside the three also goes out as "file".
QString kindOf(MediaPreviewType type)
{
    switch (type) {
    case MediaPreviewType::image: return QStringLiteral("image");
    case MediaPreviewType::video: return QStringLiteral("video");
    case MediaPreviewType::file: break;
    }
    return QStringLiteral("file");
}

// Lowercases once before both checks, so "IMG.JPG" and "img.jpg" are judged alike. The image check
// comes first: text that both checks would accept is treated as an image. Whatever neither accepts
// is a plain file.
MediaPreviewType previewTypeOf(const QString &nameAndPath)
{
    const QString lower = nameAndPath.toLower();
    if (looksLikeImageFile(lower))
        return MediaPreviewType::image;
    if (looksLikeVideoFile(lower))
        return MediaPreviewType::video;
    return MediaPreviewType::file;
}

// The path's last segment by either separator, or the fallback when blank.
QString pickedName(const QString &path, const QString &fallback)
{
    const QString last = fileNameFromPath(path);
    // The trim serves the test alone: a name that has other characters besides spaces comes back
    // exactly as it was.
    return last.trimmed().isEmpty() ? fallback : last;
}

// Turns "no text" into "no value", so a message without a reply target carries an absent id
// instead of an empty one. Nothing is trimmed: a single space still counts as a value.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// False for a channel alone. A chat that cannot be found counts as allowed, so the preview still
// offers the choice while the chat is unknown.
bool ChatPageAttachments::allowsViewOnce() const
{
    const ChatPtr chat = m_state.chats().chatById(m_seams.chatId());
    return !chat || chat->type != u"channel";
}

// The starting value of the preview's switch. The preview's answer then decides, except in
// sendPastedImage, which opens no preview and uses this value directly.
bool ChatPageAttachments::stripPhotoMetadataByDefault() const { return m_seams.option(ChatOption::stripPhotoMetadata); }

QString ChatPageAttachments::micros() const { return QString::number(m_state.clock().nowMicros()); }

// The position is tested inside the callback, once the layout has settled, and not when the method
// is called. With always set that test is skipped and the list goes down wherever the reader was.
void ChatPageAttachments::scrollAfterMediaSend(bool always)
{
    m_seams.afterLayout([this, always] {
        if (!m_disposed && (always || m_seams.atBottom()))
            m_seams.scrollToBottom();
    });
}

// Without a preview dependency the answer is the same std::nullopt that an abandoned preview
// gives. Callers stop on it without a notice, so nothing is sent unpreviewed by these flows.
QCoro::Task<std::optional<MediaPreviewResult>> ChatPageAttachments::openPreview(MediaPreviewRequest request)
{
    if (!m_deps.mediaPreview)
        co_return std::nullopt;
    auto openTask = m_deps.mediaPreview->open(std::move(request));
    co_return co_await std::move(openTask);
}

// Runs one picker flow at a time. The flag covers the whole action, so the preview and the send
// count too, not just the system dialog. The action is a by-value parameter and lives in this
// coroutine's frame, which keeps the lambda's captures valid across its waits. What the action
// throws becomes at most one notice, with the label filled into it.
QCoro::Task<> ChatPageAttachments::runMediaPicker(QString label, std::function<QCoro::Task<>()> action)
{
    // The second action is never started here, so it takes no snapshot and opens no dialog.
    if (m_mediaPickerActive) {
        if (!m_disposed)
            showSnack({.text = l10n::tr(QStringLiteral("Окно выбора уже открыто"))});
        co_return;
    }
    const std::weak_ptr<bool> self = m_alive;
    m_mediaPickerActive = true;
    // The handlers only record the text. It is shown at the end, after the check that the page
    // still exists and after the flag is given back.
    std::optional<QString> notice;
    try {
        auto actionTask = action();
        co_await std::move(actionTask);
    } catch (const FilePickerPlatformError &error) {
        qDebug().noquote() << "Media picker platform error (" + error.code + "): " + QString::fromStdString(error.what());
        // Matched by fragment in lower case, the busy case first. "ALREADY_ACTIVE" gives the
        // "already open" text, "photo_access_denied" the one about permissions, and a code with
        // none of the fragments falls to the general text with the label.
        const QString code = error.code.toLower();
        if (code.contains(u"already_active"))
            notice = l10n::tr(QStringLiteral("Окно выбора уже открыто"));
        else if (code.contains(u"denied") || code.contains(u"permission"))
            notice = l10n::tr(QStringLiteral("Нет доступа к медиа. Проверьте разрешения приложения."));
        else
            notice = l10n::trFormat(QStringLiteral("Не удалось выбрать {0}"), {label});
    } catch (const FilePickerFileError &error) {
        qDebug().noquote() << "Media picker file error:" << error.what();
        notice = l10n::trFormat(QStringLiteral("Не удалось прочитать {0}"), {label});
    } catch (const StaleAnswer &) {
        // A send that came back to another session: nothing to tell.
    } catch (const std::exception &error) {
        qDebug().noquote() << "Media picker error:" << error.what();
        notice = l10n::trFormat(QStringLiteral("Не удалось выбрать {0}"), {label});
    }
    // The page may have been destroyed during the action, so this must come before any member is
    // touched, the flag included.
    if (self.expired())
        co_return;
    // Reached after success, after a handled error and after a stale answer alike. If it were
    // skipped on one of them, later picks on this page would be refused as already open.
    m_mediaPickerActive = false;
    if (notice && !m_disposed)
        showSnack({.text = *notice});
}

// The three public entries differ in label and action; the guard and the error notices are
// runMediaPicker's. The label is translated here because it is placed as it stands into sentences
// such as "Не удалось выбрать {0}".
QCoro::Task<> ChatPageAttachments::pickAndSendImage()
{
    auto runMediaPickerTask = runMediaPicker(l10n::tr(QStringLiteral("фото")), [this] { return pickAndSendImageImpl(); });
    co_await std::move(runMediaPickerTask);
}

QCoro::Task<> ChatPageAttachments::pickAndSendVideo()
{
    auto runMediaPickerTask = runMediaPicker(l10n::tr(QStringLiteral("видео")), [this] { return pickAndSendVideoImpl(); });
    co_await std::move(runMediaPickerTask);
}

QCoro::Task<> ChatPageAttachments::pickAndSendFile()
{
    // No file is passed, which makes the shared implementation open the picker. A dropped file
    // takes the same route with the file filled in.
    auto runMediaPickerTask = runMediaPicker(l10n::tr(QStringLiteral("файл")), [this] { return pickAndSendFileImpl(std::nullopt); });
    co_await std::move(runMediaPickerTask);
}

// Asks first whether one photo or an album is wanted. "single" is the one value compared, so
// another answer leads to the album; no answer ends the flow quietly.
QCoro::Task<> ChatPageAttachments::pickAndSendImageImpl()
{
    if (!m_deps.choosePhotoMode)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    auto choosePhotoModeTask = m_deps.choosePhotoMode();
    const std::optional<QString> mode = co_await std::move(choosePhotoModeTask);
    if (self.expired() || m_disposed || !mode)
        co_return;
    if (*mode == u"single") {
        auto single = pickAndSendSinglePhoto();
        co_await std::move(single);
    } else {
        auto album = pickAndSendPhotoAlbum();
        co_await std::move(album);
    }
}

// Returns a prepared copy that the caller must release or pass on to sendOneMedia, or
// std::nullopt. A failed preparation has already been told to the user here, so callers just
// return. A second attempt without stripping is made for an animation alone, and only if removal
// was a default and not somebody's choice.
QCoro::Task<std::optional<PreparedMedia>> ChatPageAttachments::prepareImageForSend(QString path, QString fileName,
                                                                                     bool strip, bool explicitStrip)
{
    const std::weak_ptr<bool> self = m_alive;
    MediaPreparationService &service = m_state.media().preparation();
    // A co_await cannot stand inside a catch handler, so the handler only notes whether a retry is
    // allowed and the retry runs below it.
    bool fallBack = false;
    try {
        // The kinds the account chose to remove (all four unless it chose).
        const QString user = m_state.currentUserId();
        // Stays empty when there is no option store, and the service is then called without a list
        // of kinds. An empty user id is likewise passed to the store as "no user".
        std::optional<QList<PhotoData>> removal;
        if (m_deps.options)
            removal = m_deps.options->photoDataKinds(user.isEmpty() ? std::nullopt : std::optional<QString>(user));
        auto prepareImageTask = service.prepareImage(path, fileName, strip, removal);
        co_return co_await std::move(prepareImageTask);
    } catch (const MediaPreparationService::PhotoCopyError &error) {
        // Only an animation goes without its clean copy: a still photo that
        // cannot be decoded might carry its location out.
        fallBack = error.animated;
    } catch (const std::exception &) {
        fallBack = false;
    }
    if (self.expired())
        co_return std::nullopt;
    // Read again because the account may have changed while the first attempt was waited for.
    const QString userId = m_state.currentUserId();
    // The account chose for itself, as opposed to the option's default.
    const bool storedChoice =
        m_deps.options && m_deps.options
                              ->read(userId.isEmpty() ? std::nullopt : std::optional<QString>(userId),
                                     chatOptionName(ChatOption::stripPhotoMetadata))
                              .has_value();
    // Every condition must hold. An animated picture with strip on, no explicit request and no
    // stored choice is tried again plain. The same picture with a stored choice gets the notice
    // instead and is not sent, because the account asked for the removal. A still photo never gets
    // here, as fallBack is false for it.
    if (strip && fallBack && !m_disposed && !explicitStrip && !storedChoice) {
        try {
            auto prepareImageTask = service.prepareImage(path, fileName);
            std::optional<PreparedMedia> plain = co_await std::move(prepareImageTask);
            co_return plain;
        } catch (const StaleAnswer &) {
            // Passed up untouched, so that a change of account does not end in the notice about
            // metadata.
            throw;
        } catch (const std::exception &) {
            // told below
        }
        if (self.expired())
            co_return std::nullopt;
    }
    // The text follows what was asked for: with strip on, the advice is to try another format;
    // otherwise it is a general failure.
    if (!m_disposed)
        showSnack({.text = strip ? l10n::tr(QStringLiteral("Не удалось удалить метаданные. Попробуйте фото в JPEG или PNG"))
                                 : l10n::tr(QStringLiteral("Не удалось подготовить фото"))});
    co_return std::nullopt;
}

// Serves the file button, with nothing passed, and each dropped file, with the file given. Both
// join at materializePickedFile and from there share the preview, the image preparation and the
// send. An image chosen as a file is still prepared like a photo.
QCoro::Task<> ChatPageAttachments::pickAndSendFileImpl(std::optional<PickedFile> dropped)
{
    const std::weak_ptr<bool> self = m_alive;
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    std::optional<PickedFile> file = std::move(dropped);
    if (!file) {
        if (!m_deps.filePicker)
            co_return;
        std::optional<std::vector<PickedFile>> picked;
        // Picker errors get their own texts here, so runMediaPicker receives none of them and
        // shows no second notice. The stale answer is the exception and is rethrown to it.
        std::optional<QString> failure;
        try {
            auto pickTask = m_deps.filePicker->pick({FilePickerType::any, false});
            picked = co_await std::move(pickTask);
        } catch (const FilePickerPlatformError &error) {
            qDebug().noquote() << "File picker platform error: " + error.code + ": " + QString::fromStdString(error.what());
            failure = l10n::tr(QStringLiteral("Не удалось открыть выбор файлов"));
        } catch (const StaleAnswer &) {
            throw;
        } catch (const std::exception &error) {
            qDebug().noquote() << "File picker error:" << error.what();
            failure = l10n::tr(QStringLiteral("Не удалось выбрать файл"));
        }
        if (self.expired() || m_disposed)
            co_return;
        if (failure) {
            showSnack({.text = *failure});
            co_return;
        }
        // Closing the dialog without a choice is no error and ends the flow silently.
        if (!picked || picked->empty())
            co_return;
        file = picked->front();
    }
    // From here on the record's name, path and size are used, not those of the picked file. The
    // time in microseconds goes along with the uploads folder for the copy's sake.
    auto materializePickedFileTask = materializePickedFile(WaitGuard(m_state), *file, m_state.media().pendingUploadsDir(),
                                                           m_state.clock().nowMicros());
    const std::optional<PickedFileRecord> record = co_await std::move(materializePickedFileTask);
    if (self.expired() || m_disposed)
        co_return;
    if (!record) {
        showSnack({.text = l10n::tr(QStringLiteral("Не удалось прочитать выбранный файл"))});
        co_return;
    }
    // Name and path are joined by a space so that either can reveal the type: a record whose name
    // has no extension can still be recognised by its path.
    const MediaPreviewType type = previewTypeOf(record->fileName + QLatin1Char(' ') + record->path);
    const bool image = type == MediaPreviewType::image;
    // The metadata switch is given a value for images only; for a video or another file it stays
    // absent.
    auto openPreviewTask = openPreview(
        {.fileName = record->fileName,
         .filePath = record->path,
         .type = type,
         .stripPhotoMetadata = image ? std::optional<bool>(stripPhotoMetadataByDefault()) : std::nullopt,
         .initialCaption = snapshot.text.trimmed(),
         .allowViewOnce = allowsViewOnce()});
    const std::optional<MediaPreviewResult> preview = co_await std::move(openPreviewTask);
    if (self.expired() || m_disposed || !preview)
        co_return;
    QString path = record->path;
    QString name = record->fileName;
    qint64 size = record->size;
    if (preview->editedPath) {
        path = *preview->editedPath;
        // An edit lives in a file of its own, so name and size have to follow it. If a 5 MB
        // picture is cropped to a 1 MB file, the size must become 1 MB before the file goes on.
        if (const QFileInfo edited(path); edited.isFile()) {
            size = edited.size();
            name = fileNameFromPath(path);
        }
    }
    std::optional<PreparedMedia> prepared;
    if (image) {
        auto prepareImageForSendTask = prepareImageForSend(path, name, preview->stripPhotoMetadata.value_or(false));
        prepared = co_await std::move(prepareImageForSendTask);
        if (self.expired())
            co_return;
        if (!prepared)
            co_return;
        // The copy is already on disk when the chat or account turns out to have changed, so it is
        // released before leaving.
        if (!m_seams.sendTargetCurrent(snapshot)) {
            m_state.media().preparation().deletePendingTempFile(*prepared);
            co_return;
        }
        // The upload is now the prepared copy. All three values move together, since the
        // preparation may have changed the name and the size as well as the place.
        path = prepared->path;
        name = prepared->fileName;
        size = prepared->size;
    }
    // The last argument is false, so a view duration chosen in the preview is not used in this
    // flow.
    auto sending = sendOneMedia(snapshot, *preview, name, path, kindOf(type), size, prepared, false);
    co_await std::move(sending);
}

// The common last step for a single item, whether picked, dropped or from the camera. It takes
// over the prepared copy: it releases it when the target has changed and after a successful send,
// while a returned error leaves the copy in place. Exceptions are not caught here and reach the
// calling flow.
QCoro::Task<> ChatPageAttachments::sendOneMedia(ComposerSendSnapshot snapshot, MediaPreviewResult preview,
                                                  QString name, QString path, QString kind, qint64 size,
                                                  std::optional<PreparedMedia> prepared, bool withViewDuration)
{
    const std::weak_ptr<bool> self = m_alive;
    // The service outlives the page: what was prepared goes even when the page went.
    MediaPreparationService &preparation = m_state.media().preparation();
    if (!m_seams.sendTargetCurrent(snapshot)) {
        if (prepared)
            preparation.deletePendingTempFile(*prepared);
        co_return;
    }
    // Done before the send is waited for, so the field does not keep the caption's text during a
    // long upload.
    m_seams.clearComposer(snapshot);
    MediaSendState::Options options;
    options.fileSizeBytes = size;
    options.replyToId = nonEmpty(replyTargetId(snapshot.replyTo));
    // The preview asks about original quality and the send option says the opposite:
    // originalQuality true gives prepareRegularVideo false. It is set whatever the kind is.
    options.prepareRegularVideo = !preview.originalQuality;
    // The single photo and camera photo flows ask for this. For the others the duration is left
    // unset even if the preview returned one.
    if (withViewDuration)
        options.viewDuration = preview.viewDuration;
    if (m_seams.atBottom())
        scrollAfterMediaSend();
    auto sending =
        m_state.media().sendMediaMessage(snapshot.lease.chatId, preview.caption, name, path, kind, std::move(options));
    const std::optional<QString> error = co_await std::move(sending);
    // Stands before the check for a vanished page on purpose: it works through the local
    // reference, so the copy is removed even if the page closed during the upload.
    if (!error && prepared)
        preparation.deletePendingTempFile(*prepared);
    if (self.expired() || m_disposed)
        co_return;
    if (error) {
        showSnack({.text = *error});
        co_return;
    }
    m_seams.clearComposer(snapshot);
    // Asked again after the send, as the reader may have scrolled away while it ran.
    if (m_seams.atBottom())
        scrollAfterMediaSend();
}

// Two or more images in one drop become an album; the other files follow one by one, each with its
// own preview. Dropping a.jpg, b.png and c.pdf gives an album of two and then c.pdf. Dropping
// a.jpg and c.pdf gives two separate sends.
QCoro::Task<> ChatPageAttachments::sendDroppedFiles(QStringList paths)
{
    if (m_disposed || !m_state.chats().canSendToChat(m_seams.chat().get()))
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    if (paths.size() > kDroppedFilesLimit) {
        showSnack({.text = l10n::tr(QStringLiteral("За один раз можно отправить до 10 файлов")),
                   .shownFor = kDropNoticeDuration});
        // The cut comes before the filter below, so a folder among the kept paths still uses up a
        // place and no later file moves up to fill it.
        paths = paths.mid(0, kDroppedFilesLimit);
    }
    std::vector<PickedFile> files;
    for (const QString &path : paths) {
        // Tested before QFileInfo is asked, so no file query is made here for such a path.
        if (isNetworkOrDevicePath(path))
            continue;
        const QFileInfo info(path);
        // Folders and paths that no longer exist both fail this test and are left out without a
        // word, unless nothing remains at all.
        if (info.isFile())
            files.push_back({path, fileNameFromPath(path), info.size()});
    }
    if (files.empty()) {
        showSnack({.text = l10n::tr(QStringLiteral("Папки отправлять нельзя, выберите файлы")), .shownFor = kDropNoticeDuration});
        co_return;
    }
    // The two lists run in step: photoNames[i] belongs to photoPaths[i]. sendImageAlbum pairs them
    // by index.
    QStringList photoPaths;
    QStringList photoNames;
    for (const PickedFile &file : files)
        if (looksLikeImageFile(file.path.toLower())) {
            photoPaths << file.path;
            photoNames << file.name;
        }
    const bool album = photoPaths.size() >= 2;
    if (album) {
        auto runMediaPickerTask = runMediaPicker(l10n::tr(QStringLiteral("фото")),
                                [this, photoPaths, photoNames] { return sendImageAlbum(photoPaths, photoNames); });
        co_await std::move(runMediaPickerTask);
        if (self.expired())
            co_return;
    }
    // Each file is waited for to its end before the next starts; started together, they would be
    // turned away by runMediaPicker's flag. An album given up in its preview does not stop the
    // remaining files.
    for (const PickedFile &file : files) {
        if (album && photoPaths.contains(file.path))
            continue;
        if (m_disposed)
            co_return;
        auto runMediaPickerTask = runMediaPicker(l10n::tr(QStringLiteral("файл")), [this, file] { return pickAndSendFileImpl(file); });
        co_await std::move(runMediaPickerTask);
        if (self.expired())
            co_return;
    }
}

// Picks several images, keeps the first kAlbumLimit and hands paths and names to sendImageAlbum.
// Too many is no reason to stop: if the limit is the 10 that the notice names, 13 picked photos
// give the notice and an album of the first 10.
QCoro::Task<> ChatPageAttachments::pickAndSendPhotoAlbum()
{
    const std::weak_ptr<bool> self = m_alive;
    if (!m_deps.filePicker)
        co_return;
    std::optional<QString> failure;
    QStringList paths;
    QStringList names;
    try {
        auto pickTask = m_deps.filePicker->pick({FilePickerType::images, true});
        const std::optional<std::vector<PickedFile>> picked = co_await std::move(pickTask);
        if (self.expired() || m_disposed || !picked || picked->empty())
            co_return;
        if (int(picked->size()) > kAlbumLimit)
            showSnack({.text = l10n::tr(QStringLiteral("Можно выбрать до 10 фото"))});
        for (int i = 0; i < std::min(int(picked->size()), kAlbumLimit); ++i) {
            paths << (*picked)[size_t(i)].path;
            names << pickedName(paths.back(), QStringLiteral("image.jpg"));
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &error) {
        qDebug().noquote() << "Error picking multiple images:" << error.what();
        failure = l10n::tr(QStringLiteral("Не удалось выбрать фото"));
    }
    // The failure is kept until here so that the page's existence is checked before a notice is
    // shown through it.
    if (self.expired())
        co_return;
    if (failure) {
        if (!m_disposed)
            showSnack({.text = *failure});
        co_return;
    }
    // Outside the try block, so a failure while sending is not reported as a failure to pick.
    auto sendImageAlbumTask = sendImageAlbum(paths, names);
    co_await std::move(sendImageAlbumTask);
}

// Works in two passes: all photos are prepared first, then sent one after another under one group
// id. A photo that cannot be prepared therefore stops the album before anything has gone out,
// while a send that is refused later affects that photo alone. The paths and names must match by
// index.
QCoro::Task<> ChatPageAttachments::sendImageAlbum(QStringList paths, QStringList names)
{
    const std::weak_ptr<bool> self = m_alive;
    // The service outlives the page: what was prepared goes even when the page went.
    MediaPreparationService &preparation = m_state.media().preparation();
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    if (paths.isEmpty() || m_disposed)
        co_return;
    std::vector<PreparedMedia> prepared;
    // Counts the copies already given to sendMediaMessage; dropUnsent deletes from this index on.
    // With four prepared and the second being sent it is 2, so the copies at indexes 2 and 3 go
    // and the first two are left alone.
    size_t handedOver = 0;
    const auto dropUnsent = [&] {
        for (size_t i = handedOver; i < prepared.size(); ++i)
            preparation.deletePendingTempFile(prepared[i]);
    };
    try {
        auto openPreviewTask = openPreview({.fileName = names.value(0),
                                  .filePath = paths.front(),
                                  .type = MediaPreviewType::image,
                                  .stripPhotoMetadata = stripPhotoMetadataByDefault(),
                                  .initialCaption = snapshot.text.trimmed(),
                                  .allowViewOnce = allowsViewOnce(),
                                  .filePaths = paths});
        const std::optional<MediaPreviewResult> preview = co_await std::move(openPreviewTask);
        if (self.expired() || !preview || !m_seams.sendTargetCurrent(snapshot))
            co_return;
        // The preview may return its own list of photos; without one the original list stands.
        const QStringList photos = preview->filePaths.value_or(paths);
        const QString replyId = replyTargetId(snapshot.replyTo);
        // One id for the whole album, made of the time in milliseconds and the number of paths,
        // such as "album_1700000000000_3" for three. The number is that of the list passed in,
        // even if the preview returned fewer photos.
        const QString groupId = QStringLiteral("album_") + QString::number(m_state.clock().nowMillis()) +
                                QLatin1Char('_') + QString::number(paths.size());
        const bool strip = preview->stripPhotoMetadata.value_or(false);
        for (int i = 0; i < photos.size(); ++i) {
            const QString &path = photos[i];
            // The given name is kept only while the same path is still at the same index. If a, b
            // and c come in and the preview returns b and c, index 0 holds b where a was, so b is
            // named after its path and not after a.
            QString name = i < paths.size() && paths[i] == path ? names.value(i) : fileNameFromPath(path);
            name = safeUploadFileName(name, QStringLiteral("image.jpg"), m_state.clock().nowLocal());
            auto prepareImageForSendTask = prepareImageForSend(path, name, strip);
            std::optional<PreparedMedia> photo = co_await std::move(prepareImageForSendTask);
            if (self.expired())
                co_return;
            if (!photo || !m_seams.sendTargetCurrent(snapshot)) {
                // Added to the list first, so that dropUnsent releases this copy together with the
                // earlier ones. Nothing has been handed over at this point, so all of them go.
                if (photo)
                    prepared.push_back(*photo);
                dropUnsent();
                co_return;
            }
            prepared.push_back(*photo);
        }
        for (size_t i = 0; i < prepared.size(); ++i) {
            // Checked before each photo, not once: after a switch of chat the photos already sent
            // stay sent and the rest are released.
            if (!m_seams.sendTargetCurrent(snapshot)) {
                dropUnsent();
                co_return;
            }
            m_seams.clearComposer(snapshot);
            MediaSendState::Options options;
            options.fileSizeBytes = prepared[i].size;
            // The reply goes with the first photo alone, as does the caption below; otherwise both
            // would be repeated on each photo of the album.
            options.replyToId = i == 0 ? nonEmpty(replyId) : std::nullopt;
            options.mediaGroupId = groupId;
            options.mediaGroupIndex = qint64(i);
            // Durations match photos by index. A list shorter than the album leaves the later
            // photos without a duration.
            if (preview->viewDurations && preview->viewDurations->size() > i)
                options.viewDuration = (*preview->viewDurations)[i];
            const PreparedMedia photo = prepared[i];
            // Raised before the wait, not after it. If the send throws, dropUnsent in the handlers
            // then skips this photo and deletes only those that were never handed over.
            handedOver = i + 1;
            auto sending = m_state.media().sendMediaMessage(snapshot.lease.chatId, i == 0 ? preview->caption : QString(),
                                                          photo.fileName, photo.path, QStringLiteral("image"),
                                                          std::move(options));
            const std::optional<QString> error = co_await std::move(sending);
            if (!error)
                preparation.deletePendingTempFile(photo);
            if (self.expired())
                co_return;
            // A refused photo does not stop the album.
            if (error && m_seams.sendTargetCurrent(snapshot))
                showSnack({.text = *error});
        }
        // One scroll for the whole album, after its last photo.
        if (m_seams.sendTargetCurrent(snapshot) && m_seams.atBottom())
            scrollAfterMediaSend();
    } catch (const StaleAnswer &) {
        // The account changed under the album: the rest is not sent, and
        // the next account hears nothing of it.
        if (self.expired())
            co_return;
        // Photos sent before the change are not touched; the copies still waiting are deleted.
        dropUnsent();
    } catch (const std::exception &error) {
        qDebug().noquote() << "Error sending image album:" << error.what();
        if (self.expired())
            co_return;
        if (!m_disposed)
            showSnack({.text = l10n::tr(QStringLiteral("Не удалось отправить фото"))});
        dropUnsent();
    }
}

// Has no handlers of its own: picker and send errors reach runMediaPicker, which words the notice.
// The order is pick, preview, prepare, send, and the preparation works on the edited file if the
// preview made one.
QCoro::Task<> ChatPageAttachments::pickAndSendSinglePhoto()
{
    const std::weak_ptr<bool> self = m_alive;
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    if (!m_deps.filePicker)
        co_return;
    auto pickTask = m_deps.filePicker->pick({FilePickerType::images, false});
    const std::optional<std::vector<PickedFile>> picked = co_await std::move(pickTask);
    if (self.expired() || m_disposed || !picked || picked->empty())
        co_return;
    QString path = picked->front().path;
    QString name = pickedName(path, QStringLiteral("image.jpg"));
    // The Qt picker always gives a path; a photo without one has nothing to prepare.
    auto openPreviewTask = openPreview(
        {.fileName = name,
         .filePath = path,
         .type = MediaPreviewType::image,
         .stripPhotoMetadata = stripPhotoMetadataByDefault(),
         .initialCaption = snapshot.text.trimmed(),
         .allowViewOnce = allowsViewOnce()});
    const std::optional<MediaPreviewResult> preview = co_await std::move(openPreviewTask);
    if (self.expired() || m_disposed || !preview)
        co_return;
    if (preview->editedPath) {
        path = *preview->editedPath;
        // The name is taken from the edited file too, so that its extension fits the file that is
        // sent.
        name = pickedName(path, QStringLiteral("image.jpg"));
    }
    auto prepareImageForSendTask = prepareImageForSend(path, name, preview->stripPhotoMetadata.value_or(false));
    const std::optional<PreparedMedia> prepared = co_await std::move(prepareImageForSendTask);
    // No notice is needed here: prepareImageForSend has already shown one if it failed.
    if (self.expired() || !prepared)
        co_return;
    auto sending = sendOneMedia(snapshot, *preview, prepared->fileName, prepared->path, QStringLiteral("image"),
                                prepared->size, prepared, true);
    co_await std::move(sending);
}

// Unlike the single photo flow it words its own failures. Only a picker platform error is passed
// up, since runMediaPicker tells a busy dialog from a refused permission by its code.
QCoro::Task<> ChatPageAttachments::pickAndSendVideoImpl()
{
    const std::weak_ptr<bool> self = m_alive;
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    if (!m_deps.filePicker)
        co_return;
    try {
        auto pickTask = m_deps.filePicker->pick({FilePickerType::videos, false});
        const std::optional<std::vector<PickedFile>> picked = co_await std::move(pickTask);
        if (self.expired() || m_disposed || !picked || picked->empty())
            co_return;
        const PickedFile pickedFile = picked->front();
        // One moment is taken for all names built below, so the preview's name and the upload's
        // name cannot differ by the time that passed in the preview.
        const QDateTime at = m_state.clock().nowLocal();
        const QString previewName =
            videoUploadFileName(pickedName(pickedFile.path, QStringLiteral("video.mp4")), pickedFile.path, at);
        auto openPreviewTask = openPreview({.fileName = previewName,
                                  .filePath = pickedFile.path,
                                  .type = MediaPreviewType::video,
                                  .initialCaption = snapshot.text.trimmed(),
                                  .allowViewOnce = allowsViewOnce()});
        const std::optional<MediaPreviewResult> preview = co_await std::move(openPreviewTask);
        if (self.expired() || m_disposed || !preview)
            co_return;
        QString path = preview->editedPath.value_or(pickedFile.path);
        QString name = videoUploadFileName(pickedName(path, previewName), path, at);
        const QFileInfo info(path);
        qint64 size = info.isFile() ? info.size() : 0;
        // Covers an empty file and a path that is not a readable file. The way out is a copy of
        // the originally picked video in the uploads folder, so an edit that left nothing is not
        // part of what is sent.
        if (size < 1) {
            std::optional<PickedFileRecord> copy;
            // A handler of its own turns a failed copy into "no copy", which is told as an
            // unreadable video and not as a failed send by the outer handler.
            try {
                auto copyPickedToUploadCacheTask = copyPickedToUploadCache(
                    WaitGuard(m_state), pickedFile, videoUploadFileName(pickedName(pickedFile.path, previewName), pickedFile.path, at),
                    m_state.media().pendingUploadsDir(), m_state.clock().nowMicros());
                copy = co_await std::move(copyPickedToUploadCacheTask);
            } catch (const StaleAnswer &) {
                throw;
            } catch (const std::exception &) {
                copy.reset();
            }
            if (self.expired() || m_disposed)
                co_return;
            if (!copy) {
                showSnack({.text = l10n::tr(QStringLiteral("Не удалось прочитать видео"))});
                co_return;
            }
            if (copy->size < 1) {
                showSnack({.text = l10n::tr(QStringLiteral("Видео не удалось прочитать"))});
                co_return;
            }
            // Path, name and size all switch to the copy, so the size sent along is that of the
            // file actually uploaded.
            path = copy->path;
            name = copy->fileName;
            size = copy->size;
        }
        auto sending = sendOneMedia(snapshot, *preview, name, path, QStringLiteral("video"), size, std::nullopt, false);
        co_await std::move(sending);
    } catch (const FilePickerPlatformError &) {
        throw; // the guard's notice
    } catch (const StaleAnswer &) {
        // The account changed under the send: nothing to tell in the next one.
    } catch (const std::exception &error) {
        qDebug().noquote() << "Pick/send video failed:" << error.what();
        if (!self.expired() && !m_disposed)
            showSnack({.text = l10n::tr(QStringLiteral("Не удалось отправить видео"))});
    }
}

// Sends without a preview: the composer's text becomes the caption and the stored option decides
// about metadata. The bytes are first written to a temporary file because the preparation works
// from a path. That file is removed by finish, and the prepared copy is released separately.
QCoro::Task<> ChatPageAttachments::sendPastedImage(QByteArray bytes)
{
    const std::weak_ptr<bool> self = m_alive;
    // The service outlives the page: what was prepared goes even when the page went.
    MediaPreparationService &preparation = m_state.media().preparation();
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    // A paste that arrives while another is still being sent is dropped without a notice.
    if (m_disposed || m_pastingImage || bytes.isEmpty())
        co_return;
    if (!m_state.chats().canSendToChat(m_seams.chat().get())) {
        showSnack({.text = l10n::tr(QStringLiteral("В этом чате нельзя отправлять вложения"))});
        co_return;
    }
    // Raised after the early checks, so those returns have no flag to give back.
    m_pastingImage = true;
    const QString name = correctImageExtension(bytes, QStringLiteral("clipboard.png"));
    // The part after the last dot: "clipboard.png" gives "png". The temporary file gets the
    // extension matched to the bytes.
    const QString extension = name.section(QLatin1Char('.'), -1);
    // In the app's own temporary folder, under a name no other file has.
    const QString folder = m_state.paths().tempDir();
    QDir().mkpath(folder);
    const QString pasted = folder + QStringLiteral("/vl_clipboard_") + micros() + QLatin1Char('.') + extension;
    QFile file(pasted);
    // NewOnly makes the open fail if the name is already taken, so an existing file is not
    // overwritten. The flush is part of the test because QFile buffers: write can report the full
    // count before the data has left the buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        if (file.exists() && file.size() != bytes.size())
            QFile::remove(pasted);
        m_pastingImage = false;
        co_return;
    }
    // Closed before the preparation opens the same path, so the whole picture is on disk and no
    // handle is in the way.
    file.close();
    // Captures the path by value and not the page, so it can still run after the page is gone.
    const auto finish = [pasted] { QFile::remove(pasted); };
    // A pasted picture is a photo like a picked one: resized and
    // recompressed, its data removed when the account says so.
    std::optional<PreparedMedia> prepared;
    {
        auto prepareImageForSendTask = prepareImageForSend(pasted, name, stripPhotoMetadataByDefault());
        prepared = co_await std::move(prepareImageForSendTask);
        if (self.expired()) {
            if (prepared)
                MediaPreparationService::deletePendingTempFile(*prepared);
            finish();
            co_return;
        }
        if (!prepared) {
            finish();
            m_pastingImage = false;
            co_return;
        }
    }
    const QString caption = snapshot.text.trimmed();
    const std::optional<QString> replyId = nonEmpty(replyTargetId(snapshot.replyTo));
    if (!m_seams.sendTargetCurrent(snapshot)) {
        if (prepared)
            preparation.deletePendingTempFile(*prepared);
        finish();
        m_pastingImage = false;
        co_return;
    }
    m_seams.clearComposer(snapshot);
    MediaSendState::Options options;
    options.fileSizeBytes = prepared ? prepared->size : qint64(bytes.size());
    options.replyToId = replyId;
    std::optional<QString> error;
    try {
        auto sending = m_state.media().sendMediaMessage(snapshot.lease.chatId, caption,
                                                          prepared ? prepared->fileName : name,
                                                          prepared ? prepared->path : pasted, QStringLiteral("image"),
                                                          std::move(options));
        error = co_await std::move(sending);
    } catch (...) {
        // The temporary file goes whatever was thrown, and the flag is reset only if the page
        // still exists. The exception then travels on unchanged.
        finish();
        if (!self.expired())
            m_pastingImage = false;
        throw;
    }
    // Both removals come before the check for a vanished page, since neither needs it.
    if (!error && prepared)
        preparation.deletePendingTempFile(*prepared);
    finish();
    if (self.expired())
        co_return;
    // Reset before the disposed check, so a page that still exists is not left with pasting
    // blocked.
    m_pastingImage = false;
    if (m_disposed)
        co_return;
    if (error && !error->trimmed().isEmpty()) {
        showSnack({.text = *error});
        co_return;
    }
    m_seams.clearComposer(snapshot);
    // Scrolls even if the reader was further up, unlike the picked media, which move the list only
    // when it was already at the bottom.
    scrollAfterMediaSend(true);
}

} // namespace velmina
