#include "runner/player/audio_recovery.h"

#include <gtest/gtest.h>

using zorvan::runner::AudioRecoveryState;
using zorvan::runner::ReloadDue;

namespace {

constexpr qint64 ms(qint64 v)
{
    return v * 1'000'000;
}

class AudioRecovery : public ::testing::Test
{
protected:
    std::optional<std::string> currentAo(const char *value)
    {
        char *text = const_cast<char *>(value);
        mpv_event_property p{"current-ao", value ? MPV_FORMAT_STRING : MPV_FORMAT_NONE, value ? &text : nullptr};
        mpv_event e{};
        e.event_id = MPV_EVENT_PROPERTY_CHANGE;
        return state.observePropertyChange(e, p, now);
    }
    std::optional<std::string> deviceListChanged(quint64 replyId = 0)
    {
        mpv_event_property p{"audio-device-list", MPV_FORMAT_NONE, nullptr};
        mpv_event e{};
        e.event_id = MPV_EVENT_PROPERTY_CHANGE;
        e.reply_userdata = replyId;
        return state.observePropertyChange(e, p, now);
    }
    // Polls every 100 ms up to `until`, completing each reload at once;
    // returns the reloads issued with their times.
    std::vector<std::pair<qint64, ReloadDue>> run(qint64 untilMs)
    {
        std::vector<std::pair<qint64, ReloadDue>> out;
        for (; now <= ms(untilMs); now += ms(100)) {
            const ReloadDue due = state.poll(now);
            if (due.kind != ReloadDue::Kind::none) {
                out.emplace_back(now, due);
                state.completeReload(due.reloadId);
            }
        }
        return out;
    }

    AudioRecoveryState state;
    qint64 now = 0;
};

TEST_F(AudioRecovery, NullOutputRetriesFiveTimesThenWaits)
{
    state.setFileLoaded(true, now);
    state.notePlaybackRestart();
    EXPECT_EQ(currentAo("null"), "current-ao fell back to null; starting recovery");
    const auto reloads = run(20000);
    ASSERT_EQ(reloads.size(), 5u);
    const qint64 expectedMs[] = {500, 1000, 2000, 4000, 8000};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(reloads[i].first, ms(expectedMs[i]));
        EXPECT_EQ(reloads[i].second.kind, ReloadDue::Kind::nullRetry);
        EXPECT_EQ(reloads[i].second.attempt, int(i) + 1);
        EXPECT_EQ(reloads[i].second.lastRetry, i == 4);
    }
    // A device list change re-arms the budget, first retry 250 ms later.
    EXPECT_EQ(deviceListChanged(), "audio-device-list changed while ao=null; rescheduling ao-reload");
    const qint64 changedAt = now;
    const auto again = run(now / 1'000'000 + 400);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].first - changedAt, ms(300)); // first poll not earlier than 250 ms
}

// A reload while the file starts can keep it from ever starting: the first
// reload waits for the playback restart, or for the grace after the load when
// the restart never comes.
TEST_F(AudioRecovery, ReloadsWaitForTheFilesPlaybackToStart)
{
    state.setFileLoaded(true, now);
    currentAo("null");
    EXPECT_TRUE(run(1500).empty()) << "due at 500 ms, but the file has not started";
    state.notePlaybackRestart();
    const auto started = run(1600);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, ms(1600));

    AudioRecoveryState stalled;
    stalled.setFileLoaded(true, 0);
    char *text = const_cast<char *>("null");
    mpv_event_property p{"current-ao", MPV_FORMAT_STRING, &text};
    mpv_event e{};
    e.event_id = MPV_EVENT_PROPERTY_CHANGE;
    stalled.observePropertyChange(e, p, 0);
    EXPECT_EQ(stalled.poll(ms(AudioRecoveryState::kStartGraceMs - 100)).kind, ReloadDue::Kind::none);
    EXPECT_EQ(stalled.poll(ms(AudioRecoveryState::kStartGraceMs)).kind, ReloadDue::Kind::nullRetry);
}

TEST_F(AudioRecovery, ChangeWithoutValueIsNoRecovery)
{
    state.setFileLoaded(true, now);
    state.notePlaybackRestart();
    currentAo("null");
    EXPECT_EQ(currentAo(nullptr), std::nullopt);
    EXPECT_TRUE(state.outputIsNull());
    EXPECT_EQ(state.nullRetriesLeft(), 5);
    EXPECT_EQ(currentAo("pulse"), "audio recovered (current-ao no longer null)");
    EXPECT_EQ(state.nullRetriesLeft(), 0);
    EXPECT_TRUE(run(3000).empty());
}

TEST_F(AudioRecovery, NullWhileIdleArmsOnlyWhenAFileLoads)
{
    EXPECT_EQ(currentAo("null"), "current-ao fell back to null; starting recovery");
    EXPECT_TRUE(run(2000).empty());
    state.setFileLoaded(true, now);
    state.notePlaybackRestart();
    const qint64 loadedAt = now;
    const auto reloads = run(now / 1'000'000 + 600);
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(reloads[0].first - loadedAt, ms(500));
}

