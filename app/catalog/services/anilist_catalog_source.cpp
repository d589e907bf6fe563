/*
 * Turns AniList's answers into catalogue items and applies watchlist changes to the account's
 * planning list. Rows and searches fetch a page of media, which anilistCatalogItems() joins with
 * mapping rows and toCatalogItem() converts, using the small translators at the top. Details take
 * the same path for recommendations and related anime, then pair the related items with their
 * relation types by position. A watchlist change needs an AniList id, which
 * resolveWatchlistMutationIds() finds, and performWatchlistMutation() reads the live list entry
 * before it writes. Client calls are awaited through a life guard that the destructor ends.
 */
#include "app/catalog/services/anilist_catalog_source.h"

#include "app/catalog/services/anime_catalog_support.h"
#include "app/catalog/services/watchlist_refusal.h"
#include "app/media/items/external_ids.h"
#include "app/trackers/services/anilist/anilist_client.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/text/country_codes.h"

#include <QDate>

#include <array>
#include <utility>

namespace zorvan {

namespace {

constexpr QStringView kAnilistService = u"AniList";
// Both the status an add writes and the one a live entry is compared with, so the two uses have to
// stay the same word.
constexpr QStringView kAnilistPlanned = u"PLANNING";

// A finished film gets no status, while a finished series is "ended". A status word not tested
// here also gives none, so the item's field stays unset.
std::optional<CatalogAirStatus> anilistAirStatus(const AnilistMedia &media)
{
    if (media.status == QLatin1String("RELEASING"))
        return CatalogAirStatus::airing;
    if (media.status == QLatin1String("FINISHED")) {
        if (media.isMovie())
            return std::nullopt;
        return CatalogAirStatus::ended;
    }
    if (media.status == QLatin1String("NOT_YET_RELEASED"))
        return CatalogAirStatus::upcoming;
    if (media.status == QLatin1String("CANCELLED"))
        return CatalogAirStatus::canceled;
    return std::nullopt;
}

// A missing format stays unset, but a word outside the table becomes "other". The comparison is
// case-sensitive: "TV" gives tv, "tv" gives other.
std::optional<CatalogFormat> anilistFormat(const std::optional<QString> &format)
{
    if (!format)
        return std::nullopt;
    static constexpr std::array<std::pair<QStringView, CatalogFormat>, 7> kFormats{
            {{u"TV", CatalogFormat::tv},
             {u"TV_SHORT", CatalogFormat::tvShort},
             {u"MOVIE", CatalogFormat::movie},
             {u"SPECIAL", CatalogFormat::special},
             {u"OVA", CatalogFormat::ova},
             {u"ONA", CatalogFormat::ona},
             {u"MUSIC", CatalogFormat::music}}};
    for (const auto &[word, value] : kFormats) {
        if (*format == word)
            return value;
    }
    return CatalogFormat::other;
}

// Several AniList words share one value: "COMIC" and "DOUJINSHI" both count as manga, "WEB_NOVEL"
// as novel. No source gives none; an unlisted word gives otherMedia.
std::optional<CatalogSourceMaterial> anilistSourceMaterial(const std::optional<QString> &source)
{
    if (!source)
        return std::nullopt;
    static constexpr std::array<std::pair<QStringView, CatalogSourceMaterial>, 12> kSources{
            {{u"ORIGINAL", CatalogSourceMaterial::original},
             {u"MANGA", CatalogSourceMaterial::manga},
             {u"COMIC", CatalogSourceMaterial::manga},
             {u"DOUJINSHI", CatalogSourceMaterial::manga},
             {u"LIGHT_NOVEL", CatalogSourceMaterial::lightNovel},
             {u"NOVEL", CatalogSourceMaterial::novel},
             {u"WEB_NOVEL", CatalogSourceMaterial::novel},
             {u"VISUAL_NOVEL", CatalogSourceMaterial::visualNovel},
             {u"VIDEO_GAME", CatalogSourceMaterial::game},
             {u"GAME", CatalogSourceMaterial::game},
             {u"WEB_COMIC", CatalogSourceMaterial::webComic},
             {u"MUSIC", CatalogSourceMaterial::musicRelease}}};
    for (const auto &[word, value] : kSources) {
        if (*source == word)
            return value;
    }
    return CatalogSourceMaterial::otherMedia;
}

// Rankings of a type other than "POPULAR" or "RATED" are dropped. If nothing is left the result is
// none, so a list that is returned has at least one rank.
std::optional<QList<CatalogRank>> anilistRanks(const AnilistMedia &media)
{
    if (!media.rankings)
        return std::nullopt;
    QList<CatalogRank> ranks;
    for (const AnilistRanking &ranking : *media.rankings) {
        CatalogRankScope scope = CatalogRankScope::popular;
        if (ranking.type == QLatin1String("POPULAR"))
            scope = CatalogRankScope::popular;
        else if (ranking.type == QLatin1String("RATED"))
            scope = CatalogRankScope::rated;
        else
            continue;
        std::optional<qint64> year;
        if (ranking.year)
            year = *ranking.year;
        ranks.append(CatalogRank{.rank = ranking.rank,
                                 .scope = scope,
                                 .allTime = ranking.allTime,
                                 .year = year,
                                 .season = CatalogSeasonInfo::parseName(ranking.season)});
    }
    if (ranks.isEmpty())
        return std::nullopt;
    return ranks;
}

// Director roles must match in full, so "Episode Director" gives none. Script and composer roles
// match anywhere in the text, because such roles can carry a suffix: "Script (eps 1, 4)" is a
// writer.
std::optional<CatalogCreditRole> anilistCreditRole(const QString &role)
{
    const QString text = role.trimmed().toLower();
    if (text == QLatin1String("director") || text == QLatin1String("series director"))
        return CatalogCreditRole::director;
    if (text == QLatin1String("writer") || text == QLatin1String("series composition")
        || text.contains(QLatin1String("script")) || text.contains(QLatin1String("screenplay")))
        return CatalogCreditRole::writer;
    // "music composition" needs its own test, since it does not contain the word "composer".
    if (text == QLatin1String("music") || text.contains(QLatin1String("composer"))
        || text.contains(QLatin1String("music composition")))
        return CatalogCreditRole::composer;
    return std::nullopt;
}

std::optional<QList<CatalogCredit>> anilistCredits(const AnilistMedia &media)
{
    if (!media.staff)
        return std::nullopt;
    QList<CatalogCredit> credits;
    for (const AnilistStaff &staff : *media.staff) {
        const std::optional<CatalogCreditRole> role = anilistCreditRole(staff.role);
        if (!role)
            continue;
        // Different staff roles can collapse into one credit: a person listed for "Script" and for
        // "Screenplay" is a writer twice, and only the first is kept.
        const CatalogCredit credit{.name = staff.name, .role = *role};
        if (!credits.contains(credit))
            credits.append(credit);
    }
    if (credits.isEmpty())
        return std::nullopt;
    return credits;
}

// External links, then streaming links, a streaming link taking the place of
// an external one with the same address. Only web addresses are kept.
std::optional<QList<CatalogLink>> anilistLinks(const AnilistMedia &media)
{
    QList<CatalogLink> links;
    // A missing list is read as an empty one. External links that repeat an address among
    // themselves are all kept; only the streaming pass below looks for an equal address.
    for (const AnilistLink &link : media.externalLinks.value_or(QList<AnilistLink>())) {
        if (const std::optional<QString> url = webAddressOrNone(link.url))
            links.append(CatalogLink{.label = link.label, .url = *url});
    }
    for (const AnilistLink &link : media.streamingLinks.value_or(QList<AnilistLink>())) {
        const std::optional<QString> url = webAddressOrNone(link.url);
        if (!url)
            continue;
        const CatalogLink streaming{.label = link.label, .url = *url, .isStreaming = true};
        // The replacement keeps the position of the link it replaces. The search also sees
        // streaming links added earlier in this loop, so of two with the same address the later
        // one stays.
        auto same = std::find_if(links.begin(), links.end(),
                                 [&](const CatalogLink &existing) { return existing.url == *url; });
        if (same != links.end())
            *same = streaming;
        else
            links.append(streaming);
    }
    if (links.isEmpty())
        return std::nullopt;
    return links;
}

// Accepts only "#" and six hex digits, after trimming, and answers in lower case: " #E4A15D "
// becomes "#e4a15d", while "#fff" gives none.
std::optional<QString> anilistAccentColor(const std::optional<QString> &color)
{
    if (!color)
        return std::nullopt;
    const QString text = color->trimmed();
    // The length is tested first, so at(0) is never called on an empty string.
    if (text.size() != 7 || text.at(0) != u'#')
        return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return std::nullopt;
    }
    return text.toLower();
}

// Midnight in UTC keeps the calendar date the same on every machine. Code that shows the value has
// to read it in UTC too: west of Greenwich its local time falls on the day before.
std::optional<QDateTime> anilistDay(const std::optional<QDate> &day)
{
    if (!day)
        return std::nullopt;
    return day->startOfDay(Qt::UTC);
}

// Answers "other" rather than none for a missing or unlisted relation, so fetchDetail() gets one
// type for each related anime.
CatalogRelationType anilistRelationType(const std::optional<QString> &relation)
{
    static constexpr std::array<std::pair<QStringView, CatalogRelationType>, 8> kRelations{
            {{u"PREQUEL", CatalogRelationType::prequel},
             {u"SEQUEL", CatalogRelationType::sequel},
             {u"SIDE_STORY", CatalogRelationType::sideStory},
             {u"SPIN_OFF", CatalogRelationType::spinOff},
             {u"ALTERNATIVE", CatalogRelationType::alternativeVersion},
             {u"SUMMARY", CatalogRelationType::summary},
             {u"PARENT", CatalogRelationType::parentStory},
             {u"ADAPTATION", CatalogRelationType::adaptation}}};
    if (relation) {
        for (const auto &[word, type] : kRelations) {
            if (*relation == word)
                return type;
        }
    }
    return CatalogRelationType::other;
}

// The keys used to tell whether an anime is on the watchlist, for example "anilist:5" and "mal:7".
// Fetched list entries and catalogue items both get their keys here, so the two sides compare
// equal. Without either id the list is empty.
QStringList anilistIdentityKeys(std::optional<qint64> anilistId, std::optional<qint64> malId)
{
    QStringList keys;
    if (anilistId)
        keys.append(QStringLiteral("anilist:%1").arg(*anilistId));
    if (malId)
        keys.append(QStringLiteral("mal:%1").arg(*malId));
    return keys;
}

// The media with an AniList id, each with the mapping row of its MyAnimeList
// id (looked up all at once), in the input's order.
QCoro::Task<QList<CatalogItem>> anilistCatalogItems(PallixMappingStore &mappings, QList<AnilistMedia> media)
{
    // kept and rows grow together: rows[i] is the pending lookup for kept[i], or none if that
    // media has no MyAnimeList id. An entry that is skipped must be left out of both.
    QList<AnilistMedia> kept;
    QList<std::optional<SharedFuture<std::optional<PallixMappingRow>>>> rows;
    for (AnilistMedia &entry : media) {
        if (!entry.id)
            continue;
        if (entry.idMal)
            rows.append(share(mappings.lookupByMal(*entry.idMal)));
        else
            rows.append(std::nullopt);
        // Moved last, because the id tests above still read the entry.
        kept.append(std::move(entry));
    }
    QList<CatalogItem> items;
    items.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        std::optional<PallixMappingRow> row;
        // Awaiting by index keeps the input's order, whichever lookup finishes first. A lookup
        // that throws is not caught here and fails the whole list.
        if (rows[i])
            row = co_await *rows[i];
        items.append(AnilistCatalogSource::toCatalogItem(kept.at(i), row));
    }
    co_return items;
}

} // namespace

