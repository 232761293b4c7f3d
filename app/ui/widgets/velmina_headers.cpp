/*
 * Builds the headers of pages and sheets and the frames that hold their content. Each header
 * styles itself in applyTheme(), which runs at the end of construction and again on palette,
 * polish and parent changes. Text scale sets the secondary bar's height and, together with the
 * window's width, decides whether a sheet header shows its icon. The scaffold stacks bar, body and
 * bottom bar, and the content frame centres one child within a width limit.
 */
#include "ui/widgets/velmina_headers.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_header_garland.h"
#include "utils/async.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace velmina {

// The argument is what a 22 px text grows to. Each pixel past 22 adds 1.2, the titles' line
// height: 22 gives 56 and 44 gives 82.4. Growth stops at 48 extra pixels, so the height stays
// within 56 and 113.6.
double scaledAppBarHeightFor(double scaled22)
{
    return 56 + 1.2 * std::clamp(scaled22 - 22, 0.0, 48.0);
}

double scaledAppBarHeight(const QWidget *context)
{
    return scaledAppBarHeightFor(textScalerOf(context).scale(22));
}

// Hidden just when the text is large and the window narrow: at 33 the icon goes in a window 390
// wide but stays in one of 400.
bool sheetHeaderShowsIcon(double scaled22, double windowWidth)
{
    return scaled22 <= 28 || windowWidth >= 400;
}

// ---- sheet header ------------------------------------------------------------

namespace {

// The 10 above the handle and the handle's own 4, the same numbers paintEvent() draws it with;
// change both together.
constexpr int kHandleSpace = 10 + 4;

QCoro::Task<> popIfAllowed(QPointer<Navigator> navigator)
{
    auto popping = navigator->maybePop();
    co_await popping;
}

} // namespace

VelminaSheetHeader::VelminaSheetHeader(Params params, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    auto *column = new QVBoxLayout(this);
    // The bottom margin of 1 keeps the row off the hairline that paintEvent() draws there.
    column->setContentsMargins(0, m_params.showHandle ? kHandleSpace : 0, 0, 1);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(int(m_params.leadingPadding), 12, 8, 12);
    row->setSpacing(0);
    m_icon = new QLabel(this);
    m_icon->setContentsMargins(0, 10, 12, 0);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 7, 0, 0);
    texts->setSpacing(5);
    m_title = plainLabel(m_params.title, this);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    if (!m_params.subtitle.isEmpty()) {
        m_subtitle = plainLabel(m_params.subtitle, this);
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    m_close = makeIconButton(VelminaIcons::close(), 21, VelminaColors::of(this).textSec, l10n::tr("Закрыть"), 44, this);
    m_close->setObjectName(QStringLiteral("velmina-sheet-header-close"));
    connect(m_close, &QToolButton::clicked, this, [this] { close(); });
    row->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(row);
    applyTheme();
}

QString VelminaSheetHeader::title() const { return m_title->text(); }

void VelminaSheetHeader::setTitle(const QString &title)
{
    m_params.title = title;
    m_title->setText(title);
}

bool VelminaSheetHeader::iconShown() const
{
    // The window's width counts, not the header's own: a narrow sheet in a wide window keeps its
    // icon.
    return m_params.icon && sheetHeaderShowsIcon(textScalerOf(this).scale(22), window()->width());
}

void VelminaSheetHeader::applyTheme()
{
    const VelminaColors &colors = VelminaColors::of(this);
    TextStyle title;
    title.families = familiesWithEmoji(displayFontFamilyOf(this));
    title.fallbacks = themeOf(this).inputs.fallbackFamilies;
    title.size = 22;
    title.weight = 700;
    title.lineHeight = 1.2;
    title.color = colors.textMain;
    setTextStyle(m_title, title);
    if (m_subtitle) {
        TextStyle sub = themeOf(this).textTheme.bodySmall.withSize(13).withColor(colors.textSec);
        sub.lineHeight = 1.35;
        setTextStyle(m_subtitle, sub);
    }
    // Colour and pixel ratio are drawn into the pixmap, so a new theme needs new pixmaps, not just
    // new text styles.
    m_close->setIcon(QIcon(VelminaIcons::pixmap(VelminaIcons::close(), 21, colors.textSec, devicePixelRatioF())));
    if (m_params.icon)
        m_icon->setPixmap(VelminaIcons::pixmap(*m_params.icon, 22, colors.textMain, devicePixelRatioF()));
    m_icon->setVisible(iconShown());
}

