/*
 * Pairs the player's audio and subtitle tracks with the media server's streams, in both
 * directions, and finds the track that best continues a carried choice. The pairing functions try
 * identity first for subtitles (a source id, then a key inside a URI), then a point score with a
 * threshold of 10, then a strict fallback for embedded subtitles with little metadata. The intent
 * functions use no points or positions: they rank candidates by ordered evidence and give nothing
 * on a tie. Both families share the language, codec and title comparisons, which take the player
 * or carried side as first argument. Nothing is kept between calls except constant codec tables,
 * and an empty result means no match was certain enough.
 */
#include "app/services/tracks/track_matching.h"

#include "app/services/tracks/subtitle_forced_semantics.h"
#include "app/utils/text/language_codes.h"

#include <QHash>
#include <QSet>

#include <array>
#include <functional>

namespace zorvan {

using namespace track_matching;

namespace {

// Reduces a code to its lowercase part before the first hyphen, so "pt-BR" and "PT" both become
// "pt". An empty code stays a present, empty string; just a missing one gives nullopt.
std::optional<QString> primaryLanguage(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    return code->toLower().section(QLatin1Char('-'), 0, 0);
}

// Treats a missing text and a blank one alike, as no evidence at all.
bool hasFact(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

bool hasKey(const MediaSubtitleTrack &stream)
{
    return stream.key && !stream.key->isEmpty();
}

// Case-insensitive lookup of the second name in the row of the first. The table is never searched
// the other way round, so the argument order matters wherever a name appears inside a row but has
// no row itself.
bool codecsMatch(const QHash<QString, QSet<QString>> &table, const std::optional<QString> &a,
                 const std::optional<QString> &b)
{
    if (!a || !b)
        return false;
    const QString first = a->toLower();
    const QString second = b->toLower();
    // Equal names match before the lookup, so a codec that the table does not list still matches
    // itself.
    if (first == second)
        return true;
    const auto row = table.constFind(first);
    return row != table.cend() && row->contains(second);
}

// A real player subtitle that is neither external nor from a container file.
bool isDirectEmbeddedMpvSubtitle(const SubtitleTrack &track)
{
    return isRealTrackId(track.id) && !track.isExternal && !track.isContainer;
}

bool isDirectEmbeddedPlexSubtitle(const MediaSubtitleTrack &stream)
{
    return !stream.isExternal();
}

// A fact rules a stream out when both sides state it and they disagree; a fact missing on either
// side is neutral. The forced state has no unknown case here and must be equal.
bool lowMetadataFactsAreCompatible(const SubtitleTrack &track, const MediaSubtitleTrack &stream)
{
    if (hasFact(track.language) && hasFact(stream.languageCode) && !languagesMatch(track.language, stream.languageCode))
        return false;
    if (hasFact(track.codec) && hasFact(stream.codec) && !subtitleCodecsMatch(track.codec, stream.codec))
        return false;
    // A title score of 0 means both sides have a title and the player's is not contained in either
    // source title, which counts as a contradiction.
    if (hasFact(track.title) && (hasFact(stream.title) || hasFact(stream.displayTitle))
        && titleScore(track.title, stream.title, stream.displayTitle) == 0)
        return false;
    return effectiveForced(track) == effectiveForced(stream);
}

// Counts just the facts that both sides state, unlike scoreSubtitleMatch, which also gives a point
// when the player title is missing. For candidates that passed the compatibility check the forced
// points are certain, so a pair without any other shared fact scores 2.
int scoreLowMetadataFacts(const SubtitleTrack &track, const MediaSubtitleTrack &stream)
{
    int score = 0;
    if (hasFact(track.language) && hasFact(stream.languageCode) && languagesMatch(track.language, stream.languageCode))
        score += languageCodesExactMatch(track.language, stream.languageCode) ? 11 : 10;
    if (hasFact(track.codec) && hasFact(stream.codec) && subtitleCodecsMatch(track.codec, stream.codec))
        score += 5;
    if (hasFact(track.title) && (hasFact(stream.title) || hasFact(stream.displayTitle))
        && titleScore(track.title, stream.title, stream.displayTitle) > 0)
        score += 3;
    if (effectiveForced(track) == effectiveForced(stream))
        score += 2;
    return score;
}

// The compatible candidate with the highest score, when no other has it.
template <typename T>
std::optional<T> findUniqueBestLowMetadataMatch(const QList<T> &candidates,
                                                const std::function<bool(const T &)> &compatible,
                                                const std::function<int(const T &)> &score)
{
    // Starts below the lowest possible score, so a compatible candidate with no points can still
    // win if it stands alone.
    int best = -1;
    const T *bestCandidate = nullptr;
    bool ambiguous = false;
    for (const T &candidate : candidates) {
        if (!compatible(candidate))
            continue;
        const int s = score(candidate);
        if (s > best) {
            best = s;
            bestCandidate = &candidate;
            // A new best score clears an earlier tie. Scores 7, 7, 12 give the third candidate,
            // while 7, 12, 12 give none.
            ambiguous = false;
        } else if (s == best) {
            ambiguous = true;
        }
    }
    if (!bestCandidate || ambiguous)
        return std::nullopt;
    return *bestCandidate;
}

using EvidenceKey = std::array<int, 4>;

// Candidates compared by (language matched, title score, codec, fourth
// evidence); two best candidates with equal keys give none.
template <typename C>
struct EvidenceBands
{
    std::function<bool(const C &)> keep;
    // The language being looked for. When it is missing, candidates can qualify by title alone.
    std::optional<QString> referenceLanguage;
    std::function<std::optional<QString>(const C &)> language;
    std::function<int(const C &)> titleScore;
    std::function<bool(const C &)> codecMatches;
    // The weakest evidence, consulted when the first three are equal: the same external state for
    // subtitles, the same channel count for audio.
    std::function<bool(const C &)> fourth;
};

// The array keys compare element by element from the left, so earlier evidence outweighs
// everything after it. With {language, title, codec, fourth}, a key {1, 0, 0, 0} beats {0, 3, 1,
// 1}, and {1, 3, 0, 0} beats {1, 0, 1, 1}.
template <typename C>
std::optional<C> findTrackByEvidenceBands(const QList<C> &candidates, const EvidenceBands<C> &bands)
{
    const C *best = nullptr;
    EvidenceKey bestKey{};
    bool tie = false;
    for (const C &candidate : candidates) {
        if (!bands.keep(candidate))
            continue;
        const auto language = bands.language(candidate);
        const int title = bands.titleScore(candidate);
        bool byLanguage = false;
        // Two known languages that differ reject the candidate, however well its title fits. If
        // either side has no language, the candidate needs a real title match of 3; the neutral 1
        // for a missing reference title is not enough.
        if (bands.referenceLanguage && language) {
            if (!languagesMatch(bands.referenceLanguage, language))
                continue;
            byLanguage = true;
        } else if (title < 3) {
            continue;
        }
        const EvidenceKey key{byLanguage ? 1 : 0, title, bands.codecMatches(candidate) ? 1 : 0,
                              bands.fourth(candidate) ? 1 : 0};
        if (!best || key > bestKey) {
            best = &candidate;
            bestKey = key;
            tie = false;
        } else if (key == bestKey) {
            // An equal key leaves the earlier candidate in place but marks the result undecided. A
            // later, better key clears the mark again.
            tie = true;
        }
    }
    if (!best || tie)
        return std::nullopt;
    return *best;
}

// Finds the first element equal to the reference and turns Qt's -1 for "not found" into nullopt,
// so that callers never compare against a negative position.
template <typename T, typename R>
std::optional<qsizetype> positionOf(const QList<T> &list, const R &reference)
{
    const qsizetype at = list.indexOf(reference);
    return at < 0 ? std::nullopt : std::optional<qsizetype>(at);
}

// The first candidate with the strictly highest score when it reaches 10.
template <typename C, typename Score>
std::optional<C> bestAudioCandidate(const QList<C> &candidates, std::optional<qsizetype> ordinal, Score score)
{
    if (candidates.isEmpty())
        return std::nullopt;
    int best = -1;
    const C *winner = nullptr;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // The ordinal is the reference's position in its own list, compared with the candidate's
        // index in the other list. It is worth a single point and so mainly separates candidates
        // that are otherwise equal.
        const int s = score(candidates[i], ordinal && *ordinal == i);
        if (s > best) {
            best = s;
            winner = &candidates[i];
        }
    }
    // A language match reaches 10 alone. Without one, codec 5, channels 3 and title 2 just reach
    // it, while codec, channels and position stop at 9.
    if (!winner || best < 10)
        return std::nullopt;
    return *winner;
}

} // namespace

// Reads the stream id out of a track id of the form "source:<number>": "source:42" gives 42. Other
// prefixes, an empty remainder and text that is not an integer give nullopt.
std::optional<int> sourceStreamIdOf(const QString &trackId)
{
    if (!trackId.startsWith(u"source:"))
        return std::nullopt;
    bool ok = false;
    // 7 is the length of "source:" and must change together with the prefix.
    const int id = trackId.mid(7).toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

namespace track_matching {

// Compares primary parts only, so "pt-BR" and "pt-PT" count as exact. The scores use this for one
// extra point, which ranks an identical code above one that matches through a variation.
bool languageCodesExactMatch(const std::optional<QString> &a, const std::optional<QString> &b)
{
    const auto pa = primaryLanguage(a);
    const auto pb = primaryLanguage(b);
    return pa && pb && *pa == *pb;
}

// A missing code matches nothing, not even another missing code. Variations are looked up for the
// first code alone, after its region has been cut off.
bool languagesMatch(const std::optional<QString> &a, const std::optional<QString> &b)
{
    const auto pa = primaryLanguage(a);
    const auto pb = primaryLanguage(b);
    if (!pa || !pb)
        return false;
    return *pa == *pb || LanguageCodes::getVariations(*pa).contains(*pb);
}

// Each alias has its own row holding its whole family, so this comparison gives the same answer in
// either order. A new alias needs both a place in its set and a row in the table.
bool subtitleCodecsMatch(const std::optional<QString> &a, const std::optional<QString> &b)
{
    static const QSet<QString> srt{QStringLiteral("srt"), QStringLiteral("subrip")};
    static const QSet<QString> ass{QStringLiteral("ass"), QStringLiteral("ssa")};
    static const QSet<QString> pgs{QStringLiteral("pgs"), QStringLiteral("hdmv_pgs_subtitle")};
    static const QSet<QString> vob{QStringLiteral("vobsub"), QStringLiteral("dvd_subtitle")};
    static const QSet<QString> vtt{QStringLiteral("webvtt"), QStringLiteral("vtt")};
    static const QHash<QString, QSet<QString>> table{
            {QStringLiteral("subrip"), srt}, {QStringLiteral("srt"), srt},
            {QStringLiteral("ass"), ass},    {QStringLiteral("ssa"), ass},
            {QStringLiteral("pgs"), pgs},    {QStringLiteral("hdmv_pgs_subtitle"), pgs},
            {QStringLiteral("vobsub"), vob}, {QStringLiteral("dvd_subtitle"), vob},
            {QStringLiteral("webvtt"), vtt}, {QStringLiteral("vtt"), vtt},
    };
    return codecsMatch(table, a, b);
}

// The rows are not closed groups. "ac3" matches both "a52" and "eac3", yet "a52" and "eac3" do not
// match each other. Names such as "dolby digital" or "ogg" appear inside rows without a row of
// their own, so they are recognised as second argument only; pass the player's codec first.
bool audioCodecsMatch(const std::optional<QString> &a, const std::optional<QString> &b)
{
    static const QSet<QString> dts{QStringLiteral("dts"), QStringLiteral("dca")};
    static const QSet<QString> aac{QStringLiteral("aac"), QStringLiteral("mp4a")};
    static const QSet<QString> truehd{QStringLiteral("truehd"), QStringLiteral("mlp")};
    static const QHash<QString, QSet<QString>> table{
            {QStringLiteral("ac3"),
             {QStringLiteral("ac3"), QStringLiteral("a52"), QStringLiteral("eac3"), QStringLiteral("dolby digital")}},
            {QStringLiteral("a52"), {QStringLiteral("ac3"), QStringLiteral("a52")}},
            {QStringLiteral("eac3"),
             {QStringLiteral("eac3"), QStringLiteral("e-ac-3"), QStringLiteral("dolby digital plus"),
              QStringLiteral("ac3")}},
            {QStringLiteral("dts"), dts},
            {QStringLiteral("dca"), dts},
            {QStringLiteral("aac"), aac},
            {QStringLiteral("mp4a"), aac},
            {QStringLiteral("truehd"), truehd},
            {QStringLiteral("mlp"), truehd},
            {QStringLiteral("flac"), {QStringLiteral("flac")}},
            {QStringLiteral("opus"), {QStringLiteral("opus")}},
            {QStringLiteral("vorbis"), {QStringLiteral("vorbis"), QStringLiteral("ogg")}},
            {QStringLiteral("mp3"), {QStringLiteral("mp3"), QStringLiteral("mp3float")}},
    };
    return codecsMatch(table, a, b);
}

// Returns 3 for a match, 1 when the player has no title and so proves nothing, and 0 for a
// mismatch. Callers depend on these values: the evidence ranking demands 3, and the low-metadata
// check reads 0 as a contradiction.
int titleScore(const std::optional<QString> &playerTitle, const std::optional<QString> &sourceTitle,
               const std::optional<QString> &sourceDisplayTitle)
{
    if (!playerTitle || playerTitle->isEmpty())
        return 1;
    const QString t = playerTitle->toLower().trimmed();
    for (const auto *source : {&sourceTitle, &sourceDisplayTitle}) {
        if (*source && (*source)->toLower().trimmed() == t)
            return 3;
    }
    // Containment runs one way: player title "English" matches source title "English (SRT)", but
    // not the reverse.
    for (const auto *source : {&sourceTitle, &sourceDisplayTitle}) {
        if (*source && (*source)->toLower().contains(t))
            return 3;
    }
    return 0;
}

// Scores at most 22: language 11, codec 5, title 3, forced 2, position 1. Without a language,
// codec, title and forced together give exactly 10; if the player title is missing too, the best
// possible is 5 + 1 + 2 + 1 = 9, below the threshold that the callers apply.
int scoreSubtitleMatch(const SubtitleTrack &track, const MediaSubtitleTrack &stream, bool ordinalMatch)
{
    int score = 0;
    if (languagesMatch(track.language, stream.languageCode))
        score += languageCodesExactMatch(track.language, stream.languageCode) ? 11 : 10;
    if (subtitleCodecsMatch(track.codec, stream.codec))
        score += 5;
    score += titleScore(track.title, stream.title, stream.displayTitle);
    if (effectiveForced(track) == effectiveForced(stream))
        score += 2;
    if (ordinalMatch)
        score += 1;
    return score;
}

// Any nonzero title score earns the 2 points, so a missing player title earns them too. With the
// same codec and channel count that already makes 5 + 3 + 2 = 10, enough without a language.
int scoreAudioMatch(const AudioTrack &track, const MediaAudioTrack &stream, bool ordinalMatch)
{
    int score = 0;
    if (languagesMatch(track.language, stream.languageCode))
        score += languageCodesExactMatch(track.language, stream.languageCode) ? 11 : 10;
    if (audioCodecsMatch(track.codec, stream.codec))
        score += 5;
    // Both counts must be known; two missing counts earn nothing.
    if (track.channels && stream.channels && *track.channels == *stream.channels)
        score += 3;
    if (titleScore(track.title, stream.title, stream.displayTitle) > 0)
        score += 2;
    if (ordinalMatch)
        score += 1;
    return score;
}

} // namespace track_matching

// Complete means that both sides list the same, nonzero number of embedded subtitles. It compares
// counts, not contents; the low-metadata fallbacks require it before they trust a unique best
// candidate.
DirectEmbeddedSubtitleCatalog classifyDirectEmbeddedSubtitleCatalog(const QList<MediaSubtitleTrack> &streams,
                                                                    const QList<SubtitleTrack> &tracks)
{
    const auto sourceCount = std::count_if(streams.cbegin(), streams.cend(), isDirectEmbeddedPlexSubtitle);
    const auto playerCount = std::count_if(tracks.cbegin(), tracks.cend(), isDirectEmbeddedMpvSubtitle);
    return sourceCount > 0 && sourceCount == playerCount ? DirectEmbeddedSubtitleCatalog::complete
                                                         : DirectEmbeddedSubtitleCatalog::incomplete;
}

// If the track is not in allMpvTracks there is no ordinal, and the position point is simply never
// given.
std::optional<MediaAudioTrack> findPlexTrackForMpvAudio(const AudioTrack &track, const QList<MediaAudioTrack> &streams,
                                                        const QList<AudioTrack> &allMpvTracks)
{
    const auto ordinal = positionOf(allMpvTracks, track);
    return bestAudioCandidate(streams, ordinal, [&](const MediaAudioTrack &stream, bool ordinalMatch) {
        return scoreAudioMatch(track, stream, ordinalMatch);
    });
}

// Locates the stream by id rather than by full equality. The score still receives the player track
// first, because the audio codec lookup depends on that order.
std::optional<AudioTrack> findMpvTrackForPlexAudio(const MediaAudioTrack &stream, const QList<AudioTrack> &tracks,
                                                   const QList<MediaAudioTrack> &allSourceTracks)
{
    std::optional<qsizetype> ordinal;
    for (qsizetype i = 0; i < allSourceTracks.size(); ++i) {
        if (allSourceTracks[i].id == stream.id) {
            ordinal = i;
            break;
        }
    }
    return bestAudioCandidate(tracks, ordinal, [&](const AudioTrack &track, bool ordinalMatch) {
        return scoreAudioMatch(track, stream, ordinalMatch);
    });
}

// Tries the evidence from strongest to weakest: source id, key inside the URI, score with
// position, then the low-metadata fallback. Without allMpvTracks there are no ordinals and no
// fallback.
std::optional<MediaSubtitleTrack> findPlexTrackForMpvSubtitle(const SubtitleTrack &track,
                                                              const QList<MediaSubtitleTrack> &streams,
                                                              const std::optional<QList<SubtitleTrack>> &allMpvTracks)
{
    if (streams.isEmpty())
        return std::nullopt;
    // An id that no stream carries is not final; the search continues with the other evidence.
    if (const auto sourceId = sourceStreamIdOf(track.id)) {
        for (const auto &stream : streams) {
            if (stream.id == *sourceId)
                return stream;
        }
    }
    if (track.isExternal && track.uri) {
        for (const auto &stream : streams) {
            if (hasKey(stream) && track.uri->contains(*stream.key))
                return stream;
        }
        // A separately loaded file whose URI contains no stream key gets no match, rather than a
        // guess from its language. A track from a container file goes on to the positional
        // comparison.
        if (!track.isContainer)
            return std::nullopt;
    }

    // False just for an external track that is not from a container, which gets this far only when
    // it has no URI. Such a track may also be scored against external streams.
    const bool directOnly = !track.isExternal || track.isContainer;
    std::optional<qsizetype> playerOrdinal;
    QList<const MediaSubtitleTrack *> embedded; // streams without a key, for ordinals
    if (allMpvTracks) {
        for (const auto &stream : streams) {
            if (!hasKey(stream))
                embedded << &stream;
        }
        qsizetype position = 0;
        for (const auto &candidate : *allMpvTracks) {
            // Separately loaded files take no position, just as keyed streams are left out of the
            // embedded list. Counting them on one side only would shift every later ordinal.
            if (candidate.isExternal && !candidate.isContainer)
                continue;
            if (candidate == track) {
                playerOrdinal = position;
                break;
            }
            ++position;
        }
    }

    int best = -1;
    const MediaSubtitleTrack *winner = nullptr;
    bool ordinalWin = false;
    for (const auto &stream : streams) {
        if (directOnly && stream.isExternal())
            continue;
        // Finds the stream by address, which works because the pointers refer to elements of this
        // same list. A keyed stream gives -1 and so never equals an ordinal.
        const bool ordinalMatch = playerOrdinal && embedded.indexOf(&stream) == *playerOrdinal;
        // When the player list is known, a container track is tied to its position: other streams
        // are skipped even if their language fits. If the track is not found in that list, every
        // stream is skipped.
        if (track.isContainer && allMpvTracks && !ordinalMatch)
            continue;
        const int score = scoreSubtitleMatch(track, stream, ordinalMatch);
        if (score > best) {
            best = score;
            winner = &stream;
            ordinalWin = track.isContainer && ordinalMatch;
        }
    }
    // A container track at the right position is accepted below 10, since its position is the
    // evidence. Other tracks need the threshold.
    if (winner && (best >= 10 || ordinalWin))
        return *winner;
    // The last attempt is for embedded tracks whose metadata was too thin to reach 10. An "srt"
    // track without language or title scores at most 9 above, but can still be paired here if it
    // is the single best compatible stream and both sides have equally many embedded subtitles.
    if (!allMpvTracks || !isDirectEmbeddedMpvSubtitle(track)
        || classifyDirectEmbeddedSubtitleCatalog(streams, *allMpvTracks) != DirectEmbeddedSubtitleCatalog::complete)
        return std::nullopt;
    QList<MediaSubtitleTrack> direct;
    std::copy_if(streams.cbegin(), streams.cend(), std::back_inserter(direct), isDirectEmbeddedPlexSubtitle);
    // Spelled out as std::function because the template cannot deduce its type from a plain
    // lambda.
    const std::function<bool(const MediaSubtitleTrack &)> compatible = [&](const MediaSubtitleTrack &stream) {
        return lowMetadataFactsAreCompatible(track, stream);
    };
    const std::function<int(const MediaSubtitleTrack &)> score = [&](const MediaSubtitleTrack &stream) {
        return scoreLowMetadataFacts(track, stream);
    };
    return findUniqueBestLowMetadataMatch(direct, compatible, score);
}

// The reverse search, in the same order of evidence. A stream with a key is decided by the URI
// alone and never reaches the scoring, so everything after that step deals with keyless streams.
std::optional<SubtitleTrack>
findMpvTrackForPlexSubtitle(const MediaSubtitleTrack &stream, const QList<SubtitleTrack> &tracks,
                            const std::optional<QList<MediaSubtitleTrack>> &allSourceTracks)
{
    if (tracks.isEmpty())
        return std::nullopt;
    const QString sourceId = QStringLiteral("source:") + QString::number(stream.id);
    for (const auto &track : tracks) {
        if (track.id == sourceId)
            return track;
    }
    if (hasKey(stream)) {
        for (const auto &track : tracks) {
            if (track.isExternal && track.uri && track.uri->contains(*stream.key))
                return track;
        }
        // Without a player track whose URI contains the key, the stream has no counterpart yet,
        // and a similar embedded track must not stand in for it.
        return std::nullopt;
    }

    std::optional<qsizetype> sourceOrdinal;
    QList<const SubtitleTrack *> ordinalCandidates;
    if (allSourceTracks) {
        // Counts the stream's place among keyless streams. The candidates below leave out
        // separately loaded files, so both ordinals run over comparable lists.
        qsizetype position = 0;
        for (const auto &s : *allSourceTracks) {
            if (hasKey(s))
                continue;
            if (s.id == stream.id) {
                sourceOrdinal = position;
                break;
            }
            ++position;
        }
        for (const auto &track : tracks) {
            if (!track.isExternal || track.isContainer)
                ordinalCandidates << &track;
        }
    }

    // An embedded stream must not pair with a separately loaded file, even one with the same
    // language and codec.
    const bool skipLooseExternal = !stream.external && !stream.usesExternalDelivery;
    int best = -1;
    const SubtitleTrack *winner = nullptr;
    bool ordinalWin = false;
    for (const auto &track : tracks) {
        if (skipLooseExternal && track.isExternal && !track.isContainer)
            continue;
        const bool ordinalMatch = sourceOrdinal && ordinalCandidates.indexOf(&track) == *sourceOrdinal;
        // Position binds container tracks only if the stream was found in allSourceTracks. Without
        // an ordinal they compete by score like the rest.
        if (track.isContainer && sourceOrdinal && !ordinalMatch)
            continue;
        const int score = scoreSubtitleMatch(track, stream, ordinalMatch);
        if (score > best) {
            best = score;
            winner = &track;
            ordinalWin = track.isContainer && ordinalMatch;
        }
    }
    // Equal scores keep the earlier track, because only a strictly higher score replaces the
    // winner.
    if (winner && (best >= 10 || ordinalWin))
        return *winner;
    if (!allSourceTracks || !isDirectEmbeddedPlexSubtitle(stream)
        || classifyDirectEmbeddedSubtitleCatalog(*allSourceTracks, tracks) != DirectEmbeddedSubtitleCatalog::complete)
        return std::nullopt;
    // Restricted to the same kind of tracks that the catalog check counted, so the fallback
    // chooses within the set whose size was compared.
    QList<SubtitleTrack> direct;
    std::copy_if(tracks.cbegin(), tracks.cend(), std::back_inserter(direct), isDirectEmbeddedMpvSubtitle);
    const std::function<bool(const SubtitleTrack &)> compatible = [&](const SubtitleTrack &track) {
        return lowMetadataFactsAreCompatible(track, stream);
    };
    const std::function<int(const SubtitleTrack &)> score = [&](const SubtitleTrack &track) {
        return scoreLowMetadataFacts(track, stream);
    };
    return findUniqueBestLowMetadataMatch(direct, compatible, score);
}

// The forced state is a hard filter, while an external mismatch merely costs the last evidence
// band. An intent without a title gives every stream the neutral 1, leaving the order to language,
// codec and external state. An intent without a language needs a title match.
std::optional<MediaSubtitleTrack> findSourceTrackForIntent(const SubtitleIntent &intent,
                                                           const QList<MediaSubtitleTrack> &streams)
{
    // The lambdas capture by reference and are used only during this call. The designated
    // initializers must keep the order in which EvidenceBands declares its fields.
    return findTrackByEvidenceBands<MediaSubtitleTrack>(
            streams,
            {.keep = [&](const MediaSubtitleTrack &s) { return effectiveForced(s) == intent.forced; },
             .referenceLanguage = intent.language,
             .language = [](const MediaSubtitleTrack &s) { return s.languageCode ? s.languageCode : s.language; },
             .titleScore =
                     [&](const MediaSubtitleTrack &s) { return titleScore(intent.title, s.title, s.displayTitle); },
             .codecMatches = [&](const MediaSubtitleTrack &s) { return subtitleCodecsMatch(intent.codec, s.codec); },
             .fourth = [&](const MediaSubtitleTrack &s) { return intent.external == s.isExternal(); }});
}

// Filters by real track id first, so that an entry that is not an actual track cannot win. Player
// tracks have no separate display title, hence the nullopt.
std::optional<SubtitleTrack> findNativeTrackForIntent(const SubtitleIntent &intent, const QList<SubtitleTrack> &tracks)
{
    return findTrackByEvidenceBands<SubtitleTrack>(
            tracks,
            {.keep = [&](const SubtitleTrack &t) { return isRealTrackId(t.id) && effectiveForced(t) == intent.forced; },
             .referenceLanguage = intent.language,
             .language = [](const SubtitleTrack &t) { return t.language; },
             .titleScore = [&](const SubtitleTrack &t) { return titleScore(intent.title, t.title, std::nullopt); },
             .codecMatches = [&](const SubtitleTrack &t) { return subtitleCodecsMatch(intent.codec, t.codec); },
             .fourth = [&](const SubtitleTrack &t) { return intent.external == t.isExternal; }});
}

// No stream is filtered out in advance. The channel test first checks that the carried count
// exists, because two empty optionals compare equal and would otherwise count as evidence.
std::optional<MediaAudioTrack> findSourceAudioTrackForIntent(const AudioTrack &carried,
                                                             const QList<MediaAudioTrack> &streams)
{
    return findTrackByEvidenceBands<MediaAudioTrack>(
            streams,
            {.keep = [](const MediaAudioTrack &) { return true; },
             .referenceLanguage = carried.language,
             .language = [](const MediaAudioTrack &s) { return s.languageCode ? s.languageCode : s.language; },
             .titleScore = [&](const MediaAudioTrack &s) { return titleScore(carried.title, s.title, s.displayTitle); },
             .codecMatches = [&](const MediaAudioTrack &s) { return audioCodecsMatch(carried.codec, s.codec); },
             .fourth = [&](const MediaAudioTrack &s) { return carried.channels && carried.channels == s.channels; }});
}

// Two tracks with the same language, title result, codec result and channel result give no match,
// even where the point score would have taken the first.
std::optional<AudioTrack> findNativeAudioTrackForIntent(const AudioTrack &carried, const QList<AudioTrack> &tracks)
{
    return findTrackByEvidenceBands<AudioTrack>(
            tracks,
            {.keep = [](const AudioTrack &t) { return isRealTrackId(t.id); },
             .referenceLanguage = carried.language,
             .language = [](const AudioTrack &t) { return t.language; },
             .titleScore = [&](const AudioTrack &t) { return titleScore(carried.title, t.title, std::nullopt); },
             .codecMatches = [&](const AudioTrack &t) { return audioCodecsMatch(carried.codec, t.codec); },
             .fourth = [&](const AudioTrack &t) { return carried.channels && carried.channels == t.channels; }});
}

} // namespace zorvan
