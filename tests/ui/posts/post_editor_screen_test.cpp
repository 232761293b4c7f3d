// The post editor screen against the test server: only the progress ring
// until the drafts have loaded, leaving an edited post after a mere tap in
// its text asks first, the attachment limit counted before anything goes
// up, the preview for one photo or video only (a name in capitals too),
// a batch failing part-way keeping its earlier files as a change, and the
// bold button around a selection; leaving a new post right after typing
// saves it and closes without asking; the open preview following each
// edit line by line as a fresh build of the text shows it; the attach and
// preview buttons carry their glyphs in the theme's primary colour.

#include "ui/posts/posts_view_test.h"

#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_editor_session.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_rich_text.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

// Stands in for the system's file dialog: nothing opens, the caller gets a copy of "answer" at
// once and the call is counted. The answer stays for further calls until a test sets another.
class ScriptedPicker final : public FilePicker {
public:
    std::optional<std::vector<PickedFile>> answer;
    int asked = 0;
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest) override
    {
        // Counted before the answer is returned, so attach() can tell that its click reached the
        // picker.
        ++asked;
        // A copy: a task's return moves from what it is given.
        co_return std::optional<std::vector<PickedFile>>(answer);
    }
};

// What the preview was opened with.
struct ScriptedPreview {
    // One entry for each preview asked for, in order, so an unchanged size shows that a batch went
    // up without a preview.
    std::vector<MediaPreviewRequest> opened;
};

// The same text counts the uploads in the request log and names the route to a fault, so both
// speak of one route.
const QString kUpload = QStringLiteral("POST /api/posts/media");

// Most tests open the editor with showEditor(), act on its widgets by object name and then compare
// the session's form with what the test server received. Files come from the scripted picker and
// pass through the scripted preview, so neither opens a window. Tests that go through several
// looks build the editor themselves, with a fresh window each time.
class PostEditorScreenTest : public PostsViewTest {
public:
    // Without a post the editor starts a new one and first restores the drafts; with a post it
    // edits that one. waitReady is false for the test that holds the drafts back, where waiting
    // for them would only time out.
    PostEditorScreen *showEditor(std::optional<Json> post = std::nullopt, bool waitReady = true)
    {
        openWindow();
        // An empty page under the editor, so that leaving the editor has somewhere to go back to.
        push(new QWidget);
        PostsDeps made = deps();
        made.pickFiles = [this](QWidget *, QStringList extensions) {
            EXPECT_TRUE(extensions.contains(QStringLiteral("jpg")));
            return picker.pick({});
        };
        // Notes the request and hands the same path back, as if the person had accepted the
        // picture unchanged, so the upload goes on with the picked file.
        made.previewMedia = [this](QWidget *, QString name, QString path, bool video) -> QCoro::Task<std::optional<QString>> {
            preview.opened.push_back({.fileName = name, .filePath = path,
                                      .type = video ? MediaPreviewType::video : MediaPreviewType::image});
            co_return path;
        };
        editor = new PostEditorScreen(client(), made, {}, std::move(post));
        push(editor);
        if (waitReady) {
            // EXPECT and not ASSERT: the function returns a value, and a fatal assertion compiles
            // only where nothing is returned. A timeout is noted and the test runs on.
            EXPECT_TRUE(processEventsUntil([&] { return !editor->session().restoring(); }));
        }
        settleEvents();
        return editor;
    }
    // Writes a real file into the temporary directory, since the picked file is handed on by its
    // path. The name is kept as given, capitals too, and the size is that of the bytes written;
    // the same name twice overwrites the first file.
    PickedFile file(const QString &name, const QByteArray &bytes = QByteArrayLiteral("bytes"))
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return PickedFile{.path = path, .name = name, .size = bytes.size()};
    }
    void attach(std::vector<PickedFile> files)
    {
        // The answer has to be in place before the click, which may reach the picker at once.
        picker.answer = std::move(files);
        const int before = picker.asked;
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("post-editor-attach")), Qt::LeftButton);
        // The count shows that this click was answered, and busy() that the uploads after it have
        // ended. Idle alone would also be true before anything began. A failure here leaves only
        // this helper; the test itself goes on.
        ASSERT_TRUE(processEventsUntil([&] { return picker.asked == before + 1 && !editor->session().busy(); }));
        settleEvents();
    }
    VelminaAlertDialog *dialogShown()
    {
        // Looks in the top overlay layer alone: null when no layer is open or the top one holds no
        // such dialog.
        OverlayLayer *layer = window.overlays->topLayer();
        return layer ? layer->findChild<VelminaAlertDialog *>() : nullptr;
    }

    QTemporaryDir dir;
    ScriptedPicker picker;
    ScriptedPreview preview;
    QPointer<PostEditorScreen> editor;
};

