/*
 * Lists the viewers who can be asked on stage and carries out the menu choice made on one of them.
 * openBroadcastInviteSheet takes a snapshot of the candidates from the broadcast service and shows
 * the sheet; the constructor builds one row with a menu for each, and a menu choice runs act,
 * which sends the request and waits for the answer. The rows are not rebuilt while the sheet is
 * open, so act checks the broadcast before it sends and the sheet again after the wait.
 */
#include "ui/broadcasts/broadcast_invite_sheet.h"

#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/broadcasts/broadcast_screen_sheets.h"
#include "ui/broadcasts/broadcast_glyphs.h"
#include "ui/glass/glass_sheet_body.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QSet>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

constexpr int kInviteRowHeight = 66;
// Everything in the sheet's height that is not rows; with no candidates it is the whole height and
// holds the empty text as well.
constexpr int kInviteHeadRoom = 130;
constexpr int kInviteMostHeight = 520;

// The sheet still shows: it exists and its layer has not begun to close.
bool inviteSheetStillOpen(const QPointer<BroadcastInviteSheet> &sheet)
{
    if (!sheet)
        return false;
    const OverlayLayer *layer = OverlayLayer::enclosing(sheet);
    // A sheet outside any layer counts as open. Inside one the flag is needed as well as the
    // pointer, because the widget can still exist while its layer is closing.
    return !layer || !layer->isClosing();
}

