/*
 * Turns the player's track lists, the server's stream list and a user profile into track commands.
 * A pass waits for a first track list, then settles audio before subtitles, because the smart
 * subtitle mode depends on the language of the chosen audio; a secondary subtitle and the speed
 * follow. The selection methods only decide and never touch the player: they try their rules from
 * strongest to weakest and return at the first hit. Since other work can run during each wait, the
 * pass asks again afterwards whether it is still current.
 */
#include "app/services/tracks/track_selection_service.h"

#include "app/media/items/track_label_builder.h"
#include "app/services/services_log.h"
#include "app/services/tracks/subtitle_forced_semantics.h"
#include "app/services/tracks/track_matching.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/language_codes.h"

namespace zorvan {

namespace {

// Bounds a delay only: when it runs out, the pass goes on with whatever the player lists by then.
constexpr qint64 trackLoadingTimeoutMs = 10'000;

template <typename T>
QString trackLogLabel(const T &track)
{
    if (track.title)
        return *track.title;
    if (track.language)
        return *track.language;
    return QStringLiteral("Track ") + track.id;
}

// The single language goes in front so that it is searched first. A repeat is harmless: "en" with
// {"en", "de"} gives en, en, de, and the second search for en just misses again.
QStringList preferredLanguages(const std::optional<QString> &first, const QStringList &rest)
{
    QStringList out;
    if (first && !first->isEmpty())
        out << *first;
    out << rest;
    return out;
}

// Track order decides, not the order of the variations, because the tracks are the outer loop. The
// test is a prefix test, so a track tagged "en-US" is hit by the variation "en". Only the track's
// tag is lowered; the variations are used as given.
template <typename T>
std::optional<T> findTrackByLanguageVariations(const QList<T> &tracks, const QStringList &variations)
{
    for (const T &t : tracks) {
        if (!t.language)
            continue;
        const QString language = t.language->toLower();
        for (const QString &v : variations) {
            if (language.startsWith(v))
                return t;
        }
    }
    return std::nullopt;
}

// Here the languages are the outer loop, so the user's order outranks the file's: with languages
// {de, en} and tracks en, de, the German track wins although it comes second.
template <typename T>
std::optional<T> findByProfileLanguages(const QList<T> &tracks, const QStringList &languages)
{
    if (tracks.isEmpty() || languages.isEmpty())
        return std::nullopt;
    for (const QString &language : languages) {
        if (auto hit = findTrackByLanguageVariations(tracks, LanguageCodes::getVariations(language)))
            return hit;
    }
    return std::nullopt;
}

// The forced filter runs before the language search. Done afterwards, a full track in the
// preferred language could be found first and hide a forced one further down the list.
std::optional<SubtitleTrack> findSubtitleTrackByProfile(const QList<SubtitleTrack> &tracks,
                                                        const MediaServerUserProfile &profile, bool forcedOnly = false)
{
    QList<SubtitleTrack> candidates;
    for (const auto &t : tracks) {
        if (!forcedOnly || effectiveForced(t))
            candidates << t;
    }
    return findByProfileLanguages(
            candidates, preferredLanguages(profile.defaultSubtitleLanguage, profile.defaultSubtitleLanguages));
}

std::optional<SubtitleTrack> findDefaultSubtitleTrack(const QList<SubtitleTrack> &tracks)
{
    for (const auto &t : tracks) {
        if (t.isDefault)
            return t;
    }
    return std::nullopt;
}

// Ignores language, so it serves as the fallback once the profile's languages have found no forced
// track.
std::optional<SubtitleTrack> findForcedSubtitleTrack(const QList<SubtitleTrack> &tracks)
{
    for (const auto &t : tracks) {
        if (t.isForced || titleSaysForced(t.title))
            return t;
    }
    return std::nullopt;
}

// Every rule's result goes through here so that a pass logs what chose it.
template <typename T>
std::optional<TrackSelectionResult<T>> chosen(T track, TrackSelectionPriority priority)
{
    return TrackSelectionResult<T>{std::move(track), priority};
}

} // namespace

// The player may be null for callers that only want a decision; just selectAndApplyTracks needs
// it. It is not owned and must outlive a running pass.
TrackSelectionService::TrackSelectionService(TrackPlayer *player, std::optional<MediaServerUserProfile> profile,
                                             MediaItem metadata, std::optional<MediaSourceInfo> mediaInfo)
    : m_player(player),
      m_profile(std::move(profile)),
      m_metadata(std::move(metadata)),
      m_mediaInfo(std::move(mediaInfo))
{}

bool TrackSelectionService::isMediaBrowser() const
{
    return usesMediaBrowserApi(m_metadata.backend());
}

// A missing language on either side is a mismatch, so an untagged track is not picked by language.
// Regions are ignored: "en-US" and "en-GB" both reduce to "en" and match. When the primary parts
// differ, the known variations of the preferred one decide.
bool TrackSelectionService::languageMatches(const std::optional<QString> &trackLanguage,
                                            const std::optional<QString> &preferredLanguage)
{
    if (!trackLanguage || !preferredLanguage)
        return false;
    const QString track = trackLanguage->toLower();
    const QString preferred = preferredLanguage->toLower();
    if (track == preferred)
        return true;
    const QString trackPrimary = track.section(QLatin1Char('-'), 0, 0);
    const QString preferredPrimary = preferred.section(QLatin1Char('-'), 0, 0);
    if (trackPrimary == preferredPrimary)
        return true;
    return LanguageCodes::getVariations(preferredPrimary).contains(trackPrimary);
}

// None when the profile turns automatic audio choice off, which leaves the decision to the default
// flags.
std::optional<AudioTrack> TrackSelectionService::findAudioTrackByProfile(const QList<AudioTrack> &tracks,
                                                                         const MediaServerUserProfile &profile)
{
    if (!profile.autoSelectAudio)
        return std::nullopt;
    return findByProfileLanguages(tracks,
                                  preferredLanguages(profile.defaultAudioLanguage, profile.defaultAudioLanguages));
}

// None only for an empty list, because the last rule takes the first track. A rule whose candidate
// has no counterpart in the player falls through to the next one.
std::optional<TrackSelectionResult<AudioTrack>>
TrackSelectionService::selectAudioTrack(const QList<AudioTrack> &tracks, const std::optional<AudioTrack> &carried) const
{
    if (tracks.isEmpty())
        return std::nullopt;
    if (carried) {
        // The id alone proves little, as another file can number its tracks the same way: id "2"
        // with a different title is a different track. Title and language therefore have to agree
        // too before the looser matching is tried.
        for (const auto &t : tracks) {
            if (isRealTrackId(t.id) && t.id == carried->id && t.title == carried->title
                && t.language == carried->language)
                return chosen(t, TrackSelectionPriority::navigation);
        }
        if (auto hit = findNativeAudioTrackForIntent(*carried, tracks))
            return chosen(*hit, TrackSelectionPriority::navigation);
        appLogger(lcTracks())
                .debug(QStringLiteral("Audio carry declined: ") + carried->language.value_or(QStringLiteral("null"))
                       + QLatin1Char('/') + carried->title.value_or(QStringLiteral("null")));
    }
    if (m_mediaInfo) {
        const auto &streams = m_mediaInfo->audioTracks;
        const auto selected = std::find_if(streams.cbegin(), streams.cend(),
                                           [](const MediaAudioTrack &s) { return s.selected == true; });
        const MediaAudioTrack *serverChoice = selected != streams.cend() ? &*selected : nullptr;
        // The default index counts only for these backends, and only when no stream is flagged as
        // selected.
        if (!serverChoice && isMediaBrowser() && m_mediaInfo->defaultAudioStreamIndex) {
            for (const auto &s : streams) {
                // A stream without an index is compared by its id instead.
                if (s.index.value_or(s.id) == *m_mediaInfo->defaultAudioStreamIndex) {
                    serverChoice = &s;
                    break;
                }
            }
        }
        if (serverChoice) {
            if (auto hit = findMpvTrackForPlexAudio(*serverChoice, tracks, streams))
                return chosen(*hit, TrackSelectionPriority::serverSelected);
        }
    }
    if (const auto &language = m_metadata.audioLanguage()) {
        for (const auto &t : tracks) {
            if (languageMatches(t.language, language))
                return chosen(t, TrackSelectionPriority::perMedia);
        }
    }
    if (m_profile) {
        if (auto hit = findAudioTrackByProfile(tracks, *m_profile))
            return chosen(*hit, TrackSelectionPriority::profile);
    }
    for (const auto &t : tracks) {
        if (t.isDefault)
            return chosen(t, TrackSelectionPriority::defaultTrack);
    }
    return chosen(tracks.first(), TrackSelectionPriority::defaultTrack);
}

// None when the id names no stream, when there is no media info, or when the server's list does
// not contain that stream.
std::optional<MediaSubtitleTrack> TrackSelectionService::sourceSubtitleTrack(const SubtitleTrack &track) const
{
    const auto id = sourceStreamIdOf(track.id);
    if (!m_mediaInfo || !id)
        return std::nullopt;
    for (const auto &s : m_mediaInfo->subtitleTracks) {
        if (s.id == *id)
            return s;
    }
    return std::nullopt;
}

// Callers read false as "the track may still arrive" and true as "waiting will not bring it". An
// external stream gives false even when all embedded ones are there, since the catalogue speaks
// for embedded streams only.
bool TrackSelectionService::hasCompleteDirectSourceCatalogFor(const MediaSubtitleTrack &stream,
                                                              const QList<SubtitleTrack> &tracks) const
{
    return m_mediaInfo && !stream.isExternal()
            && classifyDirectEmbeddedSubtitleCatalog(m_mediaInfo->subtitleTracks, tracks)
            == DirectEmbeddedSubtitleCatalog::complete;
}

// Tries the strongest evidence first: the file's URI, then the server stream, then title and
// language. A remembered "no" comes back as off, so a result is not necessarily an entry of the
// given list.
std::optional<SubtitleTrack> TrackSelectionService::findBestSubtitleMatch(const QList<SubtitleTrack> &tracks,
                                                                          const SubtitleTrack &preferred) const
{
    if (preferred.id == u"no")
        return SubtitleTrack::off();
    // A URI identifies a track only if exactly one has it. With two tracks from the same file the
    // count is 2 and the result is none, which leaves the choice to the later rules.
    const auto uniqueByUri = [&](bool skipContainers) -> std::optional<SubtitleTrack> {
        if (!preferred.uri || preferred.uri->isEmpty())
            return std::nullopt;
        std::optional<SubtitleTrack> hit;
        int count = 0;
        for (const auto &t : tracks) {
            if (t.uri == preferred.uri && !(skipContainers && t.isContainer)) {
                hit = t;
                ++count;
            }
        }
        return count == 1 ? hit : std::nullopt;
    };
    // The prefix test also catches a "source:" id that yields no stream id. Without a URI hit it
    // ends with none below, instead of reaching the language match and landing on an unrelated
    // track.
    if (sourceStreamIdOf(preferred.id) || preferred.id.startsWith(u"source:")) {
        if (auto hit = uniqueByUri(true))
            return hit;
        const auto stream = sourceSubtitleTrack(preferred);
        if (!stream)
            return std::nullopt;
        // Reading the media info needs no test here: a stream was found, and that happens only
        // when the info is present.
        return findMpvTrackForPlexSubtitle(*stream, tracks, m_mediaInfo->subtitleTracks);
    }
    if (auto hit = uniqueByUri(false))
        return hit;
    // The weakest step accepts equal language alone, and two absent languages compare as equal.
    return findBestTrackMatch(
            tracks, preferred, [](const SubtitleTrack &t) { return t.id; },
            [](const SubtitleTrack &t) { return t.title; }, [](const SubtitleTrack &t) { return t.language; });
}

// Has three outcomes: a track, off, or none for pending. Each return of none is guarded by
// waitForPendingSource, so with the flag cleared the rules run through to an answer.
std::optional<TrackSelectionResult<SubtitleTrack>> TrackSelectionService::selectSubtitleTrack(
        const QList<SubtitleTrack> &tracks, const std::optional<SubtitlePreference> &preference,
        const std::optional<AudioTrack> &selectedAudio, bool waitForPendingSource) const
{
    using P = TrackSelectionPriority;
    const std::optional<TrackSelectionResult<SubtitleTrack>> pending;
    const QList<MediaSubtitleTrack> noStreams;
    // Binds to one of two existing lists without copying; noStreams must therefore be declared
    // first and live as long as this reference.
    const auto &streams = m_mediaInfo ? m_mediaInfo->subtitleTracks : noStreams;

    if (preference) {
        if (preference->isOff())
            return chosen(SubtitleTrack::off(), P::navigation);
        if (const SubtitleTrack *track = preference->trackValue()) {
            if (track->id == u"no")
                return chosen(SubtitleTrack::off(), P::navigation);
            if (!tracks.isEmpty()) {
                if (auto hit = findBestSubtitleMatch(tracks, *track))
                    return chosen(*hit, P::navigation);
            }
            // No native track matched. If the server knows the stream and the player's list may
            // still grow, wait for it; otherwise fall through to the server's selection.
            if (sourceStreamIdOf(track->id)) {
                const auto stream = sourceSubtitleTrack(*track);
                if (stream && !hasCompleteDirectSourceCatalogFor(*stream, tracks) && waitForPendingSource)
                    return pending;
            }
        } else if (const SubtitleIntent *intent = preference->intentValue()) {
            if (!tracks.isEmpty()) {
                if (auto hit = findNativeTrackForIntent(*intent, tracks))
                    return chosen(*hit, P::navigation);
            }
            // The player's tracks were tried first; the server's list now tells whether a match is
            // still to come. If it holds no single match, or its embedded streams are all reported
            // already, the intent is given up and the weaker rules decide.
            const auto stream = findSourceTrackForIntent(*intent, streams);
            if (stream && !hasCompleteDirectSourceCatalogFor(*stream, tracks)) {
                if (waitForPendingSource)
                    return pending;
            } else {
                appLogger(lcTracks()).debug(QStringLiteral("Subtitle intent declined: ") + intent->toString());
            }
        }
    }

    if (m_mediaInfo) {
        const auto selected = std::find_if(streams.cbegin(), streams.cend(),
                                           [](const MediaSubtitleTrack &s) { return s.selected == true; });
        if (selected != streams.cend()) {
            if (auto hit = findMpvTrackForPlexSubtitle(*selected, tracks, streams))
                return chosen(*hit, P::serverSelected);
            // A selected stream the player does not list yet is worth waiting for. Deciding now
            // would let a profile or default track replace the server's choice.
            if (!hasCompleteDirectSourceCatalogFor(*selected, tracks) && waitForPendingSource)
                return pending;
        } else if (isMediaBrowser()) {
            // An index of -1 is an explicit off, while an absent index says nothing and leaves the
            // choice to the profile and default rules.
            const auto index = m_mediaInfo->defaultSubtitleStreamIndex;
            if (index == -1)
                return chosen(SubtitleTrack::off(), P::serverSelected);
            if (index && !tracks.isEmpty()) {
                for (const auto &s : streams) {
                    if (s.index.value_or(s.id) != *index)
                        continue;
                    if (auto hit = findMpvTrackForPlexSubtitle(s, tracks, streams))
                        return chosen(*hit, P::serverSelected);
                    // Only the first stream with this index is tried; if it has no counterpart,
                    // the later rules take over.
                    break;
                }
            }
        } else if (!streams.isEmpty()) {
            // For other backends, a stream list with nothing selected is itself the answer: off.
            // It is held back only while the player lists no subtitles and the caller is willing
            // to wait.
            if (!tracks.isEmpty() || !waitForPendingSource)
                return chosen(SubtitleTrack::off(), P::serverSelected);
            return pending;
        }
        // Without this stop, the profile and default rules would run on an empty list and settle
        // on off before the tracks had a chance to arrive.
        if (tracks.isEmpty() && !streams.isEmpty() && waitForPendingSource)
            return pending;
    }

    if (auto byProfile = selectSubtitleTrackByProfile(tracks, selectedAudio))
        return byProfile;
    if (auto hit = findDefaultSubtitleTrack(tracks))
        return chosen(*hit, P::defaultTrack);
    return chosen(SubtitleTrack::off(), P::off);
}

// None means the profile has no say and the default flags decide. Any other mode gives a definite
// answer, possibly off, and so ends the selection.
std::optional<TrackSelectionResult<SubtitleTrack>>
TrackSelectionService::selectSubtitleTrackByProfile(const QList<SubtitleTrack> &tracks,
                                                    const std::optional<AudioTrack> &audio) const
{
    if (!m_profile || !m_profile->subtitleMode || *m_profile->subtitleMode == SubtitlePlaybackMode::defaultMode)
        return std::nullopt;
    const auto &profile = *m_profile;
    // Ends in off only for an empty list; otherwise the first track is taken when neither language
    // nor default flag helps.
    const auto always = [&]() -> SubtitleTrack {
        if (auto hit = findSubtitleTrackByProfile(tracks, profile))
            return *hit;
        if (auto hit = findDefaultSubtitleTrack(tracks))
            return *hit;
        return tracks.isEmpty() ? SubtitleTrack::off() : tracks.first();
    };
    const auto onlyForced = [&]() -> SubtitleTrack {
        if (auto hit = findSubtitleTrackByProfile(tracks, profile, true))
            return *hit;
        if (auto hit = findForcedSubtitleTrack(tracks))
            return *hit;
        return SubtitleTrack::off();
    };
    // Unknown audio or an empty language list counts as no match, so smart mode then shows full
    // subtitles. With profile language "en", audio "en-US" leads to forced subtitles only, while
    // audio "ja" leads to the full choice.
    const auto audioMatchesProfile = [&] {
        const QStringList languages = preferredLanguages(profile.defaultAudioLanguage, profile.defaultAudioLanguages);
        if (!audio || languages.isEmpty())
            return false;
        return std::any_of(languages.cbegin(), languages.cend(),
                           [&](const QString &l) { return languageMatches(audio->language, l); });
    };
    switch (*profile.subtitleMode) {
    case SubtitlePlaybackMode::none:
        return chosen(SubtitleTrack::off(), TrackSelectionPriority::profile);
    case SubtitlePlaybackMode::always:
        return chosen(always(), TrackSelectionPriority::profile);
    case SubtitlePlaybackMode::onlyForced:
        return chosen(onlyForced(), TrackSelectionPriority::profile);
    case SubtitlePlaybackMode::smart:
        return chosen(audioMatchesProfile() ? onlyForced() : always(), TrackSelectionPriority::profile);
    case SubtitlePlaybackMode::defaultMode:
        break;
    }
    return std::nullopt;
}

// The pass is taken by value so that its callbacks and preferences live in the coroutine across
// every wait. False means it stopped being current; commands already sent are not undone.
QCoro::Task<bool> TrackSelectionService::selectAndApplyTracks(TrackSelectionPass pass)
{
    if (!m_player)
        throw StateError(QStringLiteral("A player is required to apply track selections"));
    TrackPlayer &player = *m_player;
    // Has to be asked again after each wait, because the player or the pass may have ended
    // meanwhile.
    const auto check = [&] { return !player.isDisposed() && pass.isCurrent(); };
    const auto log = appLogger(lcTracks());
    if (!check())
        co_return false;

    const bool secondaryIdle = !pass.secondaryPreference || pass.secondaryPreference->isOff();
    // The wait is skipped only when the source provides the primary subtitle and no secondary one
    // is wanted. The rest of the pass still runs on whatever the player lists.
    if (!(pass.sourceOwnsPrimarySubtitle && secondaryIdle)) {
        const Tracks current = player.currentTracks();
        if (current.audio.isEmpty() && current.subtitle.isEmpty()) {
            Promise<void> arrived;
            // Nothing is awaited between reading the list and listening, so this coroutine leaves
            // no gap for a list to arrive in. One kind of track is enough to end the wait, as a
            // file may have no subtitles.
            auto subscription = player.listenTracks([arrived](const Tracks &tracks) mutable {
                if (!tracks.audio.isEmpty() || !tracks.subtitle.isEmpty())
                    arrived.setValue();
            });
            const QString operation = QStringLiteral("track loading");
            try {
                co_await namedTimeout(arrived.future(), trackLoadingTimeoutMs, operation);
            } catch (...) {
                log.debug(QStringLiteral("Continuing without a first track list"), errorText(std::current_exception()));
            }
            arrived.setValue(); // ends a wait the time-out left behind
        }
    }

    if (!check())
        co_return false;
    // Read afresh, since the earlier copy dates from before the wait. The pseudo entries are
    // dropped so that the "take the first track" fallbacks cannot pick "auto" or "no".
    const Tracks current = player.currentTracks();
    const QList<AudioTrack> audioTracks = realTracks(current.audio);
    const QList<SubtitleTrack> subtitleTracks = realTracks(current.subtitle);

    // The pass and the observer of dispatched commands both wait for a command.
    const auto dispatch = [&](QCoro::Task<void> command) {
        // A task is shared so that two parties can await the same command. The observer receives
        // it before the pass starts to wait, and so learns of the command while it may still be
        // running.
        const SharedFuture<void> shared = share(std::move(command));
        if (pass.onMutationDispatched)
            pass.onMutationDispatched(shared);
        return shared;
    };

    const auto audio = selectAudioTrack(audioTracks, pass.carriedAudioTrack);
    if (audio) {
        log.debug(QStringLiteral("Audio: ") + trackLogLabel(audio->track) + QStringLiteral(" [")
                  + enumName(audio->priority) + QLatin1Char(']'));
        if (!check())
            co_return false;
        // The command takes the track by reference; the result stays in this coroutine until the
        // wait is over.
        co_await dispatch(player.selectAudioTrack(audio->track));
        if (!check())
            co_return false;
        // Only a carried choice is reported back. Picks made by the server, profile or default
        // rules are applied without notice, so the callback does not mistake them for the user's
        // choice.
        if (audio->priority == TrackSelectionPriority::navigation && pass.onAudioTrackChanged)
            pass.onAudioTrackChanged(audio->track);
    }

    const std::optional<AudioTrack> chosenAudio = audio ? std::optional<AudioTrack>(audio->track) : std::nullopt;
    const auto subtitle =
            selectSubtitleTrack(subtitleTracks, pass.primaryPreference, chosenAudio, pass.waitForPendingSource);
    // Pending sends no subtitle command and leaves the player's subtitle as it is. The pass still
    // goes on to the secondary subtitle and the speed, and can return true.
    if (!subtitle) {
        log.debug(QStringLiteral("Subtitle selection pending: native tracks have not arrived"));
    } else {
        const QString label = subtitle->track.id == u"no" ? QStringLiteral("OFF") : trackLogLabel(subtitle->track);
        log.debug(QStringLiteral("Subtitle: ") + label + QStringLiteral(" [") + enumName(subtitle->priority)
                  + QLatin1Char(']'));
        if (!check())
            co_return false;
        // Off is sent like any track, which is what clears a subtitle the player had chosen
        // itself.
        co_await dispatch(player.selectSubtitleTrack(subtitle->track));
        if (!check())
            co_return false;
        if (subtitle->priority == TrackSelectionPriority::navigation && pass.onSubtitleTrackChanged)
            pass.onSubtitleTrackChanged(subtitle->track);
    }

    // Only a remembered track is applied here; an intent yields no track value and is skipped. Off
    // sends nothing either, so a secondary subtitle already showing is left alone.
    if (pass.secondaryPreference && !subtitleTracks.isEmpty()) {
        const SubtitleTrack *wanted = pass.secondaryPreference->trackValue();
        if (wanted && wanted->id != u"no") {
            const auto secondary = findBestSubtitleMatch(subtitleTracks, *wanted);
            if (secondary && secondary->id != u"no") {
                log.debug(QStringLiteral("Secondary subtitle: ") + trackLogLabel(*secondary));
                if (!check())
                    co_return false;
                co_await dispatch(player.selectSecondarySubtitleTrack(*secondary));
                if (!check())
                    co_return false;
            }
        }
    }

    // Normal speed sends no command, so a player running at another rate keeps it.
    if (pass.playbackSpeed == 1.0)
        co_return true;
    if (!check())
        co_return false;
    co_await dispatch(player.setRate(pass.playbackSpeed));
    // A pass overtaken during the speed command reports false although the speed has been sent.
    co_return check();
}

} // namespace zorvan