// The clock is held by reference, so one that is passed in must outlive the source.
AnilistCatalogSource::AnilistCatalogSource(AnilistClient &client, PallixMappingStore &mappings, const Clock *clock)
    : m_client(client), m_mappings(mappings), m_clock(clock ? *clock : appClock())
{}

AnilistCatalogSource::~AnilistCatalogSource()
{
    // Runs before the members are destroyed, so the guard ends while the state it covers still
    // exists.
    m_life.end();
}

std::pair<QString, int> AnilistCatalogSource::currentAnimeSeason(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const int month = date.month();
    // Each test relies on the ones before it having returned, so only upper bounds are needed. An
    // invalid date has month 0 and year 0 in Qt and comes out as "WINTER" of year 0.
    if (month <= 2)
        return {QStringLiteral("WINTER"), date.year()};
    if (month <= 5)
        return {QStringLiteral("SPRING"), date.year()};
    if (month <= 8)
        return {QStringLiteral("SUMMER"), date.year()};
    if (month <= 11)
        return {QStringLiteral("FALL"), date.year()};
    // Only December gets here: 10 December 2024 gives "WINTER" 2025, the same season as January
    // 2025.
    return {QStringLiteral("WINTER"), date.year() + 1};
}

QString AnilistCatalogSource::displayName() const
{
    return QStringLiteral("AniList");
}

