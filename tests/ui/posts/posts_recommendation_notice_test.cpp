// The feed's recommendation notice against the test server: the read
// version of the posts settings decides whether it shows (a failed or
// malformed answer shows it), "Подробнее" opens "Как устроена лента",
// a tap outside dismisses it and leaves the notice, "Полные правила" opens
// the site's page with the dialog still open, "Понятно" records the
// reading once and hides the notice at once without asking the settings
// again, and a refused acknowledgement says why and can be pressed again.

#include "ui/posts/posts_view_test.h"

#include "config/media_urls.h"
#include "services/open_link.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/posts_recommendation_notice.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

// Takes the place of the real launcher: a pressed link is kept in a list in the order of the
// presses, and no browser starts.
class LinkRecorder final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

class PostsRecommendationNoticeTest : public PostsViewTest {
protected:
    // Has to run before showNotice(), which already waits for the answer to the settings request;
    // a record seeded later would not be seen.
    void seedSettings(const Json &settings)
    {
        control.post(QStringLiteral("/__test/posts/settings"), Json{{"userId", kAnna.toStdString()}, {"settings", settings}});
    }
    // The notice under a title, as the feed puts it; waits for its answer.
    PostsRecommendationNotice *showNotice(QSize size = QSize(400, 760), const QString &theme = QStringLiteral("light"))
    {
        openWindow(size, theme);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(12, 90, 12, 12);
        column->addWidget(new QLabel(QStringLiteral("Для вас"), page));
        // The page is the notice's parent and owns it; the fixture keeps just a QPointer. The
        // recorder goes in by address, so the links a test presses end up in the fixture's own
        // list.
        notice = new PostsRecommendationNotice(client(), &links, page);
        column->addWidget(notice);
        // The stretch takes the spare height, so the notice keeps its size hint, which a test
        // below measures.
        column->addStretch(1);
        push(page);
        // A failed request counts as answered too, or the refused case would wait here in vain.
        // EXPECT and not ASSERT, since a function that returns a value cannot use the latter.
        EXPECT_TRUE(processEventsUntil([&] { return notice->answered(); }));
        settleEvents();
        return notice;
    }
    // Null as soon as the top layer starts to close, even while the layer still exists, so "no
    // dialog" means dismissed and not yet necessarily deleted.
    VelminaAlertDialog *dialog() const
    {
        if (OverlayLayer *layer = window.overlays->topLayer(); layer && !layer->isClosing())
            return layer->findChild<VelminaAlertDialog *>(QStringLiteral("posts-recommendations-dialog"));
        return nullptr;
    }
    VelminaAlertDialog *openDialog()
    {
        QTest::mouseClick(notice->moreButton(), Qt::LeftButton);
        EXPECT_TRUE(processEventsUntil([&] { return dialog() && dialog()->isVisible(); }));
        settleEvents();
        return dialog();
    }
    // Looks the button up afresh at each call and does not check dialog(), so call it only while
    // the dialog is open.
    VelminaFilledButton *confirm() const
    {
        return dialog()->findChild<VelminaFilledButton *>(QStringLiteral("posts-recommendations-confirm"));
    }
    QString snack() { return window.overlays->currentSnack() ? window.overlays->currentSnack()->text() : QString(); }

    LinkRecorder links;
    QPointer<PostsRecommendationNotice> notice;
};

TEST_F(PostsRecommendationNoticeTest, TheReadVersionDecidesAndAnAnswerThatCannotBeReadShowsTheNotice)
{
    struct Case {
        const char *name;
        Json settings;
        bool shown;
    };
    // The line runs between 0 and 1: 0 shows the notice, 1 and 2 hide it. The text "1" is not
    // taken for the number, so it shows the notice like an absent version.
    const std::vector<Case> cases = {
        {"absent", Json{{"revision", 1}}, true},
        {"null", Json{{"recommendationsReadVersion", nullptr}}, true},
        {"zero", Json{{"recommendationsReadVersion", 0}}, true},
        {"one", Json{{"recommendationsReadVersion", 1}}, false},
        {"two", Json{{"recommendationsReadVersion", 2}}, false},
        {"a text", Json{{"recommendationsReadVersion", "1"}}, true},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        seedSettings(one.settings);
        showNotice();
        EXPECT_EQ(notice->noticeHidden(), !one.shown);
        EXPECT_EQ(notice->isVisible(), one.shown);
        // Drops the window with its page, so the next case builds a new notice that reads its own
        // record.
        window = {};
    }
    // No settings at all: shown too.
    fault(Json{{"route", "GET /api/posts/settings"}, {"status", 400}, {"body", Json{{"error", "Сервис недоступен"}}}});
    showNotice();
    EXPECT_TRUE(notice->isVisible());
}

