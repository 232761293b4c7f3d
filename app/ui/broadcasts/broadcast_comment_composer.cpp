/*
 * Builds the comment row of a broadcast and paints the capsule of a single comment. In the
 * composer, typed text goes from the field into m_state, send() passes that state the send action,
 * and sync() carries inputs and state back into the widgets, so a change of either shows only
 * after sync() has run. The capsule shares no data with the composer: it gets its comment at
 * construction, and its sizeHint() and paintEvent() must measure with the same fonts and wrapping
 * to agree on the number of lines.
 */
#include "ui/broadcasts/broadcast_comment_composer.h"

#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "theme/media_settings.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QEvent>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

ChannelBroadcastCommentComposerState::Send sendCommentThrough(ChannelBroadcastService &service)
{
    // The returned callable can be kept longer than the service lives, so it holds a guarded
    // pointer and not the reference.
    QPointer<ChannelBroadcastService> guarded(&service);
    return [guarded](QString text) -> QCoro::Task<std::optional<QString>> {
        // Checked when a send starts. A vanished service is reported through the same optional
        // text that sendComment() returns, so the caller needs no second error path.
        if (!guarded)
            co_return l10n::tr(QStringLiteral("Трансляция недоступна"));
        // Captures live in the closure and not in the coroutine frame. A QCoro task runs at once
        // up to its first suspension, so guarded is read here while the closure still exists; do
        // not read it after the co_await.
        co_return co_await guarded->sendComment(std::move(text));
    };
}

namespace {

VelminaIcon composerCloseGlyph() { return hugeIcon(0xF659); }
VelminaIcon composerSettingsGlyph() { return hugeIcon(0xF5F8); }
VelminaIcon composerSendGlyph() { return iconly(0xE94C); }
VelminaIcon capsuleMoreGlyph() { return {0xE5D3, IconFamily::materialRounded}; }

// A round button of the row: tonal (the input's fill) or filled (the accent).
QToolButton *composerRoundButton(const VelminaIcon &icon, int side, bool filled, const QString &tooltip,
                                 const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(side, side);
    button->setIconSize(QSize(20, 20));
    button->setFocusPolicy(Qt::TabFocus);
    // Icon pixmaps and style sheet have the theme's colours baked in, so both are built inside the
    // theme callback and not once at creation.
    whenThemed(button, [icon, side, filled](QWidget *widget) {
        auto *self = static_cast<QToolButton *>(widget);
        const VelminaColors &colors = VelminaColors::of(self);
        const QColor fill = filled ? colors.accent : colors.input();
        const QColor glyph = filled ? colors.onPrimary() : colors.textMain;
        QColor dimFill = fill;
        dimFill.setAlphaF(0.45f);
        QIcon shown;
        shown.addPixmap(VelminaIcons::pixmap(icon, 20, glyph, self->devicePixelRatioF()), QIcon::Normal);
        QColor dimGlyph = glyph;
        dimGlyph.setAlphaF(0.5f);
        // A separate disabled pixmap keeps the glyph in the theme's colour at half strength;
        // without it Qt would derive a greyed icon from the normal one.
        shown.addPixmap(VelminaIcons::pixmap(icon, 20, dimGlyph, self->devicePixelRatioF()), QIcon::Disabled);
        self->setIcon(shown);
        // The radius is half the side, which makes the square button a circle: 42 gives 21.
        // HexArgb is needed because the plain colour name drops the alpha, and the 0.45 of the
        // disabled fill would be lost.
        self->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; background: %2; }"
                                           "QToolButton:disabled { background: %3; }")
                                .arg(side / 2)
                                .arg(fill.name(QColor::HexArgb), dimFill.name(QColor::HexArgb)));
    });
    return button;
}

} // namespace

