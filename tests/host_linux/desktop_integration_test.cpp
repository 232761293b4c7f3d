/*
 * Drives the Linux host's desktop integration from the app's end of a queued messenger and checks
 * its answers and side effects. DesktopTest wires a DesktopIntegration to a temporary folder, a
 * recording ringtone player and a counter in place of quitting. Requests go out through call() or
 * result(), which run the event loop until the answer is back; in the other direction, some tests
 * register an app-side handler and let the host call it. Battery reading is also tested directly
 * on small folder trees, and SIGTERM handling on its own.
 */
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "desktop_integration.h"
#include "host_window.h"
#include "platform/messenger_pump.h"
#include "power_supply.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "termination_signal.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace velmina {
namespace {

using channel::EncodableList;
using channel::EncodableMap;
using channel::EncodableValue;
using channel::MethodReply;
using testing::TempDir;
using testing::processEventsUntil;
using ::testing::ElementsAre;

// The player itself is handed over to DesktopIntegration, so it writes into a Log owned by the
// fixture, where the test can still read it.
class RecordingRingtone final : public RingtonePlayer {
public:
    struct Log {
        std::vector<std::pair<QString, bool>> played;
        int stops = 0;
        // What play() reports back; a test sets it to false to act as a player that cannot start
        // the file.
        bool accept = true;
    };
    explicit RecordingRingtone(Log &log) : m_log(log) {}
    bool play(const QString &path, bool loop) override
    {
        m_log.played.emplace_back(path, loop);
        return m_log.accept;
    }
    void stop() override { ++m_log.stops; }

private:
    Log &m_log;
};

// The host's desktop channel over a real queued messenger; the test calls it
// from the app's end.
class DesktopTest : public ::testing::Test {
protected:
    // Neither folder is created here, so a test that writes no files sees a host whose sounds and
    // power supply folders are missing.
    DesktopTest()
    {
        DesktopEnvironment environment;
        environment.soundsFolder = dir.file(QStringLiteral("sounds"));
        environment.powerSupplyRoot = dir.file(QStringLiteral("power_supply"));
        environment.ringtone = std::make_unique<RecordingRingtone>(ringtone);
        environment.quit = [this] { ++quits; };
        desktop = std::make_unique<DesktopIntegration>(messenger.host(), window, std::move(environment));
    }

    // Opens a channel on the app's end, sends one request and processes events until the reply
    // callback has run. If the wait fails, the failure is recorded and the returned optional is
    // empty.
    std::optional<MethodReply> call(const std::string &channelName, std::string method, EncodableValue arguments = {})
    {
        channel::MethodChannel channel(messenger.app(), channelName);
        std::optional<MethodReply> reply;
        // Kept apart from reply because the callback may deliver an empty optional, and that has
        // to end the wait too.
        bool answered = false;
        channel.invokeMethod(std::move(method), std::move(arguments), [&](std::optional<MethodReply> r) {
            reply = std::move(r);
            answered = true;
        });
        EXPECT_TRUE(processEventsUntil([&] { return answered; }));
        return reply;
    }

    // Unwraps a successful answer on the main desktop channel. Any other outcome adds a failure
    // but does not stop the test, which goes on with a default value.
    EncodableValue result(std::string method, EncodableValue arguments = {})
    {
        const auto reply = call("velmina/windows", std::move(method), std::move(arguments));
        if (!reply || !reply->isSuccess()) {
            ADD_FAILURE() << "no success";
            return {};
        }
        return *reply->result();
    }

    // Writes one file per attribute, ending in a newline as the kernel's own files do. Attributes
    // not named keep their earlier files, so a test can change one value of an existing supply.
    void writeSupply(const QString &name, std::map<QString, QByteArray> attributes)
    {
        for (const auto &[attribute, value] : attributes)
            testing::writeFile(dir.file(QStringLiteral("power_supply/") + name + u'/' + attribute), value + '\n');
    }