TEST_F(PostEditorScreenTest, ANewPostShowsOnlyTheRingUntilTheDraftsHaveLoaded)
{
    const QString drafts = QStringLiteral("GET /api/posts/drafts");
    // The drafts' answer is held until the release below, and for one request only, which keeps
    // the editor in its restoring state for as long as the test looks at it.
    fault(Json{{"route", drafts.toStdString()}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    showEditor(std::nullopt, false);
    // Once the request has arrived the editor is known to be waiting for the answer, not still on
    // its way to asking.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(drafts) == 1; }));
    auto *stack = editor->findChild<QStackedWidget *>();
    // Page 0 of the stack is the ring and page 1 the form.
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_FALSE(editor->findChild<QPushButton *>(QStringLiteral("post-editor-publish"))->isEnabled());
    control.post(QStringLiteral("/__test/release"), Json{{"route", drafts.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return !editor->session().restoring(); }));
    EXPECT_EQ(stack->currentIndex(), 1);
    // The form has two poll options from the start, although no poll has been switched on.
    EXPECT_EQ(editor->session().form().poll.options.size(), 2);
    saveScreenshot(window.root.get(), QStringLiteral("post_editor_new_light_400"));
}

TEST_F(PostEditorScreenTest, ATapIntoTheTextOfAnEditedPostThenBackAsks)
{
    const Json seeded = control.post(QStringLiteral("/__test/posts"),
                                     Json{{"userId", kAnna.toStdString()}, {"posts", {{{"text", "Мой пост"}}}}})["posts"][0];
    showEditor(seededPost(toQString(seeded["id"].get<std::string>())));
    auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"));
    // The click goes to the viewport, where a scrolling text widget takes its mouse events. No
    // letter is typed, yet the tap alone has to count as a change.
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(editor->session().changed());
    QTest::mouseClick(editor->findChild<QToolButton *>(QStringLiteral("post-editor-back")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return dialogShown() != nullptr; }));
    const QList<QLabel *> labels = dialogShown()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
        return label->text() == QStringLiteral("Несохранённые изменения будут потеряны.");
    }));
}

TEST_F(PostEditorScreenTest, TheLimitIsCountedBeforeAnythingGoesUp)
{
    showEditor();
    // Put straight into the form, so these nine cause no upload and the request count starts from
    // nothing.
    for (int i = 0; i < 9; ++i)
        editor->session().form().media.push_back(Json{{"id", "m" + std::to_string(i)}, {"kind", "file"}, {"name", "f"}});
    // Nine and two make 11, over the limit of 10, so the whole batch is refused: not even the
    // first file, which would still fit, goes up.
    attach({file(QStringLiteral("a.pdf")), file(QStringLiteral("b.pdf"))});
    EXPECT_EQ(requestsTo(kUpload), 0);
    EXPECT_EQ(editor->session().form().media.size(), 9u);
    // Nine and one make exactly 10, which is still allowed; the refusal before has not blocked the
    // next choice.
    attach({file(QStringLiteral("c.pdf"))});
    EXPECT_EQ(requestsTo(kUpload), 1);
    EXPECT_EQ(editor->session().form().media.size(), 10u);
    EXPECT_TRUE(preview.opened.empty()) << "a file is no photo";
}

TEST_F(PostEditorScreenTest, TheAttachAndPreviewButtonsShowTheirGlyphsInTheThemesPrimary)
{
    const struct {
        const char *button;
        PostSymbol symbol;
    } cases[] = {{"post-editor-attach", PostSymbol::imagePlus}, {"post-editor-preview", PostSymbol::eye}};
    for (const char *theme : {"light", "dark"}) {
        window = {};
        openWindow(QSize(400, 760), QString::fromLatin1(theme));
        editor = new PostEditorScreen(client(), deps(), {}, std::nullopt);
        push(editor);
        ASSERT_TRUE(processEventsUntil([&] { return !editor->session().restoring(); }));
        settleEvents();
        // Taken from the editor once it is in the window, so it is the primary colour of the theme
        // being tried.
        const QColor primary = themeOf(editor).scheme.primary;
        for (const auto &one : cases) {
            auto *button = editor->findChild<QPushButton *>(QString::fromLatin1(one.button));
            ASSERT_TRUE(button && button->isVisible()) << one.button;
            // Both pictures are brought to one pixel format because images of different formats do
            // not compare equal. The sizes must agree too, so the button's icon has to be 18 px
            // like the glyph.
            const QImage shown = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage glyph = VelminaIcons::pixmap(postSymbolIcon(one.symbol), 18, primary).toImage().convertToFormat(
                QImage::Format_ARGB32);
            // Two empty images would compare equal, so the expected glyph must hold something for
            // the comparison to mean anything.
            EXPECT_FALSE(glyph.isNull());
            EXPECT_EQ(shown, glyph) << one.button << " in " << theme;
        }
    }
}

