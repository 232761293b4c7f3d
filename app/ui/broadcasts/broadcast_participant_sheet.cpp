/*
 * Builds the modal sheet for one stage participant, sends what is picked in it, and draws the chip
 * of a speaker. Two paths lead to the service. A media switch sends its request while the sheet
 * stays open, and moves only when the answer comes. Any other choice closes the sheet with a word,
 * which openStageParticipantSheet receives as the layer's result and passes to
 * applyStageParticipantChoice. Both paths check after each wait that their widgets and the
 * broadcast still count before going on.
 */
#include "ui/broadcasts/broadcast_participant_sheet.h"

#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/broadcasts/broadcast_glyphs.h"
#include "ui/glass/glass_sheet_body.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {

namespace {

namespace g = broadcast_glyphs;

// The line is created without a parent and gets one when the caller adds it to the column. Its
// colour is set in the whenThemed callback from the widget's own theme, not once at construction.
QFrame *sheetDivider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    whenThemed(line, [](QWidget *w) {
        QPalette palette = w->palette();
        QColor colour = VelminaColors::of(w).border;
        palette.setColor(QPalette::Window, colour);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    });
    return line;
}

ChannelBroadcastMediaPermissions withPermission(const ChannelBroadcastMediaPermissions &set, const QString &field,
                                                bool value)
{
    // Yields the value for the field that was switched and nothing for the two others, so one call
    // changes one permission. For "camera" and true, copyWith gets (none, true, none).
    const auto only = [&](const char *name) { return field == QLatin1String(name) ? std::optional<bool>(value) : std::nullopt; };
    return set.copyWith(only("microphone"), only("camera"), only("screen"));
}

// Any name other than "microphone" or "camera" reads the screen permission, so callers must pass
// one of the three known names.
bool permissionOf(const ChannelBroadcastMediaPermissions &set, const QString &field)
{
    return field == u"microphone" ? set.microphone : field == u"camera" ? set.camera : set.screen;
}

} // namespace

QString broadcastRoleLabel(const QString &role)
{
    if (role == u"cohost")
        return l10n::tr(QStringLiteral("Соведущий"));
    if (role == u"moderator")
        return l10n::tr(QStringLiteral("Модератор"));
    return l10n::tr(QStringLiteral("Спикер"));
}

// The strings are taken by value because the coroutine outlives the caller's expression; the
// service is a reference and has to live until the answer. Returns the service's refusal text, or
// none when the request was taken.
QCoro::Task<std::optional<QString>> applyStageParticipantChoice(ChannelBroadcastService &service, QString userId,
                                                                QString word)
{
    // "role:" is five characters long, so mid(5) leaves the bare role: "role:cohost" sends
    // "cohost". A new prefix length needs a new offset.
    if (word.startsWith(u"role:")) {
        auto setting = service.setRole(userId, word.mid(5));
        co_return co_await std::move(setting);
    }
    if (word == u"bring_live" || word == u"send_backstage") {
        auto moving = service.stageAction(userId, word);
        co_return co_await std::move(moving);
    }
    // Whatever is left is sent unchanged as a moderation word. Only "block" carries a duration,
    // 900 seconds, which must agree with the 15 minutes named in the sheet's row.
    auto moderating = service.moderateUser(userId, word, word == u"block" ? std::optional<int>(900) : std::nullopt);
    co_return co_await std::move(moderating);
}

// ---- the sheet