    // Order matters here: the window takes the clock and the pump takes the messenger, so those
    // come first. desktop is last and is therefore destroyed first, while the messenger, window,
    // ringtone log and quit counter it refers to still exist.
    TempDir dir;
    testing::FakeClock clock;
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    HostWindow window{clock, true};
    RecordingRingtone::Log ringtone;
    int quits = 0;
    std::unique_ptr<DesktopIntegration> desktop;
};

TEST_F(DesktopTest, WhatLinuxLacksGetsTheAnswerTheAppFallsBackTo)
{
    const std::vector<std::pair<std::string, EncodableValue>> cases = {
        {"idleSeconds", 0},
        {"privacy", "unknown"},
        {"registerIntegration", false},
        {"fullScreenBusy", false},
        {"protectScreen", false},
        {"setBadge", nullptr},
        {"setProgress", nullptr},
        {"hidePreview", nullptr},
        {"ringtoneStop", nullptr},
        {"trimMemory", nullptr},
        {"flash", nullptr},
    };
    for (const auto &[method, expected] : cases)
        EXPECT_EQ(result(method), expected) << method;
    // Arguments do not change these fixed answers.
    EXPECT_EQ(result("flash", EncodableMap{{"stop", true}}), EncodableValue(nullptr));
    EXPECT_EQ(result("privacy", EncodableMap{{"device", "webcam"}}), EncodableValue("unknown"));
}

TEST_F(DesktopTest, UnknownMethodAndChannelsWithoutAHostSideAreNotImplemented)
{
    // The channel is known but the method is not; the loop below covers the reverse. In both, a
    // reply has to arrive and say "not implemented", since an empty one would fail the ASSERT
    // before it.
    const auto unknown = call("velmina/windows", "openTheTray");
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->isNotImplemented());
    for (const char *name : {"velmina/calls", "velmina/downloads", "velmina/video_notes", "velmina/media_session",
                             "velmina/live_session", "velmina/notebook", "velmina/voice_transcription",
                             "velmina/message_translation", "velmina/external_url", "velmina/video"}) {
        const auto reply = call(name, "anything", EncodableMap{{"x", 1}});
        ASSERT_TRUE(reply) << name;
        EXPECT_TRUE(reply->isNotImplemented()) << name;
    }
}