TEST_F(PostEditorScreenTest, OnePhotoOrVideoIsPreviewedAndTwoGoUpDirectly)
{
    showEditor();
    // The capitals in the ending must not keep the photo from being known as one.
    attach({file(QStringLiteral("IMG_0001.JPG"))});
    ASSERT_EQ(preview.opened.size(), 1u);
    EXPECT_EQ(preview.opened[0].type, MediaPreviewType::image);
    EXPECT_EQ(requestsTo(kUpload), 1);
    // Two files at once skip the preview, so its count stays at 1 while the uploads go from 1 to
    // 3.
    attach({file(QStringLiteral("one.png")), file(QStringLiteral("two.png"))});
    EXPECT_EQ(preview.opened.size(), 1u);
    EXPECT_EQ(requestsTo(kUpload), 3);
}

TEST_F(PostEditorScreenTest, TheThirdOfThreeFailingKeepsTwoAndMarksTheFormChanged)
{
    showEditor();
    // The first two uploads pass, the third gets the 400, and only that one.
    fault(Json{{"route", kUpload.toStdString()}, {"skip", 2}, {"status", 400}, {"body", {{"error", "Файл не принят"}}}, {"times", 1}});
    attach({file(QStringLiteral("a.pdf")), file(QStringLiteral("b.pdf")), file(QStringLiteral("c.pdf"))});
    EXPECT_EQ(editor->session().form().media.size(), 2u);
    EXPECT_EQ(editor->session().message(), std::optional<QString>(QStringLiteral("Файл не принят")));
    EXPECT_TRUE(editor->session().changed()) << "the two kept files belong in the next draft";
    // The attachments on screen are counted as well as those in the form, so the failed file must
    // leave no row behind.
    EXPECT_EQ(editor->findChildren<QWidget *>(QStringLiteral("post-editor-attachment")).size(), 2);
}

TEST_F(PostEditorScreenTest, BoldGoesAroundTheSelection)
{
    showEditor();
    auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"));
    text->setPlainText(QStringLiteral("один два"));
    QTextCursor cursor = text->textCursor();
    // The second word begins at 5, after four letters and a space, and ends at 8. Moving with the
    // anchor kept makes this a selection.
    cursor.setPosition(5);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("post-editor-marker-**")), Qt::LeftButton);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("один **два**"));
    // The two stars in front move the end of the word from 8 to 10, so the cursor stands after the
    // word and before the closing stars.
    EXPECT_EQ(text->textCursor().position(), 10);
    EXPECT_EQ(editor->session().form().text, QStringLiteral("один **два**"));
}

TEST_F(PostEditorScreenTest, LeavingANewPostRightAfterTypingSavesItAndClosesWithoutAsking)
{
    showEditor();
    auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"));
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    text->insertPlainText(QStringLiteral("Не потерять"));
    // Pressed with no wait after the typing, so the text must be saved by the leaving itself if it
    // has not been saved yet.
    QTest::mouseClick(editor->findChild<QToolButton *>(QStringLiteral("post-editor-back")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !editor || !window.navigator->holdsPageOf(editor); }));
    EXPECT_EQ(dialogShown(), nullptr);
    const std::vector<Json> saves = bodiesOf(QStringLiteral("PUT /api/posts/drafts/mobile-main-draft"));
    // Exactly one save: leaving must not send the draft a second time.
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["text"], Json("Не потерять"));
}

