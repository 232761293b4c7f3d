/*
 * Draws the archive's entry row and runs the page that lists the archived chats. The page keeps a
 * ChatsTabModel, and reload() is the one place that updates it, filters its chats down to the
 * archived ones and hands them to the rows view. Reloads come from the constructor, from the page
 * being shown, and from changes of the app state or the chat list options. The list and the empty
 * notice share one column and take turns being visible. Opening a chat first takes the page off
 * the navigator, then calls the callback given at construction.
 */
#include "ui/chats/archived_chats_screen.h"

#include "ui/chats/chat_list_actions.h"
#include "utils/async.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_states/chat_states.h"
#include "storage/local_chat_options.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/chats/chats_icons.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

// ---- the row -------------------------------------------------------------------

ArchiveRow::ArchiveRow(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("ArchiveRow"));
    setCursor(Qt::PointingHandCursor);
    // The height is fixed to the size hint's, while the width takes what the parent offers.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ArchiveRow::set(const QStringList &titles, int unread)
{
    m_subtitle = titles.join(QStringLiteral(", "));
    m_unread = unread;
    // Screen readers hear how many chats are archived; the unread count is not part of the name.
    setAccessibleName(l10n::trFormat(QStringLiteral("Архив, чатов: {0}"), {titles.size()}));
    updateGeometry();
    update();
}

QSize ArchiveRow::sizeHint() const
{
    // The 44 px circle with 10 px above and below it.
    return {200, 44 + 20};
}

void ArchiveRow::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const double scale = textScalerOf(this).factor();
    const TextStyle base = themeOf(this).textTheme.bodyMedium;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse())
        p.fillRect(rect(), withOpacity(colors.accent, 0.06));
    // The circle spans 16 to 60 across, so the text further down starts at 72.
    const QRectF circle(16, (height() - 44) / 2.0, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colors.textSec, 0.14));
    p.drawEllipse(circle);
    VelminaIcons::paint(p, QRectF(circle.center() - QPointF(10.5, 10.5), QSizeF(21, 21)), chatsIcons::archive(),
                        colors.textSec);
    // The right limit of the text, which moves left when there is a pill to make room for.
    double right = width() - 16;
    if (m_unread > 0) {
        const QFont font = base.withSize(12).withWeight(600).font(scale);
        const QString text = QString::number(m_unread);
        const double h = QFontMetricsF(font).height() + 4;
        // At least as wide as it is high, so a single digit gives a round badge and longer numbers
        // stretch it. With a height of 18, a 5 px digit stays at 18 and a 20 px number takes 32.
        const double w = std::max(h, QFontMetricsF(font).horizontalAdvance(text) + 12);
        const QRectF pill(right - w, (height() - h) / 2, w, h);
        const QColor fill = withOpacity(colors.textSec, 0.35);
        p.setBrush(fill);
        p.drawRoundedRect(pill, h / 2, h / 2);
        p.setFont(font);
        // The fill is translucent, so the text colour is chosen against the fill as blended over
        // the page's background.
        p.setPen(readableTextOn(alphaBlend(fill, colors.bgBody)));
        p.drawText(pill, Qt::AlignCenter, text);
        right = pill.left() - 10;
    }
    const double left = circle.right() + 12;
    const QFont title = base.withSize(16).withWeight(500).font(scale);
    const QFont sub = base.withSize(14).font(scale);
    const double th = QFontMetricsF(title).height();
    const double sh = QFontMetricsF(sub).height();
    // Both lines and the 2 px between them are centred as one block: in a row 64 high, lines of 20
    // and 17 start at 12.5.
    const double top = (height() - th - 2 - sh) / 2;
    p.setFont(title);
    p.setPen(colors.textMain);
    p.drawText(QRectF(left, top, right - left, th), Qt::AlignLeft | Qt::AlignVCenter,
               l10n::tr(QStringLiteral("Архив")));
    p.setFont(sub);
    p.setPen(colors.textSec);
    // Line breaks in titles become spaces to keep the subtitle on one line. The width passed for
    // eliding is held at zero or more, as a very narrow row would make it negative.
    p.drawText(QRectF(left, top + th + 2, right - left, sh), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(sub).elidedText(QString(m_subtitle).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                             Qt::ElideRight, std::max(0.0, right - left)));
}

// ---- the page ------------------------------------------------------------------