QList<CatalogRowId> AnilistCatalogSource::supportedRows() const
{
    // Keep in step with the cases of fetchRow(): a row listed here without a case there would fail
    // with ArgumentError.
    return {CatalogRowId::watchlist, CatalogRowId::trendingAnime, CatalogRowId::airingAnime,
            CatalogRowId::popularAnime};
}

QCoro::Task<CatalogPage> AnilistCatalogSource::fetchRow(CatalogRowId row, int limit, int page)
{
    // Each case builds its own request and the shared code below awaits it. The default case
    // throws, so call holds a task whenever the switch is left.
    std::optional<QCoro::Task<AnilistAnimePage>> call;
    switch (row) {
    case CatalogRowId::watchlist: {
        // The planning list is requested by user id, so this row may need one more request first;
        // viewerId() remembers the answer.
        const qint64 viewer = co_await m_life.guard(viewerId());
        call.emplace(m_client.getPlanningPage(viewer, page, limit));
        break;
    }
    case CatalogRowId::trendingAnime:
        call.emplace(m_client.getTrendingAnime(limit, page));
        break;
    case CatalogRowId::airingAnime: {
        // The local date decides the season, so the row changes at the user's own midnight: late
        // on 31 May it is still "SPRING".
        const auto [season, year] = currentAnimeSeason(m_clock.now().toLocalTime());
        call.emplace(m_client.getSeasonalAnime(season, year, limit, page));
        break;
    }
    case CatalogRowId::popularAnime:
        call.emplace(m_client.getPopularAnime(limit, page));
        break;
    default:
        throw ArgumentError(rowNotServedText(kAnilistService, row));
    }
    const AnilistAnimePage answer = co_await m_life.guard(std::move(*call));
    CatalogPage out;
    out.items = co_await m_life.guard(toCatalogItems(answer.items));
    // Taken from AniList's answer and not from the number of items. Media without an id are
    // dropped on conversion, so a page can be shorter than the limit and still have a successor.
    out.hasMore = answer.hasMore;
    co_return out;
}

