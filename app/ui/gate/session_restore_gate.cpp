/*
 * Builds the page once, in one of two layouts picked by the busy flag: an activity notice, or a
 * title, a message and a retry button. Nothing here switches the layout later, so going from busy
 * to failed takes a new page. The column sits in a scroll area, and paintEvent fills the page
 * behind it.
 */
#include "ui/gate/session_restore_gate.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

SessionRestoreGate::SessionRestoreGate(bool busy, std::function<void()> onRetry, QWidget *parent)
    : NavigatorPage(parent)
    , m_busy(busy)
{
    setObjectName(QStringLiteral("SessionRestoreGate"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    if (busy) {
        column->addWidget(new CompactActivityNotice(l10n::tr(QStringLiteral("Восстанавливаем сессию…"))), 0,
                          Qt::AlignHCenter);
    } else {
        auto *title = plainLabel(l10n::tr(QStringLiteral("Не удалось восстановить сессию")));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        applyTextStyle(title, [](const QWidget *w) { return themeOf(w).textTheme.titleLarge; });
        column->addWidget(title);
        column->addSpacing(12);
        auto *message = plainLabel(l10n::tr(QStringLiteral("Данные аккаунта сохранены. Повторите попытку.")));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        applyTextStyle(message, [](const QWidget *w) { return themeOf(w).textTheme.bodyMedium; });
        column->addWidget(message);
        column->addSpacing(20);
        auto *retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить восстановление")), onRetry);
        // An empty callback, the default argument, leaves the button visible but disabled.
        retry->setEnabled(static_cast<bool>(onRetry));
        retry->setObjectName(QStringLiteral("SessionRestoreRetry"));
        m_retry = retry;
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    // The stretch takes the spare height, so the column keeps to the top of a tall window.
    column->addStretch(1);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns this property on for its widget, so it has to be cleared after
    // that call. A filled content or viewport would cover the background drawn in paintEvent.
    content->setAutoFillBackground(false);
    outer->addWidget(area);
}

void SessionRestoreGate::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), themeOf(this).scaffoldBackground);
}

} // namespace velmina
