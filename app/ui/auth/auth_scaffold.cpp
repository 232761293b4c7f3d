/*
 * Arranges the sign-in pages around one form widget and paints their controls. The scaffold
 * reduces its size to a few metrics, and when a resize changes them, `rebuild` moves the same
 * child into a new arrangement: a plain scrolling column, a branded narrow one, or a hero beside
 * the form. The old body goes, so the pointers to hero, title and scroll area hold only until the
 * next rebuild. The primary button funnels its state changes through `sync`, while the method
 * selector reports a choice and leaves its own selection to the owner. Colours are looked up from
 * the widget when painting or inside style functions, not stored.
 */
#include "ui/auth/auth_scaffold.h"

#include "config/app_version.h"
#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr auto kEntry = std::chrono::milliseconds(260);
constexpr auto kFade = std::chrono::milliseconds(160);
constexpr int kColumnMax = 520;
constexpr int kPlainMax = 480;
// Set as a fixed width on the wide form, this takes the place of the larger maximum that
// `formColumn` gives the column.
constexpr int kWideFormWidth = 480;

// The style is passed as a function of the widget, since theme, fonts and colours are found from
// the widget they apply to.
QLabel *styledLabel(const QString &text, std::function<TextStyle(const QWidget *)> style)
{
    auto *label = plainLabel(text);
    applyTextStyle(label, std::move(style));
    return label;
}

TextStyle bodyStyle(const QWidget *widget, double size, int weight, QColor color)
{
    // Starts from the theme's body style, so whatever is not set here, such as the font families,
    // stays the theme's.
    TextStyle style = themeOf(widget).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = color;
    return style;
}

TextStyle headingStyle(const QWidget *widget, double size, QColor color)
{
    TextStyle style = bodyStyle(widget, size, 400, color);
    style.families = familiesWithEmoji(displayFontFamilyOf(widget));
    return style;
}

