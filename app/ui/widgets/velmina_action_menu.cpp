/*
 * Offers a list of actions as a floating glass menu or as a sheet and hands the choice back
 * through an awaited task. A row closes its enclosing layer with its value; that ends the layer's
 * task, and the entry points turn the result into text or leave it empty. A known press position
 * leads to the menu at the pointer, otherwise the sheet comes up. The popup button shows the same
 * pane, but builds its entries at each press and passes the raw value to a callback.
 */
#include "ui/widgets/velmina_action_menu.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// A glass menu row: 14 × 8 padding, icon 18, 12 gap, label 14; at least
// 48 high.
class GlassMenuRow : public QAbstractButton {
public:
    GlassMenuRow(GlassMenuEntry entry, bool highlighted)
        : m_entry(std::move(entry))
        , m_highlighted(highlighted)
    {
        setText(m_entry.label);
        setAccessibleName(m_entry.label);
        setAccessibleDescription(m_entry.hint);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The row only closes the layer with its value; acting on it is left to the code awaiting
        // the layer.
        connect(this, &QAbstractButton::clicked, this, [this] { closeEnclosingLayer(this, m_entry.value); });
    }

    // Worked out at each call, so that measuring and painting follow the same current theme and
    // text scale.
    QFont labelFont() const { return themeOf(this).textTheme.bodyMedium.withSize(14).font(textScalerOf(this).factor()); }
    QFont subtitleFont() const { return themeOf(this).textTheme.bodyMedium.withSize(12).font(textScalerOf(this).factor()); }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        const int icon = m_entry.icon ? 18 + 12 : 0;
        int textWidth = metrics.horizontalAdvance(text());
        int textHeight = int(std::ceil(metrics.height() * 1.25));
        if (!m_entry.subtitle.isEmpty()) {
            const QFontMetrics second(subtitleFont());
            textWidth = std::max(textWidth, second.horizontalAdvance(m_entry.subtitle));
            textHeight += int(std::ceil(second.height() * 1.3));
        }
        // A label 100 wide with an icon gives 14 + 30 + 100 + 14 = 158. The 16 is 8 above and 8
        // below: a text 25 high would make 41 and is raised to 48, while two lines of 25 and 19
        // make 60.
        return {14 + icon + textWidth + 14, std::max(48, textHeight + 16)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted)
            p.fillRect(rect(), colors.subtle());
        // Focus gets the same shade as hovering, so the row reached with the arrow keys can be
        // seen; a press is darker than both.
        if (isDown() || underMouse() || hasFocus()) {
            QColor hover = colors.textMain;
            hover.setAlphaF(isDown() ? 0.10 : 0.06);
            p.fillRect(rect(), hover);
        }
        // The entry's own colour comes first, then the danger colour, then the plain text colour.
        const QColor tint = m_entry.color.value_or(m_entry.destructive ? colors.danger() : colors.textMain);
        int x = 14;
        if (m_entry.icon) {
            p.drawPixmap(x, (height() - 18) / 2, VelminaIcons::pixmap(*m_entry.icon, 18, tint, devicePixelRatioF()));
            x += 18 + 12;
        }
        const QFont font = labelFont();
        p.setFont(font);
        // An own colour tints just the icon unless the entry is destructive; then the label takes
        // it too.
        p.setPen(m_entry.destructive ? tint : colors.textMain);
        // Held at 0, as a very narrow menu would otherwise give a negative width to the text's
        // rectangle and to the eliding.
        const int room = std::max(0, width() - x - 14);
        if (m_entry.subtitle.isEmpty()) {
            p.drawText(QRect(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(font).elidedText(text(), Qt::ElideRight, room));
            return;
        }
        // The label and its second line, together in the middle.
        const QFont second = subtitleFont();
        // The factors 1.25 and 1.3 must stay those of sizeHint(), or the two lines would no longer
        // fit the height the row asked for.
        const int labelHeight = int(std::ceil(QFontMetrics(font).height() * 1.25));
        const int subtitleHeight = int(std::ceil(QFontMetrics(second).height() * 1.3));
        // In a row 60 high with lines of 25 and 19 the block starts at (60 - 25 - 19) / 2 = 8.
        const int top = (height() - labelHeight - subtitleHeight) / 2;
        p.drawText(QRect(x, top, room, labelHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(text(), Qt::ElideRight, room));
        p.setFont(second);
        p.setPen(colors.textSec);
        p.drawText(QRect(x, top + labelHeight, room, subtitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(second).elidedText(m_entry.subtitle, Qt::ElideRight, room));
    }

private:
    GlassMenuEntry m_entry;
    bool m_highlighted;
};

// An action sheet row: the icon tile, the label and the subtitle.
class ActionSheetRow : public QAbstractButton {
public:
    explicit ActionSheetRow(const VelminaActionSheetItem &item)
    {
        setText(item.label);
        // Both lines go into the name, as the button's own text is only the label: "Copy" with the
        // subtitle "As text" becomes "Copy. As text".
        setAccessibleName(item.subtitle.isEmpty() ? item.label : item.label + QStringLiteral(". ") + item.subtitle);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(20, 14, 20, 14);
        row->setSpacing(16);
        SemanticSettingsIcon::Params tile;
        tile.icon = item.icon;
        tile.color = item.color;
        tile.label = item.label;
        tile.size = 40;
        tile.iconSize = 23;
        tile.radius = 12;
        auto *icon = new SemanticSettingsIcon(tile, this);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        const bool destructive = item.destructive;
        auto *label = plainLabel(item.label, this);
        // Wrapping makes the row's height depend on its width, which is why the sheet asks for
        // heights at a given width further down.
        label->setWordWrap(true);
        applyTextStyle(label, [destructive](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyLarge.withSize(16).withWeight(500);
            style.lineHeight = 1.3;
            style.color = destructive ? VelminaColors::of(w).danger() : VelminaColors::of(w).textMain;
            return style;
        });
        texts->addWidget(label);
        if (!item.subtitle.isEmpty()) {
            auto *sub = plainLabel(item.subtitle, this);
            sub->setWordWrap(true);
            applyTextStyle(sub, [](const QWidget *w) {
                TextStyle style = themeOf(w).textTheme.bodySmall.withSize(13).withColor(VelminaColors::of(w).textSec);
                style.lineHeight = 1.35;
                return style;
            });
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        // Presses and hovering over the icon or the texts then count for the row itself. The
        // search finds only the children that exist by now, so the loop has to stay after the last
        // of them is made.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The item is a reference that need not live until the click, so the lambda keeps a copy
        // of the value.
        const QString value = item.value;
        connect(this, &QAbstractButton::clicked, this, [this, value] { closeEnclosingLayer(this, value); });
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!isDown() && !underMouse() && !hasFocus())
            return;
        QPainter p(this);
        QColor hover = VelminaColors::of(this).textMain;
        hover.setAlphaF(isDown() ? 0.10 : 0.05);
        p.fillRect(rect(), hover);
    }
};

// The scrolling column of the sheet's rows. Its wrapped labels alone would
// ask for their height at their narrowest width as a minimum, and the scroll
// area grows the column to that: the end of the rows then lay past the
// scroll range, the last one cut. The column's height is the one its rows
// take at the width they are given.
class ActionSheetColumn : public QWidget {
public:
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// A line 1 high in the border colour, indented on the left.
class Divider : public QWidget {
public:
    Divider(int indent, double opacity)
        : m_indent(indent)
        , m_opacity(opacity)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        // With an indent of 64 in a width of 300 the line runs from 64 to the right edge, 236
        // long.
        p.fillRect(QRect(m_indent, 0, width() - m_indent, 1), VelminaColors::of(this).border);
    }

private:
    int m_indent;
    double m_opacity;
};

// The text button at the bottom of the sheet.
class SheetCancelButton : public QAbstractButton {
public:
    SheetCancelButton()
    {
        // In the interface's language like every other text: a Russian
        // "Отмена" under an English sheet mixed two languages on one screen.
        setText(l10n::tr(QStringLiteral("Отмена")));
        setAccessibleName(text());
        setObjectName(QStringLiteral("velmina-action-sheet-cancel-glass"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
        // Passes no value, unlike the rows.
        connect(this, &QAbstractButton::clicked, this, [this] { closeEnclosingLayer(this); });
    }
    QSize sizeHint() const override { return {120, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only a press or the focus shades the button; the pointer passing over it changes
        // nothing.
        if (isDown() || hasFocus()) {
            QColor overlay = colors.accent;
            overlay.setAlphaF(isDown() ? 0.12 : 0.08);
            p.setPen(Qt::NoPen);
            p.setBrush(overlay);
            p.drawRoundedRect(QRectF(rect()), 14, 14);
        }
        p.setFont(themeOf(this).textTheme.labelLarge.withSize(16).withWeight(600).font(textScalerOf(this).factor()));
        p.setPen(colors.accent);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Copies sheet items into menu entries. The fields are matched by position, so their order here
// has to follow GlassMenuEntry. The subtitle goes in twice: as the row's second line and as the
// hint that becomes its accessible description.
QList<GlassMenuEntry> entriesOf(const QList<VelminaActionSheetItem> &items)
{
    QList<GlassMenuEntry> entries;
    for (const VelminaActionSheetItem &item : items)
        entries.append({item.value, item.label, item.icon, item.color, item.destructive, item.subtitle, item.subtitle});
    return entries;
}

// Keeps no choice apart from a choice whose text is empty: the first stays without a value, the
// second becomes an empty string.
std::optional<QString> asText(const std::optional<QVariant> &value)
{
    if (!value)
        return std::nullopt;
    return value->toString();
}

constexpr double kGlassMenuBodyAlpha = 0.94;

// The menu's body, painted over the glass: a floating menu over busy
// content must read cleanly whatever the glass picked up behind it, so the
// body is near-opaque and keeps a hairline edge; the glass only tints it.
class GlassMenuBody : public QWidget {
public:
    GlassMenuBody(std::optional<QColor> tint, double radius, QWidget *parent)
        : QWidget(parent)
        , m_tint(tint.value_or(QColor()))
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QColor body = m_tint.isValid() ? m_tint : colors.raised();
        // This replaces the alpha the tint came with, so a half-transparent tint still gives a
        // body at 94 %.
        body.setAlphaF(kGlassMenuBodyAlpha);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors.border, 1));
        p.setBrush(body);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    // Invalid when no tint was given; the theme's raised colour is then looked up at each paint.
    QColor m_tint;
    double m_radius;
};

// The menu unfolds with its layer's animation from its top corner on the
// anchor's side (the right one for an anchor in the right half of the
// window); while it stands open it paints without the effect.
void unfoldWithLayer(QWidget *pane, QRect anchor, const QWidget *root)
{
    // The pane has to be in its layer already; outside of one it simply shows without the
    // animation.
    OverlayLayer *layer = OverlayLayer::enclosing(pane);
    if (!layer)
        return;
    // Compares the room left of the anchor with the room right of it. In a window 1000 wide an
    // anchor from 700 to 739 has 700 on its left and 1000 - 739 - 1 = 260 on its right, so the
    // menu unfolds from its right corner. Equal room gives the left one.
    const bool fromRight = anchor.left() > root->width() - anchor.right() - 1;
    const QPointF corner(fromRight ? 1 : -1, -1);
    auto follow = [pane, corner](double progress, bool closing) {
        // Asked of the pane at every step and not kept: setting another effect or none deletes the
        // old one, and a kept pointer would dangle.
        auto *unfold = qobject_cast<GlassUnfold *>(pane->graphicsEffect());
        if (progress >= 1 && !closing) {
            pane->setGraphicsEffect(nullptr);
            return;
        }
        // Reached at the first step and again when closing starts, as the effect was taken off
        // once the menu stood open.
        if (!unfold) {
            unfold = new GlassUnfold(corner);
            pane->setGraphicsEffect(unfold);
        }
        unfold->setValue(progress, closing);
    };
    // The pane is the connection's context, so the connection ends with it and the lambda is not
    // called for a pane already destroyed.
    QObject::connect(layer, &OverlayLayer::progressChanged, pane, follow);
    // Applies the present state at once; the signal alone would leave the pane without the effect
    // until the next change of progress.
    follow(layer->progress(), layer->isClosing());
}

QCoro::Task<std::optional<QVariant>> showGlassMenu(OverlayHost *host, QWidget *pane, QRect anchor,
                                                   QWidget *anchorView = nullptr)
{
    auto shown = host->showMenu(pane, anchor, anchorView);
    // Has to stand between the two: the call above starts the task that puts the pane into a
    // layer, and the await below goes on only when the menu has been closed.
    unfoldWithLayer(pane, anchor, host->root());
    co_return co_await std::move(shown);
}

} // namespace

// ---- glass pane ----------------------------------------------------------------

GlassMenuPane::GlassMenuPane(QList<GlassMenuEntry> entries, MenuWidthLimits limits, std::optional<QColor> tint,
                             double radius, std::optional<QVariant> highlighted, QWidget *parent)
    : QWidget(parent)
    , m_limits(limits)
{
    setAccessibleName(QStringLiteral("menu"));
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(radius);
    options.color = tint.value_or(VelminaColors::of(this).raised());
    options.thickMaterial = true;
    // The surface holds the body, the body the scroll area, and that the column of rows. The pane
    // itself has no layout, so resizeEvent() fits the surface to it.
    m_surface = new VelminaGlassSurface(options, this);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (GlassMenuEntry &entry : entries) {
        // Compared before the entry is moved into its row, as its value cannot be relied on
        // afterwards.
        const bool isHighlighted = highlighted && entry.value == *highlighted;
        auto *row = new GlassMenuRow(std::move(entry), isHighlighted);
        column->addWidget(row);
        m_rows.append(row);
    }
    scroll->setWidget(m_column);
    // Set after setWidget, which turns the fill on: a filled column would
    // cover the body with the page's colour.
    m_column->setAutoFillBackground(false);
    auto *body = new GlassMenuBody(tint, radius, m_surface);
    auto *inBody = new QVBoxLayout(body);
    inBody->setContentsMargins(0, 0, 0, 0);
    inBody->addWidget(scroll);
    auto *box = new QVBoxLayout(m_surface);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(body);
    // Focus given to the pane goes to the first row, from where the arrow keys carry on. A menu
    // without rows has no proxy.
    if (!m_rows.isEmpty())
        setFocusProxy(m_rows.first());
}

// Measured against the parent. Without one, window() is the pane itself, so the limit, and with it
// the size hint, can change once the pane gets a parent.
int GlassMenuPane::maxHeight() const
{
    const QWidget *area = parentWidget() ? parentWidget() : window();
    return int(glassMenuMaxHeight(area->height(), 0, 0));
}

// An empty title removes the label altogether, so that sizeHint() counts no height for it; a later
// title makes it anew above the rows. The label is not in m_rows, so the arrow keys pass it by.
void GlassMenuPane::setTitle(const QString &title)
{
    if (title.isEmpty()) {
        delete m_title;
        m_title = nullptr;
        return;
    }
    if (!m_title) {
        m_title = new QLabel;
        m_title->setObjectName(QStringLiteral("glass-menu-title"));
        m_title->setContentsMargins(14, 10, 14, 4);
        whenThemed(m_title, [](QWidget *w) {
            auto *label = static_cast<QLabel *>(w);
            label->setFont(themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(600).font(
                textScalerOf(w).factor()));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, VelminaColors::of(w).textSec);
            label->setPalette(palette);
        });
        static_cast<QVBoxLayout *>(m_column->layout())->insertWidget(0, m_title);
    }
    m_title->setText(title);
}

QString GlassMenuPane::title() const { return m_title ? m_title->text() : QString(); }

// The widest of the title and the rows, brought within the width limits, by the sum of their
// heights. Ten rows of 48 ask for 480; with a limit of 400 the hint is 400 and the rows scroll.
QSize GlassMenuPane::sizeHint() const
{
    int natural = 0;
    int height = 0;
    if (m_title) {
        natural = m_title->sizeHint().width();
        height = m_title->sizeHint().height();
    }
    for (QAbstractButton *row : m_rows) {
        natural = std::max(natural, row->sizeHint().width());
        height += row->sizeHint().height();
    }
    return {int(glassMenuWidth(natural, m_limits)), std::min(height, maxHeight())};
}

void GlassMenuPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
}

void GlassMenuPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without anything behind it to blur, the glass would only add its own
    // fill under the body; the body alone is drawn then.
    m_surface->setAttribute(Qt::WA_NoSystemBackground, !m_surface->backdropActive());
    // The options are copied, changed and set back as a whole, so the radius and the thick
    // material chosen in the constructor stay.
    m_surface->setOptions([&] {
        GlassSurfaceOptions options = m_surface->options();
        if (!m_surface->backdropActive())
            options.color = QColor(Qt::transparent);
        return options;
    }());
}

void GlassMenuPane::keyPressEvent(QKeyEvent *event)
{
    // Up and down walk the rows.
    const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    // Other keys go to the base class, which leaves them to the widgets above.
    if (step == 0 || m_rows.isEmpty())
        return QWidget::keyPressEvent(event);
    // The index is -1 when no row has the focus; down then gives 0, and up gives -2, which the
    // clamp raises to 0. At either end the focus stays where it is and does not wrap round.
    int index = int(m_rows.indexOf(qobject_cast<QAbstractButton *>(focusWidget())));
    index = std::clamp(index + step, 0, int(m_rows.size()) - 1);
    m_rows[index]->setFocus(Qt::TabFocusReason);
    event->accept();
}

// ---- action sheet ------------------------------------------------------------

VelminaActionSheet::VelminaActionSheet(const QString &title, const QList<VelminaActionSheetItem> &items,
                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("velmina-action-sheet-glass"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    VelminaSheetHeader::Params header;
    header.title = title;
    column->addWidget(new VelminaSheetHeader(header, this));
    auto *list = new ActionSheetColumn;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 8, 0, 8);
    rows->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        // Lines stand only between rows: three rows get two, a single row none.
        if (i > 0)
            rows->addWidget(new Divider(64, 0.55));
        auto *row = new ActionSheetRow(items[i]);
        rows->addWidget(row);
        m_rows.append(row);
    }
    // A sheet taller than its rows keeps them at their own height: the
    // room left goes below the last one, not between a label and its
    // subtitle.
    rows->addStretch(1);
    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // after setWidget, which turns it on
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The stretch makes the list take up spare height and give way first when height is short, so
    // the header and the cancel button stay in view while the rows scroll.
    column->addWidget(scroll, 1);
    column->addWidget(new Divider(0, 1.0));
    auto *cancelBox = new QHBoxLayout;
    cancelBox->setContentsMargins(16, 10, 16, 12);
    m_cancel = new SheetCancelButton;
    cancelBox->addWidget(m_cancel);
    column->addLayout(cancelBox);
    if (!m_rows.isEmpty())
        setFocusProxy(m_rows.first());
}

