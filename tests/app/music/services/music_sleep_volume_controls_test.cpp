// The music service's sleep timer, its volume and the persisted
// "music_volume", and the system transport controls: what the controls are
// told and what their events do.

#include "tests/app/music/services/music_arming_fixture.h"

#include "app/composition/context/app_context.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/settings_service.h"
#include "tests/support/temp_data_root.h"

#include <QMap>
#include <QRegularExpression>

#include <mutex>

namespace zorvan {
namespace {

using namespace std::chrono_literals;
using keelson::MediaControl;
using keelson::MediaControlEvent;

// The native side of the transport controls: keeps the buttons' last state
// and the calls, and hands the test's events to every listener.
class RecordingKeelsonPlatform final : public keelson::KeelsonPlatform
{
public:
    QStringList calls;
    // Keeps only the last state of a button. One that was never named has no entry, so the default
    // given to value() shows whether the service has spoken of it at all.
    QMap<MediaControl, bool> enabled;
    // Keeps each info that is sent, so a test can see the latest one and also count whether an
    // unchanged queue was sent again.
    QList<keelson::MediaQueueInfo> queues;

    QCoro::Task<void> setMetadata(keelson::MediaMetadata metadata) override
    {
        calls << QStringLiteral("setMetadata ") + metadata.title;
        co_return;
    }
    QCoro::Task<void> setPlaybackState(keelson::MediaPlaybackState state) override
    {
        // Stored with the state's name, as in "setPlaybackState PlaybackState.paused", so a test
        // can filter by the call and compare the state.
        calls << QStringLiteral("setPlaybackState ") + keelson::toString(state.state);
        co_return;
    }
    // Goes to `enabled` and not to `calls`, so button updates do not appear between the recorded
    // calls.
    QCoro::Task<void> enableControls(QList<MediaControl> controls) override
    {
        for (MediaControl control : controls)
            enabled[control] = true;
        co_return;
    }
    QCoro::Task<void> disableControls(QList<MediaControl> controls) override
    {
        for (MediaControl control : controls)
            enabled[control] = false;
        co_return;
    }
    QCoro::Task<void> setBackgroundMode(bool on) override
    {
        calls << QStringLiteral("setBackgroundMode ") + (on ? QStringLiteral("on") : QStringLiteral("off"));
        co_return;
    }
    QCoro::Task<void> setQueueInfo(keelson::MediaQueueInfo info) override
    {
        queues.append(info);
        co_return;
    }
    QCoro::Task<void> clear() override
    {
        calls << QStringLiteral("clear");
        co_return;
    }
    // The subscription removes the listener by its id when it ends. It captures this object, so
    // the platform must outlive the subscriptions it gives out. The error callback is not used.
    NotifierSubscription listenControlEvents(keelson::ControlEventCallback onEvent,
                                             keelson::ControlErrorCallback) override
    {
        // Ids only count up, so ending an old subscription cannot remove a listener that was added
        // later.
        const int id = ++m_nextId;
        m_listeners.insert(id, std::move(onEvent));
        return NotifierSubscription([this, id] { m_listeners.remove(id); });
    }

    void send(const MediaControlEvent &event)
    {
        // Goes over a copy, because a listener may end its own subscription while it handles an
        // event, as a stop can, and that changes the table.
        const auto listeners = m_listeners;
        for (const auto &listener : listeners)
            listener(event);
    }
    // Shows whether the service is subscribed: 1 during a session and 0 after a stop.
    int listeners() const { return int(m_listeners.size()); }

private:
    QMap<int, keelson::ControlEventCallback> m_listeners;
    int m_nextId = 0;
};

class MusicSleepVolumeControlsTest : public test::MusicArmingFixture
{
protected:
    MusicSleepVolumeControlsTest()
    {
        MusicPlaybackServiceDependencies deps = dependencies();
        // `platform` has a default initializer, so it is already set when this body runs. The test
        // keeps the same pointer to send events and read the calls.
        deps.keelson = keelson::Keelson(platform);
        makeService(std::move(deps));
    }

    // Settles after sending, so a test can check the service's reaction on the next line.
    void send(const MediaControlEvent &event)
    {
        platform->send(event);
        settle();
    }

