#pragma once

#include "app/media/items/field_table.h"
#include "app/media/items/media_chapter.h"
#include "app/media/items/track_label_builder.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zorvan {

ZORVAN_ENUM(MediaStreamKind, video, audio, subtitle, image, data, lyric, unknown)

// Numeric stream types: 1 video, 2 audio, 3 subtitle; 4 is lyric in file
// information only; anything else unknown.
MediaStreamKind mediaStreamKindFromNumber(int type, bool fileInformation = false);
// Textual stream types, compared lower-cased: video, audio, subtitle,
// embeddedimage, lyric, data; anything else unknown.
MediaStreamKind mediaStreamKindFromText(const QString &type);

// One stream of a media file part as the server lists it.
struct MediaStream
{
    QString id;
    MediaStreamKind kind = MediaStreamKind::unknown;
    std::optional<int> index;
    std::optional<QString> codec;
    std::optional<QString> language;
    std::optional<QString> languageCode;
    std::optional<QString> title;
    std::optional<QString> displayTitle;
    bool isDefault = false;
    std::optional<int> channels;
    std::optional<double> frameRate;
    bool isHdr = false;
    bool isDolbyVision = false;
    std::optional<int> doviProfile;
    bool forced = false;
    std::optional<QString> key;

    static constexpr auto fields = std::make_tuple(
            field("id", &MediaStream::id), field("kind", &MediaStream::kind), field("index", &MediaStream::index),
            field("codec", &MediaStream::codec), field("language", &MediaStream::language),
            field("languageCode", &MediaStream::languageCode), field("title", &MediaStream::title),
            field("displayTitle", &MediaStream::displayTitle), field("isDefault", &MediaStream::isDefault),
            field("channels", &MediaStream::channels), field("frameRate", &MediaStream::frameRate),
            field("isHdr", &MediaStream::isHdr), field("isDolbyVision", &MediaStream::isDolbyVision),
            field("doviProfile", &MediaStream::doviProfile), field("forced", &MediaStream::forced),
            field("key", &MediaStream::key));
    QString toString() const { return fieldsToString(*this, u"MediaStream"); }
};

// Position used to number a track in its label: `index` (or `id` without one)
// minus 1, never below 0.
int trackLabelPosition(std::optional<int> index, int id);

struct MediaAudioTrack
{
    int id = 0; // server-side stream id (Jellyfin/Emby: the stream's index)
    std::optional<int> index;
    std::optional<QString> codec;
    std::optional<QString> language;
    std::optional<QString> languageCode;
    std::optional<QString> title;
    std::optional<QString> displayTitle;
    std::optional<int> channels;
    std::optional<bool> selected;
    bool external = false;

    int labelPosition() const { return trackLabelPosition(index, id); }
    TrackLabel label(const i18n::Translations &texts) const;
};

struct MediaSubtitleTrack
{
    int id = 0; // server-side stream id (Jellyfin/Emby: the stream's index)
    std::optional<int> index;
    std::optional<QString> codec;
    std::optional<QString> language;
    std::optional<QString> languageCode;
    std::optional<QString> title;
    std::optional<QString> displayTitle;
    std::optional<bool> selected;
    bool forced = false;
    std::optional<QString> key;
    bool external = false;
    bool usesExternalDelivery = false;

    int labelPosition() const { return trackLabelPosition(index, id); }
    TrackLabel label(const i18n::Translations &texts) const { return labelForIndex(texts, labelPosition()); }
    TrackLabel labelForIndex(const i18n::Translations &texts, int position) const;
    bool isExternal() const { return external || usesExternalDelivery || (key && !key->isEmpty()); }
    // A copy with `selected` replaced when given; dropping the sidecar identity
    // clears `key` and `usesExternalDelivery` (`external` stays).
    MediaSubtitleTrack rebuilt(std::optional<bool> selected = std::nullopt, bool dropSidecarIdentity = false) const;
};

// One set of trickplay thumbnail sheets; every value above 0.
struct TrickplayInfo
{
    int width = 0;
    int height = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    int thumbnailCount = 0;
    int interval = 0;

