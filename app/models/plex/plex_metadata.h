#pragma once

#include "app/media/items/field_table.h"
#include "app/media/items/media_version.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <tuple>

// The Plex metadata record: one entry of a `Metadata` array as the server sent
// it, with its nested `Rating`, `Role` and `Media` records, before the mappers
// turn it into a PlexMediaItem. Records are immutable values. Each reader takes
// either JSON tree: a decoded answer (JsonValue) or a cached row (Json).
namespace zorvan {

// One `Rating` entry.
struct PlexRatingDto
{
    std::optional<QString> image;
    std::optional<QString> type;
    std::optional<double> value;

    template <JsonTree V>
    static PlexRatingDto fromJson(const V &map);
};

// One `Role` entry: a person of the cast or crew.
struct PlexRoleDto
{
    std::optional<int> id;
    QString tag; // the person's name, required
    std::optional<QString> role;
    std::optional<QString> thumb;

    template <JsonTree V>
    static PlexRoleDto fromJson(const V &map);
};

// One `Media` entry: a playable version with its parts.
struct PlexMediaVersionDto
{
    int id = 0;
    std::optional<QString> videoResolution;
    std::optional<QString> videoCodec;
    std::optional<qint64> bitrate; // kbit/s
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> container;
    QString partKey; // the first part's key, "" without one
    std::optional<bool> partAccessible;
    std::optional<bool> partExists;
    QList<MediaPart> parts;

    template <JsonTree V>
    static PlexMediaVersionDto fromJson(const V &map);
};

namespace plex_metadata_rules {
// How each member of the record is read, and whether toJson writes it.
struct RatingKey
{
    static constexpr bool written = true;
};
struct Text
{
    static constexpr bool written = true;
};
struct TextOf
{
    static constexpr bool written = true;
};
struct Int
{
    static constexpr bool written = true;
};
struct Real
{
    static constexpr bool written = true;
};
struct Flag
{
    static constexpr bool written = true;
};
struct GuidList
{
    static constexpr bool written = true;
};
// Text that an `Image` entry of the same type replaces (fromJsonWithImages).
struct ImageText
{
    static constexpr bool written = true;
};
struct Tags
{
    static constexpr bool written = false;
};
struct Records
{
    static constexpr bool written = false;
};
// Not read from the entry: stamped by copyWith.
struct Stamp
{
    static constexpr bool written = false;
};

template <typename Rule, typename C, typename T>
struct Field
{
    using rule = Rule;
    static constexpr bool inJson = Rule::written;
    std::string_view name; // the entry's key, also the key toJson writes
    T C::*member;
};
template <typename Rule, typename C, typename T>
constexpr Field<Rule, C, T> member(std::string_view key, T C::*m)
{
    return {key, m};
}
} // namespace plex_metadata_rules

// One `Metadata` entry. Members follow the entry's keys; the capitalised list
// keys are named `guids`, `role`, `media`, `ratingEntries`, `genre`, ...
struct PlexMetadataDto
{
    QString ratingKey; // the item id; "" when unknown
    std::optional<QString> key;
    std::optional<QString> guid;
    std::optional<SharedJson> guids; // the `Guid` list as sent
    std::optional<QString> studio;
    std::optional<QString> type;
    std::optional<QString> title;
    std::optional<QString> titleSort;
    std::optional<QString> contentRating;
    std::optional<QString> summary;
    std::optional<double> rating;
    std::optional<double> audienceRating;
    std::optional<double> userRating;
    std::optional<int> year;
    std::optional<int> parentYear;
    std::optional<QString> originallyAvailableAt;
    std::optional<QString> thumb;
    std::optional<QString> art;
    std::optional<qint64> duration; // milliseconds
    std::optional<qint64> addedAt; // seconds since the epoch
    std::optional<qint64> updatedAt;
    std::optional<qint64> lastViewedAt;
    std::optional<QString> grandparentTitle;
    std::optional<QString> grandparentThumb;
    std::optional<QString> grandparentArt;
    std::optional<QString> grandparentRatingKey;
    std::optional<QString> parentTitle;
    std::optional<QString> parentThumb;
    std::optional<QString> parentRatingKey;
    std::optional<int> parentIndex;
    std::optional<int> index;
    std::optional<QString> grandparentTheme;
    std::optional<qint64> viewOffset; // milliseconds
    std::optional<int> viewCount;
    std::optional<int> leafCount;
    std::optional<int> viewedLeafCount;
    std::optional<int> childCount;
    std::optional<QList<PlexRoleDto>> role;
    std::optional<QList<PlexMediaVersionDto>> media;
    std::optional<QList<PlexRatingDto>> ratingEntries;
    std::optional<int> imdbRatingCount;
    std::optional<QStringList> genre;
    std::optional<QStringList> director;
    std::optional<QStringList> writer;
    std::optional<QStringList> producer;
    std::optional<QStringList> country;
    std::optional<QStringList> collection;
    std::optional<QStringList> label;
    std::optional<QStringList> style;
    std::optional<QStringList> mood;
    std::optional<QStringList> format;
    std::optional<QStringList> subformat;
    std::optional<QString> audioLanguage;
    std::optional<QString> subtitleLanguage;
    std::optional<int> subtitleMode;
    std::optional<qint64> playlistItemID;
    std::optional<qint64> playQueueItemID;
    std::optional<int> librarySectionID;
    std::optional<QString> librarySectionTitle;
    std::optional<QString> ratingImage;
    std::optional<QString> audienceRatingImage;
    std::optional<QString> tagline;
    std::optional<QString> originalTitle;
    std::optional<QString> editionTitle;
    std::optional<QString> subtype;
    std::optional<int> extraType;
    std::optional<QString> primaryExtraKey;
    std::optional<QString> serverId;
    std::optional<QString> serverName;
    std::optional<QString> clearLogo;
    std::optional<QString> backgroundSquare;
    std::optional<bool> skipChildren;
    std::optional<int> flattenSeasons;

