/*
 * Opens the modal sheets in which a participant picks a media source, an audio output or a
 * moderation step, and draws the rows, avatar, glass frame and backstage chip used around them. A
 * picker builds a column of rows, each closing the sheet with a string value, then waits for the
 * sheet and sends the value on. The state can change during that wait, so a guard and a weak
 * pointer to the host are taken before it and checked after it. A refusal comes back as an
 * optional text; an empty optional means that there is nothing to report.
 */
#include "ui/broadcasts/broadcast_screen_sheets.h"

#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/chats/chats_state.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/broadcasts/broadcast_glyphs.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

namespace g = broadcast_glyphs;

constexpr int kSheetRowIcon = 22;

// Danger wins when both flags are set, and a row with neither flag gets the secondary text colour.
QColor rowIconColor(const QWidget *w, bool danger, bool accent)
{
    const VelminaColors &colors = VelminaColors::of(w);
    if (danger)
        return colors.danger();
    if (accent)
        return colors.accent;
    return colors.textSec;
}

// The sheet's column under the drag handle.
QVBoxLayout *sheetColumn(QWidget *sheet, const QString &name)
{
    sheet->setObjectName(name);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    return column;
}

// A row that closes its sheet with the value when pressed.
BroadcastSheetRow *closingRow(QWidget *sheet, QVBoxLayout *column, BroadcastSheetRow::Params params,
                              const QString &value, const QString &name)
{
    auto *row = new BroadcastSheetRow(std::move(params));
    row->setObjectName(name);
    // The sheet is the connection's context, so the link ends with the sheet and the captured
    // pointer is not used after it. The value becomes the sheet's result, which the waiting picker
    // reads back as a string.
    QObject::connect(row, &QAbstractButton::clicked, sheet, [sheet, value] { closeEnclosingLayer(sheet, value); });
    column->addWidget(row);
    return row;
}

// What a choice made in a sheet may still be sent to: the same account,
// the same broadcast, and the screen that asked still there.
WaitGuard choiceGuard(QWidget *host, AppState &state)
{
    // Call this before waiting: the id of the broadcast that is current now is copied into the
    // guard, and that copy is what a later check compares with.
    const std::optional<ChannelBroadcast> &current = state.channelBroadcasts().currentBroadcast();
    return WaitGuard(state).whileWanted([host = QPointer<QWidget>(host), service = &state.channelBroadcasts(),
                                         id = current ? current->id : QString()] {
        // Read afresh at each check, not captured, because the current broadcast may have ended or
        // been replaced meanwhile. With id A copied and B now current, the check fails although B
        // is live.
        const std::optional<ChannelBroadcast> &now = service->currentBroadcast();
        return host && now && now->id == id && now->isLive();
    });
}

// A label kept to one line, its text cut with an ellipsis where the room
// ends; `text()` stays whole.
class OneLineLabel final : public QLabel {
public:
    OneLineLabel(const QString &text, QWidget *parent)
        : QLabel(parent)
    {
        // Left to guess, QLabel would treat text that looks like HTML as markup; a comment is to
        // show as it was typed.
        setTextFormat(Qt::PlainText);
        setText(text);
        // The ignored width keeps a long text from widening the sheet: the label takes what the
        // layout gives and cuts the rest when painting.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // Line breaks become spaces in a copy, so a comment of two lines is drawn as one and
        // text() keeps its break.
        const QString line = QString(text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width()));
    }
};

SheetOptions plainSheet() { return {.showDragHandle = true, .useSafeArea = true}; }

} // namespace

// ---- the row

