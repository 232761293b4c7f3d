/*
 * Carries out the two ways a picture leaves the program, a save dialog and the clipboard, plus the
 * file write itself. `pickPath` only yields a path and writes nothing, so a caller passes its
 * answer on to `writeFileWhole`.
 */
#include "ui/widgets/export_targets.h"

#include "utils/completion.h"

#include <QtCore/QMimeData>
#include <QtCore/QSaveFile>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QFileDialog>

namespace velmina {

QCoro::Task<std::optional<QString>> QtSaveFileDialog::pickPath(SaveFileRequest request)
{
    if (*m_open || !m_anchor)
        co_return std::nullopt;
    auto *dialog = new QFileDialog(m_anchor->window(), request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("save-file-dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.allowedExtensions.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : request.allowedExtensions)
            patterns << QStringLiteral("*.") + extension;
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
        dialog->setDefaultSuffix(request.allowedExtensions.first());
    }
    dialog->selectFile(request.suggestedName);
    // The coroutine holds its own share of the flag, so clearing it after the wait is sound even
    // if this object was deleted while the dialog was up.
    const std::shared_ptr<bool> open = m_open;
    *open = true;
    auto answer = std::make_shared<Completion<QStringList>>(CompletionResume::NextTurn);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
        answer->complete(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    // A dialog destroyed without finishing, say along with its parent window, still has to wake
    // the waiter, here with an empty list. It also fires after a normal finish, when the first
    // answer must stand.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->complete({}); });
    dialog->open();
    auto waiting = answer->wait();
    const QStringList chosen = co_await std::move(waiting);
    *open = false;
    if (chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    QString path = chosen.first();
    // A typed name without the one allowed ending gets it.
    if (!request.allowedExtensions.isEmpty()) {
        // With "png" allowed, "cat.PNG" stays as it is and "cat.jpg" becomes "cat.jpg.png".
        const QString suffix = QLatin1Char('.') + request.allowedExtensions.first();
        if (!path.endsWith(suffix, Qt::CaseInsensitive))
            path += suffix;
    }
    co_return path;
}

QCoro::Task<bool> ClipboardImageShare::shareImage(QByteArray data, QString mimeType, QString text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Decoding comes first, so bytes that are no picture answer false and leave the clipboard as
    // it was.
    const QImage image = QImage::fromData(data);
    if (!clipboard || image.isNull())
        co_return false;
    auto *mime = new QMimeData;
    // The encoded bytes go in unchanged for programs that ask for this type; the decoded image
    // serves those that take any bitmap.
    mime->setData(mimeType, data);
    mime->setImageData(image);
    mime->setText(text);
    clipboard->setMimeData(mime);
    co_return true;
}

bool writeFileWhole(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        // QSaveFile writes to a temporary file and replaces the target on commit, so giving up
        // here leaves an existing file untouched.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace velmina
