/*
 * Reads a Plex metadata entry, and the rating, role and version records nested in it, from either
 * JSON tree into plain value records. The metadata reader first takes the rating key, then walks
 * the entry once: each key is hashed to an index in PlexMetadataDto::fields, and that index picks
 * a reader compiled for the field's rule. Image URLs lifted beforehand travel along as overrides
 * and are put in place after the walk. The part readers at the end also serve the version record,
 * so default part ids and containers are worked out in one place.
 */
#include "app/models/plex/plex_metadata.h"

#include "app/models/plex/plex_json_rules.h"
#include "app/models/plex/plex_streams.h"
#include "app/utils/logging/crash_reporter.h"

#include <array>
#include <bit>
#include <bitset>
#include <cstdint>

namespace zorvan {

namespace {

using json_view::member;

// What fromJsonWithImages lifts out of the `Image` list.
struct ImageOverrides
{
    // An absent value means no URL was lifted, so the entry's own member is read instead.
    std::optional<QString> clearLogo;
    std::optional<QString> backgroundSquare;
};

// The item id falls back to the text of `key` when `ratingKey` gives none, and to "" when neither
// does, so the result is never absent.
template <JsonTree V>
QString readMetadataRatingKey(const V &map)
{
    if (std::optional<QString> id = json_view::textOf(member(map, "ratingKey")))
        return *id;
    return json_view::textOf(member(map, "key")).value_or(QString());
}

// Narrows a 64-bit number to the field's own type without wrapping. For an int field 1999 is
// stored, while 3000000000 is above 2147483647 and leaves the field absent.
template <typename T>
void assignInt(std::optional<T> &out, std::optional<qint64> n)
{
    if (n && *n >= std::numeric_limits<T>::min() && *n <= std::numeric_limits<T>::max())
        out = T(*n);
    else
        out.reset();
}

// Reads one member's value by its field's rule; a member the entry lacks
// keeps its absent default, which is what every rule reads from null.
template <JsonTree V, typename F>
void readMember(PlexMetadataDto &record, const F &f, const V &value, const ImageOverrides &images)
{
    namespace r = plex_metadata_rules;
    using Rule = typename F::rule;
    // The pointer to member in the table entry selects the record's field, so the type of `out`
    // differs with each instantiation and only the branch for its rule is compiled.
    auto &out = record.*(f.member);
    if constexpr (std::is_same_v<Rule, r::RatingKey> || std::is_same_v<Rule, r::Stamp>) {
        // the rating key is read from the whole entry; the stamp only by copyWith
    } else if constexpr (std::is_same_v<Rule, r::Text>) {
        out = plex_json::strictText(value, f.name);
    } else if constexpr (std::is_same_v<Rule, r::ImageText>) {
        const std::optional<QString> &lifted = f.name == "clearLogo" ? images.clearLogo : images.backgroundSquare;
        if (!lifted) // a lifted image replaces the entry's own member, whatever it holds
            out = plex_json::strictText(value, f.name);
    } else if constexpr (std::is_same_v<Rule, r::TextOf>) {
        out = json_view::textOf(value);
    } else if constexpr (std::is_same_v<Rule, r::Int>) {
        // One rule serves both int and qint64 fields, as assignInt takes its range from the type
        // of `out`.
        assignInt(out, json_view::flexibleInt(value));
    } else if constexpr (std::is_same_v<Rule, r::Real>) {
        out = json_view::flexibleDouble(value);
    } else if constexpr (std::is_same_v<Rule, r::Flag>) {
        out = json_view::flexibleBoolNullable(value);
    } else if constexpr (std::is_same_v<Rule, r::Tags>) {
        out = plex_json::tagListFromJson(value);
    } else if constexpr (std::is_same_v<Rule, r::GuidList>) {
        // An explicit null counts as absent, any other non-list fails the read. The list is kept
        // as an owned copy, so the record does not depend on the lifetime of the tree it was read
        // from.
        if (json_view::isNull(value))
            out.reset();
        else if (!json_view::isList(value))
            throw TypeError(QStringLiteral("Plex member \"Guid\" must be a list"));
        else
            out = SharedJson(json_view::toOwned(value));
    } else if constexpr (std::is_same_v<Rule, r::Records>) {
        using Record = typename std::decay_t<decltype(out)>::value_type::value_type;
        // The record type comes from the field itself: the optional's value is a list, and that
        // list's value is the type whose fromJson reads each entry.
        out = plex_json::recordList<Record>(value, f.name, [](const V &entry) { return Record::fromJson(entry); });
    } else {
        // The condition depends on Rule, so it fires only when a field with an unhandled rule is
        // instantiated, and a new rule cannot be forgotten here.
        static_assert(sizeof(Rule) == 0, "a member without a reading rule");
    }
}

constexpr std::size_t kFieldCount = std::tuple_size_v<std::decay_t<decltype(PlexMetadataDto::fields)>>;

// All readers share this signature whatever their field's type, which lets an index known only at
// run time choose one from an array.
template <JsonTree V>
using MemberReader = void (*)(PlexMetadataDto &, const V &, const ImageOverrides &);

// std::get needs its index at compile time, so each field gets its own function with the index as
// a template argument.
template <JsonTree V, std::size_t I>
void readMemberAt(PlexMetadataDto &record, const V &value, const ImageOverrides &images)
{
    readMember(record, std::get<I>(PlexMetadataDto::fields), value, images);
}

// The entry's keys in table order.
constexpr std::array<std::string_view, kFieldCount> kPlexMetadataKeys = std::apply(
        [](const auto &...f) { return std::array<std::string_view, kFieldCount>{f.name...}; }, PlexMetadataDto::fields);

// A key's hash from its length and three of its letters: the table's keys
// differ there often enough, and an entry's key costs no walk over its text.
constexpr std::size_t plexMetadataKeyHash(std::string_view key)
{
    // The key must not be empty, since its first and last letters are read. For "key" the sum is 3
    // * 40503 + 107 * 47 + 101 * 499 + 121 * 97 = 188674.
    const std::size_t n = key.size();
    return n * 0x9E37u + std::size_t(uchar(key[0])) * 0x2Fu + std::size_t(uchar(key[n / 2])) * 0x1F3u
            + std::size_t(uchar(key[n - 1])) * 0x61u;
}

// The index of each key, placed at build time: open addressing, a quarter
// full at most. A slot holds the field's index plus one; 0 is empty. The
// first of repeated keys keeps its slot.
constexpr std::size_t kPlexMetadataKeySlots = std::bit_ceil(kFieldCount * 4);
using PlexMetadataKeySlot = std::conditional_t<(kFieldCount < 255), std::uint8_t, std::uint16_t>;

// The 73 fields times 4 give 292, rounded up to 512 slots. "key" hashes to 188674, and 188674 &
// 511 is 258; it is field 1, so slot 258 holds 2.
constexpr std::array<PlexMetadataKeySlot, kPlexMetadataKeySlots> kPlexMetadataKeyTable = [] {
    std::array<PlexMetadataKeySlot, kPlexMetadataKeySlots> table{};
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        // The mask stands in for a modulo and works only because the slot count is a power of two.
        std::size_t i = plexMetadataKeyHash(kPlexMetadataKeys[field]) & (kPlexMetadataKeySlots - 1);
        bool repeated = false;
        // Steps past taken slots, wrapping at the end, until an empty one is found. Comparing each
        // key on the way is enough to notice a repeat, because an equal key starts from the same
        // slot.
        for (; table[i] != 0; i = (i + 1) & (kPlexMetadataKeySlots - 1))
            repeated = repeated || kPlexMetadataKeys[table[i] - 1] == kPlexMetadataKeys[field];
        if (!repeated)
            table[i] = PlexMetadataKeySlot(field + 1);
    }
    return table;
}();

// The field index of an entry's key; kFieldCount for a key the table lacks.
std::size_t plexMetadataFieldIndexOf(std::string_view name)
{
    // An empty key would make the hash read letters that do not exist.
    if (name.empty())
        return kFieldCount;
    // The probe must use the same start and step as the building of the table. Reaching an empty
    // slot proves the key is unknown, and the loop ends because the table has more slots than
    // fields.
    for (std::size_t i = plexMetadataKeyHash(name) & (kPlexMetadataKeySlots - 1); kPlexMetadataKeyTable[i] != 0;
         i = (i + 1) & (kPlexMetadataKeySlots - 1)) {
        const std::size_t field = kPlexMetadataKeyTable[i] - 1;
        // Different keys can share a slot, so the full text decides.
        if (kPlexMetadataKeys[field] == name)
            return field;
    }
    return kFieldCount;
}

template <JsonTree V, std::size_t... I>
constexpr std::array<MemberReader<V>, kFieldCount> plexMetadataReaders(std::index_sequence<I...>)
{
    return {&readMemberAt<V, I>...};
}

// The reader of each member by its field index.
template <JsonTree V>
constexpr std::array<MemberReader<V>, kFieldCount>
        kPlexMetadataReaders = plexMetadataReaders<V>(std::make_index_sequence<kFieldCount>());

// One pass over the entry's members (an entry has far fewer than the table),
// each read by its field's rule; the first of repeated keys counts.
template <JsonTree V>
PlexMetadataDto readMetadata(const V &map, const ImageOverrides &images)
{
    PlexMetadataDto record;
    // Read from the whole map because it may come from either of two keys; the walk below leaves
    // it alone when it meets "ratingKey".
    record.ratingKey = readMetadataRatingKey(map);
    std::bitset<kFieldCount> seen;
    json_view::forEachMember(map, [&](std::string_view name, const V &value) {
        const std::size_t field = plexMetadataFieldIndexOf(name);
        // Unknown keys are ignored without looking at their value, so an odd value under one
        // cannot fail the read.
        if (field == kFieldCount || seen.test(field))
            return;
        seen.set(field);
        kPlexMetadataReaders<V>[field](record, value, images);
    });
    // Set after the walk because an entry that lacks the member never reaches its reader. Where
    // the member is present, its reader has skipped it in favour of this value.
    if (images.clearLogo)
        record.clearLogo = images.clearLogo;
    if (images.backgroundSquare)
        record.backgroundSquare = images.backgroundSquare;
    return record;
}

// Reads the record; a type error goes to the crash reporter before it is rethrown.
template <JsonTree V>
PlexMetadataDto readReported(const V &map, const ImageOverrides &images)
{
    // Only TypeError is reported; other exceptions pass straight through. The bare throw hands on
    // the same exception object, so callers see its original type and text.
    try {
        return readMetadata(map, images);
    } catch (const TypeError &) {
        appCrashReporter().captureException(std::current_exception());
        throw;
    }
}

// Reads one part. The id and container defaults belong to the enclosing version and apply only
// where the part has no text of its own.
template <JsonTree V>
MediaPart mediaPartFromMap(const V &map, const std::optional<QString> &defaultContainer, const QString &defaultId,
                           const V &version)
{
    MediaPart part;
    part.id = json_view::textOf(member(map, "id")).value_or(defaultId);
    part.streamPath = plex_json::textOfMember(map, "key");
    part.file = plex_json::textOfMember(map, "file");
    part.sizeBytes = plex_json::int64Member(map, "size");
    part.container = plex_json::textOfMember(map, "container");
    if (!part.container)
        part.container = defaultContainer;
    part.durationMs = plex_json::int64Member(map, "duration");
    part.accessible = json_view::flexibleBoolNullable(member(map, "accessible"));
    part.exists = json_view::flexibleBoolNullable(member(map, "exists"));
    // The streams are read with both the version and the part map at hand, not from the `Stream`
    // value alone.
    part.streams = mediaStreamsFromPlexPart(member(map, "Stream"), version, map);
    return part;
}

} // namespace

