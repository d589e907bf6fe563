/*
 * Converts the JSON of one AniList media entry into an AnilistMedia and derives display values
 * from it. fromJson reads the members through the helpers above it, which mostly drop unusable
 * values: a bad number becomes none and a bad list entry is skipped. Plain text members are
 * stricter, and a value of the wrong type there throws TypeError and ends the whole conversion.
 * The accessors at the end work on the stored fields and treat blank texts as absent, so raw
 * values can stay in the object as received.
 */
#include "app/trackers/core/anilist/anilist_media.h"

#include "app/utils/errors.h"
#include "app/utils/json/json_view.h"
#include "app/utils/text/optional_text.h"

#include <QRegularExpression>
#include <QUrl>

#include <limits>

namespace zorvan {

namespace {

// A text member: the text, none for a missing member or null, TypeError for
// any other value.
std::optional<QString> anilistTextMember(const JsonValue &object, std::string_view name)
{
    const JsonValue value = object.member(name);
    if (value.isNull())
        return std::nullopt;
    if (std::optional<QString> text = value.text())
        return text;
    throw TypeError(QStringLiteral("AniList media member \"%1\" is not a text")
                            .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
}

// The range is checked before narrowing, so 3000000000 gives none instead of a wrapped number.
std::optional<int> anilistIntOf(const JsonValue &value)
{
    const std::optional<qint64> n = json_view::flexibleInt(value);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

std::optional<int> anilistIntMember(const JsonValue &object, std::string_view name)
{
    return anilistIntOf(object.member(name));
}

// A trimmed text that is not empty; none for anything else (never fails).
std::optional<QString> anilistTrimmedText(const JsonValue &value)
{
    std::optional<QString> text = value.text();
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Yields a plain bool, so flags read through it, such as isAdult, do not tell an explicit false
// from an absent value.
bool anilistIsTrue(const JsonValue &value)
{
    return value.boolean() == true;
}

// Blank and non-text entries are skipped, and a list with nothing left becomes none, so a caller
// never gets an empty list. ["Action", " "] gives ["Action"]. Duplicates are kept, unlike in
// anilistStudioNames.
std::optional<QStringList> anilistTextList(const JsonValue &value)
{
    if (!value.isList())
        return std::nullopt;
    QStringList texts;
    value.forEachElement([&](const JsonValue &element) {
        if (std::optional<QString> text = anilistTrimmedText(element))
            texts.append(std::move(*text));
    });
    if (texts.isEmpty())
        return std::nullopt;
    return texts;
}

std::optional<QStringList> anilistStudioNames(const JsonValue &studios)
{
    const JsonValue nodes = studios.member("nodes");
    if (!nodes.isList())
        return std::nullopt;
    QStringList names;
    nodes.forEachElement([&](const JsonValue &node) {
        // Names are compared after trimming and with case, and the first occurrence keeps its
        // place: "A", " A ", "a" gives "A", "a". The order matters, because network() returns the
        // first usable name.
        if (std::optional<QString> name = anilistTrimmedText(node.member("name")); name && !names.contains(*name))
            names.append(std::move(*name));
    });
    if (names.isEmpty())
        return std::nullopt;
    return names;
}

// The airing time is the one required part: without a positive airingAt the whole episode is
// dropped, while the episode number and the remaining time may each be none.
std::optional<AnilistAiringEpisode> anilistAiringEpisode(const JsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const std::optional<qint64> airingAt = json_view::flexibleInt(value.member("airingAt"));
    if (!airingAt || *airingAt <= 0)
        return std::nullopt;
    AnilistAiringEpisode airing;
    airing.airingAt = *airingAt;
    airing.episode = anilistIntMember(value, "episode");
    airing.timeUntilAiring = json_view::flexibleInt(value.member("timeUntilAiring"));
    return airing;
}

std::optional<QList<AnilistRanking>> anilistRankingsOf(const JsonValue &value)
{
    if (!value.isList())
        return std::nullopt;
    QList<AnilistRanking> rankings;
    value.forEachElement([&](const JsonValue &element) {
        // A return inside the callback skips this element only; the walk goes on with the next
        // one.
        if (!element.isObject())
            return;
        const std::optional<int> rank = anilistIntMember(element, "rank");
        // Ranks count from 1, so a missing, zero or negative rank makes the entry meaningless and
        // it is dropped. The other fields are optional.
        if (!rank || *rank < 1)
            return;
        AnilistRanking ranking;
        ranking.rank = *rank;
        ranking.allTime = anilistIsTrue(element.member("allTime"));
        ranking.context = element.member("context").text();
        ranking.format = element.member("format").text();
        ranking.season = element.member("season").text();
        ranking.type = element.member("type").text();
        ranking.year = anilistIntMember(element, "year");
        rankings.append(std::move(ranking));
    });
    if (rankings.isEmpty())
        return std::nullopt;
    return rankings;
}

std::optional<QList<AnilistTag>> anilistTagsOf(const JsonValue &value)
{
    if (!value.isList())
        return std::nullopt;
    QList<AnilistTag> tags;
    value.forEachElement([&](const JsonValue &element) {
        // The callback has no way to stop the walk, so once the cap is reached the remaining
        // elements are passed over here. The cap counts kept tags, so entries without a name do
        // not use up room.
        if (tags.size() >= AnilistMedia::kMaxTags || !element.isObject())
            return;
        std::optional<QString> name = anilistTrimmedText(element.member("name"));
        if (!name)
            return;
        AnilistTag tag;
        tag.name = std::move(*name);
        tag.rank = anilistIntMember(element, "rank");
        tag.isMediaSpoiler = anilistIsTrue(element.member("isMediaSpoiler"));
        tags.append(std::move(tag));
    });
    if (tags.isEmpty())
        return std::nullopt;
    return tags;
}

// An http or https address; none for any other scheme or a text that is no URI.
std::optional<QString> anilistWebAddress(const JsonValue &value)
{
    std::optional<QString> text = anilistTrimmedText(value);
    if (!text)
        return std::nullopt;
    // Strict mode makes QUrl reject malformed text instead of repairing it.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return std::nullopt;
    // Returns the trimmed text as it was written, not the form QUrl would print.
    return text;
}

// Serves two lists of similar shape. With streaming set, an entry without a site is labelled by
// its title and may have a thumbnail; without it, the site is the only label. An entry needs both
// a web address and a label to be kept.
std::optional<QList<AnilistLink>> anilistLinksOf(const JsonValue &value, bool streaming)
{
    if (!value.isList())
        return std::nullopt;
    QList<AnilistLink> links;
    value.forEachElement([&](const JsonValue &element) {
        if (!element.isObject())
            return;
        std::optional<QString> url = anilistWebAddress(element.member("url"));
        std::optional<QString> label = anilistTrimmedText(element.member("site"));
        if (!label && streaming)
            label = anilistTrimmedText(element.member("title"));
        if (!url || !label)
            return;
        AnilistLink link;
        link.url = std::move(*url);
        link.label = std::move(*label);
        if (streaming)
            link.thumbnail = anilistTrimmedText(element.member("thumbnail"));
        links.append(std::move(link));
    });
    if (links.isEmpty())
        return std::nullopt;
    return links;
}

// Both role and name are required here, whereas a character may lack a role. Entries are not
// merged, so one name with two roles appears twice.
std::optional<QList<AnilistStaff>> anilistStaffOf(const JsonValue &value)
{
    const JsonValue edges = value.member("edges");
    if (!edges.isList())
        return std::nullopt;
    QList<AnilistStaff> staff;
    edges.forEachElement([&](const JsonValue &edge) {
        std::optional<QString> role = anilistTrimmedText(edge.member("role"));
        std::optional<QString> name = anilistTrimmedText(edge.member("node").member("name").member("full"));
        if (role && name)
            staff.append(AnilistStaff{std::move(*name), std::move(*role)});
    });
    if (staff.isEmpty())
        return std::nullopt;
    return staff;
}

std::optional<QList<AnilistCharacter>> anilistCharactersOf(const JsonValue &value)
{
    const JsonValue edges = value.member("edges");
    if (!edges.isList())
        return std::nullopt;
    QList<AnilistCharacter> characters;
    edges.forEachElement([&](const JsonValue &edge) {
        if (!edge.isObject())
            return;
        const JsonValue node = edge.member("node");
        std::optional<QString> name = anilistTrimmedText(node.member("name").member("full"));
        if (!name)
            return;
        AnilistCharacter character;
        character.name = std::move(*name);
        const JsonValue image = node.member("image");
        character.imageUrl = anilistTrimmedText(image.member("large"));
        // The medium image is a fallback for a large one that is missing or blank.
        if (!character.imageUrl)
            character.imageUrl = anilistTrimmedText(image.member("medium"));
        character.role = anilistTrimmedText(edge.member("role"));
        characters.append(std::move(character));
    });
    // An edges list in which no entry has a name gives an empty list here, not none as in the
    // helpers above.
    return characters;
}

// Gives a date only when all three parts are known and form a real day: 2023, 2, 30 gives none,
// and so does a year and month without a day. The year is tested separately because QDate accepts
// negative years.
std::optional<QDate> anilistCalendarDate(const std::optional<int> &year, const std::optional<int> &month,
                                         const std::optional<int> &day)
{
    if (!year || *year < 1 || !month || !day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid() || date.year() != *year || date.month() != *month || date.day() != *day)
        return std::nullopt;
    return date;
}

} // namespace

// Nested objects are read only when they really are objects; otherwise their fields keep their
// initial values. This means a missing or null title, cover or date never reaches the text helper
// that throws.
AnilistMedia AnilistMedia::fromJson(const JsonValue &json)
{
    AnilistMedia media;
    media.id = json_view::flexibleInt(json.member("id"));
    media.idMal = json_view::flexibleInt(json.member("idMal"));
    if (const JsonValue title = json.member("title"); title.isObject()) {
        media.titleEnglish = anilistTextMember(title, "english");
        media.titleRomaji = anilistTextMember(title, "romaji");
        media.titleNative = anilistTextMember(title, "native");
        media.titleUserPreferred = anilistTextMember(title, "userPreferred");
    }
    media.synonyms = anilistTextList(json.member("synonyms"));
    media.format = anilistTextMember(json, "format");
    media.status = anilistTextMember(json, "status");
    media.episodes = anilistIntMember(json, "episodes");
    media.duration = anilistIntMember(json, "duration");
    // The type check runs first, so a description that is not text throws; markup is removed
    // afterwards and the plain text is what gets stored.
    media.description = stripHtml(anilistTextMember(json, "description"));
    media.averageScore = anilistIntMember(json, "averageScore");
    media.meanScore = anilistIntMember(json, "meanScore");
    media.popularity = anilistIntMember(json, "popularity");
    media.favourites = anilistIntMember(json, "favourites");
    media.trending = anilistIntMember(json, "trending");
    media.season = anilistTextMember(json, "season");
    media.seasonYear = anilistIntMember(json, "seasonYear");
    if (const JsonValue start = json.member("startDate"); start.isObject()) {
        media.startYear = anilistIntMember(start, "year");
        media.startMonth = anilistIntMember(start, "month");
        media.startDay = anilistIntMember(start, "day");
    }
    if (const JsonValue end = json.member("endDate"); end.isObject()) {
        media.endYear = anilistIntMember(end, "year");
        media.endMonth = anilistIntMember(end, "month");
        media.endDay = anilistIntMember(end, "day");
    }
    media.genres = anilistTextList(json.member("genres"));
    media.isAdult = anilistIsTrue(json.member("isAdult"));
    media.source = anilistTextMember(json, "source");
    media.countryOfOrigin = anilistTextMember(json, "countryOfOrigin");
    if (const JsonValue cover = json.member("coverImage"); cover.isObject()) {
        media.coverExtraLarge = anilistTextMember(cover, "extraLarge");
        media.coverLarge = anilistTextMember(cover, "large");
        media.coverColor = anilistTextMember(cover, "color");
    }
    media.bannerImage = anilistTextMember(json, "bannerImage");
    if (const JsonValue studios = json.member("studios"); studios.isObject())
        media.studios = anilistStudioNames(studios);
    if (const JsonValue trailer = json.member("trailer"); trailer.isObject()) {
        media.trailerId = anilistTextMember(trailer, "id");
        media.trailerSite = anilistTextMember(trailer, "site");
    }
    media.nextAiringEpisode = anilistAiringEpisode(json.member("nextAiringEpisode"));
    media.rankings = anilistRankingsOf(json.member("rankings"));
    media.tags = anilistTagsOf(json.member("tags"));
    // The flag selects the streaming rules of anilistLinksOf: off for external links, on for the
    // episodes below.
    media.externalLinks = anilistLinksOf(json.member("externalLinks"), false);
    media.streamingLinks = anilistLinksOf(json.member("streamingEpisodes"), true);
    if (const JsonValue staff = json.member("staff"); staff.isObject())
        media.staff = anilistStaffOf(staff);
    if (const JsonValue characters = json.member("characters"); characters.isObject())
        media.characters = anilistCharactersOf(characters);
    return media;
}

// Takes the first title that is not blank: a userPreferred of "  " with an English "X" gives "X".
// The native title is not consulted, so a media with nothing else gives an empty string.
QString AnilistMedia::displayTitle() const
{
    // Loops over pointers so that the optional strings are not copied into the list.
    for (const std::optional<QString> *title : {&titleUserPreferred, &titleEnglish, &titleRomaji}) {
        if (std::optional<QString> trimmed = trimmedOrNone(*title))
            return *trimmed;
    }
    return QString();
}

// A blank extra large cover counts as missing and falls through to the large one.
std::optional<QString> AnilistMedia::posterUrl() const
{
    if (std::optional<QString> url = trimmedOrNone(coverExtraLarge))
        return url;
    return trimmedOrNone(coverLarge);
}

std::optional<QString> AnilistMedia::backdropUrl() const
{
    return trimmedOrNone(bannerImage);
}

// The first studio stands in for the network.
std::optional<QString> AnilistMedia::network() const
{
    if (!studios)
        return std::nullopt;
    for (const QString &studio : *studios) {
        if (std::optional<QString> name = trimmedOrNone(studio))
            return name;
    }
    return std::nullopt;
}

std::optional<QString> AnilistMedia::trailerUrl() const
{
    const std::optional<QString> key = trimmedOrNone(trailerId);
    // The site is compared without regard to case; a trailer on any other site gives none, as does
    // a blank id.
    if (!key || !trailerSite || trailerSite->toLower() != QStringLiteral("youtube"))
        return std::nullopt;
    // Always the watch page of the id: a trailer id that spells an address of
    // its own is not followed.
    return QStringLiteral("https://www.youtube.com/watch?v=") + QString::fromLatin1(QUrl::toPercentEncoding(*key));
}

// Partly known dates give none: 2024 and month 4 without a day is not rounded to the first of the
// month.
std::optional<QDate> AnilistMedia::releaseDate() const
{
    return anilistCalendarDate(startYear, startMonth, startDay);
}

std::optional<QDate> AnilistMedia::finalEpisodeDate() const
{
    return anilistCalendarDate(endYear, endMonth, endDay);
}

// Reduces HTML to plain text; a description that consists of nothing but tags and spaces gives
// none.
std::optional<QString> AnilistMedia::stripHtml(const std::optional<QString> &html)
{
    if (!html || html->isEmpty())
        return std::nullopt;
    // Static, so both patterns are built once and reused by later calls.
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString text = *html;
    // Line breaks go first, because the general tag pattern below also matches <br> and would
    // delete it without leaving a newline.
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(tag, QString());
    // Entities are decoded after the tags are gone. The other way round, an escaped "&lt;b&gt;"
    // would turn into <b> and be removed as a tag instead of staying as text.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // Trimming comes last so that it also removes what the earlier steps left at the ends:
    // "<i>Hi</i><br>&nbsp;" becomes "Hi", a newline and a space, and then "Hi".
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace zorvan
