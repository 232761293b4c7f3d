#include "ui/chats/winter_announcement.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/glass/clock_tween.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_header_garland.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

const QMargins kMargins(8, 4, 8, 8);
const QMargins kPadding(8, 6, 8, 12);

// A flat button in the accent, for the quieter of the two choices.
class WinterTextButton : public QPushButton {
public:
    explicit WinterTextButton(const QString &text) : QPushButton(text)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont font = this->font();
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(VelminaColors::of(this).accent);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

    QSize sizeHint() const override
    {
        QFont font = this->font();
        font.setWeight(QFont::DemiBold);
        return {QFontMetrics(font).horizontalAdvance(text()) + 28, 40};
    }
};

} // namespace

WinterAnnouncement::WinterAnnouncement(std::function<void()> onSettings, QWidget *parent)
    : QWidget(parent)
    , m_onSettings(std::move(onSettings))
{
    setObjectName(QStringLiteral("WinterAnnouncement"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *content = new QWidget;
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *garland = new WinterHeaderGarland(22, true);
    // It shows or goes when it learns of the winter scope, maybe after this
    // card has fitted itself: the card fits again then.
    garland->installEventFilter(this);
    column->addWidget(garland);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 4, 4);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = bodyTextLabel(l10n::tr(QStringLiteral("В Velmina началась зима")), 16, 700, false, true);
    texts->addWidget(m_title);
    texts->addWidget(bodyTextLabel(
        l10n::tr(QStringLiteral("Зимнее оформление включилось само 1 декабря. Изменить или выключить его можно в "
                                "настройках оформления.")),
        13, 400, true, true));
    // Side by side; the text button goes under when the row is narrow.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *settings = new VelminaFilledButton(l10n::tr(QStringLiteral("Настроить")), [this] {
        if (m_onSettings)
            m_onSettings();
    });
    settings->setMetrics({.minHeight = 40, .iconSize = 18, .horizontalPadding = 18, .verticalPadding = 0});
    settings->setObjectName(QStringLiteral("winter-announcement-settings"));
    m_settings = settings;
    auto *off = new WinterTextButton(l10n::tr(QStringLiteral("Выключить")));
    off->setObjectName(QStringLiteral("winter-announcement-off"));
    connect(off, &QAbstractButton::clicked, this, [this] {
        if (WinterThemePreferences *prefs = WinterThemeScope::of(this))
            prefs->setActive(false);
    });
    m_off = off;
    buttons->addWidget(settings, 0, Qt::AlignLeft);
    buttons->addWidget(off, 0, Qt::AlignLeft);
    buttons->addStretch(1);
    texts->addSpacing(2);
    texts->addLayout(buttons);
    row->addLayout(texts, 1);
    m_close = makeThemedIconButton(hugeIcon(0xF659), 18, l10n::tr(QStringLiteral("Скрыть объявление")), 36);
    m_close->setObjectName(QStringLiteral("winter-announcement-close"));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (WinterThemePreferences *prefs = WinterThemeScope::of(this))
            prefs->dismissAnnouncement();
    });
    row->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(row);
    // Placed by hand, not by a layout: while it opens or closes the card
    // keeps its size under a fixed top edge and only the part above the
    // moving bottom shows. Kept in place at no height rather than hidden, so
    // that it learns of the winter scope when the list first shows.
    m_card = new VelminaGlassCard(content, 20, kPadding, this);
    m_card->hide();
    setFixedHeight(0);
    refresh();
    WinterThemeScope::follow(this, [this] { refresh(); });
}

double WinterAnnouncement::revealed() const { return m_reveal ? m_reveal->value() : 0; }

void WinterAnnouncement::refresh()
{
    WinterThemeScope *scope = WinterThemeScope::nearest(this);
    m_shown = scope && scope->preferences().showAnnouncement();
    if (!scope)
        return;
    if (!m_reveal) {
        // The list's first look shows the card as it stands, without motion.
        m_reveal = new ClockTween(scope->clock().source(), m_shown ? 1 : 0, QEasingCurve::InOutCubic, this);
        connect(m_reveal, &ClockTween::valueChanged, this, &WinterAnnouncement::place);
    }
    const bool motion = isVisible() && !scope->reduceMotion();
    m_reveal->animateTo(m_shown ? 1 : 0, motion ? kReveal : Duration::zero());
    fitHeight();
}

bool WinterAnnouncement::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_content->layout()->invalidate();
                fitHeight();
            },
            Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void WinterAnnouncement::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != width())
        fitHeight();
}

QSize WinterAnnouncement::minimumSizeHint() const
{
    return {m_card->minimumSizeHint().width() + kMargins.left() + kMargins.right(), 0};
}

void WinterAnnouncement::fitHeight()
{
    // The glass card lays its child out by itself, so the wrapped texts'
    // height for the list's width is asked here.
    if (width() <= 0)
        return;
    const int inner = width() - kMargins.left() - kMargins.right() - kPadding.left() - kPadding.right();
    const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(inner) : -1;
    m_cardHeight = (wanted > 0 ? wanted : m_content->sizeHint().height()) + kPadding.top() + kPadding.bottom();
    place();
}

void WinterAnnouncement::place()
{
    const double part = revealed();
    m_card->setGeometry(kMargins.left(), kMargins.top(), std::max(0, width() - kMargins.left() - kMargins.right()),
                        m_cardHeight);
    m_card->setVisible(part > 0);
    const int full = m_cardHeight + kMargins.top() + kMargins.bottom();
    setFixedHeight(part > 0 ? static_cast<int>(std::round(part * full)) : 0);
}

} // namespace velmina
