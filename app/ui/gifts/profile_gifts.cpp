/*
 * The card has no child widgets: paintEvent() draws the header and pictures from m_gifts, and the
 * whole surface is one press target. load() starts a detached coroutine whose answer sets the
 * gifts and the own flag, then shows or hides the card and has it measured and painted again.
 * setPerson() points the same widget at somebody else by emptying it and loading anew.
 */
#include "ui/gifts/profile_gifts.h"

#include "l10n/tr.h"
#include "services/gifts_api.h"
#include "state/app_state.h"
#include "state/gifts/gifts_state.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/gifts/gift_views.h"
#include "ui/widgets/picture_source.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace velmina {

namespace {
// sizeHint() and paintEvent() both build on these, so the reserved height and the drawn rows
// change together.
constexpr int kRowPad = 14;
constexpr int kRowHeader = 24;
constexpr int kRowGap = 8;
} // namespace

ProfileGifts::ProfileGifts(AppState &state, QString userId, QString name, PictureSource *pictures,
                           std::function<void(bool, QString, QString)> open, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_userId(std::move(userId))
    , m_name(std::move(name))
    , m_pictures(pictures)
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("profile-gifts"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr(QStringLiteral("Подарки")));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Stays hidden until an answer brings at least one gift, so a profile without gifts does not
    // flash an empty card.
    setVisible(false);
    connect(&state.gifts().events(), &GiftEvents::changedCountChanged, this, &ProfileGifts::load);
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    load();
}

void ProfileGifts::setPerson(QString userId, QString name)
{
    if (userId == m_userId && name == m_name)
        return;
    // Compared before the move below overwrites m_userId.
    const bool samePerson = userId == m_userId;
    m_userId = std::move(userId);
    m_name = std::move(name);
    // A new name alone needs no reload or repaint: it is not drawn, only passed to m_open at the
    // next press.
    if (samePerson)
        return;
    // The previous person's gifts and own flag go at once, so they cannot be seen or opened under
    // the new id during the load.
    m_gifts.clear();
    m_own = false;
    setVisible(false);
    load();
}

void ProfileGifts::load()
{
    // Counted even for an empty id, so an answer still on its way for the person before no longer
    // matches.
    const quint64 load = ++m_loads;
    if (m_userId.isEmpty())
        return;
    // The lambda captures nothing and takes everything as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first wait.
    spawnDetached([](QPointer<ProfileGifts> self, quint64 load, QString userId, QString account) -> QCoro::Task<> {
        GiftsApi gifts(self->m_state.api());
        auto asking = gifts.userGifts(userId);
        const GiftResult<PersonGifts> answer = co_await std::move(asking);
        // Only the latest load of this person, under the account it was
        // asked for, lands; a failure keeps what is shown.
        if (!self || self->m_loads != load || self->m_userId != userId || self->m_state.currentUserId() != account
            || !answer.ok())
            co_return;
        self->m_gifts = answer.value->gifts;
        self->m_own = answer.value->own;
        self->setVisible(!self->m_gifts.isEmpty());
        // The size hint depends on whether there are gifts, so the layout has to ask for it again.
        self->updateGeometry();
        self->update();
        Q_EMIT self->loaded();
    }(QPointer<ProfileGifts>(this), load, m_userId, m_state.currentUserId()));
}

QSize ProfileGifts::sizeHint() const
{
    if (m_gifts.isEmpty())
        return QSize(0, 0);
    // The height is 14 + 24 + 8 + 72 + 14 = 132. The width is that of twelve pictures, 28 + 12 *
    // 80 = 988, however few gifts there are.
    return QSize(2 * kRowPad + kShown * (kPicture + kRowGap), kRowPad + kRowHeader + kRowGap + kPicture + kRowPad);
}

void ProfileGifts::paintEvent(QPaintEvent *)
{
    if (m_gifts.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = themeOf(this).colors;
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(card, colors.raised());
    const QRectF header(kRowPad, kRowPad, width() - 2 * kRowPad, kRowHeader);
    VelminaIcons::paint(painter, QRectF(header.left(), header.top() + 2, 20, 20), hugeIcon(0xF7A5), colors.accent);
    const QFont title = pixelFont(font(), 15, QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(colors.textMain);
    // Leaves 28 on the left for the icon of 20 and a gap, and 60 on the right for the count and
    // the arrow.
    const QRectF titleRect = header.adjusted(28, 0, -60, 0);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(QStringLiteral("Подарки")));
    painter.setPen(colors.textSec);
    painter.setFont(pixelFont(font(), 15, QFont::Normal));
    painter.drawText(header.adjusted(0, 0, -24, 0), Qt::AlignRight | Qt::AlignVCenter, countText());
    VelminaIcons::paint(painter, QRectF(header.right() - 18, header.top() + 3, 18, 18), hugeIcon(0xF19A),
                        colors.textSec);
    double x = kRowPad;
    const double y = header.bottom() + kRowGap;
    // Only whole pictures are drawn, with half a pixel of tolerance. At a width of 360 the limit
    // is 346.5: the fourth picture ends at 326 and the fifth would end at 406, so four are shown.
    for (int i = 0; i < shownPictures() && x + kPicture <= width() - kRowPad + 0.5; ++i) {
        const PresentedGift &gift = m_gifts[i];
        paintGiftPicture(painter, QRectF(x, y, kPicture, kPicture), gift.image, m_pictures, colors,
                         gift.hidden ? 0.4 : 1.0);
        x += kPicture + kRowGap;
    }
}

void ProfileGifts::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the card cancels the press. An empty m_open is skipped, since calling an
    // empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_open)
        m_open(m_own, m_userId, m_name);
}

} // namespace velmina
