// The security check after a spam verdict: the sheet is opened by the page,
// its continue action checks the code through the shared state.

#include "ui/chat/chat_detail_screen_state.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "ui/chat/security_check_sheet_state.h"

namespace velmina {

QCoro::Task<> ChatDetailScreenState::showSecurityCheckSheet()
{
    if (m_disposed || !m_deps.openSecurityCheck)
        co_return;
    QCoro::Task<> sheet = m_deps.openSecurityCheck();
    co_await std::move(sheet);
}

QCoro::Task<> ChatDetailScreenState::submitSecurityCode(std::shared_ptr<SecurityCheckSheetState> sheet)
{
    if (!sheet || sheet->isClosed() || sheet->submitting())
        co_return;
    const QString code = sheet->code().trimmed();
    if (code.isEmpty()) {
        sheet->setError(l10n::tr(QStringLiteral("Введите код с изображения.")));
        co_return;
    }
    sheet->setError(std::nullopt);
    sheet->setSubmitting(true);
    const std::weak_ptr<bool> self = m_alive;
    AppState &state = m_state;
    QCoro::Task<std::optional<QString>> solving = state.sending().solveCaptcha(code);
    std::optional<QString> refusal;
    try {
        refusal = co_await std::move(solving);
    } catch (const StaleAnswer &) {
        // The account moved on meanwhile: its check is over, unsaid.
        if (!sheet->isClosed())
            sheet->close();
        co_return;
    }
    if (sheet->isClosed())
        co_return;
    if (!refusal) {
        sheet->close();
        if (!self.expired() && !m_disposed)
            showSnack({.text = l10n::tr(QStringLiteral("Проверка пройдена. Сообщение можно отправить снова.")),
                       .replaceCurrent = true});
        co_return;
    }
    sheet->setSubmitting(false);
    sheet->setError(*refusal);
    sheet->setCode(QString());
}

} // namespace velmina
