/*
 * Maps rating source keys to badges and display names, and decides whether a tracker's entry
 * concerns a given item. The badge and name lookups are independent and cover different keys:
 * "simkl" has a name but no badge. For matching, trackerNestedIds() extracts an entry's ids, which
 * trackerIdsMatch() can take as its first argument, and the jsonInteger() overloads bring both
 * sides to a common integer form.
 */
#include "app/media/items/rating_sources.h"

#include "app/i18n/translations.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zorvan {

namespace {

// A value that is not a number has no text: rounding it would print a
// made-up figure.
QString percentOf(double value)
{
    // The product is tested, not the value, because it is what gets rounded: 1e308 is finite, but
    // ten times it is infinite.
    if (!std::isfinite(value * 10))
        return {};
    return QString::number(std::lround(value * 10)) + u'%';
}

QString oneDecimal(double value)
{
    return std::isfinite(value) ? QString::number(value, 'f', 1) : QString();
}

// A number truncated, or a text read as a decimal integer; none otherwise.
std::optional<qint64> jsonInteger(const JsonValue &value)
{
    // Integers are tried before reals, since a double cannot hold every 64-bit integer exactly and
    // large ids could change.
    if (const std::optional<qint64> integer = value.integer())
        return integer;
    if (const std::optional<double> real = value.real()) {
        const double truncated = std::trunc(*real);
        // Converting a double outside the range of qint64 is undefined, so the limits lie just
        // inside it, at about 9.22e18. Within them, 603.9 becomes 603.
        if (!std::isfinite(truncated) || truncated < -9.2e18 || truncated > 9.2e18)
            return std::nullopt;
        return qint64(truncated);
    }
    if (const std::optional<QString> text = value.text()) {
        bool ok = false;
        // The whole trimmed text has to be an integer: " 603 " gives 603, but "603.0" gives none,
        // although the number 603.0 is accepted above.
        const qint64 parsed = text->trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// Applies the same rules to the other JSON type. trackerIdsMatch() compares the results of both
// overloads, so a change to one belongs in the other too.
std::optional<qint64> jsonInteger(const Json &value)
{
    // Unsigned numbers come first because is_number_integer() is also true for them, and a value
    // above the qint64 maximum would not survive the signed read below.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        if (!std::isfinite(truncated) || truncated < -9.2e18 || truncated > 9.2e18)
            return std::nullopt;
        return qint64(truncated);
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 parsed = fromStd(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// An entry's value as text: a text as it is, anything else as its JSON.
QString textOf(const JsonValue &value)
{
    if (const std::optional<QString> text = value.text())
        return *text;
    return QString::fromUtf8(value.toJson());
}

} // namespace

std::optional<RatingInfo> ratingInfoForSource(const QString &source, double value)
{
    // The unrounded value decides: 5.96 is displayed as "60%" but still gets the icon for a value
    // below 6.
    const bool fresh = value >= 6;
    if (source == u"imdb")
        return RatingInfo{QStringLiteral("assets/rating_icons/imdb.svg"), oneDecimal(value), 1.9839216092191976};
    if (source == u"tmdb")
        return RatingInfo{QStringLiteral("assets/rating_icons/tmdb.svg"), percentOf(value), 1.3871064467766117};
    if (source == u"rottenTomatoes" || source == u"rottenTomatoesCritic")
        return fresh
                ? RatingInfo{QStringLiteral("assets/rating_icons/rt_fresh.svg"), percentOf(value), 0.9823008849557522}
                : RatingInfo{QStringLiteral("assets/rating_icons/rt_rotten.svg"), percentOf(value), 1.0357142857142858};
    if (source == u"rottenTomatoesAudience")
        return fresh
                ? RatingInfo{QStringLiteral("assets/rating_icons/rt_upright.svg"), percentOf(value), 0.7589285714285714}
                : RatingInfo{QStringLiteral("assets/rating_icons/rt_spilled.svg"), percentOf(value),
                             1.3218390804597702};
    return std::nullopt;
}

std::optional<QString> ratingSourceLabel(const i18n::Translations &texts, const QString &source)
{
    const auto *names = texts.common()->ratingSource();
    // These four names come from the translations; the service names in the table below are the
    // same in every language.
    if (source == u"critic")
        return names->critic();
    if (source == u"audience")
        return names->audience();
    if (source == u"rottenTomatoesCritic")
        return names->rottenTomatoesCritic();
    if (source == u"rottenTomatoesAudience")
        return names->rottenTomatoesAudience();
    static const std::pair<const char16_t *, const char16_t *> fixed[] = {
            {u"imdb", u"IMDb"},   {u"tmdb", u"TMDB"},       {u"rottenTomatoes", u"Rotten Tomatoes"},
            {u"simkl", u"Simkl"}, {u"mal", u"MyAnimeList"}, {u"anilist", u"AniList"},
            {u"trakt", u"Trakt"},
    };
    for (const auto &[key, name] : fixed) {
        if (source == QStringView(key))
            return QString::fromUtf16(name);
    }
    return std::nullopt;
}

bool trackerIdsMatch(const std::optional<JsonValue> &entryIds, const Json &wantedIds)
{
    // Absent entry ids are an ordinary case, namely what trackerNestedIds() returns for an entry
    // without a usable "ids" object.
    if (!entryIds || !wantedIds.is_object())
        return false;
    // One agreeing key is enough. A key that differs does not rule the entry out; the loop just
    // moves on to the next one.
    for (const auto &[key, wanted] : wantedIds.items()) {
        if (wanted.is_null())
            continue;
        if (!entryIds->has(key))
            continue;
        const JsonValue entry = entryIds->member(key);
        if (entry.isNull())
            continue;
        // Text is compared first, exactly and with its case, which covers ids that are not
        // numbers, such as "tt0000001".
        if (wanted.is_string() && textOf(entry) == fromStd(wanted.get<std::string>()))
            return true;
        // Also reached when two texts differ, so "0603" and "603" still match as the integer 603.
        const std::optional<qint64> wantedNumber = jsonInteger(wanted);
        const std::optional<qint64> entryNumber = jsonInteger(entry);
        // Both have to hold a number: two optionals without a value would compare equal, and
        // unrelated texts would then match.
        if (wantedNumber && entryNumber && *wantedNumber == *entryNumber)
            return true;
    }
    return false;
}

std::optional<JsonValue> trackerNestedIds(const JsonValue &entry)
{
    if (!entry.isObject())
        return std::nullopt;
    JsonValue ids = entry.member("ids");
    if (!ids.isObject())
        return std::nullopt;
    return ids;
}

} // namespace zorvan