ChannelBroadcastCommentComposer::ChannelBroadcastCommentComposer(ChannelBroadcastCommentComposerState::Send send,
                                                                 ChannelBroadcastCommentInputs inputs,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_sendAction(std::move(send))
    , m_inputs(inputs)
{
    setObjectName(QStringLiteral("broadcast-comment-composer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 4);
    column->setSpacing(2);
    auto *rowHolder = new QWidget(this);
    rowHolder->setFixedHeight(kRowHeight);
    auto *row = new QHBoxLayout(rowHolder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_close = composerRoundButton(composerCloseGlyph(), 42, false, l10n::tr(QStringLiteral("Свернуть комментарии")),
                                  QStringLiteral("broadcast-comment-close"), rowHolder);
    connect(m_close, &QToolButton::clicked, this, &ChannelBroadcastCommentComposer::closeRequested);
    row->addWidget(m_close);

    m_field = new QLineEdit(rowHolder);
    m_field->setObjectName(QStringLiteral("broadcast-comment-field"));
    // QLineEdit counts UTF-16 units, so an emoji outside the basic plane uses up two of them.
    m_field->setMaxLength(ChannelBroadcastCommentComposerState::kMaxLength);
    m_field->setMinimumHeight(42);
    whenThemed(m_field, [](QWidget *widget) {
        const VelminaColors &colors = VelminaColors::of(widget);
        QFont font = widget->font();
        // Pixel sizes are whole numbers, so the scaled size is rounded: a text scale of 1.1 turns
        // 15 into 16.5 and then 17.
        font.setPixelSize(int(std::lround(15 * textScaleOf(widget))));
        widget->setFont(font);
        widget->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 21px;"
                                             " padding: 0 16px; }"
                                             "QLineEdit:disabled { color: %3; }")
                                  .arg(colors.textMain.name(), colors.input().name(QColor::HexArgb),
                                       colors.textSec.name()));
    });
    // textEdited fires for the user's edits and not for setText() or clear(), so text that sync()
    // writes into the field does not come back here as typing.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.setText(text); });
    connect(m_field, &QLineEdit::returnPressed, this, &ChannelBroadcastCommentComposer::send);
    row->addWidget(m_field, 1);

    m_send = composerRoundButton(composerSendGlyph(), 44, true, l10n::tr(QStringLiteral("Отправить комментарий")),
                                 QStringLiteral("broadcast-comment-send"), rowHolder);
    connect(m_send, &QToolButton::clicked, this, &ChannelBroadcastCommentComposer::send);
    // The spinner is a child of the send button and sits over its icon. Integer division puts it
    // at (44 - 17) / 2 = 13 from the left and top edges.
    auto *spinner = new VelminaSpinner(17, 2, m_send);
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner->setGeometry((44 - 17) / 2, (44 - 17) / 2, 17, 17);
    spinner->hide();
    m_spinner = spinner;
    row->addWidget(m_send);

    column->addWidget(rowHolder);
    m_errorLabel = plainLabel(QString(), this);
    m_errorLabel->setObjectName(QStringLiteral("broadcast-comment-error"));
    applyTextStyle(m_errorLabel, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodySmall;
        style.size = 11;
        style.color = VelminaColors::of(w).danger();
        return style;
    });
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    // Must come last: sync() uses the field, the send button, the spinner and the error label
    // without null checks.
    sync();
}

ChannelBroadcastCommentComposer::~ChannelBroadcastCommentComposer() = default;

void ChannelBroadcastCommentComposer::setInputs(const ChannelBroadcastCommentInputs &inputs)
{
    // Equal inputs change nothing on screen, so a caller may pass them as often as it likes
    // without cost.
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    sync();
}

// Reached from the button and from Enter. Whether a comment may go out is passed to the state as
// canComment(), and the first callback refreshes the widgets while the send moves on.
void ChannelBroadcastCommentComposer::send()
{
    // Read from the field once more, because text set by code does not fire textEdited and would
    // be missing from the state.
    m_state.setText(m_field->text());
    spawnDetached(m_state.send(
        canComment(), m_sendAction, [this] { sync(); },
        [this] {
            m_field->clear();
            // Clicking the button may have taken the focus, so it is given back for the next
            // comment.
            m_field->setFocus(Qt::OtherFocusReason);
        }));
}

void ChannelBroadcastCommentComposer::sync()
{
    const bool usable = canComment() && !m_state.sending();
    QString hint;
    // The ban is tested first: a banned user sees the restriction text even when comments are also
    // switched off for everybody.
    if (m_inputs.commentBanned)
        hint = l10n::tr(QStringLiteral("Комментарии для вас ограничены"));
    else if (m_inputs.commentsEnabled)
        hint = l10n::tr(QStringLiteral("Комментарий в эфир…"));
    else
        hint = l10n::tr(QStringLiteral("Комментарии выключены"));
    m_field->setPlaceholderText(hint);
    m_field->setAccessibleName(hint);
    // setText() moves the cursor to the end and drops the undo history, so it runs only on a real
    // difference. During a send the field is left as it is.
    if (m_field->text() != m_state.text() && !m_state.sending())
        m_field->setText(m_state.text());
    // The focus stays where it was while a send runs: a disabled field
    // would give it away to the next button.
    m_field->setReadOnly(!usable);
    m_field->setEnabled(canComment());
    m_send->setEnabled(usable);
    m_spinner->setVisible(m_state.sending());
    // An empty icon size blanks the button's glyph, so the spinner is not drawn over the arrow.
    m_send->setIconSize(m_state.sending() ? QSize(0, 0) : QSize(20, 20));

    // The settings button exists only while the user may moderate. It is created on the first
    // sync() that needs it, and settingsButton() returns null otherwise.
    if (m_inputs.canModerate && !m_settings) {
        m_settings = composerRoundButton(composerSettingsGlyph(), 42, false,
                                         l10n::tr(QStringLiteral("Настройки комментариев")),
                                         QStringLiteral("broadcast-comment-settings"), m_send->parentWidget());
        connect(m_settings, &QToolButton::clicked, this, &ChannelBroadcastCommentComposer::settingsRequested);
        auto *row = static_cast<QHBoxLayout *>(m_send->parentWidget()->layout());
        // Inserting at the index of the send button pushes that button one place right, which
        // gives the order field, settings, send.
        row->insertWidget(row->indexOf(m_send), m_settings);
    } else if (!m_inputs.canModerate && m_settings) {
        // deleteLater() waits for the event loop, so the button is hidden first to leave the row
        // at once. The delay also keeps it alive if this runs inside its own click.
        m_settings->hide();
        m_settings->deleteLater();
        m_settings = nullptr;
    }

    const std::optional<QString> &error = m_state.error();
    if (error) {
        // The line is cut to the composer's width less its side margins, 12 + 12 = 24, and the
        // tooltip keeps the whole message. The floor of 40 covers a width that is still tiny or
        // not yet laid out.
        const QFontMetrics metrics(m_errorLabel->font());
        m_errorLabel->setToolTip(*error);
        m_errorLabel->setText(metrics.elidedText(*error, Qt::ElideRight, std::max(40, width() - 24)));
    }
    // The old text may stay in the label when there is no error, since a hidden widget takes no
    // room in the column.
    m_errorLabel->setVisible(error.has_value());
}

void ChannelBroadcastCommentComposer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A disabled field cannot take the focus, so nothing is requested for a user who may not
    // comment.
    if (canComment())
        m_field->setFocus(Qt::OtherFocusReason);
}

