#pragma once

// A part of the chat page at its own seams, over the test server: a page in
// a shown window with an overlay host and reduced motion. What the part is
// lent of the page (the chat it shows, whether it shows one) the test sets.

#include "chat_screen_test_support.h"

#include "theme/media_settings.h"
#include "ui/layout/overlay_host.h"

#include <QtWidgets/QWidget>
#include <memory>

namespace velmina::testing {

class ChatPagePartTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
        root = std::make_unique<QWidget>();
        (new MediaSettings(root.get()))->setReducedMotion(true);
        overlays = new OverlayHost(root.get(), clock);
        page = new QWidget(root.get());
        root->resize(400, 700);
        root->show();
    }
    void TearDown() override
    {
        root.reset();
        ChatScreenTest::TearDown();
    }

    std::unique_ptr<QWidget> root;
    OverlayHost *overlays = nullptr;
    QWidget *page = nullptr;
    QString chatId = kServerChat;
    bool mounted = true;
    bool done = false;
};

} // namespace velmina::testing
