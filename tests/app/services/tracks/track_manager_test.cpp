/*
 * Drives TrackManager with a fake player and a manual clock, and checks which track commands it
 * sends, which choices it saves and what it shows on screen. Commands are recorded as text such as
 * "aid 1" for audio and "sid no" for subtitles off. The timing tests start a selection, move the
 * clock past the 5 and 30 second marks and compare commands and warnings at each stop. The saving
 * and cycling tests call the manager directly and read what its callbacks collected in the
 * fixture.
 */
#include "app/i18n/locale_settings.h"
#include "app/services/tracks/track_manager.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include "tests/app/services/fake_track_player.h"
#include "tests/app/services/track_fixtures.h"

#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::audio;
using test::audioStream;
using test::stream;
using test::sub;

namespace {

const QString pendingWarning = QStringLiteral("Native subtitle tracks are still pending after 5 seconds; applying "
                                              "ready track settings and continuing to wait");
const QString deadlineWarning =
        QStringLiteral("Advertised native subtitle selection did not resolve before the 30-second deadline");

class TrackManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { MemoryLogOutput::clearLogs(); }
    // Disposes and drops the manager while the player, the clock and the lists its callbacks write
    // to still exist, then lets queued events finish. The fixture's members are destroyed after
    // this.
    void TearDown() override
    {
        if (manager)
            manager->dispose();
        manager.reset();
        test::drainEvents();
    }

    // A Plex source with one audio stream and, when asked, one selected subtitle stream.
    static MediaSourceInfo source(bool withSubtitle)
    {
        MediaSourceInfo info;
        info.partId = 77;
        info.audioTracks = {audioStream(101, "en", "eac3", 6)};
        if (withSubtitle) {
            info.subtitleTracks = {stream(201, "en", "srt", "English")};
            // Marks the stream as the server's choice, which gives the manager a subtitle to wait
            // for when the player has not listed it yet.
            info.subtitleTracks[0].selected = true;
        }
        return info;
    }

    // The options point to fixture members and the callbacks capture this, so the manager must not
    // be used after the fixture. Another call replaces the manager. Without a persister the
    // callback stays empty, as in the Jellyfin case further down.
    void make(std::optional<MediaSourceInfo> info, bool persister = true)
    {
        TrackManagerOptions options{
                .player = &player,
                .isActive = [] { return true; },
                .profileLookup = [] { return std::nullopt; },
                .waitForProfileSettings = []() -> QCoro::Task<void> { co_return; },
                .showOsdMessage = [this](const QString &text, qint64) { osd << text; },
                .rememberTrackSelections = [this]() -> QCoro::Task<bool> { co_return remember; },
                .playbackSpeed = []() -> QCoro::Task<double> { co_return 1.0; },
                .texts = &locale.currentTranslations(),
                .metadata = MediaItem::create(MediaBackend::plex, QStringLiteral("9"), MediaKind::movie),
                .mediaInfo = std::move(info),
        };
        if (persister) {
            options.trackPersister = [this](TrackPersistRequest request) -> QCoro::Task<void> {
                // Records the part id, the kind and the stream id, so saving subtitle 201 of part
                // 77 reads "77 subtitle 201".
                saved << QStringLiteral("%1 %2 %3").arg(request.partId).arg(request.trackType).arg(request.streamId);
                co_return;
            };
        }
        manager = TrackManager::create(std::move(options));
    }

    // Takes the time since the start, not a step: after advanceTo(4), advanceTo(5) moves the clock
    // by 1000 ms. Times must therefore not go backwards within a test. Draining afterwards lets
    // the coroutines woken by the clock run before anything is checked.
    void advanceTo(qint64 secondsSinceStart)
    {
        clock.advance(secondsSinceStart * 1000 - elapsedMs);
        elapsedMs = secondsSinceStart * 1000;
        test::drainEvents();
    }

    static QStringList warnings()
    {
        QStringList out;
        for (const auto &entry : MemoryLogOutput::getLogs()) {
            if (entry.level == LogLevel::warning)
                out.prepend(entry.message);
        }
        return out;
    }

    ManualClock clock;
    // Refers to clock and so has to be declared after it.
    ScopedClock scopedClock{clock};
    qint64 elapsedMs = 0;
    i18n::LocaleSettings locale;
    test::FakeTrackPlayer player;
    std::shared_ptr<TrackManager> manager;
    QStringList osd;
    QStringList saved;
    bool remember = true;
};

} // namespace

