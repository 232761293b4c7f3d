#pragma once

// The chats tab in a window of its own, with the window's overlays: on
// chats loaded into the state, or on Anna's seeded chats of the test server
// (Boris, Dmitry and the team group).

#include "ui/signed_in_window_test.h"

#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

namespace velmina::testing {

inline const QString kSeededBoris = QStringLiteral("6650a1f0c0ffee00000000c1");
inline const QString kSeededDmitry = QStringLiteral("6650a1f0c0ffee00000000c2");
inline const QString kSeededTeam = QStringLiteral("6650a1f0c0ffee00000000c3");

class ChatListFixture : public SignedInWindowTest {
protected:
    void makeWindow() override
    {
        SignedInWindowTest::makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    ChatsTab *build(QSize size)
    {
        tab = new ChatsTab(*state, [this](const ChatSelection &s) { selections.push_back(s); }, &options);
        showPage(pageAround(tab), size);
        return tab;
    }
    QPoint rowCentre(const QString &chatId)
    {
        const QRect rect = tab->rowsView()->rowRect(chatId);
        EXPECT_FALSE(rect.isEmpty()) << chatId.toStdString() << " among " << tab->visibleRowKeys().join(", ").toStdString();
        return rect.center();
    }
    void click(const QString &chatId, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(tab->rowsView(), button, {}, rowCentre(chatId));
        settle();
    }
    // The rows of the menu or sheet shown on top.
    QList<QAbstractButton *> menuRows()
    {
        OverlayLayer *layer = overlays->topLayer();
        if (!layer)
            return {};
        if (auto *pane = layer->findChild<GlassMenuPane *>())
            return pane->rows();
        if (auto *sheet = layer->findChild<VelminaActionSheet *>())
            return sheet->rows();
        return {};
    }
    QStringList menuLabels()
    {
        QStringList labels;
        for (QAbstractButton *row : menuRows())
            labels.append(row->text());
        return labels;
    }
    void choose(const QString &label)
    {
        for (QAbstractButton *row : menuRows())
            if (row->text() == label) {
                row->click();
                settle();
                return;
            }
        ADD_FAILURE() << "no entry " << label.toStdString() << " in " << menuLabels().join(", ").toStdString();
    }
    QString snackText() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Waits for the state's notifications until the condition holds (5 s at most).
    void waitForState(const std::function<bool()> &done)
    {
        QSignalSpy changes(state.get(), &AppState::changed);
        for (int i = 0; i < 50 && !done(); ++i)
            changes.wait(100);
    }

    OverlayHost *overlays = nullptr;
    ChatsTab *tab = nullptr;
    std::vector<ChatSelection> selections;
};

// Anna on a fresh seeded server, her list loaded.
class SeededChatListFixture : public ChatListFixture {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // A private chat without messages stays out of the list.
        for (const auto &[chat, sender] : {std::pair{kSeededBoris, kBoris},
                                           std::pair{kSeededDmitry, QStringLiteral("6650a1f0c0ffee0000000003")}})
            control.post(QStringLiteral("/__test/messages"), Json{{"chatId", chat.toStdString()},
                                                                  {"senderId", sender.toStdString()},
                                                                  {"count", 1},
                                                                  {"content", "Привет!"}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        runTask(state->chats().refreshChats());
        settle();
    }
};

} // namespace velmina::testing
