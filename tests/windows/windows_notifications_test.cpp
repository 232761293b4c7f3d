// Notifications of the Windows build where the system refuses toasts (as
// Wine does: the toast manager's class is not registered): the tray icon's
// balloon shows them instead, and the log says so once.

#include "platform/notification_center.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/windows_log.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace velmina {
namespace {

using testing::runTask;

// Joins the text of every .log file directly in the folder, so a search or count covers them all
// together; a file that cannot be opened adds nothing, and no files give an empty string.
QString logText(const QString &folder)
{
    QString text;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

TEST(WindowsNotifications, WhereToastsAreRefusedBalloonsShowThemAndTheLogSaysSoOnce)
{
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    SystemClock clock;
    // The log is static state shared by the whole process, so it is reset before it is pointed at
    // this test's folder and again on the skip path and at the end, before that temporary folder
    // goes.
    WindowsLog::resetForTest();
    WindowsLog::init(logs.path(), clock);
    const std::unique_ptr<NotificationCenter> center = createSystemNotificationCenter();
    ASSERT_TRUE(runTask(center->initialize({QStringLiteral("Velmina"), QStringLiteral("com.velmina.messenger"), {}})));
    // The check below reads the files on disk, so the log has to finish its writing first.
    WindowsLog::waitIdle();
    const QString refusal = QStringLiteral("the tray icon's balloons show them instead");
    // Initializing alone must have logged the refusal; without that line the balloon path is not
    // in use and there is nothing to test here.
    if (!logText(logs.path()).contains(refusal)) {
        WindowsLog::resetForTest();
        GTEST_SKIP() << "this system shows toasts";
    }
    for (int id : {1, 2}) {
        NotificationContent content;
        content.id = id;
        content.title = QStringLiteral("Boris Petrov");
        content.body = QStringLiteral("Привет %1").arg(id);
        content.input = NotificationInput{QStringLiteral("reply"), QStringLiteral("Ответить")};
        EXPECT_NO_THROW(runTask(center->show(content))) << id;
    }
    // Showing 2 displaces 1: a single balloon counts as active, the latest.
    EXPECT_EQ(runTask(center->activeIds()), QList<int>{2});
    runTask(center->cancel(2));
    EXPECT_TRUE(runTask(center->activeIds()).isEmpty());
    WindowsLog::waitIdle();
    // The one line is from initializing; had each show logged it too, the count would be 3.
    EXPECT_EQ(logText(logs.path()).count(refusal), 1);
    WindowsLog::resetForTest();
}

} // namespace
} // namespace velmina
