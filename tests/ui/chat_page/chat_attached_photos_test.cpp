// Photos attached in the expanded composer show above the chat's composer;
// their row opens the editor again with them, and the way back keeps them.

#include "ui/chat_state/chat_screen_test_support.h"
#include "ui/chat_page/chat_page_window.h"

#include "state/app_state.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/expanded_chat_composer.h"
#include "ui/composer/composer_status_rows.h"
#include "ui/layout/navigator.h"
#include "utils/async.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLayout>

namespace velmina::testing {

class AttachedPhotosPageTest : public ChatScreenTest {
protected:
    void SetUp() override { signInConnectedWithList(); }
    void TearDown() override
    {
        // The page in this window works on the state that the base class takes down, so it has to
        // go first.
        root.reset();
        ChatScreenTest::TearDown();
    }
    std::unique_ptr<QWidget> root;
};

TEST_F(AttachedPhotosPageTest, TheirRowOpensTheEditorWithThemAndBackKeepsThem)
{
    QTemporaryDir dir;
    QStringList photos;
    // Real image files are written, because the composer is handed paths and the row and the
    // editor have pictures to load from them.
    for (int i = 0; i < 2; ++i) {
        photos << dir.path() + QStringLiteral("/p%1.png").arg(i);
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(photos.last());
    }
    ChatPageWindow window = makeChatPageWindow(QStringLiteral("light"), {400, 760}, clock);
    root = std::move(window.root);
    auto *page = new ChatDetailScreen(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {},
                                      nullptr, &chatOptions);
    auto *navigator = new Navigator;
    root->layout()->addWidget(navigator);
    // The page is pushed on a navigator because the editor opens as a further page and needs one
    // to go to.
    spawnDetached(withoutResult(navigator->push(page)));
    root->show();
    ASSERT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
    ChatDetailScreenState &screen = page->screenState();
    // Hands the page what the editor returns on its way back: the two photos and a caption, not
    // yet sent. The test reaches this state without opening the editor first.
    runTask(screen.applyExpandedComposerResult(screen.takeSendSnapshot(), photos, false, QStringLiteral("подпись"), 7,
                                               false));
    ASSERT_TRUE(processEventsUntil([&] {
        const auto &rows = page->statusRows()->rows();
        return !rows.empty() && rows.front().kind == ComposerStatusRowSpec::Kind::photos;
    })) << "no row for the attached photos";
    EXPECT_TRUE(screen.hasPendingContent());

    page->openExpandedComposer();
    ExpandedChatComposer *editor = nullptr;
    // Searched from the window's root, since the editor opens over the chat page.
    ASSERT_TRUE(processEventsUntil([&] { return (editor = root->findChild<ExpandedChatComposer *>()) != nullptr; }));
    EXPECT_EQ(editor->photos(), photos);
    EXPECT_EQ(editor->value().text, QStringLiteral("подпись"));
    QTest::mouseClick(editor->backButton(), Qt::LeftButton);
    // Going back is not finished with the click; the photos and the caption are read only once the
    // page no longer counts the editor as open.
    ASSERT_TRUE(processEventsUntil([&] { return !screen.expandedComposerOpen(); }));
    // The same list in the same order as at the start: opening the editor and leaving it neither
    // drops nor doubles a photo.
    EXPECT_EQ(screen.attachedPhotosForAccount(), photos);
    EXPECT_EQ(screen.composer().text(), QStringLiteral("подпись"));
}

} // namespace velmina::testing
