/*
 * Checks that text typed into an editor survives leaving it, whichever way the person goes back.
 * One table of ways back serves the comment, the note and the new post: a round types the way's
 * own short text, leaves by that way, and the next opening must show what was typed. The comment
 * and the post share one growing draft across the rounds, while a new note is made for each way.
 * The last part uses the same ways without typing, to close a settings section. Pages are watched
 * through guarded pointers, since leaving may hide or delete them.
 */
#include "app/road_leaving_editors.h"

#include "app/person_at_window.h"
#include "app/road_comments.h"
#include "app/road_media_bubbles.h"
#include "app/road_notebook.h"
#include "app/road_posts_support.h"
#include "app/road_support.h"
#include "support/test_support.h"
#include "ui/chat_info/chat_settings_screen.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/thread/thread_screen.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/message_list/message_list_view.h"
#include "ui/notebook/note_text_field.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_screen.h"
#include "ui/notebook/notebook_views.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_editor_session.h"
#include "ui/posts/posts_tab.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <functional>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// One way of going back, with the text that marks its round. The texts differ, so a draft that
// lost one round shows which one: after the three ways it reads " esc alt btn".
struct WayBack {
    const char *name;
    // What the person types before it: short, so that each way adds its own.
    const char *typed;
    // The field matters only to the mouse's way, which needs a place to click; the two keyboard
    // ways ignore it.
    std::function<void(PersonAtWindow &, QWidget *field)> leave;
};

const WayBack kWaysBack[] = {
    {"Escape", " esc", [](PersonAtWindow &person, QWidget *) { person.press(Qt::Key_Escape); }},
    {"Alt+Left", " alt", [](PersonAtWindow &person, QWidget *) { person.press(Qt::Key_Left, Qt::AltModifier); }},
    {"the mouse's back button", " btn",
     [](PersonAtWindow &person, QWidget *field) {
         // Only recorded when it fails, as a lambda cannot end the road; the caller's wait for the
         // page to go then stops it.
         EXPECT_TRUE(person.clickWhenSteady(field, [&] { return std::optional(person.pointOf(field)); },
                                            "the field, with the mouse's back button", Qt::BackButton));
     }},
};

// The field clicked, then typed into at its end.
bool typeAtEnd(PersonAtWindow &person, QWidget *field, const QString &text)
{
    // A plain text edit receives the mouse on its viewport but holds the keyboard focus itself. So
    // the click goes to one widget and the focus is checked on the other.
    QWidget *target = field;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        target = plain->viewport();
    if (!person.clickWhenSteady(target, [&] { return std::optional(person.pointOf(target)); }, "the field"))
        return false;
    // Keys sent before the field has the focus could end up in another widget.
    if (!processEventsUntil([&] { return QApplication::focusWidget() == field; }))
        return false;
    // The click sets the caret where it landed, which may be inside the text kept from earlier
    // rounds. Ctrl+End moves it behind the last character, so the new text is added and the
    // expected string stays a simple sum.
    person.press(Qt::Key_End, Qt::ControlModifier);
    person.type(text);
    return true;
}

// A widget that is not a plain text edit reads as empty, without an error.
QString textOf(const QWidget *field)
{
    const auto *plain = qobject_cast<const QPlainTextEdit *>(field);
    return plain ? plain->toPlainText() : QString();
}

// The feed's new-post row clicked: the editor, once its drafts are read.
PostEditorScreen *openNewPost(PersonAtWindow &person, QWidget &window, PostsTab *tab)
{
    if (!scrollIntoReach(person, tab->column(), tab->newPostRow()) || !clickWidget(person, tab->newPostRow(), "the new-post row"))
        return nullptr;
    PostEditorScreen *editor = nullptr;
    // The restored draft has to be in place before the text is compared or typed into. The wait's
    // own result is not looked at; null means that no editor was showing when it ended.
    processEventsUntil([&] {
        editor = visibleOne<PostEditorScreen>(window);
        return editor && pageSettled(editor) && !editor->session().restoring();
    }, 15000);
    return editor;
}

