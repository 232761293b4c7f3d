/*
 * Builds the chat page's header and keeps it in step with what the page hands in. New inputs are
 * compared with the last ones; the bar is rebuilt when one of its fields differs, and then the row
 * below is given the voice strip, the pinned message or nothing. The subtitle follows the shared
 * state by itself, and the voice strip follows its player. Actions that have to wait run as
 * detached coroutines and watch the header through a QPointer, since it may be gone or show
 * another chat when they resume.
 */
#include "ui/chat/chat_header.h"

#include "ui/widgets/account_status_badge.h"
#include "ui/broadcasts/broadcast_start_sheet.h"
#include "ui/group_call/group_call_screen.h"
#include "ui/broadcasts/broadcast_screen.h"

#include "ui/widgets/auto_delete_timer_sheet.h"

#include "l10n/tr.h"
#include "models/builtin_chat_identity.h"
#include "services/call_services.h"
#include "services/voice_playback.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chat_states/chat_states.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "state/message_actions/message_actions.h"
#include "state/messages/messages_state.h"
#include "state/previews/message_previews.h"
#include "state/wait_guard.h"
#include "theme/color_utils.h"
#include "models/message.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/chat/chat_frame.h"
#include "ui/chat/chat_header_glyphs.h"
#include "ui/gifts/gift_pages.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/chat_identity_avatar.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/pinned_message_media_preview.h"
#include "services/media_services.h"
#include "config/media_urls.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

// One line that ends in an ellipsis when it gets less than its width; its
// text stays whole.
class OneLineLabel : public QLabel {
public:
    // Plain text, so that a title or preview with markup characters in it is shown letter for
    // letter.
    OneLineLabel() { setTextFormat(Qt::PlainText); }
    // A minimum width of 0 lets the layout squeeze the label below its text. With QLabel's own
    // hint a long title would push against the buttons beside it.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Draws the line itself, because QLabel cuts a long text off without an ellipsis. The
    // shortened string is made anew in each paint from the current width, so a resize needs no
    // further step. The label's own alignment has no effect here: the text stands left and is
    // centred vertically.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect box = contentsRect();
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

// Changes one palette role and keeps the rest. Setting the colour this way leaves the label's font
// and style sheet untouched.
void setLabelColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Mixes each channel, alpha included, in a straight line: 0 gives the first colour, 1 the second.
// A red of 0.2 going to 0.7 at 0.38 becomes 0.39. The share is not clamped, so callers keep it
// between 0 and 1.
QColor blend(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// The light theme whose bars sit on the page colour: its header takes that
// colour, and its buttons are black.
bool pageColouredHeader(const VelminaColors &colors)
{
    // The theme is recognised by the exact value of two of its colours. If either is changed in
    // the theme, this has to follow, or the header falls back to the surface tint and the
    // secondary icon colour.
    return colors.bgBody.rgba() == 0xFFFBFCFE && colors.surface.rgba() == 0xFFF0F3F7;
}

// The tooltip doubles as the accessible name, since the button shows an icon and no text. Tab
// focus keeps it reachable from the keyboard, while a click leaves the focus where it was.
QToolButton *headerButton(const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(44, ChatHeader::kBarHeight);
    button->setIconSize(QSize(24, 24));
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    return button;
}

// The colour is painted into the pixmap, so a new theme or a new state of the button needs another
// call. The pixmap is made for the button's own pixel ratio to stay sharp.
void setButtonIcon(QToolButton *button, const VelminaIcon &icon, const QColor &colour, int size = 24)
{
    button->setIconSize(QSize(size, size));
    button->setIcon(QIcon(VelminaIcons::pixmap(icon, size, colour, button->devicePixelRatioF())));
}

// The small mark of a business account on the avatar's corner: its icon
// on a disc of the surface colour.
class BusinessMark : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.surface);
        painter.drawEllipse(QRectF(rect()));
        // The icon's rectangle is in the centre only while the mark is 16 × 16, the size the
        // header gives it.
        VelminaIcons::paint(painter, QRectF(4, 4, 8, 8), chat_header_glyphs::business(), colors.textSec);
    }
};

// The rounded plate of the voice strip.
class StripPlate : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = VelminaColors::of(this).accent;
        fill.setAlphaF(0.10f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The pinned row with its hairlines above and below.
class PinnedRow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor line = VelminaColors::of(this).border;
        // A pen of width 0 draws one device pixel whatever the scale.
        painter.setPen(QPen(line, 0));
        painter.drawLine(0, 0, width(), 0);
        // The last row inside the widget is height() - 1; a line at height() would fall outside
        // and be cut off.
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
};

