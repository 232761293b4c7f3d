/*
 * Lets a person choose the style, the tabs and the tab order of the navigation bar, with a live
 * bar above two rows of chips. The controls don't change the shown state themselves: they write to
 * LocalChatOptions, whose changed signal queues a rebuild that reads the options back and makes
 * the chips anew. The mode chips and the live bar are made once and updated in place, while the
 * content widget under them is replaced on each rebuild. Since that swap would lose the keyboard
 * focus and the scroll position, rebuild() carries both across. A change of account or folders
 * comes in through follow().
 */
#include "ui/settings/navigation_appearance_editor.h"

#include "l10n/tr.h"
#include "storage/local_chat_options.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/settings/appearance_parts.h"
#include "ui/settings/settings_rows.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The live bar's frame: the page's background with rounded corners, which
// the bar is clipped to.
class NavigationPreviewFrame : public QWidget {
public:
    // setParent() makes the frame the bar's owner. The bar is in no layout, so its place comes
    // from resizeEvent() alone.
    explicit NavigationPreviewFrame(QWidget *bar) : m_bar(bar)
    {
        setObjectName(QStringLiteral("navigation-live-preview"));
        bar->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The 24 pixels over the bar's own height become 8 below it and 16 above. With a bar of 64 the
    // frame is 88 high and the bar starts at 88 - 64 - 8 = 16.
    QSize sizeHint() const override { return {320, m_bar->sizeHint().height() + 24}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_bar->setGeometry(0, height() - m_bar->sizeHint().height() - 8, width(), m_bar->sizeHint().height());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        // A widget's mask also cuts its children, which is what rounds the bar's corners. Painting
        // a rounded background alone would leave the bar drawn square over it.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &c = VelminaColors::of(this);
        p.setPen(QPen(c.border, 1));
        p.setBrush(c.bgBody);
        // The half-pixel inset centres the one-pixel pen on whole pixels. Without it, half of the
        // border would fall outside the widget and be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    QWidget *m_bar;
};

// A text button with a sign before it, in the accent.
class ExpandButton : public QAbstractButton {
public:
    ExpandButton() { setCursor(Qt::PointingHandCursor); setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    QSize sizeHint() const override
    {
        QFont f = font();
        f.setPixelSize(14);
        // The text is drawn from x = 28, right of the chevron, which spans 9 to 19. The other 16
        // of the 44 are room after the text.
        return {QFontMetrics(f).horizontalAdvance(text()) + 44, 36};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(QPen(c.accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF mid(14, height() / 2.0);
        QPainterPath chevron;
        // With turn = 1 the ends lie at -2.5 and the middle at +2.5 from the centre line, so the
        // tip points down, as y grows downwards. With -1 the signs swap and it points up.
        const double turn = isChecked() ? -1 : 1; // up while the list is open
        chevron.moveTo(mid + QPointF(-5, -2.5 * turn));
        chevron.lineTo(mid + QPointF(0, 2.5 * turn));
        chevron.lineTo(mid + QPointF(5, -2.5 * turn));
        p.drawPath(chevron);
        p.drawText(QRect(28, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

NavigationAppearanceEditor::NavigationAppearanceEditor(LocalChatOptions &options,
                                                       std::function<std::optional<QString>()> scope,
                                                       std::function<QList<NavigationFolder>()> folders, Clock *clock,
                                                       QWidget *parent)
    : QWidget(parent), m_options(options), m_scope(std::move(scope)), m_folders(std::move(folders)), m_clock(clock)
{
    setObjectName(QStringLiteral("navigation-appearance-editor"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(10);

    auto *segments = new ChipWrap;
    auto *edge = new AppearanceChip(l10n::tr(QStringLiteral("У края")));
    edge->setObjectName(QStringLiteral("navigation-edge"));
    auto *floats = new AppearanceChip(l10n::tr(QStringLiteral("Плавающая")));
    floats->setObjectName(QStringLiteral("navigation-floating"));
    m_edge = edge;
    m_floating = floats;
    for (AppearanceChip *chip : {edge, floats}) {
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            // A checkable button has already flipped itself when clicked arrives, so this flips it
            // back. rebuild() then sets both chips from the stored flag, and a tap on the chip
            // already in force leaves it checked.
            chip->setChecked(!chip->isChecked()); // the stored flag decides
            m_options.setNavigationFloating(m_scope(), chip == m_floating);
        });
        segments->add(chip);
    }
    m_column->addWidget(segments);

    m_preview = new GlassBottomNav({.includeBottomSafeArea = false});
    // The preview is created without a parent; the frame takes it over here and is itself owned by
    // this widget through the layout.
    m_column->addWidget(new NavigationPreviewFrame(m_preview));

    QLabel *hint = settingsLabel(
        l10n::tr(QStringLiteral("Удерживайте иконку и перетащите её. На панели до пяти вкладок.")), 13, QFont::Normal,
        true, true);
    m_column->addWidget(hint);

    // An empty widget that holds the place in the column. rebuild() puts its own content at this
    // index and discards the one before it.
    m_content = new QWidget;
    m_column->addWidget(m_content);
    connect(&m_options, &LocalChatOptions::changed, this, &NavigationAppearanceEditor::queueRebuild);
    // The first build runs directly, not through the queue, so the chips and the chosen tabs are
    // there as soon as the constructor returns.
    rebuild();
}

bool NavigationAppearanceEditor::floating() const { return m_options.navigationFloating(m_scope()); }

QAbstractButton *NavigationAppearanceEditor::chosenChip(const QString &id) const
{
    for (QAbstractButton *chip : m_chosenChips)
        if (chip->property("tab").toString() == id)
            return chip;
    return nullptr;
}

QAbstractButton *NavigationAppearanceEditor::availableChip(const QString &id) const
{
    for (QAbstractButton *chip : m_availableChips)
        if (chip->property("tab").toString() == id)
            return chip;
    return nullptr;
}

void NavigationAppearanceEditor::queueRebuild()
{
    // Several changes of one turn show once; a drop or a tap is never
    // rebuilt under its own event.
    if (m_rebuildQueued)
        return;
    // The flag falls before rebuild() runs, so a change made during the build queues another one
    // instead of being lost. With this as the timer's context, nothing runs once the editor is
    // gone.
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuild();
    });
}

// m_chosen isn't touched here: it keeps the old order until the next rebuild reads the options
// again.
void NavigationAppearanceEditor::store(const QStringList &ids) { m_options.setNavigationItems(m_scope(), ids); }

// Here `to` is a gap counted while the tab is still in its old place, so it may equal the size,
// meaning after the last tab. Moving 1 to 3 in [chats, a, b, menu] takes out a, leaving [chats, b,
// menu], then inserts at 3 - 1 = 2: [chats, b, a, menu]. Values out of range are ignored.
void NavigationAppearanceEditor::reorder(int from, int to)
{
    if (from < 0 || from >= m_chosen.size() || to < 0 || to > m_chosen.size())
        return;
    QStringList ids = m_chosen;
    const QString moved = ids.takeAt(from);
    ids.insert(std::clamp(from < to ? to - 1 : to, 0, static_cast<int>(ids.size())), moved);
    store(ids);
}

// A new tab goes just before the menu, so [chats, menu] becomes [chats, id, menu]; without a menu
// it goes last. A full row or a tab already chosen changes nothing.
void NavigationAppearanceEditor::add(const QString &id)
{
    if (m_chosen.size() >= kMaxTabs || m_chosen.contains(id))
        return;
    QStringList ids = m_chosen;
    const int menu = static_cast<int>(ids.indexOf(QStringLiteral("menu")));
    ids.insert(menu < 0 ? ids.size() : menu, id);
    store(ids);
}

// Chats and menu are refused here too, so the rule doesn't rest on their chips being disabled.
void NavigationAppearanceEditor::remove(const QString &id)
{
    if (id == u"chats" || id == u"menu")
        return;
    QStringList ids = m_chosen;
    ids.removeAll(id);
    store(ids);
}

// Unlike the changes of the options, this rebuilds before it returns. A caller inside the click of
// a chip or of the expand button has to defer the call.
void NavigationAppearanceEditor::setExpanded(bool on)
{
    m_expanded = on;
    rebuild();
}

namespace {

// Turns the folders into plain string lists that can be compared with !=. It holds the id, title
// and visible flag, in order, so a renamed, hidden or moved folder differs, while a change in
// another field goes unnoticed.
QList<QStringList> folderSignature(const QList<NavigationFolder> &folders)
{
    QList<QStringList> out;
    for (const NavigationFolder &folder : folders)
        out.append({folder.id, folder.title, folder.visible ? QStringLiteral("1") : QStringLiteral("0")});
    return out;
}

} // namespace

// Compares before it queues, so the owner may call it often: with the same account and folders the
// chips, the focus and the scroll position are left alone.
void NavigationAppearanceEditor::follow()
{
    const QList<NavigationFolder> folders = m_folders ? m_folders() : QList<NavigationFolder>{};
    if (m_scope() != m_builtScope || folderSignature(folders) != m_builtFolders)
        queueRebuild();
}

// Reads the account, folders and options afresh, updates the mode chips and the live bar, then
// builds new content and swaps it for the old. The focus and the scroll position must be taken
// before the swap and given back after it.
void NavigationAppearanceEditor::rebuild()
{
    const QList<NavigationFolder> folders = m_folders ? m_folders() : QList<NavigationFolder>{};
    m_builtScope = m_scope();
    m_builtFolders = folderSignature(folders);
    const QList<NavigationCatalogEntry> catalog = navigationItemCatalog(folders, 2);
    QStringList known;
    for (const NavigationCatalogEntry &entry : catalog)
        known.append(entry.id);
    // reorder(), add() and remove() start from this normalized list and not from the stored one,
    // so the next edit stores the list as it is shown here.
    m_chosen = GlassBottomNav::normalizeTabs(m_options.navigationItems(m_builtScope), known);
    // An id that the catalog lacks gets an empty item. The lambda refers to the local catalog, so
    // it must not be kept beyond this call.
    const auto itemOf = [&catalog](const QString &id) {
        for (const NavigationCatalogEntry &entry : catalog)
            if (entry.id == id)
                return entry.item;
        return VelminaNavigationItem{};
    };
    const bool floats = floating();
    m_edge->setChecked(!floats);
    m_floating->setChecked(floats);

    QList<VelminaNavigationItem> items;
    for (const QString &id : std::as_const(m_chosen))
        items.append(itemOf(id));
    QPointer<NavigationAppearanceEditor> self(this);
    // The selected index is -1 when the previewed tab has left the row. The bar keeps both
    // callbacks, so they check the editor through a QPointer first. For the order, a tab dragged
    // from 1 to end up at 2 is passed on as gap 3, which reorder() turns back into 2; a move
    // towards the start passes unchanged.
    m_preview->setParams({.selectedIndex = static_cast<int>(m_chosen.indexOf(m_previewTab)),
                          .onTap =
                              [self](int at) {
                                  if (!self || at < 0 || at >= self->m_chosen.size())
                                      return;
                                  // A tap only moves the selection of the preview; nothing is
                                  // stored.
                                  self->m_previewTab = self->m_chosen.at(at);
                                  self->queueRebuild();
                              },
                          .items = items,
                          .floating = floats,
                          .includeBottomSafeArea = false,
                          .itemIds = m_chosen,
                          .onReorder =
                              [self](int from, int to) {
                                  // The bar names the place in the new order;
                                  // the handler counts before the removal.
                                  if (self)
                                      self->reorder(from, from < to ? to + 1 : to);
                              },
                          .clock = m_clock});

    // The chips are built again: they follow the list.
    m_chosenChips.clear();
    // Both lists hold plain pointers to chips that are about to be deleted. Emptying them keeps
    // chosenChip() and availableChip() from returning a chip of the old content.
    m_availableChips.clear();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *chosen = new ChipWrap;
    chosen->setObjectName(QStringLiteral("navigation-chosen"));
    for (const QString &id : std::as_const(m_chosen)) {
        const QString label = itemOf(id).label;
        auto *chip = new AppearanceChip(label);
        chip->setCheckable(false);
        // chosenChip() finds the chip by this property, while the object name below serves to hand
        // the focus on after a rebuild.
        chip->setProperty("tab", id);
        chip->setObjectName(QStringLiteral("navigation-chosen-") + id);
        const bool fixed = id == u"chats" || id == u"menu";
        chip->setSign(fixed ? QStringLiteral("•") : QStringLiteral("×"));
        chip->setToolTip(fixed ? l10n::tr(QStringLiteral("Основная вкладка"))
                               : l10n::trFormat(QStringLiteral("Убрать {0}"), {label}));
        chip->setEnabled(!fixed);
        // The id is captured by value, as the loop's reference wouldn't outlive this call.
        if (!fixed)
            connect(chip, &QAbstractButton::clicked, this, [this, id] { remove(id); });
        m_chosenChips.append(chip);
        chosen->add(chip);
    }
    column->addWidget(chosen);
    auto *expand = new ExpandButton;
    expand->setObjectName(QStringLiteral("navigation-expand"));
    expand->setCheckable(true);
    expand->setChecked(m_expanded);
    expand->setText(m_expanded ? l10n::tr(QStringLiteral("Свернуть список")) : l10n::tr(QStringLiteral("Доступные вкладки")));
    connect(expand, &QAbstractButton::clicked, this, [this] {
        // setExpanded() rebuilds at once and replaces this very button, so it waits until the
        // click has been handled.
        QTimer::singleShot(0, this, [this] { setExpanded(!m_expanded); });
    });
    m_expand = expand;
    column->addWidget(expand);
    // The old notice goes away with the old content. The pointer stays null while the list is
    // closed or the row has room.
    m_notice = nullptr;
    if (m_expanded) {
        const bool full = m_chosen.size() >= kMaxTabs;
        if (full) {
            m_notice = settingsLabel(l10n::tr(QStringLiteral("Уберите вкладку, чтобы добавить новую.")), 13,
                                     QFont::Normal, true, true);
            m_notice->setObjectName(QStringLiteral("navigation-limit"));
            column->addWidget(m_notice);
        }
        auto *available = new ChipWrap;
        available->setObjectName(QStringLiteral("navigation-available"));
        for (const NavigationCatalogEntry &entry : catalog) {
            if (m_chosen.contains(entry.id))
                continue;
            auto *chip = new AppearanceChip(entry.item.label);
            chip->setCheckable(false);
            chip->setProperty("tab", entry.id);
            chip->setObjectName(QStringLiteral("navigation-add-") + entry.id);
            chip->setSign(QStringLiteral("+"));
            chip->setToolTip(l10n::trFormat(QStringLiteral("Добавить {0}"), {entry.item.label}));
            // With a full row the chips stay in view but can't be pressed, and the notice above
            // tells why. add() checks the limit again.
            chip->setEnabled(!full);
            connect(chip, &QAbstractButton::clicked, this, [this, id = entry.id] { add(id); });
            m_availableChips.append(chip);
            available->add(chip);
        }
        column->addWidget(available);
    }
    // The page stays where it was and the keyboard with the tab it acted
    // on: the chips change under a person who is using them.
    QString focused;
    // Taken before the old content is hidden, since hiding a focused widget takes its focus away.
    // Focus outside the content isn't recorded and so isn't moved.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_content && m_content->isAncestorOf(focus))
        focused = focus->objectName();
    QScrollArea *scroll = nullptr;
    for (QWidget *w = parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    // The hold starts before the swap, so it sees the changes of the range that the swap causes.
    if (scroll)
        holdScroll(scroll->verticalScrollBar(), scroll->verticalScrollBar()->value());
    // The old chips may be delivering the click that led here.
    const int at = m_column->indexOf(m_content);
    if (m_content) {
        // deleteLater() leaves the old content in the layout until the event loop runs again.
        // Hiding it keeps it from taking room beside the new one meanwhile.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    m_column->insertWidget(at < 0 ? m_column->count() : at, content);
    if (!focused.isEmpty()) {
        // A chip that moved between the lists keeps the keyboard.
        const QString chosen = QStringLiteral("navigation-chosen-"), added = QStringLiteral("navigation-add-");
        // After a tap on "navigation-add-x" the chip is "navigation-chosen-x", and the other way
        // round after a removal. Other names, such as the expand button's, stay as they are.
        QString moved = focused;
        if (focused.startsWith(chosen))
            moved = added + focused.mid(chosen.size());
        else if (focused.startsWith(added))
            moved = chosen + focused.mid(added.size());
        // The same name is tried first, then its counterpart in the other list, then the expand
        // button, which each build has. The last case arises when a tab is removed while the list
        // is closed. Disabled chips are passed over, as they can't take the focus.
        QWidget *next = content->findChild<QWidget *>(focused);
        if (!next || !next->isEnabled())
            next = content->findChild<QWidget *>(moved);
        if (!next || !next->isEnabled())
            next = m_expand;
        next->setFocus(Qt::OtherFocusReason);
    }
}

void NavigationAppearanceEditor::holdScroll(QScrollBar *bar, int value)
{
    // The new chips take their height over a layout pass or two; until the
    // range holds the old place again (or the person scrolls), each change
    // of the range puts the place back.
    auto held = std::make_shared<QList<QMetaObject::Connection>>();
    // Ends both connections together, whichever of them fires. The list is shared because the
    // handlers run long after this function has returned.
    const auto release = [held] {
        for (const QMetaObject::Connection &c : *held)
            QObject::disconnect(c);
    };
    // Say the place was 600 and the range shrinks to 400: setValue() is clamped to 400 and the
    // hold goes on. When the range grows to 700, 600 fits again, is set, and the hold ends.
    held->append(connect(bar, &QScrollBar::rangeChanged, this, [bar, value, release](int, int max) {
        bar->setValue(value);
        if (max >= value)
            release();
    }));
    // actionTriggered comes from the person's own scrolling and not from setValue(), so the
    // handler above doesn't end the hold by its own doing.
    held->append(connect(bar, &QAbstractSlider::actionTriggered, this, [release](int) { release(); }));
}

} // namespace velmina