// The caller builds the menu, and the layout makes it a child of the row. handRaised is fixed at
// this moment: a hand raised later changes neither the text nor its colour.
QWidget *candidateRow(AppState &state, const ChannelBroadcastUser &user, bool handRaised, PictureSource *pictures,
                      VelminaPopupMenuButton *menu)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("broadcast-invite-row-") + user.id);
    // The sheet's height is computed from this same constant, so a row of another height would no
    // longer fit the sum.
    row->setFixedHeight(kInviteRowHeight);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(20, 8, 8, 8);
    line->setSpacing(14);
    line->addWidget(new BroadcastAvatar(user, state, pictures, 40), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = plainLabel(state.chats().userDisplayName(user.id, user.name));
    name->setObjectName(QStringLiteral("broadcast-invite-name"));
    applyTextStyle(name, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyLarge.withWeight(600).withColor(VelminaColors::of(w).textMain);
    });
    auto *status = plainLabel(handRaised ? l10n::tr(QStringLiteral("✋ Хочет выступить"))
                                         : l10n::tr(QStringLiteral("Смотрит трансляцию")));
    status->setObjectName(QStringLiteral("broadcast-invite-status"));
    applyTextStyle(status, [handRaised](const QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        return themeOf(w).textTheme.bodySmall.withColor(handRaised ? colors.accent : colors.textSec);
    });
    texts->addStretch(1);
    texts->addWidget(name);
    texts->addWidget(status);
    texts->addStretch(1);
    line->addLayout(texts, 1);
    line->addWidget(menu, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// Keeps the order of viewerUsers and drops empty ids, the user's own id and those who are on stage
// or already invited. A speaker with any other status can be invited again. Viewers A, B and C,
// with A the user and B invited, leave only C; without a current broadcast the stage excludes
// nobody.
std::vector<ChannelBroadcastUser> broadcastInviteCandidates(const ChannelBroadcastService &service,
                                                            const QString &ownUserId)
{
    QSet<QString> onStage;
    if (const std::optional<ChannelBroadcast> &current = service.currentBroadcast())
        for (const ChannelBroadcastSpeaker &speaker : current->speakers)
            if (speaker.status == u"active" || speaker.status == u"backstage" || speaker.status == u"invited")
                onStage.insert(speaker.userId);
    std::vector<ChannelBroadcastUser> out;
    for (const ChannelBroadcastUser &user : service.viewerUsers())
        if (!user.id.isEmpty() && user.id != ownUserId && !onStage.contains(user.id))
            out.push_back(user);
    return out;
}

int broadcastInviteSheetHeight(int candidates)
{
    // No candidates give 130, three give 3 * 66 + 130 = 328, five give 460. Six would need 526 and
    // are cut to 520, so from there on the list has to scroll.
    return std::min(kInviteRowHeight * std::max(0, candidates) + kInviteHeadRoom, kInviteMostHeight);
}

BroadcastInviteSheet::BroadcastInviteSheet(AppState &state, std::vector<ChannelBroadcastUser> candidates,
                                           QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_candidates(std::move(candidates))
{
    setObjectName(QStringLiteral("broadcast-invite-sheet"));
    setFixedHeight(broadcastInviteSheetHeight(static_cast<int>(m_candidates.size())));
    // Remembered so that act can tell this broadcast from one that starts while the sheet is open.
    if (const std::optional<ChannelBroadcast> &current = state.channelBroadcasts().currentBroadcast())
        m_broadcastId = current->id;
    // One source serves all the rows and is destroyed with the sheet. Its callback holds a plain
    // pointer to the state, which must outlive it.
    m_pictures = new NetworkPictureSource(state.mediaImages(), state.paths(),
                                          [s = &state] { return s->mediaUrlContext(); }, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(0);
    auto *title = plainLabel(l10n::tr(QStringLiteral("Пригласить на сцену")));
    title->setObjectName(QStringLiteral("broadcast-invite-title"));
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    title->setContentsMargins(20, 0, 20, 0);
    auto *subtitle = plainLabel(l10n::tr(QStringLiteral("До 5 активных участников трансляции")));
    applyTextStyle(subtitle, [](const QWidget *w) {
        return themeOf(w).textTheme.bodySmall.withColor(VelminaColors::of(w).textSec);
    });
    subtitle->setContentsMargins(20, 2, 20, 10);
    column->addWidget(title);
    column->addWidget(subtitle);
    if (m_candidates.empty()) {
        auto *empty = centredLabel(l10n::tr(QStringLiteral("Сейчас нет доступных зрителей")),
                                   [](const QWidget *w) {
                                       return themeOf(w).textTheme.bodyMedium.withColor(VelminaColors::of(w).textSec);
                                   },
                                   Qt::AlignCenter);
        empty->setObjectName(QStringLiteral("broadcast-invite-empty"));
        column->addWidget(empty, 1);
        // No list and no menus exist in this case, so menuOf returns null for every id.
        return;
    }
    QVBoxLayout *rows = nullptr;
    QScrollArea *scroll = sheetScrollList(rows, this);
    scroll->setObjectName(QStringLiteral("broadcast-invite-list"));
    // Read once, while the rows are built.
    const QSet<QString> &hands = state.channelBroadcasts().raisedHands();
    for (const ChannelBroadcastUser &user : m_candidates) {
        const QString id = user.id;
        auto *menu = new VelminaPopupMenuButton(
            [] {
                // The first string of each entry is what act receives and compares, so the two
                // places must change together; a value act does not know does nothing.
                return QList<GlassMenuEntry>{
                    {QStringLiteral("invite"), l10n::tr(QStringLiteral("Пригласить на сцену"))},
                    {QStringLiteral("kick"), l10n::tr(QStringLiteral("Кикнуть из трансляции"))},
                    {QStringLiteral("block"), l10n::tr(QStringLiteral("Заблокировать на 15 минут"))},
                };
            },
            [this, id](const QVariant &value) { spawnDetached(act(id, value.toString())); });
        menu->setObjectName(QStringLiteral("broadcast-invite-menu"));
        // All the menus share one object name; this property is what menuOf tells them apart by.
        menu->setProperty("userId", id);
        menu->setToolTip(l10n::tr(QStringLiteral("Действия с участником")));
        menu->setFixedSize(44, 44);
        // The icon is a bitmap in a theme colour at the widget's pixel ratio, so it is drawn in
        // this callback, where both can be read from the widget.
        whenThemed(menu, [menu](QWidget *w) {
            menu->setIcon(QIcon(VelminaIcons::pixmap(broadcast_glyphs::more(), 22, VelminaColors::of(w).textSec,
                                                     w->devicePixelRatioF())));
        });
        menu->setIconSize(QSize(22, 22));
        rows->addWidget(candidateRow(state, user, hands.contains(id), m_pictures, menu));
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    rows->addStretch(1);
    column->addWidget(scroll, 1);
}

BroadcastInviteSheet::~BroadcastInviteSheet() { *m_alive = false; }

// Uses the constructor's formula, so the hint and the fixed height agree.
QSize BroadcastInviteSheet::sizeHint() const
{
    return {QWidget::sizeHint().width(), broadcastInviteSheetHeight(static_cast<int>(m_candidates.size()))};
}

VelminaPopupMenuButton *BroadcastInviteSheet::menuOf(const QString &userId) const
{
    for (VelminaPopupMenuButton *menu : findChildren<VelminaPopupMenuButton *>(QStringLiteral("broadcast-invite-menu")))
        if (menu->property("userId").toString() == userId)
            return menu;
    return nullptr;
}

// Takes both strings by value: the coroutine needs its own copies, as the menu callback's
// temporaries are gone once it suspends.
QCoro::Task<> BroadcastInviteSheet::act(QString userId, QString action)
{
    ChannelBroadcastService &service = m_state.channelBroadcasts();
    // A choice made in a sheet of an older broadcast, or of another account,
    // goes nowhere.
    const std::optional<ChannelBroadcast> &current = service.currentBroadcast();
    if (!current || current->id != m_broadcastId || !current->isLive())
        co_return;
    // The sheet can be destroyed during the wait. The pointer and the guard are therefore made
    // before it, and after it the code goes through them instead of touching members.
    QPointer<BroadcastInviteSheet> self(this);
    const WaitGuard guard(m_state);
    std::optional<QString> error;
    if (action == u"invite") {
        auto inviting = service.inviteToStage(userId);
        error = co_await std::move(inviting);
    } else if (action == u"kick") {
        auto kicking = service.moderateUser(userId, QStringLiteral("kick"));
        error = co_await std::move(kicking);
    } else if (action == u"block") {
        // 900 seconds are the 15 minutes the menu entry names.
        auto blocking = service.moderateUser(userId, QStringLiteral("block"), 900);
        error = co_await std::move(blocking);
    } else {
        co_return;
    }
    // An answer that comes too late is dropped whole, its error included, so no message appears
    // for a sheet the user has left.
    if (!inviteSheetStillOpen(self) || !guard.holds())
        co_return;
    if (error) {
        if (OverlayHost *host = OverlayHost::of(self))
            host->showSnack(*error);
        // After an error the sheet stays open, and the user can choose again.
        co_return;
    }
    // A kick or a block leaves the list as it was when the sheet opened.
    if (action == u"invite")
        closeEnclosingLayer(self, action);
}

QCoro::Task<> openBroadcastInviteSheet(QWidget *host, AppState &state)
{
    if (!host)
        co_return;
    // Falls back to the bare id when no user object is loaded, so that the user is still left out
    // of the list.
    const QString ownId = state.currentUser() ? state.currentUser()->id : state.currentUserId();
    auto *sheet = new BroadcastInviteSheet(state, broadcastInviteCandidates(state.channelBroadcasts(), ownId));
    SheetOptions look{.showDragHandle = true, .useSafeArea = true};
    look.backgroundColor = VelminaColors::of(host).surface;
    look.isScrollControlled = true;
    auto showing = showAdaptiveModalSheet(host, sheet, look);
    // Finishes when the sheet's showing does. The result is ignored, because act has already done
    // the work.
    co_await std::move(showing);
}

} // namespace velmina
