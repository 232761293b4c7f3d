#include "ui/shell/desktop_shortcuts.h"

#include "platform/physical_key.h"
#include "services/desktop_commands.h"
#include "services/windows_desktop_service.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/shell/workspaces.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/async.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

bool isTextField(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}

ShortcutKey shortcutKeyOf(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    return ShortcutKey{.physical = physicalKeyOf(event),
                       .key = event.key(),
                       .ctrl = mods.testFlag(Qt::ControlModifier),
                       .alt = mods.testFlag(Qt::AltModifier),
                       .shift = mods.testFlag(Qt::ShiftModifier)};
}

Navigator *enclosingNavigator(QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    return nullptr;
}

// The page a split workspace shows beside the list or menu that holds the
// keyboard: a section picked with the mouse leaves the focus on the menu's
// row, and the way back must still close what the person sees open (the
// mouse's back button over it already did). Its innermost shown navigator,
// with the master pane it stands beside; none when the focus is elsewhere.
struct DetailBeside {
    QPointer<QWidget> master;
    QPointer<Navigator> navigator;
};

DetailBeside detailBeside(QWidget *focus)
{
    for (QWidget *up = focus; up; up = up->parentWidget()) {
        auto *panes = qobject_cast<AdaptiveMasterDetail *>(up);
        if (!panes)
            continue;
        if (!panes->split() || !panes->masterPane()->isAncestorOf(focus))
            return {};
        Navigator *innermost = nullptr;
        int deepest = -1;
        for (Navigator *one : panes->detailPane()->findChildren<Navigator *>()) {
            if (!one->isVisible())
                continue;
            int depth = 0;
            for (QWidget *w = one->parentWidget(); w && w != panes; w = w->parentWidget())
                depth += qobject_cast<Navigator *>(w) != nullptr;
            if (depth > deepest) {
                deepest = depth;
                innermost = one;
            }
        }
        return {panes->masterPane(), innermost};
    }
    return {};
}

} // namespace

DesktopShortcuts::DesktopShortcuts(Deps deps, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    setFocusPolicy(Qt::NoFocus);
    // The early handler and the mouse's back button see events before the
    // views do.
    qApp->installEventFilter(this);
}

DesktopShortcuts::~DesktopShortcuts()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool DesktopShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // When the widget that had the keyboard goes (a call's view deleted
    // after its hang-up button was clicked), nothing in the window has the
    // focus and the window sends its keys to itself, above these: they are
    // taken there, or quitting and every other key would do nothing until
    // something is clicked.
    if (event->type() == QEvent::KeyPress && widget != this && widget == window() && !widget->focusWidget())
        return handleKey(*static_cast<QKeyEvent *>(event));
    if (widget != this && !isAncestorOf(widget))
        return false;
    if (event->type() == QEvent::InputMethod) {
        const bool composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        m_composing = composing ? widget : nullptr;
        return false;
    }
    if (event->type() == QEvent::KeyPress)
        return onEarlyKey(*static_cast<QKeyEvent *>(event));
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press the widget under the pointer leaves goes on to each of
        // its parents, and this filter sees every one: it goes back once.
        if (mouse->buttons().testFlag(Qt::BackButton) && mouse->button() == Qt::BackButton && isEnabled()
            && mouse->timestamp() != m_backPressAt) {
            m_backPressAt = mouse->timestamp();
            spawnDetached(goBack());
        }
    }
    return false;
}

bool DesktopShortcuts::onEarlyKey(const QKeyEvent &event)
{
    if (!isEnabled())
        return false;
    const bool escape = event.key() == Qt::Key_Escape;
    // The other back key goes back from wherever the keyboard is: a scroll
    // area around the focused field would take it as a step to the left.
    const bool back = !escape && shortcutFor(shortcutKeyOf(event), true).kind == ShortcutActionKind::goBack;
    if (!escape && !back)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (escape && (!focus || !isTextField(focus)))
        return false;
    if (!focus)
        return false;
    // An input method that is composing gets its keys itself.
    if (m_composing == focus)
        return false;
    // A field in a dialog or a sheet leaves Escape to its layer, which
    // closes; the other back key closes the layer as well (goBack).
    if (escape && OverlayLayer::enclosing(focus))
        return false;
    spawnDetached(goBack());
    return true;
}

void DesktopShortcuts::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool DesktopShortcuts::handleKey(const QKeyEvent &event)
{
    const ShortcutAction action = shortcutFor(shortcutKeyOf(event), isEnabled());
    WindowsDesktopService *desktop = m_deps.desktop;
    switch (action.kind) {
    case ShortcutActionKind::none: return false;
    case ShortcutActionKind::toggleFullScreen: toggleFullScreen(); return true;
    case ShortcutActionKind::quit:
        if (desktop)
            spawnDetached(desktop->quitAsked());
        return true;
    case ShortcutActionKind::close:
        if (desktop)
            desktop->requestClose();
        return true;
    case ShortcutActionKind::refreshLists: return refreshVisibleLists();
    case ShortcutActionKind::goBack: spawnDetached(goBack()); return true;
    case ShortcutActionKind::command: return m_deps.commands.dispatch(action.command);
    case ShortcutActionKind::search:
        return m_deps.commands.dispatch(DesktopCommand::chatSearch)
            || m_deps.commands.dispatch(DesktopCommand::globalSearch);
    case ShortcutActionKind::zoomIn: zoomBy(0.1); return true;
    case ShortcutActionKind::zoomOut: zoomBy(-0.1); return true;
    case ShortcutActionKind::zoomReset: zoomBy(0); return true;
    case ShortcutActionKind::selectTab: {
        if (!m_deps.commands.tabSelector)
            return false;
        spawnDetached(selectTab(action.tab));
        return true;
    }
    }
    return false;
}