    // The values as a server gives them, any of them possibly missing.
    struct Values
    {
        std::optional<int> width;
        std::optional<int> height;
        std::optional<int> tileWidth;
        std::optional<int> tileHeight;
        std::optional<int> thumbnailCount;
        std::optional<int> interval;
    };
    // nullopt when any value is missing or not above 0 (such a set is not kept).
    static std::optional<TrickplayInfo> create(const Values &values);
};

ZORVAN_ENUM(MediaDisplayColorType, dolbyVision, hlg, pq, sdr, unknown)

constexpr bool isHdr(MediaDisplayColorType type)
{
    return type == MediaDisplayColorType::dolbyVision || type == MediaDisplayColorType::hlg
            || type == MediaDisplayColorType::pq;
}

struct DisplayColorTags
{
    std::optional<QString> matrix;
    std::optional<QString> primaries;
    std::optional<QString> transfer;
};

DisplayColorTags defaultTags(MediaDisplayColorType type);

struct ColorClassifyOptions
{
    std::optional<QString> range;
    bool assumeSdr = false;
};

// Classifies the colour of a stream from its Dolby Vision base-layer
// compatibility id and its colour tags.
MediaDisplayColorType classifyMediaDisplayColor(std::optional<int> doviCompatibilityId, bool hasDolbyVision,
                                                const DisplayColorTags &tags, const ColorClassifyOptions &options = {});

// What display matching needs to know about a video: frame rate, size and colour.
struct MediaDisplayCriteria
{
    std::optional<double> fps;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> doviProfile;
    std::optional<int> doviLevel;
    std::optional<int> doviCompatibilityId;
    std::optional<QString> transfer;
    std::optional<QString> primaries;
    std::optional<QString> matrix;

    // Raw server values of any JSON type (null when not given).
    struct Raw
    {
        Json fps;
        Json width;
        Json height;
        Json doviProfile;
        Json doviLevel;
        Json doviCompatibilityId;
        Json transfer;
        Json primaries;
        Json matrix;
    };
    // Numbers read leniently (numbers or numeric texts), texts trimmed with
    // empty ones absent.
    static MediaDisplayCriteria fromRaw(const Raw &raw);

    Json toJson() const { return fieldsToJson(*this); }
    bool hasDisplayMetadata() const;
    bool canPrimeNativeDisplayCriteria() const;
    bool isUsable() const;
    MediaDisplayColorType colorType() const;

    static constexpr auto fields = std::make_tuple(
            field("fps", &MediaDisplayCriteria::fps), field("width", &MediaDisplayCriteria::width),
            field("height", &MediaDisplayCriteria::height), field("doviProfile", &MediaDisplayCriteria::doviProfile),
            field("doviLevel", &MediaDisplayCriteria::doviLevel),
            field("doviCompatibilityId", &MediaDisplayCriteria::doviCompatibilityId),
            field("transfer", &MediaDisplayCriteria::transfer), field("primaries", &MediaDisplayCriteria::primaries),
            field("matrix", &MediaDisplayCriteria::matrix));
};

// What the playback road gets back for the version that will play.
struct MediaSourceInfo
{
    QString videoUrl; // empty when the source only describes tracks
    QList<MediaAudioTrack> audioTracks;
    QList<MediaSubtitleTrack> subtitleTracks;
    QList<MediaChapter> chapters;
    std::optional<qint64> partId;
    std::optional<MediaDisplayCriteria> displayCriteria;
    std::optional<QString> mediaSourceId;
    std::optional<int> defaultAudioStreamIndex;
    std::optional<int> defaultSubtitleStreamIndex;
    std::optional<QMap<int, TrickplayInfo>> trickplay; // by thumbnail width
    std::optional<double> aspectRatio;

    // A copy with either track list replaced.
    MediaSourceInfo copyWith(std::optional<QList<MediaAudioTrack>> audio,
                             std::optional<QList<MediaSubtitleTrack>> subtitles = std::nullopt) const;
};

} // namespace zorvan
