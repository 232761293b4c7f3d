/*
 * Shows the pages for managing chat folders: a list of built-in and custom folders, an editor for
 * either kind, and a picker of chats for a custom one. An editor saves nothing itself: done() pops
 * it with the edited ChatFolder as the result, and the list page that opened it merges that into
 * the current folders. Changes from the list page go through ChatFoldersScreen::save(), which
 * sends both lists together and lets one save run at a time, with m_busy disabling the rows
 * meanwhile. The list page redraws from AppState instead of patching its widgets. Coroutines that
 * outlast a page check m_alive before they touch it again.
 */
#include "ui/chats/chat_folders_screen.h"

#include "l10n/tr.h"
#include "models/chat_type_label.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/folders/chat_folders_state.h"
#include "state/wait_guard.h"
#include "theme/color_utils.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/layout_utils.h"
#include "ui/chats/chats_icons.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/chat_identity_avatar.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/typed_input_guard.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_theme_scope.h"
#include "utils/async.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace velmina {

namespace {

TextStyle styled(double size, int weight, QColor color, double lineHeight = 0)
{
    TextStyle style;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    style.lineHeight = lineHeight;
    return style;
}

QLabel *label(const QString &text, double size, int weight, bool secondary, double lineHeight = 0)
{
    QLabel *l = plainLabel(text);
    // The callback copies its values, so it does not depend on this call's arguments, and takes
    // the colour from the widget it is given.
    applyTextStyle(l, [=](const QWidget *w) {
        const VelminaColors &c = VelminaColors::of(w);
        return styled(size, weight, secondary ? c.textSec : c.textMain, lineHeight);
    });
    return l;
}

// A rounded card on the surface colour holding rows one under another,
// divided by lines indented 56 px.
class SettingsCard : public QWidget {
public:
    // The dividers are empty 1 px widgets that serve only as places in the layout; the card paints
    // the lines itself at their positions.
    explicit SettingsCard(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_column(new QVBoxLayout(this))
    {
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
    }
    void add(QWidget *row)
    {
        // A divider goes before every row but the first, so the card neither starts nor ends with
        // a line.
        if (m_column->count() > 0) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setObjectName(QStringLiteral("folder-divider"));
            m_column->addWidget(divider);
        }
        m_column->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surface);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
        // Direct children only, because child->y() is used as a position in this card's own
        // coordinates.
        for (const QWidget *child : findChildren<QWidget *>(QStringLiteral("folder-divider"), Qt::FindDirectChildrenOnly))
            p.fillRect(QRect(56, child->y(), width() - 56, 1), withOpacity(colors.textSec, 0.15));
    }

private:
    QVBoxLayout *m_column;
};

// A custom folder's entry that a drag from the end towards the start
// deletes: the entry follows the pointer over a band with a bin, and let go
// past a third of its width it is deleted; short of that it springs back.
// The entry's own tap and long press stay as they are until a drag starts.
class FolderSwipeRow : public QWidget {
public:
    // How far the pointer goes before the press counts as a drag.
    static constexpr int kDragSlop = 10;

