/*
 * Drives a publication through the window: text, one photo and a poll of two answers go into the
 * editor, the consent is allowed, and the post then appears in the feed. The result is checked in
 * the feed's data, on the card shown, and in the test server's answers, including the picture as
 * Boris receives it. The post copied from the head of the feed links the halves, as its id finds
 * the card whose menu reopens the editor. The road ends in the chats, with the posts tab no longer
 * active.
 */
#include "app/road_posts_editor.h"

#include "app/person_at_window.h"
#include "app/road_posts_support.h"
#include "app/road_support.h"
#include "api/socket/socket_test_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/composer/media_preview_screen.h"
#include "ui/layout/navigator.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_editor_session.h"
#include "ui/posts/posts_tab.h"
#include "ui/shell/main_shell.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>

namespace velmina::testing {
namespace {

// Typed into the editor and later used to recognise the post at the head of the feed, so no post
// already standing there may carry the same text.
const QString kPostText = QStringLiteral("Первый пост с прогулки");

// The field clicked (brought into the form's view first), then typed into.
bool typeInto(PersonAtWindow &person, QScrollArea *form, QWidget *field, const QString &text,
              const std::function<QString()> &shown)
{
    if (!scrollIntoReach(person, form, field) || !person.click(field))
        return false;
    // Keys go to whichever widget has the focus, so typing before the field has it could lose the
    // first letters.
    if (!processEventsUntil([&] { return QApplication::focusWidget() == field; }))
        return false;
    person.type(text);
    // Only the end of the content is compared, so text already in the field does not fail the
    // check. The getter is passed in because QPlainTextEdit and QLineEdit read their text through
    // different methods.
    return processEventsUntil([&] { return shown().endsWith(text); });
}

// The form can be longer than its view, so the control is scrolled to first; if that fails, no
// click is made.
bool clickInForm(PersonAtWindow &person, QScrollArea *form, QWidget *control, const char *what)
{
    return scrollIntoReach(person, form, control) && clickWidget(person, control, what);
}

} // namespace

void postsEditorRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    PostsTab *tab = openPostsFeed(person, window, [](PostsTab &shown) { return shown.newPostRow()->isVisible(); });
    ASSERT_TRUE(tab) << "the posts tab showed no feed with its new-post row";
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(scrollIntoReach(person, tab->column(), tab->newPostRow()));
    ASSERT_TRUE(clickWidget(person, tab->newPostRow(), "the new-post row"));

    PostEditorScreen *editor = nullptr;
    // Waiting for restoring() to end as well as for the page to settle means the form no longer
    // changes by itself once typing starts.
    ASSERT_TRUE(processEventsUntil([&] {
        editor = visibleOne<PostEditorScreen>(window);
        return editor && pageSettled(editor) && !editor->session().restoring();
    }, 15000)) << "the row opened no editor";
    auto *form = editor->findChild<QScrollArea *>();
    ASSERT_TRUE(form);
    person.shoot(QStringLiteral("posts_editor_opened"));

    auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"));
    ASSERT_TRUE(text);
    ASSERT_TRUE(typeInto(person, form, text, kPostText, [&] { return text->toPlainText(); }))
        << "the text did not reach the editor";

