#pragma once

// A window signed in to Anna's account on the seeded test server, for the
// posts views: her posts client, the seeded post of Boris's with every kind
// of attachment, and the scripted stand-ins of the platform (the save
// dialog, the video player, the lifecycle).

#include "state/session/app_state_test_support.h"

#include "platform/app_lifecycle.h"
#include "platform/video_player.h"
#include "state/posts/posts_api.h"
#include "ui/layout/overlay_host.h"
#include "support/shown_widget.h"
#include "ui/navigator_test_window.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_editor_session.h"
#include "ui/posts/posts_deps.h"
#include "ui/posts/posts_design.h"
#include "ui/widgets/export_targets.h"
#include "ui/widgets/velmina_action_menu.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <functional>

#include <vector>

namespace velmina::testing {

// Queued calls and deferred deletes run, a few rounds deep.
inline void settleEvents()
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The four windows a screen is looked at in: 400 and 1200 wide, light and
// dark; `name` ("light_400" and so on) ends its screenshots' names.
struct PostsLook {
    QSize size;
    QString theme;
    QString name;
};
inline std::vector<PostsLook> postsLooks()
{
    std::vector<PostsLook> looks;
    for (const QSize size : {QSize(400, 760), QSize(1200, 800)})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
            looks.push_back({size, theme, theme + QLatin1Char('_') + QString::number(size.width())});
    return looks;
}

inline const QString kBorisMediaPost = QStringLiteral("6650a1f0c0ffee00000000f3");
inline const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
inline const QString kAnnaFirstPost = QStringLiteral("6650a1f0c0ffee00000000f1");

// Answers with the path a test gives; records what it was asked.
class ScriptedSaveDialog final : public SaveFileDialog {
public:
    std::optional<QString> answer;
    std::vector<SaveFileRequest> asked;
    QCoro::Task<std::optional<QString>> pickPath(SaveFileRequest request) override
    {
        asked.push_back(request);
        co_return answer;
    }
};

// Opens at once or when told; plays and pauses as asked.
class ScriptedVideoPlayer final : public VideoPlayer {
public:
    QString source;
    qint64 at = 0;
    qint64 length = 0;
    bool playing = false;
    std::optional<QString> refuse;
    void setSource(const QString &localPath) override { source = localPath; }
    void play() override { playing = true; Q_EMIT playingChanged(true); }
    void pause() override { playing = false; Q_EMIT playingChanged(false); }
    void seek(qint64 ms) override { at = ms; }
    qint64 position() const override { return at; }
    qint64 duration() const override { return length; }
    bool isPlaying() const override { return playing; }
    void open(qint64 ms)
    {
        length = ms;
        Q_EMIT durationChanged(ms);
        QImage frame(320, 180, QImage::Format_RGB32);
        frame.fill(QColor(30, 60, 120));
        Q_EMIT frameReady(frame);
    }
};

class PostsViewTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
    }
    void openWindow(QSize size = QSize(400, 760), const QString &theme = QStringLiteral("light"))
    {
        window = showNavigatorTestWindow(clock, size, theme);
    }
    PostsApi client() { return PostsApi(*state); }
    Json seededPost(const QString &id)
    {
        return control.get(QStringLiteral("/__test/posts/view?id=") + id + QStringLiteral("&userId=") + kAnna)["post"];
    }
    Json requests(const QString &route)
    {
        return control.get(QStringLiteral("/__test/requests?route=") + QString::fromUtf8(QUrl::toPercentEncoding(route)))["requests"];
    }
    void fault(const Json &fault) { control.post(QStringLiteral("/__test/fault"), fault); }
    // Pushes the page as the window's top route.
    void push(QWidget *shown)
    {
        spawnDetached(withoutResult(window.navigator->push(shown, QStringLiteral("page"))));
        window.navigator->finishTransition();
        QCoreApplication::processEvents();
    }
    // The window's widget of that name that shows now.
    template <typename T = QWidget>
    T *shownNamed(const QString &name)
    {
        return shownChild<T>(window.root.get(), name);
    }
    // The same, once it shows.
    QWidget *awaitShown(const QString &name)
    {
        QWidget *found = nullptr;
        processEventsUntil([&] { return (found = shownNamed(name)) != nullptr; });
        return found;
    }
    // The texts of the shown labels of the page's scrolling content that
    // run out of its place: the window at 400 px, the posts pages' centred
    // column (with its margins) on a wide window.
    QStringList labelsOutOfTheColumn(QWidget *page)
    {
        const int width = window.root->width();
        const int band = width > kPostsColumnWidth + 64 ? kPostsColumnWidth + 32 : width;
        const int from = (width - band) / 2;
        QStringList out;
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(window.root.get()) || label->width() <= 0)
                continue;
            bool scrolled = false;
            for (QWidget *up = label->parentWidget(); up && up != page && !scrolled; up = up->parentWidget())
                scrolled = qobject_cast<QScrollArea *>(up) != nullptr;
            const int left = label->mapTo(window.root.get(), QPoint(0, 0)).x();
            if (scrolled && (left < from || left + label->width() > from + band))
                out << label->text();
        }
        return out;
    }
    // The page `open` shows in each look, once loaded (none: it failed):
    // its content in its place, its screenshot named `shot` and the look.
    void shootEachLook(const QString &shot, const std::function<QWidget *(const PostsLook &)> &open)
    {
        for (const PostsLook &look : postsLooks()) {
            window = {};
            openWindow(look.size, look.theme);
            QWidget *page = open(look);
            ASSERT_TRUE(page) << look.name.toStdString();
            settleEvents();
            EXPECT_EQ(labelsOutOfTheColumn(page), QStringList()) << look.name.toStdString();
            saveScreenshot(window.root.get(), shot + look.name);
        }
    }
    // The row of that text in the menu open now.
    QAbstractButton *menuRow(const QString &text)
    {
        if (OverlayLayer *layer = window.overlays->topLayer()) {
            for (GlassMenuPane *pane : layer->findChildren<GlassMenuPane *>())
                for (QAbstractButton *row : pane->rows())
                    if (row->text() == text)
                        return row;
            for (VelminaActionSheet *sheet : layer->findChildren<VelminaActionSheet *>())
                for (QAbstractButton *row : sheet->rows())
                    if (row->text() == text)
                        return row;
        }
        return nullptr;
    }
    // "Редактировать" chosen in the card's menu as a person chooses it: the
    // editor page it opens, once ready (none when it does not open).
    PostEditorScreen *editFromMenu(PostCard *card)
    {
        QTest::mouseClick(card->menuButton(), Qt::LeftButton);
        QAbstractButton *edit = nullptr;
        if (!processEventsUntil([&] { return (edit = menuRow(QStringLiteral("Редактировать"))) != nullptr; }))
            return nullptr;
        QTest::mouseClick(edit, Qt::LeftButton);
        PostEditorScreen *editor = nullptr;
        processEventsUntil([&] {
            editor = nullptr;
            for (PostEditorScreen *one : window.root->findChildren<PostEditorScreen *>())
                if (one->isVisible() && !one->session().restoring())
                    editor = one;
            return editor != nullptr;
        });
        window.navigator->finishTransition();
        settleEvents();
        return editor;
    }
    // The editor's category choice as the person sees it; none while hidden.
    static QStringList categoryChoice(PostEditorScreen *editor)
    {
        QStringList shown;
        if (auto *box = editor->findChild<QComboBox *>(QStringLiteral("post-editor-category")); box && box->isVisible())
            for (int i = 0; i < box->count(); ++i)
                shown << box->itemText(i);
        return shown;
    }
    // The service's categories as the editor offers them.
    static QStringList serviceCategories()
    {
        return {QStringLiteral("Общее"), QStringLiteral("Технологии"), QStringLiteral("Путешествия")};
    }
    PostsDeps deps()
    {
        PostsDeps made;
        made.lifecycle = &lifecycle;
        made.saveDialog = &saveDialog;
        made.makePlayer = [this] {
            auto player = std::make_unique<ScriptedVideoPlayer>();
            players.push_back(player.get());
            return player;
        };
        return made;
    }

    NavigatorTestWindow window;
    ManualAppLifecycle lifecycle;
    ScriptedSaveDialog saveDialog;
    std::vector<QPointer<ScriptedVideoPlayer>> players;
};

} // namespace velmina::testing