    // Reads one `Metadata` map. A member of the wrong kind (a "text" member
    // holding a number, a `Role`, `Media`, `Rating` or `Guid` that is not a
    // list, a list entry that is not a map, a role without a text `tag`) fails
    // the whole read with TypeError, which is captured by the crash reporter
    // and rethrown unchanged. Unreadable numbers and flags are absent.
    template <JsonTree V>
    static PlexMetadataDto fromJson(const V &map);
    // The same after lifting the last "clearLogo" and "backgroundSquare" URLs
    // of the entry's `Image` list over its own members. A malformed `Image`
    // list fails with TypeError before the read (not reported).
    template <JsonTree V>
    static PlexMetadataDto fromJsonWithImages(const V &map);

    struct Changes
    {
        Change<QString> clearLogo;
        Change<int> librarySectionID;
        Change<QString> librarySectionTitle;
        Change<QString> serverId;
        Change<QString> serverName;
    };
    PlexMetadataDto copyWith(const Changes &changes) const &;
    // The same, taking this record's members instead of copying them.
    PlexMetadataDto copyWith(const Changes &changes) &&;

    // `ratingKey`, then every present scalar member and `Guid` under the
    // entry's own key, in table order; the nested records, tag lists and the
    // server stamp are not written.
    Json toJson() const { return fieldsToJson(*this); }

