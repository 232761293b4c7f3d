/*
 * Builds the chat list tab and two kinds of simple tab page, all drawn on the same body colour
 * under a 60 px header. The list follows the app state: a change marks the tab stale, and the rows
 * are rebuilt at once if it is visible or at the next show if it is hidden. Each rebuild reads the
 * sorted chats, drops the old rows and makes self-painted ones holding copies of the title,
 * preview and unread count. A click on a row hands the chat's id and title to the callback given
 * at construction.
 */
#include "ui/screens/shell_tabs.h"

#include "l10n/tr.h"
#include "models/message.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/attached.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr int kRowHeight = 72;

// Page colour under a tab.
class TabPage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), VelminaColors::of(this).bgBody);
    }
};

// The message's text on one line: markup characters and line breaks are
// shown as plain text, never interpreted.
QString previewOf(const Chat &chat)
{
    // A chat with no message yet gets an empty second line.
    if (!chat.lastMessage)
        return {};
    // simplified() trims the ends and turns each run of whitespace, line breaks included, into one
    // space, so "a\n  b" becomes "a b".
    QString text = chat.lastMessage->content.value_or(QString()).simplified();
    // A non-text message with no caption, or one of whitespace only, gets a generic label; an
    // empty text message stays blank.
    if (text.isEmpty() && chat.lastMessage->type != QLatin1String("text"))
        text = l10n::tr(QStringLiteral("Вложение"));
    return text;
}

// Takes the upper-cased first character of the first two words, so "anna maria lee" gives "AM" and
// "anna" gives "A". SkipEmptyParts keeps repeated spaces from yielding empty words, on which at(0)
// would be invalid. An empty or all-space title gives "?".
QString initialsOf(const QString &title)
{
    const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out;
    for (const QString &word : words) {
        out.append(word.at(0).toUpper());
        if (out.size() == 2)
            break;
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

// One chat of the list: initials, title, the last message and the unread
// count.
class ChatRow : public QAbstractButton {
public:
    ChatRow(QString title, QString preview, qint64 unread, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_title(std::move(title))
        , m_preview(std::move(preview))
        , m_unread(unread)
    {
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
        // The row paints its own text and never sets the button's text, so assistive tools need
        // the name given here.
        setAccessibleName(m_title);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        const double scale = textScalerOf(this).factor();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse())
            p.fillRect(rect(), colors.subtle());
        // In a 72 px row the circle runs from y 10 to 62 and from x 14 to 66, which leaves 14 px
        // before the text at x 80.
        const QRectF avatar(14, (height() - 52) / 2.0, 52, 52);
        QColor fill = colors.accent;
        fill.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(avatar);
        p.setPen(colors.accent);
        p.setFont(themeOf(this).textTheme.bodyMedium.withSize(17).withWeight(700).font(scale));
        p.drawText(avatar, Qt::AlignCenter, initialsOf(m_title));

        const double left = 80;
        // Right limit of the preview line; the badge, when there is one, moves it left.
        double right = width() - 14;
        if (m_unread > 0) {
            const QFont badgeFont = themeOf(this).textTheme.bodyMedium.withSize(12).withWeight(700).font(scale);
            // 99 is shown as it is, 100 and above as "99+".
            const QString count = m_unread > 99 ? QStringLiteral("99+") : QString::number(m_unread);
            // The pill grows with its text but is never narrower than its 22 px height, so a short
            // count is a circle: an advance of 8 gives 22, an advance of 20 gives 32.
            const double w = std::max(22.0, QFontMetricsF(badgeFont).horizontalAdvance(count) + 12);
            const QRectF badge(right - w, height() / 2.0 + 2, w, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(colors.accent);
            p.drawRoundedRect(badge, 11, 11);
            p.setFont(badgeFont);
            p.setPen(colors.onPrimary());
            p.drawText(badge, Qt::AlignCenter, count);
            right = badge.left() - 8;
        }
        const QFont titleFont = themeOf(this).textTheme.bodyMedium.withSize(15).withWeight(600).font(scale);
        const QFont previewFont = themeOf(this).textTheme.bodyMedium.withSize(13).font(scale);
        p.setFont(titleFont);
        p.setPen(colors.textMain);
        // The title sits above the middle line and the badge below it, so the title keeps the full
        // width even with unread messages.
        const QRectF titleRect(left, height() / 2.0 - 24, width() - 14 - left, 24);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, titleRect.width()));
        p.setFont(previewFont);
        p.setPen(colors.textSec);
        // Ends 8 px before the badge. The width is held at zero when the row is too narrow to
        // leave any room.
        const QRectF previewRect(left, height() / 2.0 + 2, std::max(0.0, right - left), 22);
        p.drawText(previewRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(previewFont).elidedText(m_preview, Qt::ElideRight, previewRect.width()));
        // The divider from the text's start to the end.
        QColor rule = colors.border;
        p.fillRect(QRectF(left, height() - 0.5, width() - left, 0.5), rule);
    }
    // The hover fill depends on underMouse() at paint time, so entering and leaving must each ask
    // for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_title;
    QString m_preview;
    qint64 m_unread;
};

} // namespace

