/*
 * Turns the "url" of a posts profile into a card with a QR code, and lets the person share the
 * card as a picture or copy the link. PostsQrCode encodes once, when it is made, and from then on
 * just paints the stored matrix. The screen keeps the card as a widget apart from the buttons, so
 * shareImage can capture it alone, encode it as PNG and pass it to the share target with the link.
 */
#include "ui/posts/posts_profile_qr_screen.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_people.h"
#include "ui/widgets/export_targets.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/profile_qr.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

PostsQrCode::PostsQrCode(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PostsQrCode"));
    setFixedSize(kSide, kSide);
    // Level H lets a reader restore roughly 30 percent of the code, which is what leaves room for
    // the avatar in the middle. The matrix lives on the heap because the header just declares its
    // type.
    if (std::optional<QrMatrix> matrix = encodeQr(text, QrErrorLevel::H)) {
        m_matrix = std::make_unique<QrMatrix>(std::move(*matrix));
        return;
    }
    // No code to draw (no encoder in this build, or a link too long for
    // one): the square says so instead of standing empty.
    auto *missing = new QLabel(l10n::tr(QStringLiteral("QR-код недоступен")), this);
    missing->setObjectName(QStringLiteral("PostsQrMissing"));
    missing->setAlignment(Qt::AlignCenter);
    missing->setWordWrap(true);
    // There is no layout here. The fixed size set above has already given the widget its 250 by
    // 250 rectangle, so the label fills it once and for good.
    missing->setGeometry(rect());
}

// Defined here, where QrMatrix is a complete type; the unique_ptr could not destroy it from the
// header.
PostsQrCode::~PostsQrCode() = default;

bool PostsQrCode::hasCode() const
{
    return m_matrix != nullptr;
}

void PostsQrCode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The modules are black whatever the theme, which keeps the code readable for a scanner.
    // Without a matrix the label made in the constructor is all there is to see.
    if (m_matrix)
        paintQr(painter, *m_matrix, QRectF(rect()), kQuietMargin, Qt::black, false);
}

PostsProfileQrScreen::PostsProfileQrScreen(const PostsApi &api, Json profile, ImageShare *share, QWidget *parent)
    : NavigatorPage(parent)
    , m_profile(std::move(profile))
    , m_share(share)
{
    setObjectName(QStringLiteral("PostsProfileQrScreen"));
    // With no share given, the page owns a clipboard one. m_ownShare then also tells shareImage
    // that the picture went to the clipboard. m_share must not be used once the page is gone, as
    // it may point into it.
    if (!m_share) {
        m_ownShare = std::make_unique<ClipboardImageShare>();
        m_share = m_ownShare.get();
    }
    const QString url = readText(m_profile, {"url"});
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("PostsProfileQrCard"));
    // 300 wide less the two margins of 20 leaves 260, enough for the 250 of the code.
    m_card->setFixedWidth(kCardWidth);
    // The rule is tied to the object name, so it does not spread to the labels inside the card.
    // The name set above and the one in the rule must change together.
    whenThemed(m_card, [](QWidget *widget) {
        widget->setAttribute(Qt::WA_StyledBackground);
        widget->setStyleSheet(QStringLiteral("#PostsProfileQrCard{background:%1;border-radius:24px;}")
                                  .arg(VelminaColors::of(widget).surface.name(QColor::HexArgb)));
    });
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(20, 20, 20, 20);
    card->setSpacing(0);
    m_code = new PostsQrCode(url);
    card->addWidget(m_code, 0, Qt::AlignHCenter);
    if (!readText(m_profile, {"avatar"}).isEmpty()) {
        // Round, as the avatar is everywhere; the code's high level
        // reads through the middle it covers.
        m_avatar = makeSocialAvatar(api.appState(), m_profile, PostsQrCode::kAvatarSide / 2.0, false, m_code);
        m_avatar->setObjectName(QStringLiteral("PostsQrAvatar"));
        m_avatar->setFixedSize(PostsQrCode::kAvatarSide, PostsQrCode::kAvatarSide);
        // A child of the code, placed by hand at (250 - 38) / 2 = 106 on both axes. It covers 38
        // by 38 of 250 by 250, about 2.3 percent of the square, and is captured along with the
        // card's other children.
        m_avatar->move((PostsQrCode::kSide - PostsQrCode::kAvatarSide) / 2, (PostsQrCode::kSide - PostsQrCode::kAvatarSide) / 2);
    }
    card->addSpacing(12);
    QLabel *name = bodyTextLabel(readText(m_profile, {"name"}), 18, 600, false, true);
    name->setObjectName(QStringLiteral("PostsQrName"));
    name->setAlignment(Qt::AlignHCenter);
    card->addWidget(name);
    card->addSpacing(8);
    QLabel *link = bodyTextLabel(url, 11, 400, true, true);
    link->setObjectName(QStringLiteral("PostsQrLink"));
    link->setAlignment(Qt::AlignHCenter);
    card->addWidget(link);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(8);
    column->addWidget(m_card, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto *share_ = new VelminaFilledButton(l10n::tr(QStringLiteral("Поделиться QR-кодом")),
                                           [this] { spawnDetached(shareImage()); }, postSymbolIcon(PostSymbol::share));
    share_->setObjectName(QStringLiteral("PostsQrShare"));
    column->addWidget(share_, 0, Qt::AlignHCenter);
    QPushButton *copy = makePostsTextButton(l10n::tr(QStringLiteral("Копировать ссылку")), [this] { copyLink(); });
    copy->setObjectName(QStringLiteral("PostsQrCopy"));
    column->addWidget(copy, 0, Qt::AlignHCenter);
    column->addStretch(1);
    QScrollArea *scroll = makePageScrollArea();
    scroll->setWidget(body);
    // Has to follow setWidget, which turns the background filling of its widget on.
    body->setAutoFillBackground(false);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(
        makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("QR-код профиля")), {}, makePageBackButton(this), this), scroll));
}

// Defined here because the header just declares ImageShare, which m_ownShare has to destroy.
PostsProfileQrScreen::~PostsProfileQrScreen() = default;

QCoro::Task<> PostsProfileQrScreen::shareImage()
{
    QPointer<PostsProfileQrScreen> self(this);
    const QString url = readText(m_profile, {"url"});
    // Stays false when the encoding gives no bytes as well as when the share reports failure, so
    // both end in the same message.
    bool done = false;
    {
        // The captured picture goes with this block, whatever the outcome.
        auto encoding = profileQrPng(profileQrPicture(m_card, QWidget::DrawChildren | QWidget::DrawWindowBackground));
        QByteArray png = co_await std::move(encoding);
        // Tested again after each wait: the person can leave during the encoding or the sharing,
        // and m_share and the snack both need the page. An injected share gets no message on
        // success.
        if (!self)
            co_return;
        if (!png.isEmpty()) {
            auto sharing = m_share->shareImage(std::move(png), QStringLiteral("image/png"), url);
            done = co_await std::move(sharing);
        }
    }
    if (!self)
        co_return;
    if (!done)
        showPostsSnack(self, l10n::tr(QStringLiteral("Не удалось поделиться QR-кодом. Попробуйте ещё раз.")));
    else if (self->m_ownShare)
        // The desktop's share is the clipboard: the person hears where the
        // picture went.
        showPostsSnack(self, l10n::tr(QStringLiteral("Скопировано")));
}

void PostsProfileQrScreen::copyLink()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(readText(m_profile, {"url"}));
    showPostsSnack(this, l10n::tr(QStringLiteral("Ссылка скопирована")));
}

} // namespace velmina