// Cuts to whole seconds and does not split off hours: 125400 ms gives "2:05" and 3725000 ms gives
// "62:05". A negative time counts as 0.
QString minutesAndSeconds(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// ---- the subtitle

ChatHeaderSubtitleViewModel chatHeaderSubtitleViewModel(const AppState &state, const QString &chatId,
                                                        const QString &fallback)
{
    ChatHeaderSubtitleViewModel model;
    model.activity = state.activity().typingText(chatId);
    model.connection = state.messages().connectionStatusLine(chatId);
    const ChatPtr chat = state.chats().chatById(chatId);
    // The fallback speaks while the shared state does not know the chat; once it does, the state's
    // own line replaces it.
    model.subtitle = chat ? state.chats().chatHeaderInfo(chat.get()) : fallback;
    return model;
}

// Picks one line out of three in a fixed order: the connection first, then the activity, then the
// ordinary subtitle. An empty string counts as absent, so it lets the next one through. If someone
// is typing while a connection line is set, the connection line is shown.
ShownSubtitle shownSubtitle(const ChatHeaderSubtitleViewModel &model)
{
    if (model.connection && !model.connection->isEmpty())
        return {*model.connection, SubtitleLook::plain};
    if (model.activity && !model.activity->isEmpty())
        return {*model.activity, SubtitleLook::activity};
    // The online look is found by comparing the whole text, in any letter case, with the
    // translated word. A longer line that merely contains the word stays plain, and the state must
    // word it through the same translation for the colour to appear.
    const bool online = model.subtitle.toLower() == l10n::tr(QStringLiteral("в сети")).toLower();
    return {model.subtitle, online ? SubtitleLook::online : SubtitleLook::plain};
}

ChatHeaderSubtitle::ChatHeaderSubtitle(AppState &state, QWidget *parent) : QLabel(parent), m_state(state)
{
    setObjectName(QStringLiteral("chat-header-subtitle"));
    setTextFormat(Qt::PlainText);
    // Nothing to say yet: the title alone stands in the middle.
    setVisible(false);
    // The state reports changes of every kind here, not just this chat's; refresh sorts out those
    // that alter the line.
    connect(&m_state, &AppState::changed, this, &ChatHeaderSubtitle::refresh);
    whenThemed(this, [this](QWidget *) { applyLook(); });
}

void ChatHeaderSubtitle::setChat(const QString &chatId, const QString &fallback)
{
    if (chatId == m_chatId && fallback == m_fallback)
        return;
    m_chatId = chatId;
    m_fallback = fallback;
    refresh();
}

// Works the line out again and stops when text and look are the same, which spares the label a
// repaint on unrelated changes. The redraw counter therefore counts real changes alone. The new
// value is stored before applyLook runs, because that reads the look from it.
void ChatHeaderSubtitle::refresh()
{
    const ShownSubtitle next = shownSubtitle(chatHeaderSubtitleViewModel(m_state, m_chatId, m_fallback));
    if (next == m_shown)
        return;
    m_shown = next;
    ++m_redraws;
    setText(m_shown.text);
    setVisible(!m_shown.text.isEmpty());
    applyLook();
}

// Runs after a changed line and after a theme change, and takes what it needs from the line last
// shown. An ordinary subtitle gets the secondary colour moved 38 % towards the main one.
void ChatHeaderSubtitle::applyLook()
{
    const VelminaColors &colors = VelminaColors::of(this);
    TextStyle style = themeOf(this).textTheme.bodySmall.withSize(12);
    style.lineHeight = 1.2;
    QColor colour = blend(colors.textSec, colors.textMain, 0.38);
    if (m_shown.look == SubtitleLook::activity) {
        style.weight = 600;
        colour = colors.accent;
    } else if (m_shown.look == SubtitleLook::online) {
        colour = colors.success();
    }
    QFont font = style.font();
    // Set in both directions, so that the italics go away again when the activity ends.
    font.setItalic(m_shown.look == SubtitleLook::activity);
    setFont(font);
    setLabelColour(this, colour);
}

// ---- the pinned bar

PinnedSegments pinnedSegments(int count, int index)
{
    if (count <= 0)
        return {};
    PinnedSegments out;
    out.visible = std::min(count, 4);
    // The window of at most four segments ends at the current entry where it can. With 6 entries,
    // index 4 starts at 1 and lights segment 3; index 0 starts at 0 and lights segment 0; index 5
    // starts at 2 and again lights segment 3.
    out.start = std::clamp(index - out.visible + 1, 0, count - out.visible);
    // An index outside the list lights nothing: 9 of 6 entries would be segment 7, past the four
    // visible, and gives -1.
    out.lit = index - out.start < out.visible && index >= out.start ? index - out.start : -1;
    return out;
}

PinnedPositionBar::PinnedPositionBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pinned-position-bar"));
    setFixedSize(3, 30);
}

// The index counts from 0 and the spoken name from 1, so index 0 of 3 is announced as 1 of 3.
void PinnedPositionBar::setPosition(int count, int index)
{
    m_count = count;
    m_index = index;
    setAccessibleName(l10n::trFormat(QStringLiteral("Закреплённое сообщение {0} из {1}"),
                                     {QString::number(index + 1), QString::number(count)}));
    update();
}

void PinnedPositionBar::paintEvent(QPaintEvent *)
{
    const PinnedSegments segments = pinnedSegments(m_count, m_index);
    if (segments.visible <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double gap = 2;
    // The gaps are taken off before the height is shared out. At the fixed height of 30, four
    // segments are 6 high and start at 0, 8, 16 and 24; two segments are 14 high.
    const double segment = (height() - gap * (segments.visible - 1)) / segments.visible;
    const QColor accent = VelminaColors::of(this).accent;
    for (int i = 0; i < segments.visible; ++i) {
        QColor colour = accent;
        // With a lit segment of -1 the condition holds for every segment, and the whole bar is
        // drawn dim.
        if (i != segments.lit)
            colour.setAlphaF(0.28f);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(0, i * (segment + gap), width(), segment), 2, 2);
    }
}

std::vector<PinnedBarEntry> pinnedBarOrder(const Json &pinnedMessages)
{
    std::vector<PinnedBarEntry> order;
    if (!pinnedMessages.is_array())
        return order;
    // Walks the list from its end, so the last pinned entry of the input comes first here. Entries
    // without an id are dropped, which means that an index into this order cannot be used on the
    // input. Each kept entry carries its whole record, from which the preview is made later.
    for (auto entry = pinnedMessages.rbegin(); entry != pinnedMessages.rend(); ++entry) {
        const QString id = ChatsState::pinnedMessageIdOf(*entry);
        if (!id.isEmpty())
            order.push_back({id, *entry});
    }
    return order;
}

// Finds the entry the cursor names. No cursor, one of another account or chat, or one whose
// message is no longer pinned gives 0, the first entry of the order. With the order c, b, a a
// cursor on b gives 1; once b is unpinned the bar returns to c.
int pinnedBarIndex(const std::vector<PinnedBarEntry> &order, const std::optional<PinnedBarCursor> &cursor,
                   const QString &userId, const QString &chatId)
{
    if (!cursor || cursor->account != userId || cursor->chat != chatId)
        return 0;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].messageId == cursor->message)
            return int(i);
    return 0;
}

// ---- the voice strip

QString voiceStripTime(qint64 positionMs, qint64 durationMs)
{
    // Without a known length the position stands alone. A position of 65000 ms in 180000 ms gives
    // "1:05 / 3:00".
    if (durationMs <= 0)
        return minutesAndSeconds(positionMs);
    return minutesAndSeconds(positionMs) + QStringLiteral(" / ") + minutesAndSeconds(durationMs);
}

