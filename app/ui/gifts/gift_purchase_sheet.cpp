/*
 * Builds the widgets of the purchase sheet around a GiftPurchase child, which holds the state of
 * the purchase. Input goes one way: the wish, the anonymous choice and the button presses are
 * handed to that object. State comes back the other way: its changed() signal runs refresh(),
 * which rewrites the widgets from it. Its paid() signal closes the overlay layer with true, and
 * showGiftPurchase(), which awaits the layer's result, hands that to its caller.
 */
#include "ui/gifts/gift_purchase_sheet.h"

#include "config/endpoint_manager.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "api/velmina_api.h"
#include "state/app_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/gifts/gift_grids.h"
#include "ui/gifts/gift_purchase.h"
#include "ui/gifts/gift_recipient_sheet.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The button is the whole row: callers put a layout with labels on it and make those labels
// transparent for the mouse, so a press anywhere reaches the button.
QPushButton *flatRow()
{
    auto *row = new QPushButton;
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(56);
    return row;
}

// The callers pass a QPointer that may have become null by the time an error arrives; then, or
// outside an overlay host, the text is dropped.
void showSnackOver(const QWidget *widget, const QString &text)
{
    if (OverlayHost *host = widget ? OverlayHost::of(widget) : nullptr)
        host->showSnack(text);
}

// The price, and the price before the discount struck through.
QWidget *priceTag(const GiftItem &item)
{
    auto *tag = new QWidget;
    tag->setObjectName(QStringLiteral("gift-price"));
    auto *line = new QHBoxLayout(tag);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // This stretch and the one at the end share the spare width, which keeps one price or two in
    // the middle.
    line->addStretch(1);
    auto *now = plainLabel(formatGiftPrice(item.price));
    applyTextStyle(now, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyLarge.withSize(18).withWeight(700);
        return style.withColor(VelminaColors::of(w).accent);
    });
    line->addWidget(now);
    if (item.oldPrice) {
        auto *before = bodyTextLabel(formatGiftPrice(*item.oldPrice), 14, 400, true);
        // Starts from the label's own font, so the strike is added without losing the size and
        // weight just given to it.
        QFont struck = before->font();
        struck.setStrikeOut(true);
        before->setFont(struck);
        line->addWidget(before);
    }
    line->addStretch(1);
    return tag;
}

} // namespace