void VelminaSheetHeader::close()
{
    // A handler replaces the default closing altogether, so it has to close the sheet itself if
    // that is wanted.
    if (m_params.onClose) {
        m_params.onClose();
        return;
    }
    // The sheet or dialog that holds the header, else the page.
    if (OverlayLayer *layer = OverlayLayer::enclosing(this)) {
        // A layer that may not be dismissed keeps the click: it ends here and does not go on to
        // pop the page underneath.
        if (layer->barrierDismissible())
            layer->close();
        return;
    }
    if (Navigator *navigator = Navigator::of(this))
        spawnDetached(popIfAllowed(navigator));
}

void VelminaSheetHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor border = VelminaColors::of(this).border;
    if (m_params.showHandle) {
        p.setPen(Qt::NoPen);
        p.setBrush(border);
        p.drawRoundedRect(QRectF((width() - 36) / 2.0, 10, 36, 4), 2, 2);
    }
    p.fillRect(QRectF(0, height() - 1, width(), 1), border);
}

void VelminaSheetHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_icon->setVisible(iconShown());
}

bool VelminaSheetHeader::event(QEvent *event)
{
    // Colours and fonts are looked up from this widget, so a new parent can change them just as a
    // new palette can.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish
        || event->type() == QEvent::ParentChange)
        applyTheme();
    return QWidget::event(event);
}

// ---- tab header --------------------------------------------------------------

VelminaTabHeader::VelminaTabHeader(const QString &title, double height, QList<QWidget *> actions, double topPadding,
                                   QWidget *parent)
    : QWidget(parent)
    , m_height(height)
    , m_topPadding(topPadding)
    , m_actions(std::move(actions))
{
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(0);
    m_surface = new VelminaGlassSurface(options, this);
    auto *row = new QHBoxLayout(m_surface);
    row->setContentsMargins(20, int(topPadding), 20, 0);
    row->setSpacing(0);
    m_title = plainLabel(title, m_surface);
    m_title->installEventFilter(this);
    m_title->setWordWrap(false);
    // Ignored gives the title whatever width the actions leave, not that of its text. So a long
    // title cannot widen the header, and the text shortened by elideTitle() does not resize the
    // label in turn.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    for (QWidget *action : m_actions)
        row->addWidget(action);
    m_garland = new WinterHeaderGarland(20, false, false, this);
    m_garland->hangAlongParentBottom();
    setFixedHeight(int(std::lround(height + topPadding)));
    applyTheme();
}

QSize VelminaTabHeader::sizeHint() const
{
    return {QWidget::sizeHint().width(), int(std::lround(m_height + m_topPadding))};
}

void VelminaTabHeader::applyTheme()
{
    const VelminaColors &colors = VelminaColors::of(this);
    // The options are read back and changed in one field, so the square corners set by the
    // constructor survive.
    GlassSurfaceOptions options = m_surface->options();
    options.color = colors.bgBody;
    m_surface->setOptions(options);
    TextStyle title;
    title.families = familiesWithEmoji(displayFontFamilyOf(this));
    title.fallbacks = themeOf(this).inputs.fallbackFamilies;
    title.size = 22;
    title.weight = 700;
    title.lineHeight = 1.2;
    title.color = colors.textMain;
    setTextStyle(m_title, title);
    // A new font measures the title anew: elided in the old one, it would
    // stay cut short.
    elideTitle();
}

// Elide by hand: the title stays on one line. Run again whenever the label
// itself is resized, as its row is laid out after the header is.
void VelminaTabHeader::elideTitle()
{
    // The first run stores the label's text as the full title, and later runs start from the
    // stored one, as the label may by then hold a cut one. Otherwise a title shortened in a narrow
    // window would not grow back in a wide one.
    const QString full = m_title->property("fullText").toString().isEmpty() ? m_title->text()
                                                                          : m_title->property("fullText").toString();
    m_title->setProperty("fullText", full);
    m_title->setText(m_title->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, m_title->width())));
}