    FolderSwipeRow(QWidget *entry, std::function<void()> onSwiped)
        : m_entry(entry)
        , m_onSwiped(std::move(onSwiped))
    {
        // Adding the entry to the layout makes this row its parent, so the two live and die
        // together.
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(entry);
        // The entry's labels leave the mouse to it, so its filter sees every
        // press and move on the row.
        entry->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The release sent by cancelEntryPress() passes this filter too and has to reach the entry
        // untouched.
        if (watched != m_entry || m_cancelling)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Kept in global coordinates: the entry moves under the pointer during a drag, so
                // positions relative to it would shift with it.
                m_pressAt = mouse->globalPosition().toPoint();
                m_dragging = false;
            }
            // The press goes on to the entry, which may still turn it into a tap or a long press.
            return false;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (!(mouse->buttons() & Qt::LeftButton))
                return false;
            const QPoint moved = mouse->globalPosition().toPoint() - m_pressAt;
            if (!m_dragging) {
                // A drag starts at 10 px to the left, and not while the movement is mainly
                // vertical: (-12, 5) starts one, (-12, 15) does not.
                if (moved.x() > -kDragSlop || std::abs(moved.x()) < std::abs(moved.y()))
                    return false;
                // Set before the entry's press is cancelled, which is why m_cancelling is needed:
                // otherwise the release sent there would be read as the end of this drag.
                m_dragging = true;
                cancelEntryPress();
            }
            // The entry moves to the left only; going back past the starting point holds it at 0.
            setOffset(std::min(0, moved.x()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            // Without a drag the release belongs to the entry and completes its tap.
            if (!m_dragging)
                return false;
            m_dragging = false;
            // Decided before setOffset(0) clears the distance. In a row 360 wide, 120 px is enough
            // (120 * 3 = 360) and 119 px is not.
            const bool far = -m_offset * 3 >= width();
            // The entry is put back before the callback, which may rebuild the page and replace
            // this row.
            setOffset(0);
            if (far && m_onSwiped)
                m_onSwiped();
            return true;
        }
        default:
            return false;
        }
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The layout puts the entry back at x 0 on a resize, so a drag in progress needs its
        // offset applied again.
        m_entry->move(m_offset, 0);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (m_offset >= 0)
            return;
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Within the card's rounded corners, so the first and last entries
        // keep them.
        if (const QWidget *card = parentWidget()) {
            QPainterPath rounded;
            // The card's outline moved into this row's coordinates: a row at y 100 sees the card
            // begin at y -100.
            rounded.addRoundedRect(QRectF(card->rect()).translated(-QPointF(pos())), 20, 20);
            p.setClipPath(rounded);
        }
        // The strip uncovered by the entry. With a width of 360 and an offset of -50 it runs from
        // 310 to 360.
        const QRect band(width() + m_offset, 0, -m_offset, height());
        const QColor danger = colors.danger();
        p.fillRect(band, danger);
        // The bin sits at the end and shows once there is room for it.
        const QRectF bin(width() - 22 - 24, (height() - 24) / 2.0, 24, 24);
        // Intersecting keeps the rounded clip set above. The bin takes 24 px and ends 22 px from
        // the edge, so it shows in full from an offset of -46 on.
        p.setClipRect(band, Qt::IntersectClip);
        VelminaIcons::paint(p, bin, chatsIcons::trash(), readableTextOn(danger));
    }

private:
    // The entry was pressed: a release away from it ends that press without
    // its tap.
    void cancelEntryPress()
    {
        // sendEvent() delivers before it returns, so the flag covers just this one event, and the
        // event can live on the stack.
        m_cancelling = true;
        const QPointF away(-1, -1);
        QMouseEvent release(QEvent::MouseButtonRelease, away, m_entry->mapToGlobal(away), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_entry, &release);
        m_cancelling = false;
    }
    void setOffset(int offset)
    {
        m_offset = offset;
        // Moves the entry without telling the layout, then repaints the row because the band
        // behind it changes size.
        m_entry->move(offset, 0);
        update();
    }

    QWidget *m_entry;
    std::function<void()> m_onSwiped;
    // In global coordinates, unlike the offset below.
    QPoint m_pressAt;
    bool m_dragging = false;
    bool m_cancelling = false;
    // Zero at rest, negative while the entry is dragged; the band is painted for negative values.
    int m_offset = 0;
};

QWidget *iconLabel(VelminaIcon icon, const QString &accessible = {})
{
    QLabel *l = themedIconLabel(icon, 24, [](const QWidget *w) { return VelminaColors::of(w).accent; });
    l->setFixedSize(28, 28);
    if (!accessible.isEmpty())
        l->setAccessibleName(accessible);
    return l;
}

VelminaIcon builtInIcon(const QString &kind)
{
    if (kind == u"all")
        return chatsIcons::noChats();
    if (kind == u"personal")
        return chatsIcons::person();
    if (kind == u"channels")
        return chatsIcons::channel();
    if (kind == u"bots")
        return chatsIcons::bot();
    // A kind not listed here gets the plain folder icon.
    return chatsIcons::folder();
}

// A row of two lines beside an icon, with something at its end.
QWidget *twoLineRow(QWidget *icon, const QString &title, const QString &subtitle, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, 15, 700, false));
    texts->addWidget(label(subtitle, 13, 400, true));
    // The texts take the spare width, which pushes the trailing widget to the end of the row.
    line->addLayout(texts, 1);
    if (trailing)
        line->addWidget(trailing);
    return row;
}

QWidget *appBar(NavigatorPage *page, const QString &title, QWidget *action)
{
    auto *bar = new QWidget;
    bar->setFixedHeight(60);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    QToolButton *back = makePageBackButton(page, QStringLiteral("folders-back"));
    row->addWidget(back);
    QLabel *heading = plainLabel(title);
    applyTextStyle(heading, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleLarge;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    row->addWidget(heading, 1);
    if (action)
        row->addWidget(action);
    return bar;
}

// The page: its bar above a scrolling column.
QVBoxLayout *pageColumn(NavigatorPage *page, const QString &title, QWidget *action, QMargins padding)
{
    // Builds the frame that the list page and both editors share and returns the inner layout,
    // which the caller fills. The bar is outside the scroll area, so it stays in place while the
    // content scrolls.
    auto *background = new PageBackground(page);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar(page, title, action));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which lets long notes wrap; with the
    // horizontal bar off there is no scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(padding);
    inner->setSpacing(0);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    return inner;
}