// The two texts are strict and fail on a value of another kind, while an unreadable number only
// leaves `value` absent.
template <JsonTree V>
PlexRatingDto PlexRatingDto::fromJson(const V &map)
{
    return PlexRatingDto{.image = plex_json::strictTextMember(map, "image"),
                         .type = plex_json::strictTextMember(map, "type"),
                         .value = json_view::flexibleDouble(member(map, "value"))};
}

template <JsonTree V>
PlexRoleDto PlexRoleDto::fromJson(const V &map)
{
    PlexRoleDto role;
    role.id = plex_json::flexibleInt32(member(map, "id"));
    const std::optional<QString> tag = plex_json::strictTextMember(map, "tag");
    // The tag is the one required member: a role without it throws, and through the record list
    // that fails the whole metadata entry.
    if (!tag)
        throw TypeError(QStringLiteral("Plex role is missing its text \"tag\""));
    role.tag = *tag;
    role.role = plex_json::strictTextMember(map, "role");
    role.thumb = plex_json::strictTextMember(map, "thumb");
    // Checked but not kept.
    plex_json::strictTextMember(map, "filter");
    plex_json::strictTextMember(map, "tagKey");
    return role;
}

template <JsonTree V>
PlexMediaVersionDto PlexMediaVersionDto::fromJson(const V &map)
{
    PlexMediaVersionDto version;
    // A missing or unreadable id becomes 0 here, but readMediaParts goes back to the raw text, so
    // the parts' default ids do not inherit this 0.
    version.id = plex_json::flexibleInt32(member(map, "id")).value_or(0);
    version.videoResolution = plex_json::textOfMember(map, "videoResolution");
    version.videoCodec = plex_json::textOfMember(map, "videoCodec");
    version.bitrate = plex_json::int64Member(map, "bitrate");
    version.width = plex_json::flexibleInt32(member(map, "width"));
    version.height = plex_json::flexibleInt32(member(map, "height"));
    version.container = plex_json::textOfMember(map, "container");
    // The partKey and the two flags describe only the first part; without one they keep their
    // defaults of "" and absent.
    plex_json::withFirstMap(member(map, "Part"), [&](const V &first) {
        version.partKey = json_view::textOf(member(first, "key")).value_or(QString());
        version.partAccessible = json_view::flexibleBoolNullable(member(first, "accessible"));
        version.partExists = json_view::flexibleBoolNullable(member(first, "exists"));
    });
    version.parts = readMediaParts(map);
    return version;
}