// Adds up what the header, the rows, the line and the cancel button need at this width. The nested
// cancel layout is counted as an item like the others.
int VelminaActionSheet::heightForWidth(int width) const
{
    int height = 0;
    QLayout *column = layout();
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem *item = column->itemAt(i);
        // The scroll area's own hint does not say how high its content gets at this width, so the
        // list inside is asked: narrower labels wrap onto more lines and need more height.
        if (item->widget() == m_scroll) {
            const QWidget *list = m_scroll->widget();
            height += list->hasHeightForWidth() ? list->heightForWidth(width) : list->sizeHint().height();
        } else {
            height += item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        }
    }
    // The cap is the maximum height the opener sets. With none set, Qt's very large default leaves
    // the sum as it is.
    return std::min(height, maximumHeight());
}

// ---- entry points --------------------------------------------------------------

QCoro::Task<std::optional<QString>> showActionMenuAtPointer(const QWidget *context,
                                                            QList<VelminaActionSheetItem> items, QString title,
                                                            std::optional<QPoint> at)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    // A position given by the caller goes before the last press. With neither, or with no items,
    // the code goes on to the sheet.
    const std::optional<QPointF> press = at ? std::optional<QPointF>(QPointF(*at)) : recentMousePressPosition(context);
    if (press && !items.isEmpty()) {
        // The press is in screen coordinates, while the menu is placed in those of the host's
        // root.
        const QPoint local = host->root()->mapFromGlobal(press->toPoint());
        auto *pane = new GlassMenuPane(entriesOf(items), kMenuAtPointerWidth);
        pane->setTitle(title);
        // An empty rectangle at the pointer: the menu's top edge is there.
        auto shown = showGlassMenu(host, pane, QRect(local, QSize(0, 0)));
        // From here on only the result is used: the context and the host may be gone by the time
        // the person chooses.
        co_return asText(co_await std::move(shown));
    }
    SheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.backgroundColor = VelminaColors::of(context).raised();
    options.barrierColor = VelminaColors::of(context).scrim();
    auto *sheet = new VelminaActionSheet(title, items);
    // In a window 800 high the sheet gets at most 720; heightForWidth() stops there and longer
    // lists scroll.
    sheet->setMaximumHeight(int(0.9 * host->root()->height()));
    auto shown = showAdaptiveModalSheet(context, sheet, options);
    co_return asText(co_await std::move(shown));
}

