/*
 * Builds the bar over the chat list and switches it between a brand title, a no-network title and
 * a selection bar, all laid in one row on a glass surface that fills the header. Being offline,
 * selecting and having a user are remembered as separate flags, and the setters combine a new
 * value with the stored ones, so they may be called in any order with the same result. A
 * left-button press, the moves after it and the release are passed on as drag callbacks, with the
 * last pointer height doubling as the mark of a drag in progress.
 */
#include "ui/chats/chats_header.h"
#include "ui/stories/stories_strip.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chats/chats_icons.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_brand_hat.h"
#include "ui/winter/winter_header_garland.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace velmina {

namespace {

// The colours, fonts and theme come from the widget passed in, so callers run this again on
// restyling or painting rather than keep its result. The size is before text scaling: the offline
// title applies the factor itself when it makes its font.
TextStyle titleStyle(const QWidget *w, const QColor &color)
{
    TextStyle style;
    style.families = familiesWithEmoji(displayFontFamilyOf(w));
    style.fallbacks = themeOf(w).inputs.fallbackFamilies;
    style.size = 22;
    style.weight = 700;
    style.lineHeight = 1.2;
    style.color = color;
    return style;
}

// The title while the device has no network: the icon and "Ожидание сети…"
// in the accent colour, read out once as "Ожидание сети".
class OfflineAppBarTitle : public QWidget {
public:
    explicit OfflineAppBarTitle(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("OfflineAppBarTitle"));
        setAccessibleName(l10n::tr(QStringLiteral("Ожидание сети")));
        // The text's width is left out of the layout's reckoning, so a long translation cannot
        // widen the bar; painting elides it to the width given.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return l10n::tr(QStringLiteral("Ожидание сети…")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor accent = VelminaColors::of(this).accent;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        VelminaIcons::paint(p, QRectF(0, (height() - 16) / 2.0, 16, 16), chatsIcons::offline(), accent);
        const QFont font = titleStyle(this, accent).font(textScalerOf(this).factor());
        p.setFont(font);
        p.setPen(accent);
        // The text starts 6 past the 16 wide icon. A width of 100 leaves 78 for it, and a width
        // under 22 gives 0 rather than a negative width.
        const QRectF text(22, 0, std::max(0, width() - 22), height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(this->text(), Qt::ElideRight, text.width()));
    }
};

} // namespace

ChatsHeader::ChatsHeader(QWidget *storiesAvatar, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("chats-header"));
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(0);
    m_surface = new VelminaGlassSurface(options, this);
    // The page's own colour: rows scrolled under the header stay behind it.
    whenThemed(m_surface, [](QWidget *w) {
        auto *surface = static_cast<VelminaGlassSurface *>(w);
        // Starting from the surface's present options keeps the square corners set above; only the
        // colour follows the theme.
        GlassSurfaceOptions themed = surface->options();
        themed.color = VelminaColors::of(w).bgBody;
        surface->setOptions(themed);
    });
    auto *row = new QHBoxLayout(m_surface);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(0);
    m_brand = plainLabel(l10n::tr(QStringLiteral("Velmina")), m_surface);
    m_brand->setObjectName(QStringLiteral("WinterBrandTitle"));
    m_brand->setWordWrap(false);
    m_brand->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_brand->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyTextStyle(m_brand, [](const QWidget *w) { return titleStyle(w, VelminaColors::of(w).textMain); });
    row->addWidget(m_brand, 1);
    new WinterBrandHat(m_brand);
    (new WinterHeaderGarland(20, false, false, m_surface))->hangAlongParentBottom();
    m_offlineTitle = new OfflineAppBarTitle(m_surface);
    m_offlineTitle->hide();
    // This title, the brand and the selection label each have stretch 1, but only one of them is
    // visible at a time, so the one shown takes all the spare width.
    row->addWidget(m_offlineTitle, 1);
    row->addSpacing(4);
    m_avatar = storiesAvatar;
    // The surface becomes the parent and so the owner of the control handed in, which must not be
    // null. It stays hidden until setUser gives a name.
    m_avatar->setParent(m_surface);
    m_avatar->hide();
    row->addWidget(m_avatar);
    m_search = makeIconButton(chatsIcons::search(), 24, VelminaColors::of(this).textSec,
                              l10n::tr(QStringLiteral("Поиск людей и чатов")), 44, m_surface);
    m_search->setObjectName(QStringLiteral("chats-search"));
    // The colour is drawn into the pixmap, so a theme change needs a new icon, not just a repaint.
    whenThemed(m_search, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(chatsIcons::search(), 48, VelminaColors::of(w).textSec, 2.0)));
    });
    connect(m_search, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a callback left unset is skipped here and in
        // the other handlers.
        if (m_callbacks.onSearch)
            m_callbacks.onSearch();
    });
    row->addWidget(m_search);

    const auto themedIcon = [](QToolButton *button, VelminaIcon icon) {
        // The icon is captured by value because the theme handler outlives this constructor.
        whenThemed(button, [icon](QWidget *w) {
            static_cast<QToolButton *>(w)->setIcon(
                QIcon(VelminaIcons::pixmap(icon, 48, VelminaColors::of(w).textMain, 2.0)));
        });
    };
    m_cancelSelection = makeIconButton(VelminaIcons::close(), 24, VelminaColors::of(this).textMain,
                                       l10n::tr(QStringLiteral("Отменить выбор")), 44, m_surface);
    m_cancelSelection->setObjectName(QStringLiteral("chats-cancel-selection"));
    themedIcon(m_cancelSelection, VelminaIcons::close());
    connect(m_cancelSelection, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onCancelSelection)
            m_callbacks.onCancelSelection();
    });
    // Inserted at 0, with the label at 1 below, so both stand left of the titles added earlier.
    row->insertWidget(0, m_cancelSelection);
    m_selectionLabel = plainLabel(QString(), m_surface);
    m_selectionLabel->setObjectName(QStringLiteral("chats-selection-count"));
    m_selectionLabel->setWordWrap(false);
    m_selectionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyTextStyle(m_selectionLabel, [](const QWidget *w) {
        TextStyle style = titleStyle(w, VelminaColors::of(w).textMain);
        style.size = 18;
        return style;
    });
    row->insertWidget(1, m_selectionLabel, 1);
    m_selectionActions = makeIconButton(chatsIcons::more(), 24, VelminaColors::of(this).textMain,
                                        l10n::tr(QStringLiteral("Действия с выбранными чатами")), 44, m_surface);
    m_selectionActions->setObjectName(QStringLiteral("chats-selection-actions"));
    themedIcon(m_selectionActions, chatsIcons::more());
    connect(m_selectionActions, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onSelectionActions)
            m_callbacks.onSelectionActions();
    });
    row->addWidget(m_selectionActions);
    // Sets the starting visibility of the whole row. It touches the titles, the buttons and the
    // avatar, so it has to come after all of them are created.
    setSelection(std::nullopt);
    setBarHeight(56);
}