QCoro::Task<QList<CatalogItem>> AnilistCatalogSource::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return QList<CatalogItem>();
    const AnilistAnimePage answer = co_await m_life.guard(m_client.searchAnime(trimmed));
    co_return co_await m_life.guard(toCatalogItems(answer.items));
}

QCoro::Task<CatalogDetail> AnilistCatalogSource::fetchDetail(CatalogItem item)
{
    if (!item.ids.anilist)
        co_return CatalogDetail{std::move(item), {}, {}, {}};
    // The token lives in this coroutine, so it can be asked again after the later awaits without
    // touching a member.
    const LifeGuard::Token life = m_life.token();
    // The last argument is true when the item brings no cast of its own, which matches the choice
    // of cast further down.
    const AnilistAnimeDetail answer = co_await life.guard(m_client.getAnimeDetail(*item.ids.anilist, !item.cast));

    QList<AnilistMedia> related;
    QList<CatalogRelationType> relationTypes;
    for (const AnilistRelation &relation : answer.relations) {
        // anilistCatalogItems() drops media without an id as well. If the type were still recorded
        // here, the later types would shift: with a sequel, a prequel without id and a parent
        // story, the parent would be paired with "prequel".
        if (!relation.item.id)
            continue;
        related.append(relation.item);
        relationTypes.append(anilistRelationType(relation.relationType));
    }
    // Both conversions are set up before either is awaited, so the mapping lookups of the two
    // lists can overlap.
    const SharedFuture<QList<CatalogItem>> recommendedCall =
            share(anilistCatalogItems(m_mappings, answer.recommendations));
    const SharedFuture<QList<CatalogItem>> relatedCall = share(anilistCatalogItems(m_mappings, related));
    QList<CatalogItem> recommendations = co_await recommendedCall;
    const QList<CatalogItem> relatedItems = co_await relatedCall;
    // The two awaits above do not go through the guard, so the source's life is checked once after
    // both.
    co_await life.check();

    // Every related media kept has an id, so each item stands at its entry's place.
    QList<std::pair<CatalogRelationType, CatalogItem>> typed;
    for (qsizetype i = 0; i < relatedItems.size() && i < relationTypes.size(); ++i)
        typed.append({relationTypes.at(i), relatedItems.at(i)});

    CatalogDetail out;
    std::optional<QList<CatalogCastMember>> detailCast;
    if (answer.item) {
        // Built without a mapping row, so this item brings no ids except AniList's and
        // MyAnimeList's and no season reference into the merge.
        const CatalogItem detailItem = toCatalogItem(*answer.item, std::nullopt);
        detailCast = detailItem.cast;
        out.item = item.enrichedWith(detailItem);
    } else {
        out.item = item;
    }
    // The caller's cast wins whenever it is set, even if it is an empty list. The fetched cast is
    // used only when there was none.
    if (item.cast)
        out.cast = *item.cast;
    else
        out.cast = detailCast.value_or(QList<CatalogCastMember>());
    out.recommendations = std::move(recommendations);
    out.relations = groupAnimeRelations(typed);
    co_return out;
}

