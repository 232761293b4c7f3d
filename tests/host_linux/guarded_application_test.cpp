#include <QtCore/QProcess>
#include <gtest/gtest.h>

namespace velmina {
namespace {

struct ProbeRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString output;
};

ProbeRun runProbe(const QStringList &arguments)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(VELMINA_GUARD_PROBE), arguments);
    ProbeRun run;
    run.finished = probe.waitForFinished(60000);
    run.status = probe.exitStatus();
    run.code = probe.exitCode();
    run.output = QString::fromUtf8(probe.readAll());
    return run;
}

// An exception out of a slot, an event handler or a timer reaches the app's
// guard and the event loop goes on to the next event.
TEST(GuardedApplication, ErrorsOutOfHandlersReachTheGuardAndTheProcessGoesOn)
{
    const ProbeRun run = runProbe({QStringLiteral("--guard")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.code, 0);
    for (const char *line : {"guarded: from a slot\n", "guarded: from an event handler\n", "guarded: from a timer\n",
                             "still running after 3\n"})
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(line))) << line << " not in:\n" << run.output.toStdString();
}

// Before the app has installed its guard nothing could report the error:
// it ends the process as it always did, and is not swallowed.
TEST(GuardedApplication, WithoutAGuardTheErrorStillEndsTheProcess)
{
    const ProbeRun run = runProbe({});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::CrashExit) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("still running")));
}

} // namespace
} // namespace velmina
