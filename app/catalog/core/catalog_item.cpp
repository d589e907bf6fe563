/*
 * Converts catalogue entries and their nested values to and from JSON, and derives identity keys,
 * merged entries, image choices and media items from them. Reading and writing both walk a
 * compile-time tuple of fields: readObject sends each field through readField and readValue,
 * writeObject through writeField and writeValue, and nested types recurse into their own tuples.
 * The fromJson and toJson methods are thin entries into that walk. Malformed input ends in one of
 * three ways, depending on the field: the value reads as absent, the enclosing value is dropped,
 * or an exception leaves the whole read. The id types supply the text keys from which an entry's
 * identity, and the id of the media item built from it, are composed.
 */
#include "app/catalog/core/catalog_item.h"

#include "app/media/items/external_ids.h"
#include "app/media/items/field_table.h"
#include "app/media/items/media_item.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_utils.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace zorvan {

// The stored form of the catalogue values, read and written from one table of
// fields per type (CatalogFields<C> below): each field is declared once with
// its key, its member and how it is written and read.
namespace catalog_json {

// How a field is written and read beside what its type implies. An optional
// member is written when present and read by its type; the rules here are for
// the members that are not optional.
enum class Rule {
    // Written always; read tolerantly, and a missing or invalid value makes
    // the whole value absent (the value types' required keys).
    required,
    // Written always; absent or null reads as empty (the entry's title).
    always,
    // Written only when not empty; absent or null reads as empty.
    nonEmpty,
    // A flag that defaults to false: written only when true, true only when exactly true.
    trueOnly,
    // A flag that defaults to true: written only when false, false only when exactly false.
    falseOnly,
    // A required date-time written in UTC.
    utcRequired,
    // The same as optional: the member's own type decides.
    plain,
};

// One row of a field table. The pointer to member lets the same row serve reading, through
// out.*member, and writing, through value.*member, so the two directions cannot use different
// keys.
template <typename C, typename T>
struct Field
{
    // A view, not a copy: the text has to outlive the table, which holds for the string literals
    // passed to fld.
    std::string_view key;
    T C::*member;
    Rule rule;
};

// Deduces C and T from the member pointer, so a table row names neither. Leaving out the rule
// gives Rule::plain.
template <typename C, typename T>
constexpr Field<C, T> fld(std::string_view key, T C::*member, Rule rule = Rule::plain)
{
    return {key, member, rule};
}

// Tells optional members apart at compile time and exposes the wrapped type, which readField needs
// in order to read the inner value.
template <typename T>
struct IsOpt : std::false_type
{};
template <typename T>
struct IsOpt<std::optional<T>> : std::true_type
{
    using type = T;
};
// Picks out lists of nested values. QStringList has to be tested before this trait wherever both
// are checked, because in Qt 6 it is itself QList<QString> and its elements are not objects.
template <typename T>
struct IsQList : std::false_type
{};
template <typename T>
struct IsQList<QList<T>> : std::true_type
{
    using type = T;
};

// The member of `object` under `key`; nullptr when missing or null.
const Json *catalogMember(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(std::string(key));
    // The pointer refers into the given object, so it is usable only while that object lives
    // unchanged. Treating null like a missing key here is what makes both read the same for every
    // table field.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void wrongType(std::string_view key, const char *expected)
{
    // The key's length is passed explicitly because a string_view does not promise a terminating
    // zero.
    throw TypeError(QStringLiteral("CatalogItem: \"%1\" is not %2")
                            .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected)));
}

// ISO-8601: a date alone, or a date and a time with or without a zone. A value
// given with an offset is kept as the UTC instant (only UTC and local time are
// stored). nullopt when it does not parse.
std::optional<QDateTime> parseCatalogDate(const QString &text)
{
    // The format with milliseconds is tried first, since that is what catalogDateText writes; the
    // plain ISO form and the bare date are fallbacks.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        // A bare date becomes the start of that day in local time, not in UTC.
        if (date.isValid())
            parsed = date.startOfDay();
    }
    if (!parsed.isValid())
        return std::nullopt;
    // For example, "2024-05-01T12:00:00+02:00" is kept as 10:00 UTC. A text without a zone was
    // parsed as local time and stays so.
    if (parsed.timeSpec() != Qt::UTC && parsed.timeSpec() != Qt::LocalTime)
        parsed = parsed.toUTC();
    return parsed;
}

QString catalogDateText(const QDateTime &value)
{
    // Applies the same restriction as parseCatalogDate, so a written value reads back with the
    // same kind of time. UTC text ends in "Z"; local text carries no zone, so its instant depends
    // on the local zone of whoever reads it.
    const QDateTime stored = value.timeSpec() == Qt::UTC || value.timeSpec() == Qt::LocalTime ? value : value.toUTC();
    return stored.toString(Qt::ISODateWithMs);
}

// Declared but not defined: using the generic readObject or writeObject with a type that has no
// field table fails to compile instead of silently reading nothing.
template <typename C>
struct CatalogFields;

// Declared ahead because the calls are mutually recursive: readObject reaches readValue through
// readField, and readValue calls readObject again for nested values. The writing side has the same
// loop.
template <typename C>
std::optional<C> readObject(const Json &object);
template <typename C>
Json writeObject(const C &value);