// An empty string still starts a selection; only nullopt ends it. If the network drops while chats
// are chosen, both titles stay hidden, and ending the selection then brings up the offline one.
void ChatsHeader::setSelection(const std::optional<QString> &label)
{
    m_selecting = label.has_value();
    if (label)
        m_selectionLabel->setText(*label);
    for (QWidget *w : {static_cast<QWidget *>(m_cancelSelection), static_cast<QWidget *>(m_selectionLabel),
                       static_cast<QWidget *>(m_selectionActions)})
        w->setVisible(m_selecting);
    m_brand->setVisible(!m_selecting && !m_offline);
    m_offlineTitle->setVisible(!m_selecting && m_offline);
    m_search->setVisible(!m_selecting);
    if (m_selecting)
        m_avatar->hide();
    else
        m_avatar->setVisible(m_hasUser);
}

void ChatsHeader::setBarHeight(int height)
{
    setFixedHeight(height);
}

// During a selection this only records the state, which setSelection reads when the selection
// ends.
void ChatsHeader::setOffline(bool offline)
{
    m_offline = offline;
    m_brand->setVisible(!offline && !m_selecting);
    m_offlineTitle->setVisible(offline && !m_selecting);
}

// Only the presence of a name counts here, not its text. The expanded state is passed on even
// while the avatar is hidden, and only if the control is the stories' stack, since the constructor
// accepts any widget.
void ChatsHeader::setUser(const std::optional<QString> &name, bool storiesOpen)
{
    m_hasUser = name.has_value();
    m_avatar->setVisible(m_hasUser && !m_selecting);
    if (auto *stack = qobject_cast<ChatsStoriesAppBarAvatar *>(m_avatar))
        stack->setExpanded(storiesOpen);
}

void ChatsHeader::paintEvent(QPaintEvent *)
{
    // Under the glass: rows scrolled up never show through the title.
    QPainter(this).fillRect(rect(), VelminaColors::of(this).bgBody);
}

void ChatsHeader::resizeEvent(QResizeEvent *)
{
    // No layout holds the surface itself, so it is fitted to the header by hand at each resize.
    m_surface->setGeometry(rect());
}

void ChatsHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragY = event->position().y();
    if (m_callbacks.onDragBegin)
        m_callbacks.onDragBegin();
}

void ChatsHeader::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragY)
        return;
    const double y = event->position().y();
    const double dy = y - *m_dragY;
    // Each call reports the step since the last event, not the distance from the press: a press at
    // 10 followed by moves to 25 and 22 gives 15, then -3.
    m_dragY = y;
    if (m_callbacks.onDragBy)
        m_callbacks.onDragBy(dy);
}

void ChatsHeader::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_dragY)
        return;
    // Cleared before the callback, so code run from it already finds the drag over. A press
    // released without moving still reports its end.
    m_dragY.reset();
    if (m_callbacks.onDragEnd)
        m_callbacks.onDragEnd();
}

} // namespace velmina
