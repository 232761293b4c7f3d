/*
 * Builds the lists of people who can be called and shows them in a sheet that returns the chosen
 * person and call type. privateChatTargets and contactTargets turn application state into
 * CallTarget values, and the sheet makes one row for each. A given call type makes the whole row
 * clickable; without one, each row has an audio and a video button. A click goes through select,
 * which closes the sheet with an "index|type" string, and choose decodes that against its own copy
 * of the targets.
 */
#include "ui/call_history/call_target_sheet.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

VelminaIcon targetPhoneIcon() { return iconly(0xE91B); }
VelminaIcon targetVideoIcon() { return iconly(0xE95C); }

// Adds the sign once: "anna" and "@anna" both give "@anna". An empty handle would become a lone
// "@", so callers check for that first.
QString withAt(const QString &handle) { return handle.startsWith(u'@') ? handle : u'@' + handle; }

// Font and colour are set inside the themed callback, which reads the scale and colours from the
// label itself. Setting them once outside it would tie the label to the look it was created with.
// The cast holds because the callback is registered on a QLabel.
QLabel *targetLabel(const QString &text, double pixels, int weight, bool secondary)
{
    QLabel *label = plainLabel(text);
    whenThemed(label, [pixels, weight, secondary](QWidget *w) {
        auto *l = static_cast<QLabel *>(w);
        QFont font = l->font();
        font.setPixelSize(std::max(1, qRound(pixels * textScaleOf(l))));
        font.setWeight(static_cast<QFont::Weight>(weight));
        l->setFont(font);
        QPalette palette = l->palette();
        const VelminaColors &c = VelminaColors::of(l);
        palette.setColor(QPalette::WindowText, secondary ? c.textSec : c.textMain);
        l->setPalette(palette);
    });
    return label;
}

// A 40 px circle of its colour at a low opacity holding its icon.
class TargetRoundButton : public QToolButton {
public:
    // The colour is passed as a function and asked for at each paint, so the button follows the
    // theme without being told of a change.
    TargetRoundButton(VelminaIcon icon, QColor (*color)(const QWidget *), double opacity, const QString &tooltip)
        : m_icon(std::move(icon))
        , m_color(color)
        , m_opacity(opacity)
    {
        setFixedSize(40, 40);
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color(this);
        const QColor ink = fill;
        // A pressed button gets a stronger fill: 0.13 becomes 0.234. An opacity above about 0.55
        // would push the product past 1, outside the range of an alpha value.
        fill.setAlphaF(m_opacity * (isDown() ? 1.8 : 1.0));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        // An inset of 10 on each side leaves a 20 px icon in the 40 px circle.
        VelminaIcons::paint(p, QRectF(rect()).adjusted(10, 10, -10, -10), m_icon, ink);
    }

private:
    VelminaIcon m_icon;
    QColor (*m_color)(const QWidget *);
    double m_opacity;
};

QColor accentOf(const QWidget *w) { return VelminaColors::of(w).accent; }
QColor successOf(const QWidget *w) { return VelminaColors::of(w).success(); }

class TargetDivider : public QWidget {
public:
    explicit TargetDivider(int indent) : m_indent(indent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor color = VelminaColors::of(this).border;
        color.setAlphaF(0.16);
        p.setPen(QPen(color, 0.6));
        // The half-pixel offset puts the line in the middle of the widget's single pixel row.
        p.drawLine(QPointF(m_indent, 0.5), QPointF(width(), 0.5));
    }

private:
    int m_indent;
};

} // namespace

