// The hand-off between the chat's composer and the expanded composer: what
// the editor types becomes the draft only while the snapshot taken at its
// opening holds, and its photos become the composer's attached photos, sent
// as one album by the next send.

#include "ui/chat/chat_page_composer.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/media/media_names.h"
#include "state/media/media_state.h"
#include "ui/chat/chat_draft_access.h"
#include "ui/chat/expanded_chat_composer.h"

#include <QtCore/QDebug>

namespace velmina {

QStringList ChatPageComposer::attachedPhotosForAccount() const
{
    if (!m_attachedPhotosAccount || *m_attachedPhotosAccount != m_state.currentUserId())
        return {};
    return m_attachedPhotos;
}

bool ChatPageComposer::expandedPhotoMetadataChoice() const
{
    if (attachedPhotosForAccount().isEmpty())
        return m_seams.stripPhotoMetadataByDefault();
    return m_attachedPhotosStripMetadata.value_or(m_seams.stripPhotoMetadataByDefault());
}

bool ChatPageComposer::noteExpandedText(const ComposerSendSnapshot &snapshot, const QString &text)
{
    if (!isComposerUnchanged(snapshot))
        return false;
    m_expandedComposerText = text;
    chat_drafts::set(m_state, snapshot.lease.chatId, text, false);
    return true;
}

QCoro::Task<> ChatPageComposer::applyExpandedResult(ComposerSendSnapshot snapshot, QStringList photos,
                                                                 bool stripMetadata, QString text, int cursor,
                                                                 bool send)
{
    if (!isComposerUnchanged(snapshot))
        co_return;
    m_attachedPhotosAccount = m_state.currentUserId();
    m_attachedPhotos = std::move(photos);
    m_attachedPhotosStripMetadata = stripMetadata;
    m_expandedComposerText.reset();
    m_composer.setText(text, std::clamp<qsizetype>(cursor, 0, text.size()));
    rebuild();
    if (send) {
        auto sending = sendFromInput();
        co_await std::move(sending);
    }
}

QCoro::Task<> ChatPageComposer::sendAttachedAlbum()
{
    // A second album while one is under way is refused silently.
    if (m_disposed || m_sendingAlbum)
        co_return;
    const QStringList photos = attachedPhotosForAccount();
    if (photos.isEmpty())
        co_return;
    if (m_scheduledAt || m_selfDestructSeconds) {
        showSnack({.text = l10n::tr(QStringLiteral("Уберите расписание или таймер, чтобы отправить фото"))});
        co_return;
    }
    const std::weak_ptr<bool> self = m_alive;
    // The service outlives the page: what was prepared goes even when the page went.
    MediaPreparationService &preparation = m_state.media().preparation();
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    const QString caption = snapshot.text.trimmed();
    if (m_pendingLongTextFile || graphemeCount(caption) > kCaptionLimit) {
        showSnack({.text = l10n::tr(QStringLiteral("Подпись к фото может содержать до 2000 символов"))});
        co_return;
    }
    const bool strip = expandedPhotoMetadataChoice();
    // Only the user's own choice in the editor is explicit: the account's
    // default may fall back to sending an undecodable photo as it is.
    const bool explicitStrip = m_attachedPhotosStripMetadata.has_value();
    const QString replyId = replyTargetId(snapshot.replyTo);
    const std::optional<QString> groupId =
        photos.size() < 2 ? std::nullopt
                          : std::optional<QString>(QStringLiteral("album_") + QString::number(m_state.clock().nowMicros()) + QLatin1Char('_') +
                                                   QString::number(photos.size()));
    m_sendingAlbum = true;
    rebuild();
    std::vector<PreparedMedia> prepared;
    size_t handedOver = 0;
    const auto finish = [&] {
        for (size_t i = handedOver; i < prepared.size(); ++i)
            preparation.deletePendingTempFile(prepared[i]);
        if (self.expired())
            return;
        m_sendingAlbum = false;
        rebuild();
    };
    try {
        // Every photo is prepared before the first goes out, so a photo that
        // cannot be prepared leaves all of them attached and sends nothing.
        for (const QString &path : photos) {
            const QString name =
                safeUploadFileName(fileNameFromPath(path), QStringLiteral("photo.jpg"), m_state.clock().nowLocal());
            auto preparing = m_seams.prepareImage(path, name, strip, explicitStrip);
            std::optional<PreparedMedia> photo = co_await std::move(preparing);
            if (self.expired()) {
                if (photo)
                    preparation.deletePendingTempFile(*photo);
                for (const PreparedMedia &made : prepared)
                    preparation.deletePendingTempFile(made);
                co_return;
            }
            if (photo)
                prepared.push_back(*photo);
            // The preparation has told the user why.
            if (!photo || !isSendTargetCurrent(snapshot)) {
                finish();
                co_return;
            }
        }
        for (size_t i = 0; i < prepared.size(); ++i) {
            if (!isSendTargetCurrent(snapshot)) {
                finish();
                co_return;
            }
            MediaSendState::Options options;
            options.fileSizeBytes = prepared[i].size;
            if (i == 0 && !replyId.isEmpty())
                options.replyToId = replyId;
            if (groupId) {
                options.mediaGroupId = groupId;
                options.mediaGroupIndex = qint64(i);
            }
            const PreparedMedia photo = prepared[i];
            handedOver = i + 1;
            auto sending = m_state.media().sendMediaMessage(snapshot.lease.chatId, i == 0 ? caption : QString(),
                                                          photo.fileName, photo.path, QStringLiteral("image"),
                                                          std::move(options));
            const std::optional<QString> error = co_await std::move(sending);
            if (!error)
                preparation.deletePendingTempFile(photo);
            if (self.expired()) {
                for (size_t j = handedOver; j < prepared.size(); ++j)
                    preparation.deletePendingTempFile(prepared[j]);
                co_return;
            }
            if (!isSendTargetCurrent(snapshot)) {
                finish();
                co_return;
            }
            if (error) {
                // The refused photo and those after it stay attached for
                // another try.
                showSnack({.text = *error});
                finish();
                co_return;
            }
            if (m_attachedPhotosAccount == snapshot.lease.accountId)
                m_attachedPhotos = photos.mid(qsizetype(i) + 1);
            if (i == 0)
                clearAfterMediaSend(snapshot);
            rebuild();
        }
        m_seams.followAlbum();
    } catch (const StaleAnswer &) {
        // The account changed under the send: nothing to tell in the next one.
        if (self.expired())
            co_return;
    } catch (const std::exception &error) {
        qDebug().noquote() << "Error sending attached photos:" << error.what();
        if (self.expired())
            co_return;
        if (!m_disposed)
            showSnack({.text = strip ? l10n::tr(QStringLiteral("Не удалось удалить метаданные. Попробуйте фото в JPEG или PNG"))
                                     : l10n::tr(QStringLiteral("Не удалось подготовить фото"))});
    }
    finish();
}

} // namespace velmina