// With no overrides the entry's own `clearLogo` and `backgroundSquare` are read, and an `Image`
// list is ignored as an unknown key.
template <JsonTree V>
PlexMetadataDto PlexMetadataDto::fromJson(const V &map)
{
    return readReported(map, ImageOverrides{});
}

template <JsonTree V>
PlexMetadataDto PlexMetadataDto::fromJsonWithImages(const V &map)
{
    ImageOverrides images;
    const auto &list = member(map, "Image");
    // A missing or null list is allowed and lifts nothing. This check and the loop run before
    // readReported, so a TypeError from them does not reach the crash reporter.
    if (!json_view::isNull(list) && !json_view::isList(list))
        throw TypeError(QStringLiteral("Plex member \"Image\" must be a list"));
    json_view::forEachElement(list, [&](const V &entry) {
        if (!json_view::isObject(entry))
            return;
        // The URL is checked before the type, so a URL of the wrong kind fails the read even in an
        // entry whose type is not wanted here.
        const std::optional<QString> url = plex_json::strictTextMember(entry, "url");
        if (!url)
            return;
        const std::optional<QString> type = json_view::text(member(entry, "type"));
        // Each match overwrites the one before: of two "clearLogo" entries with URLs "a" and "b",
        // "b" stays.
        if (type == QLatin1String("clearLogo"))
            images.clearLogo = url;
        else if (type == QLatin1String("backgroundSquare"))
            images.backgroundSquare = url;
    });
    return readReported(map, images);
}