TEST_F(DesktopTest, ActivateShowsTheHiddenWindow)
{
    // The fixture creates the window with its second argument true, which keeps it hidden, so
    // becoming visible below is the work of "activate".
    ASSERT_FALSE(window.isVisible());
    EXPECT_EQ(result("activate"), EncodableValue(nullptr));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(DesktopTest, ClipboardGivesItsFirstHundredLocalFiles)
{
    // The web address comes first to show that it is skipped without using up a place: of 251
    // URLs, files 0 to 99 are returned and files 100 to 249 are cut off.
    QList<QUrl> urls{QUrl(QStringLiteral("https://example.org/a.png"))};
    for (int i = 0; i < 250; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/home/u/файл %1.txt").arg(i)));
    auto *data = new QMimeData;
    data->setUrls(urls);
    // The clipboard takes ownership of data, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(data);

    const EncodableValue files = result("clipboardFiles");
    const auto *list = files.getIf<EncodableList>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 100u);
    EXPECT_EQ((*list)[0], EncodableValue("/home/u/файл 0.txt"));
    EXPECT_EQ((*list)[99], EncodableValue("/home/u/файл 99.txt"));

    // Without any files the answer is an empty list, not null, so the app can read it the same
    // way.
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    EXPECT_EQ(result("clipboardFiles"), EncodableValue(EncodableList{}));
}

TEST_F(DesktopTest, BatteryFromThePowerSupplyFolder)
{
    EXPECT_EQ(result("battery"), EncodableValue(EncodableMap{})); // no folder at all
    writeSupply(QStringLiteral("AC"), {{"type", "Mains"}, {"online", "0"}});
    writeSupply(QStringLiteral("BAT0"), {{"type", "Battery"}, {"capacity", "57"}, {"status", "Charging"}});
    // The adapter knows best: unplugged, whatever the battery says.
    EXPECT_EQ(result("battery"), EncodableValue(EncodableMap{{"level", 57}, {"charging", false}}));
    // Only "online" is rewritten; the adapter keeps its "type" file from before. The battery still
    // says "Charging", so the change from false to true comes from the adapter alone.
    writeSupply(QStringLiteral("AC"), {{"online", "1"}});
    EXPECT_EQ(result("battery"), EncodableValue(EncodableMap{{"level", 57}, {"charging", true}}));
}

TEST(PowerSupplyTest, SystemBatteryAndChargingState)
{
    struct Supply {
        QString name;
        std::map<QString, QByteArray> attributes;
    };
    struct Case {
        const char *what;
        std::vector<Supply> supplies;
        EncodableMap expected;
    };
    // An empty expected map means that no usable system battery was found. An adapter that is
    // online outweighs a "Discharging" status, as in the USB-C case, and the status decides when
    // there is no adapter entry. BAT1 is listed before BAT0 on purpose, to show that the name
    // picks the battery and not the order of creation. Charges of 150 and -1 are dropped, not
    // clamped to 100 and 0.
    const std::vector<Case> cases = {
        {"no supplies", {}, {}},
        {"only an adapter", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, {}},
        {"discharging without adapter entry",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Discharging"}}}},
         {{"level", 80}, {"charging", false}}},
        {"full counts as plugged in",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "100"}, {"status", "Full"}}}},
         {{"level", 100}, {"charging", true}}},
        {"not charging counts as plugged in",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "79"}, {"status", "Not charging"}}}},
         {{"level", 79}, {"charging", true}}},
        {"USB-C adapter online",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "30"}, {"status", "Discharging"}}},
          {"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}}},
         {{"level", 30}, {"charging", true}}},
        {"a mouse battery is not the system's",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "15"}}}},
         {}},
        {"first system battery by name",
         {{"BAT1", {{"type", "Battery"}, {"capacity", "20"}, {"status", "Discharging"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Discharging"}}}},
         {{"level", 90}, {"charging", false}}},
        {"absent battery skipped",
         {{"BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "0"}}},
          {"BAT1", {{"type", "Battery"}, {"capacity", "44"}, {"status", "Discharging"}}}},
         {{"level", 44}, {"charging", false}}},
        {"unreadable or out of range charge",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "abc"}}}, {"BAT1", {{"type", "Battery"}, {"capacity", "150"}}},
          {"BAT2", {{"type", "Battery"}, {"capacity", "-1"}}}},
         {}},
    };
    for (const Case &c : cases) {
        // A new folder for each case keeps one case's supplies from being found by the next. With
        // no supplies it exists but is empty, unlike the missing folder in the test above.
        TempDir root;
        for (const Supply &supply : c.supplies) {
            for (const auto &[attribute, value] : supply.attributes)
                testing::writeFile(root.file(supply.name + u'/' + attribute), value + '\n');
        }
        EXPECT_EQ(readBatteryStatus(root.path()), c.expected) << c.what;
    }
}

TEST_F(DesktopTest, RingtonePlaysABareNameFromTheSoundsFolder)
{
    // The file has to exist, because a name missing from the sounds folder is refused before the
    // player is asked.
    testing::writeFile(dir.file(QStringLiteral("sounds/ringtone_incoming.mp3")), "ID3");
    EXPECT_EQ(result("ringtone", EncodableMap{{"file", "ringtone_incoming.mp3"}, {"loop", true}}), EncodableValue(true));
    ASSERT_EQ(ringtone.played.size(), 1u);
    EXPECT_EQ(ringtone.played[0].first, dir.file(QStringLiteral("sounds/ringtone_incoming.mp3")));
    EXPECT_TRUE(ringtone.played[0].second);

    ringtone.accept = false; // the player cannot start it
    // The request still reaches the player, so played grows to two entries. "loop" is left out
    // this time, and the last entry shows that it then counts as false.
    EXPECT_EQ(result("ringtone", EncodableMap{{"file", "ringtone_incoming.mp3"}}), EncodableValue(false));
    EXPECT_FALSE(ringtone.played.back().second);
}