BroadcastParticipantSheet::BroadcastParticipantSheet(AppState &state, ChannelBroadcastSpeaker speaker,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_speaker(std::move(speaker))
    , m_permissions(m_speaker.permissions)
    , m_wanted(m_permissions)
{
    // The initialisers read m_speaker rather than the moved-from argument, and each reads the one
    // before it. That relies on the header declaring m_speaker, m_permissions and m_wanted in this
    // order.
    setObjectName(QStringLiteral("broadcast-participant-sheet"));
    // Ties the sheet to the broadcast that is current at opening. switchPermission compares
    // against this id, so a switch pressed after another broadcast has taken over sends nothing.
    if (const std::optional<ChannelBroadcast> &current = state.channelBroadcasts().currentBroadcast())
        m_broadcastId = current->id;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent: setWidget below hands it to the scroll area, which then owns it
    // and the rows in its layout.
    m_body = new QWidget;
    m_body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 12);
    m_column->setSpacing(0);
    scroll->setWidget(m_body);
    keepSheetScrollClear(scroll);
    outer->addWidget(scroll);

    // 1. who
    auto *name = new BroadcastSheetRow({.title = state.chats().userDisplayName(m_speaker.user.id, m_speaker.user.name),
                                        .subtitle = l10n::tr(QStringLiteral("Разрешения участника сцены")),
                                        .boldTitle = true});
    name->setObjectName(QStringLiteral("broadcast-participant-name"));
    // The name row is the same kind of button as the others but acts as a heading, so it is kept
    // out of the focus chain and lets the mouse through.
    name->setFocusPolicy(Qt::NoFocus);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_column->addWidget(name);

    // 2. what they may send
    const struct {
        QString field;
        QString title;
    } switches[] = {{QStringLiteral("microphone"), l10n::tr(QStringLiteral("Микрофон"))},
                    {QStringLiteral("camera"), l10n::tr(QStringLiteral("Камера"))},
                    {QStringLiteral("screen"), l10n::tr(QStringLiteral("Демонстрация экрана"))}};
    for (const auto &entry : switches) {
        const QString field = entry.field;
        auto *tile = new VelminaSwitchListTile(entry.title, permissionOf(m_permissions, field), [this, field](bool value) {
            // The press only starts the request. The field is captured by value because the array
            // of entries is gone once the constructor returns.
            spawnDetached(switchPermission(field, value));
        });
        tile->setObjectName(QStringLiteral("broadcast-participant-") + field);
        m_column->addWidget(tile);
    }
    m_column->addWidget(sheetDivider());

    // 3. the role
    const QString role = m_speaker.role.isEmpty() ? QStringLiteral("speaker") : m_speaker.role;
    auto *roleHead = new BroadcastSheetRow({.title = l10n::tr(QStringLiteral("Назначить роль")),
                                            .subtitle = broadcastRoleLabel(role),
                                            .icon = g::role(),
                                            .accentIcon = true});
    roleHead->setObjectName(QStringLiteral("broadcast-participant-role"));
    m_column->addWidget(roleHead);
    for (const QString &choice : {QStringLiteral("cohost"), QStringLiteral("moderator"), QStringLiteral("speaker")}) {
        // A role outside the three offered marks the speaker row, matching the label shown above:
        // "guest" would read as "Спикер" and check that row. So exactly one row is checked for
        // every role.
        const bool current = choice == role || (choice == u"speaker" && role != u"cohost" && role != u"moderator");
        // The checked row closes the sheet like the others, so picking the current role still
        // sends a setRole request.
        addClosingRow({.title = broadcastRoleLabel(choice),
                       .mark = current ? BroadcastSheetRow::Mark::checked : BroadcastSheetRow::Mark::unchecked,
                       .indent = 38},
                      QStringLiteral("role:") + choice);
    }
    m_column->addWidget(sheetDivider());

    // 4. the stage and moderation
    if (m_speaker.status == u"backstage")
        addClosingRow({.title = l10n::tr(QStringLiteral("В эфир")),
                       .subtitle = l10n::tr(QStringLiteral("Сделать участника видимым и слышимым")),
                       .icon = g::bringLive(),
                       .accentIcon = true},
                      QStringLiteral("bring_live"));
    // The status is compared with two words only; a participant who is neither "backstage" nor
    // "active" gets no stage row at all.
    if (m_speaker.status == u"active")
        addClosingRow({.title = l10n::tr(QStringLiteral("За кулисы")),
                       .subtitle = l10n::tr(QStringLiteral("Оставить подключённым без публикации")),
                       .icon = g::sendBackstage(),
                       .accentIcon = true},
                      QStringLiteral("send_backstage"));
    // Just one of the two microphone rows exists, chosen by the state at opening, so rowOf finds
    // either "unmute" or "mute" and returns null for the other.
    if (m_speaker.muted)
        addClosingRow({.title = l10n::tr(QStringLiteral("Разрешить микрофон")), .icon = g::microphone()},
                      QStringLiteral("unmute"));
    else
        addClosingRow({.title = l10n::tr(QStringLiteral("Выключить микрофон")), .icon = g::microphoneOff()},
                      QStringLiteral("mute"));
    addClosingRow({.title = l10n::tr(QStringLiteral("Убрать со сцены")), .icon = g::removeFromStage()},
                  QStringLiteral("remove"));
    addClosingRow({.title = l10n::tr(QStringLiteral("Кикнуть из трансляции")), .icon = g::kick(), .dangerIcon = true},
                  QStringLiteral("kick"));
    addClosingRow(
        {.title = l10n::tr(QStringLiteral("Заблокировать на 15 минут")), .icon = g::timedBlock(), .dangerIcon = true},
        QStringLiteral("block"));
}

// Requests under way hold their own copy of this flag, so they can still read it after the sheet
// is gone and stop before touching a member.
BroadcastParticipantSheet::~BroadcastParticipantSheet() { *m_alive = false; }