void DesktopShortcuts::wheelEvent(QWheelEvent *event)
{
    // Reached only when no view nearer to the pointer took the wheel.
    const int dy = event->angleDelta().y();
    if (event->modifiers().testFlag(Qt::ControlModifier) && dy != 0 && isEnabled()) {
        zoomBy(dy > 0 ? 0.1 : -0.1);
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void DesktopShortcuts::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        syncBrightness();
    QWidget::changeEvent(event);
}

void DesktopShortcuts::syncBrightness()
{
    if (m_deps.desktop)
        m_deps.desktop->syncWindowBrightness(palette().color(QPalette::Window).lightness() < 128);
}

void DesktopShortcuts::zoomBy(double step)
{
    if (m_deps.desktop)
        m_deps.desktop->setZoom(steppedZoom(m_deps.desktop->zoom(), step));
}

void DesktopShortcuts::toggleFullScreen()
{
    if (m_deps.desktop)
        m_deps.desktop->setFullScreen(!m_deps.desktop->isFullScreen());
}

bool DesktopShortcuts::refreshVisibleLists()
{
    bool found = false;
    for (QWidget *widget : findChildren<QWidget *>()) {
        auto *list = dynamic_cast<RefreshableList *>(widget);
        if (!list || !widget->isVisible())
            continue;
        found = true;
        if (!list->isRefreshing())
            list->startRefresh();
    }
    return found;
}

QCoro::Task<> DesktopShortcuts::goBack()
{
    if (m_deps.desktop && m_deps.desktop->isFullScreen()) {
        m_deps.desktop->setFullScreen(false);
        co_return;
    }
    QPointer<DesktopShortcuts> self(this);
    Navigator *root = m_deps.rootNavigator ? m_deps.rootNavigator() : nullptr;
    // A dialog or sheet over the window goes back first, as Escape takes
    // it: the page under it stays.
    if (OverlayHost *host = OverlayHost::of(root)) {
        if (OverlayLayer *layer = host->topLayer()) {
            if (layer->barrierDismissible())
                layer->dismiss();
            co_return;
        }
    }
    QPointer<Navigator> rootGuard(root);
    bool askedRoot = false;
    QWidget *focus = QApplication::focusWidget();
    QPointer<Navigator> current = enclosingNavigator(focus);
    // The focus's own pages inside its pane go first (a search opened over
    // the list), then the page shown beside it, then what holds both.
    const DetailBeside beside = detailBeside(focus);
    bool besideNext = beside.navigator != nullptr;
    for (;;) {
        if (besideNext && (!current || !beside.master || !beside.master->isAncestorOf(current))) {
            besideNext = false;
            current = beside.navigator;
        }
        if (!current)
            break;
        askedRoot = askedRoot || current == root;
        // A page that may go but says no (it asks the person first) ends
        // the way back there: the navigator under it must not go instead.
        const bool hasPage = current->depth() > 1;
        auto pop = current->maybePop();
        const bool popped = co_await std::move(pop);
        if (popped || hasPage || !self)
            co_return;
        if (!current)
            co_return; // it left the view tree meanwhile
        current = enclosingNavigator(current);
    }
    if (!askedRoot && rootGuard) {
        const bool hasPage = rootGuard->depth() > 1;
        auto pop = rootGuard->maybePop();
        if (co_await std::move(pop) || hasPage)
            co_return;
    }
    if (self && m_deps.revealChatList)
        m_deps.revealChatList();
}

QCoro::Task<> DesktopShortcuts::selectTab(int tab)
{
    // The layers over the window and the pages over the tabs are asked
    // first, as the way back asks them: one holding what the person typed
    // keeps it or asks, and a "no" keeps it and the tab where they are.
    QPointer<DesktopShortcuts> self(this);
    if (QPointer<Navigator> root = m_deps.rootNavigator ? m_deps.rootNavigator() : nullptr) {
        if (QPointer<OverlayHost> host = OverlayHost::of(root)) {
            auto dismissing = host->dismissAll();
            if (!co_await std::move(dismissing) || !self || !root)
                co_return;
        }
        auto popping = root->maybePopToFirst();
        if (!co_await std::move(popping) || !self)
            co_return;
    }
    if (self->m_deps.commands.tabSelector)
        self->m_deps.commands.tabSelector(tab);
}

} // namespace velmina
