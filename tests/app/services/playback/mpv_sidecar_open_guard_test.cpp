#include "app/services/playback/mpv_sidecar_open_guard.h"
#include "app/utils/clock.h"
#include "tests/app/mpv/fake_player_runner.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

class SidecarGuardTest : public ::testing::Test
{
protected:
    void pump() { test::drainEvents(8); }
    void advance(qint64 ms)
    {
        clock.advance(ms);
        pump();
    }
    // Starts waiting; the outcome lands in the returned holder.
    std::shared_ptr<std::optional<MpvSidecarOpenOutcome>> startWaiting(MpvSidecarOpenGuard &guard)
    {
        auto holder = std::make_shared<std::optional<MpvSidecarOpenOutcome>>();
        auto waiting = [](MpvSidecarOpenGuard &g,
                          std::shared_ptr<std::optional<MpvSidecarOpenOutcome>> out) -> QCoro::Task<> {
            *out = co_await g.wait();
        };
        running.push_back(waiting(guard, holder));
        return holder;
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    engine::MessengerPair messengers;
    test::FakePlayerRunner runner{messengers.platform(), QStringLiteral("com.quilby/mpv_player")};
    PlayerChannelOwners owners;
    std::unique_ptr<PlayerNative> player =
            createVideoPlayer({.messenger = messengers.app(), .owners = &owners, .uriPolicy = {}});
    std::vector<QCoro::Task<>> running;
    const QList<SubtitleTrack> remote{
            {.id = QStringLiteral("external:1"), .uri = QStringLiteral("https://server.test/subs/1.srt")}};
};

TEST_F(SidecarGuardTest, OnlyServerSidecarsAreGuarded)
{
    EXPECT_FALSE(MpvSidecarOpenGuard::armIfNeeded(*player, std::nullopt));
    const QList<SubtitleTrack> local{{.id = QStringLiteral("external:1"), .uri = QStringLiteral("/data/a.srt")}};
    EXPECT_FALSE(MpvSidecarOpenGuard::armIfNeeded(*player, local));
    EXPECT_TRUE(MpvSidecarOpenGuard::armIfNeeded(*player, remote));
}

TEST_F(SidecarGuardTest, OutcomesOverTime)
{
    struct Step
    {
        qint64 afterMs;
        const char *event; // "primary", "loaded", "failed", "" (just time)
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        MpvSidecarOpenOutcome expected;
    };
    const engine::Value audioTrack(engine::ValueList{
            engine::Value(engine::ValueMap{{QStringLiteral("type"), engine::Value(QStringLiteral("audio"))},
                                           {QStringLiteral("id"), engine::Value(1)}})});
    const Case cases[] = {
            {"never loads", {{10'000, ""}}, MpvSidecarOpenOutcome::inconclusive},
            {"primary late, load 9 s later", {{9'500, "primary"}, {9'000, "loaded"}}, MpvSidecarOpenOutcome::loaded},
            {"primary, no load", {{1'000, "primary"}, {10'000, ""}}, MpvSidecarOpenOutcome::stalled},
            {"loads at once", {{200, "loaded"}}, MpvSidecarOpenOutcome::loaded},
            {"fails after discovery", {{200, "primary"}, {300, "failed"}}, MpvSidecarOpenOutcome::inconclusive},
    };
    test::runTask(player->play());
    const int observeId = 10; // "track-list" of a first initialisation
    for (const Case &c : cases) {
        // A file-loaded left over from the previous file counts for nothing.
        runner.event(QStringLiteral("file-loaded"));
        pump();
        auto guard = MpvSidecarOpenGuard::armIfNeeded(*player, remote);
        auto outcome = startWaiting(*guard);
        runner.event(QStringLiteral("file-loaded"));
        pump();
        EXPECT_FALSE(*outcome) << c.name;
        runner.event(QStringLiteral("start-file"));
        pump();
        for (const Step &step : c.steps) {
            advance(step.afterMs - 1);
            EXPECT_FALSE(*outcome) << c.name;
            advance(1);
            const QString event = QString::fromLatin1(step.event);
            if (event == u"primary")
                runner.property(observeId, audioTrack);
            else if (event == u"loaded")
                runner.event(QStringLiteral("file-loaded"));
            else if (event == u"failed")
                runner.event(QStringLiteral("end-file"), {{QStringLiteral("reason"), engine::Value(4)}});
            pump();
        }
        EXPECT_EQ(*outcome, c.expected) << c.name;
        runner.event(QStringLiteral("end-file"), {{QStringLiteral("reason"), engine::Value(2)}});
        pump();
    }
}

} // namespace
} // namespace zorvan