    std::shared_ptr<RecordingKeelsonPlatform> platform = std::make_shared<RecordingKeelsonPlatform>();
};

TEST_F(MusicSleepVolumeControlsTest, AVolumeIsClampedAndReachesThePlayerOnlyWhenItChanges)
{
    playTracks({"A"});
    std::vector<double> heard;
    // Held in a variable because the listener is removed when the subscription goes away.
    const NotifierSubscription listening = service->volumeNotifier().listen([&](double v) { heard.push_back(v); });
    // 150 becomes 100, -5 becomes 0, and 42.5 lies inside the range of 0 to 100 and is kept as it
    // is.
    for (const auto &[given, stored] : std::vector<std::pair<double, double>>{{150, 100}, {-5, 0}, {42.5, 42.5}}) {
        SCOPED_TRACE(given);
        test::runTask(service->setVolume(given));
        EXPECT_EQ(service->volume(), stored);
    }
    // 150 is the 100 the service already had.
    EXPECT_EQ(player().volumeRequests, QList<double>({0, 42.5}));
    // The same volume a second time reaches neither the player nor the listeners.
    test::runTask(service->setVolume(42.5));
    EXPECT_EQ(player().volumeRequests.size(), 2);
    // Lets pending notifications arrive before the heard values are compared; a repeated value
    // would then show up as an extra entry.
    settle();
    EXPECT_EQ(heard, (std::vector<double>{0, 42.5}));
}

TEST_F(MusicSleepVolumeControlsTest, AFifteenMinuteTimerPausesAfterFifteenMinutesAndPlayResumes)
{
    playTracks({"A", "B"});
    int notified = 0;
    QObject::connect(service.get(), &MusicPlaybackService::changed, [&] { ++notified; });
    service->setSleepTimer(15min);
    EXPECT_TRUE(service->sleepTimerActive());
    EXPECT_EQ(service->sleepTimerDuration(), 15min);
    // Setting the timer is one change, although both the active flag and the duration move.
    EXPECT_EQ(notified, 1);

    // Fifteen minutes are 900000 ms. At 899999 the music still plays, and the one millisecond
    // below reaches the limit.
    clock.advance(15 * 60 * 1000 - 1);
    settle();
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
    clock.advance(1);
    settle();
    EXPECT_EQ(service->status(), MusicPlaybackStatus::paused);
    // A timer that has fired clears itself, flag and duration, so playing on afterwards is not cut
    // short by it.
    EXPECT_FALSE(service->sleepTimerActive());
    EXPECT_FALSE(service->sleepTimerDuration().has_value());
    // One pause command, and the queue stays on A: the timer pauses and neither stops nor skips.
    EXPECT_EQ(player().commandCount(QStringLiteral("pause")), 1);
    EXPECT_EQ(service->currentTrack()->id(), "A");

    test::runTask(service->play());
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
}

TEST_F(MusicSleepVolumeControlsTest, EndOfTrackCancelsATimerAndStopClearsEverySleepSetting)
{
    playTracks({"A", "B"});
    service->setSleepTimer(30min);
    // Replaces the 30 minutes with the end of the track, so the hour that passes below, twice the
    // old limit, must not pause anything.
    service->setSleepTimer(std::nullopt, true);
    EXPECT_FALSE(service->sleepTimerActive());
    EXPECT_TRUE(service->sleepTimerEndOfTrack());
    clock.advance(60 * 60 * 1000);
    settle();
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);

    // Sets a timer again, so that stop() has a running one to clear.
    service->setSleepTimer(60min);
    test::runTask(service->stop());
    EXPECT_FALSE(service->sleepTimerActive());
    EXPECT_FALSE(service->sleepTimerEndOfTrack());
    EXPECT_FALSE(service->sleepTimerDuration().has_value());
}

TEST_F(MusicSleepVolumeControlsTest, TransportEventsReachTheServiceOperations)
{
    playTracks({"A", "B"});
    // The service must have exactly one subscription; with two, an event such as a toggle would be
    // handled twice and undo itself.
    ASSERT_EQ(platform->listeners(), 1);
    EXPECT_TRUE(platform->calls.contains(QStringLiteral("setBackgroundMode on")));
    EXPECT_TRUE(platform->calls.contains(QStringLiteral("setMetadata Track A")));

    send(keelson::PauseEvent{});
    EXPECT_EQ(service->status(), MusicPlaybackStatus::paused);
    send(keelson::TogglePlayPauseEvent{});
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);

