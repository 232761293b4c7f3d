/*
 * Builds the sheet from which a running broadcast is managed, and the title dialog and join mode
 * chooser it opens. Its rows are a snapshot: rebuild() clears them and addRows() makes new ones
 * from the service's current broadcast, so no row is updated in place. A tap starts a service
 * request in a detached coroutine, which makes the rows anew once the answer is in, provided the
 * sheet still exists, its guard holds and its layer is open. The default guest permissions are the
 * one value kept in the sheet itself, in m_permissions, and their switches stay usable while there
 * is no broadcast.
 */
#include "ui/broadcasts/broadcast_management_sheet.h"
#include "ui/broadcasts/broadcast_screen_sheets.h"
#include "ui/broadcasts/broadcast_start_sheet.h"

#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_sheet_body.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/account_settings_row.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/text_rules.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The largest part of the window's height the sheet may take; rows beyond it scroll.
constexpr double kManageSheetHeightShare = 0.88;

// A code point picks a glyph only together with its font family, so a code from the rounded
// Material set has to go through here and not through hugeIcon().
VelminaIcon manageMaterialGlyph(char32_t codePoint) { return {codePoint, IconFamily::materialRounded}; }
VelminaIcon manageRenameGlyph() { return hugeIcon(0xF3E0); }
VelminaIcon managePauseGlyph() { return hugeIcon(0xF7AD); }
VelminaIcon manageHideVideoGlyph() { return manageMaterialGlyph(0xE04C); }
VelminaIcon manageMuteAllGlyph() { return hugeIcon(0xF7E1); }
VelminaIcon manageRequestsGlyph() { return hugeIcon(0xF2A1); }
VelminaIcon managePopupGlyph() { return hugeIcon(0xF7AA); }
VelminaIcon manageMenuGlyph() { return hugeIcon(0xF7A1); }
VelminaIcon manageRequestsOffGlyph() { return hugeIcon(0xF7AB); }
VelminaIcon manageMicrophoneGlyph() { return hugeIcon(0xF5A0); }
VelminaIcon manageCameraGlyph() { return manageMaterialGlyph(0xE04B); }
VelminaIcon manageScreenGlyph() { return manageMaterialGlyph(0xE0E2); }
VelminaIcon manageCommentsGlyph() { return hugeIcon(0xF7E6); }

SemanticSettingsIcon *manageRowTile(const VelminaIcon &icon, const QString &label)
{
    auto *tile = new SemanticSettingsIcon({.icon = icon, .label = label, .size = 32, .iconSize = 23, .radius = 12});
    return tile;
}

// The style is given as a function of the widget, so font and colour come from the theme found at
// the label and are not fixed here. Wrapping makes the label's height depend on its width, which
// is why the sheet is measured through heightForWidth().
QLabel *manageHeading(const QString &text, double size)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, [size](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withSize(size).withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    return label;
}

QLabel *manageSubtitle(const QString &text)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(w).mutedText());
    });
    return label;
}

// A thin line between the sheet's groups.
class ManageDivider final : public QWidget {
public:
    // The line is painted at 17 / 2 = 8, which leaves 8 pixels free above it and 8 below.
    ManageDivider() { setFixedHeight(17); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor line = VelminaColors::of(this).border;
        line.setAlphaF(std::min(1.0, line.alphaF() * 0.8));
        p.fillRect(QRect(16, height() / 2, width() - 32, 1), line);
    }
};

// Rows that change a broadcast while there is none read as dimmed.
void dimManageRowWhenDisabled(QWidget *row, bool enabled)
{
    // Disabling is what stops the taps; the opacity below only shows it. An enabled row returns
    // without an effect, and none is ever taken off again, which works because each rebuild makes
    // new rows.
    row->setEnabled(enabled);
    if (enabled)
        return;
    // The row owns the effect, first as its parent and then through setGraphicsEffect(), so it
    // goes when the row does.
    auto *effect = new QGraphicsOpacityEffect(row);
    effect->setOpacity(0.45);
    row->setGraphicsEffect(effect);
}