// The word serves twice: as the result the layer closes with, and as a property by which rowOf
// tells these rows apart, since they all share one object name.
void BroadcastParticipantSheet::addClosingRow(BroadcastSheetRow::Params params, const QString &word)
{
    auto *row = new BroadcastSheetRow(std::move(params));
    row->setObjectName(QStringLiteral("broadcast-participant-row"));
    row->setProperty("word", word);
    connect(row, &QAbstractButton::clicked, this, [this, word] { closeEnclosingLayer(this, word); });
    m_column->addWidget(row);
}

VelminaSwitchListTile *BroadcastParticipantSheet::switchOf(const QString &field) const
{
    return findChild<VelminaSwitchListTile *>(QStringLiteral("broadcast-participant-") + field);
}

BroadcastSheetRow *BroadcastParticipantSheet::rowOf(const QString &word) const
{
    for (BroadcastSheetRow *row : findChildren<BroadcastSheetRow *>(QStringLiteral("broadcast-participant-row")))
        if (row->property("word").toString() == word)
            return row;
    return nullptr;
}

// Measures the content rather than the scroll area, so the sheet asks for the full height of its
// rows. Without a width-dependent layout the body's own hint is used.
int BroadcastParticipantSheet::heightForWidth(int width) const
{
    const QLayout *layout = m_body->layout();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : m_body->sizeHint().height();
}

// The height is taken at a fixed width of 400; a layer that gives another width gets the exact
// figure from heightForWidth.
QSize BroadcastParticipantSheet::sizeHint() const { return {m_body->sizeHint().width(), heightForWidth(400)}; }

// Sends the complete set of three permissions, not just the change. Several calls may be waiting
// at once, and their answers may come in any order; m_wanted, m_sent and m_applied keep them
// consistent.
QCoro::Task<> BroadcastParticipantSheet::switchPermission(QString field, bool value)
{
    ChannelBroadcastService &service = m_state.channelBroadcasts();
    const std::optional<ChannelBroadcast> &current = service.currentBroadcast();
    if (!current || current->id != m_broadcastId || !current->isLive())
        co_return;
    // Builds on the newest set sent, not on the one shown. If the camera is switched on while the
    // microphone's request is still waiting, the second request carries both.
    const ChannelBroadcastMediaPermissions wanted = withPermission(m_wanted, field, value);
    m_wanted = wanted;
    const quint64 request = ++m_sent;
    QPointer<BroadcastParticipantSheet> self(this);
    std::shared_ptr<bool> alive = m_alive;
    const WaitGuard guard(m_state);
    auto sending = service.setSpeakerPermissions(m_speaker.userId, wanted);
    const std::optional<QString> error = co_await std::move(sending);
    // The sheet may have been destroyed during the wait, so this check comes before any use of a
    // member and reads only locals of the coroutine.
    if (!*alive || !self || !guard.holds())
        co_return;
    // A sheet that is already closing shows neither the refusal nor the new switch positions.
    if (const OverlayLayer *layer = OverlayLayer::enclosing(self); layer && layer->isClosing())
        co_return;
    if (error) {
        // The newest change refused: the next one builds on what was taken.
        if (request == m_sent)
            m_wanted = m_permissions;
        if (OverlayHost *host = OverlayHost::of(self))
            host->showSnack(*error);
        co_return;
    }
    // An older change answered after a newer one was taken changes nothing.
    if (request < m_applied)
        co_return;
    // With requests 1 and 2 answered in reverse, 2 sets this to 2 and the late answer to 1 is
    // dropped by the check above, since 1 < 2. Numbers start at 1, so the initial 0 blocks
    // nothing.
    m_applied = request;
    m_permissions = wanted;
    // All three switches are set, because the accepted set may also contain an earlier change
    // whose own answer has not arrived.
    for (const QString &name : {QStringLiteral("microphone"), QStringLiteral("camera"), QStringLiteral("screen")})
        if (VelminaSwitchListTile *tile = switchOf(name))
            tile->setValue(permissionOf(m_permissions, name));
}

