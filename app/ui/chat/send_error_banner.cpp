/*
 * Builds a glass strip with a wrapping error text and an "OK" button. The label and the button are
 * made first and passed through a private constructor, since the base surface needs its content
 * before the banner's own members exist. Pressing "OK" only runs the callback; the banner neither
 * hides nor empties itself.
 */
#include "ui/chat/send_error_banner.h"

#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace velmina {
namespace {

QLabel *errorText()
{
    QLabel *text = plainLabel(QString());
    text->setObjectName(QStringLiteral("send-error-text"));
    text->setWordWrap(true);
    applyTextStyle(text, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(500);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    return text;
}

QAbstractButton *okButton()
{
    auto *ok = new QToolButton;
    ok->setObjectName(QStringLiteral("send-error-ok"));
    ok->setText(QStringLiteral("OK"));
    ok->setAutoRaise(true);
    ok->setCursor(Qt::PointingHandCursor);
    whenThemed(ok, [](QWidget *w) {
        // Starts from the widget's current font and palette, so only the weight and the text
        // colour change.
        QFont font = w->font();
        font.setBold(true);
        w->setFont(font);
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, VelminaColors::of(w).accent);
        w->setPalette(palette);
    });
    return ok;
}

QWidget *contentOf(QLabel *text, QAbstractButton *ok)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    // The text takes all the spare width and the button keeps its own. Adding both to the layout
    // makes them children of the content widget, which then owns them.
    row->addWidget(text, 1);
    row->addWidget(ok, 0, Qt::AlignVCenter);
    return content;
}

} // namespace

// Delegates so that the label and button have names: the base, m_text and the click connection all
// need the same two objects.
SendErrorBanner::SendErrorBanner(std::function<void()> onOk) : SendErrorBanner(errorText(), okButton(), std::move(onOk))
{
}

SendErrorBanner::SendErrorBanner(QLabel *text, QAbstractButton *ok, std::function<void()> onOk)
    : LiquidGlassSurface(contentOf(text, ok),
                         Options{.borderRadius = CornerRadii::all(14), .padding = QMargins(12, 10, 12, 10)})
    , m_text(text)
{
    setObjectName(QStringLiteral("send-error-banner"));
    QObject::connect(ok, &QAbstractButton::clicked, this, [onOk = std::move(onOk)] {
        if (onOk)
            onOk();
    });
}

void SendErrorBanner::setText(const QString &text) { m_text->setText(text); }

} // namespace velmina