QCoro::Task<std::optional<CatalogItemIds>> AnilistCatalogSource::resolveItemIds(MediaKind kind, ExternalIds externalIds)
{
    // None when the ids hold nothing the mapping store can be asked for, in which case the store
    // is not touched.
    const std::optional<PallixLookup> lookup = animeLookupOf(externalIds);
    if (!lookup)
        co_return std::nullopt;
    const QList<PallixMappingRow> rows = co_await m_life.guard(m_mappings.lookup(*lookup));
    // The member pointer limits the choice to rows that have an AniList id, so a returned row has
    // one.
    const std::optional<PallixMappingRow> row = pickAnimeRow(rows, kind, &PallixMappingRow::anilistId);
    if (!row)
        co_return std::nullopt;
    // The caller's other ids are carried over. The MyAnimeList id is taken from the row even when
    // the row has none, so AniList and MyAnimeList ids describe the same row.
    CatalogItemIds ids = CatalogItemIds::fromExternal(externalIds);
    ids.anilist = row->anilistId;
    ids.mal = row->malId;
    co_return ids;
}

void AnilistCatalogSource::dispose()
{
    disposeWatchlistMachinery();
}

// Makes no request. The row adds only the ids of other services and the season reference; without
// it those stay unset and the rest of the item is the same.
CatalogItem AnilistCatalogSource::toCatalogItem(const AnilistMedia &media, const std::optional<PallixMappingRow> &row)
{
    const QString title = media.displayTitle();
    const bool movie = media.isMovie();
    // The order here is the order of the alternative titles. The display title may be among them,
    // and animeAltTitles() takes it out.
    QList<std::optional<QString>> candidates{media.titleEnglish, media.titleUserPreferred, media.titleRomaji,
                                             media.titleNative};
    for (const QString &synonym : media.synonyms.value_or(QStringList()))
        candidates.append(synonym);

    CatalogItemIds ids{.mal = media.idMal, .anilist = media.id};
    if (row) {
        // A row can list several ids for one anime, and the item has room for one, so the first is
        // used.
        if (row->imdbIds && !row->imdbIds->isEmpty())
            ids.imdb = row->imdbIds->first();
        if (row->tmdbIds && !row->tmdbIds->isEmpty())
            ids.tmdb = row->tmdbIds->first();
        ids.tvdb = row->tvdbId;
    }

    CatalogItem item{.source = CatalogSourceId::anilist,
                     .kind = movie ? MediaKind::movie : MediaKind::show,
                     .title = title,
                     .altTitles = animeAltTitles(candidates, title),
                     .ids = ids};
    item.season = animeSeasonRefOf(row);
    // The season's year goes before the start year: an anime that starts in December 2023 with
    // season year 2024 is filed under 2024.
    if (media.seasonYear)
        item.year = *media.seasonYear;
    else if (media.startYear)
        item.year = *media.startYear;
    item.overview = media.description;
    // A value below 1 counts as unknown here, as it does for the scores and the episode count
    // below.
    if (media.duration && *media.duration >= 1)
        item.runtimeMinutes = *media.duration;
    // AniList scores run to 100 and the catalogue's to 10. Dividing by 10.0 keeps the fraction: 84
    // becomes 8.4, where integer division would give 8.
    if (media.averageScore && *media.averageScore >= 1)
        item.rating = *media.averageScore / 10.0;
    item.genres = media.genres;
    item.trailerUrl = webAddressOrNone(media.trailerUrl());
    item.airStatus = anilistAirStatus(media);
    if (!movie && media.episodes && *media.episodes >= 1)
        item.episodeCount = *media.episodes;
    item.network = media.network();
    item.posterUrl = media.posterUrl();
    item.backdropUrl = media.backdropUrl();
    item.accentColor = anilistAccentColor(media.coverColor);
    // Uses the mean score, while rating above uses the average score, so the two can differ for
    // one anime.
    if (media.meanScore && *media.meanScore >= 1)
        item.ratings = QList<MediaRatingSource>{
                MediaRatingSource{.source = QStringLiteral("anilist"), .value = *media.meanScore / 10.0}};
    item.ranks = anilistRanks(media);
    // Set as soon as one of the three numbers is present. A zero that AniList sends is kept as a
    // real count, unlike a zero score.
    if (media.popularity || media.favourites || media.trending) {
        CatalogAudience audience;
        if (media.popularity)
            audience.listed = *media.popularity;
        if (media.favourites)
            audience.favorited = *media.favourites;
        if (media.trending)
            audience.trendingActivity = *media.trending;
        item.audience = audience;
    }
    if (media.nextAiringEpisode) {
        std::optional<qint64> episode;
        if (media.nextAiringEpisode->episode)
            episode = *media.nextAiringEpisode->episode;
        item.nextEpisode =
                CatalogNextEpisode{.episode = episode,
                                   .airsAt = QDateTime::fromSecsSinceEpoch(media.nextAiringEpisode->airingAt, Qt::UTC)};
    }
    item.releaseDate = anilistDay(media.releaseDate());
    item.endDate = anilistDay(media.finalEpisodeDate());
    // Set only if the native title says something new: blank text, or text equal to the display
    // title apart from case, is left out.
    if (media.titleNative) {
        const QString native = media.titleNative->trimmed();
        if (!native.isEmpty() && native.compare(title, Qt::CaseInsensitive) != 0)
            item.originalTitle = native;
    }
    // The season name is required and the year is optional: a season without a year is kept, a
    // year without a season is not.
    if (const std::optional<CatalogSeasonName> season = CatalogSeasonInfo::parseName(media.season)) {
        std::optional<qint64> year;
        if (media.seasonYear)
            year = *media.seasonYear;
        item.broadcastSeason = CatalogSeasonInfo{.name = *season, .year = year};
    }
    item.format = anilistFormat(media.format);
    item.sourceMaterial = anilistSourceMaterial(media.source);
    item.studios = media.studios;
    // The empty check keeps countries unset instead of a list holding one blank code.
    if (media.countryOfOrigin && !media.countryOfOrigin->isEmpty())
        item.countries = QStringList{CountryCodes::normalizeCode(*media.countryOfOrigin)};
    item.credits = anilistCredits(media);
    // An empty tag list from AniList stays an empty list. This differs from ranks, credits and
    // links, where nothing left means unset.
    if (media.tags) {
        QList<CatalogTag> tags;
        for (const AnilistTag &tag : *media.tags) {
            std::optional<qint64> rank;
            if (tag.rank)
                rank = *tag.rank;
            tags.append(CatalogTag{.name = tag.name, .rank = rank, .isSpoiler = tag.isMediaSpoiler});
        }
        item.tags = tags;
    }
    item.links = anilistLinks(media);
    // Left unset when AniList sent no characters, because fetchDetail() takes an unset cast as the
    // sign to ask for one.
    if (media.characters) {
        QList<CatalogCastMember> cast;
        for (const AnilistCharacter &character : *media.characters)
            cast.append(CatalogCastMember{
                    .name = character.name, .secondary = character.role, .imageUrl = character.imageUrl});
        item.cast = cast;
    }
    return item;
}