// One mode of the chooser: icon, title and subtitle, and the radio mark.
class ManageJoinModeRow final : public QAbstractButton {
public:
    ManageJoinModeRow(const JoinRequestModeChoice &choice, VelminaIcon icon, bool selected)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The check state only drives the painted mark. The rows share no button group, so a click
        // toggles just its own row; the pick itself travels as the mode captured in the chooser's
        // connection, not through isChecked().
        setCheckable(true);
        setChecked(selected);
        setAccessibleName(choice.title);
        setAccessibleDescription(choice.subtitle);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(20, 10, 20, 10);
        row->setSpacing(14);
        row->addWidget(themedIconLabel(icon, 24, [](const QWidget *w) { return VelminaColors::of(w).textSec; }), 0,
                       Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = plainLabel(choice.title);
        applyTextStyle(title, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyLarge.withSize(15).withWeight(600).withColor(VelminaColors::of(w).textMain);
        });
        texts->addWidget(title);
        texts->addWidget(manageSubtitle(choice.subtitle));
        row->addLayout(texts, 1);
        // With the right margin of 20 this keeps the last 46 pixels free of text. The mark is
        // centred 31 pixels from the right edge with radius 9 and a pen of 2, so it covers the
        // stretch from 41 to 21 pixels off that edge.
        row->addSpacing(26); // the radio mark, painted
        // Clicks on the icon and texts must fall through to the button. The loop has to come after
        // addLayout(): the two labels become children of this row only when their layout is joined
        // to it, and findChildren() would miss them before that.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Short texts cannot shrink the row below 320 by 60; longer ones still make it grow.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo({320, 60}); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &c = VelminaColors::of(this);
        // Hover and keyboard focus share one highlight, the main text colour at 6 percent, so it
        // follows the theme.
        if (underMouse() || hasFocus()) {
            QColor fill = c.textMain;
            fill.setAlphaF(0.06);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 12, 12);
        }
        // The radio mark: a ring, filled at its centre when chosen.
        const QPointF centre(width() - 20 - 11, height() / 2.0);
        const QColor ring = isChecked() ? c.accent : c.mutedText();
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 9, 9);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawEllipse(centre, 5, 5);
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Space is left to the base class, which presses the button itself. Return and Enter
        // become a click here, and the early return leaves the event accepted, so it does not
        // travel on to the parent.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    // paintEvent() reads underMouse(), but a plain widget is not repainted just because the
    // pointer enters or leaves; without these two handlers the highlight would appear or linger
    // until some other repaint.
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

// The chooser's body, closed with the picked mode.
class ManageJoinModeChooser final : public QWidget {
public:
    explicit ManageJoinModeChooser(const QString &current)
    {
        setObjectName(QStringLiteral("broadcast-join-mode-chooser"));
        QVBoxLayout *column = glassSheetBody(this, {.margins = {0, 8, 0, 16}});
        const QList<JoinRequestModeChoice> choices = joinRequestModeChoices();
        // Paired with the choices by position: a mode added to or moved in
        // joinRequestModeChoices() needs its icon added or moved here too, or icons[i] shows the
        // wrong glyph or reads past the end.
        const VelminaIcon icons[] = {managePopupGlyph(), manageMenuGlyph(), manageRequestsOffGlyph()};
        for (int i = 0; i < choices.size(); ++i) {
            const JoinRequestModeChoice &choice = choices[i];
            auto *row = new ManageJoinModeRow(choice, icons[i], choice.mode == current);
            row->setObjectName(QStringLiteral("broadcast-join-mode-") + choice.mode);
            // The mode is captured by value because `choice` refers into a list that ends with
            // this constructor. It becomes the layer's result, which chooseJoinRequestModeSheet()
            // reads back as a QString.
            connect(row, &QAbstractButton::clicked, this, [this, mode = choice.mode] { closeEnclosingLayer(this, mode); });
            column->addWidget(row);
        }
    }
};

