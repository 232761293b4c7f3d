// The posts profile's QR card: without an avatar the code is plain; with
// one the avatar sits 38 × 38 in the middle; the code is black modules in
// a white quiet zone; the shared picture is the card alone, 900 px wide,
// PNG, and reads back to the profile's link; copying shows "Ссылка
// скопирована" once per press; the desktop's share copies the picture and
// says "Скопировано"; a link no code holds says "QR-код недоступен"; a wide
// window keeps the card its width, in the middle.

#include "ui/posts/posts_view_test.h"

#include "ui/posts/posts_people.h"
#include "ui/posts/posts_profile_qr_screen.h"
#include "ui/widgets/profile_qr.h"
#ifdef VELMINA_TEST_READS_QR
#include "support/qr_decode.h"
#endif

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

const QString kLink = QStringLiteral("https://velmina.test/posts/profile/6650a1f0c0ffee0000000002");

// Takes the picture and its text; answers as told.
class RecordingImageShare final : public ImageShare {
public:
    QByteArray data;
    QString mimeType;
    QString text;
    int shares = 0;
    QCoro::Task<bool> shareImage(QByteArray picture, QString mime, QString caption) override
    {
        data = std::move(picture);
        mimeType = std::move(mime);
        text = std::move(caption);
        ++shares;
        co_return true;
    }
};

class PostsProfileQrTest : public PostsViewTest {
protected:
    PostsProfileQrScreen *showQr(Json profile, const QString &theme = QStringLiteral("light"), QSize size = QSize(400, 760),
                                 bool desktopShare = false)
    {
        openWindow(size, theme);
        qr = new PostsProfileQrScreen(client(), std::move(profile), desktopShare ? nullptr : &share);
        push(qr);
        settleEvents();
        return qr;
    }
    Json profile(bool avatar)
    {
        Json made{{"id", kBoris.toStdString()}, {"name", "Boris Petrov"}, {"url", kLink.toStdString()}};
        if (avatar)
            made["avatar"] = "/uploads/avatars/boris.png";
        return made;
    }

    RecordingImageShare share;
    QPointer<PostsProfileQrScreen> qr;
};

TEST_F(PostsProfileQrTest, WithoutAnAvatarTheCodeIsPlainAndItsQuietZoneWhite)
{
    showQr(profile(false));
    EXPECT_EQ(qr->avatar(), nullptr);
    ASSERT_TRUE(qr->code()->hasCode());
    EXPECT_EQ(qr->code()->size(), QSize(250, 250));
    const QImage code = qr->code()->grab().toImage();
    const double ratio = code.devicePixelRatio();
    const auto at = [&](double x, double y) { return code.pixelColor(QPointF(x * ratio, y * ratio).toPoint()); };
    const double module = (250 - 2 * PostsQrCode::kQuietMargin) / qr->code()->matrix()->size;
    // The quiet zone is white all round; the finder's corner is black.
    for (const QPointF point : {QPointF(2, 2), QPointF(125, 4), QPointF(247, 247), QPointF(4, 125)})
        EXPECT_EQ(at(point.x(), point.y()), QColor(Qt::white)) << point.x() << "," << point.y();
    EXPECT_EQ(at(PostsQrCode::kQuietMargin + module / 2, PostsQrCode::kQuietMargin + module / 2), QColor(Qt::black));
#ifdef VELMINA_TEST_READS_QR
    EXPECT_EQ(decodeQr(code), kLink);
#endif
    saveScreenshot(window.root.get(), QStringLiteral("posts_profile_qr_light_400"));
}

TEST_F(PostsProfileQrTest, TheAvatarSitsInTheMiddleAndTheSharedPictureIsTheCardAlone)
{
    showQr(profile(true), QStringLiteral("dark"));
    ASSERT_TRUE(qr->avatar());
    EXPECT_EQ(qr->avatar()->geometry(), QRect(106, 106, 38, 38));
    QTest::mouseClick(window.root->findChild<QAbstractButton *>(QStringLiteral("PostsQrShare")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return share.shares == 1; }));
    EXPECT_EQ(share.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(share.text, kLink);
    ASSERT_TRUE(share.data.startsWith("\x89PNG"));
    const QImage picture = QImage::fromData(share.data, "PNG");
    saveScreenshot(picture, QStringLiteral("posts_profile_qr_card_png"));
    EXPECT_EQ(picture.width(), 900);
    EXPECT_EQ(picture.height(), qr->card()->height() * 3);
#ifdef VELMINA_TEST_READS_QR
    EXPECT_EQ(decodeQr(picture), kLink);
#endif
    saveScreenshot(window.root.get(), QStringLiteral("posts_profile_qr_dark_400"));
}

TEST_F(PostsProfileQrTest, CopyingShowsTheSnackOncePerPress)
{
    showQr(profile(false));
    QPushButton *copy = window.root->findChild<QPushButton *>(QStringLiteral("PostsQrCopy"));
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(copy, Qt::LeftButton);
        settleEvents();
        SnackBar *snack = window.overlays->currentSnack();
        ASSERT_TRUE(snack);
        EXPECT_EQ(snack->text(), QStringLiteral("Ссылка скопирована"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), kLink);
        // Gone once its time is up, with none queued behind it.
        clock.advance(std::chrono::seconds(6));
        settleEvents();
        EXPECT_FALSE(window.overlays->currentSnack()) << press;
    }
}

// The desktop shares the picture through the clipboard, and says so.
TEST_F(PostsProfileQrTest, TheDesktopsShareCopiesThePictureAndSaysSo)
{
    showQr(profile(false), QStringLiteral("light"), QSize(400, 760), true);
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(window.root->findChild<QAbstractButton *>(QStringLiteral("PostsQrShare")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return window.overlays->currentSnack() != nullptr; })) << "copied without a word";
    EXPECT_EQ(window.overlays->currentSnack()->text(), QStringLiteral("Скопировано"));
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
}

// A link no code can hold: the square says the code is not available
// instead of standing white and empty.
TEST_F(PostsProfileQrTest, WithoutACodeTheSquareSaysSo)
{
    Json long_ = profile(false);
    long_["url"] = (kLink + QStringLiteral("?") + QString(3000, QLatin1Char('x'))).toStdString();
    showQr(long_);
    EXPECT_FALSE(qr->code()->hasCode());
    auto *missing = qr->code()->findChild<QLabel *>(QStringLiteral("PostsQrMissing"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->isVisible());
    EXPECT_EQ(missing->text(), QStringLiteral("QR-код недоступен"));
}

TEST_F(PostsProfileQrTest, AWideWindowKeepsTheCardItsWidthInTheMiddle)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        showQr(profile(true), theme, QSize(1200, 800));
        QWidget *card = qr->card();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->width(), 300) << theme.toStdString();
        const QPoint middle = card->mapTo(window.root.get(), card->rect().center());
        EXPECT_NEAR(middle.x(), window.root->width() / 2, 2) << theme.toStdString();
        EXPECT_EQ(qr->code()->size(), QSize(250, 250));
        saveScreenshot(window.root.get(), QStringLiteral("posts_profile_qr_%1_1200").arg(theme));
    }
}

} // namespace
} // namespace velmina::testing
