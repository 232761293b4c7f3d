#include "app/road_recording.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/composer/smart_message_input.h"
#include "ui/composer/smart_record_action_button.h"
#include "ui/layout/overlay_host.h"
#include "utils/app_paths.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <iostream>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace recording_road {

bool QGuiApplicationPrivateBlocked(QWindow *window) { return window->isModal() || !window->isExposed(); }
QString visibleWindows()
{
    QStringList names;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            names << (w->objectName() + QStringLiteral("/") + QString::fromLatin1(w->metaObject()->className()) +
                      QStringLiteral("/") + QString::number(int(w->modality())));
    return names.join(u';');
}

// Counts the mouse presses a widget is offered.
class PressCounter : public QObject {
public:
    int presses = 0;
    QString last;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            ++presses;
        if (event->type() >= QEvent::MouseButtonPress && event->type() <= QEvent::MouseMove)
            last = QString::number(int(event->type()));
        return false;
    }
};

const QString kRecordingBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// The socket events the run's server heard under that name.
std::vector<Json> heardEvents(const QString &event)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(qEnvironmentVariable("VELMINA_API_ORIGIN") + QStringLiteral("/__test/socket/events?event=") + event)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() +
                          QSslCertificate::fromPath(qEnvironmentVariable("VELMINA_EXTRA_CA"), QSsl::Pem));
    request.setSslConfiguration(tls);
    QNetworkReply *reply = nam.get(request);
    processEventsUntil([&] { return reply->isFinished(); }, 10000);
    std::vector<Json> events;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError) {
        const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
        if (const Json *list = answer.is_discarded() ? nullptr : readArray(answer, {"events"}))
            events.assign(list->begin(), list->end());
    }
    reply->abort();
    delete reply;
    return events;
}

// The chat's voice notes the app holds that the server confirmed.
MessagePtr confirmedVoiceNote(AppState &state)
{
    const auto messages = chatMessagesOf(state, kRecordingBorisChat);
    if (!messages)
        return nullptr;
    for (auto it = messages->rbegin(); it != messages->rend(); ++it)
        if ((*it)->type == QLatin1String("p2p_audio") && !(*it)->id.startsWith(u"temp_"))
            return *it;
    return nullptr;
}

} // namespace recording_road

void recordingRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace recording_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kRecordingBorisChat);
    ASSERT_TRUE(chat);
    SmartMessageInput *input = chat->messageInput();
    const auto recordButton = [&] { return qobject_cast<SmartRecordActionButton *>(input->actionControl()); };
    ASSERT_TRUE(processEventsUntil([&] { return recordButton() && recordButton()->isVisible(); }))
        << "the composer offers no record button";
    ASSERT_FALSE(chat->screenState().videoNoteMode());

    // Held: after 150 ms the button records.
    QWindow *handle = window.windowHandle();
    const QPoint at = person.pointOf(recordButton());
    // A popup left open by an earlier step would take the press for itself.
    for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i) {
        std::cerr << "a popup was open before the hold: " << QApplication::activePopupWidget()->metaObject()->className()
                  << "\n";
        person.press(Qt::Key_Escape);
        processEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }, 2000);
    }
    // A button an earlier step left down (as the window last heard it)
    // would make this press a second one, sent to whatever took the first.
    const Qt::MouseButtons stale = QGuiApplication::mouseButtons();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (stale.testFlag(button)) {
            std::cerr << "a mouse button was still down before the hold: " << int(button) << "\n";
            QTest::mouseRelease(handle, button, Qt::NoModifier, at);
        }
    PressCounter counter;
    recordButton()->installEventFilter(&counter);
    SmartRecordActionButton *pressed = recordButton();
    QTest::mouseMove(handle, at);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    const bool started = processEventsUntil([&] { return chat->screenState().isRecording(); }, 10000);
    if (!started) {
        QWidget *under = person.widgetAt(at);
        OverlayHost *host = OverlayHost::of(chat);
        const QString snack = host && host->currentSnack() ? host->currentSnack()->text() : QString();
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
        FAIL() << "holding the button started no recording; the button held " << recordButton()->recording()
               << ", presses seen " << counter.presses << " last " << counter.last.toStdString() << ", same button "
               << (pressed == recordButton()) << ", enabled " << recordButton()->isEnabled() << ", at " << at.x() << ","
               << at.y() << " window " << window.width() << "x" << window.height()
               << ", buttons before " << int(stale) << ", modal " << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none")
               << ", blocked " << QGuiApplicationPrivateBlocked(handle) << ", windows " << visibleWindows().toStdString()
               << ", popup " << (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->metaObject()->className() : "none")
               << ", grabber " << (QWidget::mouseGrabber() ? QWidget::mouseGrabber()->metaObject()->className() : "none")
               << ", the press landed on " << (under ? under->metaObject()->className() : "nothing") << " "
               << (under ? under->objectName().toStdString() : "") << ", snack '" << snack.toStdString() << "'";
    }
    person.shoot(QStringLiteral("53_voice_held"));
    // Up past the lock, in steps as a hand moves.
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(handle, at - QPoint(0, 11 * step));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recordLocked(); }))
        << "dragging up did not lock the recording";
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at - QPoint(0, 110));
    // Locked, it records on hands-free until a second has passed.
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recordSeconds() >= 1; }, 10000));
    ASSERT_TRUE(chat->screenState().isRecording()) << "the release ended a locked recording";
    person.shoot(QStringLiteral("53_voice_locked"));

    // The send beside the locked recording.
    QWidget *send = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        send = input->actionControl();
        return send && send->objectName() == QStringLiteral("locked_record_actions") && send->isVisible();
    })) << "the locked recording offers no send";
    ASSERT_TRUE(person.click(send));
    ASSERT_TRUE(processEventsUntil([&] { return confirmedVoiceNote(state) != nullptr; }, 30000))
        << "the voice note never reached the server";
    const MessagePtr note = confirmedVoiceNote(state);
    EXPECT_TRUE(note->waveform && !note->waveform->empty()) << "the voice note carries no waveform";
    EXPECT_FALSE(chat->screenState().isRecording());

    // Boris's side heard the recording start and end.
    bool startHeard = false, stopHeard = false;
    EXPECT_TRUE(processEventsUntil([&] {
        const std::vector<Json> events = heardEvents(QStringLiteral("chat:activity"));
        for (const Json &event : events) {
            const Json payload = event.value("args", Json::array()).empty() ? Json::object() : event["args"][0];
            if (readText(payload, {"type"}) != QLatin1String("recording_voice"))
                continue;
            (payload.value("active", true) ? startHeard : stopHeard) = true;
        }
        return startHeard && stopHeard;
    })) << "the recording's activity was not announced: start " << startHeard << ", stop " << stopHeard;

    // Nothing of the recording is left in the app's temporary folder.
    EXPECT_TRUE(processEventsUntil([&] {
        return QDir(state.paths().tempDir()).entryList({QStringLiteral("vl_voice_*")}, QDir::Files).isEmpty();
    })) << "the recording's file was left behind";
    person.shoot(QStringLiteral("53_voice_sent"));
}

} // namespace velmina::testing