// A restricted user: avatar, name and the button that lifts the ban.
QWidget *manageBanRow(AppState &state, PictureSource *pictures, const ChannelBroadcastUser &user, const QString &name,
                      std::function<void()> lift, const QString &userId)
{
    // Made without a parent; adding it to the sheet's column gives it one. The object names use
    // the separate userId, the same id the lift request is sent with, and not user.id.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("broadcast-manage-ban-") + userId);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(20, 6, 12, 6);
    box->setSpacing(12);
    box->addWidget(new BroadcastAvatar(user, state, pictures, 36), 0, Qt::AlignVCenter);
    auto *label = plainLabel(name);
    applyTextStyle(label, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyLarge.withSize(15).withWeight(600).withColor(VelminaColors::of(w).textMain);
    });
    box->addWidget(label, 1);
    // Pressing only starts the request. The row itself leaves with the rebuild that follows the
    // answer, if the user is no longer among the bans.
    auto *button = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Разрешить")), .onPressed = std::move(lift)});
    button->setObjectName(QStringLiteral("broadcast-manage-lift-") + userId);
    box->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The first text of each entry is the word that goes to the service and is compared with the
// broadcast's mode, so it is not translated. The other two are for display and are looked up again
// on each call.
QList<JoinRequestModeChoice> joinRequestModeChoices()
{
    return {
        {QStringLiteral("popup"), l10n::tr(QStringLiteral("С мини-плашкой")),
         l10n::tr(QStringLiteral("Сразу показать новый запрос ведущему"))},
        {QStringLiteral("menu"), l10n::tr(QStringLiteral("Только в меню")),
         l10n::tr(QStringLiteral("Без всплывающей плашки"))},
        {QStringLiteral("off"), l10n::tr(QStringLiteral("Отключить запросы")),
         l10n::tr(QStringLiteral("Зрители не смогут поднимать руку"))},
    };
}

// Any word other than "menu" and "off", the empty one included, reads as the popup mode. The
// chooser is stricter: it marks a row only on an exact match, so an unknown mode leaves all three
// unmarked.
QString joinRequestModeSummary(const QString &mode)
{
    if (mode == u"menu")
        return l10n::tr(QStringLiteral("Только в меню участников"));
    if (mode == u"off")
        return l10n::tr(QStringLiteral("Запросы полностью отключены"));
    return l10n::tr(QStringLiteral("Показывать мини-плашку"));
}

ChannelBroadcastManagementSheet::ChannelBroadcastManagementSheet(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("broadcast-management-sheet"));
    // The defaults start from the broadcast each time the sheet opens; with
    // none, the model's own (microphone only).
    if (const std::optional<ChannelBroadcast> &broadcast = m_state.channelBroadcasts().currentBroadcast())
        m_permissions = broadcast->guestPermissions;
    m_pictures = NetworkPictureSource::forAccount(m_state, this);
    QVBoxLayout *outer = glassSheetBody(this);
    auto *scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("broadcast-management-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, so long texts wrap instead of running out sideways,
    // where no scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    m_body = body;
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(0, 18, 0, 18);
    m_rows->setSpacing(0);
    scroll->setWidget(body);
    keepSheetScrollClear(scroll);
    outer->addWidget(scroll);
    // Comes last because the rows read m_permissions and m_pictures and are placed in m_rows, all
    // set above.
    rebuild();
}

// The height depends on the width, so the hint is worked out for the width the sheet has now, or
// for 400 while it has none, and changes after a resize.
QSize ChannelBroadcastManagementSheet::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

// Gives the height at which all rows fit, cut to maximumHeight(). With side margins of 0 and a bar
// 12 wide, a width of 400 is measured at 388. The bar's width comes off even when no bar shows, so
// the result can be slightly tall. Without a maximum set by the opener the cut has no effect.
int ChannelBroadcastManagementSheet::heightForWidth(int width) const
{
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    // Measured beside the scroll bar: where the content does not fit, the
    // bar takes its width and the texts wrap sooner.
    const int inner = width - margins.left() - margins.right() - m_scroll->verticalScrollBar()->sizeHint().width();
    const int rows = m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : m_body->sizeHint().height();
    return std::min(rows + margins.top() + margins.bottom(), maximumHeight());
}

