#pragma once

#include "app/media/media_file_info.h"
#include "app/media/media_stream.h"
#include "app/utils/json_view.h"

#include <QList>

#include <exception>
#include <functional>
#include <optional>

// Server stream records as the file-information model and as the audio and
// subtitle tracks of a playback source. Pure functions, no logging: callers
// log what they skip.
namespace zorvan {

enum class FileInfoStreamType { video, audio, subtitle };

// What a stream walk finds: the first video stream record as it came, and the
// audio and subtitle tracks in stream order.
template <JsonTree V>
struct FileInfoStreams
{
    std::optional<V> videoStream;
    QList<MediaAudioTrack> audioTracks;
    QList<MediaSubtitleTrack> subtitleTracks;
};

// The reader of Plex stream records for walkStreams. A track without a
// numeric "id" fails with FormatException.
struct PlexFileInfoStreamReader
{
    template <JsonTree V>
    static std::optional<FileInfoStreamType> typeOf(const V &stream);
    template <JsonTree V>
    static MediaAudioTrack toAudioTrack(const V &stream, int ordinal);
    template <JsonTree V>
    static MediaSubtitleTrack toSubtitleTrack(const V &stream, int ordinal);
};

// Called for a stream record a reader rejects; the walk then goes on.
template <JsonTree V>
using MalformedStreamCallback = std::function<void(std::exception_ptr error, const V &stream)>;

// Walks a stream list (null: none): entries that are not maps are skipped;
// the first video record is kept; audio and subtitle records become tracks,
// numbered from 1 within their kind (a number stays used when its conversion
// fails). A rejected record goes to `onMalformed`, or without one the failure
// is passed on.
template <JsonTree V, typename Reader>
FileInfoStreams<V> walkStreams(const V &streams, const Reader &reader,
                               const MalformedStreamCallback<V> &onMalformed = {})
{
    FileInfoStreams<V> out;
    int audio = 0;
    int subtitle = 0;
    json_view::forEachFlexible(streams, [&](const V &entry) {
        if (!json_view::isObject(entry))
            return;
        try {
            const std::optional<FileInfoStreamType> type = reader.typeOf(entry);
            if (!type)
                return;
            switch (*type) {
            case FileInfoStreamType::video:
                if (!out.videoStream)
                    out.videoStream = entry;
                break;
            case FileInfoStreamType::audio:
                out.audioTracks.append(reader.toAudioTrack(entry, ++audio));
                break;
            case FileInfoStreamType::subtitle:
                out.subtitleTracks.append(reader.toSubtitleTrack(entry, ++subtitle));
                break;
            }
        } catch (...) {
            if (!onMalformed)
                throw;
            onMalformed(std::current_exception(), entry);
        }
    });
    return out;
}

// The kind of a Plex stream record by "streamType": 1 video, 2 audio,
// 3 subtitle, 4 lyric, anything else unknown.
template <JsonTree V>
MediaStreamKind plexStreamKind(const V &stream);

// One Plex stream record as the file-information sheet shows it; `ordinal` is
// its 1-based number within its kind. Values of an unexpected kind become
// absent; it does not fail on a record.
template <JsonTree V>
MediaStreamDetails plexStreamDetails(const V &stream, int ordinal);

// ---- Jellyfin and Emby stream records ---------------------------------------

// The fields of one Jellyfin/Emby stream record the client reads, with the
// lenient rules: texts are texts or absent, numbers and flags lenient.
struct JellyfinStreamFields
{
    std::optional<int> channels;
    std::optional<QString> codec;
    std::optional<QString> deliveryUrl;
    std::optional<QString> displayTitle;
    std::optional<double> frameRate; // RealFrameRate, else AverageFrameRate
    int index = 0; // "Index", else the fallback index
    bool isDefault = false;
    bool isExternal = false; // "IsExternal" true, or delivered as an external file
    bool isExternalFlag = false; // "IsExternal" true
    bool isForced = false;
    std::optional<QString> language; // DisplayLanguage, else Language
    std::optional<QString> languageCode; // Language
    std::optional<QString> title;
    std::optional<QString> type; // lower-cased
    bool deliveryMethodExternal = false; // "DeliveryMethod" external, any letter case
};

template <JsonTree V>
JellyfinStreamFields parseJellyfinStreamFields(const V &stream, int fallbackIndex = 0);

// The reader of Jellyfin/Emby stream records for walkStreams: the type from
// "Type" in any letter case; a track's stream index is its "Index", or the
// running count within its kind when the record has none.
struct JellyfinFileInfoStreamReader
{
    template <JsonTree V>
    static std::optional<FileInfoStreamType> typeOf(const V &stream);
    template <JsonTree V>
    static MediaAudioTrack toAudioTrack(const V &stream, int ordinal);
    template <JsonTree V>
    static MediaSubtitleTrack toSubtitleTrack(const V &stream, int ordinal);
};

// The kind by the lower-cased "Type": video, audio, subtitle, embeddedimage,
// lyric, data; anything else unknown.
template <JsonTree V>
MediaStreamKind jellyfinStreamKind(const V &stream);

// One Jellyfin/Emby stream record as the file-information sheet shows it;
// `ordinal` is its 1-based number within its kind.
template <JsonTree V>
MediaStreamDetails jellyfinStreamDetails(const V &stream, int ordinal);

// One entry of "MediaAttachments": Index, FileName, MimeType, Codec (else CodecTag).
template <JsonTree V>
MediaFileAttachment jellyfinAttachment(const V &attachment);

} // namespace zorvan
