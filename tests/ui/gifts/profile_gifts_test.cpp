// A profile's gift row over the test server: the count of every gift with
// the first twelve pictures, no row for a person without gifts, a reload
// when the gift lists change, and a person changed while the first load is
// still out shows only the second person's gifts. A gift's picture that a
// peer names on this machine or a network share is never read.

#include "state/session/app_state_test_support.h"

#include "state/gifts/gifts_state.h"
#include "ui/gifts/gift_views.h"
#include "ui/gifts/profile_gifts.h"
#include "ui/widgets/network_picture_source.h"

#include <QtGui/QPainter>

namespace velmina::testing {
namespace {

const QString kDmitryId = QStringLiteral("6650a1f0c0ffee0000000003");

class ProfileGiftsTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
    }
    void give(const QString &from, const QString &to, int count, bool hidden = false)
    {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back({{"from", toStd(from)}, {"to", toStd(to)}, {"giftId", "g-cake"}, {"hidden", hidden}});
        control.post(QStringLiteral("/__test/gifts"), Json{{"gifts", list}});
    }
    std::unique_ptr<ProfileGifts> row(const QString &userId, std::optional<bool> *opened = nullptr)
    {
        auto made = std::make_unique<ProfileGifts>(*state, userId, QStringLiteral("Имя"), nullptr,
                                                   [opened](bool own, QString, QString) {
                                                       if (opened)
                                                           *opened = own;
                                                   },
                                                   &host);
        return made;
    }
    QWidget host; // a row is a part of a page, never a window of its own
};

TEST_F(ProfileGiftsTest, ThirtyGiftsShowTheirCountAndTwelvePictures)
{
    give(kAnna, kBoris, 30);
    const auto boris = row(kBoris);
    ASSERT_TRUE(processEventsUntil([&] { return boris->gifts().size() == 30; }));
    EXPECT_EQ(boris->countText(), QStringLiteral("30"));
    EXPECT_EQ(boris->shownPictures(), 12);
    EXPECT_FALSE(boris->own());
    EXPECT_FALSE(boris->isHidden());

    const auto dmitry = row(kDmitryId);
    bool loaded = false;
    QObject::connect(dmitry.get(), &ProfileGifts::loaded, [&] { loaded = true; });
    ASSERT_TRUE(processEventsUntil([&] { return loaded; }));
    EXPECT_TRUE(dmitry->isHidden()) << "no gifts, no row";
    EXPECT_EQ(dmitry->sizeHint().height(), 0);
}

TEST_F(ProfileGiftsTest, AChangeOfTheGiftListsReloadsTheRow)
{
    give(kBoris, kAnna, 1);
    const auto own = row(kAnna);
    ASSERT_TRUE(processEventsUntil([&] { return own->gifts().size() == 1; }));
    EXPECT_TRUE(own->own());
    give(kBoris, kAnna, 2);
    state->gifts().onGiftsChanged();
    ASSERT_TRUE(processEventsUntil([&] { return own->gifts().size() == 3; }));
}

TEST_F(ProfileGiftsTest, TheLaterPersonWinsOverALoadStillOut)
{
    give(kAnna, kBoris, 2);
    give(kAnna, kDmitryId, 5);
    const QString borisRoute = QStringLiteral("GET /api/gifts/user/") + kBoris;
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", toStd(borisRoute)}, {"afterRoute", true}, {"hold", true}});
    const auto shown = row(kBoris);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(borisRoute) == 1; }));
    shown->setPerson(kDmitryId, QStringLiteral("Дмитрий"));
    ASSERT_TRUE(processEventsUntil([&] { return shown->gifts().size() == 5; }));
    int loads = 0;
    QObject::connect(shown.get(), &ProfileGifts::loaded, [&] { ++loads; });
    control.post(QStringLiteral("/__test/release"), Json{{"route", toStd(borisRoute)}});
    // Boris's answer comes and is dropped; a reload after it lands again.
    state->gifts().onGiftsChanged();
    ASSERT_TRUE(processEventsUntil([&] { return loads == 1; }));
    EXPECT_EQ(shown->gifts().size(), 5);
}

TEST_F(ProfileGiftsTest, APeersLocalOrSharePictureIsNeverReadAndTheIconStandsIn)
{
    auto *pictures = NetworkPictureSource::forAccount(*state, &host);
    VelminaColors colors;
    colors.textSec = Qt::black;
    for (const char *image : {"file:///etc/hosts", "\\\\server\\share\\rose.png", "//server/share/rose.png",
                              "C:/Users/anna/rose.png"}) {
        const QString url = QString::fromLatin1(image);
        EXPECT_EQ(pictures->pictureState(url, giftPictureDecodeWidth(72)).phase, PictureSource::State::Phase::refused)
            << image;
        QImage canvas(72, 72, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        paintGiftPicture(painter, QRectF(0, 0, 72, 72), url, pictures, colors);
        painter.end();
        EXPECT_NE(canvas.pixelColor(36, 36), QColor(Qt::white)) << "the gift icon for " << image;
    }
    EXPECT_NE(pictures->pictureState(QStringLiteral("/uploads/gifts/rose.png"), 187).phase,
              PictureSource::State::Phase::refused)
        << "the service's own picture is asked for";
}

} // namespace
} // namespace velmina::testing