TEST_F(PostsRecommendationNoticeTest, DismissingLeavesTheNoticeAndTheRulesOpenBesideTheDialog)
{
    showNotice();
    ASSERT_TRUE(notice->isVisible());
    // Equal heights mean the column neither stretches nor squeezes the notice.
    EXPECT_EQ(notice->height(), notice->sizeHint().height());
    saveScreenshot(window.root.get(), QStringLiteral("posts_recommendation_notice_light_400"));
    ASSERT_TRUE(openDialog());
    saveScreenshot(window.root.get(), QStringLiteral("posts_recommendation_dialog_light_400"));
    QTest::mouseClick(dialog()->findChild<QWidget *>(QStringLiteral("posts-recommendations-rules")), Qt::LeftButton);
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened[0], siteUri(QStringLiteral("/recommendations")));
    EXPECT_TRUE(dialog());

    // A tap outside the dialog dismisses it.
    QWidget *barrier = window.root->childAt(QPoint(5, 5));
    ASSERT_TRUE(barrier);
    // The point is given in the window's coordinates, but a click wants those of the widget it
    // lands on, hence mapFrom. (5, 5) is in the corner, clear of the dialog.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(window.root.get(), QPoint(5, 5)));
    ASSERT_TRUE(processEventsUntil([&] { return !dialog(); }));
    settleEvents();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->noticeHidden());
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/posts/recommendations/read")), 0);
}

TEST_F(PostsRecommendationNoticeTest, GotItSavesOnceAndHidesTheNoticeWithoutAskingAgain)
{
    showNotice(QSize(1200, 800), QStringLiteral("dark"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_recommendation_notice_dark_1200"));
    ASSERT_TRUE(openDialog());
    saveScreenshot(window.root.get(), QStringLiteral("posts_recommendation_dialog_dark_1200"));
    // The answer is held until the release below; without that the "Сохраняем…" state could pass
    // before it is checked.
    fault(Json{{"route", "POST /api/posts/recommendations/read"}, {"afterRoute", true}, {"hold", true}});
    QTest::mouseClick(confirm(), Qt::LeftButton);
    // Checked with no wait after the click: the button has to lock in the same step, or a quick
    // second press would send again.
    EXPECT_EQ(confirm()->text(), QStringLiteral("Сохраняем…"));
    EXPECT_FALSE(confirm()->isEnabled());
    QTest::mouseClick(confirm(), Qt::LeftButton);
    // The request must have reached the server before the release, which otherwise would find
    // nothing held.
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("POST /api/posts/recommendations/read")).size() == 1; }));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return notice->noticeHidden(); }));
    settleEvents();
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(notice->isVisible());
    const std::vector<Json> sent = bodiesOf(QStringLiteral("POST /api/posts/recommendations/read"));
    ASSERT_EQ(sent.size(), 1u);
    // The client sends an empty object and no version; the 1 found in the store below is the
    // service's own doing.
    EXPECT_EQ(sent[0], Json::object());
    // The one request is the notice's first; hiding must follow from the acknowledgement alone.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/posts/settings")), 1);
    EXPECT_EQ(control.get(QStringLiteral("/__test/posts/settings?userId=") + kAnna)["settings"]["recommendationsReadVersion"], 1);
}

TEST_F(PostsRecommendationNoticeTest, ARefusedAcknowledgementSaysWhyAndCanBePressedAgain)
{
    showNotice();
    ASSERT_TRUE(openDialog());
    // The fault is used up by one request although no "times" is given, which is why the second
    // press below gets through.
    fault(Json{{"route", "POST /api/posts/recommendations/read"}, {"status", 409}, {"body", Json{{"error", "Сервис занят"}}}});
    QTest::mouseClick(confirm(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Сервис занят"); }));
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(confirm()->isEnabled());
    EXPECT_EQ(confirm()->text(), QStringLiteral("Понятно"));
    EXPECT_TRUE(notice->isVisible());
    // The second press goes through.
    QTest::mouseClick(confirm(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return notice->noticeHidden(); }));
}

} // namespace
} // namespace velmina::testing
