#pragma once

#include "app/media/items/media_file_info.h"
#include "app/media/items/media_stream.h"
#include "app/utils/json/json_view.h"
#include "app/utils/member_slots.h"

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

// The fields of one Jellyfin or Emby stream record. Numbers are read
// leniently; the texts (Codec, DeliveryUrl, DisplayTitle, DisplayLanguage,
// Language, Title, Type, DeliveryMethod) must be texts and IsDefault and
// IsForced booleans, or absent: another kind fails with TypeError.
struct JellyfinStreamFields
{
    std::optional<int> channels;
    std::optional<QString> codec;
    std::optional<QString> deliveryUrl;
    std::optional<QString> displayTitle;
    std::optional<double> frameRate; // RealFrameRate, else AverageFrameRate
    int index = 0; // Index, else the fallback index
    bool isDefault = false;
    bool isExternal = false; // IsExternal, or DeliveryMethod "external" in any case
    bool isExternalFlag = false; // IsExternal alone
    bool isForced = false;
    std::optional<QString> language; // DisplayLanguage, else Language
    std::optional<QString> languageCode; // Language
    std::optional<QString> title;
    QString type; // Type lower-cased, "" when absent
    bool deliveryMethodExternal = false;
};

// The members of a Jellyfin stream record that its readers ask for (the
// fields above and what jellyfin_display_metadata.h reads), so a reader of
// many streams finds them in one walk over each record.
inline constexpr MemberNames kJellyfinStreamMembers(std::to_array<std::string_view>({"AverageFrameRate",
                                                                                     "Channels",
                                                                                     "Codec",
                                                                                     "ColorPrimaries",
                                                                                     "ColorSpace",
                                                                                     "ColorTransfer",
                                                                                     "DeliveryMethod",
                                                                                     "DeliveryUrl",
                                                                                     "DisplayLanguage",
                                                                                     "DisplayTitle",
                                                                                     "DvBlSignalCompatibilityId",
                                                                                     "DvLevel",
                                                                                     "DvProfile",
                                                                                     "DvVersionMajor",
                                                                                     "DvVersionMinor",
                                                                                     "Height",
                                                                                     "Index",
                                                                                     "IsDefault",
                                                                                     "IsExternal",
                                                                                     "IsForced",
                                                                                     "Language",
                                                                                     "RealFrameRate",
                                                                                     "Title",
                                                                                     "Type",
                                                                                     "VideoDoViTitle",
                                                                                     "VideoRange",
                                                                                     "VideoRangeType",
                                                                                     "Width"}));
template <JsonTree V>
using JellyfinStreamSlots = MemberSlots<V, kJellyfinStreamMembers.size()>;

// `stream` is a record or its JellyfinStreamSlots.
template <typename R>
JellyfinStreamFields parseJellyfinStreamFields(const R &stream, int fallbackIndex = 0);

// The kind of a Jellyfin stream record by its lower-cased "Type"; a "Type"
// that is not a text fails with TypeError.
template <JsonTree V>
MediaStreamKind jellyfinStreamKind(const V &stream);

// The reader of Jellyfin and Emby stream records for walkStreams; a track's
// id is its "Index", else its number within its kind.
struct JellyfinFileInfoStreamReader
{
    template <JsonTree V>
    static std::optional<FileInfoStreamType> typeOf(const V &stream);
    template <JsonTree V>
    static MediaAudioTrack toAudioTrack(const V &stream, int ordinal);
    template <JsonTree V>
    static MediaSubtitleTrack toSubtitleTrack(const V &stream, int ordinal);
};

// One Jellyfin/Emby stream record as the file-information sheet shows it;
// `ordinal` is its 1-based number within its kind. Values of an unexpected
// kind become absent; only a "Type" that is not a text fails (TypeError).
template <JsonTree V>
MediaStreamDetails jellyfinStreamDetails(const V &stream, int ordinal);

// One entry of "MediaAttachments": Index, FileName, MimeType, Codec (else CodecTag).
template <JsonTree V>
MediaFileAttachment jellyfinAttachment(const V &attachment);

} // namespace zorvan
