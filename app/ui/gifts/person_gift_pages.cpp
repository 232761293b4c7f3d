/*
 * Both pages build their bar and scrolling column once, in the constructor, and from then on only
 * refill the column. load() asks the server in a coroutine and stores the answer in the page's
 * optional fields, and rebuild() turns those fields into widgets and emits rebuilt(). The person
 * page lets loads overlap and accepts the newest by number, while the group page runs one load at
 * a time because its pages are appended to each other. The group feed's rows are painted by hand
 * from the two text helpers, which also work without a page.
 */
#include "ui/gifts/person_gift_pages.h"

#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "services/gifts_api.h"
#include "state/app_state.h"
#include "state/gifts/gifts_state.h"
#include "theme/media_settings.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/gifts/gift_details_sheet.h"
#include "ui/gifts/gift_grids.h"
#include "ui/gifts/gift_views.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// What both pages show when a failed answer brings an empty message.
QString loadFailedText() { return l10n::tr(QStringLiteral("Не удалось загрузить подарки")); }

QLabel *secondaryCentred(const QString &text, const QString &name)
{
    auto *label = bodyTextLabel(text, 14, 400, true, true);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(name);
    label->setContentsMargins(16, 24, 16, 24);
    return label;
}

// The page's scrolling column under its bar; the content goes into `content`.
QWidget *giftPageBody(NavigatorPage *page, const QString &title, QVBoxLayout *&content)
{
    auto *bar = makeSecondaryScreenAppBar(title, {}, makePageBackButton(page), page);
    auto *column = new QWidget;
    content = new QVBoxLayout(column);
    content->setContentsMargins(16, 12, 16, 24);
    content->setSpacing(10);
    auto *scroll = makePageScrollArea(QStringLiteral("gift-page-scroll"));
    scroll->setWidget(new VelminaContentFrame(column, 720));
    // Installs the page's layout but leaves it empty: the constructors add the returned scaffold
    // through layout(), which would be null without this.
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    return new VelminaPageScaffold(bar, scroll, nullptr, std::nullopt, page);
}

// One gift of a group's feed: its picture, who gave it to whom, its title
// and day. A press opens the recipient's shop.
class GroupGiftRow final : public QAbstractButton {
public:
    GroupGiftRow(PresentedGift gift, PictureSource *pictures) : m_gift(std::move(gift)), m_pictures(pictures)
    {
        setObjectName(QStringLiteral("group-gift-row"));
        setAccessibleName(groupGiftPeopleLine(m_gift) + QStringLiteral(", ") + m_gift.title);
        // The hand appears only with a recipient, matching GroupGiftsScreen::rebuild(), which
        // connects the press under the same condition.
        setCursor(m_gift.to ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (m_pictures)
            connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    }
    // The row grows with the text scale but does not shrink below 72: a scale of 1.5 gives 108, a
    // scale of 0.8 still 72.
    QSize sizeHint() const override { return QSize(320, int(72 * std::max(1.0, textScaleOf(this)))); }
    const PresentedGift &gift() const { return m_gift; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = themeOf(this).colors;
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(card, colors.raised());
        const double side = height() - 20;
        paintGiftPicture(painter, QRectF(10, 10, side, side), m_gift.image, m_pictures, colors);
        const double scale = textScaleOf(this);
        const QFont names = pixelFont(font(), 15 * scale, QFont::DemiBold);
        const QFont small = pixelFont(font(), 13 * scale, QFont::Normal);
        // In a row 72 high the picture is 52 wide and ends at 62, so the text starts at 74 and
        // stops 12 before the right edge. The two lines each take half of the height left between
        // the margins.
        const QRectF text(side + 22, 10, width() - side - 34, height() - 20);
        painter.setFont(names);
        painter.setPen(colors.textMain);
        const QRectF top(text.left(), text.top(), text.width(), text.height() / 2);
        painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(names).elidedText(groupGiftPeopleLine(m_gift), Qt::ElideRight, top.width()));
        painter.setFont(small);
        painter.setPen(colors.textSec);
        const QRectF bottom(text.left(), top.bottom(), text.width(), text.height() / 2);
        painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(small).elidedText(groupGiftTitleLine(m_gift, AppLang::code()), Qt::ElideRight,
                                                         bottom.width()));
    }

private:
    PresentedGift m_gift;
    // Turns null when the source is destroyed before the row, so painting never follows a dangling
    // pointer.
    QPointer<PictureSource> m_pictures;
};

} // namespace

