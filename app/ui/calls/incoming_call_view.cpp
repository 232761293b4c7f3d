/*
 * Shows who is calling and lets the user accept, decline or decline with a message. The
 * constructor builds the widgets once; rebuild() then writes the calls state into them, called by
 * watch() when the snapshot differs and by the view's own actions. syncReplyControls() covers the
 * part that also depends on the typed text. answer() and sendReply() are detached coroutines that
 * may finish after the view is gone, so they test the shared m_alive flag before they touch it
 * again.
 */
#include "ui/calls/incoming_call_view.h"

#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/calls/call_controls.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Follows the user's text scale: 14 at a scale of 1.5 gives 21 pixels. The lower bound of 1 is
// needed because QFont does not accept a pixel size of zero or less.
QFont incomingFont(const QWidget *widget, double px, int weight = 400)
{
    QFont font = widget->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px * textScaleOf(widget)))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void colourLabel(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Cuts the text to at most `lines` lines of the width, the last with an
// ellipsis.
QString elidedLines(const QString &text, const QFontMetrics &metrics, int width, int lines)
{
    QStringList out;
    QString rest = text;
    for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
        // Text that fits is left unchanged by elidedText() and ends the loop. On the last line
        // allowed, everything that remains goes in and the ellipsis replaces what is too wide.
        if (line == lines - 1 || metrics.horizontalAdvance(rest) <= width) {
            out << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Shortens the line until it fits. Stopping at one character makes each pass use up some
        // text, even when the width is too small for any.
        int cut = rest.size();
        while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > width)
            --cut;
        // Moves the cut back to a space so that words stay whole. If ten characters of "Anna Maria
        // Petrova" fit, index 10 is the space itself and the line is "Anna Maria"; if eight fit,
        // the space at 4 is found and the line is "Anna". A word without a space before the cut is
        // split.
        const int space = rest.lastIndexOf(QLatin1Char(' '), cut);
        if (space > 0)
            cut = space;
        out << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

IncomingCallView::IncomingCallView(const CallViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    AppState &state = m_context.state;
    const VelminaColors &colors = VelminaColors::of(parent);
    // Made first, so that it lies beneath the widgets added later. It is in no layout;
    // resizeEvent() gives it its size.
    m_backdrop = new WinterCallBackdrop(false, this);
    auto *outer = new QVBoxLayout(this);
    // The stretches before and after the block keep it in the middle of the height.
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto *block = new QWidget;
    block->setMaximumWidth(380);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addStretch(1);
    m_headerIcon = new QLabel;
    header->addWidget(m_headerIcon);
    m_header = new QLabel(l10n::tr(QStringLiteral("Входящий звонок")));
    m_header->setFont(incomingFont(parent, 14));
    colourLabel(m_header, colors.textSec);
    header->addWidget(m_header);
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(28);

    m_avatar = new InitialsAvatar(QString(), 56);
    m_avatar->setPictureSource(m_context.pictures);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("incoming-call-name"));
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(displayTitleStyle(parent).font(textScaleOf(parent)));
    colourLabel(m_name, colors.textMain);
    column->addWidget(m_name);
    column->addSpacing(8);

    m_kind = new QLabel;
    m_kind->setAlignment(Qt::AlignHCenter);
    m_kind->setFont(incomingFont(parent, 14));
    colourLabel(m_kind, colors.textSec);
    column->addWidget(m_kind);
    column->addSpacing(32);

    // The controls layout gets the larger value once 14-pixel text is scaled to 21 or more, one
    // and a half times its size.
    const bool large = textScalerOf(parent).scale(14) >= 21;
    m_buttons = new VelminaCallControlsLayout(large ? 220.0 : 132.0);
    m_decline = new CallActionButton(call_glyphs::hangUp(), colors.danger(), l10n::tr(QStringLiteral("Отклонить")),
                                     false, m_context.clock, m_context.performance);
    m_decline->setObjectName(QStringLiteral("incoming-call-decline"));
    m_answer = new CallActionButton(call_glyphs::phone(), colors.success(),
                                    l10n::trAt(QStringLiteral("Ответить"), "incoming call"), true, m_context.clock,
                                    m_context.performance);
    m_answer->setObjectName(QStringLiteral("incoming-call-answer"));
    m_buttons->addControl(m_decline);
    m_buttons->addControl(m_answer);
    for (CallActionButton *button : {m_decline, m_answer})
        button->setColours(button == m_decline ? colors.danger() : colors.success(), colors.textMain);
    column->addWidget(m_buttons);
    // The decline runs on its own, and rebuild() reads the busy mark right after it has started
    // instead of waiting for the next state change.
    connect(m_decline, &QAbstractButton::clicked, this, [this] {
        // A medium haptic tick has no device on the desktop.
        spawnDetached(m_context.state.calls().declineRingingCall());
        rebuild();
    });
    connect(m_answer, &QAbstractButton::clicked, this, [this] { spawnDetached(answer()); });

    auto *options = new QPushButton;
    options->setObjectName(QStringLiteral("incoming-call-reply-options"));
    options->setFlat(true);
    options->setCursor(Qt::PointingHandCursor);
    options->setIcon(QIcon(VelminaIcons::pixmap(call_glyphs::message(), 20, colors.accent, devicePixelRatioF())));
    options->setFont(incomingFont(parent, 14, 500));
    options->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; background: transparent; }"
                                          "QPushButton:disabled { color: %2; }")
                               .arg(colors.accent.name(), colors.textSec.name()));
    m_optionsButton = options;
    column->addSpacing(16);
    column->addWidget(options, 0, Qt::AlignHCenter);
    connect(options, &QPushButton::clicked, this, [this] {
        // Whether the options are open is the view's own state and not in the snapshot, so watch()
        // would not notice the change and rebuild() is called directly.
        m_showReplyOptions = !m_showReplyOptions;
        rebuild();
        // The own reply is typed at once, without a click into its field.
        if (m_showReplyOptions && m_field->isVisible())
            m_field->setFocus(Qt::OtherFocusReason);
    });

    m_options = new QWidget;
    auto *replies = new QVBoxLayout(m_options);
    replies->setContentsMargins(0, 8, 0, 0);
    replies->setSpacing(8);
    for (const QString &text : {l10n::tr(QStringLiteral("Перезвоню через десять минут")),
                                l10n::tr(QStringLiteral("Сейчас неудобно говорить")),
                                l10n::tr(QStringLiteral("Напиши в чат"))}) {
        auto *tile = new QPushButton(text);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setFont(incomingFont(parent, 15));
        tile->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 16px;"
                                           " padding: 13px 16px; text-align: left; }"
                                           "QPushButton:disabled { color: %3; }")
                                .arg(colors.textMain.name(), colors.input().name(QColor::HexArgb), colors.textSec.name()));
        // The tile's label is the message itself, so the reply goes out in the language it is
        // shown in.
        connect(tile, &QPushButton::clicked, this, [this, tile] { spawnDetached(sendReply(tile->text())); });
        replies->addWidget(tile);
        m_ready.push_back(tile);
    }
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("incoming-call-reply-field"));
    m_field->setPlaceholderText(l10n::tr(QStringLiteral("Свой ответ")));
    m_field->setMaxLength(kReplyLength);
    m_field->setFont(incomingFont(parent, 15));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 16px;"
                                          " padding: 11px 14px; }")
                               .arg(colors.textMain.name(), colors.input().name(QColor::HexArgb), colors.border.name()));
    fieldRow->addWidget(m_field, 1);
    m_send = new QToolButton;
    m_send->setObjectName(QStringLiteral("incoming-call-reply-send"));
    const QString sendTip = l10n::tr(QStringLiteral("Отклонить и отправить"));
    m_send->setToolTip(sendTip);
    m_send->setAccessibleName(sendTip);
    m_send->setAutoRaise(true);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setIconSize(QSize(22, 22));
    // The icon carries its own pixmap for the disabled state; without one Qt would derive a greyed
    // version from the normal pixmap.
    QIcon sendIcon;
    sendIcon.addPixmap(VelminaIcons::pixmap(call_glyphs::send(), 22, colors.accent, devicePixelRatioF()), QIcon::Normal);
    QColor dim = colors.textSec;
    dim.setAlphaF(0.45f);
    sendIcon.addPixmap(VelminaIcons::pixmap(call_glyphs::send(), 22, dim, devicePixelRatioF()), QIcon::Disabled);
    m_send->setIcon(sendIcon);
    m_send->setFixedSize(44, 44);
    fieldRow->addWidget(m_send);
    replies->addLayout(fieldRow);
    // Typing only affects whether the reply can be sent, so it takes this short path and not a
    // full rebuild().
    connect(m_field, &QLineEdit::textChanged, this, &IncomingCallView::syncReplyControls);
    // Return gets here even while the send button is disabled for blank text; sendReply() turns
    // such text away itself.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { spawnDetached(sendReply(m_field->text())); });
    connect(m_send, &QToolButton::clicked, this, [this] { spawnDetached(sendReply(m_field->text())); });
    column->addWidget(m_options);

    outer->addWidget(block, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    block->setMinimumWidth(0);
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    connect(&state, &AppState::changed, this, &IncomingCallView::watch);
    // The snapshot has to be taken before the first rebuild(), which reads the avatar from it, and
    // rebuild() in turn needs all the widgets made above.
    m_snapshot = callUiSnapshot(state, m_context.renderers());
    rebuild();
}