QAbstractButton *textAction(const QString &text, std::function<void()> onPressed)
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("folder-done"));
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    whenThemed(button, [](QWidget *w) {
        QFont font = w->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        w->setFont(font);
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, VelminaColors::of(w).accent);
        w->setPalette(palette);
    });
    // The button is also the context of the connection, so the handler goes away with it.
    QObject::connect(button, &QToolButton::clicked, button, std::move(onPressed));
    return button;
}

void snack(const QWidget *context, const QString &text)
{
    // Where no overlay host is found, the message is dropped.
    if (OverlayHost *host = OverlayHost::of(context))
        host->showSnack(text);
}

} // namespace

// ---- folders screen -----------------------------------------------------------

ChatFoldersScreen::ChatFoldersScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("ChatFoldersScreen"));
    m_column = pageColumn(this, l10n::tr(QStringLiteral("Папки чатов")), nullptr, {16, 8, 16, 120});
    // A hidden page skips the work; showEvent() builds it anew when it comes back, so nothing
    // changed in between is missed.
    connect(&m_state, &AppState::changed, this, [this] {
        if (isVisible())
            rebuild();
    });
    rebuild();
}

void ChatFoldersScreen::showEvent(QShowEvent *)
{
    rebuild();
}

QStringList ChatFoldersScreen::shownCustomIds() const
{
    // A folder being deleted is left out before the save has finished, so the count, the empty
    // text and the limit of new folders already go without it.
    QStringList ids;
    for (const ChatFolder &folder : m_state.folders().customChatFolders())
        if (!m_deleting.contains(folder.folderId))
            ids.append(folder.folderId);
    return ids;
}

void ChatFoldersScreen::rebuild()
{
    // Everything is replaced on each call. The call can come from a handler of one of these very
    // widgets, since a switch or a swipe leads through save() back to here, so they must not be
    // destroyed on the spot.
    clearLayoutLater(m_column);
    const QList<ChatFolder> builtIns = m_state.folders().chatFolders();
    const QStringList shown = shownCustomIds();
    const qint64 limit = m_state.folders().maxCustomFolders();

    m_column->addWidget(label(l10n::tr(QStringLiteral("Стандартные")), 13, 600, true));
    m_column->addSpacing(8);
    auto *standard = new SettingsCard;
    for (const ChatFolder &folder : builtIns) {
        auto *toggle = new VelminaSwitch(folder.visible, {}, folder.title);
        // The folder is captured by value because the lists in the state can change before the
        // switch is used. During a save the switch gets no handler.
        if (!m_busy)
            toggle->setOnChanged([this, folder](bool visible) { setBuiltInVisible(folder, visible); });
        QWidget *content = twoLineRow(iconLabel(builtInIcon(folder.kind)), folder.title,
                                      l10n::tr(folder.visible ? QStringLiteral("Показывается") : QStringLiteral("Скрыта")),
                                      toggle);
        // The row opens the editor, while the switch at its end changes the visibility directly.
        auto *row = new VelminaListCard(content, [this, folder] {
            if (!m_busy)
                openBuiltInEditor(folder);
        }, {14, 8, 10, 8});
        row->setObjectName(QStringLiteral("builtin_folder_") + folder.folderId);
        row->setEnabled(!m_busy);
        standard->add(row);
    }
    m_column->addWidget(standard);

    m_column->addSpacing(24);
    auto *captionRow = new QWidget;
    auto *caption = new QHBoxLayout(captionRow);
    caption->setContentsMargins(0, 0, 0, 0);
    caption->addWidget(label(l10n::tr(QStringLiteral("Мои папки")), 13, 600, true), 1);
    // With a limit of 10 and five folders, one of them being deleted, this reads 4 of 10.
    m_count = label(l10n::trFormat(QStringLiteral("{0} из {1}"), {shown.size(), limit}), 13, 400, true);
    m_count->setObjectName(QStringLiteral("custom-folder-count"));
    caption->addWidget(m_count);
    m_column->addWidget(captionRow);
    m_column->addSpacing(8);

    auto *mine = new SettingsCard;
    // The text stands in the card as its one row, so no divider is drawn.
    if (shown.isEmpty()) {
        QLabel *empty = label(l10n::tr(QStringLiteral("Создайте папку и выберите чаты, которые должны в неё входить.")), 14,
                              400, true, 1.35);
        empty->setWordWrap(true);
        empty->setContentsMargins(18, 18, 18, 18);
        mine->add(empty);
    }
    for (const ChatFolder &folder : m_state.folders().customChatFolders()) {
        // Skips the same ids as shownCustomIds(), which returns ids only, while the rows need the
        // whole folder.
        if (m_deleting.contains(folder.folderId))
            continue;
        QWidget *chevron = label(QStringLiteral("›"), 22, 400, true);
        QWidget *content =
            twoLineRow(iconLabel(chatsIcons::folder(), l10n::tr(QStringLiteral("Папка"))), folder.title,
                       l10n::trFormat(QStringLiteral("Чатов: {0}"), {folder.chatIds.size()}), chevron);
        // The last argument and the swipe below lead to the same deletCustom() call, which ignores
        // requests during a save.
        auto *row = new VelminaListCard(
            content, [this, folder] { if (!m_busy) openCustomEditor(folder); }, {14, 10, 10, 10},
            [this, folder] { deleteCustom(folder); });
        auto *swipe = new FolderSwipeRow(row, [this, folder] { deleteCustom(folder); });
        swipe->setObjectName(QStringLiteral("chat_folder_") + folder.folderId);
        // Disabling the swipe row disables the entry inside it as well, so neither a tap nor a
        // drag starts during a save.
        swipe->setEnabled(!m_busy);
        mine->add(swipe);
    }
    m_column->addWidget(mine);

    m_column->addSpacing(14);
    auto *add = new VelminaFilledButton(l10n::tr(QStringLiteral("Добавить папку")),
                                        [this] { openCustomEditor(std::nullopt); }, chatsIcons::add());
    add->setObjectName(QStringLiteral("add-folder"));
    add->setMetrics({.minHeight = 50, .iconSize = 18, .horizontalPadding = 24, .verticalPadding = 0});
    // Uses the count without folders being deleted, so a place is free again as soon as a deletion
    // starts.
    add->setEnabled(!m_busy && shown.size() < limit);
    m_add = add;
    m_column->addWidget(add);

    m_column->addSpacing(10);
    QLabel *note = label(l10n::tr(QStringLiteral("Папки сохраняются отдельно для этого аккаунта и синхронизируются между его "
                                                 "устройствами. Стандартных папок должно оставаться не меньше трёх.")),
                         12.5, 400, true, 1.35);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(note);
    m_column->addStretch(1);
}