    // Skips are relative to the last known position and kept within the track.
    struct Skip
    {
        MediaControlEvent event;
        PlayerDuration from;
        PlayerDuration to;
    };
    // A skip back without a length overshoots from 2500 ms and lands on 0. With a length of 1 s it
    // gives 2500 - 1000 = 1500. A seek is absolute, so it goes to 2200 ms whatever the position
    // was.
    const Skip skips[] = {
            {keelson::SkipForwardEvent{}, 1000ms, 3000ms}, // 15 s forward, 2 s before the end
            {keelson::SkipBackwardEvent{}, 2500ms, 0ms},
            {keelson::SkipBackwardEvent{keelson::Duration(1s)}, 2500ms, 1500ms},
            {keelson::SeekEvent{keelson::Duration(2200ms)}, 0ms, 2200ms},
    };
    for (const Skip &skip : skips) {
        SCOPED_TRACE(skip.event.toString().toStdString());
        // Set before the event, because a skip is worked out from this position.
        player().setPosition(skip.from);
        // Emptied so the comparison below sees the seek of this event alone, and would also show a
        // second one.
        player().seekTargets.clear();
        send(skip.event);
        EXPECT_EQ(player().seekTargets, QList<PlayerDuration>({skip.to}));
    }

    // A speed request is ignored: no rate command reaches the player.
    send(keelson::SetSpeedEvent{2.0});
    EXPECT_TRUE(player().rateRequests.isEmpty());
    send(keelson::NextTrackEvent{});
    EXPECT_EQ(opens(), QStringList({"A", "B"}));
    // An early position makes previous go back to A; far enough into B it would only restart the
    // track.
    player().setPosition(1000ms);
    send(keelson::PreviousTrackEvent{});
    EXPECT_EQ(opens(), QStringList({"A", "B", "A"}));

    // A stop from the controls ends their session as well: background mode goes off, the display
    // is cleared and the service unsubscribes.
    send(keelson::StopEvent{});
    EXPECT_EQ(service->status(), MusicPlaybackStatus::idle);
    EXPECT_TRUE(platform->calls.contains(QStringLiteral("setBackgroundMode off")));
    EXPECT_TRUE(platform->calls.contains(QStringLiteral("clear")));
    EXPECT_EQ(platform->listeners(), 0);
}

// The desktop's controls show the queue's shuffle, repeat and volume as the
// service holds them, and their requests change them.
TEST_F(MusicSleepVolumeControlsTest, TheControlsShowAndChangeShuffleRepeatAndVolume)
{
    playTracks({"A", "B", "C"});
    ASSERT_FALSE(platform->queues.isEmpty());
    // The service counts volume from 0 to 100 and the controls from 0 to 1, so the initial 100 is
    // shown as 1.0.
    EXPECT_EQ(platform->queues.last(),
              (keelson::MediaQueueInfo{.shuffle = false, .repeat = keelson::RepeatMode::none, .volume = 1.0}));
    send(keelson::SetShuffleEvent{true});
    EXPECT_TRUE(service->shuffled());
    // The event carries the wanted state and is no toggle, so sending it twice must not turn
    // shuffle off again.
    send(keelson::SetShuffleEvent{true}); // already shuffled: stays so
    EXPECT_TRUE(service->shuffled());
    send(keelson::SetRepeatEvent{keelson::RepeatMode::one});
    EXPECT_EQ(service->repeatMode(), MusicRepeatMode::one);
    // 0.4 on the controls' scale is 40 in the service, and it goes back out as 0.4 in the next
    // queue info.
    send(keelson::SetVolumeEvent{0.4});
    EXPECT_DOUBLE_EQ(service->volume(), 40.0);
    EXPECT_EQ(platform->queues.last(),
              (keelson::MediaQueueInfo{.shuffle = true, .repeat = keelson::RepeatMode::one, .volume = 0.4}));
    // What the service changes itself shows too; a queue shown once is not sent again.
    const qsizetype sent = platform->queues.size();
    service->setRepeatMode(MusicRepeatMode::all);
    settle();
    EXPECT_EQ(platform->queues.last().repeat, keelson::RepeatMode::all);
    EXPECT_EQ(platform->queues.size(), sent + 1);
    // The mode is repeat all already, so nothing is sent and the count stays where it was.
    service->setRepeatMode(MusicRepeatMode::all);
    settle();
    EXPECT_EQ(platform->queues.size(), sent + 1);
}