QCoro::Task<WatchlistKeyPage> AnilistCatalogSource::fetchWatchlistKeyPage(int page, int limit)
{
    const qint64 viewer = co_await m_life.guard(viewerId());
    const AnilistAnimePage answer = co_await m_life.guard(m_client.getPlanningIdsPage(viewer, page, limit));
    WatchlistKeyPage out;
    out.hasMore = answer.hasMore;
    for (const AnilistMedia &media : answer.items) {
        // One group holds the keys of one list entry. An entry without either id has nothing to be
        // matched by and is left out.
        QStringList keys = anilistIdentityKeys(media.id, media.idMal);
        if (!keys.isEmpty())
            out.groups.append(std::move(keys));
    }
    co_return out;
}

QString AnilistCatalogSource::watchlistLogLabel() const
{
    return QStringLiteral("AniList: Planning");
}

QStringList AnilistCatalogSource::membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const
{
    // The ids alone identify an anime on AniList, so a film and a series need no different keys.
    Q_UNUSED(kind);
    return anilistIdentityKeys(ids.anilist, ids.mal);
}

QCoro::Task<CatalogItemIds> AnilistCatalogSource::resolveWatchlistMutationIds(MediaKind kind, CatalogItemIds ids)
{
    // The cheapest answer comes first: an id already present needs no lookup, then the MyAnimeList
    // id is tried, then the ids of the other services.
    if (ids.anilist)
        co_return ids;
    if (ids.mal) {
        const std::optional<PallixMappingRow> row = co_await m_life.guard(m_mappings.lookupByMal(*ids.mal));
        // Only the AniList id comes from the row; the caller's other ids are passed on as they
        // were.
        if (row && row->anilistId)
            co_return CatalogItemIds{
                    .mal = ids.mal, .anilist = row->anilistId, .imdb = ids.imdb, .tmdb = ids.tmdb, .tvdb = ids.tvdb};
    }
    // This lookup uses the AniDB, IMDb, TMDB and TVDB ids and not the MyAnimeList id, so it does
    // not repeat the step above.
    const std::optional<CatalogItemIds> found = co_await m_life.guard(resolveItemIds(kind, ids.toExternalIds()));
    if (found && found->anilist)
        co_return CatalogItemIds(*found);
    throw StateError(noAnimeMappingText(kAnilistService, ids));
}