// Saves one or both lists; a list not given is filled in from the state, because the call below
// takes both. Returns true when the folders were saved or a newer set replaced them, and false on
// an error or when another save is running.
QCoro::Task<bool> ChatFoldersScreen::save(std::optional<QList<ChatFolder>> builtIns,
                                          std::optional<QList<ChatFolder>> custom)
{
    if (m_busy)
        co_return false;
    // Set before the rebuild, so the page is drawn with its rows and buttons disabled while the
    // answer is awaited.
    m_busy = true;
    rebuild();
    // The page can be destroyed during the wait. A weak pointer tells this afterwards without
    // touching the page's members.
    const std::weak_ptr<bool> alive = m_alive;
    const WaitGuard noted(m_state);
    QList<ChatFolder> customList = custom.value_or(m_state.folders().customChatFolders());
    QList<ChatFolder> builtInList = builtIns.value_or(m_state.folders().chatFolders());
    std::optional<QString> error;
    try {
        error = co_await m_state.folders().saveChatFolders(std::move(customList), std::move(builtInList));
    } catch (const StaleAnswer &) {
        // Overtaken by a newer set (the account's own push of it comes
        // before the answer), or the account moved on: nothing to say, but
        // the page is not left busy.
        if (!alive.expired()) {
            m_busy = false;
            rebuild();
        }
        // When the guard no longer holds, the exception goes on to the caller; runDeletion()
        // catches it and counts the folder as not deleted.
        if (!noted.holds())
            throw;
        co_return true; // the newer set is shown
    }
    // Without the page just the result is reported; no member is touched past this point.
    if (alive.expired())
        co_return !error;
    // Cleared before the rebuild, otherwise the rows would be drawn disabled and stay so.
    m_busy = false;
    rebuild();
    if (!error)
        co_return true;
    // Another account's folders are shown now: its screen hears nothing of this one.
    if (noted.holds())
        snack(this, *error);
    co_return false;
}

void ChatFoldersScreen::setBuiltInVisible(const ChatFolder &folder, bool visible)
{
    QList<ChatFolder> builtIns = m_state.folders().chatFolders();
    const auto shownCount = std::count_if(builtIns.begin(), builtIns.end(), [](const ChatFolder &f) { return f.visible; });
    // The count includes the folder about to be hidden: with four shown, hiding one leaves three
    // and is allowed; with three shown it is refused. Showing a folder is not limited.
    if (!visible && shownCount <= kMinVisibleBuiltIns) {
        snack(this, l10n::tr(QStringLiteral("Оставьте минимум три стандартные папки")));
        return;
    }
    // The change is made on a fresh copy of the state's list, so the other folders go back as they
    // are now.
    for (ChatFolder &f : builtIns)
        if (f.folderId == folder.folderId)
            f = f.copyWith({.visible = visible});
    // The result is not needed here: save() redraws the page and reports an error itself.
    spawnDetached(withoutResult(save(builtIns, std::nullopt)));
}