// Running coroutines hold their own reference to the flag, so it can still be read after the view
// is gone and then says false.
IncomingCallView::~IncomingCallView()
{
    *m_alive = false;
}

void IncomingCallView::watch()
{
    CallUiSnapshot now = callUiSnapshot(m_context.state, m_context.renderers());
    // Most of what the view shows comes from these values, so an equal snapshot needs no work,
    // however often the state signals a change.
    if (now == m_snapshot)
        return;
    m_snapshot = std::move(now);
    rebuild();
}

void IncomingCallView::rebuild()
{
    ++m_rebuilds;
    CallsState &calls = m_context.state.calls();
    const VelminaColors &colors = VelminaColors::of(this);
    const bool video = calls.callWantsVideo();
    m_headerIcon->setPixmap(VelminaIcons::pixmap(video ? call_glyphs::video() : call_glyphs::phone(), 22, colors.accent,
                                                 devicePixelRatioF()));
    const std::optional<QString> name = calls.callPeerName();
    // A name made only of spaces counts as missing: the avatar then gets "?" and the title falls
    // back to the general caption.
    const QString shownName = name && !name->trimmed().isEmpty() ? *name : QString();
    m_avatar->setName(shownName.isEmpty() ? QStringLiteral("?") : shownName);
    // Index 5 is the avatar in the order of callUiSnapshot(). An invalid value means that there is
    // none and clears the picture.
    const QVariant avatar = m_snapshot.size() > 5 ? m_snapshot[5] : QVariant();
    m_avatar->setImageUrl(avatar.isValid() ? std::optional<QString>(avatar.toString()) : std::nullopt);
    const QString title = shownName.isEmpty() ? l10n::tr(QStringLiteral("Входящий звонок")) : shownName;
    // The tooltip keeps the full title, and fitName() reads it from there, so it has to be set
    // first.
    m_name->setToolTip(title);
    fitName();
    m_kind->setText(video ? l10n::tr(QStringLiteral("Видеозвонок в Velmina")) : l10n::tr(QStringLiteral("Аудиозвонок в Velmina")));
    const bool busy = calls.isCallActionBusy();
    m_decline->setEnabled(!busy);
    m_answer->setEnabled(!busy);
    // Without a target for a message, both the button and the options are hidden, even if the
    // options were open before.
    const bool target = calls.incomingCallMessageTarget().has_value();
    m_optionsButton->setVisible(target);
    m_optionsButton->setText(m_showReplyOptions ? l10n::tr(QStringLiteral("Скрыть варианты"))
                                                : l10n::tr(QStringLiteral("Отклонить с сообщением")));
    // Both marks count here: the view's own reply under way and any call action the state reports
    // as busy.
    m_optionsButton->setEnabled(!m_sendingReply && !busy);
    m_options->setVisible(target && m_showReplyOptions);
    syncReplyControls();
}

