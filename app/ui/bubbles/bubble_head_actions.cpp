/*
 * Runs the two taps on a forward strip as coroutines that wait for the service, a chat lookup or a
 * dialog, then hand the outcome to BubbleActions. The source tap is a chain of early exits: failed
 * answer, hidden source, profile, no destination, unknown chat, and last the chat itself. The text
 * tap builds a page, shows it through the overlay host and reads a shared flag afterwards, so a
 * report starts once the dialog is done. The view is held by QPointer and tested after a wait
 * before more work is done for it; `actions` is a plain reference and has to outlive both
 * coroutines.
 */
#include "ui/bubbles/bubble_head_actions.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The notices' marks: an error, a hidden source, a blocked way.
const QString kErrorMark = QStringLiteral("!");
const QString kHiddenMark = QStringLiteral("🔒");
const QString kBlockedMark = QStringLiteral("⛔");

QLabel *headLabel(const QString &text, int px, const QColor &color, int weight)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText); // forwarded text is never markup
    // Font and palette are copied, changed in one respect and set back, so the label keeps the
    // rest of what it had, such as its family.
    QFont font = l->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

QPushButton *outlinedButton(const QString &text, const VelminaIcon &icon, const QColor &color, double borderOpacity)
{
    auto *button = new QPushButton(text);
    button->setIcon(VelminaIcons::pixmap(icon, 18, color, 2.0));
    button->setIconSize(QSize(18, 18));
    button->setMinimumHeight(42);
    button->setCursor(Qt::PointingHandCursor);
    // The radius of 21 is half the minimum height of 42, which makes the ends fully round. The
    // translucent colours are written as HexArgb, because the plain name() would drop their alpha.
    button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;"
                                         "border-radius:21px;font-size:14px;font-weight:600;padding:0 12px;}"
                                         "QPushButton:disabled{color:%3;border-color:%3;}")
                              .arg(color.name(), withOpacity(color, borderOpacity).name(QColor::HexArgb),
                                   withOpacity(color, 0.35).name(QColor::HexArgb)));
    return button;
}

} // namespace

// `view` and `head` come by value: the coroutine's frame then holds its own copies across the
// waits, where references to a caller's locals could dangle.
QCoro::Task<> openForwardSource(QPointer<QWidget> view, BubbleActions &actions, ForwardStripHead head)
{
    Json source = head.source;
    QString userId = head.userId;
    // Only an id in the service's form is worth asking about; for another id the source the strip
    // already carries is used as it is.
    if (isServerMessageId(head.messageId)) {
        QCoro::Task<Json> asking = actions.forwardSource(head.messageId);
        const Json answer = co_await std::move(asking);
        if (!view)
            co_return;
        // A failed answer ends the tap here; it does not fall back on the carried source, so a
        // refusal by the service is not bypassed with older data.
        if (!readFlag(answer, {"success"})) {
            QString error = readText(answer, {"error"});
            if (error.isEmpty())
                error = l10n::tr(QStringLiteral("Проверьте соединение и попробуйте ещё раз."));
            co_await showBubbleNoticeDialog(view, kErrorMark, error, l10n::tr(QStringLiteral("Не удалось открыть источник")));
            co_return;
        }
        // The answer replaces the carried source as a whole instead of being merged into it, so a
        // chatId missing from the answer counts as missing below. The two status fields are
        // dropped, since they say nothing of the source.
        source = answer;
        source.erase("success");
        source.erase("error");
        if (const QString id = idToString(field(source, "userId")); !id.isEmpty())
            userId = id;
    }
    // Only an explicit boolean false hides the source. A missing field, or one of another type,
    // lets the tap go on.
    if (const Json *allowed = field(source, "navigationAllowed"); allowed && allowed->is_boolean() && !allowed->get<bool>()) {
        co_await showBubbleNoticeDialog(
            view, kHiddenMark,
            l10n::tr(QStringLiteral("Автор запретил переход из пересланных сообщений в настройках приватности.")),
            l10n::tr(QStringLiteral("Источник скрыт")));
        co_return;
    }
    const QString chatType = readText(source, {"chatType"});
    const QString chatId = idToString(field(source, "chatId"));
    // Without both a group or channel type and a chat id there is no chat to open, so the author's
    // profile is next. A source with type "group" but no id therefore also ends at the profile.
    if ((chatType != u"group" && chatType != u"channel") || chatId.isEmpty()) {
        if (const QString id = idToString(field(source, "userId")); !id.isEmpty())
            userId = id;
        // The source's own userId has been preferred by now, with the strip's as the fallback; if
        // both are empty, the notice below is all that is left to show.
        if (!userId.isEmpty()) {
            actions.openProfile(userId);
            co_return;
        }
        co_await showBubbleNoticeDialog(
            view, kBlockedMark,
            l10n::tr(QStringLiteral("Автор ограничил пересылку сообщений, поэтому ссылка на профиль скрыта.")),
            l10n::tr(QStringLiteral("Переход недоступен")));
        co_return;
    }
    QString title = readText(source, {"chatName"}).trimmed();
    if (title.isEmpty())
        title = head.shownName;
    // The chat has to be known before openChat is called, and the lookup may take time, hence the
    // second test of the view after it.
    QCoro::Task<bool> looking = actions.ensureChatKnown(chatId);
    const bool known = co_await std::move(looking);
    if (!view)
        co_return;
    if (!known) {
        co_await showBubbleNoticeDialog(view, kErrorMark, l10n::tr(QStringLiteral("Сообщество недоступно или было удалено.")),
                                        l10n::tr(QStringLiteral("Не удалось открыть источник")));
        co_return;
    }
    actions.openChat(chatId, title);
}