double voiceStripProgress(qint64 positionMs, qint64 durationMs)
{
    // Keeps the division below from a zero or negative length.
    if (durationMs < 1)
        return 0;
    // A position of 45000 in 180000 gives 0.25; one past the end stays at 1.
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

// ---- the menu

QList<VelminaActionSheetItem> chatHeaderMenuItems(const ChatHeaderMenuFacts &facts, const VelminaColors &colors)
{
    namespace g = chat_header_glyphs;
    QList<VelminaActionSheetItem> items;
    // The first argument is the value that chooseMenuItem compares, so a renamed value must change
    // in both places. The two texts are source strings and are translated here.
    const auto add = [&](const char *value, const char16_t *label, const char16_t *line, VelminaIcon icon,
                         QColor colour = QColor(), bool destructive = false) {
        items.append({QString::fromLatin1(value), l10n::tr(QString::fromUtf16(label)),
                      l10n::tr(QString::fromUtf16(line)), icon, colour, destructive});
    };
    // The entries tied to a type of chat need a known chat. Without one the menu still has six:
    // info, search, beginning, calendar, scheduled and clear.
    const bool known = facts.chatKnown;
    if (known && facts.type == u"channel" && facts.channelAdmin)
        add("broadcast", u"Трансляция", u"Начать эфир или открыть активный", g::broadcast(), colors.danger());
    if (known && facts.type == u"group")
        add("group_call", u"Групповой звонок", u"Начать или открыть активный звонок", g::groupCall(), colors.success());
    add("info", u"Информация", u"Профиль и настройки чата", g::info());
    if (known && facts.type == u"private" && facts.giftPossible)
        add("gift", u"Сделать подарок", u"Выбрать и подарить, можно анонимно", g::gift());
    add("search", u"Поиск", u"Найти сообщение в истории", g::search());
    add("beginning", u"К началу", u"Первое сообщение переписки", g::beginning());
    add("calendar", u"Календарь", u"Перейти к сообщениям за дату", g::calendar(), colors.success());
    add("scheduled", u"Отложенные сообщения", u"Открыть запланированные отправки", g::scheduled());
    // Put together without the helper, because its second line arrives as finished text and must
    // not go through the translation as a source string.
    if (known && facts.autoDeleteLine)
        items.append({QStringLiteral("auto_delete"), l10n::tr(QStringLiteral("Автоудаление")), *facts.autoDeleteLine,
                      g::autoDelete()});
    add("clear", u"Очистить историю", u"Удалить сообщения только у вас", g::clear(), colors.danger(), true);
    return items;
}

// Returns the first participant who is not the user, is not a bot and has an id, or null when
// there is none or the chat is not private. The menu uses it to decide on the gift entry, and the
// entry itself asks again when chosen.
UserPtr giftRecipientOf(const Chat *chat, const QString &userId)
{
    if (!chat || chat->type != u"private")
        return nullptr;
    for (const UserPtr &user : chat->participants)
        if (user && !user->id.isEmpty() && user->id != userId && !user->isBot)
            return user;
    return nullptr;
}

// ---- the header

ChatHeader::ChatHeader(AppState &state, ChatHeaderActions actions, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("chat-header"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar.
    auto *bar = new QWidget;
    // Kept apart from the row below it, so that setBarShown can hide the bar and leave the rest of
    // the header standing.
    m_bar = bar;
    bar->setObjectName(QStringLiteral("chat-header-bar"));
    bar->setFixedHeight(kBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_back = headerButton(l10n::tr(QStringLiteral("Назад")));
    m_back->setObjectName(QStringLiteral("back"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_actions.back)
            m_actions.back();
    });
    row->addWidget(m_back);

    m_infoArea = new QWidget;
    m_infoArea->setObjectName(QStringLiteral("chat-header-info"));
    // A plain widget has no clicked signal; a release on it is taken up in eventFilter. The pinned
    // bar and the voice plate further down work the same way.
    m_infoArea->installEventFilter(this);
    auto *info = new QHBoxLayout(m_infoArea);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    // The avatar's place, wide enough for the business mark that overlaps
    // its lower right corner (3 px beyond its right, 2 px below).
    m_avatarSlot = new QWidget;
    m_avatarSlot->setFixedSize(35, 34);
    m_businessMark = new BusinessMark(m_avatarSlot);
    m_businessMark->setGeometry(19, 18, 16, 16);
    m_businessMark->hide();
    info->addWidget(m_avatarSlot, 0, Qt::AlignVCenter);
    info->addSpacing(7);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    m_adminBadge = plainLabel(l10n::tr(QStringLiteral("АДМИН")));
    m_adminBadge->setObjectName(QStringLiteral("chat-header-admin"));
    m_adminBadge->setContentsMargins(5, 1, 5, 1);
    whenThemed(m_adminBadge, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        TextStyle style = themeOf(w).textTheme.labelSmall.withSize(9).withWeight(900);
        style.letterSpacing = 0.5;
        style.color = colors.accent;
        setTextStyle(static_cast<QLabel *>(w), style);
        QColor fill = colors.accent;
        fill.setAlphaF(0.15f);
        // The colour is written with its alpha. A name without it would turn the 15 % tint into
        // the full accent, and the letters, which have the same colour, would vanish in it.
        w->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(fill.name(QColor::HexArgb)));
    });
    // The badge keeps its 6 px from the title and goes with it.
    auto *badgeBox = new QWidget;
    auto *badgeRow = new QHBoxLayout(badgeBox);
    badgeRow->setContentsMargins(0, 0, 6, 0);
    badgeRow->addWidget(m_adminBadge);
    badgeBox->hide();
    titleRow->addWidget(badgeBox, 0, Qt::AlignVCenter);
    // The account's marks, 4 px before the title; rebuilt with the bar.
    m_statusBox = new QWidget;
    m_statusBox->setObjectName(QStringLiteral("chat-header-status"));
    auto *statusRow = new QHBoxLayout(m_statusBox);
    statusRow->setContentsMargins(0, 0, 4, 0);
    statusRow->setSpacing(0);
    m_statusBox->hide();
    titleRow->addWidget(m_statusBox, 0, Qt::AlignVCenter);
    m_title = new OneLineLabel;
    m_title->setObjectName(QStringLiteral("chat-title"));
    applyTextStyle(m_title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleMedium.withSize(15).withWeight(700);
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    // The title alone may stretch or shrink; the badge and the marks before it keep their width.
    titleRow->addWidget(m_title, 1);
    texts->addStretch(1);
    texts->addLayout(titleRow);
    m_subtitle = new ChatHeaderSubtitle(m_state);
    texts->addWidget(m_subtitle);
    // Together with the stretch above the title this centres the texts, so a hidden subtitle
    // leaves the title in the middle.
    texts->addStretch(1);
    info->addLayout(texts, 1);
    row->addWidget(m_infoArea, 1);

    m_call = headerButton(l10n::tr(QStringLiteral("Аудиозвонок")));
    m_call->setObjectName(QStringLiteral("chat-header-call"));
    connect(m_call, &QToolButton::clicked, this, [this] {
        const QString chatId = m_inputs.chatId;
        if (chatId.isEmpty())
            return;
        // The header, the state and the chat id are passed as parameters, not captured. Parameters
        // live in the coroutine's frame, whereas the lambda object is gone as soon as this
        // statement ends, and its captures with it.
        spawnDetached([](QPointer<ChatHeader> header, AppState &state, QString chatId) -> QCoro::Task<> {
            auto calling = state.calls().startCall(std::move(chatId), QStringLiteral("audio"));
            const std::optional<QString> error = co_await std::move(calling);
            // The call may take a while to start. If the header has gone by then, the error has
            // nowhere to be shown and is dropped.
            if (header && error)
                if (OverlayHost *host = OverlayHost::of(header))
                    host->showSnack(*error);
        }(QPointer<ChatHeader>(this), m_state, chatId));
    });
    m_broadcast = headerButton(l10n::tr(QStringLiteral("Начать трансляцию")));
    m_broadcast->setObjectName(QStringLiteral("chat-header-broadcast"));
    connect(m_broadcast, &QToolButton::clicked, this, &ChatHeader::openBroadcast);
    m_groupCall = headerButton(l10n::tr(QStringLiteral("Групповой звонок")));
    m_groupCall->setObjectName(QStringLiteral("chat-header-group-call"));
    connect(m_groupCall, &QToolButton::clicked, this, &ChatHeader::openGroupCall);
    m_menu = headerButton(l10n::tr(QStringLiteral("Меню чата")));
    m_menu->setObjectName(QStringLiteral("chat-header-menu"));
    connect(m_menu, &QToolButton::clicked, this, [this] { spawnDetached(showChatMenu()); });
    // applyBar shows and hides the first three; a hidden button takes no room, so the rest move up
    // to the menu. The menu button stays and is disabled instead.
    for (QToolButton *button : {m_call, m_broadcast, m_groupCall, m_menu})
        row->addWidget(button);
    row->addSpacing(4);
    column->addWidget(bar);

    // The row under the bar: the voice strip or the pinned bar.
    m_slotRow = new QWidget;
    m_slotRow->setObjectName(QStringLiteral("empty-chat-header-slot"));
    auto *slotBox = new QVBoxLayout(m_slotRow);
    slotBox->setContentsMargins(0, 0, 0, 0);
    slotBox->setSpacing(0);

    m_pinnedBar = new PinnedRow;
    m_pinnedBar->setObjectName(QStringLiteral("chat-pinned-full-width"));
    m_pinnedBar->setFixedHeight(kSlotHeight);
    m_pinnedBar->setCursor(Qt::PointingHandCursor);
    m_pinnedBar->installEventFilter(this);
    auto *pinned = new QHBoxLayout(m_pinnedBar);
    pinned->setContentsMargins(12, 0, 12, 0);
    pinned->setSpacing(0);
    m_position = new PinnedPositionBar;
    pinned->addWidget(m_position, 0, Qt::AlignVCenter);
    m_pinIcon = themedIconLabel(chat_header_glyphs::pin(), 14, [](const QWidget *w) { return VelminaColors::of(w).accent; });
    pinned->addWidget(m_pinIcon, 0, Qt::AlignVCenter);
    pinned->addSpacing(10);
    // The pinned media's thumbnail: a photo through the media cache, a
    // video's first frame asked once per file.
    auto *pictures = NetworkPictureSource::forAccount(m_state, this);
    m_pinnedMedia = new PinnedMessageMediaPreview(
        pictures, [state = &m_state](QString source, bool local) -> QCoro::Task<std::optional<QByteArray>> {
            // Taken before the wait, so that a frame that arrives once the guard no longer holds
            // is dropped and not shown. The closure holds the state's address and not the header.
            const WaitGuard guard(*state);
            // A local source is used as it stands; any other is resolved against the state's media
            // addresses first.
            const QString resolved = local ? source : resolveMediaUrl(state->mediaUrlContext(), source);
            auto loading = state->mediaServices().posters().videoPosterThumbnail(resolved, local);
            std::optional<QByteArray> bytes = co_await std::move(loading);
            co_return guard.holds() ? bytes : std::nullopt;
        });
    m_pinnedMedia->setObjectName(QStringLiteral("chat-pinned-media"));
    whenThemed(m_pinnedMedia, [](QWidget *w) {
        const QColor accent = VelminaColors::of(w).accent;
        static_cast<PinnedMessageMediaPreview *>(w)->setColors(accent, withOpacity(accent, 0.12));
    });
    pinned->addWidget(m_pinnedMedia, 0, Qt::AlignVCenter);
    pinned->addSpacing(0);
    m_pinnedText = new OneLineLabel;
    m_pinnedText->setObjectName(QStringLiteral("chat-pinned-text"));
    applyTextStyle(m_pinnedText, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    pinned->addWidget(m_pinnedText, 1);
    m_pinnedCount = new QToolButton;
    m_pinnedCount->setObjectName(QStringLiteral("chat-pinned-count"));
    m_pinnedCount->setAutoRaise(true);
    m_pinnedCount->setCursor(Qt::PointingHandCursor);
    m_pinnedCount->setToolTip(l10n::tr(QStringLiteral("Закреплённые сообщения")));
    whenThemed(m_pinnedCount, [](QWidget *w) {
        QFont font = w->font();
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        w->setFont(font);
        w->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;color:%1;padding:0 4px;}")
                             .arg(VelminaColors::of(w).accent.name()));
    });
    connect(m_pinnedCount, &QToolButton::clicked, this, &ChatHeader::pinnedListRequested);
    pinned->addSpacing(8);
    pinned->addWidget(m_pinnedCount, 0, Qt::AlignVCenter);
    m_pinnedActions = headerButton(l10n::tr(QStringLiteral("Действия с закреплённым сообщением")));
    m_pinnedActions->setObjectName(QStringLiteral("chat-pinned-actions"));
    m_pinnedActions->setFixedSize(32, 32);
    connect(m_pinnedActions, &QToolButton::clicked, this, [this] { spawnDetached(showPinnedActions()); });
    pinned->addSpacing(4);
    pinned->addWidget(m_pinnedActions, 0, Qt::AlignVCenter);
    slotBox->addWidget(m_pinnedBar);

    m_voiceStrip = new QWidget;
    m_voiceStrip->setObjectName(QStringLiteral("active-voice-header"));
    m_voiceStrip->setFixedHeight(kSlotHeight);
    auto *voiceOuter = new QVBoxLayout(m_voiceStrip);
    voiceOuter->setContentsMargins(10, 4, 10, 2);
    auto *plate = new StripPlate;
    plate->setCursor(Qt::PointingHandCursor);
    plate->installEventFilter(this);
    // eventFilter knows the plate by this name, as no member keeps it. A different name here alone
    // would leave clicks on the plate without effect.
    plate->setObjectName(QStringLiteral("voice-strip-plate"));
    voiceOuter->addWidget(plate);
    auto *voice = new QHBoxLayout(plate);
    voice->setContentsMargins(4, 0, 4, 0);
    voice->setSpacing(6);
    m_voicePlay = headerButton(l10n::tr(QStringLiteral("Продолжить")));
    m_voicePlay->setObjectName(QStringLiteral("voice-strip-play"));
    m_voicePlay->setFixedSize(30, 30);
    connect(m_voicePlay, &QToolButton::clicked, this, [this] {
        const QPointer<ChatHeader> self(this);
        // The player is noted at the click, so the coroutine goes on with that one even if the
        // header is given another meanwhile.
        const QPointer<VoicePlaybackStrip> player = m_player;
        if (!player)
            return;
        spawnDetached([](QPointer<ChatHeader> self, QPointer<VoicePlaybackStrip> player) -> QCoro::Task<> {
            auto toggling = player->togglePlayPause();
            const std::optional<QString> error = co_await std::move(toggling);
            // The callback is read through self after the check, because the header may have been
            // destroyed while the player was starting.
            if (self && error && self->m_actions.snack)
                self->m_actions.snack(l10n::trFormat(QStringLiteral("Не удалось воспроизвести: {0}"), {*error}));
        }(self, player));
    });
    voice->addWidget(m_voicePlay, 0, Qt::AlignVCenter);
    auto *voiceTexts = new QVBoxLayout;
    voiceTexts->setSpacing(3);
    auto *voiceLine = new QHBoxLayout;
    m_voiceTitle = new OneLineLabel;
    m_voiceTitle->setObjectName(QStringLiteral("voice-strip-title"));
    applyTextStyle(m_voiceTitle, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodySmall.withSize(12).withWeight(600);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    m_voiceTime = plainLabel(QString());
    m_voiceTime->setObjectName(QStringLiteral("voice-strip-time"));
    applyTextStyle(m_voiceTime, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodySmall.withSize(10);
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    voiceLine->addWidget(m_voiceTitle, 1);
    voiceLine->addWidget(m_voiceTime);
    voiceTexts->addStretch(1);
    voiceTexts->addLayout(voiceLine);
    m_voiceProgress = new ThinProgressBar(0, 2);
    voiceTexts->addWidget(m_voiceProgress);
    voiceTexts->addStretch(1);
    voice->addLayout(voiceTexts, 1);
    m_voiceSpeed = new QToolButton;
    m_voiceSpeed->setObjectName(QStringLiteral("voice-strip-speed"));
    m_voiceSpeed->setAutoRaise(true);
    m_voiceSpeed->setCursor(Qt::PointingHandCursor);
    connect(m_voiceSpeed, &QToolButton::clicked, this, [this] {
        if (m_player)
            m_player->cycleSpeed();
    });
    voice->addWidget(m_voiceSpeed, 0, Qt::AlignVCenter);
    m_voiceClose = headerButton(l10n::tr(QStringLiteral("Закрыть")));
    m_voiceClose->setObjectName(QStringLiteral("voice-strip-close"));
    m_voiceClose->setFixedSize(28, 28);
    connect(m_voiceClose, &QToolButton::clicked, this, [this] {
        if (m_player)
            m_player->stopAndClear();
    });
    voice->addWidget(m_voiceClose, 0, Qt::AlignVCenter);
    slotBox->addWidget(m_voiceStrip);
    // Everything in the row starts hidden; applySlot decides what is shown once inputs or a player
    // arrive.
    m_pinnedBar->hide();
    m_voiceStrip->hide();
    m_slotRow->hide();
    column->addWidget(m_slotRow);

    // The surface puts the content into its own layout and so becomes its parent. The inset is 0,
    // so the bar begins at the header's upper edge.
    m_surface = new ChatHeaderSurface(0, content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_surface);
    whenThemed(this, [this](QWidget *) { applyColours(); });
}

ChatHeader::~ChatHeader() = default;

void ChatHeader::setBarShown(bool shown) { m_bar->setVisible(shown); }

void ChatHeader::setInputs(ChatHeaderInputs inputs)
{
    // The flag lets the very first call through even if its inputs equal the empty ones the header
    // starts with; otherwise the bar would stay unfilled.
    if (m_applied && inputs == m_inputs)
        return;
    // Pinned messages and their cursor are left out on purpose of the bar's check: when they alone
    // change, the avatar and the marks need not be built again. A new field that the bar shows has
    // to be added here, or its changes would not appear until another one differs.
    const bool barChanged = !m_applied || inputs.chat != m_inputs.chat || inputs.title != m_inputs.title ||
                            inputs.subtitle != m_inputs.subtitle || inputs.avatarUrl != m_inputs.avatarUrl ||
                            inputs.blocked != m_inputs.blocked || inputs.disabled != m_inputs.disabled ||
                            inputs.showBack != m_inputs.showBack || inputs.peerIsAdmin != m_inputs.peerIsAdmin ||
                            inputs.chatId != m_inputs.chatId;
    // The old inputs are overwritten here, so the comparison above has to come first.
    m_inputs = std::move(inputs);
    m_applied = true;
    if (barChanged)
        applyBar();
    // Runs after any change, as the row depends on the pinned messages, the cursor and the
    // disabled flag. The bar is done by then.
    applySlot();
}

// Swaps the player the strip follows; null takes the strip away. The same player again is ignored,
// since a second connection would run the update twice for each change.
void ChatHeader::setVoicePlayback(VoicePlaybackStrip *player)
{
    if (m_player == player)
        return;
    // Cuts what ties the old player to this header and leaves its other listeners connected.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player)
        connect(m_player, &VoicePlaybackStrip::changed, this, [this] {
            // The slot is chosen anew on each change, because a finished item or an opened full
            // player takes the strip away, and the pinned bar may come back in its place.
            applySlot();
            applyVoiceStrip();
        });
    applySlot();
}

// Fills the bar from the stored inputs and builds the avatar and the status marks anew. The
// revision counts these runs.
void ChatHeader::applyBar()
{
    ++m_barRevision;
    const Chat *chat = m_inputs.chat.get();
    m_back->setVisible(m_inputs.showBack);
    m_infoArea->setContentsMargins(m_inputs.showBack ? 2 : 10, 0, 0, 0);
    m_infoArea->setCursor(m_inputs.disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_title->setText(m_inputs.title);
    m_title->setAccessibleName(m_inputs.title);
    m_adminBadge->parentWidget()->setVisible(m_inputs.peerIsAdmin);
    m_subtitle->setChat(m_inputs.chatId, m_inputs.subtitle);

    // The avatar: the notes' or a built-in chat's own, else the initials
    // with the picture.
    delete m_avatar;
    // Without a chat there is no type to ask with, so an unknown chat gets the initials, unless
    // its id is that of the local notes.
    const std::optional<BuiltinChatIdentity> identity =
        chat ? builtinChatIdentityFor(m_inputs.chatId, chat->type) : std::nullopt;
    if (m_inputs.chatId == ChatsState::kLocalNotesId) {
        m_avatar = new BuiltinChatAvatar(BuiltinAvatarKind::notes, 16, false);
    } else if (identity) {
        m_avatar = new BuiltinChatAvatar(builtinAvatarKindOf(*identity), 16, false);
    } else {
        auto *initials = new InitialsAvatar(m_inputs.title, 16);
        // A blocked chat shows the initials without the picture.
        initials->setImageUrl(m_inputs.blocked ? std::nullopt : m_inputs.avatarUrl);
        m_avatar = initials;
    }
    // A widget is hidden by a change of parent, hence the show() below. The slot has no layout, so
    // the place is set by hand.
    m_avatar->setParent(m_avatarSlot);
    m_avatar->setGeometry(0, 1, 32, 32);
    m_avatar->show();
    UserPtr peer;
    // The peer is the first participant with another id than the user's. In chats that are not
    // private it stays null, and the marks below then come from the chat.
    if (chat && chat->type == u"private")
        for (const UserPtr &user : chat->participants)
            if (user && user->id != m_state.currentUserId()) {
                peer = user;
                break;
            }
    m_businessMark->setVisible(!identity && peer && peer->isBusiness());
    // The new avatar was added to the slot after the mark and would otherwise be drawn over it.
    m_businessMark->raise();
    // A private chat shows its other member's marks; other chats their own.
    const bool verified = peer ? peer->isVerified : chat && chat->isOfficialVerified;
    const bool tester = peer ? peer->isTester : chat && chat->isTester;
    const bool business = peer && peer->isBusiness();
    delete m_statusBadge;
    m_statusBadge = new AccountStatusBadge(1, verified, tester, business, 15, 3);
    m_statusBox->layout()->addWidget(m_statusBadge);
    // With no marks to show the whole box is hidden, since its 4 px margin would still push the
    // title aside.
    m_statusBox->setVisible(!m_statusBadge->layout().empty());

    const bool enabled = !m_inputs.disabled;
    const QString type = chat ? chat->type : QString();
    // The call button needs an enabled header, a known and unblocked chat, working call media and
    // a chat that can be called. The test for a chat stands before the last condition because that
    // one dereferences it.
    m_call->setVisible(enabled && !m_inputs.blocked && chat && m_state.calls().callMediaAvailable()
                       && m_state.calls().canCallChat(*chat));
    const bool channelAdmin = m_state.chats().isChannelAdmin(chat);
    m_broadcast->setVisible(enabled && channelAdmin);
    m_groupCall->setVisible(enabled && type == u"group");
    if (channelAdmin) {
        const bool live = m_state.channelBroadcasts().liveBroadcastForChat(m_inputs.chatId).has_value();
        const QString tip = live ? l10n::tr(QStringLiteral("Открыть трансляцию"))
                                 : l10n::tr(QStringLiteral("Начать трансляцию"));
        m_broadcast->setToolTip(tip);
        m_broadcast->setAccessibleName(tip);
        // Left on the button for applyColours, which also runs on a theme change without the bar
        // being filled again.
        m_broadcast->setProperty("live", live);
    }
    m_menu->setEnabled(enabled);
    // Comes last, as it reads the live mark set just above.
    applyColours();
}

// Gives the surface its tint and paints the icons again, since each has its colour in the pixmap.
// It runs at the end of applyBar and on a theme change.
void ChatHeader::applyColours()
{
    const VelminaColors &colors = VelminaColors::of(this);
    const bool pageColoured = pageColouredHeader(colors);
    m_surface->setTint(pageColoured ? colors.bgBody : colors.surface);
    const QColor icons = pageColoured ? QColor(Qt::black) : colors.textSec;
    namespace g = chat_header_glyphs;
    setButtonIcon(m_back, VelminaIcons::back(), icons);
    setButtonIcon(m_call, g::audioCall(), icons);
    const bool live = m_broadcast->property("live").toBool();
    setButtonIcon(m_broadcast, g::broadcast(), live ? colors.danger() : colors.textSec);
    const std::optional<Json> &call = m_state.groupCalls().currentCall();
    // Green stands for a current group call whose chat is the one shown; a call in another chat
    // leaves the icon in the ordinary colour.
    const bool inCall = call && readText(*call, {"chatId"}) == m_inputs.chatId;
    setButtonIcon(m_groupCall, g::groupCall(), inCall ? colors.success() : colors.textSec);
    QColor menu = icons;
    if (m_inputs.disabled)
        menu.setAlphaF(0.45f);
    // A disabled button would draw its own grey; the dimmed icon is kept.
    m_menu->setIcon(QIcon());
    const QPixmap menuIcon = VelminaIcons::pixmap(g::more(), 24, menu, m_menu->devicePixelRatioF());
    QIcon icon;
    icon.addPixmap(menuIcon, QIcon::Normal);
    icon.addPixmap(menuIcon, QIcon::Disabled);
    m_menu->setIcon(icon);
    setButtonIcon(m_pinnedActions, g::more(), colors.textSec, 18);
    setButtonIcon(m_voiceClose, VelminaIcons::close(), colors.textSec, 16);
    // The play icon changes colour with the theme too; while the strip is not shown this returns
    // at once.
    applyVoiceStrip();
}

void ChatHeader::applySlot()
{
    // Comes first: the choice below asks whether the order is empty, and the pinned bar and the
    // taps index into it.
    m_pinnedOrder = pinnedBarOrder(m_inputs.pinnedMessages);
    // A disabled header beats the voice strip, and the strip beats the pinned bar. With an item
    // playing and three messages pinned the strip is shown; opening the full player brings the
    // pinned bar back, and closing it the strip.
    Slot next = Slot::empty;
    if (m_inputs.disabled)
        next = Slot::disabled;
    else if (m_player && m_player->hasCurrentItem() && !m_player->fullPlayerOpen())
        next = Slot::voice;
    else if (!m_pinnedOrder.empty())
        next = Slot::pinned;
    // Noted before the slot changes, for the comparison at the end.
    const bool rowBefore = hasSlotRow();
    m_slot = next;
    // Indexed by the slot's value, so the names have to keep the order in which the slots are
    // declared.
    static const char *const names[] = {"disabled-chat-header-slot", "active-voice-header", "pinned-message-header",
                                        "empty-chat-header-slot"};
    m_slotRow->setObjectName(QString::fromLatin1(names[int(next)]));
    m_pinnedBar->setVisible(next == Slot::pinned);
    m_voiceStrip->setVisible(next == Slot::voice);
    m_slotRow->setVisible(hasSlotRow());
    if (next == Slot::pinned)
        applyPinnedBar();
    if (next == Slot::voice)
        applyVoiceStrip();
    // Told when the row appears or goes away. A change from the strip to the pinned bar sends
    // nothing, as both have the same height and the header does not grow or shrink. It is sent
    // last, when the row is already in its new state.
    if (rowBefore != hasSlotRow())
        Q_EMIT slotChanged();
}

// Needs at least one pinned entry, because the shown one is taken by index without a check.
// applySlot calls it for the pinned slot alone, which it picks when the order is not empty.
void ChatHeader::applyPinnedBar()
{
    const int count = int(m_pinnedOrder.size());
    m_pinnedIndex = pinnedBarIndex(m_pinnedOrder, m_inputs.pinnedCursor, m_state.currentUserId(), m_inputs.chatId);
    const PinnedBarEntry &shown = m_pinnedOrder[std::size_t(m_pinnedIndex)];
    QString preview = m_state.previews().pinnedMessagePreview(m_inputs.chatId, shown.entry).trimmed();
    // The preview is trimmed first, so one of spaces alone also gets the general wording.
    if (preview.isEmpty())
        preview = l10n::tr(QStringLiteral("Закреплённое сообщение"));
    m_pinnedText->setText(preview);
    m_pinnedBar->setAccessibleName(preview);
    // A map from the service: its local paths are never followed.
    const MessagePtr pinnedRecord = shown.entry.is_object() ? Message::fromJson(shown.entry, m_state.clock()) : nullptr;
    m_pinnedMedia->setMessage(pinnedRecord.get());
    // Read after the message is set, as the preview's width follows from it. Without a picture the
    // width is 0 and the text gets no gap.
    m_pinnedText->setContentsMargins(m_pinnedMedia->width() > 0 ? 8 : 0, 0, 0, 0);
    // One message shows the pin icon and its actions button. Two or more show the position bar and
    // the count button in their place.
    const bool several = count >= 2;
    m_position->setVisible(several);
    m_position->setPosition(count, m_pinnedIndex);
    m_pinIcon->setVisible(!several);
    m_pinnedCount->setVisible(several);
    m_pinnedCount->setText(QString::number(count));
    m_pinnedActions->setVisible(!several);
}

void ChatHeader::applyVoiceStrip()
{
    // The player reports changes while the strip is hidden too, for instance with the full player
    // open; those are passed over.
    if (!m_player || m_slot != Slot::voice)
        return;
    const VelminaColors &colors = VelminaColors::of(this);
    const bool playing = m_player->isPlaying();
    const QString tip = playing ? l10n::tr(QStringLiteral("Пауза")) : l10n::tr(QStringLiteral("Продолжить"));
    m_voicePlay->setToolTip(tip);
    m_voicePlay->setAccessibleName(tip);
    setButtonIcon(m_voicePlay, playing ? chat_header_glyphs::pause() : chat_header_glyphs::play(), colors.accent, 18);
    m_voiceTitle->setText(m_player->currentTitle());
    m_voiceTime->setText(voiceStripTime(m_player->positionMs(), m_player->durationMs()));
    // The constructor made this widget a ThinProgressBar, which is what the cast relies on.
    static_cast<ThinProgressBar *>(m_voiceProgress)->setValue(voiceStripProgress(m_player->positionMs(), m_player->durationMs()));
    m_voiceSpeed->setText(voiceSpeedLabel(m_player->speedIndex()));
}

// Turns a release of the left button into a click. The pointer must still be within the widget, so
// dragging out before letting go cancels it. A handled release returns true and goes no further;
// the rest, such as one on a disabled header's info area, goes to the base class.
bool ChatHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        const bool inside = mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
        if (inside && watched == m_infoArea && !m_inputs.disabled && m_actions.openInfo) {
            m_actions.openInfo();
            return true;
        }
        if (inside && watched == m_pinnedBar) {
            spawnDetached(tapPinnedBar());
            return true;
        }
        if (inside && watched->objectName() == u"voice-strip-plate" && m_player) {
            m_player->openFullPlayer();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the tapped pinned message and then moves the bar on to the next one. It does not change
// the index itself: the new cursor is handed to the page, and the bar follows when it comes back
// with the inputs.
QCoro::Task<> ChatHeader::tapPinnedBar()
{
    if (m_slot != Slot::pinned || m_pinnedOrder.empty() || !m_actions.showMessage)
        co_return;
    const QPointer<ChatHeader> self(this);
    const QString userId = m_state.currentUserId();
    const QString chatId = m_inputs.chatId;
    // The order as it was tapped: the next entry is the one after the shown.
    const std::vector<PinnedBarEntry> order = m_pinnedOrder;
    const int index = m_pinnedIndex;
    auto showing = m_actions.showMessage(order[std::size_t(index)].messageId);
    const bool shown = co_await std::move(showing);
    // The cursor stays where it is when the message could not be shown, when the account has
    // changed, or when there is no other entry to go to. self is tested before any member is read.
    if (!shown || !self || m_state.currentUserId() != userId || order.size() < 2 || !m_actions.setPinnedCursor)
        co_return;
    // The remainder wraps round at the end: in an order of three, the entry after index 2 is index
    // 0.
    m_actions.setPinnedCursor(
        {.account = userId, .chat = chatId, .message = order[std::size_t(index + 1) % order.size()].messageId});
}

QCoro::Task<> ChatHeader::showPinnedActions()
{
    if (m_pinnedOrder.empty())
        co_return;
    const QPointer<ChatHeader> self(this);
    const QString chatId = m_inputs.chatId;
    // Noted before the menu opens, since the pinned order may change while it is up and the choice
    // is meant for the message shown now.
    const QString messageId = m_pinnedOrder[std::size_t(m_pinnedIndex)].messageId;
    // The values of the two items are passed on unchanged as the mode of unpinning.
    const QList<VelminaActionSheetItem> items{
        {QStringLiteral("me"), l10n::tr(QStringLiteral("Открепить у меня")), {}, chat_header_glyphs::pin()},
        {QStringLiteral("everyone"), l10n::tr(QStringLiteral("Открепить у всех")), {}, chat_header_glyphs::pin(),
         VelminaColors::of(this).danger(), true}};
    auto choosing = showActionMenuBelow(m_pinnedActions, items);
    const std::optional<QString> mode = co_await std::move(choosing);
    // A menu closed without a choice ends here.
    if (!self || !mode)
        co_return;
    const WaitGuard noted =
        WaitGuard(m_state).whileWanted([self, chatId] { return self && self->m_inputs.chatId == chatId; });
    auto unpinning = m_state.messageActions().unpinMessage(messageId, chatId, *mode);
    const std::optional<QString> error = co_await std::move(unpinning);
    // The guard is asked before the callback is read, because the header may be gone or show
    // another chat by the time the answer arrives. A successful unpinning says nothing.
    if (noted.holds() && error && m_actions.snack)
        m_actions.snack(*error);
}

QCoro::Task<> ChatHeader::showChatMenu()
{
    // The flag keeps a second click from opening another menu over the first. It is set before the
    // wait and taken back after it, if the header is still there.
    if (m_inputs.disabled || m_menuOpen)
        co_return;
    const QPointer<ChatHeader> self(this);
    const Chat *chat = m_inputs.chat.get();
    // The facts are gathered before the wait and handed over as values, so the function that
    // builds the items needs neither the state nor the header.
    ChatHeaderMenuFacts facts;
    facts.chatKnown = chat != nullptr;
    facts.type = chat ? chat->type : QString();
    facts.channelAdmin = m_state.chats().isChannelAdmin(chat);
    facts.giftPossible = giftRecipientOf(chat, m_state.currentUserId()) != nullptr;
    // The auto-delete entry appears when the state yields an item for this chat, and borrows that
    // item's second line.
    if (chat)
        if (const std::optional<VelminaActionSheetItem> item = autoDeleteToolItem(m_state, chat->id))
            facts.autoDeleteLine = item->subtitle;
    m_menuOpen = true;
    auto choosing = showActionMenuBelow(m_menu, chatHeaderMenuItems(facts, VelminaColors::of(this)));
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self)
        co_return;
    m_menuOpen = false;
    if (chosen)
        co_await chooseMenuItem(*chosen);
}

// Carries out the value chosen in the menu. Some entries call a function from the page, which may
// be absent, others send a signal, and a value not listed here does nothing.
QCoro::Task<> ChatHeader::chooseMenuItem(QString value)
{
    if (value == u"info") {
        if (m_actions.openInfo)
            m_actions.openInfo();
    } else if (value == u"search") {
        Q_EMIT searchRequested();
    } else if (value == u"beginning") {
        if (m_actions.jumpToBeginning)
            m_actions.jumpToBeginning();
    } else if (value == u"calendar") {
        Q_EMIT datesRequested();
    } else if (value == u"scheduled") {
        Q_EMIT scheduledListRequested();
    } else if (value == u"auto_delete") {
        Q_EMIT autoDeleteRequested();
    } else if (value == u"gift") {
        // Read again here, because the inputs may have changed while the menu was open.
        const Chat *chat = m_inputs.chat.get();
        const QString me = m_state.currentUserId();
        // A recipient also proves that the chat is not null, which the lines below rely on. If
        // there is none by now, nothing opens.
        if (const UserPtr peer = giftRecipientOf(chat, me))
            openPersonGifts(this, GiftPerson{peer->id, m_state.chats().chatTitle(chat),
                                             absoluteMediaUrl(m_state.mediaUrlContext().apiOrigin, chat->peerAvatarUrl(me))});
    } else if (value == u"broadcast") {
        openBroadcast();
    } else if (value == u"group_call") {
        openGroupCall();
    } else if (value == u"clear") {
        co_await clearHistory();
    }
}

void ChatHeader::openGroupCall()
{
    spawnDetached(startOrEnterGroupCall(QPointer<QWidget>(this), m_state, m_inputs.chatId));
}

void ChatHeader::openBroadcast()
{
    // A channel without a live broadcast is set up and started first.
    const QPointer<ChatHeader> self(this);
    // The last argument is the setup step, which is left out if the header has gone by the time it
    // is called.
    spawnDetached(openChannelBroadcastForChat(QPointer<QWidget>(this), m_state, m_inputs.chatId, [self] {
        if (self)
            spawnDetached(self->setUpBroadcast());
    }));
}

// Opens the broadcast after a setup and passes no setup step of its own. With one, a broadcast
// still not found could lead back into the setup again and again.
void ChatHeader::openLiveBroadcast()
{
    spawnDetached(openChannelBroadcastForChat(QPointer<QWidget>(this), m_state, m_inputs.chatId, {}));
}

QCoro::Task<> ChatHeader::setUpBroadcast()
{
    QPointer<ChatHeader> self(this);
    const QString chatId = m_inputs.chatId;
    const ChatPtr chat = m_state.chats().chatById(chatId);
    if (chatId.isEmpty() || !chat)
        co_return;
    // The title is worked out now, while the chat is at hand; after the wait only the id is
    // compared.
    auto setting = setUpChannelBroadcast(this, m_state, chatId, m_state.chats().chatTitle(chat.get()));
    const bool started = co_await std::move(setting);
    // The header may show another chat by now.
    if (self && started && self->m_inputs.chatId == chatId)
        self->openLiveBroadcast();
}

QCoro::Task<> ChatHeader::clearHistory()
{
    const QPointer<ChatHeader> self(this);
    const QString chatId = m_inputs.chatId;
    // Noted before the question: an account switched while it is open must
    // not clear the next account's chat of the same id.
    const WaitGuard noted =
        WaitGuard(m_state).whileWanted([self, chatId] { return self && self->m_inputs.chatId == chatId; });
    auto asking = confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Очистить историю?")),
                                                  .message = l10n::tr(QStringLiteral("Сообщения перестанут отображаться только у вас.")),
                                                  .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                  .proceed = l10n::tr(QStringLiteral("Очистить")),
                                                  .destructive = true});
    // The same guard goes round both waits, the question and the request, with the condition that
    // the header still exists and shows this chat.
    const bool confirmed = co_await noted.waitFor(std::move(asking));
    if (!confirmed)
        co_return;
    auto clearing = m_state.chatActions().clearHistory(chatId);
    const std::optional<QString> error = co_await noted.waitFor(std::move(clearing));
    // Both outcomes are reported: the error's own text, or a line saying that the history was
    // cleared.
    if (m_actions.snack)
        m_actions.snack(error ? *error : l10n::tr(QStringLiteral("История очищена у вас")));
}

QWidget *ChatHeader::pinnedMedia() const { return m_pinnedMedia; }

} // namespace velmina
