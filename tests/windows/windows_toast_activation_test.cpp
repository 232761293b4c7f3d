// A message toast's activation read back under Wine, which refuses toasts:
// the launch text and the reply button's arguments as the toast's XML
// carries them, read the way Windows reads its attributes, come back
// through the centre's own reading of an activation and the notification
// service to the chat the toast was shown for. Windows hands the
// activation over only where it shows toasts; that part is not walked here.

#include "platform/toast_activation.h"
#include "services/notification_service.h"
#include "support/test_support.h"
#include "utils/json.h"

#include <QtCore/QXmlStreamReader>
#include <gtest/gtest.h>

#include <vector>

namespace velmina {
namespace {

using testing::processEventsUntil;
using testing::runTask;

// The platform's facility as the service sees it: it keeps what is shown
// and hands back an activation as the Windows centre reads one.
class ActivatedCenter final : public NotificationCenter {
public:
    QCoro::Task<bool> initialize(NotificationAppIdentity) override { co_return true; }
    QCoro::Task<std::optional<NotificationResponse>> launchResponse() override { co_return std::nullopt; }
    QCoro::Task<> show(NotificationContent content) override
    {
        shown.push_back(std::move(content));
        co_return;
    }
    QCoro::Task<> cancel(int id) override
    {
        cancelled.push_back(id);
        co_return;
    }
    QCoro::Task<QList<int>> activeIds() override { co_return QList<int>{}; }

    void activate(int id, const QString &arguments, QHash<QString, QString> inputs = {})
    {
        Q_EMIT responded(toastActivationResponse(id, arguments, std::move(inputs)));
    }

    std::vector<NotificationContent> shown;
    std::vector<int> cancelled;
};

// What Windows reads off the toast: the launch text, the button's
// arguments and the id of the box whose text the button submits.
struct ToastParts {
    QString launch;
    QString buttonArguments;
    QString inputId;
};

ToastParts partsOf(const QString &xml)
{
    ToastParts parts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == QLatin1String("toast"))
            parts.launch = attributes.value(QLatin1String("launch")).toString();
        else if (reader.name() == QLatin1String("action"))
            parts.buttonArguments = attributes.value(QLatin1String("arguments")).toString();
        else if (reader.name() == QLatin1String("input"))
            parts.inputId = attributes.value(QLatin1String("id")).toString();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return parts;
}

struct Reply {
    QString chatId;
    QString text;
};

TEST(WindowsToastActivation, AClickAndAReplyOnAMessageToastComeBackToItsChat)
{
    ActivatedCenter center;
    std::vector<std::pair<QString, QString>> secrets;
    int windowShown = 0;
    NotificationService service({.center = center,
                                 .writeSecret = [&](QString key, QString value) -> QCoro::Task<> {
                                     secrets.emplace_back(key, value);
                                     co_return;
                                 },
                                 .showWindow = [&] { ++windowShown; }});
    std::vector<Reply> replies;
    service.setReplySender([&](QString, QString chatId, QString text, std::optional<QString>) -> QCoro::Task<> {
        replies.push_back({chatId, text});
        co_return;
    });
    runTask(service.initialize());

    // The message path's payload, whose quotes the XML escapes.
    const QString chatId = QStringLiteral("6650a1f0c0ffee00000000c1");
    const QString payload = QString::fromStdString(dumpJson(Json{{"kind", "message"}, {"chatId", chatId.toStdString()}}));
    runTask(service.showMessage(QStringLiteral("Привет & <пока>"), 7, true, QStringLiteral("Борис \"Б\""),
                                {.payload = payload}));
    ASSERT_EQ(center.shown.size(), 1u);
    const ToastParts toast = partsOf(toastXml(center.shown[0]));
    EXPECT_EQ(toast.launch, payload);
    ASSERT_FALSE(toast.buttonArguments.isEmpty()) << "the toast has no reply button";
    ASSERT_FALSE(toast.inputId.isEmpty()) << "the toast has no reply box";

    // A click on the toast: the window comes up and the chat is kept for
    // the signed-in account's gate.
    center.activate(7, toast.launch);
    ASSERT_TRUE(processEventsUntil([&] { return !secrets.empty(); }));
    EXPECT_EQ(secrets[0], std::make_pair(QStringLiteral("pending_notification_payload"), payload));
    EXPECT_EQ(windowShown, 1);
    EXPECT_TRUE(replies.empty());

    // The reply button with text in the box: the reply goes to that chat,
    // the toast goes away and the window stays where it is.
    center.activate(7, toast.buttonArguments, {{toast.inputId, QStringLiteral("  Уже иду ")}});
    ASSERT_TRUE(processEventsUntil([&] { return !replies.empty() && !center.cancelled.empty(); }));
    EXPECT_EQ(replies[0].chatId, chatId);
    EXPECT_EQ(replies[0].text, QStringLiteral("Уже иду"));
    EXPECT_EQ(center.cancelled, std::vector<int>{7});
    EXPECT_EQ(windowShown, 1);
    EXPECT_EQ(secrets.size(), 1u);
}

TEST(WindowsToastActivation, ArgumentsReadAsAButtonOnlyWhenAnIdAndABarLead)
{
    struct Case {
        const char *arguments;
        std::optional<QString> action;
        std::optional<QString> payload;
    };
    const Case cases[] = {
        {R"({"kind":"message","chatId":"a|b"})", std::nullopt, QStringLiteral(R"({"kind":"message","chatId":"a|b"})")},
        {R"(reply_message|{"chatId":"c1"})", QStringLiteral("reply_message"), QStringLiteral(R"({"chatId":"c1"})")},
        {"42", std::nullopt, QStringLiteral("42")},
        {"reply_message|", QStringLiteral("reply_message"), std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const NotificationResponse response = toastActivationResponse(3, QString::fromUtf8(c.arguments), {});
        EXPECT_EQ(response.notificationId, 3) << c.arguments;
        EXPECT_EQ(response.actionId, c.action) << c.arguments;
        EXPECT_EQ(response.payload, c.payload) << c.arguments;
    }
}

} // namespace
} // namespace velmina