ArchivedChatsScreen::ArchivedChatsScreen(AppState &state, LocalChatOptions *options,
                                         std::function<void(const ChatSelection &)> onOpenChat, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_options(options)
    , m_onOpenChat(std::move(onOpenChat))
    , m_model(state)
{
    setObjectName(QStringLiteral("ArchivedChatsScreen"));
    auto *page = new PageBackground(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setFixedHeight(60);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 20, 0);
    auto *back = makeIconButton(VelminaIcons::back(), 24, VelminaColors::of(this).textMain,
                                l10n::tr(QStringLiteral("Назад")), 44);
    back->setObjectName(QStringLiteral("archive-back"));
    // The icon is a pixmap with its colour baked in, so it has to be made again from the theme's
    // current text colour and the button's pixel ratio.
    whenThemed(back, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            VelminaIcons::pixmap(VelminaIcons::back(), 24, VelminaColors::of(w).textMain, w->devicePixelRatioF()));
    });
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    barRow->addWidget(back);
    auto *title = plainLabel(l10n::tr(QStringLiteral("Архив")));
    applyTextStyle(title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleLarge;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("archive-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 24);
    list->setSpacing(0);
    // The row values are asked from the page's model, so the model must be up to date before the
    // rows are set.
    m_rows = new ChatRowsView([this](const ChatPtr &chat) { return m_model.archivedRowValues(chat); });
    m_rows->setOnTap([this](const ChatPtr &chat) { openChat(chat); });
    // Avatars through the state's one picture cache, at their shown size.
    m_rows->setPictureSource(NetworkPictureSource::forAccount(m_state, m_rows));
    m_rows->setClock(&m_state.clock());
    // A long press and a right click both give the archived chat's menu.
    m_rows->setOnLongPress([this](const ChatPtr &chat) {
        // No position is passed for a long press, while the right click below passes its own. The
        // page goes along as a QPointer because the actions run detached and may outlast it.
        spawnDetached(showArchivedChatActions(QPointer<QWidget>(this), &m_state, chat, std::nullopt));
    });
    m_rows->setOnMenu([this](const ChatPtr &chat, QPoint at) {
        spawnDetached(showArchivedChatActions(QPointer<QWidget>(this), &m_state, chat, at));
    });
    list->addWidget(m_rows);
    list->addStretch(1);
    scroll->setWidget(content);
    m_list = scroll;
    column->addWidget(scroll, 1);
    m_empty = makeListStatePage(chatsIcons::archive(), l10n::tr(QStringLiteral("Архив пуст")),
                                l10n::tr(QStringLiteral("Удерживайте чат в списке и выберите «В архив»")));
    column->addWidget(m_empty, 1);

    // A hidden page skips these changes and catches up in showEvent().
    connect(&m_state, &AppState::changed, this, [this] {
        if (isVisible())
            reload();
    });
    // The options may be null; the rows then keep their own settings.
    if (m_options)
        connect(m_options, &LocalChatOptions::changed, this, [this] { reload(); });
    // Has to come after the list, the rows and the empty notice exist, since reload() uses all
    // three.
    reload();
}

bool ArchivedChatsScreen::showsEmptyState() const
{
    // Asks for the notice's own hidden flag, not isVisible(), so the answer also holds while the
    // page itself is not on screen.
    return !m_empty->isHidden();
}

void ArchivedChatsScreen::showEvent(QShowEvent *)
{
    reload();
}

void ArchivedChatsScreen::reload()
{
    m_model.update();
    // Without a signed-in user the options are read with no account scope.
    const std::optional<QString> scope = m_state.currentUserId().isEmpty()
                                             ? std::nullopt
                                             : std::optional<QString>(m_state.currentUserId());
    if (m_options)
        m_rows->setOptions({m_options->chatListDensity(scope), m_options->chatPreviewLines(scope),
                            m_options->chatListAvatars(scope)});
    // Every archived chat of the account, whatever folder the tab shows.
    std::vector<ChatPtr> archived;
    // The chat list may be null, as may single entries in it; a null list ends in the empty
    // notice.
    if (const ChatsState::ChatList list = m_model.inputs().chats)
        for (const ChatPtr &chat : *list)
            if (chat && m_state.chatStates().isArchived(chat->id))
                archived.push_back(chat);
    // Read before the vector is moved into the rows, after which its contents can't be relied on.
    const bool empty = archived.empty();
    m_rows->setRows(std::move(archived));
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
}

void ArchivedChatsScreen::openChat(const ChatPtr &chat)
{
    // What is needed after the pop is copied into locals first: popping may destroy the page, and
    // with it the model and the stored callback.
    const ChatSelection selection{.chatId = chat->id, .title = m_model.titleOf(chat)};
    const auto open = m_onOpenChat;
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
    if (open)
        open(selection);
}

} // namespace velmina
