/*
 * Walks from another person's posts profile to the user's own as one continuous path of clicks,
 * where each stage starts on the page the last one left. Boris's card leads to his profile, a chat
 * and back, then to a hashtag search; the team's member list leads to the messenger profile and
 * from there to her own posts, an album and a QR card. Pages are found by polling the window, and
 * those that get closed are watched through QPointer. The road ends with the QR page still open,
 * so whatever runs next starts from there.
 */
#include "app/road_posts_profile.h"

#include "app/person_at_window.h"
#include "app/road_posts_support.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chat_info/chat_members_screen.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/layout/navigator.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_parts.h"
#include "ui/posts/post_card_text.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/posts_albums_screen.h"
#include "ui/posts/posts_profile_qr_screen.h"
#include "ui/posts/posts_profile_screen.h"
#include "ui/posts/posts_search_screen.h"
#include "ui/posts/posts_tab.h"
#include "ui/shell/main_shell.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The seeded post of Boris's with "#весна" in its text
// (tests/server/routes/posts.mjs).
const QString kBorisPost = QStringLiteral("6650a1f0c0ffee00000000f3");
const QString kBorisProfile = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kProfileRoadTeam = QStringLiteral("6650a1f0c0ffee00000000c3");


// A point of the card's body over its text's hashtag, where a person taps.
std::optional<QPoint> profileRoadHashtag(const PostCard *card)
{
    const PostCardText *text = card->textPart();
    if (!text)
        return std::nullopt;
    const QRect box = text->geometry();
    // Probes the text's box on a grid of 4 pixels and asks tapAt what a tap there would hit; the
    // first hit from the top left wins. With a top of 100 and a height of 40, QRect's bottom is
    // 139, so the rows tried are 102, 106 and so on to 138. The points are in the coordinates of
    // the part's geometry, not relative to the text's own corner.
    for (int y = box.top() + 2; y < box.bottom(); y += 4)
        for (int x = box.left() + 2; x < box.right(); x += 4)
            if (text->tapAt(QPoint(x, y)).startsWith(QLatin1String("hashtag:")))
                return QPoint(x, y);
    return std::nullopt;
}

// Gives the first visible button of that name below the page, or null. Hidden ones are passed
// over, since several buttons may carry one name. The pointer is good for the moment only where a
// page builds its buttons again, so callers ask anew instead of keeping it.
QAbstractButton *profileRoadButton(QWidget *page, const char *name)
{
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>(QString::fromLatin1(name)))
        if (button->isVisible())
            return button;
    return nullptr;
}

// Writes a PNG of a single colour into the directory HOME names, replacing a file of that name,
// and gives its path. An empty string means that saving failed; the album loop asserts on it
// before a file dialog is opened.
QString profileRoadPicture(const QString &name, QColor colour)
{
    const QString path = QDir(qEnvironmentVariable("HOME")).filePath(name);
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path, "PNG") ? path : QString();
}

} // namespace