// Returns a frame without a parent, which the caller hands to whatever shows it. `head` is needed
// only during the call, but `reported` and `actions` are captured by reference and must stay valid
// as long as the buttons can be clicked.
QWidget *forwardedTextPage(const ForwardStripHead &head, BubbleActions &actions, bool &reported, const QWidget *themed)
{
    const VelminaColors &colors = VelminaColors::of(themed);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(11);
    auto *mark = new QLabel;
    mark->setFixedSize(38, 38);
    {
        // 76 device pixels at a ratio of 2 make a 38 by 38 canvas in logical units, so the drawing
        // below uses the label's own size. The icon of 20 at offset 9 is centred: 9 + 20 + 9 = 38.
        QPixmap picture(76, 76);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colors.accent, 0.13));
        painter.drawEllipse(QRectF(0, 0, 38, 38));
        VelminaIcons::paint(painter, QRectF(9, 9, 20, 20), headIcons::forward(), colors.accent);
        // The painter has to finish before the pixmap it draws on is handed to the label.
        painter.end();
        mark->setPixmap(picture);
    }
    top->addWidget(mark);
    auto *title = headLabel(l10n::tr(QStringLiteral("Пересланное сообщение")), 17, colors.textMain, 700);
    title->setWordWrap(true); // two lines in a narrow window rather than cut
    top->addWidget(title, 1);
    auto *close = new QPushButton;
    close->setObjectName(QStringLiteral("forwarded-text-close"));
    close->setToolTip(l10n::tr(QStringLiteral("Закрыть")));
    close->setAccessibleName(close->toolTip());
    close->setIcon(VelminaIcons::pixmap(VelminaIcons::close(), 20, colors.textSec, 2.0));
    close->setFlat(true);
    close->setFixedSize(36, 36);
    close->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    top->addWidget(close);
    column->addLayout(top);
    column->addSpacing(8);
    // The body goes in whole and unmasked, unlike the strip, which masks spoilers and clamps to
    // four lines.
    auto *text = headLabel(head.body, 15, colors.textMain, 400);
    text->setObjectName(QStringLiteral("forwarded-text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setContentsMargins(16, 16, 16, 16);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea;
    // The label follows the viewport's width, so long text wraps and scrolls only downwards.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(text);
    scroll->setObjectName(QStringLiteral("forwarded-text-box"));
    // The border and tint are bound to the object name, so that they do not spread to child
    // widgets; the second rule clears the label inside the viewport to let the tint show.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#forwarded-text-box{background:%1;border:1px solid %2;border-radius:20px;}"
                                         "QScrollArea#forwarded-text-box > QWidget > QWidget{background:transparent;}")
                              .arg(withOpacity(colors.accent, 0.075).name(QColor::HexArgb),
                                   withOpacity(colors.accent, 0.18).name(QColor::HexArgb)));
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{width:6px;background:transparent;margin:10px 2px 10px 0;}"
                       "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:24px;}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
            .arg(withOpacity(colors.accent, 0.45).name(QColor::HexArgb)));
    column->addWidget(scroll, 1);
    column->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(9);
    auto *copy = outlinedButton(l10n::tr(QStringLiteral("Копировать")), headIcons::copy(), colors.accent, 0.28);
    copy->setObjectName(QStringLiteral("forwarded-text-copy"));
    auto *report = outlinedButton(l10n::tr(QStringLiteral("Жалоба")), headIcons::report(), colors.danger(), 0.32);
    report->setObjectName(QStringLiteral("forwarded-text-report"));
    // A report needs a message to name, so the button is off without an id; openForwardedText
    // tests the id again before it reports.
    report->setEnabled(!head.messageId.isEmpty());
    buttons->addWidget(copy, 1);
    buttons->addWidget(report, 1);
    column->addLayout(buttons);
    auto *card = new LiquidGlassSurface(body, {.color = colors.raised(), .borderRadius = CornerRadii::all(28),
                                               .padding = QMargins(18, 16, 18, 14), .border = std::nullopt,
                                               .glass = false});
    card->setMaximumWidth(520);
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("forwarded-text-dialog"));
    auto *frameBox = new QVBoxLayout(frame);
    frameBox->setContentsMargins(18, 0, 18, 0);
    frameBox->addWidget(card);
    // Examples for the width: a window of 800 gives min(520, 680) = 520, one of 400 gives 280, and
    // one of 300 gives 180, raised to 200. Without a window only the maximum of 520 holds.
    if (themed && themed->window()) {
        // 18 from the window's sides, at most 520 wide, at most 72 % high.
        const QWidget *window = themed->window();
        // The overlay keeps its own margin around a dialog.
        card->setMinimumWidth(std::max(200, std::min(520, window->width() - 120)));
        card->setMaximumHeight(static_cast<int>(window->height() * 0.72));
    }
    // The click handler keeps its own copy of the text, because `head` may be gone by the time of
    // the click.
    const QString shown = head.body;
    QObject::connect(close, &QPushButton::clicked, frame, [frame] { closeEnclosingLayer(frame); });
    // Copying leaves the dialog open, so the text can still be read or reported afterwards.
    QObject::connect(copy, &QPushButton::clicked, frame, [&actions, shown, frame] {
        actions.copyToClipboard(shown);
        actions.showSnack(l10n::tr(QStringLiteral("Текст скопирован")));
        Q_UNUSED(frame);
    });
    QObject::connect(report, &QPushButton::clicked, frame, [&reported, frame] {
        // The flag is set before the layer closes, so the coroutine that waits for the dialog
        // finds it already true when it resumes.
        reported = true;
        closeEnclosingLayer(frame);
    });
    return frame;
}

QCoro::Task<> openForwardedText(QPointer<QWidget> view, BubbleActions &actions, ForwardStripHead head)
{
    OverlayHost *host = view ? OverlayHost::of(view) : nullptr;
    if (!host)
        co_return;
    // The mark lives on this frame: the page's buttons write it until the
    // dialog has closed.
    auto reported = std::make_shared<bool>(false);
    QWidget *page = forwardedTextPage(head, actions, *reported, view);
    // The lambda owns a second share of the flag. The page writes through a plain reference, and
    // this share keeps the bool alive as long as the page, even if the coroutine's frame is
    // destroyed first.
    QObject::connect(page, &QObject::destroyed, page, [reported] { Q_UNUSED(reported); });
    co_await host->showDialog(page, {.barrierDismissible = true,
                                     .barrierColor = withOpacity(Qt::black, 0.46),
                                     .forward = std::chrono::milliseconds(260),
                                     .enterScale = 0.92});
    // Closing by the cross or the barrier leaves the flag false. The view is tested again, since
    // it may have gone while the dialog was open.
    if (*reported && view && !head.messageId.isEmpty())
        actions.reportMessage(head.messageId);
}

} // namespace velmina
