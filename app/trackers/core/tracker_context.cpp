/*
 * Builds the context of a movie or an episode and carries it to JSON and back. The two factories
 * fill the fields that suit their kind, toJson leaves out what is unset, and fromJson checks each
 * member before reading it. A failed check throws, so the caller never receives a half-filled
 * context. A member added to the struct has to be added to both JSON directions, or it is lost on
 * the way through storage.
 */
#include "app/trackers/core/tracker_context.h"

#include "app/utils/errors.h"

#include <cmath>
#include <limits>

namespace zorvan {

namespace {

// Being noreturn, it lets callers use a pointer right after the check and lets optionalInt end
// without a return.
[[noreturn]] void mistyped(const char *member, const char *expected)
{
    throw TypeError(
            QStringLiteral("TrackerContext: \"%1\" must be %2").arg(QLatin1String(member), QLatin1String(expected)));
}

// Any JSON number, truncated toward zero; missing and null read as none. A
// number an int cannot hold is refused like a value of the wrong type.
std::optional<int> optionalInt(const Json &object, const char *key)
{
    const Json *value = findMember(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    // The integer test also holds for unsigned numbers, so these are split off and compared as
    // unsigned. Read as signed, a value above the int64 range could turn negative and miss the
    // upper limit. 3000000000 is refused in either branch.
    if (value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            const auto n = value->get<std::uint64_t>();
            if (n > std::uint64_t(std::numeric_limits<int>::max()))
                mistyped(key, "a number within the range of an int");
            return int(n);
        }
        const auto n = value->get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            mistyped(key, "a number within the range of an int");
        return int(n);
    }
    if (value->is_number_float()) {
        // Truncation comes before the range test, so 2147483647.9 becomes 2147483647 and is
        // accepted, and -0.5 becomes 0.
        const double d = std::trunc(value->get<double>());
        // Converting a double outside the int range, an infinity or a NaN to int is undefined
        // behaviour, so the test must come before the cast.
        if (!std::isfinite(d) || d < double(std::numeric_limits<int>::min())
            || d > double(std::numeric_limits<int>::max()))
            mistyped(key, "a number within the range of an int");
        return int(d);
    }
    mistyped(key, "a number");
}

} // namespace

TrackerContext TrackerContext::movie(std::optional<AnimeIds> anime, ExternalIds external,
                                     std::optional<QString> libraryGlobalKey, QString ratingKey)
{
    // Season, episode number and anime progress stay unset, so toJson writes none of them for a
    // movie.
    TrackerContext ctx;
    ctx.external = std::move(external);
    ctx.anime = std::move(anime);
    ctx.isMovie = true;
    ctx.ratingKey = std::move(ratingKey);
    ctx.libraryGlobalKey = std::move(libraryGlobalKey);
    return ctx;
}

TrackerContext TrackerContext::episode(std::optional<AnimeIds> anime, int episodeNumber, ExternalIds external,
                                       std::optional<QString> libraryGlobalKey, QString ratingKey, int season,
                                       std::optional<int> animeProgress)
{
    // Season and episode number are always set here, even when 0; only the anime progress can stay
    // absent.
    TrackerContext ctx;
    ctx.external = std::move(external);
    ctx.anime = std::move(anime);
    ctx.isMovie = false;
    ctx.season = season;
    ctx.episodeNumber = episodeNumber;
    ctx.animeProgress = animeProgress;
    ctx.ratingKey = std::move(ratingKey);
    ctx.libraryGlobalKey = std::move(libraryGlobalKey);
    return ctx;
}

Json TrackerContext::toJson() const
{
    Json json = Json::object();
    json["external"] = external.toJson();
    // Unset members are left out rather than written as null. For "libraryGlobalKey" this matters,
    // since fromJson takes a present member only as a string.
    if (anime)
        json["anime"] = anime->toJson();
    json["isMovie"] = isMovie;
    json["ratingKey"] = toStd(ratingKey);
    if (libraryGlobalKey)
        json["libraryGlobalKey"] = toStd(*libraryGlobalKey);
    if (season)
        json["season"] = *season;
    if (episodeNumber)
        json["episodeNumber"] = *episodeNumber;
    if (animeProgress)
        json["animeProgress"] = *animeProgress;
    return json;
}

TrackerContext TrackerContext::fromJson(const Json &json)
{
    if (!json.is_object())
        throw TypeError(QStringLiteral("TrackerContext: not a JSON object"));
    TrackerContext ctx;

    const Json *external = findMember(json, "external");
    // The pointer is tested first, as a missing member has nothing to ask for its type.
    if (!external || !external->is_object())
        mistyped("external", "an object");
    ctx.external = ExternalIds::fromJson(*external);

    // The one lenient member: an "anime" of another type is dropped and the context is still read.
    // An object is handed to AnimeIds::fromJson, which applies its own rules.
    if (const Json *anime = findMember(json, "anime"); anime && anime->is_object())
        ctx.anime = AnimeIds::fromJson(*anime);

    const Json *isMovie = findMember(json, "isMovie");
    if (!isMovie || !isMovie->is_boolean())
        mistyped("isMovie", "a boolean");
    ctx.isMovie = isMovie->get<bool>();

    const Json *ratingKey = findMember(json, "ratingKey");
    if (!ratingKey || !ratingKey->is_string())
        mistyped("ratingKey", "a string");
    ctx.ratingKey = fromStd(ratingKey->get<std::string>());

    if (const Json *library = findMember(json, "libraryGlobalKey")) {
        if (!library->is_string())
            mistyped("libraryGlobalKey", "a string");
        ctx.libraryGlobalKey = fromStd(library->get<std::string>());
    }

    // A missing number stays unset, so contexts written by the movie factory read back without
    // these three.
    ctx.season = optionalInt(json, "season");
    ctx.episodeNumber = optionalInt(json, "episodeNumber");
    ctx.animeProgress = optionalInt(json, "animeProgress");
    return ctx;
}

} // namespace zorvan