    // The one table of members: key, member and reading rule, in the order
    // the entry is read and written.
    static constexpr auto fields = [] {
        namespace r = plex_metadata_rules;
        using M = PlexMetadataDto;
        return std::make_tuple(
                r::member<r::RatingKey>("ratingKey", &M::ratingKey), r::member<r::Text>("key", &M::key),
                r::member<r::Text>("guid", &M::guid), r::member<r::GuidList>("Guid", &M::guids),
                r::member<r::Text>("studio", &M::studio), r::member<r::Text>("type", &M::type),
                r::member<r::Text>("title", &M::title), r::member<r::Text>("titleSort", &M::titleSort),
                r::member<r::Text>("contentRating", &M::contentRating), r::member<r::Text>("summary", &M::summary),
                r::member<r::Real>("rating", &M::rating), r::member<r::Real>("audienceRating", &M::audienceRating),
                r::member<r::Real>("userRating", &M::userRating), r::member<r::Int>("year", &M::year),
                r::member<r::Int>("parentYear", &M::parentYear),
                r::member<r::Text>("originallyAvailableAt", &M::originallyAvailableAt),
                r::member<r::Text>("thumb", &M::thumb), r::member<r::Text>("art", &M::art),
                r::member<r::Int>("duration", &M::duration), r::member<r::Int>("addedAt", &M::addedAt),
                r::member<r::Int>("updatedAt", &M::updatedAt), r::member<r::Int>("lastViewedAt", &M::lastViewedAt),
                r::member<r::Text>("grandparentTitle", &M::grandparentTitle),
                r::member<r::Text>("grandparentThumb", &M::grandparentThumb),
                r::member<r::Text>("grandparentArt", &M::grandparentArt),
                r::member<r::TextOf>("grandparentRatingKey", &M::grandparentRatingKey),
                r::member<r::Text>("parentTitle", &M::parentTitle), r::member<r::Text>("parentThumb", &M::parentThumb),
                r::member<r::TextOf>("parentRatingKey", &M::parentRatingKey),
                r::member<r::Int>("parentIndex", &M::parentIndex), r::member<r::Int>("index", &M::index),
                r::member<r::Text>("grandparentTheme", &M::grandparentTheme),
                r::member<r::Int>("viewOffset", &M::viewOffset), r::member<r::Int>("viewCount", &M::viewCount),
                r::member<r::Int>("leafCount", &M::leafCount),
                r::member<r::Int>("viewedLeafCount", &M::viewedLeafCount),
                r::member<r::Int>("childCount", &M::childCount), r::member<r::Records>("Role", &M::role),
                r::member<r::Records>("Media", &M::media), r::member<r::Records>("Rating", &M::ratingEntries),
                r::member<r::Int>("imdbRatingCount", &M::imdbRatingCount), r::member<r::Tags>("Genre", &M::genre),
                r::member<r::Tags>("Director", &M::director), r::member<r::Tags>("Writer", &M::writer),
                r::member<r::Tags>("Producer", &M::producer), r::member<r::Tags>("Country", &M::country),
                r::member<r::Tags>("Collection", &M::collection), r::member<r::Tags>("Label", &M::label),
                r::member<r::Tags>("Style", &M::style), r::member<r::Tags>("Mood", &M::mood),
                r::member<r::Tags>("Format", &M::format), r::member<r::Tags>("Subformat", &M::subformat),
                r::member<r::Text>("audioLanguage", &M::audioLanguage),
                r::member<r::Text>("subtitleLanguage", &M::subtitleLanguage),
                r::member<r::Int>("subtitleMode", &M::subtitleMode),
                r::member<r::Int>("playlistItemID", &M::playlistItemID),
                r::member<r::Int>("playQueueItemID", &M::playQueueItemID),
                r::member<r::Int>("librarySectionID", &M::librarySectionID),
                r::member<r::Text>("librarySectionTitle", &M::librarySectionTitle),
                r::member<r::Text>("ratingImage", &M::ratingImage),
                r::member<r::Text>("audienceRatingImage", &M::audienceRatingImage),
                r::member<r::Text>("tagline", &M::tagline), r::member<r::Text>("originalTitle", &M::originalTitle),
                r::member<r::Text>("editionTitle", &M::editionTitle), r::member<r::Text>("subtype", &M::subtype),
                r::member<r::Int>("extraType", &M::extraType),
                r::member<r::Text>("primaryExtraKey", &M::primaryExtraKey),
                r::member<r::Stamp>("serverId", &M::serverId), r::member<r::Stamp>("serverName", &M::serverName),
                r::member<r::ImageText>("clearLogo", &M::clearLogo),
                r::member<r::ImageText>("backgroundSquare", &M::backgroundSquare),
                r::member<r::Flag>("skipChildren", &M::skipChildren),
                r::member<r::Int>("flattenSeasons", &M::flattenSeasons));
    }();
};

// ---- part readers, shared with the mappers and the playback readers ----------

// The maps of a `Part` value: none gives none, a single map counts as a list.
template <JsonTree V>
QList<V> plexPartMaps(const V &parts);

// The MediaPart list of a `Part` value. Part i gets as default id the version
// id for i = 0, else "<versionId>:<i>"; a part without container takes
// `defaultContainer`; streams are read against `version`.
template <JsonTree V>
QList<MediaPart> mediaPartsFromJson(const V &parts, const std::optional<QString> &defaultContainer,
                                    const QString &versionId, const V &version);

// The parts of a `Media` map, with the text of its raw `id` ("" without one)
// as the version id and its `container` as the default container.
template <JsonTree V>
QList<MediaPart> readMediaParts(const V &version);

} // namespace zorvan