TEST_F(PostEditorScreenTest, TheFormWithAPollAndThePreviewAtBothWidthsAndThemes)
{
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{1200, "dark"}}) {
        window = {};
        openWindow(QSize(width, 900), QString::fromLatin1(theme));
        push(new QWidget);
        editor = new PostEditorScreen(client(), deps(), {}, std::nullopt);
        push(editor);
        ASSERT_TRUE(processEventsUntil([&] { return !editor->session().restoring(); }));
        auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"));
        // Bold and a hashtag in the text, so that the screenshot of the preview shows both.
        text->setPlainText(QStringLiteral("Первый **пост** с #весна"));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("post-editor-preview")), Qt::LeftButton);
        QTest::mouseClick(editor->findChild<VelminaSwitch *>(QStringLiteral("post-editor-poll")), Qt::LeftButton);
        settleEvents();
        EXPECT_TRUE(editor->session().form().pollEnabled);
        EXPECT_TRUE(editor->findChild<QWidget *>(QStringLiteral("post-editor-preview-card"))->isVisible());
        saveScreenshot(window.root.get(), QStringLiteral("post_editor_poll_preview_%1_%2").arg(QString::fromLatin1(theme)).arg(width));
    }
}

TEST_F(PostEditorScreenTest, AnEditedPostWithItsCategoryInEachLook)
{
    const Json seeded = control.post(QStringLiteral("/__test/posts"),
                                     Json{{"userId", kAnna.toStdString()},
                                          {"posts", {{{"text", "Весной в горах **тихо**"}, {"category", "travel"}}}}})["posts"][0];
    // Handed to the editor directly, not loaded from the service. The post carries the id
    // "travel", and the box has to show the title that belongs to it.
    const std::vector<Json> categories = {Json{{"_id", "general"}, {"title", "Общее"}}, Json{{"_id", "tech"}, {"title", "Технологии"}},
                                          Json{{"_id", "travel"}, {"title", "Путешествия"}}};
    for (const PostsLook &look : postsLooks()) {
        window = {};
        openWindow(look.size, look.theme);
        push(new QWidget);
        editor = new PostEditorScreen(client(), deps(), categories, seededPost(toQString(seeded["id"].get<std::string>())));
        push(editor);
        settleEvents();
        auto *category = editor->findChild<QComboBox *>(QStringLiteral("post-editor-category"));
        // No wait for restoring() comes before this, so the form of an edited post must already be
        // on screen once the events have settled.
        ASSERT_TRUE(category && category->isVisible()) << look.name.toStdString();
        EXPECT_EQ(category->currentText(), QStringLiteral("Путешествия"));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("post-editor-preview")), Qt::LeftButton);
        settleEvents();
        saveScreenshot(window.root.get(), QStringLiteral("post_editor_edit_") + look.name);
    }
}

TEST_F(PostEditorScreenTest, AnInternetRefusalOpensTheDialogAndWithoutTheInternetPublishesAgain)
{
    control.post(QStringLiteral("/__test/posts/legal"), Json{{"legalRequired", false}});
    showEditor();
    auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"));
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    text->insertPlainText(QStringLiteral("Для всех"));
    QTest::mouseClick(editor->findChild<VelminaSwitch *>(QStringLiteral("post-editor-internet")), Qt::LeftButton);
    ASSERT_TRUE(editor->session().form().internet);
    QPointer<PostEditorScreen> shown = editor;
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("post-editor-publish")), Qt::LeftButton);
    VelminaAlertDialog *dialog = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Looked up anew at each turn of the wait, so that after it the pointer holds the dialog
        // actually on screen.
        dialog = dialogShown();
        return dialog && dialog->isVisible();
    }));
    saveScreenshot(window.root.get(), QStringLiteral("post_editor_internet_dialog_light_400"));
    // Chooses to publish without the internet; the editor sends the post again by itself, with no
    // second press of the publish button.
    QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("post-editor-internet-local")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !window.navigator->holdsPageOf(shown); }));
    const std::vector<Json> sent = bodiesOf(QStringLiteral("POST /api/posts"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["internet"], Json(true));
    EXPECT_EQ(sent[1]["internet"], Json(false));
    // The same clientId in both requests marks the second as another try at one post, not as a new
    // post.
    EXPECT_EQ(sent[0]["clientId"], sent[1]["clientId"]);
}

// Every block and run of the document as text: what it says and how.
QStringList describedDocument(const QTextDocument *document)
{
    QStringList lines;
    // The walk ends at the first invalid block, the one past the last. A block without text still
    // gives a line with its margins and height, so an empty line lost or added shows up in the
    // comparison.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        QString line = QStringLiteral("%1 m%2/%3/%4 h%5/%6 q%7 |").arg(block.text())
                           .arg(format.leftMargin()).arg(format.topMargin()).arg(format.bottomMargin())
                           .arg(format.lineHeight()).arg(format.lineHeightType())
                           .arg(format.boolProperty(QTextFormat::UserProperty + 1));
        // A fragment is a stretch of text in one character format, so a format that begins a
        // letter too early or too late changes the runs even where the text is the same.
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            const QTextCharFormat chars = run.fragment().charFormat();
            line += QStringLiteral(" [%1 w%2 i%3 s%4 t%5:%6 c%7]").arg(run.fragment().text())
                        .arg(chars.fontWeight()).arg(chars.fontItalic()).arg(chars.font().pixelSize())
                        .arg(chars.intProperty(QTextFormat::UserProperty + 2))
                        .arg(chars.stringProperty(QTextFormat::UserProperty + 3))
                        .arg(chars.foreground().color().name());
        }
        lines.append(line);
    }
    return lines;
}