TEST_F(MusicSleepVolumeControlsTest, TransportEventsAfterStopAreIgnored)
{
    playTracks({"A", "B"});
    // A listener that outlives the session, as the plug-in's stream does.
    std::vector<MediaControlEvent> seen;
    // stop() removes the service's own listener but not this one, so the events sent later still
    // arrive somewhere.
    const NotifierSubscription late =
            platform->listenControlEvents([&](const MediaControlEvent &event) { seen.push_back(event); }, {});
    test::runTask(service->stop());
    for (const MediaControlEvent &event :
         {MediaControlEvent(keelson::PlayEvent{}), MediaControlEvent(keelson::NextTrackEvent{}),
          MediaControlEvent(keelson::TogglePlayPauseEvent{})})
        send(event);
    // Shows that the three events were really delivered, so the unchanged service below is not
    // explained by a silent platform.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(service->status(), MusicPlaybackStatus::idle);
    EXPECT_EQ(service->player(), nullptr);
    // The play and toggle events did not bring a new player to life: the one from before the stop
    // remains the only one made.
    EXPECT_EQ(playersMade, 1);
}

TEST_F(MusicSleepVolumeControlsTest, TheNextButtonIsEnabledOnlyWhenAManualNextExists)
{
    playTracks({"A", "B"});
    EXPECT_TRUE(platform->enabled.value(MediaControl::next));
    EXPECT_TRUE(platform->enabled.value(MediaControl::previous));
    EXPECT_TRUE(platform->enabled.value(MediaControl::seek));
    // The default is true, so this passes only if the service has disabled the button, not if it
    // never mentioned it.
    EXPECT_FALSE(platform->enabled.value(MediaControl::changeSpeed, true));

    // B is the last of two tracks, so from here on only the repeat mode decides whether there is a
    // next.
    test::runTask(service->jumpTo(1));
    settle();
    struct Step
    {
        MusicRepeatMode mode;
        bool nextEnabled;
    };
    // Repeat one gives the button no next, just as off does. The closing return to off checks that
    // a button once enabled is disabled again.
    for (const Step &step : {Step{MusicRepeatMode::off, false}, Step{MusicRepeatMode::one, false},
                             Step{MusicRepeatMode::all, true}, Step{MusicRepeatMode::off, false}}) {
        SCOPED_TRACE(int(step.mode));
        service->setRepeatMode(step.mode);
        settle();
        EXPECT_EQ(platform->enabled.value(MediaControl::next), step.nextEnabled);
    }
}

