/*
 * Builds a row of an icon and a wrapping label on glass, whose colours are looked up from the
 * widget passed to each callback, so they come from that widget's theme. The label starts empty:
 * the bar gives no reason until setSystemChat() has been called.
 */
#include "ui/composer/readonly_composer_bar.h"

#include "l10n/tr.h"
#include "theme/composer_metrics.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace velmina {

ReadonlyComposerBar::ReadonlyComposerBar(QWidget *parent)
    : VelminaGlassSurface(GlassSurfaceOptions{.borderRadius = CornerRadii::all(20)}, parent)
{
    setObjectName(QStringLiteral("chat-readonly-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(composer_metrics::kReadonlyBarPadding);
    row->setSpacing(10);
    auto *icon = themedIconLabel(composer_glyphs::readOnly(), 18,
                                 [](const QWidget *w) { return VelminaColors::of(w).textSec; });
    m_text = plainLabel(QString());
    m_text->setObjectName(QStringLiteral("chat-readonly-text"));
    m_text->setWordWrap(true);
    applyTextStyle(m_text, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14);
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
}

void ReadonlyComposerBar::setSystemChat(bool system)
{
    m_text->setText(system ? l10n::tr(QStringLiteral("В этом системном чате отправка сообщений отключена"))
                           : l10n::tr(QStringLiteral("Отправка сообщений недоступна")));
    // The accessible name is read back from the label, so this has to follow setText(); the other
    // way round, a screen reader would get the previous wording, or an empty name on the first
    // call.
    setAccessibleName(m_text->text());
}

} // namespace velmina