void ChatFoldersScreen::deleteCustom(const ChatFolder &folder)
{
    if (m_busy)
        return;
    // runDeletion() takes its folder by value, because the coroutine goes on after the caller's
    // reference may be gone.
    spawnDetached(runDeletion(folder));
}

QCoro::Task<> ChatFoldersScreen::runDeletion(ChatFolder folder)
{
    // Comes before save(), whose first rebuild then already draws the page without the folder.
    m_deleting.insert(folder.folderId);
    QList<ChatFolder> without = m_state.folders().customChatFolders();
    without.removeIf([&](const ChatFolder &f) { return f.folderId == folder.folderId; });
    const std::weak_ptr<bool> alive = m_alive;
    bool saved = false;
    try {
        // The built-in folders are not given, so save() sends them as they stand.
        saved = co_await save(std::nullopt, without);
    } catch (const StaleAnswer &) {
        saved = false; // overtaken: the set that landed says whether it is there
    }
    // Failed: the folder comes back.
    if (!alive.expired() && !saved) {
        // save() has already redrawn the page, but with the id still in the set; the folder
        // reappears through this second rebuild.
        m_deleting.remove(folder.folderId);
        rebuild();
    }
}

void ChatFoldersScreen::openBuiltInEditor(const ChatFolder &folder)
{
    const QList<ChatFolder> builtIns = m_state.folders().chatFolders();
    // Counts the visible built-in folders other than this one; the editor needs the number to
    // refuse hiding one too many.
    const int others = static_cast<int>(std::count_if(builtIns.begin(), builtIns.end(), [&](const ChatFolder &f) {
        return f.visible && f.folderId != folder.folderId;
    }));
    // The lambda captures nothing and gets everything as arguments. Arguments are copied into the
    // coroutine and last through its waits, while captures would belong to a lambda object that is
    // gone once this function returns.
    auto run = [](ChatFoldersScreen *screen, std::weak_ptr<bool> alive, ChatFolder folder, int others) -> QCoro::Task<> {
        auto opened = openInRightPanel(screen, new BuiltInFolderEditScreen(folder, others));
        const std::optional<QVariant> result = co_await std::move(opened);
        // Checked before the screen is used. Leaving the editor without Done brings no ChatFolder,
        // and then nothing is saved.
        if (alive.expired() || !result || !result->canConvert<ChatFolder>())
            co_return;
        co_await screen->applyBuiltInEdit(result->value<ChatFolder>());
    };
    spawnDetached(run(this, m_alive, folder, others));
}

QCoro::Task<> ChatFoldersScreen::applyBuiltInEdit(ChatFolder edited)
{
    // Merges into the list as it is now, not as it was when the editor opened, so changes to other
    // folders in the meantime are kept.
    QList<ChatFolder> builtIns = m_state.folders().chatFolders();
    for (ChatFolder &f : builtIns)
        if (f.folderId == edited.folderId)
            f = edited;
    co_await save(builtIns, std::nullopt);
}

// Without a folder the editor starts a new one.
void ChatFoldersScreen::openCustomEditor(const std::optional<ChatFolder> &folder)
{
    if (m_busy)
        return;
    auto run = [](ChatFoldersScreen *screen, AppState *state, std::weak_ptr<bool> alive,
                  std::optional<ChatFolder> folder) -> QCoro::Task<> {
        // Remembered before the editor opens: if the account has changed by the time it closes,
        // the result is dropped and does not end up among another account's folders.
        const QString account = state->currentUserId();
        auto opened = openInRightPanel(screen, new CustomFolderEditScreen(*state, folder));
        const std::optional<QVariant> result = co_await std::move(opened);
        // The check of the page comes first and ends the condition early, so the state is not
        // asked after the page is gone.
        if (alive.expired() || !result || !result->canConvert<ChatFolder>() || state->currentUserId() != account)
            co_return;
        co_await screen->applyCustomEdit(result->value<ChatFolder>());
    };
    spawnDetached(run(this, &m_state, m_alive, folder));
}

QCoro::Task<> ChatFoldersScreen::applyCustomEdit(ChatFolder edited)
{
    // Decides by id and title what the result means. An unknown id is appended, a known id with a
    // title replaces the folder in its place, and a known id with an empty title removes it.
    QList<ChatFolder> custom = m_state.folders().customChatFolders();
    const auto found = std::find_if(custom.begin(), custom.end(),
                                    [&](const ChatFolder &f) { return f.folderId == edited.folderId; });
    if (found == custom.end()) {
        // The last place: with three custom folders (orders 0 to 2) the new one gets 3.
        edited.order = custom.size();
        custom.append(edited);
    } else if (!edited.title.isEmpty()) {
        edited.order = found - custom.begin();
        *found = edited;
    } else {
        custom.erase(found);
    }
    co_await save(std::nullopt, custom);
}