QCoro::Task<std::optional<QString>> showActionMenuBelow(const QWidget *anchor, QList<VelminaActionSheetItem> items)
{
    OverlayHost *host = OverlayHost::of(anchor);
    const std::optional<QRect> edge = host ? host->bottomEdgeOf(anchor) : std::nullopt;
    // Without items this returns an empty result at once, where the menu at the pointer would turn
    // into a sheet.
    if (!edge || items.isEmpty())
        co_return std::nullopt;
    auto *pane = new GlassMenuPane(entriesOf(items), kMenuBelowAnchorWidth);
    auto shown = showGlassMenu(host, pane, *edge, const_cast<QWidget *>(anchor));
    co_return asText(co_await std::move(shown));
}

// ---- popup menu button ---------------------------------------------------------

namespace {

// Shows the button's menu and reports the choice. It takes all it needs as parameters, so the
// coroutine's frame has its own copy of the callback and a guarded pointer to a button that may be
// destroyed while the menu is open.
QCoro::Task<> runButtonMenu(QPointer<VelminaPopupMenuButton> button, OverlayHost *host, QWidget *pane, QRect anchor,
                            VelminaPopupMenuButton::OnSelected onSelected, bool *menuOpen)
{
    auto shown = showGlassMenu(host, pane, anchor, button);
    const std::optional<QVariant> value = co_await std::move(shown);
    // The flag behind menuOpen is a member of the button, so it may be written only after this
    // test.
    if (!button)
        co_return;
    *menuOpen = false;
    // A menu closed without a choice calls nothing. The flag is already cleared here, so the
    // callback can open the menu again, and the button is not touched after it.
    if (value && onSelected)
        onSelected(*value);
}

} // namespace

