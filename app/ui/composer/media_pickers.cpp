/*
 * Asks the user for files through a window-modal Qt dialog and turns the answer into a list of
 * picked files, and provides a media preview that answers without showing anything. The dialog's
 * signals complete a shared answer that the pick() coroutine waits for, so the event loop is never
 * nested. A shared flag keeps a second pick from starting while the first one waits.
 */
#include "ui/composer/media_pickers.h"

#include "l10n/tr.h"
#include "state/media/media_names.h"
#include "utils/completion.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QWidget>



namespace velmina {

QCoro::Task<std::optional<std::vector<PickedFile>>> QtFilePicker::pick(FilePickerRequest request)
{
    // Being thrown inside a coroutine, this reaches the caller when it awaits the task.
    if (*m_open)
        throw FilePickerPlatformError(QStringLiteral("already_active"), QStringLiteral("a picker is open"));
    // The QPointer turns null once the anchor widget is deleted; that counts as a cancel.
    if (!m_anchor)
        co_return std::nullopt;
    auto *dialog = new QFileDialog(m_anchor->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("file-picker"));
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // An explicit extension list wins over the type: "pdf" and "docx" become "*.pdf *.docx". With
    // no list and the type `any`, no filter is set.
    if (!request.allowedExtensions.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : request.allowedExtensions)
            patterns << QStringLiteral("*.") + extension;
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    } else if (request.type == FilePickerType::images)
        dialog->setNameFilter(l10n::tr(QStringLiteral("Изображения")) +
                              QStringLiteral(" (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic *.heif)"));
    else if (request.type == FilePickerType::videos)
        dialog->setNameFilter(l10n::tr(QStringLiteral("Видео")) +
                              QStringLiteral(" (*.mp4 *.mov *.webm *.mkv *.avi *.wmv *.3gp *.m4v *.mpg *.mpeg)"));
    // The coroutine holds its own reference, so the flag can be cleared after the wait even if the
    // picker itself is gone.
    const std::shared_ptr<bool> open = m_open;
    *open = true;
    // The answer is taken when the dialog finishes, before it goes away.
    auto answer = std::make_shared<Completion<QStringList>>(CompletionResume::NextTurn);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
        answer->complete(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    // A dialog may be destroyed without finishing, for example together with its parent window.
    // The empty answer ends the wait, so that the flag is cleared.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->complete({}); });
    dialog->open();
    auto waiting = answer->wait();
    const QStringList chosen = co_await std::move(waiting);
    *open = false;
    std::vector<PickedFile> files;
    for (const QString &path : chosen)
        files.push_back({path, fileNameFromPath(path), QFileInfo(path).size()});
    // A cancel and an empty selection look the same to the caller, who never gets an empty list.
    if (files.empty())
        co_return std::nullopt;
    co_return files;
}

QCoro::Task<std::optional<MediaPreviewResult>> ConfirmingMediaPreview::open(MediaPreviewRequest request)
{
    MediaPreviewResult result;
    result.caption = request.initialCaption;
    result.stripPhotoMetadata = request.stripPhotoMetadata;
    // Left unset when there is no album, so a caller can tell "no list" from a list.
    if (!request.filePaths.isEmpty())
        result.filePaths = request.filePaths;
    co_return result;
}

} // namespace velmina