// ---- editors ----------------------------------------------------------------

FolderEditScreen::FolderEditScreen(const QString &heading, const QString &fieldLabel, const QString &placeholder,
                                   int maxLength, const QString &text, bool autofocus, QWidget *parent)
    : NavigatorPage(parent)
    , m_autofocus(autofocus)
{
    // finish() is supplied by the derived editor. It is called from the handler after
    // construction, when the derived part exists.
    m_body = pageColumn(this, heading, textAction(l10n::tr(QStringLiteral("Готово")), [this] { finish(); }),
                        {16, 8, 16, 100});
    m_body->addWidget(label(fieldLabel, 13, 600, true));
    m_body->addSpacing(6);
    m_title = new QLineEdit(text);
    // The starting text, which edited() compares with the field.
    m_openedTitle = text;
    m_title->setObjectName(QStringLiteral("folder-title"));
    m_title->setMaxLength(maxLength);
    m_title->setPlaceholderText(placeholder);
    m_title->setMinimumHeight(48);
    m_title->setAccessibleName(fieldLabel);
    whenThemed(m_title, [](QWidget *w) {
        const VelminaColors &c = VelminaColors::of(w);
        // The background is written with its alpha, which the plain name() of a colour would leave
        // out.
        w->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 14px; "
                                        "padding: 0 14px; font-size: 16px; }")
                             .arg(c.input().name(QColor::HexArgb), c.textMain.name()));
    });
    // Enter in the field does the same as the button in the bar.
    connect(m_title, &QLineEdit::returnPressed, this, [this] { finish(); });
    m_body->addWidget(m_title);
}

void FolderEditScreen::showEvent(QShowEvent *)
{
    // Once: a page shown again keeps the focus where the user left it.
    if (std::exchange(m_autofocus, false))
        m_title->setFocus(Qt::OtherFocusReason);
}

// Compares the text untrimmed: an added space counts as a change, and typing the old title back
// makes the page unedited again.
bool FolderEditScreen::edited() const { return m_title->text() != m_openedTitle; }

QCoro::Task<bool> FolderEditScreen::willPop()
{
    // done() marks the page as closing before it pops it, so accepted changes raise no question
    // about losing them.
    if (isClosing())
        co_return true;
    // The QPointer turns null if the page is destroyed while the question is open.
    auto asking = mayDropTypedInput(QPointer<QWidget>(this), edited());
    co_return co_await std::move(asking);
}

void FolderEditScreen::done(const ChatFolder &folder)
{
    // Must come before the pop, because willPop() reads it. It also makes finish() return early if
    // Enter and the button arrive one after the other.
    markClosing();
    // The folder travels as a QVariant; the coroutine that opened the editor checks for this type
    // and unpacks it.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(QVariant::fromValue(folder));
}

// The base class is constructed before the members, so folder.title is read before the folder is
// moved into m_folder.
BuiltInFolderEditScreen::BuiltInFolderEditScreen(ChatFolder folder, int otherVisible, QWidget *parent)
    : FolderEditScreen(l10n::tr(QStringLiteral("Изменить папку")), l10n::tr(QStringLiteral("Название")), QString(), 20,
                       folder.title, true, parent)
    , m_folder(std::move(folder))
    , m_otherVisible(otherVisible)
    , m_visible(m_folder.visible)
{
    setObjectName(QStringLiteral("BuiltInFolderEditScreen"));
    body()->addSpacing(12);
    auto *card = new SettingsCard;
    auto *tile = new VelminaSwitchListTile(l10n::tr(QStringLiteral("Показывать на главной")), m_visible, {},
                                           l10n::tr(QStringLiteral("Минимум три стандартные папки")));
    m_switch = tile->control();
    // An accepted change is kept in m_visible until Done; nothing is saved from here. With two
    // others visible the switch can't be turned off (2 < 3), with three it can.
    m_switch->setOnChanged([this](bool visible) {
        // The rule of the folders screen holds here too: hiding this one
        // must leave three shown.
        if (!visible && m_otherVisible < ChatFoldersScreen::kMinVisibleBuiltIns) {
            snack(this, l10n::tr(QStringLiteral("Оставьте минимум три стандартные папки")));
            return;
        }
        m_visible = visible;
        m_switch->setValue(visible);
    });
    card->add(tile);
    body()->addWidget(card);
    body()->addStretch(1);
}