VelminaPopupMenuButton::VelminaPopupMenuButton(ItemBuilder itemBuilder, OnSelected onSelected,
                                               std::optional<QVariant> initialValue, QWidget *parent)
    : QToolButton(parent)
    , m_itemBuilder(std::move(itemBuilder))
    , m_onSelected(std::move(onSelected))
    , m_initialValue(std::move(initialValue))
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] { showButtonMenu(); });
}

void VelminaPopupMenuButton::showButtonMenu()
{
    // A further press while the menu is open does nothing, nor does one on a button without a
    // builder.
    if (m_menuOpen || !isEnabled() || !m_itemBuilder)
        return;
    // Built at every press, so the entries can follow what has changed since the last one.
    QList<GlassMenuEntry> entries = m_itemBuilder();
    OverlayHost *host = OverlayHost::of(this);
    const std::optional<QRect> edge = host ? host->bottomEdgeOf(this) : std::nullopt;
    // Leaves before the flag is set; set any earlier, it would stay true with no menu to clear it,
    // and the button would not open again.
    if (entries.isEmpty() || !edge)
        return;
    // The row whose value equals m_initialValue is the one highlighted; without such a value none
    // is.
    auto *pane = new GlassMenuPane(std::move(entries), MenuWidthLimits{}, std::nullopt, 20, m_initialValue);
    // Set before the coroutine starts, as that runs within the call up to its first wait. Were the
    // menu over at once, a flag set afterwards would stay true for good.
    m_menuOpen = true;
    spawnDetached(runButtonMenu(this, host, pane, *edge, m_onSelected, &m_menuOpen));
}

} // namespace velmina
