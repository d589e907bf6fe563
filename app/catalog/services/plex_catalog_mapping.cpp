// The Plex catalogue source's reading of the provider's metadata records.

#include "app/catalog/services/plex_catalog_source.h"

#include "app/services/plex/plex_mappers.h"
#include "app/utils/json/flexible_json_readers.h"
#include "app/utils/json/json_view.h"
#include "app/utils/text/country_codes.h"

#include <QDate>
#include <QSet>

#include <array>
#include <string_view>
#include <utility>

namespace zorvan {

namespace {

// Any value but null in its text form, trimmed; none when that is empty.
std::optional<QString> plexText(const JsonValue &value)
{
    // Text of only white space counts as absent, which lets callers fall back to another member by
    // testing the optional alone.
    std::optional<QString> text = json_view::textOf(value);
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> plexText(const JsonValue &record, std::string_view name)
{
    return plexText(record.member(name));
}

// The first of the members that reads as text.
std::optional<QString> plexFirstText(const JsonValue &record, std::initializer_list<std::string_view> names)
{
    // The order of the names is their priority, and a blank member does not end the search: a
    // "tag" of two spaces with a "name" of "Drama" gives "Drama".
    for (const std::string_view name : names) {
        if (std::optional<QString> text = plexText(record, name))
            return text;
    }
    return std::nullopt;
}

std::optional<qint64> plexInt(const JsonValue &record, std::string_view name)
{
    return json_view::flexibleInt(record.member(name));
}

// An ISO-8601 date or date and time; one without a zone is local time, one
// with a zone is kept in UTC. None for anything else.
std::optional<QDateTime> plexDate(const JsonValue &value)
{
    const std::optional<QString> text = json_view::text(value);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // The second attempt keeps the day when only a date can be read. startOfDay gives the
        // first valid moment of that local day, which need not be 00:00 where clocks change at
        // midnight.
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (date.isValid())
            parsed = date.startOfDay();
    }
    if (!parsed.isValid())
        return std::nullopt;
    // A text with an offset parses with that offset attached; converting keeps the instant and
    // changes only the notation, so 2024-05-01T01:00:00+02:00 becomes 2024-04-30T23:00:00 UTC.
    if (parsed.timeSpec() != Qt::UTC && parsed.timeSpec() != Qt::LocalTime)
        parsed = parsed.toUTC();
    return parsed;
}

std::optional<QDateTime> plexFirstDate(const JsonValue &record, std::string_view first, std::string_view second)
{
    // The second member is read also when the first is present but holds no readable date.
    if (std::optional<QDateTime> date = plexDate(record.member(first)))
        return date;
    return plexDate(record.member(second));
}

// A length in characters (code points), as a reader counts them.
qsizetype plexCharacterCount(const QString &text)
{
    // QString stores UTF-16, where a character beyond the basic plane takes two units. Skipping
    // the low half counts the pair once: one letter and one emoji have size 3 but count as 2.
    qsizetype count = 0;
    for (const QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

std::optional<QStringList> plexNonEmpty(QStringList list)
{
    // Gives the item's optional list fields one form for "nothing known": none, not an empty list.
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

// `tag`, else `name`, of each element of a list; each once.
std::optional<QStringList> plexTags(const JsonValue &record, std::string_view list)
{
    QStringList out;
    for (const JsonValue &element : flexible::mapList(record.member(list))) {
        std::optional<QString> name = plexFirstText(element, {"tag", "name"});
        // The comparison is exact, so "Drama" and "drama" both stay. The first occurrence sets the
        // position in the list.
        if (name && !out.contains(*name))
            out.append(std::move(*name));
    }
    return plexNonEmpty(std::move(out));
}

// Upper-case country codes, a known country name as its code; each once.
std::optional<QStringList> plexCountries(const JsonValue &record)
{
    QStringList out;
    for (const JsonValue &element : flexible::mapList(record.member("Country"))) {
        const std::optional<QString> name = plexFirstText(element, {"tag", "name"});
        if (!name)
            continue;
        // A name without a known code is not dropped but goes in as its upper-case text. The
        // duplicate check below works on this result, so two spellings that lead to the same code
        // give one element.
        const QString code = CountryCodes::getCountryCode(*name).value_or(name->toUpper().trimmed());
        if (!code.isEmpty() && !out.contains(code))
            out.append(code);
    }
    return plexNonEmpty(std::move(out));
}

std::optional<QList<CatalogCredit>> plexCredits(const JsonValue &record)
{
    // The order here is the order of the result: directors first, then writers, then producers,
    // whatever order the record has them in.
    constexpr std::array<std::pair<std::string_view, CatalogCreditRole>, 3> kLists{{
            {"Director", CatalogCreditRole::director},
            {"Writer", CatalogCreditRole::writer},
            {"Producer", CatalogCreditRole::producer},
    }};
    QList<CatalogCredit> out;
    for (const auto &[list, role] : kLists) {
        for (const JsonValue &element : flexible::mapList(record.member(list))) {
            std::optional<QString> name = plexFirstText(element, {"tag", "name", "role"});
            if (!name)
                continue;
            CatalogCredit credit{std::move(*name), role};
            // Whole credits are compared, name together with role, not names alone.
            if (!out.contains(credit))
                out.append(std::move(credit));
        }
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// `summary`, or the longest text of the `Summary` list when that is longer
// (the earlier text wins a tie).
std::optional<QString> plexOverview(const JsonValue &record)
{
    std::optional<QString> overview = plexText(record, "summary");
    qsizetype length = overview ? plexCharacterCount(*overview) : 0;
    for (const JsonValue &element : flexible::mapList(record.member("Summary"))) {
        std::optional<QString> candidate = plexFirstText(element, {"tag", "summary"});
        if (!candidate)
            continue;
        const qsizetype candidateLength = plexCharacterCount(*candidate);
        // The length must move along with the text, or later candidates would be measured against
        // the wrong one. With a summary of 120 characters and list texts of 80, 200 and 200, the
        // 80 is passed over, the first 200 replaces the summary and the second 200 loses the tie.
        if (!overview || candidateLength > length) {
            overview = std::move(candidate);
            length = candidateLength;
        }
    }
    return overview;
}

// One line per Common Sense Media entry, "<age>+ · <one-liner>", each once.
std::optional<QString> plexContentAdvisory(const JsonValue &record)
{
    QStringList lines;
    for (const JsonValue &element : flexible::mapList(record.member("CommonSenseMedia"))) {
        const std::optional<QString> oneLiner = plexText(element, "oneLiner");
        std::optional<qint64> age;
        // Stops at the first rating with a readable age; ratings without one are passed over, and
        // age stays empty when none has it.
        for (const JsonValue &rating : flexible::mapList(element.member("AgeRating"))) {
            age = plexInt(rating, "age");
            if (age)
                break;
        }
        QStringList parts;
        if (age)
            parts.append(QString::number(*age) + u'+');
        if (oneLiner)
            parts.append(*oneLiner);
        // Joining only the parts present avoids a stray separator. Age 13 with "Some violence"
        // gives "13+ · Some violence", age alone gives "13+", and an entry with neither gives an
        // empty line, which is dropped below.
        const QString line = parts.join(QStringLiteral(" \u00B7 "));
        if (!line.isEmpty() && !lines.contains(line))
            lines.append(line);
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

std::optional<QList<MediaRatingSource>> plexRatings(const JsonValue &record)
{
    // Offers are collected unfiltered, even when a value, image or type is absent; judging them is
    // left to plexRatingSources, which also gets the record's own two ratings.
    QList<PlexRatingOffer> extra;
    for (const JsonValue &element : flexible::mapList(record.member("Rating"))) {
        extra.append(PlexRatingOffer{json_view::toOwned(element.member("value")),
                                     json_view::toOwned(element.member("image")),
                                     json_view::toOwned(element.member("type"))});
    }
    Json votes;
    // Without a readable count, votes keeps its default-constructed value and is passed on like
    // that.
    if (const std::optional<qint64> count = plexInt(record, "imdbRatingCount"))
        votes = *count;
    return plexRatingSources(json_view::toOwned(record.member("rating")),
                             json_view::toOwned(record.member("ratingImage")),
                             json_view::toOwned(record.member("audienceRating")),
                             json_view::toOwned(record.member("audienceRatingImage")), votes, extra);
}

// The first URL of each artwork type in the `Image` list.
class PlexImages
{
public:
    explicit PlexImages(const JsonValue &record)
    {
        for (const JsonValue &element : flexible::mapList(record.member("Image"))) {
            std::optional<QString> type = plexText(element, "type");
            std::optional<QString> url = plexText(element, "url");
            // An element needs both a type and a URL to claim its type, so one with a blank URL
            // does not block a later, complete element of the same type.
            if (type && url && !m_urls.contains(*type))
                m_urls.insert(std::move(*type), std::move(*url));
        }
    }

    std::optional<QString> first(std::initializer_list<const char *> types) const
    {
        // The caller's order decides, not the order in the record: asked for "clearLogoWide" then
        // "clearLogo", it returns the wide one even if the plain one was listed first.
        for (const char *type : types) {
            const auto it = m_urls.constFind(QLatin1String(type));
            if (it != m_urls.cend())
                return it.value();
        }
        return std::nullopt;
    }

private:
    // Artwork type to URL, filled only by the constructor. The strings are held here, so lookups
    // do not go back to the record.
    QHash<QString, QString> m_urls;
};

std::optional<QString> plexImage(const JsonValue &record, std::string_view member, const PlexImages &images,
                                 std::initializer_list<const char *> types)
{
    // The record's own member wins over the image list; a blank member counts as missing and lets
    // the list answer.
    if (std::optional<QString> url = plexText(record, member))
        return url;
    return images.first(types);
}

std::optional<MediaKind> plexKind(const JsonValue &record)
{
    const std::optional<QString> type = plexText(record, "type");
    // An empty optional equals no text, so a record without a type falls through to none. The
    // match is case-sensitive.
    if (type == u"movie")
        return MediaKind::movie;
    if (type == u"show")
        return MediaKind::show;
    return std::nullopt;
}

// Takes one "<scheme>://<value>" guid into ids whose id of that scheme is not
// set yet; other schemes and malformed guids change nothing.
void plexReadGuid(const std::optional<QString> &guid, CatalogItemIds &ids)
{
    if (!guid)
        return;
    const qsizetype separator = guid->indexOf(QLatin1String("://"));
    if (separator < 1)
        return;
    const QString scheme = guid->left(separator).toLower();
    const QString value = guid->mid(separator + 3);
    if (value.isEmpty())
        return;
    // The whole value must be a decimal number: "603" is taken, while "603abc" leaves the id
    // unset, so a later guid of the same scheme can still fill it.
    const auto number = [&value]() -> std::optional<qint64> {
        bool ok = false;
        const qint64 parsed = value.toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    };
    if (scheme == u"imdb") {
        if (!ids.imdb)
            ids.imdb = value;
    } else if (scheme == u"tmdb") {
        if (!ids.tmdb)
            ids.tmdb = number();
    } else if (scheme == u"tvdb") {
        if (!ids.tvdb)
            ids.tvdb = number();
    }
}

} // namespace

CatalogItemIds PlexCatalogSource::idsFor(const JsonValue &record)
{
    CatalogItemIds ids;
    // plexReadGuid does not overwrite, so reading the record's own guid before the list gives it
    // precedence.
    plexReadGuid(plexText(record, "guid"), ids);
    for (const JsonValue &element : flexible::mapList(record.member("Guid")))
        plexReadGuid(plexText(element, "id"), ids);
    // The rating key comes from its own member, not from a guid, and may be none here; callers
    // that need it must check.
    ids.plex = plexText(record, "ratingKey");
    return ids;
}

std::optional<CatalogItem> PlexCatalogSource::toCatalogItem(const JsonValue &record)
{
    // Kind, title and rating key are settled before the rest is read, as a record lacking one of
    // them gives no entry. The remaining fields are optional, and an unreadable value does not
    // reject the record.
    const std::optional<MediaKind> kind = plexKind(record);
    if (!kind)
        return std::nullopt;
    std::optional<QString> title = plexText(record, "title");
    if (!title)
        return std::nullopt;
    CatalogItemIds ids = idsFor(record);
    if (!ids.plex)
        return std::nullopt;
    const bool show = *kind == MediaKind::show;
    const PlexImages images(record);

    CatalogItem item;
    item.source = CatalogSourceId::plex;
    item.kind = *kind;
    item.title = std::move(*title);
    item.year = plexInt(record, "year");
    item.overview = plexOverview(record);
    // Milliseconds to whole minutes, rounded down: 5,430,000 ms is 90.5 minutes and gives 90, and
    // less than 60,000 ms gives 0.
    if (const std::optional<qint64> durationMs = plexInt(record, "duration"))
        item.runtimeMinutes = *durationMs / 60'000;
    // The audience rating stands in only when the main one gives no normalised value. The ratings
    // list further down is built from both.
    item.rating = normalizedPlexRating(json_view::toOwned(record.member("rating")));
    if (!item.rating)
        item.rating = normalizedPlexRating(json_view::toOwned(record.member("audienceRating")));
    item.genres = plexTags(record, "Genre");
    item.certification = plexText(record, "contentRating");
    // Three states matter: continuing, ended and not stated. The last must stay apart from ended,
    // as both the air status and the end date depend on it.
    const std::optional<bool> continuing = json_view::flexibleBoolNullable(record.member("isContinuingSeries"));
    if (show) {
        if (continuing)
            item.airStatus = *continuing ? CatalogAirStatus::airing : CatalogAirStatus::ended;
        item.episodeCount = plexInt(record, "leafCount");
    }
    const JsonValue studio = record.member("studio");
    // The network is consulted only when the studio is null; a studio that is present but blank
    // leaves the field empty.
    item.network = studio.isNull() ? plexText(record, "network") : plexText(studio);
    item.ids = std::move(ids);
    item.posterUrl = plexImage(record, "thumb", images, {"coverPoster", "coverArt"});
    item.backdropUrl = plexImage(record, "art", images, {"background"});
    // Unlike the other artwork, the logo comes from the image list alone.
    item.logoUrl = images.first({"clearLogoWide", "clearLogo"});
    item.bannerUrl = plexImage(record, "banner", images, {"banner"});
    item.ratings = plexRatings(record);
    if (show) {
        if (std::optional<QDateTime> airsAt =
                    plexFirstDate(record, "nextEpisodeOriginallyAvailableAt", "nextSeasonOriginallyAvailableAt"))
            item.nextEpisode = CatalogNextEpisode{std::nullopt, std::move(*airsAt)};
        // True only when the flag is present and false. Writing !continuing instead would test for
        // a missing flag and give shows of unknown status an end date.
        if (continuing == false)
            item.endDate = plexFirstDate(record, "lastEpisodeOriginallyAvailableAt", "lastSeasonOriginallyAvailableAt");
    }
    item.releaseDate = plexDate(record.member("originallyAvailableAt"));
    // An original title that is the title itself is no second title.
    if (std::optional<QString> original = plexText(record, "originalTitle"); original != item.title)
        item.originalTitle = std::move(original);
    item.tagline = plexText(record, "tagline");
    item.studios = plexTags(record, "Studio");
    item.countries = plexCountries(record);
    item.credits = plexCredits(record);
    item.contentAdvisory = plexContentAdvisory(record);
    item.budget = plexInt(record, "budget");
    item.revenue = plexInt(record, "revenue");
    return item;
}

QList<CatalogItem> PlexCatalogSource::fromMetadata(const QList<JsonValue> &records)
{
    QList<CatalogItem> out;
    out.reserve(records.size());
    QSet<QString> seen;
    for (const JsonValue &record : records) {
        std::optional<CatalogItem> item = toCatalogItem(record);
        if (!item)
            continue;
        // The key must be taken before the item is moved into the list. Skipped and repeated
        // records make the result shorter than the input, so its size says nothing about how many
        // records the provider sent.
        QString identity = item->identityKey();
        if (seen.contains(identity))
            continue;
        seen.insert(std::move(identity));
        out.append(std::move(*item));
    }
    return out;
}

} // namespace zorvan