QString groupGiftTitleLine(const PresentedGift &gift, const QString &langCode)
{
    QString line = QStringLiteral("«") + gift.title + QStringLiteral("»");
    if (gift.date) {
        // Only "en" gives English month names; every other code falls back to Russian.
        const QLocale locale(langCode == u"en" ? QStringLiteral("en_US") : QStringLiteral("ru_RU"));
        // The day is that of the device's time zone: a gift given on 4 May at 22:30 UTC reads as 5
        // May at UTC+3.
        line += QStringLiteral(" · ")
                + locale.toString(QDateTime::fromMSecsSinceEpoch(gift.date->millis()).toLocalTime(),
                                  QStringLiteral("d MMMM"));
    }
    return line;
}

QString groupGiftPeopleLine(const PresentedGift &gift)
{
    // A missing recipient leaves the arrow with nothing after it. The row uses this line both for
    // painting and as part of its accessible name.
    return (gift.from ? gift.from->name : l10n::tr(QStringLiteral("Аноним"))) + QStringLiteral("  →  ")
           + (gift.to ? gift.to->name : QString());
}

PersonGiftsScreen::PersonGiftsScreen(GiftPagesDeps deps, QString userId, QString name, QWidget *parent)
    : NavigatorPage(parent), m_deps(deps), m_userId(std::move(userId)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("PersonGiftsScreen"));
    QWidget *body = giftPageBody(this, l10n::trFormat(QStringLiteral("Подарки: {0}"), {m_name}), m_content);
    layout()->addWidget(body);
    connect(&m_deps.state.gifts().events(), &GiftEvents::changedCountChanged, this,
            [this] { spawnDetached(load()); });
    // Runs before the first answer, so the page opens with its button and a spinner instead of an
    // empty column.
    rebuild();
    spawnDetached(load());
}

QCoro::Task<> PersonGiftsScreen::load()
{
    // The page may be closed during the wait, so after co_await no member is touched until this
    // pointer has been checked.
    const QPointer<PersonGiftsScreen> self(this);
    // With loads 1 and 2 both on their way, the answer to 1 finds m_loads at 2 and is dropped,
    // whichever of them arrives last.
    const quint64 load = ++m_loads;
    const QString account = m_deps.state.currentUserId();
    GiftsApi gifts = m_deps.state.gifts().client();
    auto asking = gifts.userGifts(m_userId);
    const GiftResult<PersonGifts> answer = co_await std::move(asking);
    // Only the latest load, for the account that asked, lands.
    if (!self || m_loads != load || m_deps.state.currentUserId() != account)
        co_return;
    if (answer.ok()) {
        m_gifts = answer.value->gifts;
        m_error.reset();
    } else {
        // m_gifts keeps its old list here, but rebuild() tests the error first, so the message
        // takes the grid's place until a load succeeds.
        m_error = answer.failure.message.isEmpty() ? loadFailedText() : answer.failure.message;
    }
    rebuild();
}

void PersonGiftsScreen::rebuild()
{
    // The column itself stays; without emptying it, each rebuild would add another button, list
    // and stretch below the old ones.
    clearLayoutLater(m_content, LayoutClear::markGone);
    auto *give = new VelminaFilledButton(l10n::tr(QStringLiteral("Подарить")), {}, hugeIcon(0xF7A5));
    give->setObjectName(QStringLiteral("person-gifts-give"));
    connect(give, &QAbstractButton::clicked, this,
            [this] { openPersonGifts(this, GiftPerson{m_userId, m_name, std::nullopt}); });
    // Added ahead of the state checks, so a gift can be given while the list is loading or has
    // failed.
    m_content->addWidget(give);
    if (m_error) {
        m_content->addWidget(secondaryCentred(*m_error, QStringLiteral("person-gifts-error")));
    } else if (!m_gifts) {
        m_content->addWidget(new VelminaSpinner, 0, Qt::AlignHCenter);
    } else {
        auto *grid = new GiftGrid(*m_gifts, false, m_deps.pictures);
        // The handler keeps its own copy of the list this grid was built from, so a tapped index
        // still fits after a later load has replaced m_gifts.
        const QList<PresentedGift> gifts = *m_gifts;
        connect(grid, &GiftTileGrid::tapped, this,
                [this, gifts](int index) { spawnDetached(showGiftDetails(this, gifts[index])); });
        m_content->addWidget(grid);
    }
    m_content->addStretch(1);
    Q_EMIT rebuilt();
}