// Reads one value of type T. `strict`: a value of another type throws
// TypeError (scalars and text lists) instead of reading as absent.
template <typename T>
std::optional<T> readValue(const Json &v, std::string_view key, bool strict)
{
    if constexpr (std::is_same_v<T, QString>) {
        if (v.is_string())
            return QString::fromStdString(v.get<std::string>());
        if (strict)
            wrongType(key, "a text");
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, qint64>) {
        // Integers above the signed 64-bit maximum are refused before get, which would otherwise
        // wrap them to a negative number: 9223372036854775808 does not fit, 9223372036854775807
        // does. A number stored with a fraction part, such as 5.0, is not an integer here either.
        const bool fits = v.is_number_integer()
                && !(v.is_number_unsigned()
                     && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()));
        if (fits)
            return v.get<qint64>();
        if (strict)
            wrongType(key, "an integer");
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, double>) {
        // Integers are accepted too, so a rating stored as 8 reads as 8.0.
        if (v.is_number())
            return v.get<double>();
        if (strict)
            wrongType(key, "a number");
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.is_boolean())
            return v.get<bool>();
        if (strict)
            wrongType(key, "a boolean");
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        if (!v.is_array()) {
            if (strict)
                wrongType(key, "a list");
            return std::nullopt;
        }
        QStringList out;
        out.reserve(qsizetype(v.size()));
        for (const Json &e : v) {
            // Throws whether or not strict is set: a list holding something other than text is
            // never shortened or read as absent.
            if (!e.is_string())
                wrongType(key, "a list of texts");
            out << QString::fromStdString(e.get<std::string>());
        }
        return out;
    } else if constexpr (NamedEnum<T>) {
        // From here down strict is not consulted: a wrong type for an enum, a date, a width map or
        // a nested value reads as absent. An exception can still come from a strict field inside a
        // nested object.
        if (!v.is_string())
            return std::nullopt;
        return enumFromName<T>(QString::fromStdString(v.get<std::string>()));
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        if (!v.is_string())
            return std::nullopt;
        return parseCatalogDate(QString::fromStdString(v.get<std::string>()));
    } else if constexpr (std::is_same_v<T, std::map<int, QString>>) {
        if (!v.is_object())
            return std::nullopt;
        std::map<int, QString> out;
        for (auto it = v.begin(); it != v.end(); ++it) {
            bool ok = false;
            const int width = QString::fromStdString(it.key()).toInt(&ok);
            // Entries whose key is not a whole number or whose value is not text are skipped one
            // by one: {"300": "a", "x": "b"} gives only 300.
            if (ok && it->is_string())
                out[width] = QString::fromStdString(it->template get<std::string>());
        }
        // A map with no usable entry counts as absent, so an empty one does not survive being
        // written and read back.
        if (out.empty())
            return std::nullopt;
        return out;
    } else if constexpr (IsQList<T>::value) {
        using E = typename IsQList<T>::type;
        if (!v.is_array())
            return std::nullopt;
        T out;
        for (const Json &e : v) {
            if (!e.is_object())
                continue;
            // An element lacking a required key is left out and the rest are kept, but a strict
            // field of the wrong type inside an element throws and ends the read of the whole
            // list.
            if (std::optional<E> element = readObject<E>(e))
                out << std::move(*element);
        }
        // As with the width map, a list with no usable element reads as absent. A text list
        // differs: an empty one stays present and empty.
        if (out.isEmpty())
            return std::nullopt;
        return out;
    } else {
        // A nested value: decoded when it is an object, absent otherwise.
        if (!v.is_object())
            return std::nullopt;
        return readObject<T>(v);
    }
}

// The counterpart of readValue, with the same order of type tests. A type added to one needs its
// branch in the other, or it falls through to writeObject and its field table.
template <typename T>
Json writeValue(const T &value)
{
    if constexpr (std::is_same_v<T, QString>) {
        return value.toStdString();
    } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double> || std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        Json out = Json::array();
        for (const QString &s : value)
            out.push_back(s.toStdString());
        return out;
    } else if constexpr (NamedEnum<T>) {
        return std::string(enumNameView(value));
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return catalogDateText(value).toStdString();
    } else if constexpr (std::is_same_v<T, std::map<int, QString>>) {
        Json out = Json::object();
        // JSON object keys are text, so the width is written in decimal; readValue turns it back
        // with toInt.
        for (const auto &[width, url] : value)
            out[std::to_string(width)] = url.toStdString();
        return out;
    } else if constexpr (IsQList<T>::value) {
        Json out = Json::array();
        for (const auto &e : value)
            out.push_back(writeObject(e));
        return out;
    } else {
        return writeObject(value);
    }
}