BroadcastSheetRow::BroadcastSheetRow(Params params, QWidget *parent)
    : QAbstractButton(parent)
    , m_params(std::move(params))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(52);
    // A disabled row raises an enabled change right here, while m_icon and m_mark are still null;
    // applyIcon checks both, so that early call draws nothing.
    setEnabled(m_params.enabled);
    // A screen reader hears both lines as one name, "title, subtitle", so a reason given under a
    // disabled row is not lost.
    setAccessibleName(m_params.subtitle.isEmpty() ? m_params.title : m_params.title + QStringLiteral(", ")
                                                                            + m_params.subtitle);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(16 + m_params.indent, 10, 16, 10);
    line->setSpacing(16);
    if (m_params.icon) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(kSheetRowIcon, kSheetRowIcon);
        line->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = plainLabel(m_params.title, this);
    m_title->setWordWrap(true);
    const bool bold = m_params.boldTitle;
    // The flag is captured by value because the local is gone once the constructor ends; theme and
    // enabled state are read from the widget the function is handed.
    applyTextStyle(m_title, [bold](const QWidget *w) {
        const TextStyle base = themeOf(w).textTheme.bodyLarge.withColor(VelminaColors::of(w).textMain);
        const TextStyle style = bold ? base.withWeight(700) : base;
        return w->isEnabled() ? style : style.withColor(VelminaColors::of(w).mutedText());
    });
    texts->addWidget(m_title);
    if (!m_params.subtitle.isEmpty()) {
        m_subtitle = m_params.singleLineSubtitle ? new OneLineLabel(m_params.subtitle, this)
                                                 : plainLabel(m_params.subtitle, this);
        m_subtitle->setWordWrap(!m_params.singleLineSubtitle);
        applyTextStyle(m_subtitle, [](const QWidget *w) {
            return themeOf(w).textTheme.bodySmall.withColor(VelminaColors::of(w).textSec);
        });
        texts->addWidget(m_subtitle);
    }
    line->addLayout(texts, 1);
    if (m_params.mark != Mark::none) {
        m_mark = new QLabel(this);
        m_mark->setFixedSize(kSheetRowIcon, kSheetRowIcon);
        line->addWidget(m_mark, 0, Qt::AlignVCenter);
    }
    whenThemed(this, [this](QWidget *) { applyIcon(); });
}

QColor BroadcastSheetRow::iconColor() const { return rowIconColor(this, m_params.dangerIcon, m_params.accentIcon); }

void BroadcastSheetRow::applyIcon()
{
    const qreal ratio = devicePixelRatioF();
    const VelminaColors &colors = VelminaColors::of(this);
    if (m_icon) {
        const QColor colour = isEnabled() ? iconColor() : colors.mutedText();
        m_icon->setPixmap(VelminaIcons::pixmap(*m_params.icon, kSheetRowIcon, colour, ratio));
    }
    if (m_mark) {
        VelminaIcon icon;
        QColor colour = colors.accent;
        switch (m_params.mark) {
        case Mark::checked:
            icon = g::checked();
            break;
        case Mark::unchecked:
            icon = g::unchecked();
            colour = colors.textSec;
            break;
        case Mark::radioOn:
            icon = g::radioOn();
            break;
        case Mark::radioOff:
        // A row with no mark creates no mark label in the constructor and so never gets here; the
        // case is listed to keep the switch complete.
        case Mark::none:
            icon = g::radioOff();
            colour = colors.textSec;
            break;
        }
        m_mark->setPixmap(VelminaIcons::pixmap(icon, kSheetRowIcon, colour, ratio));
    }
}

// The icon's colour depends on the enabled state and is baked into its pixmap, so a switch has to
// draw it anew; a plain update() would show the old pixmap.
void BroadcastSheetRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        applyIcon();
}

void BroadcastSheetRow::paintEvent(QPaintEvent *)
{
    // Only the highlight is painted here, as the child labels draw icon, texts and mark over it.
    // Keyboard focus counts like the pointer, so a row reached by Tab is visible too.
    if (!isEnabled() || !(isDown() || underMouse() || hasFocus()))
        return;
    QPainter p(this);
    p.fillRect(rect(), VelminaColors::of(this).subtle());
}

// ---- the avatar

BroadcastAvatar::BroadcastAvatar(ChannelBroadcastUser user, AppState &state, PictureSource *pictures, int diameter,
                                 QWidget *parent)
    : QWidget(parent)
    , m_user(std::move(user))
    , m_pictures(pictures)
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    m_name = state.chats().userDisplayName(m_user.id, m_user.name).trimmed();
    // A first character outside the Basic Multilingual Plane takes two UTF-16 units, and cutting
    // after one would leave half of it. For "anna" the letter is "A"; a blank name gives "?"
    // before at(0) could read an empty string.
    m_letter = m_name.isEmpty() ? QStringLiteral("?") : m_name.left(m_name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
    m_url = state.chats().userAvatarUrl(m_user.id, m_user.avatar).value_or(QString());
    setAccessibleName(m_name);
    // Without a source no link is made and the letter stays; with one, a changed signal repaints,
    // which is how a picture that arrives late replaces the letter.
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

void BroadcastAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath circle;
    circle.addEllipse(r);
    // At a device ratio of 1.5 the request below is for 20 × 2 × 1.5 = 60 pixels, whatever the
    // diameter. A null image falls through to the lettered disc.
    if (!m_url.isEmpty() && m_pictures) {
        // Decoded for the logical size the sheets ask (20) at twice the
        // screen's density, as every avatar of the broadcast is.
        const QImage image = m_pictures->picture(m_url, static_cast<int>(20 * 2 * devicePixelRatioF()));
        if (!image.isNull()) {
            p.setClipPath(circle);
            p.drawImage(r, image);
            return;
        }
    }
    p.fillPath(circle, avatarDiscColor(avatarBaseColorFor(this), avatarColorIndex(m_name)));
    QFont font = this->font();
    // Two fifths of the diameter, but at least 10 px: a 40 px avatar gets 16, while a 20 px one
    // would get 8 and is raised to 10.
    font.setPixelSize(std::max(10, m_diameter * 2 / 5));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, m_letter);
}