// One target for each person with a callable chat that has exactly one other participant. The
// result keeps the order of sortedChats, and if a person has several such chats the first one is
// used. Without a chat list the result is empty.
std::vector<CallTarget> privateChatTargets(AppState &state)
{
    std::vector<CallTarget> out;
    QSet<QString> taken;
    const QString own = state.currentUserId();
    const std::vector<UserPtr> &contacts = state.chats().contactBookUsers();
    const ChatsState::ChatList chats = state.chats().sortedChats();
    if (!chats)
        return out;
    for (const ChatPtr &chat : *chats) {
        if (!chat || !state.calls().canCallChat(*chat))
            continue;
        UserPtr other;
        int others = 0;
        for (const UserPtr &user : chat->participants)
            if (user && user->id != own) {
                other = user;
                ++others;
            }
        if (others != 1 || other->id.isEmpty() || taken.contains(other->id))
            continue;
        // Marked as taken only after the checks, so a chat that is skipped does not block a later
        // chat with the same person.
        taken.insert(other->id);
        UserPtr contact;
        for (const UserPtr &user : contacts)
            if (user && user->id == other->id) {
                contact = user;
                break;
            }
        // A handle in the contact book wins over the one in the chat as soon as it is set, even if
        // it is blank. In that case the subtitle falls back to the presence text.
        const QString handle =
            (contact && contact->handle ? *contact->handle : other->handle.value_or(QString())).trimmed();
        QString name = state.chats().chatTitle(chat.get());
        // The contact's name replaces the chat title unless it is blank. The trim is for the check
        // alone; the name is used as stored.
        if (contact && !contact->username.trimmed().isEmpty())
            name = contact->username;
        QString subtitle;
        if (!handle.isEmpty())
            subtitle = withAt(handle);
        else
            subtitle = state.contacts().isBlocked(other->id) || !other->isOnline
                           ? l10n::tr(QStringLiteral("Личный чат"))
                           : l10n::tr(QStringLiteral("В сети"));
        out.push_back({.userId = other->id,
                       .chatId = chat->id,
                       .name = name,
                       .subtitle = subtitle,
                       .avatar = contact && contact->avatar ? contact->avatar : other->avatar});
    }
    return out;
}

// Built from the contact book, so a person needs no chat to be listed. Leaves out the user,
// entries without an id, and bots.
std::vector<CallTarget> contactTargets(AppState &state)
{
    std::vector<CallTarget> out;
    const QString own = state.currentUserId();
    const ChatsState::ChatList chats = state.chats().sortedChats();
    for (const UserPtr &user : state.chats().contactBookUsers()) {
        if (!user)
            continue;
        const QString handle = user->handle.value_or(QString()).trimmed();
        // Bots are recognised by their flag or by a handle ending in "bot" in upper or lower case,
        // so "WeatherBot" is left out even without the flag.
        if (user->id.isEmpty() || user->id == own || user->isBot || handle.toLower().endsWith(u"bot"))
            continue;
        // Stays empty when there is no private chat with the contact or no chat list yet; whoever
        // uses the selection has to expect an empty chatId.
        QString chatId;
        if (chats)
            for (const ChatPtr &chat : *chats)
                if (chat && chat->type == u"private" &&
                    std::any_of(chat->participants.begin(), chat->participants.end(),
                                [&](const UserPtr &p) { return p && p->id == user->id; })) {
                    chatId = chat->id;
                    break;
                }
        QString subtitle;
        if (!handle.isEmpty())
            subtitle = withAt(handle);
        else
            subtitle = !state.contacts().isBlocked(user->id) && user->isOnline ? l10n::tr(QStringLiteral("В сети"))
                                                                                : l10n::tr(QStringLiteral("Контакт"));
        out.push_back(
            {.userId = user->id, .chatId = chatId, .name = user->username, .subtitle = subtitle, .avatar = user->avatar});
    }
    return out;
}

