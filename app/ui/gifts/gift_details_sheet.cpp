/*
 * Builds the sheet for one gift and acts on what the user picks in it. The visibility and answer
 * buttons call closeWith, which closes the enclosing overlay layer with a number; showGiftDetails
 * awaits that number and then calls onHide or opens the giver's gifts. The receipt button is the
 * exception: it opens a link and leaves the sheet up. The sheet itself changes nothing about the
 * gift.
 */
#include "ui/gifts/gift_details_sheet.h"

#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/gifts/gift_grids.h"
#include "ui/gifts/gift_pages.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The wish in its rounded box, in the input fields' colour.
class WishBox final : public QLabel {
public:
    explicit WishBox(const QString &text) : QLabel(text)
    {
        setObjectName(QStringLiteral("gift-details-wish"));
        // The wish is free text, so any markup in it has to show as typed.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setContentsMargins(16, 12, 16, 12);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This painter lives in its own block because it must end before QLabel::paintEvent
            // opens another on the same widget. The box is drawn first so the text lands on top of
            // it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath box;
            box.addRoundedRect(QRectF(rect()), 16, 16);
            painter.fillPath(box, VelminaColors::of(this).input());
        }
        QLabel::paintEvent(event);
    }
};

QLabel *note(const QString &text, const QString &name)
{
    auto *label = bodyTextLabel(text, 13, 400, true, true);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(name);
    return label;
}

} // namespace

QString giftDetailsDate(const DateTimeUs &date, const QString &langCode)
{
    // Any code other than "en" falls back to Russian. The pattern is the same for both, so the
    // locale only changes the month's name.
    const QLocale locale(langCode == u"en" ? QStringLiteral("en_US") : QStringLiteral("ru_RU"));
    return locale.toString(QDateTime::fromMSecsSinceEpoch(date.millis()).toLocalTime(), QStringLiteral("d MMMM yyyy, HH:mm"));
}

// The direction is settled first: a sent gift names the receiver, with a suffix if it was
// anonymous, and a missing receiver becomes an empty string. For a received gift a known giver
// wins; without one, `mine` tells the user's own anonymous gift from a stranger's.
QString giftDetailsPersonText(const PresentedGift &gift, bool sent)
{
    if (sent)
        return l10n::trFormat(QStringLiteral("Кому: {0}{1}"),
                              {gift.to ? gift.to->name : QString(),
                               gift.anonymous ? l10n::tr(QStringLiteral(" · анонимно")) : QString()});
    if (gift.from)
        return l10n::trFormat(QStringLiteral("От: {0}"), {gift.from->name});
    return gift.mine ? l10n::tr(QStringLiteral("Вы подарили анонимно"))
                     : l10n::tr(QStringLiteral("Отправитель не раскрыл себя"));
}