// ---- the glass frame

BroadcastGlassSheet::BroadcastGlassSheet(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_surface(new VelminaGlassSurface({}, this))
    , m_content(content)
{
    setObjectName(QStringLiteral("broadcast-glass-sheet"));
    whenThemed(this, [this](QWidget *) {
        QColor fill = VelminaColors::of(this).surface;
        fill.setAlphaF(0.88);
        m_surface->setOptions({.borderRadius = CornerRadii{30, 30, 0, 0},
                               .color = fill,
                               .borderColor = QColor(Qt::transparent),
                               .borderWidth = 0});
    });
    // Adding the content to the surface's layout makes it a child of the surface, so it is deleted
    // together with this frame and m_content is a plain pointer to it.
    auto *box = new QVBoxLayout(m_surface);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_surface);
}

// ---- the backstage chip

BroadcastBackstageChip::BroadcastBackstageChip(ChannelBroadcastSpeaker speaker, AppState &state,
                                               std::function<void()> onOpen, BroadcastErrorSink showError,
                                               QWidget *parent)
    : QWidget(parent)
    , m_speaker(std::move(speaker))
    , m_state(state)
    , m_onOpen(std::move(onOpen))
    , m_showError(std::move(showError))
{
    setObjectName(QStringLiteral("broadcast-backstage-chip-") + m_speaker.userId);
    const QString name = state.chats().userDisplayName(m_speaker.user.id, m_speaker.user.name);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, 4, 4, 4);
    line->setSpacing(6);
    auto *open = new QToolButton(this);
    open->setObjectName(QStringLiteral("broadcast-backstage-chip-open"));
    open->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    open->setAutoRaise(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setText(l10n::trFormat(QStringLiteral("{0} · За кулисами"), {name}));
    open->setIconSize(QSize(18, 18));
    open->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_open = open;
    auto *live = makeIconButton(g::bringLive(), 18, VelminaColors::of(this).accent,
                                l10n::tr(QStringLiteral("В эфир")), 32, this);
    live->setObjectName(QStringLiteral("broadcast-backstage-chip-live"));
    live->setAccessibleName(l10n::tr(QStringLiteral("В эфир")));
    m_bringLive = live;
    line->addWidget(open);
    line->addWidget(live);
    whenThemed(this, [open](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        open->setIcon(QIcon(VelminaIcons::pixmap(g::backstageList(), 18, colors.textSec, w->devicePixelRatioF())));
        QPalette palette = open->palette();
        palette.setColor(QPalette::ButtonText, colors.textMain);
        open->setPalette(palette);
    });
    connect(open, &QToolButton::clicked, this, [this] {
        if (m_onOpen)
            m_onOpen();
    });
    // The click handler cannot wait, so the task runs on by itself and must cope with the chip
    // being deleted meanwhile.
    connect(live, &QToolButton::clicked, this, [this] { spawnDetached(bringLive()); });
}

QCoro::Task<> BroadcastBackstageChip::bringLive()
{
    // One request at a time: a second press while the first is on its way returns here and sends
    // nothing.
    if (m_sending)
        co_return;
    m_sending = true;
    // What is needed after the wait is taken now: a weak pointer that turns null when the chip is
    // deleted, and a copy of the sink that does not live in the chip.
    QPointer<BroadcastBackstageChip> self(this);
    BroadcastErrorSink showError = m_showError;
    auto sending = m_state.channelBroadcasts().stageAction(m_speaker.userId, QStringLiteral("bring_live"));
    const std::optional<QString> error = co_await std::move(sending);
    // No member may be touched before this check; with the chip gone even m_sending is freed
    // memory.
    if (!self)
        co_return;
    m_sending = false;
    if (error && showError)
        showError(*error);
}

void BroadcastBackstageChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaTheme &theme = themeOf(this);
    p.setPen(QPen(VelminaColors::of(this).border, 1));
    p.setBrush(theme.components.chip.background);
    // A 1 px line is centred on its path, so half a pixel of inset on each side keeps it whole
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, theme.components.chip.radius, theme.components.chip.radius);
}

// ---- the media source

QCoro::Task<> pickBroadcastMediaSource(QWidget *host, AppState &state, BroadcastErrorSink showError)
{
    if (!host)
        co_return;
    ChannelBroadcastService &service = state.channelBroadcasts();
    const ChannelBroadcastMediaPermissions allowed = service.ownMediaPermissions();
    const bool sharing = service.currentMediaMode() == QLatin1String("screen");
    const QString needsApproval = l10n::tr(QStringLiteral("Нужно одобрение администратора"));
    auto *sheet = new QWidget;
    QVBoxLayout *column = sheetColumn(sheet, QStringLiteral("broadcast-media-source-sheet"));
    // A microphone or camera that is not allowed keeps its row, disabled and with the approval
    // note as its subtitle, so the user sees why it cannot be chosen.
    closingRow(sheet, column,
               {.title = l10n::tr(QStringLiteral("Только аудио")),
                .subtitle = allowed.microphone ? QString() : needsApproval,
                .icon = g::microphone(),
                .accentIcon = true,
                .enabled = allowed.microphone},
               QStringLiteral("audio"), QStringLiteral("broadcast-media-audio"));
    closingRow(sheet, column,
               {.title = l10n::tr(QStringLiteral("Камера")),
                .subtitle = allowed.camera ? QString() : needsApproval,
                .icon = g::camera(),
                .accentIcon = true,
                .enabled = allowed.camera},
               QStringLiteral("video"), QStringLiteral("broadcast-media-camera"));
    // Sharing changes the wording and the glyph only; the row returns "screen" in either case.
    closingRow(sheet, column,
               {.title = sharing ? l10n::tr(QStringLiteral("Остановить демонстрацию экрана"))
                                 : l10n::tr(QStringLiteral("Экран, фото или приложение")),
                .subtitle = sharing ? l10n::tr(QStringLiteral("Вернуться в режим только аудио"))
                                    : l10n::tr(QStringLiteral("Android покажет системное окно выбора демонстрации")),
                .icon = sharing ? g::stopScreen() : g::screenSource(),
                .accentIcon = true,
                .enabled = allowed.screen},
               QStringLiteral("screen"), QStringLiteral("broadcast-media-screen"));
    WaitGuard guard = choiceGuard(host, state);
    QPointer<QWidget> screen(host);
    auto showing = showAdaptiveModalSheet(host, sheet, plainSheet());
    const std::optional<QVariant> picked = co_await std::move(showing);
    if (!picked || !guard.holds())
        co_return;
    const QString mode = picked->toString();
    std::optional<QString> error;
    // The role is asked after the wait, so the change goes the way that fits the role held when
    // the choice is made. Both ways give an optional error.
    if (service.isHost()) {
        auto changing = state.broadcasts().setBroadcastMediaMode(mode);
        error = co_await std::move(changing);
    } else {
        auto changing = service.changeSpeakerMedia(mode);
        error = co_await std::move(changing);
    }
    // Sending was a second wait, so host and broadcast are checked again; a refusal that arrives
    // after the screen is gone is dropped.
    if (error && screen && guard.holds() && showError)
        showError(*error);
}

// ---- the audio output

