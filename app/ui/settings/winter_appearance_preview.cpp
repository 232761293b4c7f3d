/*
 * Draws a mock of the app in the theme that the winter options give it. The preview owns a
 * ThemeScope, and its child widgets look their colours up through the widget tree, so changing the
 * theme in that scope recolours the mock and leaves the page around it alone. Being shown or
 * getting a new parent leads to refresh, which picks the target theme, follows the page's scope
 * and blends the old theme into the new one with a tween on the winter clock. Nothing here listens
 * to the preferences, so a changed option shows its palette only after refresh is called.
 */
#include "ui/settings/winter_appearance_preview.h"

#include "l10n/tr.h"
#include "state/winter/winter_theme_preferences.h"
#include "theme/color_utils.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "theme/winter_app_palette.h"
#include "ui/glass/clock_tween.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_brand_hat.h"
#include "ui/winter/winter_bubble_cap.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_header_garland.h"
#include "ui/winter/winter_snowfall.h"
#include "ui/winter/winter_stills.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Used for both the painted background and the mask of the snow, so that the two cut the same
// corners.
constexpr double kRadius = 26;

// Starts from the widget's own font, so the family is inherited and only size and weight are
// replaced. The size is in plain pixels and takes no account of the text scale.
QFont sized(const QWidget *widget, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// One row of the mock chat list.
class MockChatRow : public QWidget {
public:
    MockChatRow(const QString &name, QString message, QString time, int unread, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_name(name)
        , m_message(std::move(message))
        , m_time(std::move(time))
        , m_unread(unread)
    {
        m_avatar = new InitialsAvatar(name, 23, this);
        m_avatar->setGarlandPreview(true);
        m_avatar->setGeometry(0, 10, 46, 46);
        // The avatar's 46 with 10 above and 10 below.
        setFixedHeight(66);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont timeFont = sized(this, 12);
        const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(m_time);
        // The texts start at 58, the avatar's 46 plus a gap of 12, and end 12 before the time. A
        // row 300 wide with a time 36 wide leaves them 300 - 58 - 36 - 12 = 194, and longer names
        // and messages are elided to that.
        const QRect texts(58, 12, width() - 58 - timeWidth - 12, 44);
        painter.setFont(sized(this, 15, QFont::DemiBold));
        painter.setPen(colors.textMain);
        const QFontMetrics nameMetrics(painter.font());
        painter.drawText(QRect(texts.left(), texts.top(), texts.width(), nameMetrics.height()), Qt::AlignLeft,
                         nameMetrics.elidedText(m_name, Qt::ElideRight, texts.width()));
        painter.setFont(sized(this, 13));
        painter.setPen(colors.textSec);
        const QFontMetrics messageMetrics(painter.font());
        painter.drawText(QRect(texts.left(), texts.top() + nameMetrics.height() + 2, texts.width(), messageMetrics.height()),
                         Qt::AlignLeft, messageMetrics.elidedText(m_message, Qt::ElideRight, texts.width()));
        painter.setFont(timeFont);
        painter.setPen(colors.mutedText());
        painter.drawText(QRect(width() - timeWidth, 12, timeWidth, 16), Qt::AlignRight, m_time);
        // A count of zero draws no pill. The message is not shortened for the pill: it already
        // ends 12 plus the time's width before the right edge, which clears the pill's 22 once the
        // time is at least 10 wide.
        if (m_unread > 0) {
            const QRectF pill(width() - 22, 34, 22, 20);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.accent);
            painter.drawRoundedRect(pill, 10, 10);
            painter.setPen(colors.onPrimary());
            painter.setFont(sized(this, 12, QFont::DemiBold));
            painter.drawText(pill, Qt::AlignCenter, QString::number(m_unread));
        }
    }

private:
    QString m_name;
    QString m_message;
    QString m_time;
    int m_unread;
    InitialsAvatar *m_avatar;
};

// The piece of a conversation over the winter pattern.
class MockConversation : public QWidget {
public:
    explicit MockConversation(WinterThemePreferences &preferences, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_preferences(preferences)
    {
        // The second bubble starts at 72 and is 38 high, so it ends at 110 and leaves 18 below, as
        // much as there is above the first one.
        setFixedHeight(128);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        const bool dark = themeOf(this).dark;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The option is read at each paint and not stored, so a repaint is enough to show or drop
        // the pattern.
        if (m_preferences.option(WinterSwitch::wallpaper))
            paintWinterWallpaperStill(painter, this, QSizeF(size()));
        const bool caps = winterSnowCapsShown(this, true);
        bubble(painter, l10n::tr(QStringLiteral("На улице снег!")), colors.msgIn, false, 18, caps, 3, dark);
        bubble(painter, l10n::tr(QStringLiteral("И в Velmina тоже")), colors.msgOut, true, 72, caps, 8, dark);
    }

private:
    // Paints one single-line bubble with its top at the given height. The side decides three
    // things together: which edge the box keeps to, which bottom corner is small, and whether the
    // snow cap is mirrored.
    void bubble(QPainter &painter, const QString &text, const QColor &fill, bool right, int top, bool caps, int seed,
                bool dark)
    {
        const QFont font = sized(this, 15);
        const QFontMetrics metrics(font);
        // The text gets 14 on either side, and the bubble stays at least 64 narrower than the
        // widget. At a width of 300 a text of 120 gives 148, while one of 250 is held at 236.
        const double w = std::min<double>(metrics.horizontalAdvance(text) + 28, width() - 64);
        const QRectF box(right ? width() - 12 - w : 12, top, w, 38);
        // The tailed corner of a single message: small on its own side's bottom.
        QPainterPath path;
        const double r = 16;
        const double tail = 4;
        // The outline runs clockwise from the top edge. Each arcTo first draws a straight line
        // from the current point to the start of its arc, which makes the sides, so the four
        // corners must keep this order.
        path.moveTo(box.left() + r, box.top());
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        const double br = right ? tail : r;
        const double bl = right ? r : tail;
        path.arcTo(QRectF(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        path.closeSubpath();
        painter.fillPath(path, fill);
        painter.setFont(font);
        painter.setPen(readableTextOn(fill));
        // The limit is 8 more than an uncapped bubble's text needs (148 - 20 = 128 for a text of
        // 120), so only a text whose bubble hit the width limit can be cut.
        painter.drawText(box, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, int(w) - 20));
        // Painted last, so that the snow lies over the bubble's top edge. It gets the radius of
        // the two top corners, which are the same on both sides.
        if (caps)
            WinterBubbleCap{.seed = seed, .dark = dark, .mirror = right, .radius = r}.paint(painter, box);
    }

    WinterThemePreferences &m_preferences;
};

// The icon at the header's right end, in the main text colour.
class MockHeaderIcon : public QWidget {
public:
    explicit MockHeaderIcon(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        VelminaIcons::paint(painter, QRectF(2, 2, 24, 24), iconly(59723), VelminaColors::of(this).textMain);
    }
};

} // namespace

WinterAppearancePreview::WinterAppearancePreview(WinterThemePreferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("WinterAppearancePreview"));
    // Only a picture: taps go nowhere.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Starts with the parent's theme, so the mock has colours before the first refresh.
    m_theme = new ThemeScope(this, themeOf(parent));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *title = plainLabel(l10n::tr(QStringLiteral("Velmina")), this);
    title->setObjectName(QStringLiteral("winter-preview-title"));
    // The style is computed from the widget it is given, so font and colour come from the theme in
    // force at the time of the call and none is captured here.
    applyTextStyle(title, [](const QWidget *w) {
        TextStyle style;
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        style.fallbacks = themeOf(w).inputs.fallbackFamilies;
        style.size = 22;
        style.weight = 700;
        style.lineHeight = 1.2;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    header->addWidget(title, 1);
    header->addWidget(new MockHeaderIcon(this), 0, Qt::AlignVCenter);
    column->addSpacing(14);
    column->addLayout(header);
    new WinterBrandHat(title, true);
    auto *garland = new WinterHeaderGarland(22, true, false, this);
    garland->setObjectName(QStringLiteral("winter-preview-garland"));
    column->addWidget(garland);
    column->addWidget(new MockChatRow(l10n::tr(QStringLiteral("Анна")), l10n::tr(QStringLiteral("Смотри, какой снег!")),
                                      QStringLiteral("12:40"), 2, this));
    column->addWidget(new MockChatRow(l10n::tr(QStringLiteral("Семья")),
                                      l10n::tr(QStringLiteral("Папа: ёлку уже купили")), QStringLiteral("11:05"), 0,
                                      this));
    column->addSpacing(6);
    column->addWidget(new MockConversation(preferences, this));
    // The snow is no item of the column and takes no room in it. It is raised above the other
    // children, so the flakes fall in front of them. The resize handler uses it without a null
    // check, so it has to exist before the first resize.
    m_snow = new WinterSnowfall(this, true);
    auto *snow = m_snow;
    snow->setObjectName(QStringLiteral("winter-preview-snow"));
    snow->raise();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Taken once from the filled column, so anything added to the layout belongs above this line.
    setFixedHeight(sizeHint().height());
}

// Reads the scope and not the target, so during a fade this is the blended accent.
QColor WinterAppearancePreview::accent() const { return m_theme->theme().colors.accent; }

void WinterAppearancePreview::refresh()
{
    // The search starts at the parent because the preview has a scope of its own, which must not
    // be taken for the page's.
    ThemeScope *page = parentWidget() ? ThemeScope::nearest(parentWidget()) : nullptr;
    // Connects only when the page's scope is a different one, so repeated calls do not stack up
    // connections. The old scope is let go first; if it has been destroyed, the QPointer is
    // already null and there is nothing to disconnect.
    if (page != m_followed) {
        if (m_followed)
            disconnect(m_followed, nullptr, this, nullptr);
        m_followed = page;
        if (page)
            connect(page, &ThemeScope::themeChanged, this, &WinterAppearancePreview::refresh);
    }
    const VelminaTheme &current = page ? page->theme() : themeOf(nullptr);
    VelminaTheme target = current;
    // The winter palette replaces the colours but keeps the page's brightness: on a dark page the
    // chosen palette is built as "dark".
    if (m_preferences.option(WinterSwitch::colors)) {
        const QString key = current.dark ? QStringLiteral("dark") : QStringLiteral("light");
        target = VelminaTheme::build(key, winterAppPalette(m_preferences.paletteStyle()));
    }
    const VelminaColors &a = target.colors;
    const VelminaColors &b = m_to.colors;
    // Compared with the target and not with what is on screen, so a second call for the same
    // target lets a running fade go on. Without a tween the target may never have been set, so the
    // comparison is skipped.
    if (m_fade && target.dark == m_to.dark && a.accent == b.accent && a.bgBody == b.bgBody && a.msgIn == b.msgIn &&
        a.msgOut == b.msgOut && a.textMain == b.textMain && a.surface == b.surface)
        return;
    // The first theme is taken at once: nothing was shown before it.
    const bool first = !m_fade;
    // The theme shown at this moment, which may be halfway through a fade. A change in mid-fade
    // thus goes on from the visible colours without a jump.
    m_from = m_theme->theme();
    m_to = target;
    delete m_fade;
    // Without a winter scope there is no clock to run a fade on, so the theme is set at once. The
    // tween stays null, and the next refresh counts as the first again.
    WinterThemeScope *winter = WinterThemeScope::nearest(this);
    if (!winter) {
        m_theme->setTheme(m_to);
        return;
    }
    m_fade = new ClockTween(winter->clock().source(), 0, QEasingCurve::InOutCubic, this);
    // The end sets the target itself and not a blend, so no rounding is left in the final colours.
    connect(m_fade, &ClockTween::valueChanged, this,
            [this](double t) { m_theme->setTheme(t >= 1 ? m_to : VelminaTheme::lerp(m_from, m_to, t)); });
    const bool motion = !first && isVisible() && !winter->reduceMotion();
    m_fade->animateTo(1, motion ? Duration(kFade) : Duration::zero());
    // Set directly, so that the result does not depend on the tween reporting a value for a move
    // of no length.
    if (!motion)
        m_theme->setTheme(m_to);
}

bool WinterAppearancePreview::event(QEvent *event)
{
    // A new parent can mean another page scope. Extra calls cost little, since refresh returns
    // early when the target is unchanged.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        refresh();
    return QWidget::event(event);
}

void WinterAppearancePreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The snow keeps to the rounded box.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // A region takes a pixel whole or not at all, so this edge is not smoothed like the painted
    // one. The mask counts from the snow's own top left corner, so it fits as long as the snow
    // covers the preview from there.
    m_snow->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void WinterAppearancePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Only the rounded box is filled. The corners outside it stay unpainted and show what lies
    // behind the preview.
    painter.fillPath(shape, VelminaColors::of(this).bgBody);
}

} // namespace velmina