TEST_F(DesktopTest, RingtoneRefusesNamesThatAreNotBareAndStopsTheOldOne)
{
    // This file really exists one level above the sounds folder, so "../secret.mp3" would find it;
    // the refusal comes from the form of the name. In the same way a.mp3 exists, so the final case
    // fails because its arguments are a list and not a map.
    testing::writeFile(dir.file(QStringLiteral("secret.mp3")), "ID3");
    testing::writeFile(dir.file(QStringLiteral("sounds/a.mp3")), "ID3");
    const std::vector<EncodableValue> refused = {
        EncodableMap{{"file", "../secret.mp3"}},
        EncodableMap{{"file", "sub/a.mp3"}},
        EncodableMap{{"file", "..\\secret.mp3"}},
        EncodableMap{{"file", "C:a.mp3"}},
        EncodableMap{{"file", "a.mp3\""}},
        EncodableMap{{"file", ".."}},
        EncodableMap{{"file", ""}},
        EncodableMap{{"file", "missing.mp3"}},
        EncodableMap{{"file", 5}},
        EncodableMap{},
        EncodableList{"a.mp3"},
    };
    // Counting starts from the current value, so stops made before the loop do not matter. Each
    // refused request must then add exactly one.
    int stops = ringtone.stops;
    for (const EncodableValue &arguments : refused) {
        EXPECT_EQ(result("ringtone", arguments), EncodableValue(false));
        EXPECT_EQ(ringtone.stops, ++stops); // the previous ringtone ends whatever follows
    }
    EXPECT_TRUE(ringtone.played.empty());
}

TEST_F(DesktopTest, SecondInstanceReachesTheApp)
{
    // The app's end listens on the same channel name that the host answers on, since calls travel
    // both ways over it.
    channel::MethodChannel app(messenger.app(), "velmina/windows");
    std::vector<channel::MethodCall> calls;
    app.setMethodCallHandler([&](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
        calls.push_back(call);
        result->success();
    });
    desktop->notifySecondInstance({"velmina://chat/3", "Ёж"});
    ASSERT_TRUE(processEventsUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].method, "secondInstance");
    // The arguments arrive as one list of strings in their original order, with non-ASCII text
    // unchanged.
    EXPECT_EQ(calls[0].arguments, EncodableValue(EncodableList{"velmina://chat/3", "Ёж"}));
}

TEST_F(DesktopTest, QuitRequestTheAppDoesNotTakeEndsTheHost)
{
    // No handler is registered on the app's end, so the request comes back unhandled and the host
    // runs its quit callback. That takes a trip through the messenger, hence the wait.
    desktop->requestQuit();
    EXPECT_TRUE(processEventsUntil([&] { return quits == 1; }));
}

TEST_F(DesktopTest, QuitRequestTheAppTakesIsLeftToIt)
{
    channel::MethodChannel app(messenger.app(), "velmina/windows");
    int requests = 0;
    app.setMethodCallHandler([&](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
        requests += call.method == "quitRequested";
        result->success();
    });
    desktop->requestQuit();
    // Waiting for an empty queue lets the app's answer travel back to the host. Checking quits as
    // soon as the request arrived would pass even if the host went on to quit on that answer.
    ASSERT_TRUE(processEventsUntil([&] { return requests == 1 && !messenger.hasPending(); }));
    EXPECT_EQ(quits, 0);
}

TEST(TerminationSignalTest, SigtermArrivesOnTheEventLoop)
{
    TerminationSignal termination;
    // Stops the test before the signal is raised if the handler is not in place, because the
    // default action of SIGTERM would end the whole test process.
    ASSERT_TRUE(termination.installed());
    int received = 0;
    QObject::connect(&termination, &TerminationSignal::received, [&] { ++received; });
    ASSERT_EQ(std::raise(SIGTERM), 0);
    // raise() returns after the handler has run, so a count of zero shows that the signal is only
    // passed on once the event loop turns.
    EXPECT_EQ(received, 0); // nothing happens inside the handler
    EXPECT_TRUE(processEventsUntil([&] { return received == 1; }));
}

} // namespace
} // namespace velmina