// A sheet whose layer is closing still exists as a widget, so a QPointer alone cannot tell that
// the user has left it. Outside any layer this is false as well.
bool ChannelBroadcastManagementSheet::isOpen() const
{
    const OverlayLayer *layer = OverlayLayer::enclosing(this);
    return layer && !layer->isClosing();
}

void ChannelBroadcastManagementSheet::rebuild()
{
    // A request that finishes without suspending leads here from inside the tapped row's own
    // handler, so the old rows must not be deleted on the spot.
    clearLayoutLater(m_rows, LayoutClear::markGone);
    addRows(m_state.channelBroadcasts().currentBroadcast());
    ++m_builds;
    // The frame that holds the sheet places it again at its new height.
    if (layout())
        layout()->invalidate();
}

// Adds the rows in screen order. The handlers capture copies such as the title and mode, not
// `broadcast`, which is only read during this call. With no broadcast the rows are still made, and
// each read of it stands behind `live`, so the empty optional is never dereferenced.
void ChannelBroadcastManagementSheet::addRows(const std::optional<ChannelBroadcast> &broadcast)
{
    const bool live = broadcast.has_value();
    // Returns the holder's layout so that a caller can put more under the same heading, as the
    // permissions group does with its subtitle.
    const auto padded = [this](QWidget *widget, int top = 0, int bottom = 0) {
        auto *holder = new QWidget;
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(20, top, 20, bottom);
        box->setSpacing(2);
        box->addWidget(widget);
        m_rows->addWidget(holder);
        return box;
    };
    padded(manageHeading(l10n::tr(QStringLiteral("Управление эфиром")), 18), 0, 10);

    const QString title = live ? broadcast->title : QString();
    // The handler is set even without a broadcast; the row is then disabled below and gets no
    // taps. The title is copied, so the dialog opens with the text this row shows.
    auto *rename = new AccountSettingsRow({.title = l10n::tr(QStringLiteral("Изменить название эфира")),
                                           .description = title,
                                           .icon = manageRenameGlyph(),
                                           .onTap = [this, title] { spawnDetached(this->rename(title)); }});
    rename->setObjectName(QStringLiteral("broadcast-manage-rename"));
    rename->descriptionLabel()->setVisible(!title.isEmpty());
    dimManageRowWhenDisabled(rename, live);
    m_rows->addWidget(rename);

    // A switch sends the word its new position stands for.
    const auto control = [this, live](const char *name, const VelminaIcon &icon, const QString &label, bool on,
                                      const char *onWord, const char *offWord) {
        VelminaSwitch::OnChanged changed;
        // Without a broadcast the handler stays empty, so there is nothing to send even apart from
        // the row being disabled.
        if (live)
            changed = [this, onWord, offWord](bool value) {
                sendThenRebuild(m_state.channelBroadcasts().runtimeControl(QString::fromLatin1(value ? onWord : offWord)));
            };
        auto *tile = new VelminaSwitchListTile(label, live && on, std::move(changed), {}, manageRowTile(icon, label));
        tile->setObjectName(QString::fromLatin1(name));
        dimManageRowWhenDisabled(tile, live);
        m_rows->addWidget(tile);
    };
    // The label names what a tap will do while the switch shows the state: during a pause the
    // switch is on, its label offers to continue, and turning it off sends "resume".
    const bool paused = live && broadcast->paused;
    control("broadcast-manage-pause", managePauseGlyph(),
            paused ? l10n::tr(QStringLiteral("Продолжить эфир")) : l10n::tr(QStringLiteral("Приостановить эфир")), paused,
            "pause", "resume");
    control("broadcast-manage-hide-video", manageHideVideoGlyph(), l10n::tr(QStringLiteral("Скрыть всё видео")), live && broadcast->videoHidden,
            "hide_video", "show_video");
    control("broadcast-manage-mute-all", manageMuteAllGlyph(), l10n::tr(QStringLiteral("Заглушить весь звук")), live && broadcast->audioMuted,
            "mute_all", "unmute_all");

    const QString mode = live ? broadcast->joinRequestMode : QString();
    auto *requests = new AccountSettingsRow({.title = l10n::tr(QStringLiteral("Запросы на участие")),
                                             .description = live ? joinRequestModeSummary(mode) : QString(),
                                             .icon = manageRequestsGlyph(),
                                             .onTap = [this, mode] { spawnDetached(chooseJoinRequestMode(mode)); }});
    requests->setObjectName(QStringLiteral("broadcast-manage-join-requests"));
    requests->descriptionLabel()->setVisible(live);
    dimManageRowWhenDisabled(requests, live);
    m_rows->addWidget(requests);

    m_rows->addWidget(new ManageDivider);
    QVBoxLayout *defaults = padded(manageHeading(l10n::tr(QStringLiteral("Разрешения по умолчанию")), 16), 4, 4);
    defaults->addWidget(manageSubtitle(l10n::tr(QStringLiteral("Применяются к новым приглашённым спикерам"))));
    // `with` turns a switch's new position into the complete set of permissions to send. Unlike
    // the rows above, these are neither dimmed nor left without a handler when there is no
    // broadcast.
    const auto permission = [this](const char *name, const VelminaIcon &icon, const QString &label, bool on,
                                   std::function<ChannelBroadcastMediaPermissions(bool)> with) {
        auto *tile = new VelminaSwitchListTile(
            label, on, [this, with = std::move(with)](bool value) { sendPermissions(with(value)); }, {},
            manageRowTile(icon, label));
        tile->setObjectName(QString::fromLatin1(name));
        m_rows->addWidget(tile);
    };
    // Each switch changes one field of this copy, and the position of the argument to copyWith()
    // picks the field: microphone, camera, screen. With only the microphone on, turning the camera
    // on sends microphone and camera on, screen off. The rebuild after a success makes new
    // handlers around the new set.
    const ChannelBroadcastMediaPermissions held = m_permissions;
    permission("broadcast-manage-permission-microphone", manageMicrophoneGlyph(), l10n::tr(QStringLiteral("Микрофон")), held.microphone,
               [held](bool v) { return held.copyWith(v); });
    permission("broadcast-manage-permission-camera", manageCameraGlyph(), l10n::tr(QStringLiteral("Камера")), held.camera,
               [held](bool v) { return held.copyWith(std::nullopt, v); });
    permission("broadcast-manage-permission-screen", manageScreenGlyph(), l10n::tr(QStringLiteral("Демонстрация экрана")), held.screen,
               [held](bool v) { return held.copyWith(std::nullopt, std::nullopt, v); });

    m_rows->addWidget(new ManageDivider);
    // Built apart from control() because it goes through setCommentsEnabled() with a bool instead
    // of a word, and carries a subtitle. The handler is again left empty without a broadcast.
    VelminaSwitch::OnChanged commentsChanged;
    if (live)
        commentsChanged = [this](bool value) { sendThenRebuild(m_state.channelBroadcasts().setCommentsEnabled(value)); };
    auto *comments = new VelminaSwitchListTile(l10n::tr(QStringLiteral("Разрешить комментарии")),
                                               live && broadcast->commentsEnabled, std::move(commentsChanged),
                                               l10n::tr(QStringLiteral("Зрители смогут писать поверх эфира")),
                                               manageRowTile(manageCommentsGlyph(), l10n::tr(QStringLiteral("Разрешить комментарии"))));
    comments->setObjectName(QStringLiteral("broadcast-manage-comments"));
    dimManageRowWhenDisabled(comments, live);
    m_rows->addWidget(comments);

    m_rows->addWidget(new ManageDivider);
    padded(manageHeading(l10n::tr(QStringLiteral("Ограниченные пользователи")), 16), 4, 6);
    // No broadcast gives an empty list, so the sheet then shows the same note as a broadcast
    // without bans.
    const std::vector<ChannelBroadcastCommentBan> bans = live ? broadcast->commentBans
                                                              : std::vector<ChannelBroadcastCommentBan>{};
    if (bans.empty()) {
        auto *empty = manageSubtitle(l10n::tr(QStringLiteral("Список пуст")));
        empty->setObjectName(QStringLiteral("broadcast-manage-bans-empty"));
        padded(empty, 4, 4);
    }
    for (const ChannelBroadcastCommentBan &ban : bans) {
        // A ban may carry a user without an id; the ban's own userId then serves for the name
        // lookup.
        const QString name = m_state.chats().userDisplayName(ban.user.id.isEmpty() ? ban.userId : ban.user.id,
                                                             ban.user.name);
        const QString userId = ban.userId;
        // The same gap is filled in a copy, so the avatar is also built for a user with an id.
        ChannelBroadcastUser user = ban.user;
        if (user.id.isEmpty())
            user.id = ban.userId;
        // The false asks for the restriction to be lifted. The id is captured by value, since
        // `ban` refers into a list local to this call.
        m_rows->addWidget(manageBanRow(m_state, m_pictures, user, name, [this, userId] {
            sendThenRebuild(m_state.channelBroadcasts().moderateComments(userId, false));
        }, userId));
    }
    // Takes up spare height, so the rows stay together at the top when the sheet is taller than
    // they are.
    m_rows->addStretch(1);
}

