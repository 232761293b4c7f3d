// A short video as the answer to a message in a private chat: compressed
// like a round video note, uploaded, attached on the server; a refusal
// deletes the upload so that nothing is left on the server.

#include "state/media/media_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/chat.h"
#include "state/chats/chats_state.h"
#include "state/media/media_preparation.h"
#include "state/messages/messages_state.h"

#include <QtCore/QFileInfo>

namespace velmina {

QCoro::Task<std::optional<QString>> MediaSendState::sendVideoReaction(QString chatId, qint64 durationMs, QString path,
                                                                      QString messageId)
{
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!chat || chat->type != u"private")
        co_return l10n::tr(QStringLiteral("Видео-реакции доступны только в личных чатах"));
    if (messageId.isEmpty() || durationMs < 1 || durationMs > 5000)
        co_return l10n::tr(QStringLiteral("Видео-реакция должна длиться не более 5 секунд"));
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0)
        co_return l10n::tr(QStringLiteral("Файл видео-реакции не найден"));

    const QString failed = l10n::tr(QStringLiteral("Не удалось отправить видео-реакцию"));
    const QString name = QStringLiteral("live_reaction_") + QString::number(clock().nowMicros()) + QStringLiteral(".mp4");
    std::optional<PreparedMedia> prepared;
    std::optional<QString> url;
    std::optional<QString> result;
    bool threw = false;
    bool stale = false;
    const WaitGuard noted = guard();
    // The state itself, not its session: the prepared copy is deleted after
    // a switch too, never once the state has gone.
    const WaitGuard present(state().aliveToken());
    try {
        QCoro::Task<PreparedMedia> preparing = m_preparation->prepare(path, name, true);
        // The prepared copy is this call's own temporary file: it is deleted
        // below whatever changed meanwhile.
        prepared = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(preparing));
        if (!noted.holds())
            throw StaleAnswer();
        QCoro::Task<std::optional<QString>> upload = uploadMedia(prepared->path, prepared->fileName);
        url = co_await noted.waitFor(std::move(upload));
        if (!url) {
            result = l10n::tr(QStringLiteral("Не удалось загрузить видео-реакцию"));
        } else {
            QCoro::Task<ResultMap> attach = api().sendVideoReaction(messageId, std::clamp<qint64>(durationMs, 1, 5000), *url);
            const ResultMap answer = co_await noted.waitFor(std::move(attach));
            if (answer.success()) {
                const auto listOf = [&](const char *key) {
                    const Json *value = field(answer.json(), key);
                    return value && value->is_array() ? *value : Json::array();
                };
                state().messages().onReactionUpdate(messageId, listOf("reactions"), listOf("videoReactions"));
            } else {
                QCoro::Task<> removal = api().deleteUploadedFile(*url);
                co_await noted.waitFor(std::move(removal));
                const QString error = answer.error();
                result = error.isEmpty() ? failed : error;
            }
        }
    } catch (const StaleAnswer &) {
        stale = true;
    } catch (...) {
        threw = true;
    }
    if (threw) {
        if (url) {
            QCoro::Task<> removal = api().deleteUploadedFile(*url);
            try {
                co_await noted.waitFor(std::move(removal));
            } catch (const StaleAnswer &) {
                stale = true;
            }
        }
        result = failed;
    }
    if (prepared && present.holds())
        m_preparation->deletePendingTempFile(*prepared);
    if (stale)
        throw StaleAnswer();
    co_return result;
}

} // namespace velmina
