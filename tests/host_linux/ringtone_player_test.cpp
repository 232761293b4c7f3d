// The host's ringtone player over Qt Multimedia: what it holds while a
// ringtone plays goes again when it stops.

#include "ringtone_player.h"

#include "support/test_support.h"

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtMath>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

int threadsOfThisProcess()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The descriptors of this process open on `path`.
int descriptorsOn(const QString &path)
{
    int count = 0;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (QFile::symLinkTarget(fd.filePath()) == path)
            ++count;
    return count;
}

// Two seconds of a 440 Hz tone as 16-bit mono PCM in a WAV file.
void writeTone(const QString &path)
{
    constexpr int rate = 22050;
    constexpr int samples = rate * 2;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (int i = 0; i < samples; ++i)
        out << qint16(12000 * qSin(2 * M_PI * 440 * i / rate));
}

TEST(RingtonePlayer, AStoppedRingtoneLeavesNoFileAndNoThreadBehind)
{
    TempDir dir;
    const QString tone = dir.file(QStringLiteral("ringtone_incoming.wav"));
    writeTone(tone);
    const QString canonical = QFileInfo(tone).canonicalFilePath();

    // The back end's own threads, made at its first use, stay with the
    // process: one player rings and goes first.
    {
        std::unique_ptr<RingtonePlayer> first = createRingtonePlayer();
        if (!first->play(tone, true))
            GTEST_SKIP() << "this build's host has no ringtone player";
        ASSERT_TRUE(processEventsUntil([&] { return descriptorsOn(canonical) > 0; }));
        first->stop();
    }
    ASSERT_TRUE(processEventsUntil([&] { return descriptorsOn(canonical) == 0; }));
    const int before = threadsOfThisProcess();

    std::unique_ptr<RingtonePlayer> player = createRingtonePlayer();
    ASSERT_TRUE(player->play(tone, true));
    ASSERT_TRUE(processEventsUntil([&] { return descriptorsOn(canonical) > 0 && threadsOfThisProcess() > before; }))
        << "the ringtone never opened";
    player->stop();
    EXPECT_TRUE(processEventsUntil([&] { return descriptorsOn(canonical) == 0; })) << "the stopped player keeps its file";
    EXPECT_TRUE(processEventsUntil([&] { return threadsOfThisProcess() <= before; }))
        << threadsOfThisProcess() << " threads, " << before << " before the ringtone";
}

} // namespace
} // namespace velmina::testing