// A pill with an accent icon and label.
class FeatureChip : public QWidget {
public:
    FeatureChip(const VelminaIcon &icon, const QString &label, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_icon(icon)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 14, 6);
        row->setSpacing(5);
        m_iconLabel = new QLabel;
        m_iconLabel->setFixedSize(22, 22);
        row->addWidget(m_iconLabel);
        row->addWidget(styledLabel(label, [](const QWidget *w) {
            return bodyStyle(w, 14, 600, VelminaColors::of(w).accent);
        }));
        // The pixmap has its colour and pixel ratio baked in, so it is made inside the callback,
        // which reads both afresh on each run.
        whenThemed(this, [this](QWidget *) {
            m_iconLabel->setPixmap(VelminaIcons::pixmap(m_icon, 22, VelminaColors::of(this).accent, devicePixelRatioF()));
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = VelminaColors::of(this).accent;
        fill.setAlphaF(0.10f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
    }

private:
    VelminaIcon m_icon;
    QLabel *m_iconLabel = nullptr;
};

// The feature chips: a row that wraps onto further lines, so that the hero
// never claims more width than its widest chip and never pushes the form out
// of a window just above the wide bound.
class ChipFlow : public QLayout {
public:
    explicit ChipFlow(int gap)
        : m_gap(gap)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~ChipFlow() override
    {
        // A layout owns its items and has to delete them itself; `takeAt` gives null once the list
        // is empty, which ends the loop. The chips themselves belong to their parent widget and
        // are not deleted here.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // `value` gives null for an index out of range, which is how Qt's own walks over a layout find
    // the end.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A trial run of the same placing code that moves nothing, so the height promised for a width
    // is the one `setGeometry` will use.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // The preferred size is all chips on one line: widths of 100, 80 and 120 with a gap of 10
        // give 320.
        int width = 0;
        int height = 0;
        for (const QLayoutItem *item : m_items) {
            width += (width > 0 ? m_gap : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSize() const override
    {
        // The widest and the tallest chip set the minimum, since each chip can have a line to
        // itself.
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->sizeHint());
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        // The base class records the rectangle, which `geometry()` returns later; the chips are
        // placed after that.
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // Lays the chips out line by line within the width; answers the height.
    int place(const QRect &rect, bool apply) const
    {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // `QRect::right()` is one less than x plus width, hence the + 1: a chip that ends
            // exactly at the edge still fits. The first chip of a line never wraps, even when too
            // wide, so no line is left empty. At width 200 with a gap of 10, chips of 100 and 80
            // end at 190, and the next, starting at 200, moves down.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += lineHeight + m_gap;
                lineHeight = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_gap;
            lineHeight = std::max(lineHeight, hint.height());
        }
        // Counts the last line, which no wrap has added to y yet. With no chips the height is 0.
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
};

// A short identifier of this build.
} // namespace

VelminaSurfaceTokens VelminaSurfaceTokens::of(const QWidget *widget)
{
    const VelminaColors &colors = VelminaColors::of(widget);
    return {colors.bgBody, colors.surface};
}

// ---- hero ---------------------------------------------------------------------

AuthHero::AuthHero(bool visible, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AuthHero"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A hero that is not visible still exists as a widget, but has no content and takes no room.
    if (!visible) {
        setFixedSize(0, 0);
        return;
    }
    // This stretch and the equal one at the end keep the content in the vertical middle.
    column->addStretch(1);
    column->addWidget(styledLabel(l10n::tr(QStringLiteral("Velmina")), [](const QWidget *w) {
        return headingStyle(w, 22, VelminaColors::of(w).textMain);
    }));
    column->addSpacing(6);
    column->addWidget(styledLabel(l10n::tr(QStringLiteral("для Windows")), [](const QWidget *w) {
        return bodyStyle(w, 15, 600, VelminaColors::of(w).accent);
    }));
    column->addSpacing(20);
    auto *tagline = styledLabel(l10n::tr(QStringLiteral("Безопасный мессенджер\nдля общения и совместной работы.")),
                                [](const QWidget *w) {
                                    TextStyle s = bodyStyle(w, 16, 400, VelminaColors::of(w).textSec);
                                    s.lineHeight = 1.55;
                                    return s;
                                });
    column->addWidget(tagline);
    column->addSpacing(32);
    auto *chips = new ChipFlow(10);
    chips->addWidget(new FeatureChip(iconly(0xE939), l10n::tr(QStringLiteral("Шифрование"))));
    chips->addWidget(new FeatureChip(hugeIcon(0xF580), l10n::tr(QStringLiteral("Быстро"))));
    chips->addWidget(new FeatureChip(hugeIcon(0xF6A6), l10n::tr(QStringLiteral("Мультиплатформа"))));
    // Until this call the chips have no parent widget; adding the flow to the column hands them to
    // the hero.
    column->addLayout(chips);
    column->addSpacing(28);
    column->addWidget(styledLabel(l10n::trFormat(QStringLiteral("Версия {0} ({1})"), {appVersion(), appBuildId()}),
                                  [](const QWidget *w) { return bodyStyle(w, 13, 400, VelminaColors::of(w).mutedText()); }));
    column->addStretch(1);
}

// ---- scaffold -----------------------------------------------------------------

AuthScaffold::AuthScaffold(QWidget *child, bool branded, QWidget *parent)
    : NavigatorPage(parent)
    , m_child(child)
    , m_branded(branded)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needed before `rebuild`, which reads the metrics. The widget seldom has its final size here;
    // `resizeEvent` rebuilds if the real size leads to other metrics.
    m_metrics = metricsFor(size(), branded);
    rebuild();
}

AuthScaffold::Metrics AuthScaffold::metricsFor(QSize size, bool branded)
{
    Metrics m;
    // An unbranded page has the same metrics at every size, so resizing never rebuilds it.
    if (!branded)
        return m;
    // The width must exceed its bound, while the height counts as roomy from its bound on. The
    // margins are set only for the narrow arrangement, as the wide one does not use them.
    m.wide = size.width() > kWideAbove;
    const bool roomy = size.height() >= kRoomyFrom;
    if (!m.wide) {
        m.scrollTop = roomy ? 42 : 18;
        m.columnTop = roomy ? 32 : 20;
        m.columnBottom = roomy ? 28 : 18;
    }
    return m;
}

void AuthScaffold::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    const Metrics now = metricsFor(size(), m_branded);
    // Compares the metrics and not the pixels, so dragging a window within one class keeps the
    // widgets, and with them the scroll position.
    if (now != m_metrics) {
        m_metrics = now;
        rebuild();
    }
}

void AuthScaffold::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VelminaSurfaceTokens::of(this).body);
}

QWidget *AuthScaffold::formColumn(bool wide, const Metrics &metrics)
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("AuthFormColumn"));
    column->setMaximumWidth(kColumnMax);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    // The wide form has no title of its own, because the hero beside it shows the name. The
    // stretches centre the child vertically.
    if (wide) {
        layout->setContentsMargins(48, 0, 48, 0);
        layout->addStretch(1);
        layout->addWidget(m_child);
        layout->addStretch(1);
        return column;
    }
    layout->setContentsMargins(18, metrics.columnTop, 18, metrics.columnBottom);
    if (m_branded) {
        auto *title = styledLabel(l10n::tr(QStringLiteral("Velmina")), [](const QWidget *w) {
            return headingStyle(w, 38, VelminaColors::of(w).textMain);
        });
        title->setObjectName(QStringLiteral("AuthBrandTitle"));
        // Set only in the narrow arrangement; otherwise it stays null after `rebuild` has cleared
        // it.
        m_brandTitle = title;
        layout->addWidget(title);
        layout->addSpacing(24);
    }
    layout->addWidget(m_child);
    return column;
}

