/*
 * Serves catalogue rows, search, details and watchlist membership from a Trakt account, turning
 * the client's answers into the app's own catalogue types. Rows and search funnel through
 * fromEntries or fromMedia, which drop titles without an id and pass the rest to toCatalogItem;
 * the free functions above the class parse single fields and answer none for what they can't read.
 * Details load people and related titles side by side, and a failure of either is logged and
 * leaves its part empty, while row, search and watchlist failures reach the caller. Requests are
 * awaited under m_life, which the destructor ends.
 */
#include "app/catalog/services/trakt_catalog_source.h"

#include "app/catalog/services/catalog_log.h"
#include "app/i18n/locale_settings.h"
#include "app/trackers/services/trakt/trakt_catalog_reads.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/country_codes.h"

#include <QDate>
#include <QTimeZone>

#include <utility>

namespace zorvan {

namespace {

// Upper limit on cast members in one detail, counted over regular cast and guest stars together.
constexpr qsizetype kTraktCastCap = 20;

// An ISO 8601 date-time (or a bare date, as the start of that day in UTC);
// none when absent or unparsable.
std::optional<QDateTime> traktDateTime(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(*text, Qt::ISODate);
        if (date.isValid())
            parsed = date.startOfDay(QTimeZone::utc());
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// One id of the five is enough. fromEntries and fromMedia leave out a title that has none, since
// nothing could then identify it in a later detail or watchlist request.
bool traktHasUsableId(const TraktIds &ids)
{
    return ids.imdb || ids.tmdb || ids.tvdb || ids.trakt || ids.slug;
}

// The match is exact and case-sensitive, unlike the weekday match below. A status outside these
// lists gives none instead of a guessed value, so a new service status leaves the air status
// unset.
std::optional<CatalogAirStatus> traktAirStatus(const std::optional<QString> &status)
{
    if (!status)
        return std::nullopt;
    const QString &s = *status;
    if (s == u"returning series" || s == u"continuing")
        return CatalogAirStatus::airing;
    if (s == u"ended")
        return CatalogAirStatus::ended;
    if (s == u"canceled")
        return CatalogAirStatus::canceled;
    if (s == u"in production" || s == u"post production" || s == u"planned" || s == u"upcoming" || s == u"pilot"
        || s == u"rumored")
        return CatalogAirStatus::upcoming;
    return std::nullopt;
}

// 1 = Monday to 7 = Sunday, from an English day name in any case.
std::optional<qint64> traktWeekday(const std::optional<QString> &day)
{
    if (!day)
        return std::nullopt;
    static constexpr std::array<QStringView, 7> kDays{u"monday", u"tuesday",  u"wednesday", u"thursday",
                                                      u"friday", u"saturday", u"sunday"};
    const QString lower = day->toLower();
    // The index starts at 0 and the result at 1: "Thursday" is lowered to "thursday", found at
    // index 3 and returned as 4.
    for (qsizetype i = 0; i < qsizetype(kDays.size()); ++i) {
        if (lower == kDays[i])
            return i + 1;
    }
    return std::nullopt;
}

// "HH:mm" from a time of at least that shape ("21:00", "21:00:30"); none otherwise.
std::optional<QString> traktBroadcastTime(const std::optional<QString> &time)
{
    // The size test must come first, because at(2) and the later at(i) calls need those characters
    // to exist. "9:00" has four characters and gives none.
    if (!time || time->size() < 5 || time->at(2) != u':')
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = QStringView(*time).mid(0, 2).toInt(&hourOk, 10);
    const int minute = QStringView(*time).mid(3, 2).toInt(&minuteOk, 10);
    // Hours run from 0 to 23 and minutes from 0 to 59, so "24:00" gives none.
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    // toInt takes a sign; only digits make a time.
    for (const int i : {0, 1, 3, 4}) {
        // For example "+9:30" has its colon in the right place and reads as hour 9 and minute 30,
        // so it passes every earlier test and is turned away here.
        if (!time->at(i).isDigit())
            return std::nullopt;
    }
    return time->left(5);
}

// A weekday or a time is needed to make a broadcast; a timezone alone gives none. Either one may
// be missing in the result, so readers must check both.
std::optional<CatalogBroadcast> traktBroadcast(const std::optional<TraktAirs> &airs)
{
    if (!airs)
        return std::nullopt;
    CatalogBroadcast broadcast;
    broadcast.weekday = traktWeekday(airs->day);
    broadcast.time = traktBroadcastTime(airs->time);
    if (!broadcast.weekday && !broadcast.time)
        return std::nullopt;
    broadcast.timezone = airs->timezone;
    return broadcast;
}

// Gathers the title's main language, its language list and its available translations, in that
// order, lowered and without repeats. With language "en", languages "EN" and "fr", and
// translations "fr" and "de", the result is "en", "fr", "de".
std::optional<QStringList> traktLanguages(const TraktCatalogMedia &media)
{
    QStringList out;
    const auto add = [&out](const QString &code) {
        if (code.isEmpty())
            return;
        const QString lower = code.toLower();
        if (!out.contains(lower))
            out.append(lower);
    };
    if (media.language)
        add(*media.language);
    // The loop walks pointers to the two optional lists, so neither is copied; both belong to
    // `media`, which outlives the loop.
    for (const std::optional<QStringList> *list : {&media.languages, &media.availableTranslations}) {
        if (*list) {
            for (const QString &code : **list)
                add(code);
        }
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// Users who favorited the title come before those who recommended it. Nothing merges the two
// lists, so a user in both appears twice, once with each reason. Users without a name are skipped.
std::optional<QList<CatalogRecommender>> traktRecommenders(const TraktCatalogMedia &media)
{
    QList<CatalogRecommender> out;
    const auto add = [&out](const std::optional<QList<TraktRecommendationUser>> &users,
                            CatalogRecommendationReason reason) {
        if (!users)
            return;
        for (const TraktRecommendationUser &user : *users) {
            if (!user.username || user.username->isEmpty())
                continue;
            out.append(CatalogRecommender{
                    .username = *user.username, .name = user.name, .note = user.notes, .reason = reason});
        }
    };
    add(media.favoritedBy, CatalogRecommendationReason::favorited);
    add(media.recommendedBy, CatalogRecommendationReason::recommended);
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

CatalogItemIds traktCatalogIds(const TraktIds &ids)
{
    CatalogItemIds out;
    out.trakt = ids.trakt;
    out.slug = ids.slug;
    out.imdb = ids.imdb;
    out.tmdb = ids.tmdb;
    out.tvdb = ids.tvdb;
    return out;
}

// An entry may carry one job, a list of jobs or both. They are lowered into one list, and a single
// match is enough. Roles other than the three handled here never match.
bool traktHasCreditRole(const TraktCastEntry &entry, CatalogCreditRole role)
{
    QStringList jobs;
    if (entry.job)
        jobs.append(entry.job->toLower());
    if (entry.jobs) {
        for (const QString &job : *entry.jobs)
            jobs.append(job.toLower());
    }
    for (const QString &job : jobs) {
        switch (role) {
        case CatalogCreditRole::director:
            // Whole job names are compared, so "assistant director" doesn't count as a director.
            if (job == u"director" || job == u"co-director")
                return true;
            break;
        case CatalogCreditRole::writer:
            if (job == u"writer" || job == u"screenplay" || job == u"story" || job == u"teleplay")
                return true;
            break;
        case CatalogCreditRole::producer:
            // The suffix begins with a space, so "executive producer" matches as a separate word;
            // the plain "producer" has no such space and needs its own test.
            if (job == u"producer" || job.endsWith(u" producer"))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// A missing person, a missing name and an empty name all give none. Callers rely on this: once a
// name came back, entry.person is known to be set.
std::optional<QString> traktPersonName(const TraktCastEntry &entry)
{
    if (!entry.person || !entry.person->name || entry.person->name->isEmpty())
        return std::nullopt;
    return entry.person->name;
}

// The line under a cast member's name: the characters joined by commas, then the translated
// episode count, with a middle dot between the two when both exist. Empty character names are left
// out, and none is returned when neither part remains.
std::optional<QString> traktCastSecondary(const TraktCastEntry &entry, const i18n::Translations &texts)
{
    QStringList parts;
    if (entry.characters) {
        QStringList characters;
        for (const QString &character : *entry.characters) {
            if (!character.isEmpty())
                characters.append(character);
        }
        if (!characters.isEmpty())
            parts.append(characters.join(QStringLiteral(", ")));
    }
    if (entry.episodeCount)
        parts.append(texts.explore()->badge()->episodesShort({.n = *entry.episodeCount}));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

TraktCatalogType traktTypeFor(MediaKind kind)
{
    return kind == MediaKind::movie ? TraktCatalogType::movies : TraktCatalogType::shows;
}

CatalogPage traktPage(QList<CatalogItem> items, int page, int pageCount, std::optional<qint64> total)
{
    CatalogPage out;
    out.items = std::move(items);
    // Page 2 of 3 has more and page 3 of 3 has not; a page count of 0 also reads as no more.
    out.hasMore = page < pageCount;
    out.total = total;
    return out;
}

// Must be called from within a catch block, because the error text comes from
// std::current_exception(), which is null elsewhere.
void traktLogDetailFailure(QStringView label, const QString &identityKey)
{
    appLogger(lcCatalog())
            .debug(QStringLiteral("Trakt: catalog %1 load failed for %2").arg(label, identityKey),
                   errorText(std::current_exception()));
}

// `id` and `identityKey` are taken by value because a coroutine keeps references as they are, and
// the caller's strings could be gone when it resumes. `client` stays a reference and must outlive
// the task.
QCoro::Task<std::optional<TraktPeople>> traktLoadPeople(TraktClient &client, TraktCatalogType type, QString id,
                                                        QString identityKey)
{
    try {
        // The co_await has to stand inside the try: returning the inner task unawaited would let
        // its failure pass by the catch and fail the whole detail.
        co_return co_await client.catalog().getPeople(type, id);
    } catch (...) {
        traktLogDetailFailure(u"people", identityKey);
    }
    co_return std::nullopt;
}

// Works as traktLoadPeople does: a failure is logged and becomes none, so fetchDetail can tell a
// failed load from an empty list.
QCoro::Task<std::optional<QList<TraktCatalogMedia>>> traktLoadRelated(TraktClient &client, TraktCatalogType type,
                                                                      QString id, QString identityKey)
{
    try {
        co_return co_await client.catalog().getRelated(type, id);
    } catch (...) {
        traktLogDetailFailure(u"related", identityKey);
    }
    co_return std::nullopt;
}

} // namespace

TraktCatalogSource::TraktCatalogSource(TraktClient &client, std::function<const i18n::Translations *()> texts)
    : m_client(client), m_texts(std::move(texts))
{}

TraktCatalogSource::~TraktCatalogSource()
{
    m_life.end();
}

QString TraktCatalogSource::displayName() const
{
    return QStringLiteral("Trakt");
}

QList<CatalogRowId> TraktCatalogSource::supportedRows() const
{
    return {CatalogRowId::watchlist,      CatalogRowId::recommendedMovies, CatalogRowId::recommendedShows,
            CatalogRowId::trendingMovies, CatalogRowId::trendingShows,     CatalogRowId::popularMovies,
            CatalogRowId::popularShows};
}

QCoro::Task<CatalogPage> TraktCatalogSource::fetchRow(CatalogRowId row, int limit, int page)
{
    TraktCatalogReads &reads = m_client.catalog();
    switch (row) {
    case CatalogRowId::watchlist: {
        // The watchlist mixes movies and shows, so no kind is passed and fromEntries reads it from
        // each entry. The rows below ask for one type and pass its kind along.
        const TrackerPage<TraktCatalogEntry> answer = co_await m_life.guard(reads.getWatchlist(limit, page));
        co_return traktPage(fromEntries(answer.items), answer.page, answer.pageCount, answer.itemCount);
    }
    case CatalogRowId::recommendedMovies:
    case CatalogRowId::recommendedShows: {
        const bool movies = row == CatalogRowId::recommendedMovies;
        const QList<TraktCatalogMedia> answer = co_await m_life.guard(
                reads.getRecommended(movies ? TraktCatalogType::movies : TraktCatalogType::shows, limit));
        // The recommendations read takes a limit but no page, so the answer is the whole row: no
        // further page and no total.
        co_return CatalogPage{fromMedia(answer, movies ? MediaKind::movie : MediaKind::show), false, std::nullopt};
    }
    case CatalogRowId::trendingMovies:
    case CatalogRowId::trendingShows: {
        const bool movies = row == CatalogRowId::trendingMovies;
        const TrackerPage<TraktCatalogEntry> answer = co_await m_life.guard(
                reads.getTrending(movies ? TraktCatalogType::movies : TraktCatalogType::shows, limit, page));
        co_return traktPage(fromEntries(answer.items, movies ? MediaKind::movie : MediaKind::show), answer.page,
                            answer.pageCount, answer.itemCount);
    }
    case CatalogRowId::popularMovies:
    case CatalogRowId::popularShows: {
        const bool movies = row == CatalogRowId::popularMovies;
        const TrackerPage<TraktCatalogMedia> answer = co_await m_life.guard(
                reads.getPopular(movies ? TraktCatalogType::movies : TraktCatalogType::shows, limit, page));
        co_return traktPage(fromMedia(answer.items, movies ? MediaKind::movie : MediaKind::show), answer.page,
                            answer.pageCount, answer.itemCount);
    }
    default:
        break;
    }
    // Reached by rows that supportedRows() doesn't list; no request has been sent by then.
    throw ArgumentError(QStringLiteral("Trakt does not serve %1").arg(enumName(row)));
}

QCoro::Task<QList<CatalogItem>> TraktCatalogSource::search(QString query)
{
    const QString trimmed = query.trimmed();
    // A query of nothing but spaces is answered here without a request.
    if (trimmed.isEmpty())
        co_return QList<CatalogItem>();
    const TrackerPage<TraktCatalogEntry> answer = co_await m_life.guard(m_client.catalog().searchCatalog(trimmed));
    co_return fromEntries(answer.items);
}

QCoro::Task<CatalogDetail> TraktCatalogSource::fetchDetail(CatalogItem item)
{
    std::optional<QString> id;
    // The ids are tried in the order Trakt id, slug, IMDb id. An item that has only TMDB or TVDB
    // ids leaves `id` unset and comes back unchanged with empty lists.
    if (item.ids.trakt)
        id = QString::number(*item.ids.trakt);
    else if (item.ids.slug)
        id = item.ids.slug;
    else if (item.ids.imdb)
        id = item.ids.imdb;
    if (!id)
        co_return CatalogDetail{std::move(item), {}, {}, {}};

    const TraktCatalogType type = traktTypeFor(item.kind);
    // Taken before the item is moved from further down; both loads use it to name the title in the
    // log.
    const QString identityKey = item.identityKey();
    const LifeGuard::Token life = m_life.token();
    // Both calls are under way before either is awaited.
    const SharedFuture<std::optional<TraktPeople>> peopleCall =
            share(traktLoadPeople(m_client, type, *id, identityKey));
    const SharedFuture<std::optional<QList<TraktCatalogMedia>>> relatedCall =
            share(traktLoadRelated(m_client, type, *id, identityKey));
    const std::optional<TraktPeople> people = co_await peopleCall;
    const std::optional<QList<TraktCatalogMedia>> related = co_await relatedCall;
    // The source may have ended while the two loads ran. This check stands before the first use of
    // a member after the waits, namely texts(); the token is a local, so it can be asked without
    // touching the source.
    co_await life.check();

    CatalogDetail out;
    const QList<CatalogCredit> credits = people ? creditsFrom(people->crew) : QList<CatalogCredit>();
    if (credits.isEmpty()) {
        out.item = std::move(item);
    } else {
        // The credits travel in an otherwise blank item, so the merge has nothing else to bring
        // in. Without credits the merge is skipped and the item is moved as it is.
        CatalogItem bare{.source = CatalogSourceId::trakt, .kind = item.kind, .title = QString()};
        bare.credits = credits;
        out.item = item.enrichedWith(bare);
    }
    out.cast = castFrom(people, texts());
    // The kind is read from out.item because `item` may have been moved from above.
    if (related)
        out.recommendations = fromMedia(*related, out.item.kind);
    co_return out;
}

QCoro::Task<std::optional<CatalogItemIds>> TraktCatalogSource::resolveItemIds(MediaKind kind, ExternalIds externalIds)
{
    Q_UNUSED(kind);
    const CatalogItemIds ids = CatalogItemIds::fromExternal(externalIds);
    // Only these three outside ids count. The answer is built from the given ids alone, so no
    // request is made and the kind plays no part.
    if (!ids.imdb && !ids.tmdb && !ids.tvdb)
        co_return std::nullopt;
    co_return ids;
}

void TraktCatalogSource::dispose()
{
    disposeWatchlistMachinery();
}

// A missing title becomes an empty string; most other absent fields stay none. `watchers` and
// `addedAt` come from the list entry around the media, so fromMedia leaves them out.
CatalogItem TraktCatalogSource::toCatalogItem(const TraktCatalogMedia &media, MediaKind kind,
                                              std::optional<qint64> watchers, std::optional<QDateTime> addedAt)
{
    CatalogItem item{.source = CatalogSourceId::trakt,
                     .kind = kind,
                     .title = media.title.value_or(QString()),
                     .ids = traktCatalogIds(media.ids)};
    item.year = media.year;
    item.overview = media.overview;
    item.runtimeMinutes = media.runtime;
    item.rating = media.rating;
    item.votes = media.votes;
    item.genres = media.genres;
    item.certification = media.certification;
    item.trailerUrl = webAddressOrNone(media.trailer);
    item.airStatus = traktAirStatus(media.status);
    item.episodeCount = media.airedEpisodes;
    item.network = media.network;
    if (media.images) {
        item.posterUrl = media.images->primaryPoster();
        item.backdropUrl = media.images->primaryBackdrop();
        item.logoUrl = media.images->primaryLogo();
    }
    // The audience is set when at least one of its two numbers is known, so either may still be
    // none inside it.
    if (watchers || media.commentCount) {
        CatalogAudience audience;
        audience.watchingNow = watchers;
        audience.comments = media.commentCount;
        item.audience = audience;
    }
    item.broadcast = traktBroadcast(media.airs);
    // The release date wins over the first airing when both are given. The choice is made on
    // presence, so an unreadable release date gives none and doesn't fall back to the first
    // airing.
    item.releaseDate = traktDateTime(media.released ? media.released : media.firstAired);
    item.addedAt = std::move(addedAt);
    item.originalTitle = media.originalTitle;
    item.tagline = media.tagline;
    if (media.country && !media.country->isEmpty())
        item.countries = QStringList{CountryCodes::normalizeCode(*media.country)};
    item.languages = traktLanguages(media);
    item.recommenders = traktRecommenders(media);
    return item;
}

QList<CatalogItem> TraktCatalogSource::fromEntries(const QList<TraktCatalogEntry> &entries,
                                                   std::optional<MediaKind> kind)
{
    QList<CatalogItem> out;
    out.reserve(entries.size());
    for (const TraktCatalogEntry &entry : entries) {
        if (!entry.movie && !entry.show)
            continue;
        // Without a fixed kind, an entry typed as something else, such as "episode", is dropped
        // even when it carries its show; otherwise the show would be listed in its place. Entries
        // with no type pass.
        if (!kind && entry.type && *entry.type != u"movie" && *entry.type != u"show")
            continue;
        // The test at the top of the loop guarantees that the show is set whenever the movie is
        // not.
        const TraktCatalogMedia &media = entry.movie ? *entry.movie : *entry.show;
        if (!traktHasUsableId(media.ids))
            continue;
        MediaKind entryKind = MediaKind::movie;
        if (kind)
            entryKind = *kind;
        else if (entry.type)
            entryKind = *entry.type == u"movie" ? MediaKind::movie : MediaKind::show;
        else
            entryKind = entry.show ? MediaKind::show : MediaKind::movie;
        out.append(toCatalogItem(media, entryKind, entry.watchers, traktDateTime(entry.listedAt)));
    }
    return out;
}

QList<CatalogItem> TraktCatalogSource::fromMedia(const QList<TraktCatalogMedia> &media, MediaKind kind)
{
    QList<CatalogItem> out;
    out.reserve(media.size());
    for (const TraktCatalogMedia &one : media) {
        if (traktHasUsableId(one.ids))
            out.append(toCatalogItem(one, kind));
    }
    return out;
}

QList<CatalogCastMember> TraktCatalogSource::castFrom(const std::optional<TraktPeople> &people,
                                                      const i18n::Translations &texts)
{
    QList<CatalogCastMember> out;
    if (!people)
        return out;
    for (const QList<TraktCastEntry> *list : {&people->cast, &people->guestStars}) {
        for (const TraktCastEntry &entry : *list) {
            // Checked before each entry and across both lists. With 18 named cast members and 5
            // named guest stars, the first 2 guests are taken. Entries without a name are skipped
            // and use up no place.
            if (out.size() >= kTraktCastCap)
                return out;
            const std::optional<QString> name = traktPersonName(entry);
            if (!name)
                continue;
            std::optional<QString> image;
            if (entry.person->images)
                image = TraktImages::firstUrl(entry.person->images->headshot);
            out.append(CatalogCastMember{
                    .name = *name, .secondary = traktCastSecondary(entry, texts), .imageUrl = std::move(image)});
        }
    }
    return out;
}

// Credits come out grouped by role, directors first, then writers, then producers, each group in
// crew order. The crew is walked once per role, so one person can hold several roles.
QList<CatalogCredit> TraktCatalogSource::creditsFrom(const QList<TraktCastEntry> &crew)
{
    QList<CatalogCredit> out;
    for (const CatalogCreditRole role :
         {CatalogCreditRole::director, CatalogCreditRole::writer, CatalogCreditRole::producer}) {
        // Marks where this role's credits begin, so the repeat check looks at this role alone. A
        // director listed twice, once in other letter case, gets one credit, yet still gets a
        // second one as writer.
        const qsizetype roleStart = out.size();
        for (const TraktCastEntry &entry : crew) {
            const std::optional<QString> name = traktPersonName(entry);
            if (!name || !traktHasCreditRole(entry, role))
                continue;
            bool known = false;
            for (qsizetype i = roleStart; i < out.size() && !known; ++i)
                known = out[i].name.compare(*name, Qt::CaseInsensitive) == 0;
            if (!known)
                out.append(CatalogCredit{.name = *name, .role = role});
        }
    }
    return out;
}

// Prefers the texts from the callback, asked anew at each call so a language change is picked up.
// With no callback, or a null answer, it falls back to settings built on first need and kept in a
// member, which keeps the returned reference valid.
const i18n::Translations &TraktCatalogSource::texts() const
{
    if (m_texts) {
        if (const i18n::Translations *current = m_texts())
            return *current;
    }
    if (!m_baseTexts)
        m_baseTexts = std::make_unique<i18n::LocaleSettings>();
    return m_baseTexts->currentTranslations();
}

QCoro::Task<WatchlistKeyPage> TraktCatalogSource::fetchWatchlistKeyPage(int page, int limit)
{
    const TrackerPage<TraktCatalogEntry> answer = co_await m_life.guard(m_client.catalog().getWatchlist(limit, page));
    WatchlistKeyPage out;
    // Uses the same filter as the watchlist row, so an entry the row leaves out gets no key group
    // either. A page can thus hold fewer groups than `limit`, and hasMore is taken from the page
    // counts instead.
    for (const CatalogItem &item : fromEntries(answer.items))
        out.groups.append(membershipKeysFor(item.kind, item.ids));
    out.hasMore = answer.page < answer.pageCount;
    co_return out;
}

QString TraktCatalogSource::watchlistLogLabel() const
{
    return QStringLiteral("Trakt: watchlist");
}

QStringList TraktCatalogSource::membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const
{
    return defaultMembershipKeys(kind, ids);
}

// Adding and removing send the same body, a list with one entry under the name of its kind. A
// movie with Trakt id 12 goes out as "movies" holding one object whose "ids" carry that 12 and the
// other known ids.
QCoro::Task<void> TraktCatalogSource::performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add)
{
    TraktIds traktIds;
    traktIds.trakt = ids.trakt;
    traktIds.slug = ids.slug;
    traktIds.imdb = ids.imdb;
    traktIds.tmdb = ids.tmdb;
    traktIds.tvdb = ids.tvdb;
    Json entry = Json::object();
    entry["ids"] = traktIds.toJson();
    Json body = Json::object();
    body[kind == MediaKind::show ? "shows" : "movies"] = Json::array({std::move(entry)});
    if (add)
        co_await m_life.guard(m_client.catalog().addToWatchlist(std::move(body)));
    else
        co_await m_life.guard(m_client.catalog().removeFromWatchlist(std::move(body)));
}

} // namespace zorvan
