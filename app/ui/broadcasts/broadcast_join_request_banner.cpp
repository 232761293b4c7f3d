/*
 * Builds a one-row banner with an avatar, a sentence naming the viewer and two buttons, and
 * reports the clicks through the callbacks it was given. The full sentence comes from shownText();
 * what the label holds is a copy broken to the label's current width. An event filter on the label
 * renews that copy at each resize, so the stored name is never shortened. The banner does not hide
 * itself on a click: that is left to whoever owns the callbacks.
 */
#include "ui/broadcasts/broadcast_join_request_banner.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace velmina {

namespace {

constexpr int kAvatarRadius = 20;

// The name told in two lines at most, the second elided.
QString twoLines(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    // Break at the last space that keeps the first line within the width.
    int cut = text.size();
    // Shortens the first line one character at a time until it fits; cut ends as the number of
    // characters kept.
    while (cut > 0 && metrics.horizontalAdvance(text.left(cut)) > width)
        --cut;
    // If 12 characters of "Анна хочет присоединиться" fit, cut is 12, the space found is at 10,
    // and the lines become "Анна хочет" and "присоединиться". Without a space the word itself is
    // split at cut.
    const int space = text.lastIndexOf(QLatin1Char(' '), std::max(0, cut - 1));
    if (space > 0)
        cut = space;
    // Not even one character fits, so there is no first line to break off.
    if (cut <= 0)
        return metrics.elidedText(text, Qt::ElideRight, width);
    return text.left(cut).trimmed() + QLatin1Char('\n') +
           metrics.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width);
}

} // namespace

// "  анна" gives "А". A high surrogate takes its partner along; one standing alone at the end is
// taken as a single unit.
QString joinRequestAvatarLetter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A whole code point: a name may begin outside the basic plane.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

ChannelBroadcastJoinRequestBanner::ChannelBroadcastJoinRequestBanner(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("broadcast-join-request-banner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_surface = new VelminaGlassSurface(GlassSurfaceOptions{.borderRadius = CornerRadii::all(20)});
    outer->addWidget(m_surface);
    // Starts from the surface's current options and replaces two colours, so the corner radius set
    // above survives.
    whenThemed(m_surface, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        auto *surface = static_cast<VelminaGlassSurface *>(w);
        GlassSurfaceOptions options = surface->options();
        options.color = colors.raised();
        options.borderColor = withOpacity(colors.accent, 0.18);
        surface->setOptions(options);
    });

    auto *row = new QHBoxLayout(m_surface);
    row->setContentsMargins(12, 8, 6, 8);
    row->setSpacing(0);
    m_avatar = new InitialsAvatar(joinRequestAvatarLetter(m_inputs.name), kAvatarRadius);
    m_avatar->setAccessibleName(m_inputs.name);
    // A URL of spaces counts as none and leaves the letter in place.
    if (!m_inputs.avatarUrl.trimmed().isEmpty())
        m_avatar->setImageUrl(m_inputs.avatarUrl.trimmed());
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    row->addSpacing(10);

    m_text = plainLabel(QString());
    m_text->setObjectName(QStringLiteral("broadcast-join-request-text"));
    QFont bold = m_text->font();
    bold.setBold(true);
    m_text->setFont(bold);
    // The label's text must not influence its width: the text is rewritten on resize, and a long
    // name would otherwise widen the banner.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Room for two lines is kept even for a short name, measured in the bold font set just above.
    m_text->setMinimumHeight(2 * QFontMetrics(bold).lineSpacing());
    whenThemed(m_text, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).textMain);
        w->setPalette(palette);
    });
    row->addWidget(m_text, 1, Qt::AlignVCenter);

    m_invite = new QPushButton(l10n::tr(QStringLiteral("Пригласить")));
    m_invite->setObjectName(QStringLiteral("broadcast-join-request-invite"));
    m_invite->setFlat(true);
    m_invite->setCursor(Qt::PointingHandCursor);
    whenThemed(m_invite, [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; padding: 8px 10px; }")
                             .arg(VelminaColors::of(w).accent.name()));
    });
    // Both callbacks are optional; calling an empty std::function would throw.
    connect(m_invite, &QPushButton::clicked, this, [this] {
        if (m_inputs.onInvite)
            m_inputs.onInvite();
    });
    row->addWidget(m_invite, 0, Qt::AlignVCenter);

    m_dismiss = makeThemedIconButton(VelminaIcons::close(), 18, l10n::tr(QStringLiteral("Скрыть уведомление")), 36);
    m_dismiss->setObjectName(QStringLiteral("broadcast-join-request-dismiss"));
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        if (m_inputs.onDismiss)
            m_inputs.onDismiss();
    });
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    m_text->setText(shownText());
    // Installed after the text is set; the sentence stays unbroken until the label's first resize.
    m_text->installEventFilter(this);
}

void ChannelBroadcastJoinRequestBanner::setPictureSource(PictureSource *pictures)
{
    m_avatar->setPictureSource(pictures);
}

QString ChannelBroadcastJoinRequestBanner::shownText() const
{
    return l10n::trFormat(QStringLiteral("{0} хочет присоединиться"), {m_inputs.name.trimmed()});
}

bool ChannelBroadcastJoinRequestBanner::eventFilter(QObject *watched, QEvent *event)
{
    // The label wraps by words at its width; the second line ends elided.
    if (watched == m_text && event->type() == QEvent::Resize)
        m_text->setText(twoLines(shownText(), m_text->font(), m_text->width()));
    return QWidget::eventFilter(watched, event);
}

} // namespace velmina