PlexMetadataDto PlexMetadataDto::copyWith(const Changes &changes) const &
{
    // The temporary copy is an rvalue, so this calls the overload below rather than itself.
    return PlexMetadataDto(*this).copyWith(changes);
}

// Leaves this record moved from; it should not be read again until it is assigned anew. Only the
// members listed in Changes can differ in the result.
PlexMetadataDto PlexMetadataDto::copyWith(const Changes &changes) &&
{
    PlexMetadataDto copy = std::move(*this);
    changes.clearLogo.applyTo(copy.clearLogo);
    changes.librarySectionID.applyTo(copy.librarySectionID);
    changes.librarySectionTitle.applyTo(copy.librarySectionTitle);
    changes.serverId.applyTo(copy.serverId);
    changes.serverName.applyTo(copy.serverName);
    return copy;
}

template <JsonTree V>
QList<V> plexPartMaps(const V &parts)
{
    QList<V> maps;
    plex_json::forEachMap(parts, [&](const V &map) { maps.append(map); });
    return maps;
}

// With version id "42" the default ids run "42", "42:1", "42:2". The position advances for every
// map, also for a part that has its own id, so a default id depends on the place in the list
// alone.
template <JsonTree V>
QList<MediaPart> mediaPartsFromJson(const V &parts, const std::optional<QString> &defaultContainer,
                                    const QString &versionId, const V &version)
{
    QList<MediaPart> out;
    qsizetype i = 0;
    plex_json::forEachMap(parts, [&](const V &map) {
        const QString defaultId = i == 0 ? versionId : versionId + QLatin1Char(':') + QString::number(i);
        out.append(mediaPartFromMap(map, defaultContainer, defaultId, version));
        ++i;
    });
    return out;
}

// Takes the version's id as text rather than as a number, so an id that is not a number still
// yields default ids for its parts.
template <JsonTree V>
QList<MediaPart> readMediaParts(const V &version)
{
    const QString versionId = json_view::textOf(member(version, "id")).value_or(QString());
    return mediaPartsFromJson(member(version, "Part"), plex_json::textOfMember(version, "container"), versionId,
                              version);
}

// The template bodies live in this source file, so other files can link only against the
// instantiations made here. A new template declared in the header for outside use needs a line in
// this list.
#define ZORVAN_PLEX_METADATA_INSTANTIATE(V)                                                                            \
    template PlexRatingDto PlexRatingDto::fromJson<V>(const V &);                                                      \
    template PlexRoleDto PlexRoleDto::fromJson<V>(const V &);                                                          \
    template PlexMediaVersionDto PlexMediaVersionDto::fromJson<V>(const V &);                                          \
    template PlexMetadataDto PlexMetadataDto::fromJson<V>(const V &);                                                  \
    template PlexMetadataDto PlexMetadataDto::fromJsonWithImages<V>(const V &);                                        \
    template QList<V> plexPartMaps<V>(const V &);                                                                      \
    template QList<MediaPart> mediaPartsFromJson<V>(const V &, const std::optional<QString> &, const QString &,        \
                                                    const V &);                                                        \
    template QList<MediaPart> readMediaParts<V>(const V &);
ZORVAN_PLEX_METADATA_INSTANTIATE(Json)
ZORVAN_PLEX_METADATA_INSTANTIATE(JsonValue)
#undef ZORVAN_PLEX_METADATA_INSTANTIATE

} // namespace zorvan