// Reads the fields of `object` into `out`; false when a required one is
// missing or invalid. The entry's own required fields (source, kind, ids)
// have readers of their own.
template <typename C, typename T>
bool readField(const Json &object, C &out, const Field<C, T> &f)
{
    const Json *v = catalogMember(object, f.key);
    T &member = out.*(f.member);
    if constexpr (IsOpt<T>::value) {
        // Strict reading: a present text, number, flag or text list of the wrong type throws
        // TypeError. A missing or null key clears the member. Either way the field counts as read,
        // so an optional member can never make its object incomplete.
        member = v ? readValue<typename IsOpt<T>::type>(*v, f.key, true) : std::nullopt;
        return true;
    } else if constexpr (std::is_same_v<T, CatalogSourceId>) {
        std::optional<CatalogSourceId> source;
        if (v && v->is_string())
            source = enumFromName<CatalogSourceId>(QString::fromStdString(v->get<std::string>()));
        // The source has no fallback: missing, null, not text and an unknown name all throw, and
        // the exception carries the offending value as text.
        if (!source) {
            const QString shown = v ? json_utils::textForm(*v) : QStringLiteral("null");
            throw ArgumentError(QStringLiteral("Unknown catalog source: ") + shown, QStringLiteral("source"), shown);
        }
        member = *source;
        return true;
    } else if constexpr (std::is_same_v<T, MediaKind>) {
        // A kind that is present but not text throws TypeError. A missing one is handed on as no
        // text, and mediaKindFromString settles which kind that gives.
        member = mediaKindFromString(v ? readValue<QString>(*v, f.key, true) : std::nullopt);
        return true;
    } else if constexpr (std::is_same_v<T, CatalogItemIds>) {
        // Only a present value that is not an object is an error. Without ids the entry still
        // reads, with every id unset.
        if (v && !v->is_object())
            wrongType(f.key, "an object");
        member = v ? CatalogItemIds::fromJson(*v) : CatalogItemIds{};
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        // The flag is never strict. Under trueOnly anything but true gives false; otherwise
        // anything but false gives true, so a stored 0 or "false" reads as true for a falseOnly
        // field.
        const bool exactlyTrue = v && v->is_boolean() && v->get<bool>();
        const bool exactlyFalse = v && v->is_boolean() && !v->get<bool>();
        member = f.rule == Rule::trueOnly ? exactlyTrue : !exactlyFalse;
        return true;
    } else {
        // Missing or null gives the empty value, but a present value of the wrong type still
        // throws, since strict is set.
        if (f.rule == Rule::always || f.rule == Rule::nonEmpty) {
            member = v ? readValue<T>(*v, f.key, true).value_or(T{}) : T{};
            return true;
        }
        // Reached by the required rules, and also by a plain field whose member is not optional.
        // Here a wrong scalar type does not throw but returns false, which makes readObject drop
        // the whole value.
        std::optional<T> value = v ? readValue<T>(*v, f.key, false) : std::nullopt;
        if (!value)
            return false;
        member = std::move(*value);
        return true;
    }
}

template <typename C, typename T>
void writeField(const C &value, Json &out, const Field<C, T> &f)
{
    const T &member = value.*(f.member);
    const std::string key(f.key);
    if constexpr (IsOpt<T>::value) {
        // An absent optional writes no key at all, rather than null.
        if (member)
            out[key] = writeValue(*member);
    } else if constexpr (std::is_same_v<T, bool>) {
        // Only the value that differs from the default is written; readField restores the default
        // from the missing key. The two tests must stay in step, or a flag would flip on a round
        // trip.
        if (f.rule == Rule::trueOnly ? member : !member)
            out[key] = member;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        if (f.rule != Rule::nonEmpty || !member.isEmpty())
            out[key] = writeValue(member);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        // Converting to UTC gives the text a "Z", so the instant does not depend on the reader's
        // local zone.
        out[key] = writeValue(f.rule == Rule::utcRequired ? member.toUTC() : member);
    } else {
        out[key] = writeValue(member);
    }
}

template <typename C>
std::optional<C> readObject(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    // Value-initialised, so that no member is left indeterminate before its field is read.
    C out{};
    bool complete = true;
    // Every field is read (a strict one may throw) before a missing required
    // one makes the value absent.
    std::apply([&](const auto &...fields) { ((complete = readField(object, out, fields) && complete), ...); },
               CatalogFields<C>::fields);
    if (!complete)
        return std::nullopt;
    return out;
}

template <typename C>
Json writeObject(const C &value)
{
    Json out = Json::object();
    std::apply([&](const auto &...fields) { (writeField(value, out, fields), ...); }, CatalogFields<C>::fields);
    return out;
}