void IncomingCallView::fitName()
{
    // 48 is the outer margin of 24 on both sides and 380 the block's greatest width. A view 300
    // wide leaves 252 for the name, one 1000 wide leaves 380, and a very narrow one still gets 80.
    // Each fit starts from the full title, so a cut name grows back when the window widens.
    const int width = std::max(80, std::min(380, this->width() - 48));
    m_name->setText(elidedLines(m_name->toolTip(), QFontMetrics(m_name->font()), width, 2));
}

void IncomingCallView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    fitName();
}

// Runs on each edit and at the end of each rebuild(). While a reply is being sent everything here
// is disabled; otherwise only the send button depends on the text, which must hold more than
// spaces.
void IncomingCallView::syncReplyControls()
{
    for (QAbstractButton *tile : m_ready)
        tile->setEnabled(!m_sendingReply);
    m_field->setEnabled(!m_sendingReply);
    m_send->setEnabled(!m_sendingReply && !m_field->text().trimmed().isEmpty());
}

QCoro::Task<> IncomingCallView::answer()
{
    // The copy keeps the flag readable after the view is destroyed during the wait. It is tested
    // first below, because finding the overlay host needs this view.
    const std::shared_ptr<bool> alive = m_alive;
    // The call is started here but awaited later, which leaves room for the rebuild in between.
    auto accepting = m_context.state.calls().acceptIncomingCall();
    // The answer has marked itself under way: the buttons go dim at once.
    rebuild();
    const std::optional<QString> error = co_await std::move(accepting);
    if (*alive && error)
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(*error);
}