// ---- ChatsTab -------------------------------------------------------------------

ChatsTab::ChatsTab(AppState &state, std::function<void(const ChatSelection &)> select, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_select(std::move(select))
{
    setObjectName(QStringLiteral("ChatsTab"));
    auto *page = new TabPage(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelminaTabHeader(l10n::tr(QStringLiteral("Чаты")), 60));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("chat-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost = new QWidget;
    auto *hostColumn = new QVBoxLayout(m_rowsHost);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    hostColumn->setSpacing(0);
    // Rows have a layout of their own, so reload() can empty it without touching the stretch and
    // the bottom space that follow it.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    hostColumn->addLayout(m_rows);
    // Takes up the spare height, keeping a short list at the top.
    hostColumn->addStretch(1);
    m_bottomSpace = new QWidget;
    hostColumn->addWidget(m_bottomSpace);
    scroll->setWidget(m_rowsHost);
    // Must come after setWidget(), which turns background filling on. With it off here and on the
    // viewport, the page colour shows through.
    m_rowsHost->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    connect(&m_state, &AppState::changed, this, [this] {
        m_stale = true;
        // Hidden: the list is read again when it is shown.
        if (isVisible())
            reload();
    });
    // Fills the list before the first show, so rows exist as soon as the tab is constructed.
    reload();
}

// Looks up the navigation scope on each show, as the tab may have been placed under another one
// since. The connection is made only when the scope differs, so repeated shows don't stack
// handlers, and the old scope is disconnected first.
void ChatsTab::showEvent(QShowEvent *)
{
    auto *scope = nearestAttached<AdaptiveNavigationScope>(this);
    if (scope && scope != m_scope) {
        if (m_scope)
            disconnect(m_scope, nullptr, this, nullptr);
        m_scope = scope;
        connect(scope, &AdaptiveNavigationScope::changed, this,
                [this] { m_bottomSpace->setFixedHeight(static_cast<int>(floatingNavBarInset(this))); });
    }
    // Also set directly, since the scope may not signal a change after the show. The inset is cut
    // to whole pixels, so 83.6 becomes 83.
    m_bottomSpace->setFixedHeight(static_cast<int>(floatingNavBarInset(this)));
    if (m_stale)
        reload();
}

// Finds a row by the object name reload() gives it; the prefix must match there. Returns null if
// the chat has no row.
QAbstractButton *ChatsTab::rowFor(const QString &chatId) const
{
    return m_rowsHost->findChild<QAbstractButton *>(QStringLiteral("chat_list_item_") + chatId);
}

// Counts layout items, so the empty-list block counts as one.
int ChatsTab::rowCount() const
{
    return m_rows->count();
}

// Rebuilds all rows from the current sorted list, or leaves them alone if that list is the one
// already shown.
void ChatsTab::reload()
{
    m_stale = false;
    const ChatsState::ChatList list = m_state.chats().sortedChats();
    // Compares the list object's identity, not its contents. The count check lets the first call
    // through even when the list is null, so the empty-list block still gets built.
    if (list.get() == m_shownList && m_rows->count() > 0)
        return;
    m_shownList = list.get();
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, because a rebuild can be set off from within a
            // row's own click handler. Hiding the row at once keeps it from showing among the new
            // ones meanwhile.
            w->hide();
            w->deleteLater();
        }
        // takeAt() gives up ownership of the layout item, which is separate from its widget.
        delete item;
    }
    const QString me = m_state.currentUserId();
    if (!list || list->empty()) {
        auto *empty = makeListStateBlock(iconly(0xE922), l10n::tr(QStringLiteral("Пока нет чатов")),
                                         l10n::tr(QStringLiteral("Найдите людей через поиск или дождитесь сообщения.")));
        m_rows->addWidget(empty);
        return;
    }
    for (const ChatPtr &chat : *list) {
        const QString title = m_state.chats().chatTitle(chat.get());
        auto *row = new ChatRow(title, previewOf(*chat), chat->unreadCount);
        row->setObjectName(QStringLiteral("chat_list_item_") + chat->id);
        // The handler keeps its own copies of id and title, so it doesn't rely on the chat object
        // outliving the rebuild.
        const QString id = chat->id;
        connect(row, &QAbstractButton::clicked, this, [this, id, title] {
            if (m_select)
                m_select(ChatSelection{.chatId = id, .title = title});
        });
        m_rows->addWidget(row);
    }
}

