/*
 * Turns JSON objects of live TV into typed values, and a favourite back into JSON. The readers are
 * templates over the JSON tree, defined here and instantiated at the end for the two trees in use.
 * A TypeError from a text member of the wrong kind passes out of the reader to its caller; only
 * the DVR reader catches it, and only around a single channel mapping. A programme is read from
 * two objects at once, its own and one airing, and the presence of an override decides which of
 * them wins.
 */
#include "app/live_tv/core/live_tv_readers.h"

#include "app/i18n/translations.h"
#include "app/media/media_log.h"
#include "app/models/plex/plex_json_rules.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

using json_view::member;
using plex_json::strictTextMember;
using plex_json::textOfMember;

// The order of the keys is a preference. Reading stops at the first text found, so a member of the
// wrong kind fails the read when it stands before that text and goes unnoticed when it stands
// after it.
template <JsonTree V>
std::optional<QString> firstText(const V &map, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys)
        if (std::optional<QString> value = strictTextMember(map, key))
            return value;
    return std::nullopt;
}

// The first element of a list member when it is a non-empty list; none when
// the member is absent, null or empty. A member that is not a list, or a first
// element that is not an object, fails the read.
template <JsonTree V>
std::optional<V> firstObjectOf(const V &map, std::string_view key)
{
    const auto &value = member(map, key);
    if (json_view::isNull(value))
        return std::nullopt;
    if (!json_view::isList(value))
        throw TypeError(QStringLiteral("Live TV member \"%1\" must be a list").arg(plex_json::keyName(key)));
    std::optional<V> first;
    // Elements after the first are passed over without a check, so a list of one object followed
    // by a number still reads.
    bool seen = false;
    json_view::forEachElement(value, [&](const V &element) {
        if (seen)
            return;
        seen = true;
        if (!json_view::isObject(element))
            throw TypeError(QStringLiteral("Live TV member \"%1\" holds an entry that is not a map")
                                    .arg(plex_json::keyName(key)));
        first = element;
    });
    return first;
}

} // namespace

template <JsonTree V>
LiveTvChannel liveTvChannelFromJson(const V &map)
{
    LiveTvChannel channel;
    // The key and the identifier share three of their source members. An object with only "id" set
    // to "5" gets "5" for both; one with "key" set to "a" as well gets the key "a" and the
    // identifier "5", and programme matching accepts either.
    channel.key = firstText(map, {"key", "ratingKey", "identifier", "id", "channelIdentifier"}).value_or(QString());
    channel.identifier = firstText(map, {"identifier", "id", "channelIdentifier"});
    channel.callSign = strictTextMember(map, "callSign");
    channel.title = firstText(map, {"title", "callSign"});
    channel.thumb = strictTextMember(map, "thumb");
    channel.art = strictTextMember(map, "art");
    channel.number = firstText(map, {"number", "channelNumber"});
    // The two vcn members are read in any value's text form, so a JSON number 7 here becomes "7",
    // while a JSON number under "number" or "channelNumber" fails the read.
    if (!channel.number)
        channel.number = textOfMember(map, "channelVcn");
    if (!channel.number)
        channel.number = textOfMember(map, "vcn");
    channel.hd = json_view::flexibleBool(member(map, "hd"));
    channel.lineup = strictTextMember(map, "lineup");
    channel.slug = strictTextMember(map, "slug");
    channel.drm = json_view::flexibleBool(member(map, "drm")); // read from JSON it is always said
    return channel;
}

template <JsonTree V>
LiveTvProgram liveTvProgramFromJson(const V &entry, const V *mediaOverride, const i18n::Translations &texts)
{
    // With an override the entry's own "Media" is not looked at, so a malformed one cannot fail
    // the read. "Channel" is read in both cases, and a malformed one fails both.
    const std::optional<V> airing = mediaOverride ? std::optional<V>(*mediaOverride) : firstObjectOf(entry, "Media");
    const std::optional<V> channel = firstObjectOf(entry, "Channel");
    const bool overridden = mediaOverride != nullptr;

    // Both sides are read before one is chosen, so an own member of the wrong kind fails the read
    // even where the override would win. The airing's side is read in any value's text form.
    const auto pickText = [&](std::string_view key) -> std::optional<QString> {
        const std::optional<QString> own = strictTextMember(entry, key);
        const std::optional<QString> aired = airing ? textOfMember(*airing, key) : std::nullopt;
        return overridden ? (aired ? aired : own) : (own ? own : aired);
    };
    // The same choice for numbers. With beginsAt 100 in the entry and 200 in the airing, the
    // result is 100 without an override and 200 with one; if only one side has a number, that
    // number is taken either way.
    const auto pickInt = [&](std::string_view key) -> std::optional<qint64> {
        const std::optional<qint64> own = plex_json::int64Member(entry, key);
        const std::optional<qint64> aired = airing ? plex_json::int64Member(*airing, key) : std::nullopt;
        return overridden ? (aired ? aired : own) : (own ? own : aired);
    };

    LiveTvProgram program;
    program.key = strictTextMember(entry, "key");
    program.ratingKey = strictTextMember(entry, "ratingKey");
    program.guid = strictTextMember(entry, "guid");
    program.title = strictTextMember(entry, "title").value_or(texts.liveTv()->unknownProgram());
    program.summary = strictTextMember(entry, "summary");
    program.type = strictTextMember(entry, "type");
    program.year = plex_json::intMember(entry, "year");
    program.beginsAt = pickInt("beginsAt");
    program.endsAt = pickInt("endsAt");
    program.grandparentTitle = strictTextMember(entry, "grandparentTitle");
    program.parentTitle = strictTextMember(entry, "parentTitle");
    program.index = plex_json::intMember(entry, "index");
    program.parentIndex = plex_json::intMember(entry, "parentIndex");
    program.thumb = firstText(entry, {"thumb", "grandparentThumb"});
    program.art = strictTextMember(entry, "art");
    program.channelIdentifier = pickText("channelIdentifier");
    // Last resort for the identifier, in any value's text form, so a numeric id 12 becomes "12". A
    // programme left without an identifier matches no channel in the guide.
    if (!program.channelIdentifier && channel)
        program.channelIdentifier = textOfMember(*channel, "id");
    program.channelCallSign = pickText("channelCallSign");
    // Both flags come from the entry alone; an override does not change them.
    program.isLive = json_view::flexibleBool(member(entry, "live"));
    program.isPremiere = json_view::flexibleBool(member(entry, "premiere"));
    return program;
}