GiftPurchaseSheet::GiftPurchaseSheet(const GiftPagesDeps &deps, GiftItem item, std::optional<GiftPerson> person,
                                     QWidget *parent)
    : QWidget(parent), m_deps(deps)
{
    setObjectName(QStringLiteral("GiftPurchaseSheet"));
    // The callbacks below are kept by the purchase and may run from a coroutine that outlasts the
    // sheet, so they hold this guarded pointer and not a bare this.
    const QPointer<GiftPurchaseSheet> self(this);
    UrlLauncher *launcher = m_deps.launcher;
    // Made before the widgets, since their handlers and the closing refresh() use it. As a child
    // of the sheet it is destroyed with it, and its destructor disposes it.
    m_purchase = new GiftPurchase(
        GiftPurchase::Deps{
            .state = m_deps.state,
            .clock = m_deps.state.clock(),
            .openPage = [self, launcher](const QUrl &url) {
                // Without a launcher no page can open; pay() does not read the result and starts
                // the checks in either case.
                if (!launcher)
                    return false;
                return openLink(LinkContext{.launcher = *launcher,
                                            .showError = [self](const QString &text) { showSnackOver(self, text); }},
                                url);
            },
            .chooseRecipient = [self]() -> QCoro::Task<std::optional<GiftPerson>> {
                // A sheet already gone counts as nobody chosen, which choose() takes as no change.
                if (!self)
                    co_return std::nullopt;
                auto choosing = showRecipientSheet(self, self->m_deps.state, self->m_deps.pictures);
                co_return co_await std::move(choosing);
            },
            .lifecycle = m_deps.lifecycle},
        item, std::move(person), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);
    column->addWidget(new VelminaSheetHeader({.title = item.title, .icon = hugeIcon(0xF7A5)}));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(10);
    column->addLayout(body);
    body->addWidget(new GiftPictureView(item.image, 140, m_deps.pictures));
    if (item.isSet && !item.parts.isEmpty())
        body->addWidget(makeGiftPartsLine(item.parts));
    body->addWidget(priceTag(item));

    auto *recipient = flatRow();
    recipient->setObjectName(QStringLiteral("gift-purchase-recipient"));
    auto *recipientLine = new QHBoxLayout(recipient);
    recipientLine->setContentsMargins(8, 6, 8, 6);
    recipientLine->setSpacing(12);
    m_avatar = new InitialsAvatar(QString(), 20);
    m_avatar->setPictureSource(m_deps.pictures);
    // Without this the avatar would take the press itself and the row under it would not get its
    // click. The name, the arrow and the texts of the anonymous row need the same.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    recipientLine->addWidget(m_avatar);
    m_recipientName = bodyTextLabel(QString(), 16, 500, false);
    m_recipientName->setAttribute(Qt::WA_TransparentForMouseEvents);
    recipientLine->addWidget(m_recipientName, 1);
    auto *chevron = themedIconLabel(hugeIcon(0xF7E7), 18, [](const QWidget *w) { return VelminaColors::of(w).textSec; });
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    recipientLine->addWidget(chevron);
    connect(recipient, &QPushButton::clicked, this, [this] { spawnDetached(m_purchase->choose()); });
    m_recipientRow = recipient;
    body->addWidget(recipient);

    m_wish = new QPlainTextEdit;
    m_wish->setObjectName(QStringLiteral("gift-purchase-wish"));
    m_wish->setPlaceholderText(l10n::tr(QStringLiteral("Пожелание (необязательно)")));
    m_wish->setTabChangesFocus(true);
    // The field grows from one line of text to four, with 18 px for its frame and margins: at a
    // line spacing of 20 px that is 38 to 98 px.
    const int line = m_wish->fontMetrics().lineSpacing();
    m_wish->setMinimumHeight(line + 18);
    m_wish->setMaximumHeight(4 * line + 18);
    connect(m_wish, &QPlainTextEdit::textChanged, this, [this] {
        // Runs on every edit and keeps the purchase's wish equal to the field. The limit counts
        // UTF-16 units, as QString::size() does, so a character outside the basic plane takes two.
        QString text = m_wish->toPlainText();
        if (text.size() > kWishLimit) {
            // A paste past the limit keeps its first 200 characters.
            text.truncate(kWishLimit);
            // setPlainText() emits textChanged, which would enter this handler again from within
            // itself. The block ends with this scope, so later edits are heard.
            const QSignalBlocker quiet(m_wish);
            m_wish->setPlainText(text);
            // setPlainText() puts the cursor at the start; typing should go on at the end.
            m_wish->moveCursor(QTextCursor::End);
        }
        m_purchase->wish = text;
    });
    body->addWidget(m_wish);

    auto *anonymous = flatRow();
    anonymous->setObjectName(QStringLiteral("gift-purchase-anonymous"));
    auto *anonymousLine = new QHBoxLayout(anonymous);
    anonymousLine->setContentsMargins(8, 6, 8, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *anonymousTitle = bodyTextLabel(l10n::tr(QStringLiteral("Подарить анонимно")), 15, 500, false);
    anonymousTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(anonymousTitle);
    m_anonymousNote = bodyTextLabel(QString(), 13, 400, true, true);
    m_anonymousNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_anonymousNote);
    anonymousLine->addLayout(texts, 1);
    // The switch and the row around it both go through setAnonymous(), so the lock during the wait
    // holds for either.
    m_anonymous = new VelminaSwitch(false, [this](bool on) { setAnonymous(on); },
                                    l10n::tr(QStringLiteral("Подарить анонимно")));
    anonymousLine->addWidget(m_anonymous);
    // Toggles from the purchase's value, not from the switch's; refresh() then brings the switch
    // in line.
    connect(anonymous, &QPushButton::clicked, this, [this] { setAnonymous(!m_purchase->anonymous); });
    m_anonymousRow = anonymous;
    body->addWidget(anonymous);

    m_error = bodyTextLabel(QString(), 14, 500, false, true);
    m_error->setObjectName(QStringLiteral("gift-purchase-error"));
    m_error->setAlignment(Qt::AlignCenter);
    whenThemed(m_error, [](QWidget *w) {
        // QLabel draws its text in the WindowText colour, so changing that one role is enough.
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).danger());
        w->setPalette(palette);
    });
    body->addWidget(m_error);
    m_waiting = bodyTextLabel(
        l10n::tr(QStringLiteral("Ждём подтверждения оплаты. Подарок появится сам, даже если закрыть это окно.")), 14, 400,
        true, true);
    m_waiting->setObjectName(QStringLiteral("gift-purchase-waiting"));
    m_waiting->setAlignment(Qt::AlignCenter);
    body->addWidget(m_waiting);

    // One handler serves every caption: pay() itself decides whether the press chooses a
    // recipient, makes an order or reopens the payment page.
    m_main = new VelminaFilledButton(QString(), [this] { spawnDetached(m_purchase->pay()); });
    m_main->setObjectName(QStringLiteral("gift-purchase-pay"));
    m_main->setMetrics({.minHeight = 50});
    // The spinner lies inside the button and takes the place of the caption, which refresh()
    // empties while a request runs.
    auto *mainLine = new QHBoxLayout(m_main);
    mainLine->setContentsMargins(0, 0, 0, 0);
    m_busy = new VelminaSpinner(20, 2);
    m_busy->setAttribute(Qt::WA_TransparentForMouseEvents);
    mainLine->addWidget(m_busy, 0, Qt::AlignCenter);
    body->addWidget(m_main);

    auto *terms = makeGiftTextButton(l10n::tr(QStringLiteral("Оплачивая, вы принимаете условия подарков")));
    terms->setObjectName(QStringLiteral("gift-purchase-terms"));
    connect(terms, &QPushButton::clicked, this, [this] {
        if (!m_deps.launcher)
            return;
        const QPointer<GiftPurchaseSheet> shown(this);
        // The origin is read at the click, not when the sheet is built, so the link follows a
        // change of endpoint made in between.
        openLink(LinkContext{.launcher = *m_deps.launcher,
                             .showError = [shown](const QString &text) { showSnackOver(shown, text); }},
                 QUrl(m_deps.state.api().endpoints().currentApiOrigin() + QStringLiteral("/terms#gifts")));
    });
    body->addWidget(terms, 0, Qt::AlignHCenter);

    connect(m_purchase, &GiftPurchase::changed, this, &GiftPurchaseSheet::refresh);
    connect(m_purchase, &GiftPurchase::paid, this, [this](const QString &snack) {
        // The host is looked up before the layer closes, because it is found through this widget's
        // place in the overlay, which closing may end.
        OverlayHost *host = OverlayHost::of(this);
        if (OverlayLayer *layer = OverlayLayer::enclosing(this))
            layer->close(QVariant(true));
        if (host)
            host->showSnack(snack);
    });
    // The labels were made with empty texts, so this first call fills them; it has to come after
    // every widget exists.
    refresh();
}