bool VelminaTabHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::Resize)
        elideTitle();
    return QWidget::eventFilter(watched, event);
}

void VelminaTabHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout holds the surface, so it is fitted by hand; its own row then places the title and
    // actions.
    m_surface->setGeometry(rect());
    elideTitle();
    m_garland->raise();
}

bool VelminaTabHeader::event(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish
        || event->type() == QEvent::ParentChange)
        applyTheme();
    return QWidget::event(event);
}

// ---- secondary app bar, scaffold, content frame --------------------------------

GlassAppBar *makeSecondaryScreenAppBar(const QString &title, QList<QWidget *> actions, QWidget *leading,
                                       QWidget *parent)
{
    GlassAppBar *bar = GlassAppBar::withTitle(title, std::move(actions), leading, false, parent);
    // Scale and colours are asked of the parent when there is one, else of the bar itself. The
    // height is fixed here once, at creation.
    bar->setFixedHeight(int(std::lround(scaledAppBarHeight(parent ? parent : bar))));
    GlassSurfaceOptions options = bar->surface()->options();
    options.color = VelminaColors::of(parent ? parent : bar).sidebar();
    bar->surface()->setOptions(options);
    return bar;
}

VelminaPageScaffold::VelminaPageScaffold(QWidget *appBar, QWidget *body, QWidget *bottomBar,
                                         std::optional<QColor> backgroundColor, QWidget *parent)
    : QWidget(parent)
    , m_background(std::move(backgroundColor))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (appBar)
        column->addWidget(appBar);
    // Either bar may be null, but the body is added without a test. Its stretch of 1 gives it the
    // height the bars leave.
    column->addWidget(body, 1);
    if (bottomBar)
        column->addWidget(bottomBar);
}

void VelminaPageScaffold::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background.value_or(VelminaColors::of(this).bgBody));
}

namespace {

// The content frame's one item at the top centre, no wider than the limit;
// its height, and its height for a width, are the item's at the width it
// gets.
class CentredColumnLayout final : public QLayout {
public:
    CentredColumnLayout(QWidget *frame, double maxWidth)
        : QLayout(frame)
        , m_maxWidth(maxWidth)
    {
        // The sizes and geometry below take no account of margins, so these must stay zero.
        setContentsMargins(0, 0, 0, 0);
    }
    // QLayout leaves its items to the subclass, so the item is deleted here; the widget in it
    // belongs to the frame.
    ~CentredColumnLayout() override { delete m_item; }

    void addItem(QLayoutItem *item) override
    {
        // One item at most: a second replaces the first, whose widget is not deleted but is no
        // longer placed.
        delete m_item;
        m_item = item;
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem *itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    // The caller now owns the item; clearing m_item keeps the destructor from deleting it a second
    // time.
    QLayoutItem *takeAt(int index) override { return index == 0 ? std::exchange(m_item, nullptr) : nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    QSize sizeHint() const override { return m_item ? m_item->sizeHint() : QSize(0, 0); }
    // No width of its own, as the frame always had: only the height binds.
    QSize minimumSize() const override { return QSize(0, m_item ? m_item->minimumSize().height() : 0); }
    bool hasHeightForWidth() const override { return m_item && m_item->hasHeightForWidth(); }
    // Asked at the column's width, not the frame's: with a limit of 720, a text in a frame 1000
    // wide wraps at 720.
    int heightForWidth(int width) const override { return m_item ? m_item->heightForWidth(columnWidth(width)) : 0; }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        if (!m_item)
            return;
        // With a limit of 720, a frame 1000 wide puts the item 140 in from its left edge; one 600
        // wide gives it the whole width.
        const int w = columnWidth(rect.width());
        m_item->setGeometry(QRect(rect.x() + (rect.width() - w) / 2, rect.y(), w, rect.height()));
    }

private:
    int columnWidth(int width) const { return int(std::min<double>(width, m_maxWidth)); }

    QLayoutItem *m_item = nullptr;
    double m_maxWidth;
};

} // namespace

// The layout installs itself on the frame, which then owns it, and addWidget() makes the child the
// frame's own too.
VelminaContentFrame::VelminaContentFrame(QWidget *child, double maxWidth, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    (new CentredColumnLayout(this, maxWidth))->addWidget(child);
}

} // namespace velmina