TEST_F(AudioRecovery, DeviceListChangeKeepsAnEarlierDeadline)
{
    state.setFileLoaded(true, now);
    state.notePlaybackRestart();
    currentAo("null");
    now = ms(400); // retry due at 500
    deviceListChanged();
    EXPECT_EQ(state.poll(ms(500)).kind, ReloadDue::Kind::nullRetry);
    // The application's own observation of the list does not count.
    EXPECT_EQ(deviceListChanged(7), std::nullopt);
}

TEST_F(AudioRecovery, ResumeReloadsTwiceWhilePlaying)
{
    state.setFileLoaded(true, now);
    state.notePlaybackRestart();
    state.notifyResume();
    const auto reloads = run(10000);
    ASSERT_EQ(reloads.size(), 2u);
    EXPECT_EQ(reloads[0].first, ms(1500));
    EXPECT_EQ(reloads[1].first, ms(6000));
    EXPECT_EQ(reloads[0].second.kind, ReloadDue::Kind::resumeCheck);
    EXPECT_EQ(reloads[1].second.attempt, 2);
}

TEST_F(AudioRecovery, OneReloadInFlightAndEndOfFileResets)
{
    state.setFileLoaded(true, now);
    state.notePlaybackRestart();
    currentAo("null");
    const ReloadDue first = state.poll(ms(500));
    ASSERT_EQ(first.kind, ReloadDue::Kind::nullRetry);
    EXPECT_EQ(state.poll(ms(5000)).kind, ReloadDue::Kind::none); // waits for the one in flight
    state.setFileLoaded(false, ms(5000));
    EXPECT_FALSE(state.reloadInFlight());
    state.completeReload(first.reloadId); // late completion changes nothing
    EXPECT_EQ(state.poll(ms(9000)).kind, ReloadDue::Kind::none);
    state.notifyResume(); // nothing loaded: nothing scheduled
    EXPECT_EQ(state.poll(ms(20000)).kind, ReloadDue::Kind::none);
}

TEST_F(AudioRecovery, WithoutASoundDeviceTheReloadsBackOffAcrossFilesAndPlayers)
{
    // Twenty minutes of 30 s files on a machine whose output stays null: each
    // file re-arms the recovery, but the waits go on from where they were.
    auto backoff = std::make_shared<zorvan::runner::NullOutputBackoff>();
    AudioRecoveryState first(backoff);
    std::vector<qint64> reloadsAt;
    const auto play = [&](AudioRecoveryState &recovery, qint64 fromMs, qint64 untilMs) {
        mpv_event e{};
        e.event_id = MPV_EVENT_PROPERTY_CHANGE;
        char *text = const_cast<char *>("null");
        mpv_event_property p{"current-ao", MPV_FORMAT_STRING, &text};
        recovery.observePropertyChange(e, p, ms(fromMs));
        for (qint64 at = fromMs; at < untilMs; at += 100) {
            if (at % 30'000 == 0)
                recovery.setFileLoaded(true, ms(at));
            if (at % 30'000 == 0)
                recovery.notePlaybackRestart();
            const ReloadDue due = recovery.poll(ms(at));
            if (due.kind != ReloadDue::Kind::none) {
                reloadsAt.push_back(at);
                recovery.completeReload(due.reloadId);
            }
            if (at % 30'000 == 29'900)
                recovery.setFileLoaded(false, ms(at));
        }
    };
    play(first, 0, 10 * 60'000);
    // A new player of the same process goes on with the same streak.
    AudioRecoveryState second(backoff);
    play(second, 10 * 60'000, 20 * 60'000);
    EXPECT_LE(reloadsAt.size(), 14u);
    ASSERT_GE(reloadsAt.size(), 10u);
    // The first reloads come as quickly as before; then the waits grow.
    EXPECT_EQ(reloadsAt[0], 500);
    for (std::size_t i = 1; i < reloadsAt.size(); ++i)
        EXPECT_GE(reloadsAt[i] - reloadsAt[i - 1],
                  zorvan::runner::kNullRetryDelaysMs[std::min<std::size_t>(
                          i, zorvan::runner::kNullRetryDelaysMs.size() - 1)])
                << "reload " << i;

    // The output works again: the next fall starts the waits from the first.
    mpv_event e{};
    e.event_id = MPV_EVENT_PROPERTY_CHANGE;
    char *pulse = const_cast<char *>("pulse");
    mpv_event_property p{"current-ao", MPV_FORMAT_STRING, &pulse};
    second.observePropertyChange(e, p, ms(20 * 60'000));
    EXPECT_EQ(backoff->streak(), 0);
    EXPECT_EQ(backoff->nextDelayMs(), 500);
}

} // namespace
