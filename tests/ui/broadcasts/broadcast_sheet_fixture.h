/*
 * Signs Анна in to a channel freshly made on the test server, then gives a test three views of
 * what follows: the widgets on screen, the events the server received and the broadcast record it
 * holds. SetUp prepares the server and the state only; a test calls window() itself before it
 * touches the overlays or the navigator. goLive() needs no window, as it works on the state alone.
 * The lookups answer null or empty when there is nothing to find, so a test can wait on them in a
 * loop.
 */
#pragma once

// A window over the test server in which Анна owns the channel "Новости
// Velmina" (Борис reads it) and may start a broadcast in it; the sheets open
// over the window's overlay host. The broadcast media capture nothing.

#include "state/chats/chats_test_support.h"

#include "services/channel_broadcast_service.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/broadcasts/fake_broadcast_media.h"
#include "state/calls/fake_call_media.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"
#include "ui/navigator_test_window.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {

class BroadcastSheetTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // Both fakes are in place before the base set-up runs, so whatever it builds from these
        // two members already gets them.
        callMedia = &callMediaFake;
        broadcastMedia = [log = mediaLog] { return std::make_unique<FakeBroadcastMedia>(log); };
        // A fatal failure inside the base only leaves the base function; the wrapper ends this one
        // too.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        const Json made = control.post(QStringLiteral("/__test/chat"),
            Json{{"type", "channel"}, {"name", "Новости Velmina"}, {"owner", kAnna.toStdString()},
                 {"participants", Json::array({kAnna.toStdString(), kBoris.toStdString()})}});
        channelId = readText(made, {"chatId"});
        ASSERT_FALSE(channelId.isEmpty());
        signInConnected(kAnna);
        // The list is fetched after signing in, and the check below proves the channel reached the
        // client before a test relies on it.
        runTask(chats().refreshChats());
        ASSERT_TRUE(chats().chatById(channelId));
    }
    void TearDown() override
    {
        // The window goes before the state, because sheets opened over it work with that state.
        root.reset();
        state.reset();
    }
    ChannelBroadcastService &service() { return state->channelBroadcasts(); }

    void window(QSize size = {400, 760}, const QString &theme = QStringLiteral("light"), double textScale = 1.0)
    {
        // The old window is destroyed before the new one is built; the assignment below alone
        // would let the two overlap. Widgets found earlier are gone after this call.
        root.reset();
        NavigatorTestWindow shown = showNavigatorTestWindow(clock, size, theme, textScale);
        root = std::move(shown.root);
        media = shown.media;
        themes = shown.themes;
        overlays = shown.overlays;
        navigator = shown.navigator;
    }
    // Анна goes live in her channel; the broadcast's id.
    QString goLive(const char *mode = "audio")
    {
        // EXPECT rather than ASSERT, since an ASSERT cannot return from a function that has a
        // result. A failed start gives an empty id below.
        EXPECT_EQ(runTask(state->broadcasts().startChannelBroadcast(channelId, QString::fromLatin1(mode),
                                                                    QStringLiteral("Утренний эфир"))),
                  std::nullopt);
        const auto &current = service().currentBroadcast();
        return current ? current->id : QString();
    }
    // What Анна sent of that event, as the server received it.
    std::vector<Json> sent(const char *event)
    {
        std::vector<Json> out;
        // Keeps the order of arrival. An event without arguments still adds a null entry, so the
        // count stays right.
        for (const Json &entry : control.receivedEvents(QString::fromLatin1(event)))
            if (readText(entry, {"userId"}) == kAnna)
                out.push_back(entry["args"].empty() ? Json() : entry["args"][0]);
        return out;
    }
    // The payload without the envelope every action carries (after checking
    // it is there and names the broadcast).
    static Json fieldsOf(Json payload, const QString &broadcastId)
    {
        EXPECT_EQ(readText(payload, {"broadcastId"}), broadcastId);
        EXPECT_FALSE(readText(payload, {"operationId"}).isEmpty());
        EXPECT_TRUE(payload.contains("timestamp"));
        // The id is already checked, and the operation id and the time cannot be known beforehand;
        // what is left can be compared as a whole object.
        payload.erase("broadcastId");
        payload.erase("operationId");
        payload.erase("timestamp");
        return payload;
    }
    Json serverRecord(const QString &id)
    {
        const Json all = control.get(QStringLiteral("/__test/broadcasts"));
        for (const Json &record : all["broadcasts"])
            if (readText(record, {"id"}) == id)
                return record;
        return Json();
    }
    OverlayLayer *topLayer() const { return overlays ? overlays->topLayer() : nullptr; }
    // Passes over widgets marked "gone" and those hidden below the root; among several matches the
    // last one found wins. Visibility is asked relative to the root, so the window itself need not
    // be on screen.
    template <typename T = QWidget> T *shown(const QString &name) const
    {
        if (!root)
            return nullptr;
        T *found = nullptr;
        for (T *w : root->findChildren<T *>(name))
            if (!w->property("gone").toBool() && w->isVisibleTo(root.get()))
                found = w;
        return found;
    }
    QString snack() const
    {
        SnackBar *bar = overlays ? overlays->currentSnack() : nullptr;
        return bar ? bar->text() : QString();
    }
    void click(QWidget *widget)
    {
        // Stops this helper only: after a null widget the calling test goes on with one failure
        // noted.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Types the text key by key as a keyboard of its letters would (the
    // test library's typing knows Latin keys only).
    static void typeInto(QWidget *widget, const QString &text)
    {
        // One key event per UTF-16 unit, so a character outside the basic plane would arrive in
        // two halves. Cyrillic letters take one unit each.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(widget, &release);
        }
    }
    void settleLayers()
    {
        // Needs an earlier window() call, as the overlays are used unchecked.
        for (OverlayLayer *layer : overlays->layers())
            layer->finishAnimation();
        QCoreApplication::processEvents();
    }

    FakeCallMedia callMediaFake;
    std::shared_ptr<BroadcastMediaLog> mediaLog = std::make_shared<BroadcastMediaLog>();
    QString channelId;
    std::unique_ptr<QWidget> root;
    // These four are borrowed from the window that root holds, and change with it.
    MediaSettings *media = nullptr;
    ThemeController *themes = nullptr;
    OverlayHost *overlays = nullptr;
    Navigator *navigator = nullptr;
};

} // namespace velmina::testing