// The rows are built once from the targets, and their click handlers keep an index into m_targets,
// so that vector must not change afterwards. Whether callType is set chooses both the texts of the
// empty state and the kind of row.
CallTargetSheet::CallTargetSheet(AppState &state, QString title, QString subtitle, std::vector<CallTarget> targets,
                                 std::optional<QString> callType, PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_targets(std::move(targets))
    , m_callType(std::move(callType))
{
    setObjectName(QStringLiteral("call-target-sheet"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 12);
    column->setSpacing(0);

    // An empty spacer that keeps room for the grab handle. paintEvent draws the handle at y = 10
    // with a height of 4, the same numbers as this margin and height, so they have to change
    // together.
    auto *handle = new QWidget;
    handle->setFixedHeight(4);
    column->addWidget(handle);
    column->addSpacing(10);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 4, 12, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    QLabel *titleLabel = plainLabel(title);
    titleLabel->setObjectName(QStringLiteral("call-target-title"));
    applyTextStyle(titleLabel, [](const QWidget *w) { return displayTitleStyle(w); });
    texts->addWidget(titleLabel);
    QLabel *sub = targetLabel(subtitle, 13, 400, true);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    header->addLayout(texts, 1);
    QToolButton *close = makeThemedIconButton(VelminaIcons::close(), 21, l10n::tr(QStringLiteral("Закрыть")));
    close->setObjectName(QStringLiteral("call-target-close"));
    // Closes without an "index|type" answer, so choose reports no selection.
    connect(close, &QToolButton::clicked, this, [this] { closeEnclosingLayer(this); });
    m_close = close;
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(new TargetDivider(0));

    if (m_targets.empty()) {
        const bool contactsSheet = !m_callType;
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("call-target-empty"));
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(24, 28, 24, 28);
        emptyColumn->setSpacing(0);
        // With no call type the comparison is false, so the contacts sheet shows the phone icon.
        QLabel *icon = themedIconLabel(m_callType == u"video" ? targetVideoIcon() : targetPhoneIcon(), 42, accentOf);
        icon->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(icon);
        emptyColumn->addSpacing(18);
        QLabel *emptyTitle = targetLabel(contactsSheet ? l10n::tr(QStringLiteral("В контактах пока никого нет"))
                                                       : l10n::tr(QStringLiteral("Нет доступных личных чатов")),
                                         17, 600, false);
        emptyTitle->setAlignment(Qt::AlignCenter);
        emptyTitle->setWordWrap(true);
        emptyColumn->addWidget(emptyTitle);
        emptyColumn->addSpacing(8);
        QLabel *emptyText = targetLabel(
            contactsSheet ? l10n::tr(QStringLiteral("Добавьте человека в контакты и попробуйте снова."))
                          : l10n::tr(QStringLiteral("Начать звонок можно только с человеком из личного чата.")),
            14, 400, true);
        emptyText->setAlignment(Qt::AlignCenter);
        emptyText->setWordWrap(true);
        emptyColumn->addWidget(emptyText);
        column->addWidget(empty);
        // No list is built in this case, so rowOf finds nothing and returns null.
        return;
    }

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (int i = 0; i < int(m_targets.size()); ++i) {
        const CallTarget &target = m_targets[std::size_t(i)];
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        auto *avatar = new InitialsAvatar(target.name, 24);
        avatar->setPictureSource(pictures);
        // Without a usable address the avatar keeps the initials made from the name.
        if (const std::optional<QString> url = state.chats().userAvatarUrl(target.userId, target.avatar);
            url && !url->isEmpty())
            avatar->setImageUrl(url);
        row->addWidget(avatar, 0, Qt::AlignVCenter);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(3);
        QLabel *name = targetLabel(target.name, 15, 600, false);
        // A QLabel otherwise asks for the full width of its text as its minimum, and a long name
        // would force the row wider than the sheet.
        name->setMinimumWidth(1);
        lines->addWidget(name);
        QLabel *second = targetLabel(target.subtitle, 13, 400, true);
        second->setMinimumWidth(1);
        lines->addWidget(second);
        row->addLayout(lines, 1);
        QWidget *entry = nullptr;
        if (m_callType) {
            auto *mark = new TargetRoundButton(*m_callType == u"video" ? targetVideoIcon() : targetPhoneIcon(), accentOf,
                                               0.12, target.name);
            // The round mark is decoration here. Clicks have to pass through to the card, or the
            // button would take them and nothing would be selected.
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(mark, 0, Qt::AlignVCenter);
            auto *card = new VelminaListCard(line, [this, i] { select(i, *m_callType); }, {20, 8, 20, 8});
            card->setCursor(Qt::PointingHandCursor);
            card->setAccessibleName(target.name);
            entry = card;
        } else {
            auto *audio = new TargetRoundButton(targetPhoneIcon(), successOf, 0.13, l10n::tr(QStringLiteral("Аудиозвонок")));
            audio->setObjectName(QStringLiteral("call-target-audio"));
            connect(audio, &QToolButton::clicked, this, [this, i] { select(i, QStringLiteral("audio")); });
            auto *video = new TargetRoundButton(targetVideoIcon(), accentOf, 0.13, l10n::tr(QStringLiteral("Видеозвонок")));
            video->setObjectName(QStringLiteral("call-target-video"));
            connect(video, &QToolButton::clicked, this, [this, i] { select(i, QStringLiteral("video")); });
            row->addWidget(audio, 0, Qt::AlignVCenter);
            // The negative space brings the two buttons closer together than the row's spacing of
            // 14.
            row->addSpacing(-6);
            row->addWidget(video, 0, Qt::AlignVCenter);
            // The same insets as those handed to the card above, so both kinds of row line up.
            line->setContentsMargins(20, 8, 20, 8);
            entry = line;
        }
        // rowOf finds a row by this name, so the prefix must be the same in both places.
        entry->setObjectName(QStringLiteral("call-target-") + target.userId);
        rows->addWidget(entry);
        // Dividers go between rows, with none after the last.
        if (i + 1 < int(m_targets.size()))
            rows->addWidget(new TargetDivider(74));
    }
    QScrollArea *scroll = makePageScrollArea();
    // On the sheet's own surface, not the page's.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The list widget has to be see-through as well, or it would cover the surface that paintEvent
    // draws.
    list->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

QWidget *CallTargetSheet::rowOf(const QString &userId) const
{
    return findChild<QWidget *>(QStringLiteral("call-target-") + userId);
}

// Gives null when the person has no row, and also on a sheet with a fixed call type, whose rows
// carry no button of this name.
QAbstractButton *CallTargetSheet::audioButtonOf(const QString &userId) const
{
    QWidget *row = rowOf(userId);
    return row ? row->findChild<QAbstractButton *>(QStringLiteral("call-target-audio")) : nullptr;
}

QAbstractButton *CallTargetSheet::videoButtonOf(const QString &userId) const
{
    QWidget *row = rowOf(userId);
    return row ? row->findChild<QAbstractButton *>(QStringLiteral("call-target-video")) : nullptr;
}

// Ends the sheet with the choice as text: index 2 and "video" become "2|video". An empty type
// counts as audio.
void CallTargetSheet::select(int index, const QString &type)
{
    closeEnclosingLayer(this, QStringLiteral("%1|%2").arg(index).arg(type.isEmpty() ? QStringLiteral("audio") : type));
}

// Shows the sheet and waits for its answer. Gives nullopt when it is closed without a choice or
// when the answer does not decode to a valid index. The sheet must not be null, since its targets
// are read at once.
QCoro::Task<std::optional<CallSelection>> CallTargetSheet::choose(const QWidget *context, CallTargetSheet *sheet)
{
    // Copied before the wait, because the sheet may no longer exist once it has been closed and
    // the answer arrives.
    const std::vector<CallTarget> targets = sheet->m_targets;
    SheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    // The sheet paints its own rounded surface, so the host must not put a colour behind it. The
    // radius of 28 is the one paintEvent uses.
    options.backgroundColor = QColor(Qt::transparent);
    options.topRadius = 28;
    QCoro::Task<std::optional<QVariant>> showing = showAdaptiveModalSheet(context, sheet, options);
    const std::optional<QVariant> answer = co_await std::move(showing);
    if (!answer)
        co_return std::nullopt;
    const QStringList parts = answer->toString().split(u'|');
    bool ok = false;
    // value returns an empty string for a missing piece, so an answer without a number fails in
    // toInt and ends as no selection.
    const int index = parts.value(0).toInt(&ok);
    if (!ok || index < 0 || index >= int(targets.size()))
        co_return std::nullopt;
    co_return CallSelection{.target = targets[std::size_t(index)], .type = parts.value(1)};
}

void CallTargetSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // At most 72 % of the window's height; the list scrolls past it.
    if (const QWidget *top = window(); top && top != this)
        setMaximumHeight(std::max(200, int(top->height() * 0.72)));
}

void CallTargetSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &c = VelminaColors::of(this);
    const bool dark = c.bgBody.lightness() < 128;
    QPainterPath path;
    // The rectangle reaches 28 below the widget, so its lower rounded corners and bottom border
    // are cut off and only the top corners show. The half-pixel insets place the 1 px outline on
    // whole pixels.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 28);
    path.addRoundedRect(area, 28, 28);
    p.fillPath(path, c.surface);
    QColor border = c.border;
    border.setAlphaF(dark ? 0.30 : 0.18);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
    // The handle.
    QColor handle = c.textSec;
    handle.setAlphaF(0.30);
    p.setPen(Qt::NoPen);
    p.setBrush(handle);
    // Centred across the width, 38 by 4, in the space that the constructor's spacer keeps free.
    p.drawRoundedRect(QRectF((width() - 38) / 2.0, 10, 38, 4), 2, 2);
}

} // namespace velmina