void AuthScaffold::rebuild()
{
    // The child moves into the new arrangement; the old one goes.
    if (m_child)
        m_child->setParent(nullptr);
    // The child has to be out by now, or it would be deleted along with the old body. Deletion
    // waits for the event loop, since a rebuild can run in the middle of a resize event.
    if (m_body)
        m_body->deleteLater();
    m_body = new QWidget(this);
    // These pointed into the old body. Each arrangement below sets only the ones it has.
    m_hero = nullptr;
    m_brandTitle = nullptr;
    m_scroll = nullptr;
    layout()->addWidget(m_body);
    if (!m_child)
        return;

    auto centred = [](QWidget *column) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        // Against stretches of 1 on either side, 1000 gives the column nearly all the width until
        // it reaches its maximum; the rest is then split evenly. A column capped at 480 in a row
        // of 1000 gets 260 on each side.
        row->addWidget(column, 1000);
        row->addStretch(1);
        return row;
    };
    auto scroll = [this](QWidget *content) {
        auto *area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        // The content follows the width of the viewport, so the form narrows with the window, and
        // its stretches get the spare height to share.
        area->setWidgetResizable(true);
        area->setWidget(content);
        area->viewport()->setAutoFillBackground(false);
        // Has to come after `setWidget`, which switches the content's background filling on. With
        // both off, the page's own body colour shows through.
        content->setAutoFillBackground(false);
        m_scroll = area;
        return area;
    };
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);

    if (!m_branded) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(20, 24, 20, 32);
        m_child->setMaximumWidth(kPlainMax);
        column->addLayout(centred(m_child));
        column->addStretch(1);
        bodyLayout->addWidget(scroll(content));
    } else if (m_metrics.wide) {
        auto *row = new QHBoxLayout;
        // Only the hero's side gets a margin here; the form column brings its own 48 on each side,
        // which leaves 480 - 96 = 384 for the child.
        row->setContentsMargins(32, 0, 0, 0);
        row->setSpacing(0);
        m_hero = new AuthHero(true);
        row->addWidget(m_hero, 1);
        auto *form = formColumn(true, m_metrics);
        form->setFixedWidth(kWideFormWidth);
        row->addWidget(form);
        bodyLayout->addLayout(row);
        // Only the hero fades in here, without sliding; the form is fully visible from the start.
        animateIn(m_hero, false);
    } else {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(24, m_metrics.scrollTop, 24, 32);
        column->setSpacing(0);
        // Vertical alignment −0.35: a short form floats a little above the
        // middle, a long one scrolls.
        column->addStretch(13);
        auto *form = formColumn(false, m_metrics);
        column->addLayout(centred(form));
        // Together with the 13 above the form this splits the spare height 13 to 27: of 400
        // pixels, 130 go above and 270 below.
        column->addStretch(27);
        bodyLayout->addWidget(scroll(content));
        animateIn(form, true);
    }
    m_built = true;
}

void AuthScaffold::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
}

void AuthScaffold::animateIn(QWidget *target, bool slide)
{
    // The entry plays once, on the first arrangement; reduced motion shows
    // the final frame at once.
    if (m_animationStarted || reducedMotionDuration(this, kEntry) == Duration::zero())
        return;
    // Marked before the animation runs, so a rebuild in the middle of the entry or after it shows
    // the new arrangement without playing it again.
    m_animationStarted = true;
    auto *effect = new QGraphicsOpacityEffect(target);
    // Transparent before the first frame, or the target would flash at full opacity. The target
    // owns the effect once it is set.
    effect->setOpacity(0);
    target->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(kEntry.count()));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutQuint);
    // The animation belongs to the page and can outlive the target, which goes with its body on a
    // rebuild. The guard also covers `effect`, which is deleted together with the target, so it
    // must be tested before either is touched.
    QPointer<QWidget> guarded(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [guarded, effect, slide](const QVariant &value) {
        if (!guarded)
            return;
        const double t = value.toDouble();
        effect->setOpacity(t);
        // Slides by means of the widget's own top margin, which adds to the margins of its layout.
        // At a height of 500 it starts at 60 pixels and shrinks to 0 as t reaches 1.
        if (slide)
            guarded->setContentsMargins(0, int((1 - t) * 0.12 * guarded->height()), 0, 0);
    });
    connect(animation, &QVariantAnimation::finished, this, [guarded] {
        if (guarded) {
            // Removing the effect deletes it and lets the target paint directly again. It is
            // removed only here, after the last value has been applied.
            guarded->setGraphicsEffect(nullptr);
            guarded->setContentsMargins(0, 0, 0, 0);
        }
    });
    m_entry = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- primary button -----------------------------------------------------------------