// The channel's post's comments bar clicked: its discussion, loaded.
ThreadScreen *openComments(PersonAtWindow &person, QWidget &window, ChatDetailScreen *channel)
{
    using comments_road::postTarget;
    // The bar is a target inside the list, so it is awaited first and its place is asked for again
    // at the click, when the list may have moved.
    if (!processEventsUntil([&] { return postTarget(person, channel, QStringLiteral("comments")).has_value(); }, 10000)
        || !person.clickWhenSteady(channel->list()->viewport(),
                                   [&] { return postTarget(person, channel, QStringLiteral("comments")); },
                                   "the post's comments bar"))
        return nullptr;
    ThreadScreen *thread = nullptr;
    // A thread that is still loading is not enough: its field is read as soon as this returns.
    processEventsUntil([&] {
        thread = visibleOne<ThreadScreen>(window);
        return thread && pageSettled(thread) && !thread->loading();
    }, 10000);
    return thread;
}

} // namespace

void leavingEditorsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    Q_UNUSED(state);

    // A comment under the channel's post, left unsent.
    {
        ChatDetailScreen *channel = openChatFromList(person, window, comments_road::kCommentedChannel);
        ASSERT_TRUE(channel);
        // Grows with what the rounds type: empty before the first, then " esc", then " esc alt".
        // The comparison at the start of a round therefore checks what the round before left
        // behind, and the first one requires that no unsent comment is there yet.
        QString expected;
        for (const WayBack &way : kWaysBack) {
            SCOPED_TRACE(way.name);
            ThreadScreen *thread = openComments(person, window, channel);
            ASSERT_TRUE(thread) << "the comments bar opened no comments";
            MessageTextField *field = thread->input()->field();
            ASSERT_EQ(textOf(field).toStdString(), expected.toStdString()) << "the unsent comment was not kept";
            ASSERT_TRUE(typeAtEnd(person, field, QString::fromLatin1(way.typed)));
            expected += QString::fromLatin1(way.typed);
            ASSERT_TRUE(processEventsUntil([&] { return textOf(field) == expected; }));
            // The guard is made before leaving, because the page may be deleted by the time its
            // absence is checked.
            const QPointer<ThreadScreen> left(thread);
            way.leave(person, field);
            ASSERT_TRUE(processEventsUntil([&] { return !left || !left->isVisible(); }, 10000)) << "the comments stayed";
        }
        // Boris's row beside the channel while its comments are open: the
        // comments and the channel give way to his chat, the comment kept.
        {
            ThreadScreen *thread = openComments(person, window, channel);
            ASSERT_TRUE(thread) << "the comments bar opened no comments";
            MessageTextField *field = thread->input()->field();
            ASSERT_TRUE(typeAtEnd(person, field, QStringLiteral(" row")));
            expected += QStringLiteral(" row");
            ASSERT_TRUE(processEventsUntil([&] { return textOf(field) == expected; }));
            const QPointer<ThreadScreen> left(thread);
            ASSERT_TRUE(openChatFromList(person, window, media_road::kBorisChat)) << "Boris's row did not open his chat";
            ASSERT_TRUE(processEventsUntil([&] { return !left || !left->isVisible(); }, 10000)) << "the comments stayed";
            // Opening the other chat put the channel away, so the pointer held until now is
            // replaced by the channel opened anew.
            channel = openChatFromList(person, window, comments_road::kCommentedChannel);
            ASSERT_TRUE(channel);
        }
        ThreadScreen *thread = openComments(person, window, channel);
        ASSERT_TRUE(thread);
        // The loop checks a text only at the next opening, so the last one added, " row", needs
        // this further opening.
        EXPECT_EQ(textOf(thread->input()->field()).toStdString(), expected.toStdString());
        person.shoot(QStringLiteral("leaving_editors_01_comment_kept"));
        ASSERT_TRUE(clickWidget(person, thread->backButton(), "the comments' back button"));
    }

    // New notes, each left by another way the moment it is typed.
    {
        using namespace notebook_road;
        NotebookScreen *notebook = openNotebook(person, window);
        ASSERT_NE(notebook, nullptr);
        for (const WayBack &way : kWaysBack) {
            SCOPED_TRACE(way.name);
            ASSERT_TRUE(press(person, notebook->newNoteButton(), "\"Новая заметка\""));
            NotebookEditor *note = shownPage<NotebookEditor>(window);
            ASSERT_NE(note, nullptr);
            // Taken while the editor is still open. The note is later found by this id, which does
            // not depend on its title having been kept.
            const QString id = notebookEntryId(note->entry());
            const QString title = QStringLiteral("Заметка") + QString::fromLatin1(way.typed);
            // Nothing is clicked first: a new note is expected to have the keyboard on its title
            // already, and the wait that follows proves it.
            person.type(title);
            ASSERT_TRUE(processEventsUntil([&] { return note->titleController().text() == title; }))
                << "the typing did not reach the note's title";
            const QPointer<NotebookEditor> left(note);
            way.leave(person, note->titleField());
            // The editor being gone is not enough. The notebook has to be back and no longer busy
            // before the note's row is looked for in it.
            ASSERT_TRUE(processEventsUntil([&] { return (!left || !left->isVisible()) && notebook->isVisible() && !notebook->isBusy(); }, 10000))
                << "the note stayed";
            ASSERT_TRUE(pressNamed(person, notebook, QStringLiteral("notebook-note-") + id, "the note's row"))
                << "the note left by this way is not in the notebook";
            NotebookEditor *again = shownPage<NotebookEditor>(window);
            ASSERT_NE(again, nullptr);
            // Read from the note opened again, so it is the stored title that is compared and not
            // the text of the editor that was left.
            EXPECT_EQ(again->titleController().text().toStdString(), title.toStdString()) << "the title was not kept";
            ASSERT_TRUE(press(person, again->findChild<QWidget *>(QStringLiteral("notebook-editor-back")), "the editor's back"));
            ASSERT_TRUE(processEventsUntil([&] { return notebook->isVisible() && !notebook->isBusy(); }));
        }
        person.shoot(QStringLiteral("leaving_editors_02_notes_kept"));
    }

    // A new post from the feed's row: its draft comes back each time.
    {
        PostsTab *tab = openPostsFeed(person, window, [](PostsTab &shown) { return shown.newPostRow()->isVisible(); });
        ASSERT_TRUE(tab) << "the posts tab showed no feed with its new-post row";
        QString expected;
        for (const WayBack &way : kWaysBack) {
            SCOPED_TRACE(way.name);
            PostEditorScreen *editor = openNewPost(person, window, tab);
            ASSERT_TRUE(editor) << "the row opened no editor";
            auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"));
            ASSERT_TRUE(text);
            // As with the comment, a round checks the draft of the one before, and the first
            // requires an empty editor.
            ASSERT_EQ(text->toPlainText().toStdString(), expected.toStdString()) << "the draft was not kept";
            auto *form = editor->findChild<QScrollArea *>();
            // The text field lies in a scrolling form, so it is brought into reach before the
            // click that gives it the focus.
            ASSERT_TRUE(form && scrollIntoReach(person, form, text));
            ASSERT_TRUE(typeAtEnd(person, text, QString::fromLatin1(way.typed)));
            expected += QString::fromLatin1(way.typed);
            ASSERT_TRUE(processEventsUntil([&] { return text->toPlainText() == expected; }));
            const QPointer<PostEditorScreen> left(editor);
            way.leave(person, text);
            // A question put to the person would keep the editor visible and fail this wait, so
            // leaving has to go through without one.
            ASSERT_TRUE(processEventsUntil([&] { return !left || !left->isVisible(); }, 15000))
                << "the editor stayed (or asked) though a new post keeps its draft";
        }
        PostEditorScreen *editor = openNewPost(person, window, tab);
        ASSERT_TRUE(editor);
        // One more opening checks the text of the last round, which the loop itself did not get to
        // compare.
        EXPECT_EQ(editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"))->toPlainText().toStdString(),
                  expected.toStdString());
        person.shoot(QStringLiteral("leaving_editors_03_post_draft_kept"));
        const QPointer<PostEditorScreen> left(editor);
        person.press(Qt::Key_Escape);
        ASSERT_TRUE(processEventsUntil([&] { return !left || !left->isVisible(); }, 15000)) << "the editor stayed";
    }

    // A section picked from the menu with the mouse, which leaves the
    // keyboard on the menu's row: each way back closes the section shown
    // beside the menu all the same.
    for (const WayBack &way : kWaysBack) {
        // The section is opened afresh in each round, because the way before has closed it. The
        // typed texts play no part here, and the page itself is handed over as the place for the
        // mouse's back button.
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Оформление")));
        ChatSettingsScreen *settings = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (settings = visibleOne<ChatSettingsScreen>(window)) != nullptr; }))
            << "Оформление opened no chat settings page";
        const QPointer<ChatSettingsScreen> left(settings);
        way.leave(person, settings);
        ASSERT_TRUE(processEventsUntil([&] { return !left || !left->isVisible(); }, 10000)) << "the section stayed";
    }
}

} // namespace velmina::testing