// The request is created by the caller, and a QCoro task starts running at once, so this only
// waits for its answer: an error text, or none on success.
void ChannelBroadcastManagementSheet::sendThenRebuild(QCoro::Task<std::optional<QString>> request)
{
    // The lambda captures nothing and gets all it needs as parameters. Parameters are moved into
    // the coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    spawnDetached([](QPointer<ChannelBroadcastManagementSheet> self, WaitGuard guard,
                     QCoro::Task<std::optional<QString>> sending) -> QCoro::Task<> {
        const std::optional<QString> error = co_await std::move(sending);
        // The pointer has to be tested first, since isOpen() is called through it. A sheet that
        // went away or is closing shows no message and is not rebuilt.
        if (!self || !guard.holds() || !self->isOpen())
            co_return;
        // A failure does not end the work here: after the message the rows are made again too, so
        // they show what the service holds now.
        if (error)
            self->showFailure(*error);
        self->rebuild();
    }(QPointer(this), WaitGuard(m_state), std::move(request)));
}

// Has its own path beside sendThenRebuild() because a success must also be recorded in the sheet,
// and a failure must leave both m_permissions and the rows as they were.
void ChannelBroadcastManagementSheet::sendPermissions(ChannelBroadcastMediaPermissions next)
{
    spawnDetached([](QPointer<ChannelBroadcastManagementSheet> self, WaitGuard guard,
                     ChannelBroadcastMediaPermissions next, QCoro::Task<std::optional<QString>> sending) -> QCoro::Task<> {
        const std::optional<QString> error = co_await std::move(sending);
        if (!self || !guard.holds() || !self->isOpen())
            co_return;
        if (error) {
            // The switch keeps the position it had: nothing is rebuilt.
            self->showFailure(*error);
            co_return;
        }
        // Has to be set before the rebuild, because addRows() takes the switches' positions from
        // m_permissions and not from the broadcast.
        self->m_permissions = next;
        self->rebuild();
    }(QPointer(this), WaitGuard(m_state), next, m_state.channelBroadcasts().setGuestPermissions(next)));
}