AuthPrimaryButton::AuthPrimaryButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The action is looked up at the time of the click, so `setOnPressed` can replace it without a
    // new connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (active())
            m_action();
    });
    sync();
    m_opacity = isEnabled() ? 1.0 : 0.58;
}

void AuthPrimaryButton::setOnPressed(std::function<void()> action)
{
    m_action = std::move(action);
    sync();
}

void AuthPrimaryButton::setLoading(bool loading)
{
    // Repeating the same value starts no second spinner, because `sync` first looks for a running
    // one.
    m_loading = loading;
    sync();
}

QSize AuthPrimaryButton::sizeHint() const
{
    return {200, 48};
}

void AuthPrimaryButton::sync()
{
    setEnabled(active());
    const double target = active() ? 1.0 : 0.58;
    const Duration duration = reducedMotionDuration(this, kFade);
    // The old fade stops before a new one starts, or both would write the opacity. The new one
    // sets out from the current value, so a button that changes state midway at 0.8 goes on from
    // 0.8 without a jump.
    if (m_fade)
        m_fade->stop();
    // With reduced motion, or while the button is hidden, the opacity goes straight to its target.
    if (duration == Duration::zero() || !isVisible()) {
        m_opacity = target;
    } else if (target != m_opacity) {
        auto *fade = new QVariantAnimation(this);
        fade->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
        fade->setStartValue(m_opacity);
        fade->setEndValue(target);
        fade->setEasingCurve(QEasingCurve::OutQuint);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_opacity = v.toDouble();
            update();
        });
        m_fade = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // With reduced motion no spinner is started; `paintEvent` still draws the arc while loading,
    // standing still.
    if (m_loading && !m_spinner && reducedMotionDuration(this, kFade) != Duration::zero()) {
        auto *spin = new QVariantAnimation(this);
        spin->setDuration(900);
        spin->setStartValue(0.0);
        spin->setEndValue(360.0);
        // Repeats without end, one turn every 900 ms, until loading is over.
        spin->setLoopCount(-1);
        connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_spin = v.toDouble();
            update();
        });
        m_spinner = spin;
        spin->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (!m_loading && m_spinner) {
        // Stopping also deletes the animation, as it was started with `DeleteWhenStopped`.
        m_spinner->stop();
    }
    update();
}

void AuthPrimaryButton::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to all that follows, so label and spinner fade along with the fill.
    p.setOpacity(m_opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? colors.accent.darker(110) : colors.accent);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    if (hasFocus() && active()) {
        p.setPen(QPen(colors.onPrimary(), 1.5));
        p.setBrush(Qt::NoBrush);
        // The focus ring lies 3 pixels inside the edge; its radius is 16 - 3 = 13, so its corners
        // run parallel to the outer ones.
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 13, 13);
    }
    if (m_loading) {
        // A 22 pixel circle in the centre, drawn in by half the pen width (1.15) on each side so
        // that the stroke stays within it.
        const QRectF ring(width() / 2.0 - 11 + 1.15, height() / 2.0 - 11 + 1.15, 22 - 2.3, 22 - 2.3);
        p.setPen(QPen(colors.onPrimary(), 2.3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // `drawArc` counts in sixteenths of a degree, counter-clockwise; the minus makes the
        // spinner turn clockwise. At 90 degrees it starts at -1440, and the arc always covers
        // three quarters of the circle.
        p.drawArc(ring, int(-m_spin * 16), 270 * 16);
        // The label is not drawn while loading; the accessible name set in the constructor still
        // tells what the button is.
        return;
    }
    const double scale = MediaSettings::nearest(this) ? MediaSettings::nearest(this)->textScaler().factor() : 1.0;
    QFont font = themeOf(this).bodyFont(scale);
    font.setPixelSize(qRound(16 * scale));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(colors.onPrimary());
    // The elided width of `width() - 24` matches the 12 pixels taken off each side of the
    // rectangle, so a long label ends in an ellipsis inside the padding.
    p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 24));
}

// ---- method selector ------------------------------------------------------------------