// The text is taken by value, so the coroutine keeps its own copy across the wait, whatever
// happens to the field or tile it came from.
QCoro::Task<> IncomingCallView::sendReply(QString text)
{
    CallsState &calls = m_context.state.calls();
    const std::optional<CallsState::MessageTarget> target = calls.incomingCallMessageTarget();
    // The target is read anew because the call may have changed since the button was shown.
    // m_sendingReply stops a second press from sending twice; it is set before the first wait.
    if (m_sendingReply || !target || text.trimmed().isEmpty())
        co_return;
    m_sendingReply = true;
    rebuild();
    const std::shared_ptr<bool> alive = m_alive;
    // The window's snack host outlives this view.
    QPointer<OverlayHost> host(OverlayHost::of(this));
    // Stays empty when the account has changed, and then no snack is shown. Any other exception is
    // turned into a general failure text.
    std::optional<QString> result;
    try {
        auto declining = calls.declineWithMessage(*target, text);
        result = co_await std::move(declining);
    } catch (const StaleAnswer &) {
        // Another account by now: the view is given back, nothing is told.
    } catch (...) {
        result = l10n::tr(QStringLiteral("Не удалось отправить ответ"));
    }
    // The view is released only if it still exists. The snack below does not depend on it:
    // declining usually ends this view, and the host is held by its own pointer, which turns null
    // if the host goes too.
    if (*alive) {
        m_sendingReply = false;
        rebuild();
    }
    if (result && !result->isEmpty() && host)
        host->showSnack(*result);
}

// Fills the ground under the backdrop, which as a child widget is painted after its parent.
void IncomingCallView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).bgBody);
}

} // namespace velmina