GroupGiftsScreen::GroupGiftsScreen(GiftPagesDeps deps, QString chatId, QWidget *parent)
    : NavigatorPage(parent), m_deps(deps), m_chatId(std::move(chatId))
{
    setObjectName(QStringLiteral("GroupGiftsScreen"));
    QWidget *body = giftPageBody(this, l10n::tr(QStringLiteral("Подарки в группе")), m_content);
    layout()->addWidget(body);
    connect(&m_deps.state.gifts().events(), &GiftEvents::changedCountChanged, this, [this] {
        // A change while a page loads is not lost: the first page follows.
        if (m_loading)
            m_reloadAfter = true;
        else
            spawnDetached(load());
    });
    rebuild();
    spawnDetached(load());
}

QCoro::Task<> GroupGiftsScreen::load(bool more)
{
    // A second call during a load returns at once, so two answers cannot append the same page.
    // Asking for more without a cursor also does nothing: that is the state before the first
    // answer and after the last page.
    if (m_loading || (more && !m_next))
        co_return;
    m_loading = true;
    const QPointer<GroupGiftsScreen> self(this);
    const QString account = m_deps.state.currentUserId();
    GiftsApi gifts = m_deps.state.gifts().client();
    // Named before it is awaited: g++ 12 destroys an awaited call's copied
    // arguments twice.
    auto page = gifts.groupGifts(m_chatId, more ? m_next : std::optional<QString>());
    const GiftResult<GroupGiftsPage> answer = co_await std::move(page);
    if (!self)
        co_return;
    // Cleared before the account is compared: an answer dropped for a changed account would
    // otherwise leave the page refusing every later load.
    m_loading = false;
    if (m_deps.state.currentUserId() == account) {
        if (answer.ok()) {
            // An older page is appended to what is shown, while a first page starts from an empty
            // list. A reload after three pages therefore goes back to one page, and m_next again
            // points just behind it.
            QList<PresentedGift> shown = more && m_gifts ? *m_gifts : QList<PresentedGift>();
            shown.append(answer.value->gifts);
            m_gifts = std::move(shown);
            m_next = answer.value->next;
            m_error.reset();
        } else {
            // The list and m_next are left as they were, so after a failed older page the button
            // stays and asks again with the same cursor.
            m_error = answer.failure.message.isEmpty() ? loadFailedText() : answer.failure.message;
        }
        rebuild();
    }
    // Several changes during one load lead to a single reload. The flag is taken down before that
    // load starts, so a change arriving during it can raise the flag anew.
    if (std::exchange(m_reloadAfter, false))
        spawnDetached(load());
}

void GroupGiftsScreen::rebuild()
{
    clearLayoutLater(m_content, LayoutClear::markGone);
    // Here the list wins over the error, unlike on the person page: a message is shown only while
    // no page has ever loaded. An absent list means not loaded yet, an empty one means loaded with
    // no gifts.
    if (!m_gifts) {
        if (m_error)
            m_content->addWidget(secondaryCentred(*m_error, QStringLiteral("group-gifts-error")));
        else
            m_content->addWidget(new VelminaSpinner, 0, Qt::AlignHCenter);
    } else if (m_gifts->isEmpty()) {
        m_content->addWidget(secondaryCentred(
            l10n::tr(QStringLiteral(
                "Здесь видно, кто кому подарил. Скрытых подарков и чужих пожеланий в ленте нет.")),
            QStringLiteral("group-gifts-empty")));
    } else {
        for (const PresentedGift &gift : *m_gifts) {
            auto *row = new GroupGiftRow(gift, m_deps.pictures);
            // The recipient is copied into the handler, because the next load replaces the list
            // that `gift` refers to.
            if (gift.to)
                connect(row, &QAbstractButton::clicked, this, [this, to = *gift.to] { openPersonGifts(this, to); });
            m_content->addWidget(row);
        }
        // No cursor means there is no older page, so the button goes away.
        if (m_next) {
            auto *earlier = makeGiftTextButton(l10n::tr(QStringLiteral("Показать раньше")));
            earlier->setObjectName(QStringLiteral("group-gifts-earlier"));
            connect(earlier, &QPushButton::clicked, this, [this] { spawnDetached(load(true)); });
            m_content->addWidget(earlier, 0, Qt::AlignHCenter);
        }
    }
    // Takes up the spare height, so a short feed stays at the top.
    m_content->addStretch(1);
    Q_EMIT rebuilt();
}

} // namespace velmina