void BuiltInFolderEditScreen::finish()
{
    const QString title = titleField()->text().trimmed();
    // An empty or blank title leaves the editor open.
    if (title.isEmpty() || isClosing())
        return;
    done(m_folder.copyWith({.title = title, .visible = m_visible}));
}

// Without a folder the editor makes a new one: it has another heading, starts empty and puts the
// focus in the title field. An existing folder opens without taking the focus.
CustomFolderEditScreen::CustomFolderEditScreen(AppState &state, std::optional<ChatFolder> folder, QWidget *parent)
    : FolderEditScreen(l10n::tr(folder ? QStringLiteral("Изменить папку") : QStringLiteral("Новая папка")),
                       l10n::tr(QStringLiteral("Название папки")), l10n::tr(QStringLiteral("Например, Работа")), 32,
                       folder ? folder->title : QString(), !folder, parent)
    , m_state(state)
    , m_folder(std::move(folder))
{
    setObjectName(QStringLiteral("CustomFolderEditScreen"));
    body()->addSpacing(14);
    body()->addWidget(label(l10n::tr(QStringLiteral("Чаты в папке")), 13, 600, true));
    body()->addSpacing(8);
    auto *card = new SettingsCard;
    const QStringList ids = m_folder ? m_folder->chatIds : QStringList();
    // Kept unchanged beside the picker's own set, so edited() can tell whether the choice differs
    // from the start.
    m_openedChosen = QSet<QString>(ids.begin(), ids.end());
    m_picker = new FolderChatPicker(m_state, m_openedChosen);
    QLabel *none = label(l10n::tr(QStringLiteral("Чатов пока нет")), 14, 400, true);
    none->setContentsMargins(18, 18, 18, 18);
    // The picker and the empty text share one row of the card, so switching between them leaves no
    // stray divider.
    auto *holder = new QWidget;
    auto *stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_picker);
    stack->addWidget(none);
    card->add(holder);
    body()->addWidget(card);
    body()->addStretch(1);
    // Runs now and at every change of the state. Ticks survive a new list because the picker keeps
    // them by chat id, apart from the rows.
    const auto fill = [this, none] {
        const ChatsState::ChatList list = m_state.chats().sortedChats();
        // A missing list is treated as an empty one, which shows the text in place of the picker.
        m_picker->setChats(list ? *list : std::vector<ChatPtr>{});
        none->setVisible(m_picker->chats().empty());
        m_picker->setVisible(!m_picker->chats().empty());
    };
    connect(&m_state, &AppState::changed, this, fill);
    fill();
}

// Sets are compared, so ticking a chat and unticking it again counts as no change.
bool CustomFolderEditScreen::edited() const { return FolderEditScreen::edited() || m_picker->chosen() != m_openedChosen; }

void CustomFolderEditScreen::finish()
{
    const QString title = titleField()->text().trimmed();
    if (title.isEmpty() || isClosing())
        return;
    ChatFolder folder;
    // An existing folder keeps its id, by which applyCustomEdit() finds it again; a new one gets
    // an id made from the clock's microseconds.
    folder.folderId = m_folder ? m_folder->folderId : QStringLiteral("folder_%1").arg(m_state.clock().nowMicros());
    folder.title = title;
    // Listed chats go in first, in the order of the list. With A, B, C listed and C, A, X chosen,
    // the folder holds A, C, X.
    for (const ChatPtr &chat : m_picker->chats())
        if (m_picker->chosen().contains(chat->id))
            folder.chatIds.append(chat->id);
    // Chosen chats not listed now stay in the folder.
    for (const QString &id : m_picker->chosen())
        if (!folder.chatIds.contains(id))
            folder.chatIds.append(id);
    folder.kind = QStringLiteral("custom");
    folder.builtIn = false;
    folder.visible = true;
    // For a new folder the 0 is a placeholder: applyCustomEdit() sets the order from the folder's
    // place in the list.
    folder.order = m_folder ? m_folder->order : 0;
    done(folder);
}

// ---- chat picker ------------------------------------------------------------