QCoro::Task<> openStageParticipantSheet(QWidget *host, AppState &state, ChannelBroadcastSpeaker speaker,
                                        BroadcastErrorSink showSnack)
{
    if (!host)
        co_return;
    ChannelBroadcastService &service = state.channelBroadcasts();
    const std::optional<ChannelBroadcast> &current = service.currentBroadcast();
    // The id is copied here because the reference follows the service's state, which may change
    // while the sheet is open.
    const QString broadcastId = current ? current->id : QString();
    // Read before the speaker is moved into the sheet below; the request after closing needs it.
    const QString userId = speaker.userId;
    QPointer<QWidget> screen(host);
    // The condition asks the service for the current broadcast each time it is evaluated. The word
    // is thus sent only if the host still exists and the same broadcast is still live.
    const WaitGuard guard = WaitGuard(state).whileWanted([screen, &service, broadcastId] {
        const std::optional<ChannelBroadcast> &now = service.currentBroadcast();
        return screen && now && now->id == broadcastId && now->isLive();
    });
    auto *sheet = new BroadcastParticipantSheet(state, std::move(speaker));
    auto showing = showAdaptiveModalSheet(host, sheet,
                                          {.isScrollControlled = true, .showDragHandle = true, .useSafeArea = true});
    const std::optional<QVariant> picked = co_await std::move(showing);
    // Nothing picked means the sheet was dismissed, and no request follows.
    if (!picked || !guard.holds())
        co_return;
    auto sending = applyStageParticipantChoice(service, userId, picked->toString());
    const std::optional<QString> error = co_await std::move(sending);
    // Checked again because the host or the broadcast may have gone during this second wait; the
    // sink may also be empty.
    if (error && screen && guard.holds() && showSnack)
        showSnack(*error);
}

// ---- the chip of a speaker on air

BroadcastSpeakerChip::BroadcastSpeakerChip(ChannelBroadcastSpeaker speaker, AppState &state,
                                           std::function<void()> onOpen, QWidget *parent)
    : QAbstractButton(parent)
    , m_speaker(std::move(speaker))
    , m_name(state.chats().userDisplayName(m_speaker.user.id, m_speaker.user.name))
{
    // The name is resolved once, at construction, from the already moved-in speaker. The chip does
    // not follow later changes of the name or the muted state.
    setObjectName(QStringLiteral("broadcast-speaker-chip-") + m_speaker.userId);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(m_name);
    setAccessibleName(m_name);
    setAccessibleDescription(m_speaker.muted ? l10n::tr(QStringLiteral("Микрофон выключен"))
                                             : l10n::tr(QStringLiteral("Микрофон включён")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [onOpen = std::move(onOpen)] {
        if (onOpen)
            onOpen();
    });
}

QSize BroadcastSpeakerChip::sizeHint() const
{
    // The whole name: the stage row scrolls sideways rather than cut it.
    const QFont f = themeOf(this).textTheme.labelLarge.font(textScaleOf(this));
    // Rounded up: a width a fraction short of the text cuts it.
    const int text = static_cast<int>(std::ceil(QFontMetricsF(f).horizontalAdvance(m_name))) + 1;
    // Left margin 14, glyph 20, gap 8 and right margin 14 add 56 to the text. A name 80.3 wide
    // becomes 82, so the chip is 138 wide. paintEvent repeats these numbers, and both must change
    // together.
    return {text + 14 + 20 + 8 + 14, 48};
}

bool BroadcastSpeakerChip::event(QEvent *event)
{
    // Measured before it had a window, the chip took the default theme's
    // text: once it is in the page (and shown there) its own text counts,
    // so that the name is drawn whole.
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange || event->type() == QEvent::Show
        || event->type() == QEvent::ParentChange)
        updateGeometry();
    // The event still goes to the base class in every case; the recalculation above only adds to
    // its handling.
    return QAbstractButton::event(event);
}

void BroadcastSpeakerChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaTheme &theme = themeOf(this);
    const VelminaColors &colors = VelminaColors::of(this);
    // Inset by half a pixel so that the one-pixel outline falls wholly inside the widget instead
    // of being cut at its edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? colors.accent : colors.border, 1));
    p.setBrush(isDown() ? colors.subtle() : theme.components.chip.background);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const VelminaIcon icon = m_speaker.muted ? g::microphoneOff() : g::microphone();
    const QColor ink = m_speaker.muted ? colors.danger() : colors.accent;
    const QPixmap glyph = VelminaIcons::pixmap(icon, 20, ink, devicePixelRatioF());
    p.drawPixmap(QPointF(14, (height() - 20) / 2.0), glyph);
    const QFont f = theme.textTheme.labelLarge.font(textScaleOf(this));
    p.setFont(f);
    p.setPen(colors.textMain);
    // What sizeHint reserved for the text: at a width of 138 this leaves 138 - 42 - 14 = 82.
    // Eliding takes effect only if the chip is made narrower than its hint.
    const QRectF room(14 + 20 + 8, 0, width() - (14 + 20 + 8) - 14, height());
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(m_name, Qt::ElideRight, static_cast<int>(room.width())));
}

} // namespace velmina