void ChannelBroadcastCommentComposer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // sync() translates the hint and measures the error line, so a new language or font needs
    // another pass.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
        sync();
}

// ---- the capsule

namespace {

constexpr int kCapsuleAvatar = 28;
constexpr int kCapsulePadding = 8;

// Shared by measuring and painting; using another font in one of them would make the wrapped lines
// disagree with the reserved height. At scale 1 a size of 11.5 rounds to 12 pixels.
QFont capsuleFont(const QWidget *widget, double size, int weight)
{
    QFont font = widget->font();
    font.setPixelSize(int(std::lround(size * textScaleOf(widget))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

LiveCommentCapsule::LiveCommentCapsule(ChannelBroadcastComment comment, QString authorName,
                                       std::optional<QString> avatarUrl, bool canManage, std::function<void()> onTap,
                                       PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_comment(std::move(comment))
    , m_name(std::move(authorName))
    , m_avatarUrl(std::move(avatarUrl))
    , m_canManage(canManage)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("live-comment-") + m_comment.id);
    setAccessibleName(m_name + QStringLiteral(": ") + m_comment.text);
    // A viewer's tap goes through to the stage under the comments.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_canManage);
    if (m_canManage)
        setCursor(Qt::PointingHandCursor);
    watchPictureSource(*this, m_pictures, pictures);
}

// Takes the first grapheme, not the first QChar, so an emoji or a letter with combining marks is
// not cut in half. A name of spaces alone counts as blank.
QString LiveCommentCapsule::avatarLetter() const
{
    const QString trimmed = m_name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

// The text gets what is left of 330 after three paddings, the avatar, the mark and 6 spare pixels:
// 330 - 24 - 28 - 20 - 6 = 252 for a moderator, 272 for others. Shorter comments shrink the
// capsule to the wider of name and body.
QSize LiveCommentCapsule::sizeHint() const
{
    const QFont nameFont = capsuleFont(this, 11.5, 700);
    const QFont textFont = capsuleFont(this, 13, 500);
    const int extra = m_canManage ? 20 : 0;
    const int textSpace = kMaxWidth - kCapsulePadding * 3 - kCapsuleAvatar - extra - 6;
    const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(m_name);
    const int bodyWidth = QFontMetrics(textFont).horizontalAdvance(m_comment.text);
    const int inner = std::min(textSpace, std::max(nameWidth, bodyWidth));
    const QStringList lines = wrappedLines(m_comment.text, textFont, textSpace, 3);
    // An empty comment still reserves one line, and wrapping stops at three.
    const int height = QFontMetrics(nameFont).height() + 2
        + int(std::max<qsizetype>(1, lines.size())) * QFontMetrics(textFont).lineSpacing();
    // The 6 spare pixels make the painted text area slightly wider than the measured one, so
    // rounding does not push a word onto an extra line.
    return {kCapsulePadding * 3 + kCapsuleAvatar + extra + inner + 6,
            std::max(kCapsuleAvatar, height) + kCapsulePadding * 2};
}

void LiveCommentCapsule::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the edge inside the
    // widget and sharp.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The glass of a capsule over video: the surface, translucent, with a
    // light edge.
    QColor fill = colors.surface;
    fill.setAlphaF(m_pressed ? 0.92f : 0.78f);
    QColor edge = colors.textMain;
    edge.setAlphaF(0.12f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    // The lowest hinted height is 28 + 16 = 44, which leaves an area of 43 and a radius of 21.5, a
    // full pill. Taller capsules stay at 22.
    const double radius = std::min(22.0, area.height() / 2);
    painter.drawRoundedRect(area, radius, radius);

    const QRectF avatar(kCapsulePadding, kCapsulePadding, kCapsuleAvatar, kCapsuleAvatar);
    // A URL of spaces counts as no picture and falls to the letter.
    if (m_avatarUrl && !m_avatarUrl->trimmed().isEmpty()) {
        paintInitialsAvatar(painter, avatar, {m_name.trimmed(), avatarBaseColorFor(this), m_avatarUrl}, m_pictures);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(avatarBaseColorFor(this));
        painter.drawEllipse(avatar);
        painter.setFont(capsuleFont(this, 11, 700));
        painter.setPen(Qt::white);
        painter.drawText(avatar, Qt::AlignCenter, avatarLetter());
    }

    const int extra = m_canManage ? 20 : 0;
    const double left = avatar.right() + kCapsulePadding;
    // Clamped because a widget squeezed below its hint would give a negative width.
    const double textWidth = std::max(0.0, width() - left - kCapsulePadding - extra);
    const QFont nameFont = capsuleFont(this, 11.5, 700);
    const QFont textFont = capsuleFont(this, 13, 500);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics textMetrics(textFont);
    double y = kCapsulePadding;
    painter.setFont(nameFont);
    painter.setPen(colors.textMain);
    painter.drawText(QRectF(left, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_name, Qt::ElideRight, int(textWidth)));
    y += nameMetrics.height() + 2;
    painter.setFont(textFont);
    for (const QString &line : wrappedLines(m_comment.text, textFont, int(textWidth), 3)) {
        painter.drawText(QRectF(left, y, textWidth, textMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += textMetrics.lineSpacing();
    }
    if (m_canManage) {
        // The mark takes 18 of the 20 reserved pixels: it starts at width - 26 while the text ends
        // at width - 28.
        const QRectF more(width() - kCapsulePadding - 18, (height() - 18) / 2.0, 18, 18);
        VelminaIcons::paint(painter, more, capsuleMoreGlyph(), colors.textSec);
    }
}

void LiveCommentCapsule::mousePressEvent(QMouseEvent *event)
{
    // An ignored press travels on to the parent. Accepting the left press makes this widget
    // receive the matching release.
    if (!m_canManage || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void LiveCommentCapsule::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    update();
    // A release outside the capsule cancels the tap. The callback comes last, after the pressed
    // look is cleared, so whatever it opens does not leave the capsule drawn as held down.
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

} // namespace velmina