// The gift is moved into m_gift before the body runs, so the body must read m_gift and not the
// parameter. A missing date, an empty parts list and an empty wish add no widget. The launcher is
// only borrowed and has to outlive the sheet.
GiftDetailsSheet::GiftDetailsSheet(PresentedGift gift, bool sent, bool withVisibility, PictureSource *pictures,
                                   UrlLauncher *launcher, QWidget *parent)
    : QWidget(parent), m_gift(std::move(gift)), m_launcher(launcher)
{
    setObjectName(QStringLiteral("GiftDetailsSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(10);
    column->addWidget(new VelminaSheetHeader({.title = m_gift.title, .icon = hugeIcon(0xF7A5)}));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(10);
    column->addLayout(body);
    body->addWidget(new GiftPictureView(m_gift.image, 160, pictures));
    // The line shows the other side of the gift: the receiver of a sent one, the giver of a
    // received one.
    body->addWidget(makeGiftPersonLine(sent ? m_gift.to : m_gift.from, giftDetailsPersonText(m_gift, sent), pictures));
    if (m_gift.date)
        body->addWidget(note(giftDetailsDate(*m_gift.date, AppLang::code()), QStringLiteral("gift-details-date")));
    if (!m_gift.parts.isEmpty())
        body->addWidget(makeGiftPartsLine(m_gift.parts));
    if (!m_gift.message.isEmpty())
        body->addWidget(new WishBox(m_gift.message));
    if (withVisibility) {
        // Read once and captured below, so the button's text, icon, note and result agree: a
        // hidden gift offers kShow, a visible one kHide.
        const bool hidden = m_gift.hidden;
        auto *toggle = makeOutlinedButton(hidden ? l10n::tr(QStringLiteral("Показать в профиле"))
                                                 : l10n::tr(QStringLiteral("Скрыть от всех")));
        toggle->setObjectName(QStringLiteral("gift-details-visibility"));
        toggle->setIcon(QIcon(VelminaIcons::pixmap(hidden ? iconly(0xE932) : iconly(0xE950), 18,
                                                   VelminaColors::of(this).accent)));
        connect(toggle, &QPushButton::clicked, this, [this, hidden] { closeWith(hidden ? kShow : kHide); });
        body->addWidget(toggle);
        body->addWidget(note(hidden ? l10n::tr(QStringLiteral("Сейчас подарок видите только вы"))
                                    : l10n::tr(QStringLiteral("Скрытый подарок останется у вас, но другие его не увидят")),
                             QStringLiteral("gift-details-visibility-note")));
    }
    if (m_gift.receiptUrl) {
        auto *receipt = makeGiftTextButton(l10n::tr(QStringLiteral("Открыть чек")), hugeIcon(0xF7F1));
        receipt->setObjectName(QStringLiteral("gift-details-receipt"));
        connect(receipt, &QPushButton::clicked, this, [this] {
            if (!m_launcher)
                return;
            // The receipt stays outside the app, in the system's browser.
            const QPointer<QWidget> shown(this);
            // The error callback holds the sheet through a guarded pointer, so a failure reported
            // after the sheet has closed shows nothing.
            openLink(LinkContext{.launcher = *m_launcher,
                                 .showError = [shown](const QString &text) {
                                     if (OverlayHost *host = shown ? OverlayHost::of(shown) : nullptr)
                                         host->showSnack(text);
                                 }},
                     QUrl(*m_gift.receiptUrl));
        });
        body->addWidget(receipt, 0, Qt::AlignHCenter);
    } else if (sent) {
        body->addWidget(note(l10n::tr(QStringLiteral("Чек появится здесь после оформления")),
                             QStringLiteral("gift-details-receipt-note")));
    }
    // An anonymous gift carries no giver to answer, so it gets no button.
    if (!sent && m_gift.from) {
        auto *answer = makeGiftTextButton(l10n::tr(QStringLiteral("Подарить в ответ")), hugeIcon(0xF7A5));
        answer->setObjectName(QStringLiteral("gift-details-answer"));
        connect(answer, &QPushButton::clicked, this, [this] { closeWith(kAnswer); });
        body->addWidget(answer, 0, Qt::AlignHCenter);
    }
}

// Outside an overlay layer there is nothing to close and the result is dropped.
void GiftDetailsSheet::closeWith(int result)
{
    if (OverlayLayer *layer = OverlayLayer::enclosing(this))
        layer->close(QVariant(result));
}

QCoro::Task<> showGiftDetails(QWidget *context, PresentedGift gift, bool sent, std::function<void(bool)> onHide)
{
    GiftPages *pages = GiftPages::of(context);
    // Stands in when the context has no GiftPages. It lives in the coroutine's frame, which lasts
    // through the co_await, so the sheet can keep a pointer to it while it is shown.
    DesktopUrlLauncher desktop;
    UrlLauncher *launcher = pages ? pages->deps().launcher : &desktop;
    PictureSource *pictures = pages ? pages->deps().pictures : nullptr;
    // The context may be destroyed while the sheet is open, so it is checked again before use.
    const QPointer<QWidget> opener(context);
    // The gift is copied here, not moved, because its giver is read after the sheet closes. The
    // visibility button appears only when there is an onHide to tell.
    auto *sheet = new GiftDetailsSheet(gift, sent, bool(onHide), pictures, launcher);
    SheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    auto showing = showAdaptiveModalSheet(context, sheet, options);
    const std::optional<QVariant> result = co_await std::move(showing);
    // No value means the sheet closed without a choice.
    if (!result)
        co_return;
    const int chosen = result->toInt();
    if ((chosen == GiftDetailsSheet::kHide || chosen == GiftDetailsSheet::kShow) && onHide)
        onHide(chosen == GiftDetailsSheet::kHide);
    else if (chosen == GiftDetailsSheet::kAnswer && gift.from && opener)
        openPersonGifts(opener, *gift.from);
}

} // namespace velmina
