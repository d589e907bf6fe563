#include "runner/player/media_probe.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using zorvan::runner::MediaProbeAnswer;
using zorvan::runner::probeMediaFile;

namespace {

QByteArray mediaProbeFileBytes(const char *name)
{
    QFile file(QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the player reads of a downloaded file decides whether it is whole: a
// film and a track whole, each cut short, a page typed as a film, zeros.
TEST(MediaProbe, AFileIsWholeWhenItsEndIsThere)
{
    using Outcome = MediaProbeAnswer::Outcome;
    const QByteArray film = mediaProbeFileBytes("e2e_episode_12s.mkv");
    const QByteArray track = mediaProbeFileBytes("e2e_tone_440_30s.flac");
    ASSERT_GT(film.size(), 1 << 20);
    ASSERT_GT(track.size(), 100'000);
    const struct
    {
        const char *name;
        QByteArray bytes;
        Outcome outcome;
    } cases[] = {
            {"a film", film, Outcome::complete},
            {"a film cut after 1 MiB", film.left(1 << 20), Outcome::incomplete},
            {"a track", track, Outcome::complete},
            {"a track cut in half", track.left(track.size() / 2), Outcome::incomplete},
            {"an HTML page", "<!DOCTYPE html><html><body>" + QByteArray(11 * 1024, 'x') + "</body></html>",
             Outcome::notMedia},
            {"zeros", QByteArray(1 << 20, '\0'), Outcome::notMedia},
    };
    QTemporaryDir dir;
    const std::atomic<bool> stop{false};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("probed.part"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const MediaProbeAnswer answer = probeMediaFile(path.toStdString(), std::chrono::seconds(30), stop);
        EXPECT_EQ(answer.outcome, c.outcome) << "length " << answer.duration << " s, reached " << answer.reached;
    }
}

} // namespace
