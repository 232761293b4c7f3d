// The hand-off between the chat's composer and the expanded composer: what
// the editor types becomes the draft only while the snapshot taken at its
// opening holds, and its photos become the composer's attached photos, sent
// as one album by the next send.

#include "ui/chat/chat_detail_screen_state.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/media/media_names.h"
#include "state/media/media_state.h"
#include "ui/chat/chat_draft_access.h"

#include <QtCore/QDebug>

namespace velmina {

// Photos belong to the account that attached them. Under another account the list reads as empty,
// but the stored one is kept and shows again after switching back.
QStringList ChatDetailScreenState::attachedPhotosForAccount() const
{
    if (!m_attachedPhotosAccount || *m_attachedPhotosAccount != m_state.currentUserId())
        return {};
    return m_attachedPhotos;
}

// The stored choice counts only together with attached photos. With none, a choice left from an
// earlier album is ignored and the default applies.
bool ChatDetailScreenState::expandedPhotoMetadataChoice() const
{
    if (attachedPhotosForAccount().isEmpty())
        return stripPhotoMetadataByDefault();
    return m_attachedPhotosStripMetadata.value_or(stripPhotoMetadataByDefault());
}

// Saves the draft at once, without the delay the composer uses. False means the snapshot no longer
// holds and the text was not taken.
bool ChatDetailScreenState::noteExpandedComposerText(const ComposerSendSnapshot &snapshot, const QString &text)
{
    if (!isComposerUnchanged(snapshot))
        return false;
    m_expandedComposerText = text;
    chat_drafts::set(m_state, snapshot.lease.chatId, text, false);
    return true;
}

// Takes over the editor's result in one go, or not at all if the composer has changed. The photos,
// their account and the text are all set before sendFromInput() starts, so the send works from the
// new content.
QCoro::Task<> ChatDetailScreenState::applyExpandedComposerResult(ComposerSendSnapshot snapshot, QStringList photos,
                                                                 bool stripMetadata, QString text, int cursor,
                                                                 bool send)
{
    if (!isComposerUnchanged(snapshot))
        co_return;
    m_attachedPhotosAccount = m_state.currentUserId();
    m_attachedPhotos = std::move(photos);
    m_attachedPhotosStripMetadata = stripMetadata;
    m_expandedComposerText.reset();
    // The cursor is held within the text: for five characters, 12 becomes 5 and -1 becomes 0.
    m_composer.setText(text, std::clamp<qsizetype>(cursor, 0, text.size()));
    rebuild();
    if (send) {
        auto sending = sendFromInput();
        co_await std::move(sending);
    }
}

QCoro::Task<> ChatDetailScreenState::sendAttachedAlbum()
{
    // A second album while one is under way is refused silently.
    if (m_disposed || m_sendingAlbum)
        co_return;
    // A copy, because the loop shortens m_attachedPhotos as it goes while its index must keep
    // counting over the full album.
    const QStringList photos = attachedPhotosForAccount();
    if (photos.isEmpty())
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    // Caption and reply are fixed before the first await. The composer is cleared during the loop,
    // so reading them later could find them gone.
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    const bool strip = expandedPhotoMetadataChoice();
    const QString caption = snapshot.text.trimmed();
    const QString replyId = replyIdOf(snapshot.replyTo);
    // One id shared by the whole album, made of the clock and the count: three photos at 1000 ms
    // give "album_1000_3".
    const QString groupId = QStringLiteral("album_") + QString::number(m_state.clock().nowMillis()) +
                            QLatin1Char('_') + QString::number(photos.size());
    m_sendingAlbum = true;
    rebuild();
    // Lifts the block on further albums. Every exit that leaves the screen alive must run it, or
    // later albums would be refused; after destruction it must not touch the members.
    const auto finish = [&] {
        if (self.expired())
            return;
        m_sendingAlbum = false;
        rebuild();
    };
    try {
        for (int i = 0; i < photos.size(); ++i) {
            const QString name =
                safeUploadFileName(fileNameFromPath(photos[i]), QStringLiteral("image.jpg"), m_state.clock().nowLocal());
            auto preparing = prepareImageForSend(photos[i], name, strip, true);
            const std::optional<PreparedMedia> photo = co_await std::move(preparing);
            if (self.expired())
                co_return;
            // The chat or account changed during preparation. The prepared file will not be sent,
            // so it is deleted here.
            if (!isSendTargetCurrent(snapshot)) {
                if (photo)
                    m_state.media().preparation().deletePendingTempFile(*photo);
                finish();
                co_return;
            }
            if (!photo) {
                showSnack({.text = l10n::tr(QStringLiteral("Не удалось отправить фото"))});
                finish();
                co_return;
            }
            // Waits for the first photo to be prepared, so a failure there leaves the text and the
            // reply in place.
            if (i == 0)
                clearComposerAfterMediaSend(snapshot);
            MediaSendState::Options options;
            options.fileSizeBytes = photo->size;
            // Only the first photo carries the reply, as with the caption below. The others are
            // tied to it by the group id and their index.
            if (i == 0 && !replyId.isEmpty())
                options.replyToId = replyId;
            options.mediaGroupId = groupId;
            options.mediaGroupIndex = qint64(i);
            auto sending = m_state.media().sendMediaMessage(snapshot.lease.chatId, i == 0 ? caption : QString(),
                                                          photo->fileName, photo->path, QStringLiteral("image"),
                                                          std::move(options));
            const std::optional<QString> error = co_await std::move(sending);
            if (!error)
                m_state.media().preparation().deletePendingTempFile(*photo);
            if (self.expired())
                co_return;
            if (error) {
                // The photos not yet accepted stay attached for another try.
                if (isSendTargetCurrent(snapshot))
                    showSnack({.text = *error});
                finish();
                co_return;
            }
            // Only the photos after the accepted one stay attached.
            if (m_attachedPhotosAccount == snapshot.lease.accountId)
                m_attachedPhotos = photos.mid(i + 1);
        }
        if (isSendTargetCurrent(snapshot))
            scrollAfterMediaSend(true);
    } catch (const std::exception &error) {
        qDebug().noquote() << "Error sending attached photos:" << error.what();
        if (self.expired())
            co_return;
        if (!m_disposed)
            showSnack({.text = l10n::tr(QStringLiteral("Не удалось отправить фото"))});
    }
    // Reached both after a full album and after a caught exception, so the flag is cleared either
    // way.
    finish();
}

} // namespace velmina