TEST_F(TrackManagerTest, ReadyTracksApplyAtOnceWithoutWaiting)
{
    player.tracks = {.audio = {audio("1", "eng", "eac3", 6)}, .subtitle = {sub("2", "eng", "subrip")}};
    make(source(false));
    manager->applyTrackSelectionWhenReady();
    test::drainEvents();
    // The player offers a subtitle, but the source has none selected, so subtitles are switched
    // off.
    EXPECT_EQ(player.commands, QStringList({"aid 1", "sid no"}));
    // Goes past both the 5 second and the 30 second mark, where a timer left behind would send
    // more commands or log a warning.
    advanceTo(40);
    EXPECT_EQ(player.commands.size(), 2);
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(TrackManagerTest, PendingSubtitlesAppliedAt5sThenOnArrivalAndTheDeadlineIsCancelled)
{
    player.tracks = {.audio = {audio("1", "eng", "eac3", 6)}};
    make(source(true));
    manager->applyTrackSelectionWhenReady();
    advanceTo(4);
    EXPECT_TRUE(player.commands.isEmpty());

    // One second earlier nothing was sent. At the mark the audio is applied without the missing
    // subtitle, so there is no "sid" command yet.
    advanceTo(5);
    EXPECT_EQ(player.commands, QStringList({"aid 1"})); // the subtitle stays pending
    EXPECT_EQ(warnings(), QStringList({pendingWarning}));

    advanceTo(12);
    player.publish({.audio = player.tracks.audio, .subtitle = {sub("2", "eng", "subrip", "English")}});
    test::drainEvents();
    // The arrival triggers a full pass, which is why "aid 1" appears a second time before the
    // subtitle.
    EXPECT_EQ(player.commands, QStringList({"aid 1", "aid 1", "sid 2"}));

    // The deadline has been passed by now; with the subtitle resolved it must add neither a
    // command nor its warning.
    advanceTo(60);
    EXPECT_EQ(player.commands.size(), 3);
    EXPECT_EQ(warnings(), QStringList({pendingWarning}));
}

TEST_F(TrackManagerTest, DeadlineDecidesWithWhatExists)
{
    player.tracks = {.audio = {audio("1", "eng", "eac3", 6)}};
    make(source(true));
    manager->applyTrackSelectionWhenReady();
    // One jump across the 5 second mark: the audio is applied there, and nothing more happens
    // before the deadline.
    advanceTo(29);
    EXPECT_EQ(player.commands, QStringList({"aid 1"}));
    advanceTo(30);
    // At the deadline the selection runs again with the tracks at hand. No subtitle exists, so it
    // ends with subtitles off.
    EXPECT_EQ(player.commands, QStringList({"aid 1", "aid 1", "sid no"}));
    EXPECT_EQ(warnings(), QStringList({pendingWarning, deadlineWarning}));
}

TEST_F(TrackManagerTest, NoSubtitleStreamsMeansOnePassAt5s)
{
    make(source(false)); // the player has no tracks yet
    manager->applyTrackSelectionWhenReady();
    // Stopping here lets the pass begin its own wait, which the next jump runs out. With no audio
    // track to select, "sid no" is the single command, and since the source lists no subtitles
    // there is no pending warning.
    advanceTo(5);
    advanceTo(60); // the pass's own wait for a first track list gives up after 10 s
    EXPECT_EQ(player.commands, QStringList({"sid no"}));
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(TrackManagerTest, InvalidationStopsEverythingPending)
{
    player.tracks = {.audio = {audio("1", "eng")}};
    make(source(true));
    manager->applyTrackSelectionWhenReady();
    // The manager is passed as a parameter so that the coroutine frame holds its own reference
    // while it is suspended.
    test::runTask([](std::shared_ptr<TrackManager> m) -> QCoro::Task<void> {
        co_await m->invalidatePendingSelection();
    }(manager));
    // Both triggers of a pending selection are tried after the invalidation: the awaited track
    // arrives, and the clock passes both marks.
    player.publish({.audio = player.tracks.audio, .subtitle = {sub("2", "eng", "subrip", "English")}});
    advanceTo(60);
    EXPECT_TRUE(player.commands.isEmpty());
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(TrackManagerTest, TwoQuickPassesNeverOverlap)
{
    player.tracks = {.audio = {audio("1", "eng")}, .subtitle = {sub("2", "eng")}};
    // The player now holds each command until it is released, which keeps the first pass
    // unfinished when the second is requested.
    player.holdCommands = true;
    make(source(false));
    auto first = manager->applyTrackSelection();
    auto second = manager->applyTrackSelection();
    QList<QStringList> steps;
    while (!player.held.isEmpty()) {
        // Taken before the release, so each step shows what had been sent while a command was
        // still open.
        steps << player.commands;
        player.releaseAll();
        test::drainEvents();
    }
    EXPECT_TRUE(test::runTask(std::move(first)));
    EXPECT_TRUE(test::runTask(std::move(second)));
    // Each step adds exactly one command, and the second "aid 1" comes after the first pass's "sid
    // no". Overlapping passes would show two audio commands in a row.
    EXPECT_EQ(steps,
              QList<QStringList>({{"aid 1"},
                                  {"aid 1", "sid no"},
                                  {"aid 1", "sid no", "aid 1"},
                                  {"aid 1", "sid no", "aid 1", "sid no"}}));
}

TEST_F(TrackManagerTest, SavingChoices)
{
    // Has streams but no part id, so the choice has nothing to be saved against.
    MediaSourceInfo noPart = source(true);
    noPart.partId.reset();
    const QString unmatched =
            QStringLiteral("Not saving audio stream selection: no server stream matched the selected track");
    const struct
    {
        const char *name;
        bool remember;
        bool persister;
        std::optional<MediaSourceInfo> info;
        std::optional<AudioTrack> audio;
        std::optional<SubtitleTrack> subtitle;
        QStringList saved;
        QStringList warnings;
    } cases[] = {
            {"subtitles off saves stream 0", true, true, source(true), std::nullopt, sub("no"), {"77 subtitle 0"}, {}},
            {"matched subtitle",
             true,
             true,
             source(true),
             std::nullopt,
             sub("3", "eng", "subrip"),
             {"77 subtitle 201"},
             {}},
            {"matched audio",
             true,
             true,
             source(true),
             audio("1", "eng", "eac3", 6),
             std::nullopt,
             {"77 audio 101"},
             {}},
            {"unmatched audio",
             true,
             true,
             source(true),
             audio("1", "jpn", "opus", 2, "X"),
             std::nullopt,
             {},
             {unmatched}},
            {"remembering off", false, true, source(true), audio("1", "eng", "eac3", 6), std::nullopt, {}, {}},
            {"no persister (Jellyfin)", true, false, source(true), audio("1", "eng", "eac3", 6), std::nullopt, {}, {}},
            {"no part id",
             true,
             true,
             noPart,
             std::nullopt,
             sub("no"),
             {},
             {"No part ID available, cannot save stream selection"}},
            {"no media info",
             true,
             true,
             std::nullopt,
             std::nullopt,
             sub("no"),
             {},
             {"No media info available, cannot save stream selection"}},
    };
    // Logs, saved choices and the manager are renewed for each row, so one row's result cannot
    // show up in the next.
    for (const auto &c : cases) {
        MemoryLogOutput::clearLogs();
        saved.clear();
        remember = c.remember;
        player.tracks = {.audio = {audio("1", "eng", "eac3", 6)}};
        make(c.info, c.persister);
        if (c.audio)
            test::runTask(manager->onAudioTrackSelectedByUser(*c.audio));
        if (c.subtitle)
            test::runTask(manager->onSubtitleTrackSelectedByUser(*c.subtitle));
        EXPECT_EQ(saved, c.saved) << c.name;
        EXPECT_EQ(warnings(), c.warnings) << c.name;
    }
    // The server's own stream id wins over matching.
    saved.clear();
    make(source(true));
    // A French track would not match the English stream; the id 201 given by the caller is saved
    // without matching.
    test::runTask(manager->onSubtitleTrackChanged(sub("5", "fre"), 201));
    EXPECT_EQ(saved, QStringList({"77 subtitle 201"}));
}

TEST_F(TrackManagerTest, CyclingTracks)
{
    make(std::nullopt, false);
    player.tracks = {.audio = {audio("1", "eng", "eac3", 6)}};
    // With a single audio track there is nothing to change to, so no command is sent.
    manager->cycleAudioTrack();
    EXPECT_TRUE(player.commands.isEmpty());

    player.tracks.audio << audio("2", "ger", "aac", 2, "Commentary");
    // The current track is the last one, so cycling has to wrap around to the first.
    player.selection.audio = player.tracks.audio[1];
    manager->cycleAudioTrack();
    EXPECT_EQ(player.commands, QStringList({"aid 1"}));
    // The label is built from the track's fields: "eng" becomes English, "eac3" becomes E-AC3 and
    // 6 channels become 5.1.
    EXPECT_EQ(osd, QStringList({QStringLiteral("Audio: English \u00B7 E-AC3 \u00B7 5.1")}));

    player.commands.clear();
    osd.clear();
    // "auto" is listed but must be passed over. From off, three calls go to 3, to 4 and back to
    // off, so off is one of the stops.
    player.tracks.subtitle = {sub("auto"), sub("3", "eng", "subrip"), sub("4", "fre", "ass")};
    player.selection.subtitle = sub("no");
    QStringList chosen;
    for (int i = 0; i < 3; ++i)
        chosen << manager->cycleSubtitleTrack()->id;
    EXPECT_EQ(chosen, QStringList({"3", "4", "no"}));
    EXPECT_EQ(osd,
              QStringList({QStringLiteral("Subtitles: English \u00B7 SRT"),
                           QStringLiteral("Subtitles: French \u00B7 ASS"), QStringLiteral("Subtitles: Off")}));

    // With no real subtitle track left there is nothing to cycle through, and the result is empty
    // instead of "no".
    player.tracks.subtitle = {sub("auto")};
    EXPECT_FALSE(manager->cycleSubtitleTrack());
}