QCoro::Task<> pickBroadcastAudioOutput(QWidget *host, AppState &state, BroadcastErrorSink showError)
{
    if (!host)
        co_return;
    ChannelBroadcastService &service = state.channelBroadcasts();
    const QString selected = service.audioOutput();
    auto *sheet = new QWidget;
    QVBoxLayout *column = sheetColumn(sheet, QStringLiteral("broadcast-audio-output-sheet"));
    // The table's order is the order of the rows, and value serves three ends: the sheet's result,
    // the match with the selected output and the tail of the row's object name.
    const struct {
        QString title;
        QString subtitle;
        QString value;
        VelminaIcon icon;
    } outputs[] = {
        {l10n::tr(QStringLiteral("Автоматически")), l10n::tr(QStringLiteral("Bluetooth → гарнитура → динамик")),
         QStringLiteral("auto"), g::automatic()},
        {l10n::tr(QStringLiteral("Динамик")), QString(), QStringLiteral("speaker"), g::speaker()},
        {l10n::tr(QStringLiteral("Телефон")), QString(), QStringLiteral("phone"), g::phone()},
        {QStringLiteral("Bluetooth"), QString(), QStringLiteral("bluetooth"), g::bluetooth()},
    };
    // If the selected output is "phone", the third row gets radioOn and the others radioOff; a
    // value outside the table marks none.
    for (const auto &output : outputs) {
        BroadcastSheetRow *row = closingRow(
            sheet, column,
            {.title = output.title,
             .subtitle = output.subtitle,
             .icon = output.icon,
             .accentIcon = true,
             .mark = output.value == selected ? BroadcastSheetRow::Mark::radioOn : BroadcastSheetRow::Mark::radioOff},
            output.value, QStringLiteral("broadcast-audio-") + output.value);
        row->setCheckable(true);
        row->setChecked(output.value == selected);
        row->setAccessibleDescription(output.value == selected ? l10n::tr(QStringLiteral("Выбрано")) : QString());
    }
    WaitGuard guard = choiceGuard(host, state);
    QPointer<QWidget> screen(host);
    auto showing = showAdaptiveModalSheet(host, sheet, plainSheet());
    const std::optional<QVariant> picked = co_await std::move(showing);
    if (!picked || !screen || !guard.holds())
        co_return;
    // This call answers at once, without a wait, so the error can be shown without checking the
    // host a second time.
    if (const std::optional<QString> error = service.setAudioOutput(picked->toString()); error && showError)
        showError(*error);
}

// ---- the comment actions

QCoro::Task<> moderateBroadcastComment(QWidget *host, AppState &state, ChannelBroadcastComment comment,
                                       BroadcastErrorSink showError)
{
    if (!host)
        co_return;
    ChannelBroadcastService &service = state.channelBroadcasts();
    const std::optional<ChannelBroadcast> &current = service.currentBroadcast();
    // Own comments are recognised by either id, the service's or the account's. A comment without
    // an author id cannot be matched to a user, so no sheet opens for it.
    if (!current || comment.user.id.isEmpty() || comment.user.id == service.ownUserId()
        || comment.user.id == state.currentUserId())
        co_return;
    // Read once and used for the row's wording, its glyph and the flag sent later, so the request
    // does what the pressed row said even if the ban changes while the sheet is open.
    const bool banned = current->isUserCommentBanned(comment.user.id);
    auto *sheet = new QWidget;
    QVBoxLayout *column = sheetColumn(sheet, QStringLiteral("broadcast-comment-sheet"));
    closingRow(sheet, column,
               {.title = l10n::tr(QStringLiteral("Закрепить поверх эфира")),
                .subtitle = comment.text,
                .icon = g::pin(),
                .accentIcon = true,
                .singleLineSubtitle = true},
               QStringLiteral("pin"), QStringLiteral("broadcast-comment-pin"));
    closingRow(sheet, column,
               {.title = banned ? l10n::tr(QStringLiteral("Разрешить комментарии"))
                                : l10n::tr(QStringLiteral("Запретить комментировать")),
                .subtitle = state.chats().userDisplayName(comment.user.id, comment.user.name),
                .icon = banned ? g::allowComments() : g::block(),
                .dangerIcon = !banned,
                .accentIcon = banned},
               QStringLiteral("moderate"), QStringLiteral("broadcast-comment-moderate"));
    WaitGuard guard = choiceGuard(host, state);
    QPointer<QWidget> screen(host);
    SheetOptions look = plainSheet();
    look.backgroundColor = VelminaColors::of(host).surface;
    auto showing = showAdaptiveModalSheet(host, sheet, look);
    const std::optional<QVariant> picked = co_await std::move(showing);
    if (!picked || !guard.holds())
        co_return;
    std::optional<QString> error;
    if (picked->toString() == u"pin") {
        // The comment was taken by value and lives in the coroutine's frame, so its id can still
        // be read after the wait.
        auto pinning = service.pinComment(comment.id);
        error = co_await std::move(pinning);
    } else {
        // The flag is the new state: true forbids comments to someone not banned so far, false
        // allows them again.
        auto moderating = service.moderateComments(comment.user.id, !banned);
        error = co_await std::move(moderating);
    }
    if (error && screen && guard.holds() && showError)
        showError(*error);
}

} // namespace velmina