// The host is looked up at the moment of the failure; with none around the sheet, the text is
// dropped.
void ChannelBroadcastManagementSheet::showFailure(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Asks for a title and sends it. The sheet can be destroyed while the dialog is open, so `self` is
// taken before the wait and tested after it, ahead of any use of a member. A dismissed dialog
// gives no title and a blank one comes back empty; neither sends anything.
QCoro::Task<> ChannelBroadcastManagementSheet::rename(QString current)
{
    QPointer<ChannelBroadcastManagementSheet> self(this);
    const WaitGuard guard(m_state);
    auto asking = askBroadcastTitle(this, std::move(current));
    const std::optional<QString> title = co_await std::move(asking);
    if (!self || !guard.holds() || !title || title->isEmpty())
        co_return;
    sendThenRebuild(m_state.channelBroadcasts().runtimeControl(QStringLiteral("rename"), *title));
}

// Follows the same steps as rename(), and also drops a pick that arrives once the sheet's layer is
// closing. Picking the mode already in force is sent like any other.
QCoro::Task<> ChannelBroadcastManagementSheet::chooseJoinRequestMode(QString current)
{
    QPointer<ChannelBroadcastManagementSheet> self(this);
    const WaitGuard guard(m_state);
    auto choosing = chooseJoinRequestModeSheet(this, std::move(current));
    const std::optional<QString> mode = co_await std::move(choosing);
    if (!self || !guard.holds() || !mode || !self->isOpen())
        co_return;
    sendThenRebuild(m_state.channelBroadcasts().setJoinRequestMode(*mode));
}

QCoro::Task<> showChannelBroadcastManagementSheet(const QWidget *context, AppState &state)
{
    // The limit is set before the sheet is shown, since heightForWidth() reads it while the sheet
    // is measured. A window 755 high gives 664.4, cut to 664. Without a context there is no limit.
    auto *sheet = new ChannelBroadcastManagementSheet(state);
    if (context && context->window())
        sheet->setMaximumHeight(static_cast<int>(kManageSheetHeightShare * context->window()->height()));
    auto showing = showAdaptiveModalSheet(context, sheet,
                                          {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true,
                                           .useSafeArea = true});
    (void)co_await std::move(showing);
}

// Gives the trimmed text after saving, which may be empty, and none after cancelling or
// dismissing; the caller decides what an empty title means.
QCoro::Task<std::optional<QString>> askBroadcastTitle(const QWidget *context, QString current)
{
    // The limit counts graphemes, so a letter with a combining accent, or an emoji joined from
    // several code points, uses up one place.
    auto *field = new VelminaDialogTextField(
        {.maxLength = kBroadcastTitleLimit, .lengthInGraphemes = true, .autofocus = true});
    field->setObjectName(QStringLiteral("broadcast-rename-field"));
    field->setPlainText(current);
    // setPlainText() leaves the cursor at the start; moving it lets the user type on after the
    // current title.
    field->moveCursor(QTextCursor::End);
    // Each action closes the layer that holds the field.
    auto *cancel = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [field] { closeEnclosingLayer(field); }});
    cancel->setObjectName(QStringLiteral("broadcast-rename-cancel"));
    // The text is read when the button is pressed, not when the dialog is built. The bare pointer
    // to the field holds because field and buttons belong to the same dialog.
    auto *save = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Сохранить")),
         .onPressed = [field] { closeEnclosingLayer(field, trimText(field->text())); },
         .emphasized = true});
    save->setObjectName(QStringLiteral("broadcast-rename-save"));
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Название эфира")), .content = field, .actions = {cancel, save}});
    dialog->setObjectName(QStringLiteral("broadcast-rename-dialog"));
    auto showing = showVelminaDialog(context, dialog);
    const std::optional<QVariant> value = co_await std::move(showing);
    // Cancelling closes the layer without a value. The type is tested because toString() would
    // also turn other kinds of value, such as a number, into text.
    if (!value || value->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value->toString();
}

// Gives the picked mode's word, or none when the chooser was dismissed. `current` only decides
// which row is marked, so picking that row returns its word as well.
QCoro::Task<std::optional<QString>> chooseJoinRequestModeSheet(const QWidget *context, QString current)
{
    auto *chooser = new ManageJoinModeChooser(current);
    auto showing = showAdaptiveModalSheet(context, chooser,
                                          {.backgroundColor = QColor(Qt::transparent), .showDragHandle = true,
                                           .useSafeArea = true});
    const std::optional<QVariant> value = co_await std::move(showing);
    if (!value || value->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value->toString();
}

} // namespace velmina