TEST_F(MusicSleepVolumeControlsTest, InterruptionsResumeOnlyWhatWasPlaying)
{
    playTracks({"A"});
    struct Case
    {
        const char *name;
        bool playingBefore;
        MediaControlEvent begin;
        MediaControlEvent end;
        bool playingAfter;
    };
    // Playback resumes only if it was playing before and, for an interruption, if its end event
    // carries true. Pausing first and then ending with true therefore leaves it paused.
    const Case cases[] = {
            {"interruption while playing", true, keelson::AudioInterruptionBeganEvent{},
             keelson::AudioInterruptionEndedEvent{true}, true},
            {"interruption not to be resumed", true, keelson::AudioInterruptionBeganEvent{},
             keelson::AudioInterruptionEndedEvent{false}, false},
            {"interruption while paused", false, keelson::AudioInterruptionBeganEvent{},
             keelson::AudioInterruptionEndedEvent{true}, false},
            {"headphones out, then in", true, keelson::AudioRouteOldDeviceUnavailableEvent{},
             keelson::AudioRouteNewDeviceAvailableEvent{}, true},
            {"headphones in while paused", false, keelson::AudioRouteOldDeviceUnavailableEvent{},
             keelson::AudioRouteNewDeviceAvailableEvent{}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one service, and some leave it paused, so each starts by playing and
        // then pauses by hand where its table row asks for that.
        test::runTask(service->play());
        if (!c.playingBefore)
            test::runTask(service->togglePlayPause());
        settle();
        send(c.begin);
        // Holds for a queue that was paused already too; what differs is whether the end event may
        // start it again.
        EXPECT_EQ(service->status(), MusicPlaybackStatus::paused);
        send(c.end);
        EXPECT_EQ(service->status(), c.playingAfter ? MusicPlaybackStatus::playing : MusicPlaybackStatus::paused);
    }
}

TEST_F(MusicSleepVolumeControlsTest, ParkingAtTheEndShowsTheControlsAStoppedPlayState)
{
    playTracks({"A"});
    // Drops the states sent when playback began, so the last one found below belongs to the
    // parking.
    platform->calls.clear();
    player().setCompleted(true);
    endOfFile();
    clock.advance(400);
    settle();
    ASSERT_EQ(service->status(), MusicPlaybackStatus::paused);
    EXPECT_EQ(platform->calls.filter(QStringLiteral("setPlaybackState")).last(),
              QStringLiteral("setPlaybackState PlaybackState.paused"));
}

// The volume over a real preference store whose file writes the test records.
class MusicVolumePreferenceTest : public test::MusicArmingFixture
{
protected:
    MusicVolumePreferenceTest()
    {
        // Comes first, because it opens the preference store that openedStore() on the next line
        // hands out.
        settings = test::runTask(context.preferences().settings());
        // Takes the place of the store's file writer and only notes the volume found in the bytes,
        // so the number of entries is the number of writes.
        context.preferences().openedStore()->setFileWriter([this](const QString &, const QByteArray &bytes) {
            static const QRegularExpression volume(QStringLiteral("\"music_volume\"\\s*:\\s*([-0-9.e]+)"));
            const QRegularExpressionMatch match = volume.match(QString::fromUtf8(bytes));
            const std::lock_guard lock(m_mutex);
            // -1 marks a write without a volume. It cannot be mistaken for a real one, since the
            // service keeps volumes between 0 and 100.
            m_written.append(match.hasMatch() ? match.captured(1).toDouble() : -1);
        });
    }
    ~MusicVolumePreferenceTest() override
    {
        // The service holds a plain pointer to the settings owned by this fixture, so it has to go
        // before them.
        service.reset();
        test::drainEvents();
    }
    // Returns a copy made under the lock, so the caller can compare it while further writes may
    // come in.
    QList<double> written()
    {
        const std::lock_guard lock(m_mutex);
        return m_written;
    }

    test::TempDataRoot root;
    // Declared after `root`, so the context is destroyed before the directory it works in.
    AppContext context{root.paths()};
    std::shared_ptr<SettingsService> settings;

private:
    // Guards `m_written`, so the writer may be called on a thread other than the test's.
    std::mutex m_mutex;
    QList<double> m_written;
};

TEST_F(MusicVolumePreferenceTest, ABurstOfPersistingCallsWritesTheFirstValueThenTheLast)
{
    MusicPlaybackServiceDependencies deps = dependencies();
    // A plain pointer: the fixture's `settings` keeps the object alive for as long as the service
    // uses it.
    deps.settings = settings.get();
    makeService(std::move(deps));
    std::vector<QCoro::Task<void>> calls;
    // The ten calls, 5 to 50, are started before any of them is awaited, so they overlap. Awaiting
    // each one before the next would give the store no burst to combine.
    for (int i = 1; i <= 10; ++i)
        calls.push_back(service->setVolume(i * 5));
    for (QCoro::Task<void> &call : calls)
        test::runTask(std::move(call));
    // 5 is written at once, the eight values from 10 to 45 are passed over while that goes on, and
    // 50 follows as the last.
    EXPECT_EQ(written(), QList<double>({5, 50}));
    EXPECT_EQ(settings->read(SettingsService::musicVolume), 50);

    // Not persisted: the store keeps the last persisted value.
    test::runTask(service->setVolume(20, /*persist=*/false));
    // Still the two writes of the burst: 20 changed the volume of this service alone.
    EXPECT_EQ(written().size(), 2);
    EXPECT_EQ(settings->read(SettingsService::musicVolume), 50);

    // The next session starts at the stored volume.
    deps = dependencies();
    deps.settings = settings.get();
    // The new service reads its volume from the settings, so it starts at 50 and not at the 20
    // that was never stored.
    makeService(std::move(deps));
    EXPECT_EQ(service->volume(), 50);
}

} // namespace
} // namespace zorvan