namespace {

// One half of a two-part pill: a checkable button that paints itself, with `m_first` deciding
// which end is round.
class Segment : public QAbstractButton {
public:
    Segment(const VelminaIcon &icon, const QString &label, bool first, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_first(first)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        // Buttons of one group do not uncheck each other here; the selector sets both checks
        // itself.
        setAutoExclusive(false);
        setMinimumHeight(48);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {140, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Moving in by half a pixel puts the one pixel outline on whole pixels and keeps it inside
        // the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = r.height() / 2;
        // Rounded on the outer side only.
        path.addRoundedRect(r, radius, radius);
        QPainterPath square;
        // Covers the inner half with square corners: the right half of the first segment, the left
        // half of the second.
        square.addRect(m_first ? r.adjusted(r.width() / 2, 0, 0, 0) : r.adjusted(0, 0, -r.width() / 2, 0));
        // The union merges both shapes into one outline; merely adding the rectangle would leave
        // its edges visible inside the segment.
        path = path.united(square);
        QColor fill = colors.accent;
        fill.setAlphaF(isChecked() ? 0.16f : 0.0f);
        p.setBrush(fill);
        QColor edge = colors.border;
        p.setPen(QPen(edge, 1));
        if (!isEnabled())
            p.setOpacity(0.58);
        p.drawPath(path);
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(font);
        // Icon of 18, gap of 8 and the text, centred as one block; the 26 used for the text below
        // is the same 18 + 8. A text of 74 makes 100, which in a width of 140 puts the icon at 20
        // and the text at 46.
        const int contentWidth = 18 + 8 + metrics.horizontalAdvance(text());
        int x = (width() - contentWidth) / 2;
        const QColor ink = isChecked() ? colors.accent : colors.textMain;
        VelminaIcons::paint(p, QRectF(x, (height() - 18) / 2.0, 18, 18), m_icon, ink);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRect(x + 26, 0, width() - x - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    VelminaIcon m_icon;
    bool m_first;
};

} // namespace

AuthMethodSelector::AuthMethodSelector(bool phoneSelected, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_phone(phoneSelected)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_segments[0] = new Segment(iconly(0xE91B), l10n::tr(QStringLiteral("По номеру")), true);
    m_segments[1] = new Segment(iconly(0xE93C), l10n::tr(QStringLiteral("По почте")), false);
    for (int i = 0; i < 2; ++i) {
        QAbstractButton *segment = m_segments[i];
        const bool phone = i == 0;
        segment->setChecked(phone == phoneSelected);
        // Without a callback there is nobody to act on a choice, so both segments are disabled and
        // painted dimmed.
        segment->setEnabled(static_cast<bool>(onChanged));
        row->addWidget(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, segment, phone, onChanged] {
            // The owner decides what shows: the segment goes back until rebuilt.
            segment->setChecked(phone == m_phone);
            // A checkable button has already toggled itself when `clicked` arrives, which is why
            // its check is put back first. Clicking the selected segment thus stays without
            // effect, and only the other one is reported.
            if (onChanged && phone != m_phone)
                onChanged(phone);
        });
    }
}

QWidget *makeAuthErrorBanner(const QString &text, QWidget *parent)
{
    class Banner : public QLabel {
    public:
        using QLabel::QLabel;

    protected:
        void paintEvent(QPaintEvent *event) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = VelminaColors::of(this).danger();
            fill.setAlphaF(0.10f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), 12, 12);
            // The painter must end before the base class opens its own on the same widget to draw
            // the text over the fill.
            p.end();
            QLabel::paintEvent(event);
        }
    };
    auto *banner = new Banner(parent);
    banner->setObjectName(QStringLiteral("AuthErrorBanner"));
    // Set before the text, so that markup in a message is shown as typed and not interpreted.
    banner->setTextFormat(Qt::PlainText);
    banner->setText(text);
    banner->setWordWrap(true);
    banner->setAlignment(Qt::AlignCenter);
    banner->setContentsMargins(12, 10, 12, 10);
    applyTextStyle(banner, [](const QWidget *w) { return bodyStyle(w, 14, 400, VelminaColors::of(w).danger()); });
    return banner;
}

void showAuthError(QWidget *holder, const std::optional<QString> &error)
{
    QLayout *layout = holder->layout();
    // The holder must have a layout. The old banner is deleted before its item, and at once, so
    // two banners never show together.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (error)
        layout->addWidget(makeAuthErrorBanner(*error));
    // Without an error the emptied holder is hidden, so the layout around it reserves no room for
    // it.
    holder->setVisible(error.has_value());
}

} // namespace velmina
