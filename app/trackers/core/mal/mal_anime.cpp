/*
 * Turns decoded MyAnimeList answers into plain records and derives display values such as title,
 * year and runtime from them. The fromJson functions nest: a page or detail answer hands each
 * "node" object to MalAnime::fromJson, which in turn builds pictures, titles, season and
 * broadcast. The helpers at the top set the two reading styles: the malStrict ones throw TypeError
 * on a wrong JSON type, while malIntOf and malNonEmptyText give none. Nothing here catches, so one
 * badly typed text inside a nested record abandons the answer around it. The derived getters work
 * only on the stored members and can be called in any order.
 */
#include "app/trackers/core/mal/mal_anime.h"

#include "app/utils/answer_bounds.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_view.h"
#include "app/utils/text/optional_text.h"

#include <cmath>
#include <limits>

namespace zorvan {

namespace {

QString malMemberName(std::string_view name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Marked noreturn because callers go straight on to use the value after the check; returning from
// here would let them dereference an empty optional.
[[noreturn]] void malWrongType(std::string_view name, const char *expected)
{
    throw TypeError(
            QStringLiteral("MyAnimeList member \"%1\" is not %2").arg(malMemberName(name), QLatin1String(expected)));
}

// Missing and null give none, but an empty text is kept as an empty text. Callers that need
// content must test for it themselves, as displayTitle and primaryStudio do.
std::optional<QString> malStrictText(const JsonValue &object, std::string_view name)
{
    const JsonValue value = object.member(name);
    if (value.isNull())
        return std::nullopt;
    std::optional<QString> text = value.text();
    if (!text)
        malWrongType(name, "a text");
    return text;
}

// The member when it is an object; none when missing or null; TypeError otherwise.
std::optional<JsonValue> malStrictObject(const JsonValue &object, std::string_view name)
{
    JsonValue value = object.member(name);
    if (value.isNull())
        return std::nullopt;
    if (!value.isObject())
        malWrongType(name, "an object");
    return value;
}

// An empty list comes back as a list, not as none, so the decoded records can tell "sent but
// empty" from "not sent".
std::optional<JsonValue> malStrictList(const JsonValue &object, std::string_view name)
{
    JsonValue value = object.member(name);
    if (value.isNull())
        return std::nullopt;
    if (!value.isList())
        malWrongType(name, "a list");
    return value;
}

// The value is read as 64 bits and checked before narrowing, so 2147483648 gives none instead of
// wrapping to a negative int.
std::optional<int> malIntOf(const JsonValue &value)
{
    const std::optional<qint64> n = json_view::flexibleInt(value);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

// The lenient counterpart of malStrictText: a number, an object or an empty text all give none and
// nothing is thrown. The text is not trimmed, so one made of blanks still counts as content.
std::optional<QString> malNonEmptyText(const JsonValue &value)
{
    std::optional<QString> text = value.text();
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// A list of named objects ("genres", "studios"): each element must be an object.
template <typename Named>
std::optional<QList<Named>> malNamedList(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> list = malStrictList(object, name);
    if (!list)
        return std::nullopt;
    QList<Named> named;
    list->forEachElement([&](const JsonValue &element) {
        if (!element.isObject())
            malWrongType(name, "a list of objects");
        // An object without a "name" still adds an entry, with its name unset, so positions match
        // the answer. genreNames and primaryStudio deal with such entries later.
        named.append(Named{malStrictText(element, "name")});
    });
    return named;
}

// Only the presence of a non-empty "next" text matters; its content is not looked at. A missing or
// oddly typed "paging" reads as the last page, so malformed paging ends a listing instead of
// failing it.
bool malHasNextPage(const JsonValue &json)
{
    const JsonValue paging = json.member("paging");
    return paging.isObject() && malNonEmptyText(paging.member("next")).has_value();
}

} // namespace

QString malRankingTypeName(MalRankingType type)
{
    switch (type) {
    case MalRankingType::airing:
        return QStringLiteral("airing");
    case MalRankingType::bypopularity:
        return QStringLiteral("bypopularity");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so compilers
    // can warn when a new ranking type is added without a name.
    return QString();
}

// A large address that is blank after trimming counts as absent, so the medium one still gets its
// turn.
std::optional<QString> MalPicture::primary() const
{
    if (std::optional<QString> url = trimmedOrNone(large))
        return url;
    return trimmedOrNone(medium);
}

MalPicture MalPicture::fromJson(const JsonValue &json)
{
    return MalPicture{malStrictText(json, "medium"), malStrictText(json, "large")};
}

MalAlternativeTitles MalAlternativeTitles::fromJson(const JsonValue &json)
{
    MalAlternativeTitles titles;
    titles.en = malStrictText(json, "en");
    titles.ja = malStrictText(json, "ja");
    if (const std::optional<JsonValue> synonyms = malStrictList(json, "synonyms")) {
        QStringList texts;
        synonyms->forEachElement([&](const JsonValue &element) {
            std::optional<QString> text = element.text();
            // One element that is not a text rejects the whole list, and with it the record; no
            // partial list of synonyms is stored.
            if (!text)
                malWrongType("synonyms", "a list of texts");
            texts.append(std::move(*text));
        });
        titles.synonyms = std::move(texts);
    }
    return titles;
}

MalStartSeason MalStartSeason::fromJson(const JsonValue &json)
{
    return MalStartSeason{malIntOf(json.member("year")), malStrictText(json, "season")};
}

MalBroadcast MalBroadcast::fromJson(const JsonValue &json)
{
    return MalBroadcast{malStrictText(json, "day_of_the_week"), malStrictText(json, "start_time")};
}

// The enclosing record for most of the strict reading: a wrongly typed text, list or nested object
// throws and no partly filled MalAnime is returned. The id stays 64 bits wide, while the other
// whole numbers go through malIntOf and become none when they do not fit an int.
MalAnime MalAnime::fromJson(const JsonValue &json)
{
    MalAnime anime;
    anime.id = json_view::flexibleInt(json.member("id"));
    anime.title = malStrictText(json, "title");
    if (const std::optional<JsonValue> picture = malStrictObject(json, "main_picture"))
        anime.mainPicture = MalPicture::fromJson(*picture);
    if (const std::optional<JsonValue> titles = malStrictObject(json, "alternative_titles"))
        anime.alternativeTitles = MalAlternativeTitles::fromJson(*titles);
    anime.startDate = malStrictText(json, "start_date");
    anime.synopsis = malStrictText(json, "synopsis");
    // Unlike the whole numbers, a score that is present but not a number is an error. The null
    // test comes first because an unscored anime must decode to none, not throw.
    if (const JsonValue mean = json.member("mean"); !mean.isNull()) {
        anime.mean = mean.number();
        if (!anime.mean)
            malWrongType("mean", "a number");
    }
    anime.genres = malNamedList<MalGenre>(json, "genres");
    anime.mediaType = malStrictText(json, "media_type");
    anime.rating = malStrictText(json, "rating");
    anime.numEpisodes = malIntOf(json.member("num_episodes"));
    anime.averageEpisodeDuration = malIntOf(json.member("average_episode_duration"));
    if (const std::optional<JsonValue> season = malStrictObject(json, "start_season"))
        anime.startSeason = MalStartSeason::fromJson(*season);
    anime.status = malStrictText(json, "status");
    anime.studios = malNamedList<MalStudio>(json, "studios");
    anime.numScoringUsers = malIntOf(json.member("num_scoring_users"));
    if (const std::optional<JsonValue> broadcast = malStrictObject(json, "broadcast"))
        anime.broadcast = MalBroadcast::fromJson(*broadcast);
    anime.popularity = malIntOf(json.member("popularity"));
    anime.numListUsers = malIntOf(json.member("num_list_users"));
    anime.rank = malIntOf(json.member("rank"));
    anime.nsfw = malStrictText(json, "nsfw");
    anime.source = malStrictText(json, "source");
    anime.endDate = malStrictText(json, "end_date");
    return anime;
}

QString MalAnime::displayTitle() const
{
    if (alternativeTitles && alternativeTitles->en && !alternativeTitles->en->isEmpty())
        return *alternativeTitles->en;
    return title.value_or(QString());
}

std::optional<int> MalAnime::year() const
{
    if (startSeason && startSeason->year)
        return startSeason->year;
    // The length test lets partial dates through: "2023-04" and "2023" both give 2023, while
    // anything under four characters gives none instead of a misleading short number.
    if (!startDate || startDate->size() < 4)
        return std::nullopt;
    bool ok = false;
    const int parsed = startDate->left(4).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return parsed;
}

std::optional<int> MalAnime::runtimeMinutes() const
{
    if (!averageEpisodeDuration || *averageEpisodeDuration <= 0)
        return std::nullopt;
    // Division is done in double so that lround can round: 1410 seconds is 23.5 and gives 24,
    // where integer division would give 23.
    return int(std::lround(double(*averageEpisodeDuration) / 60.0));
}

// Genres without a name are dropped. When none is left the result is none, so a caller holding a
// list can rely on at least one entry.
std::optional<QStringList> MalAnime::genreNames() const
{
    if (!genres)
        return std::nullopt;
    QStringList names;
    for (const MalGenre &genre : *genres) {
        if (genre.name)
            names.append(*genre.name);
    }
    if (names.isEmpty())
        return std::nullopt;
    return names;
}

std::optional<QString> MalAnime::primaryStudio() const
{
    if (!studios || studios->isEmpty())
        return std::nullopt;
    const std::optional<QString> &name = studios->front().name;
    if (!name || name->isEmpty())
        return std::nullopt;
    return name;
}

// The comparison is exact and case-sensitive: "pg_13" gives "PG-13", but "PG_13" or an unknown
// code gives none instead of showing the raw code.
std::optional<QString> MalAnime::certification() const
{
    if (!rating)
        return std::nullopt;
    const std::pair<const char *, const char *> codes[] = {
            {"g", "G"}, {"pg", "PG"}, {"pg_13", "PG-13"}, {"r", "R"}, {"r+", "R+"}, {"rx", "Rx"},
    };
    for (const auto &[code, label] : codes) {
        if (*rating == QLatin1String(code))
            return QString::fromLatin1(label);
    }
    return std::nullopt;
}

MalStatistics MalStatistics::fromJson(const JsonValue &json)
{
    MalStatistics statistics;
    statistics.listUsers = json_view::flexibleInt(json.member("num_list_users"));
    const JsonValue status = json.member("status");
    // Without a "status" object the total number of list users is still worth keeping, so the
    // record is returned with the five per-status counts unset.
    if (!status.isObject())
        return statistics;
    statistics.watching = json_view::flexibleInt(status.member("watching"));
    statistics.completed = json_view::flexibleInt(status.member("completed"));
    statistics.onHold = json_view::flexibleInt(status.member("on_hold"));
    statistics.dropped = json_view::flexibleInt(status.member("dropped"));
    statistics.planToWatch = json_view::flexibleInt(status.member("plan_to_watch"));
    return statistics;
}

MalAnimeDetail MalAnimeDetail::fromJson(const JsonValue &json)
{
    MalAnimeDetail detail;
    detail.anime = MalAnime::fromJson(json);
    if (const JsonValue recommendations = json.member("recommendations"); recommendations.isList()) {
        int looked = 0;
        recommendations.forEachElement([&](const JsonValue &element) {
            // Counts entries looked at, not entries kept: elements without a usable "node" use up
            // the limit too. With 25 entries of which the first 5 lack a node, entries 6 to 20 are
            // kept, 15 in all. The walk itself goes on, with later elements ignored.
            if (looked++ >= kMaxExtras)
                return;
            const JsonValue node = element.member("node");
            if (!node.isObject())
                return;
            detail.recommendations.append(
                    MalAnimeRecommendation{MalAnime::fromJson(node), malIntOf(element.member("num_recommendations"))});
        });
    }
    if (const JsonValue related = json.member("related_anime"); related.isList()) {
        // A separate counter, so a long recommendation list does not take away from the relations.
        int looked = 0;
        related.forEachElement([&](const JsonValue &element) {
            if (looked++ >= kMaxExtras)
                return;
            const JsonValue node = element.member("node");
            if (!node.isObject())
                return;
            detail.relations.append(
                    MalAnimeRelation{MalAnime::fromJson(node), malNonEmptyText(element.member("relation_type"))});
        });
    }
    if (const JsonValue statistics = json.member("statistics"); statistics.isObject())
        detail.statistics = MalStatistics::fromJson(statistics);
    detail.background = trimmedOrNone(json.member("background").text());
    return detail;
}

// Reads everything leniently, so an odd entry cannot fail the character page. Without a "node"
// object the character keeps its role and has an empty name.
MalCharacter MalCharacter::fromJson(const JsonValue &entry)
{
    MalCharacter character;
    character.role = malNonEmptyText(entry.member("role"));
    const JsonValue node = entry.member("node");
    if (!node.isObject())
        return character;
    QStringList parts;
    // Empty parts are left out before joining, so a character with only a first name gets no
    // trailing space.
    for (const std::string_view part : {std::string_view("first_name"), std::string_view("last_name")}) {
        if (std::optional<QString> text = malNonEmptyText(node.member(part)))
            parts.append(*text);
    }
    character.name = parts.join(QLatin1Char(' '));
    const JsonValue picture = node.member("main_picture");
    if (picture.isObject())
        character.imageUrl = malNonEmptyText(picture.member("medium"));
    return character;
}

template <>
MalPage<MalAnime> MalPage<MalAnime>::fromJson(const std::optional<JsonValue> &json)
{
    MalPage page;
    if (!json || !json->isObject())
        return page;
    json->member("data").forEachElement([&](const JsonValue &entry) {
        const JsonValue node = entry.member("node");
        // The size test is repeated for each entry because the callback cannot end the walk; once
        // the page is full the remaining entries are ignored.
        if (page.items.size() >= answer_bounds::kMaxPageEntries || !entry.isObject() || !node.isObject())
            return;
        // Decoding comes before either append, and each item is followed by exactly one rank, even
        // an unset one. This keeps items and ranks the same length, so index i in one belongs to
        // index i in the other.
        page.items.append(MalAnime::fromJson(node));
        std::optional<int> rank;
        if (const JsonValue ranking = entry.member("ranking"); ranking.isObject())
            rank = malIntOf(ranking.member("rank"));
        // A position below 1 is no ranking position, so 0 becomes none; the anime itself stays on
        // the page. This is the entry's place in the requested list, separate from the node's own
        // "rank".
        if (rank && *rank < 1)
            rank.reset();
        page.ranks.append(rank);
    });
    page.hasNext = malHasNextPage(*json);
    return page;
}

template <>
MalPage<MalCharacter> MalPage<MalCharacter>::fromJsonEntries(const std::optional<JsonValue> &json)
{
    MalPage page;
    if (!json || !json->isObject())
        return page;
    json->member("data").forEachElement([&](const JsonValue &entry) {
        // Unlike the anime page, an entry without a "node" is kept, as MalCharacter::fromJson can
        // still read its role. The ranks list is left empty here.
        if (entry.isObject() && page.items.size() < answer_bounds::kMaxPageEntries)
            page.items.append(MalCharacter::fromJson(entry));
    });
    page.hasNext = malHasNextPage(*json);
    return page;
}

} // namespace zorvan