template <JsonTree V>
FavoriteChannel favoriteChannelFromJson(const V &map)
{
    // A missing source or id becomes an empty text and does not fail the read, so callers must
    // expect favourites with empty parts.
    return FavoriteChannel{
            .source = strictTextMember(map, "source").value_or(QString()),
            .id = firstText(map, {"id", "key"}).value_or(QString()),
            .title = strictTextMember(map, "title"),
            .thumb = strictTextMember(map, "thumb"),
            .vcn = strictTextMember(map, "vcn"),
    };
}

// The id is written under "id" even when it was read from "key", so a favourite that is read and
// written back ends up in the one form.
Json favoriteChannelToJson(const FavoriteChannel &channel)
{
    Json json = Json::object();
    json["source"] = channel.source.toStdString();
    json["id"] = channel.id.toStdString();
    if (channel.title)
        json["title"] = channel.title->toStdString();
    if (channel.thumb)
        json["thumb"] = channel.thumb->toStdString();
    if (channel.vcn)
        json["vcn"] = channel.vcn->toStdString();
    return json;
}

template <JsonTree V>
std::optional<CaptureBuffer> captureBufferFromTranscodeSession(const V &session)
{
    const std::optional<double> timeStamp = plex_json::realMember(session, "timeStamp");
    const std::optional<double> minOffset = plex_json::realMember(session, "minOffsetAvailable");
    const std::optional<double> maxOffset = plex_json::realMember(session, "maxOffsetAvailable");
    // One missing value drops the whole window, so callers never get a partly filled buffer.
    if (!timeStamp || !minOffset || !maxOffset)
        return std::nullopt;
    return CaptureBuffer{.startedAt = *timeStamp, .minOffsetAvailable = *minOffset, .maxOffsetAvailable = *maxOffset};
}

template <JsonTree V>
ChannelMapping channelMappingFromJson(const V &map)
{
    // The results of these two reads are dropped on purpose: they run for their TypeError. A wrong
    // kind of value in either fails this mapping, and without the calls such a mapping would be
    // accepted.
    strictTextMember(map, "deviceIdentifier");
    strictTextMember(map, "lineupIdentifier");
    return ChannelMapping{.channelKey = strictTextMember(map, "channelKey"),
                          .enabled = json_view::flexibleBool(member(map, "enabled"))};
}

// A wrong kind in the DVR's own texts fails the whole DVR, while the same in a mapping costs only
// that mapping. Of three mappings whose second holds a number as "channelKey", the first and the
// third are kept, in their order.
template <JsonTree V>
LiveTvDvr liveTvDvrFromJson(const V &map)
{
    // Read for their kind only: a text member holding something else fails the
    // DVR. Its numbers, settings and devices are read leniently and never fail it.
    for (const std::string_view key :
         {"uuid", "make", "model", "modelNumber", "firmware", "country", "language", "protocol", "sources", "uri"})
        strictTextMember(map, key);
    LiveTvDvr dvr;
    dvr.key = strictTextMember(map, "key").value_or(QString());
    dvr.lineup = strictTextMember(map, "lineup");
    dvr.lineupTitle = strictTextMember(map, "lineupTitle");
    dvr.lineupURL = strictTextMember(map, "lineupURL");
    // A mapping that does not read is skipped; the DVR keeps the others.
    plex_json::forEachMap(member(map, "ChannelMapping"), [&](const V &mapping) {
        // The try stands inside the callback so that a failure ends one mapping and not the walk.
        // Only TypeError is caught; another exception still leaves the reader.
        try {
            dvr.channelMappings.append(channelMappingFromJson(mapping));
        } catch (const TypeError &) {
            appLogger(lcMedia()).debug(QStringLiteral("Skipping a DVR channel mapping that does not read"),
                                       errorText(std::current_exception()));
        }
    });
    return dvr;
}

// The template bodies are visible only in this source, so other sources link against the
// instantiations listed here. A new reader declared in the header needs its own entry, or its
// callers fail to link.
#define ZORVAN_LIVE_TV_READERS(V)                                                                                      \
    template LiveTvChannel liveTvChannelFromJson<V>(const V &);                                                        \
    template LiveTvProgram liveTvProgramFromJson<V>(const V &, const V *, const i18n::Translations &);                 \
    template FavoriteChannel favoriteChannelFromJson<V>(const V &);                                                    \
    template std::optional<CaptureBuffer> captureBufferFromTranscodeSession<V>(const V &);                             \
    template ChannelMapping channelMappingFromJson<V>(const V &);                                                      \
    template LiveTvDvr liveTvDvrFromJson<V>(const V &);
// One use for each tree type; a further tree would need a line of its own.
ZORVAN_LIVE_TV_READERS(Json)
ZORVAN_LIVE_TV_READERS(JsonValue)
#undef ZORVAN_LIVE_TV_READERS

} // namespace zorvan