TEST_F(PostEditorScreenTest, TheOpenPreviewFollowsEachEditAsAFreshBuildOfTheTextShowsIt)
{
    showEditor();
    auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"));
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("post-editor-preview")), Qt::LeftButton);
    auto *card = editor->findChild<QWidget *>(QStringLiteral("post-editor-preview-card"));
    ASSERT_TRUE(card && card->isVisible());
    // From here on "preview" is the text widget inside the card and hides the fixture's member of
    // that name.
    auto *preview = card->findChild<PostRichText *>();
    // A quote, a list item, a heading, a link with bold text, an empty line and a plain one: the
    // edits below each touch some of these.
    const QString start = QStringLiteral("> цитата\n- пункт\n## раздел\nссылка https://velmina.ru/a и **жирный**\n\nконец");
    // Each edit from the text before it, as the person makes it.
    const struct {
        const char *what;
        // The order matters, as each edit searches what the last one left. The split turns "пункт"
        // into "пу" and "нкт" on two lines, and the join finds that very break and removes it. The
        // first line's edit replaces six letters, just the word "первая" that the paste put there,
        // leaving "## Нулевая" before the link.
        std::function<QString(QString)> edit;
    } edits[] = {
        {"a letter in the middle", [](QString t) { return t.insert(t.indexOf(u'и'), u'ж'); }},
        {"a line split in two", [](QString t) { return t.insert(t.indexOf(QStringLiteral("пункт")) + 2, u'\n'); }},
        {"two lines joined", [](QString t) { return t.remove(t.indexOf(QStringLiteral("пу\n")) + 2, 1); }},
        {"a plain line made a quote", [](QString t) { return t.replace(QStringLiteral("\nконец"), QStringLiteral("\n> конец")); }},
        {"the link's line cut out", [](QString t) { return t.remove(QRegularExpression(QStringLiteral("ссылка[^\n]*\n"))); }},
        {"lines pasted at the start", [](QString t) { return QStringLiteral("первая https://velmina.ru/b\n- вторая\n") + t; }},
        {"the last line removed", [](QString t) { return t.left(t.lastIndexOf(u'\n')); }},
        {"the first line changed", [](QString t) { return t.replace(0, 6, QStringLiteral("## Нулевая")); }},
        {"all of it gone", [](QString) { return QString(); }},
        {"one line again", [](QString) { return QStringLiteral("снова @anna #тег"); }},
    };
    // Set with the preview already open, so each edit meets a document built earlier and not an
    // empty one.
    text->setPlainText(start);
    for (const auto &[what, edit] : edits) {
        // This replaces the whole text of the field even for one letter, so the preview gets no
        // hint of which line changed.
        text->setPlainText(edit(text->toPlainText()));
        // An empty text shows the placeholder instead, so "all of it gone" and "one line again"
        // also try the way into the placeholder and out of it.
        const QString shown = text->toPlainText().isEmpty() ? QStringLiteral("Текст публикации появится здесь") : text->toPlainText();
        // Made anew for each edit as the measure to compare with. It is a child of the card but
        // lives on the stack: it leaves the card at the end of the turn, before the card could
        // delete it.
        PostRichText fresh(shown, {}, card);
        ASSERT_EQ(preview->text(), shown) << what;
        EXPECT_EQ(describedDocument(preview->document()), describedDocument(fresh.document())) << what;
        // Counted apart from the formats, to catch a link of a removed line that is still kept as
        // tappable.
        EXPECT_EQ(preview->tappableCount(), fresh.tappableCount()) << what;
        // Laid out as tall as the fresh build at the preview's width.
        fresh.resize(preview->size());
        // The fresh widget is never shown, and a hidden widget gets its resize event only on
        // showing. The width is therefore set on the document itself; otherwise the lines could
        // break elsewhere and the heights would not compare.
        fresh.document()->setTextWidth(preview->document()->textWidth());
        EXPECT_EQ(preview->document()->size().height(), fresh.document()->size().height()) << what;
    }
}

} // namespace
} // namespace velmina::testing
