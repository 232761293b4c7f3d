// Every chat page comes from the one factory, with the whole wiring: a chat
// opened from another (a forward's target or source) records as the first
// one does.

#include "ui/chat_state/chat_screen_test_support.h"

#include "ui/navigator_test_window.h"
#include "platform/media_recording.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/composer/smart_message_input.h"
#include "ui/composer/smart_record_action_button.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

namespace velmina::testing {
namespace {

// Whatever opens a chat asks the factory: no other file of the app makes
// a chat page, so none can leave a part of the wiring out.
TEST(ChatPageFactory, IsTheOnePlaceThatBuildsChatPages)
{
    const QRegularExpression builds(QStringLiteral(
        R"((new\s+ChatDetailScreen\s*[({])|(make_(unique|shared)\s*<\s*ChatDetailScreen\s*>)|(^\s*ChatDetailScreen\s+\w+\s*[({]))"),
        QRegularExpression::MultilineOption);
    QStringList builders;
    QDirIterator files(QStringLiteral(VELMINA_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++read;
        if (builds.match(QString::fromUtf8(file.readAll())).hasMatch())
            builders << QDir(QStringLiteral(VELMINA_SOURCE_DIR)).relativeFilePath(file.fileName());
    }
    EXPECT_GT(read, 100) << "the app's sources were not found";
    EXPECT_EQ(builders, QStringList{QStringLiteral("app/ui/chat/chat_page_factory.cpp")});
}

class ChatPageFactoryTest : public ChatScreenTest {
protected:
    bool recordOffered(ChatDetailScreen *page)
    {
        return processEventsUntil([&] {
            auto *button = qobject_cast<SmartRecordActionButton *>(page->messageInput()->actionControl());
            return button && button->isVisible();
        });
    }
};

// A chat opened from a chat (here a forward's source, as a forward's
// target opens) comes from the same factory and offers the microphone.
TEST_F(ChatPageFactoryTest, AChatOpenedFromAChatIsWiredAsTheFirst)
{
    const std::unique_ptr<RecordingDevices> devices = createGeneratedRecordingDevices(clock);
    NavigatorTestWindow window = showNavigatorTestWindow(clock, {420, 720}, QStringLiteral("light"));
    ChatPageFactory factory({.state = *state, .options = &chatOptions, .recording = devices.get()});
    ChatDetailScreen *first = factory.push(*window.navigator, {.chatId = kServerChat, .title = QStringLiteral("Борис")});
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->top() == first && !first->screenState().history().initialLoading(); }));
    EXPECT_TRUE(recordOffered(first)) << "the first chat offers no microphone";

    first->openForwardedChat(kTeamChat, QStringLiteral("Команда Velmina"));
    ChatDetailScreen *opened = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        opened = qobject_cast<ChatDetailScreen *>(window.navigator->top());
        return opened && opened != first && !opened->screenState().history().initialLoading();
    }));
    EXPECT_EQ(factory.built(), 2);
    EXPECT_EQ(&opened->pageFactory(), &factory) << "the opened chat builds its own openings elsewhere";
    EXPECT_TRUE(recordOffered(opened)) << "the chat opened from a chat offers no microphone";
    saveScreenshot(window.root.get(), QStringLiteral("chat_opened_from_a_chat_420"));
    // Its back closes it while it is on top.
    opened->backButton()->click();
    EXPECT_TRUE(processEventsUntil([&] { return window.navigator->top() == first; }));
}

} // namespace
} // namespace velmina::testing