QCoro::Task<void> AnilistCatalogSource::performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add)
{
    Q_UNUSED(kind);
    // Fails before any request if the ids were not resolved first.
    if (!ids.anilist)
        throw StateError(noAnimeMappingText(kAnilistService, ids));
    const qint64 anilistId = *ids.anilist;
    // The entry as it stands now: a change must never overwrite or erase the
    // progress of an anime the user is watching, has watched or dropped. No
    // media in the answer: AniList knows no such anime, so it is on no list.
    const std::optional<AnimeListSnapshot> entry = co_await m_life.guard(m_client.getAnimeListSnapshot(anilistId));
    std::optional<QString> status;
    if (entry)
        status = entry->listStatus;
    // An anime on no list counts as planned too. An add therefore goes ahead for no status and for
    // "PLANNING" and is refused for "CURRENT"; a removal deletes only for "PLANNING".
    const bool planned = !status || *status == kAnilistPlanned;
    if (add) {
        // status holds a value here, since a missing one makes planned true.
        if (!planned)
            throw WatchlistRefusedError(kAnilistService.toString(), displayName(), *status);
        co_await m_life.guard(m_client.setMediaListStatus(anilistId, kAnilistPlanned.toString()));
        co_return;
    }
    // A removal of an entry with another status ends quietly, while an add in the same state
    // throws.
    if (!status || !planned)
        co_return; // nothing planned to take off
    co_await m_life.guard(m_client.deleteMediaListEntry(anilistId));
}

QCoro::Task<qint64> AnilistCatalogSource::viewerId()
{
    if (m_viewerId)
        co_return qint64(*m_viewerId);
    auto read = [this] { return m_client.getViewerId(); };
    // Callers that arrive while a read is running share it instead of starting their own.
    SharedFuture<qint64> pending = m_viewerIdLoad.run(read);
    const qint64 id = co_await m_life.guard(pending);
    // Reached only when the read succeeded, so a failure is not remembered and a later call tries
    // again.
    m_viewerId = id;
    co_return id;
}

QCoro::Task<QList<CatalogItem>> AnilistCatalogSource::toCatalogItems(QList<AnilistMedia> media)
{
    // Hands back the helper's task without being a coroutine itself. The list is moved into the
    // helper's by-value parameter, so the task owns its media.
    return anilistCatalogItems(m_mappings, std::move(media));
}

} // namespace zorvan