// A rating of one service: kept when "source" is text and "value" a number,
// and "votes" an integer or absent; anything else drops the element.
template <>
std::optional<MediaRatingSource> readObject<MediaRatingSource>(const Json &object)
{
    const Json *source = catalogMember(object, "source");
    const Json *value = catalogMember(object, "value");
    const Json *votes = catalogMember(object, "votes");
    if (!source || !source->is_string() || !value || !value->is_number())
        return std::nullopt;
    // A vote count must fit an int: 3000000000 is beyond 2147483647, so the rating is dropped
    // rather than stored with a truncated count.
    if (votes && !(votes->is_number_integer() && std::abs(votes->get<qint64>()) <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return MediaRatingSource{.source = QString::fromStdString(source->get<std::string>()),
                             .value = value->get<double>(),
                             .votes = votes ? std::optional<int>(votes->get<int>()) : std::nullopt};
}

// This type has no field table, so writing is left to its own toJson. Both specialisations have to
// be declared before anything instantiates the generic templates for this type, such as the
// entry's "ratings" list.
template <>
Json writeObject<MediaRatingSource>(const MediaRatingSource &value)
{
    return value.toJson();
}

} // namespace catalog_json

// ---- the field tables -----------------------------------------------------

using catalog_json::fld;
using catalog_json::Rule;

// The keys in this and the following tables are the stored format. Renaming one makes existing
// data read as if the key were missing: an optional value is lost silently, and a required one
// takes its whole object with it.
template <>
struct catalog_json::CatalogFields<CatalogItemIds>
{
    using C = CatalogItemIds;
    static constexpr auto fields =
            std::make_tuple(fld("plex", &C::plex), fld("trakt", &C::trakt), fld("slug", &C::slug), fld("mal", &C::mal),
                            fld("anilist", &C::anilist), fld("simkl", &C::simkl), fld("imdb", &C::imdb),
                            fld("tmdb", &C::tmdb), fld("tvdb", &C::tvdb));
};

template <>
struct catalog_json::CatalogFields<ExternalSeasonRef>
{
    using C = ExternalSeasonRef;
    static constexpr auto fields = std::make_tuple(fld("tvdb", &C::tvdb), fld("tmdb", &C::tmdb));
};

template <>
struct catalog_json::CatalogFields<CatalogRank>
{
    using C = CatalogRank;
    // A missing "allTime" means true, so a rank limited to a year or season has to store false
    // explicitly, which falseOnly does.
    static constexpr auto fields = std::make_tuple(
            fld("rank", &C::rank, Rule::required), fld("scope", &C::scope, Rule::required),
            fld("allTime", &C::allTime, Rule::falseOnly), fld("year", &C::year), fld("season", &C::season));
};

template <>
struct catalog_json::CatalogFields<CatalogAudience>
{
    using C = CatalogAudience;
    static constexpr auto fields = std::make_tuple(
            fld("watchingNow", &C::watchingNow), fld("listed", &C::listed), fld("viewers", &C::viewers),
            fld("viewersPeriod", &C::viewersPeriod), fld("planning", &C::planning), fld("watching", &C::watching),
            fld("completed", &C::completed), fld("onHold", &C::onHold), fld("dropped", &C::dropped),
            fld("trendingActivity", &C::trendingActivity), fld("favorited", &C::favorited),
            fld("dropRate", &C::dropRate), fld("comments", &C::comments));
};

template <>
struct catalog_json::CatalogFields<CatalogBroadcast>
{
    using C = CatalogBroadcast;
    static constexpr auto fields =
            std::make_tuple(fld("weekday", &C::weekday), fld("time", &C::time), fld("timezone", &C::timezone));
};

template <>
struct catalog_json::CatalogFields<CatalogNextEpisode>
{
    using C = CatalogNextEpisode;
    // If "airsAt" is missing or does not parse, the whole next episode is absent, since a required
    // field failed.
    static constexpr auto fields =
            std::make_tuple(fld("episode", &C::episode), fld("airsAt", &C::airsAt, Rule::utcRequired));
};

template <>
struct catalog_json::CatalogFields<CatalogServerState>
{
    using C = CatalogServerState;
    static constexpr auto fields =
            std::make_tuple(fld("availability", &C::availability), fld("availability4k", &C::availability4k),
                            fld("request", &C::request), fld("request4k", &C::request4k),
                            fld("availableSeasons", &C::availableSeasons), fld("totalSeasons", &C::totalSeasons));
};

template <>
struct catalog_json::CatalogFields<CatalogSeasonInfo>
{
    using C = CatalogSeasonInfo;
    static constexpr auto fields = std::make_tuple(fld("name", &C::name, Rule::required), fld("year", &C::year));
};

template <>
struct catalog_json::CatalogFields<CatalogCredit>
{
    using C = CatalogCredit;
    // Both keys are needed: in a list of credits, {"name": "A"} without a role is dropped while
    // its neighbours stay.
    static constexpr auto fields =
            std::make_tuple(fld("name", &C::name, Rule::required), fld("role", &C::role, Rule::required));
};

template <>
struct catalog_json::CatalogFields<CatalogCastMember>
{
    using C = CatalogCastMember;
    static constexpr auto fields = std::make_tuple(fld("name", &C::name, Rule::required),
                                                   fld("secondary", &C::secondary), fld("imageUrl", &C::imageUrl));
};

template <>
struct catalog_json::CatalogFields<CatalogTag>
{
    using C = CatalogTag;
    static constexpr auto fields = std::make_tuple(fld("name", &C::name, Rule::required), fld("rank", &C::rank),
                                                   fld("isSpoiler", &C::isSpoiler, Rule::trueOnly));
};

template <>
struct catalog_json::CatalogFields<CatalogLink>
{
    using C = CatalogLink;
    // "isStreaming" appears only when true, so an ordinary link is stored as just its label and
    // address.
    static constexpr auto fields =
            std::make_tuple(fld("label", &C::label, Rule::required), fld("url", &C::url, Rule::required),
                            fld("isStreaming", &C::isStreaming, Rule::trueOnly));
};

template <>
struct catalog_json::CatalogFields<CatalogRecommender>
{
    using C = CatalogRecommender;
    static constexpr auto fields =
            std::make_tuple(fld("username", &C::username, Rule::required), fld("reason", &C::reason, Rule::required),
                            fld("name", &C::name), fld("note", &C::note));
};

// The entry's fields, in the order they are written.
template <>
struct catalog_json::CatalogFields<CatalogItem>
{
    using C = CatalogItem;
    // Every field here either reads successfully or throws; none reports itself as missing.
    // CatalogItem::fromJson dereferences the result on the strength of that, so a row that can
    // return false from readField, such as a required text, would break it.
    static constexpr auto fields = std::make_tuple(
            fld("source", &C::source, Rule::required), fld("kind", &C::kind, Rule::required),
            fld("title", &C::title, Rule::always), fld("altTitles", &C::altTitles, Rule::nonEmpty),
            fld("season", &C::season), fld("year", &C::year), fld("overview", &C::overview),
            fld("runtimeMinutes", &C::runtimeMinutes), fld("rating", &C::rating), fld("votes", &C::votes),
            fld("genres", &C::genres), fld("certification", &C::certification), fld("trailerUrl", &C::trailerUrl),
            fld("airStatus", &C::airStatus), fld("episodeCount", &C::episodeCount), fld("network", &C::network),
            fld("ids", &C::ids, Rule::required), fld("posterUrl", &C::posterUrl), fld("backdropUrl", &C::backdropUrl),
            fld("posterVariants", &C::posterVariants), fld("backdropVariants", &C::backdropVariants),
            fld("logoUrl", &C::logoUrl), fld("bannerUrl", &C::bannerUrl), fld("accentColor", &C::accentColor),
            fld("ratings", &C::ratings), fld("ranks", &C::ranks), fld("audience", &C::audience),
            fld("broadcast", &C::broadcast), fld("nextEpisode", &C::nextEpisode), fld("serverState", &C::serverState),
            fld("releaseDate", &C::releaseDate), fld("physicalReleaseDate", &C::physicalReleaseDate),
            fld("endDate", &C::endDate), fld("addedAt", &C::addedAt), fld("userRating", &C::userRating),
            fld("originalTitle", &C::originalTitle), fld("tagline", &C::tagline),
            fld("broadcastSeason", &C::broadcastSeason), fld("format", &C::format),
            fld("sourceMaterial", &C::sourceMaterial), fld("studios", &C::studios), fld("countries", &C::countries),
            fld("languages", &C::languages), fld("credits", &C::credits), fld("tags", &C::tags),
            fld("links", &C::links), fld("unairedEpisodeCount", &C::unairedEpisodeCount),
            fld("recommenders", &C::recommenders), fld("contentAdvisory", &C::contentAdvisory),
            fld("budget", &C::budget), fld("revenue", &C::revenue), fld("isAdult", &C::isAdult),
            fld("recommendationCount", &C::recommendationCount),
            fld("recommendationPercent", &C::recommendationPercent), fld("background", &C::background),
            fld("cast", &C::cast));
    // Stops the build when a row is added or removed without changing the count.
    // CatalogItem::enrichedWith lists the same members by hand and has to be extended along with
    // this table.
    static_assert(std::tuple_size_v<decltype(fields)> == 56);
};

// ---- value types ----------------------------------------------------------

namespace {

// A value type whose every key is optional reads as a value from any object
// (and as the empty value from anything else).
template <typename C>
C readOptionalKeys(const Json &object)
{
    // With only optional fields, readObject returns nothing solely for a non-object, and that
    // becomes the empty value. A field of the wrong scalar type still throws TypeError.
    return catalog_json::readObject<C>(object).value_or(C{});
}

// Picks the narrowest variant at least as wide as asked, then the default address, then the widest
// variant. With variants 300 and 600, a width of 400 gives 600; a width of 700 gives the default
// address, or 600 when there is none.
std::optional<QString> chooseCatalogVariant(const std::optional<std::map<int, QString>> &variants,
                                            const std::optional<QString> &defaultUrl, int width)
{
    if (!variants || variants->empty())
        return defaultUrl;
    const auto it = variants->lower_bound(width);
    if (it != variants->end())
        return it->second;
    if (defaultUrl)
        return defaultUrl;
    // Map keys are sorted, so the last entry is the widest; the check for an empty map above
    // guarantees that there is one.
    return variants->rbegin()->second;
}

// Returns a reference to one of its arguments, so a result must be copied before any temporary
// argument ends. The callers pass members and copy at once.
template <typename T>
const std::optional<T> &catalogFirstPresent(const std::optional<T> &preferred, const std::optional<T> &fallback)
{
    return preferred ? preferred : fallback;
}

// Prefixing the name keeps equal numbers of different services apart: "tmdb:42" and "tvdb:42" are
// different keys.
QString catalogIdKey(const char *name, const QString &value)
{
    return QLatin1String(name) + QLatin1Char(':') + value;
}

// The "<name>:<value>" key of each set id, by name, in the canonical order.
struct CatalogIdKeys
{
    std::optional<QString> imdb, tmdb, tvdb, mal, anilist, simkl, plex, trakt, slug;

    explicit CatalogIdKeys(const CatalogItemIds &ids)
    {
        const auto text = [](const char *name, const std::optional<QString> &v) {
            return v ? std::optional<QString>(catalogIdKey(name, *v)) : std::nullopt;
        };
        const auto number = [](const char *name, const std::optional<qint64> &v) {
            return v ? std::optional<QString>(catalogIdKey(name, QString::number(*v))) : std::nullopt;
        };
        imdb = text("imdb", ids.imdb);
        tmdb = number("tmdb", ids.tmdb);
        tvdb = number("tvdb", ids.tvdb);
        mal = number("mal", ids.mal);
        anilist = number("anilist", ids.anilist);
        simkl = number("simkl", ids.simkl);
        plex = text("plex", ids.plex);
        trakt = number("trakt", ids.trakt);
        slug = text("slug", ids.slug);
    }

    // The pointers refer to members of this object, so the list must not outlive it. The order is
    // part of the key scheme: changing it changes which id canonicalKey picks, and with it the
    // identity of entries that have several ids.
    QList<const std::optional<QString> *> canonicalOrder() const
    {
        return {&imdb, &tmdb, &tvdb, &mal, &anilist, &simkl, &plex, &trakt, &slug};
    }
};

// Returns a copy, so the result stays valid after the CatalogIdKeys object behind the pointers is
// gone. Gives nothing when no listed id is set.
std::optional<QString> firstCatalogKey(const QList<const std::optional<QString> *> &keys)
{
    for (const std::optional<QString> *key : keys) {
        if (*key)
            return *key;
    }
    return std::nullopt;
}

// Gives "<kind>/<name>:<value>". Without a key the second part is the word null, so entries of one
// kind that have no ids get the same text.
QString catalogKindKey(MediaKind kind, const std::optional<QString> &key)
{
    return enumName(kind) + QLatin1Char('/') + key.value_or(QStringLiteral("null"));
}

// Text that is not entirely a decimal number, or is too large for 64 bits, gives no id instead of
// zero: "42" becomes 42, "tt42" nothing.
std::optional<qint64> catalogExternalNumber(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

bool ExternalSeasonRef::isSequel() const
{
    // One service naming season 2 or later is enough. A missing number counts as 0, so it never
    // makes a sequel by itself.
    return tvdb.value_or(0) >= 2 || tmdb.value_or(0) >= 2;
}

std::optional<int> ExternalSeasonRef::agreedSeasonNumber() const
{
    // Stricter than isSequel: both services must give the same number. With 2 and 2 the result is
    // 2; with 2 and 1 there is none, although isSequel is true.
    if (!tvdb || !tmdb || *tvdb != *tmdb)
        return std::nullopt;
    return int(*tvdb);
}

ExternalSeasonRef ExternalSeasonRef::fromJson(const Json &o)
{
    return readOptionalKeys<ExternalSeasonRef>(o);
}

Json ExternalSeasonRef::toJson() const
{
    return catalog_json::writeObject(*this);
}

// Gives nothing when a required key is missing or invalid, unlike the types read through
// readOptionalKeys, which fall back to an empty value.
std::optional<CatalogRank> CatalogRank::fromJson(const Json &o)
{
    return catalog_json::readObject<CatalogRank>(o);
}

Json CatalogRank::toJson() const
{
    return catalog_json::writeObject(*this);
}

// Values of other win wherever it has them, and this object fills the gaps.
// CatalogItemIds::mergedWith has the opposite precedence.
CatalogAudience CatalogAudience::mergedWith(const CatalogAudience &other) const
{
    CatalogAudience out;
    out.watchingNow = catalogFirstPresent(other.watchingNow, watchingNow);
    out.listed = catalogFirstPresent(other.listed, listed);
    // The count and its period move together, even when the winning side has no period: mixing
    // them would label one side's viewers with the other side's period.
    if (other.viewers) {
        out.viewers = other.viewers;
        out.viewersPeriod = other.viewersPeriod;
    } else {
        out.viewers = viewers;
        out.viewersPeriod = viewersPeriod;
    }
    out.planning = catalogFirstPresent(other.planning, planning);
    out.watching = catalogFirstPresent(other.watching, watching);
    out.completed = catalogFirstPresent(other.completed, completed);
    out.onHold = catalogFirstPresent(other.onHold, onHold);
    out.dropped = catalogFirstPresent(other.dropped, dropped);
    out.trendingActivity = catalogFirstPresent(other.trendingActivity, trendingActivity);
    out.favorited = catalogFirstPresent(other.favorited, favorited);
    out.dropRate = catalogFirstPresent(other.dropRate, dropRate);
    out.comments = catalogFirstPresent(other.comments, comments);
    return out;
}

CatalogAudience CatalogAudience::fromJson(const Json &o)
{
    return readOptionalKeys<CatalogAudience>(o);
}

Json CatalogAudience::toJson() const
{
    return catalog_json::writeObject(*this);
}

CatalogBroadcast CatalogBroadcast::fromJson(const Json &o)
{
    return readOptionalKeys<CatalogBroadcast>(o);
}

Json CatalogBroadcast::toJson() const
{
    return catalog_json::writeObject(*this);
}

std::chrono::milliseconds CatalogNextEpisode::timeUntil(const QDateTime &now) const
{
    // A time already past gives zero, so callers never see a negative duration.
    const qint64 left = now.msecsTo(airsAt);
    return std::chrono::milliseconds(left > 0 ? left : 0);
}

std::optional<CatalogNextEpisode> CatalogNextEpisode::fromJson(const Json &o)
{
    return catalog_json::readObject<CatalogNextEpisode>(o);
}

Json CatalogNextEpisode::toJson() const
{
    return catalog_json::writeObject(*this);
}

CatalogServerState CatalogServerState::fromJson(const Json &o)
{
    return readOptionalKeys<CatalogServerState>(o);
}

Json CatalogServerState::toJson() const
{
    return catalog_json::writeObject(*this);
}

std::optional<CatalogSeasonName> CatalogSeasonInfo::parseName(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Lower case first, so the match does not depend on how the text is capitalised. The stored
    // "name" key does not pass through here and is matched as written.
    return enumFromName<CatalogSeasonName>(text->toLower());
}

std::optional<CatalogSeasonInfo> CatalogSeasonInfo::fromJson(const Json &o)
{
    return catalog_json::readObject<CatalogSeasonInfo>(o);
}

Json CatalogSeasonInfo::toJson() const
{
    return catalog_json::writeObject(*this);
}

std::optional<CatalogCredit> CatalogCredit::fromJson(const Json &o)
{
    return catalog_json::readObject<CatalogCredit>(o);
}

Json CatalogCredit::toJson() const
{
    return catalog_json::writeObject(*this);
}

std::optional<CatalogCastMember> CatalogCastMember::fromJson(const Json &o)
{
    return catalog_json::readObject<CatalogCastMember>(o);
}

Json CatalogCastMember::toJson() const
{
    return catalog_json::writeObject(*this);
}

std::optional<CatalogTag> CatalogTag::fromJson(const Json &o)
{
    return catalog_json::readObject<CatalogTag>(o);
}

Json CatalogTag::toJson() const
{
    return catalog_json::writeObject(*this);
}

std::optional<CatalogLink> CatalogLink::fromJson(const Json &o)
{
    return catalog_json::readObject<CatalogLink>(o);
}

Json CatalogLink::toJson() const
{
    return catalog_json::writeObject(*this);
}

std::optional<CatalogRecommender> CatalogRecommender::fromJson(const Json &o)
{
    return catalog_json::readObject<CatalogRecommender>(o);
}

Json CatalogRecommender::toJson() const
{
    return catalog_json::writeObject(*this);
}

// ---- ids --------------------------------------------------------------------

std::optional<QString> CatalogItemIds::canonicalKey() const
{
    // The temporary CatalogIdKeys lives until the end of this full expression, so the pointers are
    // still valid while firstCatalogKey reads them.
    return firstCatalogKey(CatalogIdKeys(*this).canonicalOrder());
}

// Tries another set of ids first, leaving imdb, tmdb and tvdb to the fallback. An entry with imdb
// "tt1" and mal 5 has the canonical key "imdb:tt1" but the entry key "mal:5".
std::optional<QString> CatalogItemIds::entryKey() const
{
    const CatalogIdKeys keys(*this);
    if (std::optional<QString> key =
                firstCatalogKey({&keys.mal, &keys.anilist, &keys.simkl, &keys.trakt, &keys.plex, &keys.slug}))
        return key;
    return firstCatalogKey(keys.canonicalOrder());
}

// Follows the canonical order, so when any id is set the first element equals canonicalKey; with
// no ids the list is empty.
QStringList CatalogItemIds::allKeys() const
{
    QStringList out;
    const CatalogIdKeys keys(*this);
    for (const std::optional<QString> *key : keys.canonicalOrder()) {
        if (*key)
            out << **key;
    }
    return out;
}

// Ids already set here are kept, and other only fills the missing ones, so a merge never replaces
// a known id.
CatalogItemIds CatalogItemIds::mergedWith(const CatalogItemIds &other) const
{
    return {.plex = catalogFirstPresent(plex, other.plex),
            .trakt = catalogFirstPresent(trakt, other.trakt),
            .slug = catalogFirstPresent(slug, other.slug),
            .mal = catalogFirstPresent(mal, other.mal),
            .anilist = catalogFirstPresent(anilist, other.anilist),
            .simkl = catalogFirstPresent(simkl, other.simkl),
            .imdb = catalogFirstPresent(imdb, other.imdb),
            .tmdb = catalogFirstPresent(tmdb, other.tmdb),
            .tvdb = catalogFirstPresent(tvdb, other.tvdb)};
}

ExternalIds CatalogItemIds::toExternalIds() const
{
    // Only imdb, tmdb and tvdb have a place here, with the numbers written as decimal text; the
    // other ids are not carried over.
    ExternalIds out;
    out.imdb = imdb;
    if (tmdb)
        out.tmdb = QString::number(*tmdb);
    if (tvdb)
        out.tvdb = QString::number(*tvdb);
    return out;
}

CatalogItemIds CatalogItemIds::fromExternal(const ExternalIds &ids)
{
    // The ids not named here stay unset. A tmdb or tvdb text that is not a number is dropped
    // without an error.
    return {.imdb = ids.imdb, .tmdb = catalogExternalNumber(ids.tmdb), .tvdb = catalogExternalNumber(ids.tvdb)};
}

CatalogItemIds CatalogItemIds::fromJson(const Json &o)
{
    return readOptionalKeys<CatalogItemIds>(o);
}

Json CatalogItemIds::toJson() const
{
    return catalog_json::writeObject(*this);
}

// ---- the entry ----------------------------------------------------------------

QString CatalogItem::identityKey() const
{
    return catalogKindKey(kind, ids.canonicalKey());
}

// Differs from identityKey only for entries that carry ids from both groups, since entryKey then
// prefers the other one.
QString CatalogItem::entryIdentityKey() const
{
    return catalogKindKey(kind, ids.entryKey());
}

// Combines this list entry with its detail d and leaves both unchanged. Descriptive members come
// from the detail when it has them; members tied to the list, such as rank, date added and
// recommenders, are kept from this entry when set.
CatalogItem CatalogItem::enrichedWith(const CatalogItem &d) const
{
    // The detail's value, or this entry's when the detail has none.
    const auto det = [](const auto &mine, const auto &theirs) { return theirs ? theirs : mine; };
    // This entry's value (how it stood in its list), or the detail's.
    const auto own = [](const auto &mine, const auto &theirs) { return mine ? mine : theirs; };

    // Starting from a copy is what keeps source and kind, which are not assigned below. A new
    // member not added below would likewise keep this entry's value and ignore the detail's.
    CatalogItem out = *this;
    out.title = d.title.isEmpty() ? title : d.title;
    out.altTitles = altTitles.isEmpty() ? d.altTitles : altTitles;
    // Merged id by id with this entry first, so the detail can add ids but not replace any. An
    // added id can still change identityKey: an entry with only tmdb gains imdb, which comes
    // earlier in the canonical order.
    out.ids = ids.mergedWith(d.ids);
    // Inside the audience the detail's numbers win field by field, because mergedWith prefers its
    // argument.
    if (audience)
        out.audience = audience->mergedWith(d.audience.value_or(CatalogAudience{}));
    else
        out.audience = d.audience;

    out.ranks = own(ranks, d.ranks);
    out.addedAt = own(addedAt, d.addedAt);
    out.userRating = own(userRating, d.userRating);
    out.recommendationCount = own(recommendationCount, d.recommendationCount);
    out.recommendationPercent = own(recommendationPercent, d.recommendationPercent);
    out.recommenders = own(recommenders, d.recommenders);

    // Presence decides, not the value: a zero or a false in the detail still replaces this entry's
    // value, as with isAdult below. An absent one never clears anything.
    out.season = det(season, d.season);
    out.year = det(year, d.year);
    out.overview = det(overview, d.overview);
    out.runtimeMinutes = det(runtimeMinutes, d.runtimeMinutes);
    out.rating = det(rating, d.rating);
    out.votes = det(votes, d.votes);
    out.genres = det(genres, d.genres);
    out.certification = det(certification, d.certification);
    out.trailerUrl = det(trailerUrl, d.trailerUrl);
    out.airStatus = det(airStatus, d.airStatus);
    out.episodeCount = det(episodeCount, d.episodeCount);
    out.network = det(network, d.network);
    out.posterUrl = det(posterUrl, d.posterUrl);
    out.backdropUrl = det(backdropUrl, d.backdropUrl);
    out.posterVariants = det(posterVariants, d.posterVariants);
    out.backdropVariants = det(backdropVariants, d.backdropVariants);
    out.logoUrl = det(logoUrl, d.logoUrl);
    out.bannerUrl = det(bannerUrl, d.bannerUrl);
    out.accentColor = det(accentColor, d.accentColor);
    out.ratings = det(ratings, d.ratings);
    out.broadcast = det(broadcast, d.broadcast);
    out.nextEpisode = det(nextEpisode, d.nextEpisode);
    out.serverState = det(serverState, d.serverState);
    out.releaseDate = det(releaseDate, d.releaseDate);
    out.physicalReleaseDate = det(physicalReleaseDate, d.physicalReleaseDate);
    out.endDate = det(endDate, d.endDate);
    out.originalTitle = det(originalTitle, d.originalTitle);
    out.tagline = det(tagline, d.tagline);
    out.broadcastSeason = det(broadcastSeason, d.broadcastSeason);
    out.format = det(format, d.format);
    out.sourceMaterial = det(sourceMaterial, d.sourceMaterial);
    out.studios = det(studios, d.studios);
    out.countries = det(countries, d.countries);
    out.languages = det(languages, d.languages);
    out.credits = det(credits, d.credits);
    out.tags = det(tags, d.tags);
    out.links = det(links, d.links);
    out.unairedEpisodeCount = det(unairedEpisodeCount, d.unairedEpisodeCount);
    out.contentAdvisory = det(contentAdvisory, d.contentAdvisory);
    out.budget = det(budget, d.budget);
    out.revenue = det(revenue, d.revenue);
    out.isAdult = det(isAdult, d.isAdult);
    out.background = det(background, d.background);
    out.cast = det(cast, d.cast);
    return out;
}

std::optional<QString> CatalogItem::posterFor(int width) const
{
    return chooseCatalogVariant(posterVariants, posterUrl, width);
}

std::optional<QString> CatalogItem::backdropFor(int width) const
{
    return chooseCatalogVariant(backdropVariants, backdropUrl, width);
}

std::optional<CatalogItem> CatalogItem::fromMediaItem(const MediaItem &item)
{
    if (!item.isCatalogItem())
        return std::nullopt;
    // The isCatalogItem check has to come first, because raw is dereferenced here without a test
    // of its own and at throws when the key is missing.
    const Json &entry = (*item.raw())->at("quilbyCatalog");
    if (!entry.is_object())
        return std::nullopt;
    // A stored entry that is an object but has an unknown source or a wrongly typed field still
    // throws; only the cases above give nothing.
    return fromJson(entry);
}

// The item's plain fields cover just part of the entry, so the complete entry is embedded as JSON
// in raw, where fromMediaItem finds it again under the same key.
MediaItem CatalogItem::toMediaItem() const
{
    Json raw = Json::object();
    raw["quilbyCatalog"] = toJson();
    MediaItem::Changes fields;
    fields.title = title;
    fields.summary = overview;
    if (year)
        fields.year = int(*year);
    fields.contentRating = certification;
    if (runtimeMinutes)
        fields.durationMs = *runtimeMinutes * 60000;
    // Minutes to milliseconds: 90 minutes become 5400000.
    fields.rating = rating;
    fields.ratings = ratings;
    fields.genres = genres;
    fields.thumbPath = posterUrl;
    fields.artPath = backdropUrl;
    fields.raw = SharedJson(std::move(raw));
    // The id has the form "catalog:<source>:<kind>/<name>:<value>". It rests on the canonical key,
    // so it changes if the entry gains an id that ranks earlier.
    const QString id = QStringLiteral("catalog:") + enumName(source) + QLatin1Char(':') + identityKey();
    return MediaItem::create(MediaBackend::plex, id, kind, fields);
}

CatalogItem CatalogItem::fromJson(const Json &o)
{
    // Checked here because readObject would return nothing for a non-object, and the dereference
    // below needs a value.
    if (!o.is_object())
        throw TypeError(QStringLiteral("CatalogItem: expected an object"));
    // The entry has no key whose absence drops it: source throws instead.
    return *catalog_json::readObject<CatalogItem>(o);
}

Json CatalogItem::toJson() const
{
    return catalog_json::writeObject(*this);
}

} // namespace zorvan
