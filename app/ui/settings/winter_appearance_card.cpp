/*
 * Shows a card with a winter switch and a row leading to the winter settings, but only where a
 * winter scope can be found. The constructor builds the rows and leaves the card hidden; refresh()
 * looks the scope up, shows or hides the card and copies status and on/off value into the rows.
 * Clicks write to the preferences, and the rows follow through the changed signal, which calls
 * refresh() again.
 */
#include "ui/settings/winter_appearance_card.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/navigator.h"
#include "ui/layout/screen_utils.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_theme_scope.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The master row's snowflake, in the main text colour.
class WinterGlyph : public QWidget {
public:
    explicit WinterGlyph(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VelminaColors::of(this).textMain, 1.5, Qt::SolidLine, Qt::RoundCap));
        // (18, 18) is the middle of the fixed 36 by 36 widget, so the two sizes have to change
        // together.
        drawSnowflake(painter, QPointF(18, 18), 10.58);
    }
};

class WinterCardDivider : public QWidget {
public:
    explicit WinterCardDivider(QWidget *parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Indented past the glyph, like the rows' texts.
        QPainter(this).fillRect(QRect(60, 0, width() - 60, 1), VelminaColors::of(this).border);
    }
};

} // namespace

WinterAppearanceCard::WinterAppearanceCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WinterAppearanceCard"));
    const QString title = l10n::tr(QStringLiteral("Новогоднее оформление"));
    m_master = new AppearanceRow(title, QString(), false);
    m_master->setObjectName(QStringLiteral("winter-appearance-master"));
    m_master->setLeading(new WinterGlyph);
    // The initial false is a placeholder until refresh() sets the real value. The scope is looked
    // up at the moment of the click, and without one the click does nothing.
    m_switch = new VelminaSwitch(false, [this](bool on) {
        if (WinterThemePreferences *winter = WinterThemeScope::of(this))
            winter->setActive(on);
    }, title);
    m_switch->setObjectName(QStringLiteral("winter-appearance-switch"));
    m_master->setTrailing(m_switch);
    // A click anywhere on the row works like the switch: it inverts the value held by the
    // preferences, not the one the switch displays.
    connect(m_master, &QAbstractButton::clicked, this, [this] {
        if (WinterThemePreferences *winter = WinterThemeScope::of(this))
            winter->setActive(!winter->active());
    });

    const QString details = l10n::tr(QStringLiteral("Настроить зиму"));
    m_details = new AppearanceRow(details, l10n::tr(QStringLiteral("Снег, гирлянды, цвета, ёлка")));
    m_details->setObjectName(QStringLiteral("winter-appearance-details"));
    m_details->setLeading(new SemanticSettingsIcon(
        {.icon = iconly(59692), .color = VelminaColors::of(this).accent, .label = details}));
    connect(m_details, &QAbstractButton::clicked, this, [this] { pushWinterSettingsScreen(this); });

    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_master);
    column->addWidget(new WinterCardDivider);
    column->addWidget(m_details);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaGlassCard(rows, 20, QMargins(6, 6, 6, 6)));
    // Hidden until a winter scope is found: showing the page does not show it.
    setVisible(false);
}

// May be called repeatedly. The constructor does not call it, so the card stays hidden until the
// first call that finds a scope.
void WinterAppearanceCard::refresh()
{
    // Found through the widget's surroundings, so the result can be null, for instance before the
    // card has its place in a page.
    WinterThemePreferences *winter = WinterThemeScope::of(this);
    // Connects only once; without the test each call would add a connection, and one change would
    // run this method several times.
    if (winter && !m_following)
        m_following = connect(winter, &WinterThemePreferences::changed, this, &WinterAppearanceCard::refresh);
    // Records that a scope was found, not that winter is switched on; the latter is
    // winter->active(). A card with winter off therefore stays visible and can be switched on.
    m_active = winter != nullptr;
    setVisible(m_active);
    if (!winter)
        return;
    m_master->setSubtitle(winter->status());
    m_switch->setValue(winter->active());
}

} // namespace velmina