FolderChatPicker::FolderChatPicker(AppState &state, QSet<QString> chosen, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_chosen(std::move(chosen))
{
    setObjectName(QStringLiteral("folder-chat-picker"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The height is fixed to sizeHint(), one row height per chat; scrolling is left to the page
    // around it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The avatars' winter garlands come and go with the look.
    WinterThemeScope::follow(this, [this] { update(); });
}

void FolderChatPicker::setChats(std::vector<ChatPtr> chats)
{
    // Compared before the move empties the argument. The height depends on the number of rows
    // alone, so the layout is asked again just when that changes, while the repaint is needed for
    // new titles or a new order too.
    const bool sameCount = chats.size() == m_chats.size();
    m_chats = std::move(chats);
    if (!sameCount)
        updateGeometry();
    update();
}

QSize FolderChatPicker::sizeHint() const
{
    return {200, kRowHeight * static_cast<int>(m_chats.size())};
}

QRect FolderChatPicker::rowRect(int index) const
{
    return {0, index * kRowHeight, width(), kRowHeight};
}

void FolderChatPicker::toggle(int index)
{
    // The callers rely on this check: a click below the last row or a key press in an empty list
    // gives an index without a chat.
    if (index < 0 || index >= static_cast<int>(m_chats.size()))
        return;
    const QString &id = m_chats[static_cast<size_t>(index)]->id;
    // remove() returns false when the id was not in the set, and then it is added: one call
    // unticks, the next ticks.
    if (!m_chosen.remove(id))
        m_chosen.insert(id);
    update(rowRect(index));
}

void FolderChatPicker::paintEvent(QPaintEvent *event)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const bool dark = themeOf(this).dark;
    const QString userId = m_state.currentUserId();
    const QColor base = avatarBaseColorFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Draws just the rows touched by the area to repaint; last is exclusive. An area from the
    // middle of row 2 into row 4 gives first 2 and last 5.
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(static_cast<int>(m_chats.size()), event->rect().bottom() / kRowHeight + 1);
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    QFont kindFont = font();
    kindFont.setPixelSize(13);
    const std::optional<WinterAvatarGarland> garland = WinterAvatarGarland::of(this);
    for (int i = first; i < last; ++i) {
        const Chat &chat = *m_chats[static_cast<size_t>(i)];
        const QRect row = rowRect(i);
        // The same line as between the rows of a SettingsCard, drawn here because the whole picker
        // is a single row of its card.
        if (i > 0)
            p.fillRect(QRect(56, row.top(), width() - 56, 1), withOpacity(colors.textSec, 0.15));
        if (i == m_current && hasFocus())
            p.fillRect(row, withOpacity(colors.accent, 0.06));
        ChatIdentityAvatarLook look = chatIdentityAvatarLook(chat, userId, m_state.chats().chatAvatarUrl(&chat), false, 0);
        look.avatar.base = base;
        paintChatIdentityAvatar(p, QRectF(12, row.top() + 10, 40, 40), look, false, colors, dark);
        if (garland)
            garland->paint(p, QRectF(12, row.top() + 10, 40, 40));
        // At a width of 360 the box starts at 320 and the text runs from 64 to 308, which leaves
        // 12 px between them.
        const QRect box(width() - 40, row.top() + 19, 22, 22);
        const QRect text(64, row.top() + 10, box.left() - 76, 40);
        p.setFont(titleFont);
        p.setPen(colors.textMain);
        // Shortened with the metrics of the font it is drawn in, so a long title ends in an
        // ellipsis before the box.
        p.drawText(QRect(text.left(), text.top(), text.width(), 21), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(m_state.chats().chatTitle(&chat), Qt::ElideRight, text.width()));
        p.setFont(kindFont);
        p.setPen(colors.textSec);
        p.drawText(QRect(text.left(), text.top() + 22, text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   typeLabel(chat, userId));
        const bool on = m_chosen.contains(chat.id);
        p.setPen(QPen(on ? colors.accent : withOpacity(colors.textSec, 0.6), 2));
        p.setBrush(on ? colors.accent : Qt::transparent);
        p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 5, 5);
        if (on)
            VelminaIcons::paint(p, QRectF(box).adjusted(3, 3, -3, -3), chatsIcons::tick(), colors.onPrimary());
    }
}

void FolderChatPicker::mousePressEvent(QMouseEvent *event)
{
    // Taken here: the page around must not read it as a press of its own.
    event->accept();
}

void FolderChatPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The height alone picks the row, so a click anywhere along it ticks the chat. The keyboard's
    // place moves there too, and the arrow keys go on from it.
    const int index = event->position().toPoint().y() / kRowHeight;
    m_current = index;
    toggle(index);
}

void FolderChatPicker::keyPressEvent(QKeyEvent *event)
{
    const int count = static_cast<int>(m_chats.size());
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Repainted before and after the move, so the highlight leaves the old row and appears on
        // the new one.
        update(rowRect(m_current));
        // Stops at both ends without wrapping round. The inner max keeps the upper bound at 0 for
        // an empty list, since std::clamp needs bounds in order.
        m_current = std::clamp(m_current + (event->key() == Qt::Key_Down ? 1 : -1), 0, std::max(0, count - 1));
        update(rowRect(m_current));
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toggle(m_current);
        return;
    default:
        // Other keys go on to QWidget, so the page can still react to them.
        QWidget::keyPressEvent(event);
    }
}

} // namespace velmina