// The stages depend on each other's pages, so ASSERT ends the road wherever the next step needs
// the result, while EXPECT marks the checks it can go on without.
void postsProfileRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // Boris has a cover picture of his own.
    QImage borisCover(360, 120, QImage::Format_RGB32);
    // With a single colour one pixel from the middle is enough to recognise the picture later,
    // even if it was scaled, and PNG is lossless, so the colour can be compared exactly.
    borisCover.fill(QColor(40, 150, 90));
    QByteArray coverBytes;
    {
        QBuffer buffer(&coverBytes);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && borisCover.save(&buffer, "PNG"));
    }
    // The cover is stored before the feed is opened, so the profile page can find it with its
    // first load.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/posts/cover"),
                                 Json{{"userId", kBorisProfile.toStdString()}, {"base64", coverBytes.toBase64().toStdString()}}));

    PostsTab *tab = openPostsFeed(person, window);
    ASSERT_TRUE(tab);
    // Kept for the way back to the chats after the search. openPostsFeed gives null when there is
    // no shell, so the assertion above covers this lookup too.
    MainShell *shell = visibleOne<MainShell>(window);

    // Boris's name on his card opens his posts profile.
    PostCard *card = nullptr;
    // The lambda looks the card up at each try and gives null while the card is not built or not
    // visible. It also leaves `card` set, which the next step reads.
    ASSERT_TRUE(scrollIntoReach(person, tab->column(), [&]() -> QWidget * {
        card = shownPostCard(tab, kBorisPost);
        return card ? card->findChild<PostCardSurface *>() : nullptr;
    })) << "Boris's card never came into view";
    const QPointer<PostCardSurface> surface = card->findChild<PostCardSurface *>();
    // The name is painted by a part and is no widget of its own, so the point to click is worked
    // out from that part's geometry. It is worked out anew at each call, and no point is given
    // while the card is gone or hidden.
    ASSERT_TRUE(person.clickWhenSteady(
        surface, [&]() -> std::optional<QPoint> {
            if (!surface || !surface->isVisible())
                return std::nullopt;
            // The card paints the name on the first line of its author line.
            for (PostCardPart *part : surface->parts())
                if (dynamic_cast<PostCardHeadText *>(part)) {
                    const QRect line = part->geometry();
                    // A point 4 pixels from the left and 9 above the middle falls on the upper of
                    // the two lines: in a box 36 pixels high it is 18 - 9 = 9 below the top.
                    return person.pointOf(surface, line.topLeft() + QPoint(4, line.height() / 2 - 9));
                }
            return std::nullopt;
        },
        "Boris's name"));
    PostsProfileScreen *profile = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        profile = visibleOne<PostsProfileScreen>(window);
        return profile && profile->profile() && pageSettled(profile);
    }, 15000)) << "the name opened no posts profile";
    EXPECT_EQ(readText(*profile->profile(), {"id"}), kBorisProfile);
    // His cover is the picture the service holds, shown to her too.
    EXPECT_TRUE(processEventsUntil([&] { return profile->cover() && profile->cover()->picture().has_value(); }, 15000))
        << "another person's cover never showed";
    // The wait above is only an EXPECT, so the road also gets here without a cover; both the cover
    // and its picture are tested again before the dereference.
    if (profile->cover() && profile->cover()->picture()) {
        const QImage &shown = *profile->cover()->picture();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(40, 150, 90));
    }
    person.shoot(QStringLiteral("posts_profile_boris"));

    // Followed at once: his profile is public.
    ASSERT_TRUE(clickWidget(person, profileRoadButton(profile, "PostsProfileFollow"), "«Подписаться»"));
    // The relationship alone is not enough: the profile must also have stopped being busy, so that
    // the next steps do not run into the middle of the request.
    ASSERT_TRUE(processEventsUntil([&] {
        return !profile->busy() && profile->profile() && readText(*profile->profile(), {"relationship"}) == QLatin1String("accepted");
    }, 15000)) << "the follow did not reach the service";
    // The page builds its buttons again after the answer, a turn later.
    QAbstractButton *follow = nullptr;
    // The lambda leaves `follow` at the button seen last, so that the failure can say which text
    // it carried, or that none was shown.
    EXPECT_TRUE(processEventsUntil([&] {
        follow = profileRoadButton(profile, "PostsProfileFollow");
        return follow && follow->text() == QStringLiteral("Вы подписаны · отписаться");
    })) << "the follow button reads " << (follow ? follow->text().toStdString() : std::string("nothing (none shown)"));
    person.shoot(QStringLiteral("posts_profile_following"));

    // "Написать": the chat with him, titled with his name, then back.
    ASSERT_TRUE(clickWidget(person, profileRoadButton(profile, "PostsProfileMessage"), "«Написать»"));
    ChatDetailScreen *chat = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        chat = visibleOne<ChatDetailScreen>(window);
        return chat && pageSettled(chat);
    }, 15000)) << "«Написать» opened no chat";
    person.shoot(QStringLiteral("posts_profile_chat"));
    // Escape may delete the chat page or only hide it, and a raw pointer could not tell which;
    // either outcome ends the wait.
    const QPointer<ChatDetailScreen> chatShown(chat);
    ASSERT_TRUE(Navigator::of(chat));
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !chatShown || !chatShown->isVisible(); }, 10000)) << "the chat stayed";
    // The profile is expected to have lived on beneath the chat, so the old pointer is used again
    // instead of a new lookup.
    ASSERT_TRUE(processEventsUntil([&] { return profile->isVisible(); }));

    // Back to the feed, and the card's hashtag finds its posts.
    const QPointer<PostsProfileScreen> profileShown(profile);
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !profileShown || !profileShown->isVisible(); }, 10000))
        << "the profile stayed";
    PostCardSurface *body = nullptr;
    // A visible card is not enough this time: null is given until a point over the hashtag is
    // found, so the search goes on while the text offers none. `card` and `body` are both left set
    // for the click.
    ASSERT_TRUE(scrollIntoReach(person, tab->column(), [&]() -> QWidget * {
        card = shownPostCard(tab, kBorisPost);
        body = card ? card->findChild<PostCardSurface *>() : nullptr;
        return body && profileRoadHashtag(card) ? body : nullptr;
    })) << "the card's text never came into view";
    const std::optional<QPoint> tag = profileRoadHashtag(card);
    ASSERT_TRUE(tag);
    // clickAt takes a bare point and cannot know which widget is meant, so the road first asks
    // whether a press there gets to the card's surface.
    ASSERT_TRUE(person.reaches(body, person.pointOf(body, *tag))) << "the hashtag lies under something";
    person.clickAt(person.pointOf(body, *tag));
    PostsSearchScreen *search = nullptr;
    // searched() is asked beside loading(), because a page that has not begun its search is not
    // loading either and would pass too early.
    ASSERT_TRUE(processEventsUntil([&] {
        search = visibleOne<PostsSearchScreen>(window);
        return search && search->searched() && !search->loading();
    }, 15000)) << "the hashtag opened no search";
    EXPECT_EQ(search->lastQuery(), QStringLiteral("#весна"));
    // front() on an empty container is undefined, so an empty result has to end the road here. The
    // tapped card's own post must then be the first one found.
    ASSERT_FALSE(search->results().empty());
    EXPECT_EQ(readText(search->results().front(), {"id"}), kBorisPost);
    person.shoot(QStringLiteral("posts_search_hashtag"));
    const QPointer<PostsSearchScreen> searchShown(search);
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !searchShown || !searchShown->isVisible(); }, 10000))
        << "the search stayed";
    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
    EXPECT_TRUE(processEventsUntil([&] { return !tab->active(); }));

    // The messenger's own profile as a person finds it: her own row among
    // the team's members.
    ChatDetailScreen *team = openChatFromList(person, window, kProfileRoadTeam);
    ASSERT_TRUE(team);
    QWidget *title = team->header()->infoArea();
    ASSERT_TRUE(person.clickWhenSteady(title, [&] { return std::optional(person.pointOf(title)); }, "the group header's title"));
    ChatInfoScreen *info = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        info = visibleOne<ChatInfoScreen>(window);
        return info && !info->isLoading() && info->chat() && pageSettled(info);
    }, 15000)) << "the group header opened no information";
    // A lookup to be called, not a pointer to be kept: it runs for the scrolling and again for the
    // click, so a tile built again in between is still found. `ownRow` below works the same way.
    const auto membersTile = [&] { return info->part(QStringLiteral("chat-info-members")); };
    ASSERT_TRUE(scrollIntoReach(person, info->list(), membersTile)) << "no members tile in reach";
    ASSERT_TRUE(clickWidget(person, membersTile(), "the members tile"));
    ChatMembersScreen *members = nullptr;
    // Her row is part of the condition, since a list that has finished loading could still lack
    // her, and the next steps click exactly that row.
    ASSERT_TRUE(processEventsUntil([&] {
        members = visibleOne<ChatMembersScreen>(window);
        return members && !members->isLoading() && members->memberRow(state.currentUserId()) && pageSettled(members);
    }, 15000)) << "the members page did not list her";
    const auto ownRow = [&] { return members->memberRow(state.currentUserId()); };
    ASSERT_TRUE(scrollIntoReach(person, members->list(), ownRow)) << "her row is out of reach";
    ASSERT_TRUE(clickWidget(person, ownRow(), "her own row"));
    ProfileScreen *messenger = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        messenger = visibleOne<ProfileScreen>(window);
        return messenger && !messenger->isLoading() && messenger->profile() && pageSettled(messenger);
    }, 15000)) << "her row opened no profile";
    EXPECT_TRUE(messenger->isOwn());
    person.shoot(QStringLiteral("posts_messenger_profile"));
    ASSERT_TRUE(clickWidget(person, profileRoadButton(messenger, "profile-posts"), "the profile's publications"));
    PostsProfileScreen *own = nullptr;
    // The message below tells the possible causes apart: which route lies on top, whether a posts
    // profile was visible at all, and if so, which error it holds.
    ASSERT_TRUE(processEventsUntil([&] {
        own = visibleOne<PostsProfileScreen>(window);
        return own && own->profile() && pageSettled(own);
    }, 15000)) << "the messenger's profile opened no posts profile; on top: "
               << (Navigator::of(messenger) ? Navigator::of(messenger)->topRouteName().toStdString() : std::string("none"))
               << (own ? (own->error() ? own->error()->toStdString() : std::string(" (no error)")) : std::string(" (no page)"));
    EXPECT_EQ(readText(*own->profile(), {"id"}), state.currentUserId());

    // An album of two photos, from the "Фото" section.
    QAbstractButton *photos = nullptr;
    // The chips share one object name, and the "section" property tells them apart, so the choice
    // does not hang on the label.
    for (QAbstractButton *chip : own->findChildren<QAbstractButton *>(QStringLiteral("PostsProfileChip")))
        if (chip->isVisible() && chip->property("section").toString() == QLatin1String("photos"))
            photos = chip;
    ASSERT_TRUE(clickWidget(person, photos, "the chip «Фото»"));
    QAbstractButton *create = nullptr;
    ASSERT_TRUE(scrollIntoReach(person, own->column(), [&]() -> QWidget * {
        return create = profileRoadButton(own, "PostsAlbumCreate");
    })) << "«Создать альбом» never showed";
    // Found again at each look: the section may build its buttons again
    // while the person aims, and the button found first is then gone.
    ASSERT_TRUE(person.clickFound([&] { return profileRoadButton(own, "PostsAlbumCreate"); }, "«Создать альбом»"));
    PostAlbumEditor *editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        editor = visibleOne<PostAlbumEditor>(window);
        return editor && pageSettled(editor);
    }, 15000)) << "no album editor opened";
    ASSERT_TRUE(clickWidget(person, editor->titleField(), "the album's name"));
    person.type(QStringLiteral("Walk"));
    ASSERT_TRUE(processEventsUntil([&] { return editor->titleField()->text() == QLatin1String("Walk"); }));
    const QStringList pictures{profileRoadPicture(QStringLiteral("road_album_first.png"), QColor(40, 120, 200)),
                               profileRoadPicture(QStringLiteral("road_album_second.png"), QColor(200, 120, 40))};
    for (const QString &path : pictures) {
        ASSERT_FALSE(path.isEmpty());
        // Counted anew for each photo, so the wait asks for exactly one more: from 0 to 1 for the
        // first and from 1 to 2 for the second. busy() must be over as well, because the next
        // round clicks the add button at once.
        const std::size_t before = editor->media().size();
        ASSERT_TRUE(clickWidget(person, profileRoadButton(editor, "PostAlbumAdd"), "«Добавить фотографии»"));
        ASSERT_TRUE(pickInFileDialog(window, path));
        ASSERT_TRUE(processEventsUntil([&] { return editor->media().size() == before + 1 && !editor->busy(); }, 15000))
            << "the photo was not uploaded: " << editor->error().value_or(QString()).toStdString();
    }
    person.shoot(QStringLiteral("posts_album_editor"));
    const QPointer<PostAlbumEditor> editorShown(editor);
    ASSERT_TRUE(clickWidget(person, profileRoadButton(editor, "PostAlbumSave"), "«Сохранить»"));
    ASSERT_TRUE(processEventsUntil([&] { return !editorShown || !editorShown->isVisible(); }, 15000)) << "the editor stayed";
    PostsAlbumsScreen *albums = nullptr;
    // Exactly one album is asked for, so she must have none when the road starts; with one already
    // on the server the count would become 2 and this wait would run out.
    ASSERT_TRUE(processEventsUntil([&] {
        albums = visibleOne<PostsAlbumsScreen>(window);
        return albums && !albums->loading() && albums->albums().size() == 1;
    }, 15000)) << "the new album is not in the section";
    EXPECT_EQ(readText(albums->albums().front(), {"title"}), QStringLiteral("Walk"));
    EXPECT_EQ(albums->albums().front()["media"].size(), 2u);
    person.shoot(QStringLiteral("posts_profile_albums"));

    // The QR card's link copied.
    ASSERT_TRUE(scrollIntoReach(person, own->column(), [&]() -> QWidget * { return profileRoadButton(own, "PostsProfileQr"); }));
    ASSERT_TRUE(clickWidget(person, profileRoadButton(own, "PostsProfileQr"), "«QR-код профиля»"));
    PostsProfileQrScreen *qr = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        qr = visibleOne<PostsProfileQrScreen>(window);
        return qr && pageSettled(qr);
    }, 15000)) << "no QR card opened";
    person.shoot(QStringLiteral("posts_profile_qr"));
    ASSERT_TRUE(clickWidget(person, profileRoadButton(qr, "PostsQrCopy"), "«Копировать ссылку»"));
    // Compared with the "url" of the profile page below, not with anything on the QR page, so the
    // two pages must agree on the link. It is polled because the text may arrive after the click
    // has returned.
    EXPECT_TRUE(processEventsUntil([&] {
        return QGuiApplication::clipboard()->text() == readText(*own->profile(), {"url"});
    })) << "the link did not reach the clipboard";
}

} // namespace velmina::testing