// ---- placeholders ---------------------------------------------------------------

QWidget *makeTabPlaceholder(const QString &name, const QString &title, const QString &message)
{
    // Created without a parent; the caller must place it in a widget tree or delete it.
    auto *page = new TabPage;
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelminaTabHeader(title, 60));
    auto *block = new QWidget;
    auto *inner = new QVBoxLayout(block);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(centredLabel(message, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14);
        style.color = VelminaColors::of(w).textSec;
        style.lineHeight = 1.45;
        return style;
    }));
    // The stretch gives the message block all the height below the header.
    column->addWidget(new VelminaStatusLayout(block, 360, {24, 24, 24, 24}), 1);
    return page;
}

QWidget *makeMenuTab(const MenuTabShortcuts &shortcuts)
{
    auto *page = new TabPage;
    page->setObjectName(QStringLiteral("MenuTab"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelminaTabHeader(l10n::tr(QStringLiteral("Меню")), 60));
    auto *block = new QWidget;
    auto *inner = new QVBoxLayout(block);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(12);
    inner->addWidget(centredLabel(l10n::tr(QStringLiteral("Профиль и настройки появятся здесь.")),
                                  [](const QWidget *w) {
                                      TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14);
                                      style.color = VelminaColors::of(w).textSec;
                                      return style;
                                  }));
    // Paired by index with the labels below: a new entry needs a label at the same position and a
    // higher loop bound.
    const std::pair<QString, std::function<void()>> entries[] = {
        {QStringLiteral("menu-open-posts"), shortcuts.onOpenPosts},
        {QStringLiteral("menu-open-calls"), shortcuts.onOpenCalls},
        {QStringLiteral("menu-open-contacts"), shortcuts.onOpenContacts},
    };
    const QString labels[] = {l10n::tr(QStringLiteral("Посты")), l10n::tr(QStringLiteral("Звонки")),
                              l10n::tr(QStringLiteral("Контакты"))};
    for (int i = 0; i < 3; ++i) {
        // An empty callback means no button, so a caller offers only the shortcuts it sets.
        if (!entries[i].second)
            continue;
        auto *button = new VelminaFilledButton(labels[i], entries[i].second);
        button->setObjectName(entries[i].first);
        inner->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addWidget(new VelminaStatusLayout(block, 360, {24, 24, 24, 24}), 1);
    return page;
}

} // namespace velmina
