// The decoding of the runner's events and observed properties into the
// player's state and streams.

#include "app/media/items/track_label_builder.h"
#include "app/mpv/mpv_log.h"
#include "app/mpv/mpv_node_decoder.h"
#include "app/mpv/player_input.h"
#include "app/mpv/player_native.h"
#include "app/utils/logging/app_logger.h"

#include <cmath>
#include <limits>

namespace zorvan {

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

std::optional<double> finiteNumber(const Value &value)
{
    if (!value.isInteger() && !value.isDouble())
        return std::nullopt;
    const double d = value.toNumber();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// Seconds to milliseconds, none for what is not a finite number. `round` picks the nearest
// millisecond, otherwise the fraction is cut: 0.0625 s is 62.5 ms and gives 63 or 62.
std::optional<qint64> propertyMilliseconds(const Value &value, bool round)
{
    const auto seconds = finiteNumber(value);
    if (!seconds)
        return std::nullopt;
    double ms = *seconds * 1000.0;
    // Keeps the result far inside the qint64 range, as casting an out-of-range double to an
    // integer is undefined.
    constexpr double kLimit = 9'223'372'036'854'776.0;
    if (!std::isfinite(ms) || ms < -kLimit || ms > kLimit)
        return std::nullopt;
    if (round)
        ms = std::round(ms);
    return qint64(std::trunc(ms));
}

std::optional<QString> mapText(const ValueMap &map, QAnyStringView key)
{
    const Value *v = map.find(key);
    return v && v->isString() ? std::optional(v->asString()) : std::nullopt;
}

bool flag(const ValueMap &map, QAnyStringView key)
{
    const Value *v = map.find(key);
    return v && v->isBool() && v->toBool();
}

std::optional<qint64> wholeNumber(const Value *value)
{
    if (!value)
        return std::nullopt;
    if (value->isInteger())
        return value->toInt64();
    if (value->isDouble()) {
        const double d = value->toDouble();
        // Beyond 2^53 - 1 a double no longer holds every integer exactly, so larger values give
        // none instead of a wrong number.
        constexpr double kSafe = 9'007'199'254'740'991.0;
        if (std::isfinite(d) && d >= -kSafe && d <= kSafe)
            return qint64(std::trunc(d));
    }
    return std::nullopt;
}

// Brings ids to one text form so that they compare equal however they were sent: 2 and "2" both
// give "2". Booleans and null give none, which the selection updates below read as no track.
std::optional<QString> idText(const Value &value)
{
    if (value.isString())
        return value.asString();
    if (value.isInteger())
        return QString::number(value.toInt64());
    if (value.isDouble())
        return mpvNumberText(value.toDouble());
    return std::nullopt;
}

// True once the file itself offers audio or real video. External tracks and cover art are passed
// over, so an added subtitle or audio file cannot announce the media as ready.
bool hasPrimaryMediaTrack(const ValueList &list)
{
    for (const Value &item : list) {
        if (!item.isMap())
            continue;
        const ValueMap &m = item.toMap();
        if (flag(m, u"external"))
            continue;
        const auto type = mapText(m, u"type");
        if (type == u"audio" || (type == u"video" && !flag(m, u"albumart")))
            return true;
    }
    return false;
}

// The reason comes as text or as libmpv's mpv_end_file_reason number; both end as the same words.
// A number outside the cases, such as 1, gives none, and the file then ends without completion or
// error.
std::optional<QString> endFileReason(const Value *data)
{
    if (!data)
        return std::nullopt;
    const Value *reason = data->find(u"reason");
    if (!reason)
        return std::nullopt;
    if (reason->isString())
        return reason->asString();
    if (!reason->isInteger())
        return std::nullopt;
    switch (reason->toInt64()) {
    case 0:
        return QStringLiteral("eof");
    case 2:
        return QStringLiteral("stop");
    case 3:
        return QStringLiteral("quit");
    case 4:
        return QStringLiteral("error");
    case 5:
        return QStringLiteral("redirect");
    default:
        return std::nullopt;
    }
}

} // namespace

// Builds the track lists from libmpv's "track-list" and enriches external subtitles with the
// metadata kept under their URI. Items that are no map or have no type are skipped, as are types
// other than "audio" and "sub".
ParsedTrackList parseTrackList(const ValueList &list,
                               const QMap<QString, QList<SubtitleTrack>> &externalSubtitleMetadata)
{
    ParsedTrackList parsed;
    QHash<QString, int> containerCounter;
    for (const Value &item : list) {
        if (!item.isMap())
            continue;
        const ValueMap &m = item.toMap();
        const auto type = mapText(m, u"type");
        if (!type)
            continue;
        const Value &idValue = m[u"id"];
        const QString id = idValue.isString() || idValue.isInteger() ? idText(idValue).value_or(QString()) : QString();
        const bool selected = flag(m, u"selected");
        if (*type == u"audio") {
            // A container added for its subtitles may bring audio along; such tracks are left out
            // and cannot become the selected one.
            const auto externalUri = mapText(m, u"external-filename");
            if (externalUri) {
                const auto entries = externalSubtitleMetadata.value(*externalUri);
                if (std::any_of(entries.begin(), entries.end(), [](const SubtitleTrack &t) { return t.isContainer; }))
                    continue;
            }
            parsed.tracks.audio.append(AudioTrack{
                    .id = id,
                    .title = cleanTrackMetadataValue(mapText(m, u"title")),
                    .language = cleanTrackMetadataValue(mapText(m, u"lang")),
                    .codec = mapText(m, u"codec"),
                    .channels = wholeNumber(m.find(u"demux-channel-count")),
                    .sampleRate = wholeNumber(m.find(u"demux-samplerate")),
                    .isDefault = flag(m, u"default"),
            });
            if (selected)
                parsed.selectedAudio = id;
        } else if (*type == u"sub") {
            const auto codec = mapText(m, u"codec");
            const auto uri = mapText(m, u"external-filename");
            const QList<SubtitleTrack> entries = uri ? externalSubtitleMetadata.value(*uri) : QList<SubtitleTrack>{};
            const bool isContainer = flag(m, u"container")
                    || std::any_of(entries.begin(), entries.end(),
                                   [](const SubtitleTrack &t) { return t.isContainer; });
            const SubtitleTrack *match = nullptr;
            if (!entries.isEmpty()) {
                // A plain file takes the first entry. In a container the nth subtitle track of a
                // URI takes the nth entry, counted in list order: with three entries, the second
                // track gets entry 1. The counter advances even when the entry does not fit, so
                // later tracks stay aligned.
                if (!isContainer) {
                    match = &entries.first();
                } else {
                    const int n = containerCounter.value(*uri, 0);
                    containerCounter[*uri] = n + 1;
                    if (n < entries.size() && entries.at(n).isContainer)
                        match = &entries.at(n);
                }
            }
            SubtitleTrack track{.id = id, .isExternal = flag(m, u"external"), .isContainer = isContainer, .uri = uri};
            // A container track takes title and language from its entry alone and has neither
            // without one; a plain one falls back to the cleaned values libmpv reports.
            if (isContainer) {
                track.title = match ? match->title : std::nullopt;
                track.language = match ? match->language : std::nullopt;
            } else {
                track.title = match && match->title ? match->title : cleanSubtitleTitle(mapText(m, u"title"), codec);
                track.language =
                        match && match->language ? match->language : cleanTrackMetadataValue(mapText(m, u"lang"));
            }
            track.codec = match && match->codec ? match->codec : codec;
            track.isDefault = match ? match->isDefault : flag(m, u"default");
            track.isForced = match ? match->isForced : flag(m, u"forced");
            parsed.tracks.subtitle.append(std::move(track));
            if (selected)
                parsed.selectedSubtitle = id;
        }
    }
    return parsed;
}

// Sorts a payload by its shape. A two-item list [id, value] is an observed property, the id
// standing for the name it was registered under; a map with type "event" and a name is a player
// event with optional data. Other shapes, and ids that are not registered, are dropped.
void PlayerNative::handleEvent(const Value &payload)
{
    if (m_disposed)
        return;
    if (payload.isList()) {
        const ValueList &pair = payload.toList();
        if (pair.size() != 2)
            return;
        if (!pair.at(0).isInteger())
            return;
        const auto it = m_observedPropertyNames.find(int(pair.at(0).toInt64()));
        if (it == m_observedPropertyNames.end())
            return;
        // Handled here and not passed on. With a next entry armed, "time-pos" will go on to report
        // the new file and overwrite the source position, so the last one of the outgoing file is
        // saved first.
        if (isAudioPlayer() && it->second == u"playlist-pos") {
            if (m_nextArmed)
                m_frozenOutgoingPositionMs = m_sourcePositionMs;
            appLogger(lcPlayer())
                    .debug(QStringLiteral("MPV-audio: playlist-pos=")
                           + idText(pair.at(1)).value_or(QStringLiteral("null")) + QStringLiteral(" (armed=")
                           + (m_nextArmed ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")"));
            return;
        }
        notePropertyChange(it->second, pair.at(1));
        handlePropertyChange(it->second, pair.at(1));
        return;
    }
    if (!payload.isMap())
        return;
    const ValueMap &map = payload.toMap();
    const auto type = mapText(map, u"type");
    const auto name = mapText(map, u"name");
    if (type != u"event" || !name)
        return;
    const Value *data = map.find(u"data");
    // Data of the wrong shape counts as absent: the event itself still takes effect.
    if (data && !data->isMap())
        data = nullptr;
    // Comes ahead of the general handling, so handleAudioFileLoaded() has run before the
    // `fileLoaded` listeners are told.
    if (isAudioPlayer() && *name == u"file-loaded")
        handleAudioFileLoaded();
    handlePlayerEvent(*name, data);
}

void PlayerNative::handlePlayerEvent(const QString &name, const Value *data)
{
    if (m_disposed)
        return;
    if (name == u"start-file") {
        m_inFile = true;
        // Cleared per file so that `primaryTrackReady` can fire once for each, at the first track
        // list with audio or video of its own.
        m_primaryTrackSeen = false;
        m_streams.fileStarted.notify({});
    } else if (name == u"end-file") {
        m_inFile = false;
        setSeekable(false);
        // Only "eof" marks completion here and only "error" reports a failure; a stop, quit or
        // redirect just leaves the file.
        const auto reason = endFileReason(data);
        if (reason == u"eof") {
            m_state.completed = true;
            m_streams.completed.notify(true);
        } else if (reason == u"error") {
            m_streams.fileLoadFailed.notify({});
            const ValueMap details = data ? data->toMap() : ValueMap();
            reportError(PlayerError{mapText(details, u"message").value_or(QStringLiteral("Playback error")),
                                    mapText(details, u"cause")});
        }
    } else if (name == u"file-loaded") {
        // Undoes the completion of the previous file, which would otherwise stay set while the new
        // one plays.
        m_state.completed = false;
        m_streams.completed.notify(false);
        m_streams.fileLoaded.notify({});
    } else if (name == u"playback-restart") {
        // A new file or a landed seek. libmpv has already reported the
        // position playback restarts from, and reports the next one only when
        // it has played on (audio alone: some 50 ms later): the one reported
        // is published at once and the throttle counts from here. Without a
        // report since the last open or seek, the first one is published
        // when it comes.
        m_streams.playbackRestart.notify({});
        if (m_disposed)
            return;
        if (m_unreportedSequence != -1) {
            // Far enough back for the next report to pass the throttle. Half the minimum is used
            // because subtracting the full minimum from the current time would overflow.
            m_lastPositionEmitMs = std::numeric_limits<qint64>::min() / 2;
            return;
        }
        m_lastPositionEmitMs = eventClockMs();
        m_state.position = PlayerDuration(m_lastPositionMs);
        m_streams.position.notify(m_state.position);
    } else if (name == u"log-message") {
        const ValueMap details = data ? data->toMap() : ValueMap();
        const QString prefix = mapText(details, u"prefix").value_or(QString());
        const QString line = mapText(details, u"text").value_or(QString());
        m_streams.log.notify(
                PlayerLog{playerLogLevelOf(mapText(details, u"level").value_or(QStringLiteral("info")), prefix, line),
                          prefix, line});
    }
}

// Where a branch stores a value itself, it does so before notifying that value's stream, so a
// listener that reads state() sees the new value. Names without a branch are ignored.
void PlayerNative::handlePropertyChange(const QString &name, const Value &value)
{
    if (m_disposed)
        return;
    if (name == u"pause") {
        // Only an explicit false means playing; null or any other type counts as paused.
        m_state.playing = value.isBool() && !value.toBool();
        m_streams.playing.notify(m_state.playing);
    } else if (name == u"eof-reached") {
        m_state.completed = value.isBool() && value.toBool();
        m_streams.completed.notify(m_state.completed);
    } else if (name == u"paused-for-cache") {
        m_state.buffering = value.isBool() && value.toBool();
        m_streams.buffering.notify(m_state.buffering);
    } else if (name == u"time-pos") {
        const auto ms = propertyMilliseconds(value, true);
        if (!ms)
            return;
        // Recorded for every report, ahead of the throttle, so the exact position stays current
        // while the stream is thinned out. The -1 marks that a position has come since the last
        // open or seek, which "playback-restart" relies on.
        m_lastPositionMs = *ms;
        m_unreportedSequence = -1;
        m_sourcePositionMs = *ms;
        const qint64 now = eventClockMs();
        if (now - m_lastPositionEmitMs < kPositionThrottleMs)
            return;
        m_lastPositionEmitMs = now;
        m_state.position = PlayerDuration(*ms);
        m_streams.position.notify(m_state.position);
    } else if (name == u"duration") {
        const auto ms = propertyMilliseconds(value, false);
        if (!ms)
            return;
        // A timeline duration, when set, replaces the reported one; the report then only triggers
        // the notification.
        m_state.duration = m_timelineDuration.value_or(PlayerDuration(*ms));
        m_streams.duration.notify(m_state.duration);
    } else if (name == u"seekable") {
        if (value.isBool())
            setSeekable(value.toBool());
    } else if (name == u"demuxer-cache-state") {
        handleDemuxerCacheState(value);
    } else if (name == u"volume") {
        if (const auto v = finiteNumber(value))
            setVolumeState(*v);
    } else if (name == u"speed") {
        if (const auto v = finiteNumber(value)) {
            m_state.rate = *v;
            m_streams.rate.notify(*v);
        }
    } else if (name == u"track-list") {
        const auto list = MpvNodeDecoder::decodeList(value);
        if (!list)
            return;
        // Lists that arrive outside a file, between "end-file" and "start-file", do not count.
        if (m_inFile && !m_primaryTrackSeen && hasPrimaryMediaTrack(*list)) {
            m_primaryTrackSeen = true;
            m_streams.primaryTrackReady.notify({});
        }
        ParsedTrackList parsed = parseTrackList(*list, m_externalSubtitleMetadata);
        // The new list must be in the state before the selection updates, which look the ids up
        // there. Without a selected track the selection is left as it is; "aid" and "sid" report
        // the switch to none.
        m_state.tracks = parsed.tracks;
        m_streams.tracks.notify(std::move(parsed.tracks));
        if (parsed.selectedAudio)
            updateSelectedAudioTrack(Value(*parsed.selectedAudio));
        if (parsed.selectedSubtitle)
            updateSelectedSubtitleTrack(Value(*parsed.selectedSubtitle));
    } else if (name == u"aid") {
        updateSelectedAudioTrack(value);
    } else if (name == u"sid") {
        updateSelectedSubtitleTrack(value);
    } else if (name == u"secondary-sid") {
        updateSelectedSecondarySubtitleTrack(value);
    } else if (name == u"audio-device-list") {
        const auto list = MpvNodeDecoder::decodeList(value);
        if (!list)
            return;
        QList<AudioDevice> devices;
        for (const Value &item : *list) {
            if (!item.isMap())
                continue;
            const auto deviceName = mapText(item.toMap(), u"name");
            if (deviceName)
                devices.append(AudioDevice{*deviceName, mapText(item.toMap(), u"description").value_or(QString())});
        }
        m_state.audioDevices = devices;
        m_streams.audioDevices.notify(std::move(devices));
    } else if (name == u"audio-device") {
        if (!value.isString() || value.asString().isEmpty())
            return;
        // Starts as a bare name and is replaced by the listed device of that name, which adds the
        // description; a device not in the list stays without one.
        AudioDevice device{value.asString(), QString()};
        for (const AudioDevice &d : std::as_const(m_state.audioDevices)) {
            if (d.name == device.name) {
                device = d;
                break;
            }
        }
        m_state.audioDevice = device;
        m_streams.audioDevice.notify(std::move(device));
    }
}

// Takes an id from "aid" or from the track list's selected flag. An id not yet in the list changes
// nothing and notifies nobody: the list that brings the track selects it through its own flag, so
// the two reports may come in either order.
void PlayerNative::updateSelectedAudioTrack(const Value &value)
{
    const auto id = idText(value);
    if (!id || *id == u"no") {
        m_state.track.audio.reset();
    } else {
        const auto &audio = m_state.tracks.audio;
        const auto it = std::find_if(audio.begin(), audio.end(), [&](const AudioTrack &t) { return t.id == *id; });
        if (it == audio.end())
            return;
        m_state.track.audio = *it;
    }
    m_streams.track.notify(m_state.track);
}

// Works as the audio one does, but stores the explicit off() track for none instead of an empty
// value.
void PlayerNative::updateSelectedSubtitleTrack(const Value &value)
{
    const auto id = idText(value);
    if (!id || *id == u"no") {
        m_state.track.subtitle = SubtitleTrack::off();
    } else {
        const auto &subs = m_state.tracks.subtitle;
        const auto it = std::find_if(subs.begin(), subs.end(), [&](const SubtitleTrack &t) { return t.id == *id; });
        if (it == subs.end())
            return;
        m_state.track.subtitle = *it;
    }
    m_streams.track.notify(m_state.track);
}

void PlayerNative::updateSelectedSecondarySubtitleTrack(const Value &value)
{
    const auto id = idText(value);
    // Cleared first, so unlike the two above an unknown id ends as no secondary subtitle, and
    // listeners are told in every case.
    m_state.track.secondarySubtitle.reset();
    if (id && *id != u"no") {
        const auto &subs = m_state.tracks.subtitle;
        const auto it = std::find_if(subs.begin(), subs.end(), [&](const SubtitleTrack &t) { return t.id == *id; });
        if (it != subs.end())
            m_state.track.secondarySubtitle = *it;
    }
    m_streams.track.notify(m_state.track);
}

void PlayerNative::setSeekable(bool value)
{
    if (value == m_state.seekable)
        return;
    m_state.seekable = value;
    m_streams.seekable.notify(value);
}

void PlayerNative::handleDemuxerCacheState(const Value &value)
{
    // Only text is throttled, and before it is decoded, which spares parsing the JSON of every
    // report; structured values always go through. A skipped report is dropped, not postponed.
    if (value.isString() && !value.asString().isEmpty()) {
        const qint64 now = eventClockMs();
        if (now - m_lastCacheEmitMs < kPositionThrottleMs)
            return;
        m_lastCacheEmitMs = now;
    }
    const auto map = MpvNodeDecoder::decodeMap(value);
    if (!map)
        return;
    // Changes the state alone, with no notification of its own; a missing or non-numeric end keeps
    // the last one.
    if (const auto end = propertyMilliseconds((*map)[u"cache-end"], false))
        m_state.buffer = PlayerDuration(*end);
    const Value &ranges = (*map)[u"seekable-ranges"];
    // Without a list the previous ranges stay, whereas an empty list clears them.
    if (!ranges.isList())
        return;
    QList<BufferRange> out;
    for (const Value &item : ranges.toList()) {
        if (!item.isMap())
            continue;
        const auto start = propertyMilliseconds(item.toMap()[u"start"], false);
        const auto end = propertyMilliseconds(item.toMap()[u"end"], false);
        if (start && end)
            out.append(BufferRange{PlayerDuration(*start), PlayerDuration(*end)});
    }
    m_state.bufferRanges = out;
    m_streams.bufferRanges.notify(std::move(out));
}

// Writes one line per message, tagged by player: for the video player, prefix "cplayer" with text
// "Playing" and a newline becomes "[MPV:cplayer] Playing". Trailing white space is cut because
// libmpv ends its messages with a newline.
void PlayerNative::forwardToAppLogger(const PlayerLog &log) const
{
    QString line = QStringLiteral("[") + (isAudioPlayer() ? QStringLiteral("MPV-audio") : QStringLiteral("MPV"))
            + QStringLiteral(":") + log.prefix + QStringLiteral("] ") + log.text;
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    const AppLogger logger = appLogger(lcPlayer());
    // Seven levels fold into four: fatal joins error, verbose joins info and trace joins debug.
    switch (log.level) {
    case PlayerLogLevel::fatal:
    case PlayerLogLevel::error:
        return logger.error(line);
    case PlayerLogLevel::warn:
        return logger.warning(line);
    case PlayerLogLevel::info:
    case PlayerLogLevel::verbose:
        return logger.info(line);
    case PlayerLogLevel::debug:
    case PlayerLogLevel::trace:
        return logger.debug(line);
    }
}

} // namespace zorvan