// Defined here because the header only forward-declares VelminaFilledButton, and turning it into
// its base class needs the full type.
QAbstractButton *GiftPurchaseSheet::mainButton() const { return m_main; }

void GiftPurchaseSheet::setAnonymous(bool on)
{
    // The waiting order was made with the earlier choice, and pay() only reads that order again,
    // so a change now would not reach it.
    if (m_purchase->waiting())
        return;
    m_purchase->anonymous = on;
    refresh();
}

// Writes everything anew from the purchase and keeps no state between calls, so it can be called
// after any change.
void GiftPurchaseSheet::refresh()
{
    const GiftPurchase &p = *m_purchase;
    const bool waiting = p.waiting();
    const std::optional<GiftPerson> &person = p.recipient();
    m_avatar->setName(person ? person->name : QString());
    // An empty address is treated like a missing one, so the avatar gets no picture to load.
    m_avatar->setImageUrl(person && person->avatarUrl && !person->avatarUrl->isEmpty() ? person->avatarUrl
                                                                                        : std::nullopt);
    // Nobody chosen yet: a person with a plus, the row's ask to choose one.
    m_avatar->setIcon(person ? std::nullopt : std::optional<VelminaIcon>(iconly(0xE901)));
    const QString name = person ? person->name : l10n::tr(QStringLiteral("Кому подарить?"));
    m_recipientName->setText(name);
    m_recipientRow->setAccessibleName(name);
    // Recipient, wish and anonymity went into the order when it was made, so their controls stay
    // locked for as long as it waits for payment.
    m_recipientRow->setEnabled(!waiting);
    m_wish->setEnabled(!waiting);
    m_anonymousRow->setEnabled(!waiting);
    if (m_anonymous->value() != p.anonymous)
        m_anonymous->setValue(p.anonymous);
    m_anonymous->setEnabled(!waiting);
    m_anonymousNote->setText(p.anonymous ? l10n::tr(QStringLiteral("Никто не узнает, что подарок от вас"))
                                         : l10n::tr(QStringLiteral("Ваше имя увидят рядом с подарком")));
    m_error->setText(p.error().value_or(QString()));
    m_error->setVisible(p.error().has_value());
    m_waiting->setVisible(waiting);
    m_main->setText(p.busy() ? QString() : p.actionText());
    // Keeps the caption for screen readers even while the visible text is empty.
    m_main->setAccessibleName(p.actionText());
    m_main->setEnabled(!p.busy());
    m_busy->setVisible(p.busy());
    // The error and waiting lines come and go, which changes the height the sheet needs. Before
    // the sheet is placed in a layer there is nothing to lay out again.
    if (OverlayLayer *layer = OverlayLayer::enclosing(this))
        layer->relayout();
}

QCoro::Task<bool> showGiftPurchase(QWidget *context, GiftPagesDeps deps, GiftItem item,
                                   std::optional<GiftPerson> person)
{
    auto *made = new GiftPurchaseSheet(deps, std::move(item), std::move(person));
    // Closing may delete the sheet before the coroutine resumes, so it is reached through a
    // guarded pointer afterwards.
    const QPointer<GiftPurchaseSheet> sheet(made);
    SheetOptions options;
    options.isScrollControlled = true;
    auto showing = showAdaptiveModalSheet(context, made, options);
    const std::optional<QVariant> result = co_await std::move(showing);
    // Closed: a check that ends later changes nothing.
    if (sheet)
        sheet->purchase().dispose();
    // A sheet closed without a value, as when it is dismissed, counts as not paid.
    co_return result && result->toBool();
}

} // namespace velmina