    // A photo from the desktop, through the system's picker and the preview.
    const QString photoPath = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("road_post_photo.png"));
    // One flat colour at a known size: after the round trip through the service, the size and a
    // single pixel are enough to recognise the picture.
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 40));
    ASSERT_TRUE(photo.save(photoPath));
    ASSERT_TRUE(clickInForm(person, form, editor->findChild<QPushButton *>(QStringLiteral("post-editor-attach")),
                            "the attach button"));
    ASSERT_TRUE(pickInFileDialog(window, photoPath));
    Navigator *navigator = Navigator::of(editor);
    ASSERT_TRUE(navigator);
    // The preview goes away after its send button is clicked and may be destroyed, so it is held
    // weakly. The later wait tests it for null before comparing it with the navigator's top page.
    QPointer<MediaPreviewPage> preview;
    ASSERT_TRUE(processEventsUntil([&] {
        preview = qobject_cast<MediaPreviewPage *>(navigator->top());
        return preview && pageSettled(preview);
    }, 10000)) << "one photo opened no preview";
    person.shoot(QStringLiteral("posts_editor_photo_preview"));
    ASSERT_TRUE(clickWidget(person, preview->sendButton(), "the preview's send button"));
    ASSERT_TRUE(processEventsUntil([&] { return !preview || navigator->top() != preview.data(); }))
        << "the preview stayed";
    // An idle session alone would also fit an upload that failed; the one item in the form is what
    // shows success. On a timeout the session's own message is printed.
    ASSERT_TRUE(processEventsUntil([&] {
        return pageSettled(editor) && !editor->session().busy() && editor->session().form().media.size() == 1;
    }, 20000)) << "the photo did not go up: " << editor->session().message().value_or(QString()).toStdString();

    // A poll of two answers.
    ASSERT_TRUE(clickInForm(person, form, editor->findChild<VelminaSwitch *>(QStringLiteral("post-editor-poll")),
                            "the poll's switch"));
    // The poll's fields are looked up only after the form reports the poll as enabled.
    ASSERT_TRUE(processEventsUntil([&] { return editor->session().form().pollEnabled; }));
    auto *question = editor->findChild<QLineEdit *>(QStringLiteral("post-editor-question"));
    ASSERT_TRUE(question && typeInto(person, form, question, QStringLiteral("Куда дальше?"), [&] { return question->text(); }));
    // Both answers are typed through the pointers gathered here, so the fields have to outlive the
    // typing. The count is fatal because the list is indexed at 0 and 1.
    const QList<QLineEdit *> options = editor->findChildren<QLineEdit *>(QStringLiteral("post-editor-option"));
    ASSERT_EQ(options.size(), 2);
    ASSERT_TRUE(typeInto(person, form, options[0], QStringLiteral("В горы"), [&] { return options[0]->text(); }));
    ASSERT_TRUE(typeInto(person, form, options[1], QStringLiteral("К морю"), [&] { return options[1]->text(); }));
    person.shoot(QStringLiteral("posts_editor_with_photo_and_poll"));

    // Published: the first post asks the consent for posts (the terms and
    // the distribution at once, her name and address filled in).
    const QPointer<PostEditorScreen> open(editor);
    ASSERT_TRUE(clickWidget(person, editor->findChild<QPushButton *>(QStringLiteral("post-editor-publish")),
                            "«Опубликовать»"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("posts-quick-consent-allow"), "the consent's «Разрешить»"));
    ASSERT_TRUE(processEventsUntil([&] { return !open || !open->isVisible(); }, 20000)) << "the editor stayed";
    // The emptiness test has to stay before front(), which needs at least one post.
    ASSERT_TRUE(processEventsUntil([&] {
        return pageSettled(tab) && !tab->posts().empty() && readText(tab->posts().front(), {"text"}) == kPostText;
    }, 20000)) << "the new post is not first in the feed";
    person.shoot(QStringLiteral("posts_editor_published"));

    // A copy, not a reference: the feed may replace its posts while events run, and this one is
    // read until the end of the road.
    const Json post = tab->posts().front();
    ASSERT_EQ(post["media"].size(), 1u);
    EXPECT_EQ(post["media"][0]["kind"], "photo");
    const Json *poll = readObject(post, {"poll"});
    ASSERT_TRUE(poll) << post.dump();
    EXPECT_EQ(readText(*poll, {"question"}), QStringLiteral("Куда дальше?"));
    // The service holds her consent for posts, and one publication.
    const std::optional<Json> legal = getFromTestServer(QStringLiteral("/__test/posts/legal?userId=") + state.currentUserId());
    ASSERT_TRUE(legal);
    // Without a "categories" key this yields an empty array, so the expectation below fails and
    // prints the answer.
    const Json granted = (*legal)["state"].value("categories", Json::array());
    EXPECT_NE(std::find(granted.begin(), granted.end(), Json("posts")), granted.end()) << legal->dump();
    const std::optional<Json> sent = getFromTestServer(QStringLiteral("/__test/requests?route=POST%20/api/posts"));
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["requests"].size(), 1u) << "the refused first try is not sent: the consent comes first";
    // Boris, another reader, is given her post with her photo: the post as
    // the service shows it to him, and the picture's bytes as his app asks.
    const std::optional<Json> seen = getFromTestServer(QStringLiteral("/__test/posts/view?id=") + readText(post, {"id"})
                                                       + QStringLiteral("&userId=") + kBoris);
    ASSERT_TRUE(seen && (*seen)["post"].value("media", Json::array()).size() == 1u) << (seen ? seen->dump() : "no answer");
    const std::optional<QByteArray> served = postsMediaSeenBy(kBoris, readText((*seen)["post"]["media"][0], {"id"}));
    ASSERT_TRUE(served) << "the service refuses Boris her photo";
    const QImage shown = QImage::fromData(*served);
    // Data that cannot be decoded gives a null image of size 0 by 0, which fails here.
    EXPECT_EQ(shown.size(), photo.size());
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    // Sums the channel differences at the centre, pixel (32, 24), and leaves room for re-encoding.
    // A pixel of (205, 114, 47) gives 5 + 6 + 7 = 18 and passes; (210, 110, 50) gives 30 and
    // fails.
    EXPECT_LE(std::abs(middle.red() - 200) + std::abs(middle.green() - 120) + std::abs(middle.blue() - 40), 24)
        << "another picture: " << middle.name().toStdString();
    // Seen by the person: the first card of the feed is hers.
    ASSERT_TRUE(processEventsUntil([&] {
        // The feed's data can be right before any card is built from it, so the widget at index 0
        // is checked separately.
        for (const auto &[index, card] : tab->column()->builtCards())
            if (index == 0 && card->isVisible() && readText(card->post(), {"text"}) == kPostText)
                return true;
        return false;
    }, 10000)) << "no card shows the new post";

    // Her post edited from its card's menu: the editor offers the categories
    // the feed holds, and closes untouched.
    const QString id = readText(post, {"id"});
    PostCard *mine = nullptr;
    // The callback finds the card again each time it is called and leaves it in `mine`, so the
    // click below goes to the card that scrolling ended on. Null means that the card is not there.
    ASSERT_TRUE(scrollIntoReach(person, tab->column(), [&]() -> QWidget * {
        mine = shownPostCard(tab, id);
        return mine ? mine->menuButton() : nullptr;
    }));
    ASSERT_TRUE(clickWidget(person, mine->menuButton(), "her post's menu"));
    ASSERT_TRUE(chooseInMenu(person, window, QStringLiteral("Редактировать")));
    QPointer<PostEditorScreen> editing;
    ASSERT_TRUE(processEventsUntil([&] {
        editing = visibleOne<PostEditorScreen>(window);
        return editing && pageSettled(editing) && !editing->session().restoring();
    }, 15000)) << "«Редактировать» opened no editor";
    auto *category = editing->findChild<QComboBox *>(QStringLiteral("post-editor-category"));
    ASSERT_TRUE(category && category->isVisible()) << "the editor offers no category";
    EXPECT_EQ(category->count(), int(tab->categories().size()));
    // Needed beside the equality, which an empty box and a feed without categories would satisfy
    // as 0 == 0.
    EXPECT_GT(category->count(), 0);
    person.shoot(QStringLiteral("posts_editor_edit_from_feed"));
    ASSERT_TRUE(clickWidget(person, editing->findChild<QToolButton *>(QStringLiteral("post-editor-back")), "the editor's back"));
    // The road answers no question after the back button, so an unchanged form has to close
    // without asking one.
    ASSERT_TRUE(processEventsUntil([&] { return !editing || !editing->isVisible(); }, 10000)) << "the untouched editor stayed";

    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
    EXPECT_TRUE(processEventsUntil([&] { return !tab->active(); }));
}

} // namespace velmina::testing
