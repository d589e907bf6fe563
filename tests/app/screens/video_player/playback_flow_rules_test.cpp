/*
 * Checks the decision rules of playback as plain calls, without a player: inputs go in as small
 * structs and the returned decision is compared. The rules cover player log lines and error texts,
 * the prompts after an item ends, pause suppression around a frame rate change, source switches
 * and the neighbours of a downloaded episode. Several tests keep one base input and change a copy
 * of it, so that a differing result can be traced to a single field. The frame rate matcher is the
 * exception that holds state over time, and it runs on a manual clock.
 */
#include "app/i18n/locale_settings.h"
#include "app/screens/video_player/episode_queue_rules.h"
#include "app/screens/video_player/frame_rate_matcher.h"
#include "app/screens/video_player/playback_error_rules.h"
#include "app/screens/video_player/playback_prompt_rules.h"
#include "app/screens/video_player/source_switch_rules.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Three independent effects are read from one log line. A 404 or 500 is recorded as a status,
// whereas a 503 is not recorded but can arm the watchdog. Whether the text is kept depends on the
// level: the error and fatal lines keep it, the warnings do not.
TEST(PlaybackErrorRules, LogLinesRecordStatusesArmTheWatchdogOnlyWhileAnOnDemandOpenWaits)
{
    struct Case
    {
        const char *name;
        PlayerLog log;
        PlayerLogContext context;
        // Empty means that no status is recorded, which also holds for a 503 and for a fatal line
        // without a number.
        std::optional<int> recorded;
        bool arms;
        bool keepsMessage;
    };
    // The default context describes an on-demand open still in progress: no first frame, not live,
    // no failed start. Three of the 503 cases set one of these flags, and any one of them is
    // enough to keep the watchdog unarmed.
    const PlayerLogContext opening{};
    const Case cases[] = {
            {"404 warning recorded",
             {PlayerLogLevel::warn, "ffmpeg", "HTTP error 404 Not Found"},
             opening,
             404,
             false,
             false},
            {"500 error recorded and kept",
             {PlayerLogLevel::error, "ffmpeg", " HTTP error 500 "},
             opening,
             500,
             false,
             true},
            {"503 during an open arms",
             {PlayerLogLevel::warn, "ffmpeg", "HTTP error 503"},
             opening,
             std::nullopt,
             true,
             false},
            {"503 after the first frame",
             {PlayerLogLevel::warn, "ffmpeg", "Response code: 503"},
             {.hasFirstFrame = true},
             std::nullopt,
             false,
             false},
            {"503 on live TV",
             {PlayerLogLevel::warn, "ffmpeg", "HTTP error 503"},
             {.isLive = true},
             std::nullopt,
             false,
             false},
            {"503 after a failed start",
             {PlayerLogLevel::warn, "ffmpeg", "HTTP error 503"},
             {.playbackStartFailed = true},
             std::nullopt,
             false,
             false},
            {"fatal without status",
             {PlayerLogLevel::fatal, "cplayer", "Failed to open"},
             opening,
             std::nullopt,
             false,
             true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerLogEffect effect = playerLogEffect(c.log, c.context);
        EXPECT_EQ(effect.recordedHttpStatus, c.recorded);
        EXPECT_EQ(effect.armsOpenPhase503Watchdog, c.arms);
        EXPECT_EQ(effect.errorMessage.has_value(), c.keepsMessage);
    }
    // The kept text is trimmed at both ends.
    EXPECT_EQ(playerLogEffect({PlayerLogLevel::error, "x", "  HTTP error 500  "}, opening).errorMessage,
              QStringLiteral("HTTP error 500"));
}

TEST(PlaybackErrorRules, KeptMessagesAndStartupErrorsAreRedacted)
{
    // The token stands in the query of a URL, as it would in a line logged by the player. The test
    // registers no secret beforehand, so the value has to be recognised from its place in the
    // text.
    const QString url = QStringLiteral("https://h.example/x?X-Plex-Token=secret123");
    const PlayerLogEffect effect = playerLogEffect({PlayerLogLevel::error, "ffmpeg", url}, {});
    ASSERT_TRUE(effect.errorMessage);
    EXPECT_FALSE(effect.errorMessage->contains(u"secret123"));

    i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    // This internal message is replaced as a whole by a text for the user, and the server id does
    // not appear in it.
    EXPECT_EQ(safePlaybackErrorMessage(texts, QStringLiteral("No client registered for srv1")),
              QStringLiteral("Error: No server is available for the active profile"));
    // Other messages keep their wording behind the "Error: " prefix, and the token alone is
    // checked to be gone.
    const QString shown = safePlaybackErrorMessage(texts, QStringLiteral("open failed ") + url);
    EXPECT_TRUE(shown.startsWith(u"Error: open failed "));
    EXPECT_FALSE(shown.contains(u"secret123"));
}

TEST(PlaybackPromptRules, CompletionActionFollowsTheNextItemAndItsLookup)
{
    using enum QueueNavigationStatus;
    // A known next item wins even though the lookup status says failed. Without one, just the
    // failed lookup is worth another try; a boundary or an unavailable queue ends playback.
    EXPECT_EQ(completionNavigationActionFor(true, failed), CompletionNavigationAction::presentNext);
    EXPECT_EQ(completionNavigationActionFor(false, failed), CompletionNavigationAction::retryAdjacent);
    EXPECT_EQ(completionNavigationActionFor(false, boundary), CompletionNavigationAction::exit);
    EXPECT_EQ(completionNavigationActionFor(false, unavailable), CompletionNavigationAction::exit);
}

TEST(PlaybackPromptRules, RetryPromptCountsDownTwiceThenWaitsOnlyForAnUnavailableServer)
{
    using enum PlayNextRetryPresentation;
    // The base meets all conditions for a countdown: playback has completed, a next item exists
    // and the server was unavailable. The retry count and the auto-play setting keep their
    // defaults.
    const PlayNextRetryInputs base{.afterCompletion = true,
                                   .hasNextItem = true,
                                   .lastFailureReason = PlaybackFailureReason::serverUnavailable};
    // Works on a copy of the base, so changes do not add up from one check to the next.
    auto with = [&](auto change) {
        PlayNextRetryInputs in = base;
        change(in);
        return playNextRetryPresentationFor(in);
    };
    EXPECT_EQ(playNextRetryPresentationFor(base), countdown);
    EXPECT_EQ(with([](auto &in) { in.retryCount = 1; }), countdown);
    // Counts 0 and 1 still give a countdown, so two automatic tries are offered before the prompt
    // waits for the user.
    EXPECT_EQ(with([](auto &in) { in.retryCount = 2; }), manual);
    EXPECT_EQ(with([](auto &in) { in.autoPlayNext = false; }), manual);
    EXPECT_EQ(with([](auto &in) { in.watchTogetherActive = true; }), manual);
    EXPECT_EQ(with([](auto &in) { in.afterCompletion = false; }), none);
    EXPECT_EQ(with([](auto &in) { in.hasNextItem = false; }), none);
    EXPECT_EQ(with([](auto &in) { in.lastFailureReason = PlaybackFailureReason::noPlayableSource; }), none);
    // With no recorded failure there is nothing to retry, so no prompt is shown, just as for a
    // failure other than an unavailable server.
    EXPECT_EQ(with([](auto &in) { in.lastFailureReason.reset(); }), none);
}

TEST(FrameRateMatcher, SuppressesPausesForTheDelayPlusThreeSeconds)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    FrameRateMatcher matcher;
    EXPECT_FALSE(matcher.suppressesMediaPause());
    matcher.beginSuppressWindow(2);
    // A delay of 2 s gives a window of 2 + 3 = 5 s, so 4999 ms is its last suppressed millisecond.
    clock.advance(4999);
    EXPECT_TRUE(matcher.suppressesMediaPause());
    // The old window has 1 ms left at this point and the new one lasts 1 + 3 = 4 s. Still
    // suppressing after another 3999 ms proves that the old timer no longer ends the window.
    matcher.beginSuppressWindow(1); // a new window replaces the running one
    clock.advance(3999);
    EXPECT_TRUE(matcher.suppressesMediaPause());
    clock.advance(1);
    EXPECT_FALSE(matcher.suppressesMediaPause());
    matcher.beginSuppressWindow(5);
    // Disposal closes a window that has just begun and cancels its timer. A timer left behind
    // would still be counted as pending by the clock.
    matcher.dispose();
    EXPECT_FALSE(matcher.suppressesMediaPause());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(SourceSwitchRules, ChangesCompareTargetsWithTheRunningSource)
{
    // Target and running source agree here, and no subtitle is requested. A request left empty
    // therefore counts as no change, not as a wish to turn subtitles off.
    const SourceSwitchComparison same{.currentMediaIndex = 1,
                                      .currentMediaSourceId = QStringLiteral("m1"),
                                      .currentAudioStreamId = 7,
                                      .currentSubtitleChoice = PlaybackSourceSubtitleChoice{false, 3},
                                      .targetMediaIndex = 1,
                                      .targetMediaSourceId = QStringLiteral("m1"),
                                      .targetAudioStreamId = 7};
    EXPECT_FALSE(sourceSwitchChanges(same).any());

    auto changed = [&](auto change) {
        SourceSwitchComparison c = same;
        change(c);
        return sourceSwitchChanges(c);
    };
    EXPECT_TRUE(changed([](auto &c) { c.targetMediaIndex = 0; }).version);
    EXPECT_TRUE(changed([](auto &c) { c.targetMediaSourceId = QStringLiteral("m2"); }).version);
    // Without a known current source id there is nothing to compare with, so a different target id
    // alone does not count as a version change.
    EXPECT_FALSE(changed([](auto &c) {
                     c.currentMediaSourceId.reset();
                     c.targetMediaSourceId = QStringLiteral("m2");
                 }).version);
    EXPECT_TRUE(changed([](auto &c) { c.targetPreset = TranscodeQualityPreset::p720_2mbps; }).preset);
    EXPECT_TRUE(changed([](auto &c) { c.targetAudioStreamId = 8; }).audio);
    // Asking for the subtitle that is already running is no change.
    EXPECT_FALSE(changed([](auto &c) { c.requestedSubtitleChoice = PlaybackSourceSubtitleChoice{false, 3}; }).any());
    EXPECT_TRUE(
            changed([](auto &c) { c.requestedSubtitleChoice = PlaybackSourceSubtitleChoice::offChoice(); }).subtitle);
    // An unknown current subtitle is treated the other way round from an unknown source id: a
    // request then does count as a change.
    EXPECT_TRUE(changed([](auto &c) {
                    c.currentSubtitleChoice.reset();
                    c.requestedSubtitleChoice = PlaybackSourceSubtitleChoice{false, 3};
                }).subtitle);
}

TEST(SourceSwitchRules, LocalSubtitleUseAndTheTranscodeReopen)
{
    MediaSubtitleTrack embedded{.id = 1};
    MediaSubtitleTrack external{.id = 2, .external = true};
    MediaSubtitleTrack keyed{.id = 3, .key = QStringLiteral("/library/streams/3")};
    const QList<MediaSubtitleTrack> tracks{embedded, external, keyed};
    // The third argument matters just for the keyed track: track 3 is usable with true and not
    // with false. The external track is usable even with false, and the embedded one is not usable
    // even with true. A missing id or one not in the list, such as 9, gives false.
    EXPECT_FALSE(sourceSubtitleUsableLocally(tracks, 1, true));
    EXPECT_TRUE(sourceSubtitleUsableLocally(tracks, 2, false));
    EXPECT_TRUE(sourceSubtitleUsableLocally(tracks, 3, true));
    EXPECT_FALSE(sourceSubtitleUsableLocally(tracks, 3, false));
    EXPECT_FALSE(sourceSubtitleUsableLocally(tracks, std::nullopt, true));
    EXPECT_FALSE(sourceSubtitleUsableLocally(tracks, 9, true));

    // Without transcoding the subtitle can be switched in place, whatever else is set.
    EXPECT_FALSE(localSubtitleSwitchNeedsReopen({.transcoding = false, .currentStreamId = 1}));
    EXPECT_TRUE(localSubtitleSwitchNeedsReopen(
            {.transcoding = true, .currentStreamId = 1, .requestedUsableLocally = true})); // burnt in
    // With a sidecar the current subtitle is not part of the picture, so a locally usable one can
    // take its place without reopening.
    EXPECT_FALSE(localSubtitleSwitchNeedsReopen(
            {.transcoding = true, .currentStreamId = 1, .currentHasSidecar = true, .requestedUsableLocally = true}));
    // No subtitle is running here, but the requested one is not usable locally, so the transcode
    // has to be opened again to supply it. Turning subtitles off in the same state needs nothing.
    EXPECT_TRUE(localSubtitleSwitchNeedsReopen({.transcoding = true}));
    EXPECT_FALSE(localSubtitleSwitchNeedsReopen({.transcoding = true, .requestsOff = true}));
}

// Input is in milliseconds. The text keeps at least one decimal and drops further trailing zeros,
// so 250 becomes 0.25 and 2000 becomes 2.0.
TEST(SourceSwitchRules, DelaysAreSecondsWithAFraction)
{
    EXPECT_EQ(playerDelaySecondsText(0), QStringLiteral("0.0"));
    EXPECT_EQ(playerDelaySecondsText(250), QStringLiteral("0.25"));
    EXPECT_EQ(playerDelaySecondsText(-1500), QStringLiteral("-1.5"));
    EXPECT_EQ(playerDelaySecondsText(2000), QStringLiteral("2.0"));
}

// The season is 1 throughout, so the episode number alone decides the order. The file path is what
// makes two episodes count as sharing a file.
MediaItem downloadedEpisode(const char *id, int number, const char *file)
{
    return MediaItem::create(
                   MediaBackend::plex, QString::fromLatin1(id), MediaKind::episode,
                   {.mediaVersions = QList<MediaVersion>{MediaVersion{
                            .id = QStringLiteral("v"),
                            .parts = {MediaPart{.id = QStringLiteral("p"), .file = QString::fromLatin1(file)}}}},
                    .serverId = QStringLiteral("s")})
            .copyWith({.parentIndex = 1, .index = number});
}

TEST(EpisodeQueueRules, OfflineNeighboursFollowWatchOrderAndSkipSharedFiles)
{
    using enum QueueNavigationStatus;
    const MediaItem e1 = downloadedEpisode("e1", 1, "/a"), e2 = downloadedEpisode("e2", 2, "/a"),
                    e3 = downloadedEpisode("e3", 3, "/b"), e4 = downloadedEpisode("e4", 4, "/c");
    // Deliberately out of order, so a result that merely followed the list would be wrong: e3
    // stands last here although e4 comes after it.
    const QList<MediaItem> shuffled{e4, e2, e1, e3};

    const AdjacentEpisodes middle = offlineAdjacentEpisodesAmong(e3, shuffled, SpecialsOrdering::specialsLast);
    EXPECT_EQ(middle.next->id(), QStringLiteral("e4"));
    // Going back from e3, e2 comes first, but it shares "/a" with e1. The pair counts as one stop
    // and its earliest episode is given.
    EXPECT_EQ(middle.previous->id(), QStringLiteral("e1")); // e1 and e2 share one file
    EXPECT_EQ(middle.nextStatus, found);

    const AdjacentEpisodes first = offlineAdjacentEpisodesAmong(e1, shuffled, SpecialsOrdering::specialsLast);
    EXPECT_EQ(first.previousStatus, boundary);
    // Going forward from e1, e2 is skipped because it would play the same file again, which leaves
    // e3.
    EXPECT_EQ(first.next->id(), QStringLiteral("e3"));
    const AdjacentEpisodes last = offlineAdjacentEpisodesAmong(e4, shuffled, SpecialsOrdering::specialsLast);
    // The end of the list is a boundary, not a failure. The difference matters to
    // completionNavigationActionFor, which exits at a boundary but retries after a failed lookup.
    EXPECT_EQ(last.nextStatus, boundary);
    EXPECT_FALSE(last.next);

    const AdjacentEpisodes missing =
            offlineAdjacentEpisodesAmong(downloadedEpisode("e9", 9, "/z"), shuffled, SpecialsOrdering::specialsLast);
    // An episode that is not in the list has no position to count from, so both directions report
    // failed. The empty list below gives the same result.
    EXPECT_EQ(missing.nextStatus, failed);
    EXPECT_EQ(missing.previousStatus, failed);
    EXPECT_EQ(offlineAdjacentEpisodesAmong(e1, {}, SpecialsOrdering::specialsLast).nextStatus, failed);
}

} // namespace
} // namespace zorvan
