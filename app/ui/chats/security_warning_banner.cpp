/*
 * Paints a tappable warning card and runs what follows the tap. A click starts acknowledge() as a
 * detached coroutine, which clears the warning in the session state, notifies the listeners, waits
 * for the server call and then opens a page. Since the wait can outlast the banner, everything
 * after it depends on two checks made first. The banner does not hide itself here: it only changes
 * the state and tells the listeners.
 */
#include "ui/chats/security_warning_banner.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "theme/velmina_colors.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/placeholder_screen.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

namespace velmina {

namespace {

constexpr int kBannerSide = 8;
constexpr int kBannerBelow = 8;
constexpr int kBannerCard = 78;

} // namespace

SecurityWarningBanner::SecurityWarningBanner(AppState &state, QWidget *parent)
    : QAbstractButton(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("SecurityWarningBanner"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(l10n::tr(
        QStringLiteral("Предупреждение безопасности. Обнаружена подозрительная активность. Открыть центр аккаунта.")));
    connect(this, &QAbstractButton::clicked, this, [this] { spawnDetached(acknowledge()); });
}

QSize SecurityWarningBanner::sizeHint() const
{
    // The 8 px below the card belong to the banner, giving 78 + 8 = 86 px in all.
    return {320, kBannerCard + kBannerBelow};
}

QCoro::Task<> SecurityWarningBanner::acknowledge()
{
    // Both guards are taken before the wait and asked after it: this one tells whether the banner
    // still exists, the next whether the state still permits going on.
    const QPointer<SecurityWarningBanner> self(this);
    const WaitGuard noted(m_state);
    // Done before the request, so the warning goes without waiting for the network, and stays
    // cleared if the request fails.
    m_state.session().setAccountWarningVisible(false);
    m_state.notifyListeners();
    try {
        co_await m_state.api().markAccountCenterWarningSeen();
    } catch (...) {
        // Not reported: the card stays hidden until the status warns again.
    }
    if (!self || !noted.holds())
        co_return;
    // The page is built only after the checks, so leaving early has nothing to free.
    QWidget *page = self->m_accountCenterPage
                        ? self->m_accountCenterPage()
                        : new PlaceholderScreen({.name = QStringLiteral("AccountCenterScreen"),
                                                 .title = l10n::tr(QStringLiteral("Центр аккаунта")),
                                                 .withBack = true});
    // Without a navigator nobody takes the page, so it is deleted here.
    if (Navigator *navigator = Navigator::of(self))
        spawnDetached(withoutResult(navigator->push(page, QStringLiteral("AccountCenterScreen"))));
    else
        delete page;
}

void SecurityWarningBanner::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect card(kBannerSide, 0, width() - 2 * kBannerSide, kBannerCard);
    p.setPen(Qt::NoPen);
    // Pressed, the card is slightly darker than the surface colour.
    p.setBrush(isDown() ? colors.surface.darker(106) : colors.surface);
    p.drawRoundedRect(QRectF(card), 18, 18);
    QSvgRenderer(QStringLiteral(":/velmina/images/security_shield.svg"))
        .render(&p, QRectF(card.left() + 12, card.top() + 12, 54, 54));
    // The text starts past the shield and its margins, at 8 + 12 + 54 + 12 = 86 px.
    const int left = card.left() + 12 + 54 + 12;
    // Keeps room for the chevron. In a 320 px banner the card's last pixel is 311, so the text
    // stops at 277 and has 191 px before it is elided.
    const int right = card.right() - 34;
    QFont title = font();
    title.setPixelSize(15);
    title.setWeight(QFont::Bold);
    QFont line = font();
    line.setPixelSize(13);
    p.setFont(title);
    p.setPen(colors.textMain);
    const QRect titleRect(left, card.top() + 18, right - left, 22);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(l10n::tr(QStringLiteral("Обнаружена подозрительная активность")),
                                              Qt::ElideRight, titleRect.width()));
    p.setFont(line);
    p.setPen(colors.textSec);
    // QRect::bottom() is the last row inside the rectangle: the title covers 18 to 39, so this
    // line starts at 43.
    const QRect lineRect(left, titleRect.bottom() + 4, right - left, 18);
    p.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(line).elidedText(l10n::tr(QStringLiteral("Ваш аккаунт может быть заблокирован")),
                                             Qt::ElideRight, lineRect.width()));
    QFont chevron = font();
    chevron.setPixelSize(24);
    p.setFont(chevron);
    p.drawText(QRect(right, card.top(), 24, card.height()), Qt::AlignCenter, QStringLiteral("›"));
}

} // namespace velmina
