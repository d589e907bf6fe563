/*
 * Maps catalogue enumerations and small catalogue values to display texts in the language of the
 * Translations passed in. The functions keep no state: each takes a text group under
 * texts.explore() and picks or fills one entry of it. An enumeration goes through a switch without
 * a default branch, and the return after the switch answers a value outside the enumerators. Where
 * the result is optional, nullopt means there is nothing to show, so callers have to test it
 * before use. Rank and season labels both get their season word from seasonName, which keeps their
 * wording alike.
 */
#include "app/catalog/core/catalog_labels.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"

namespace zorvan {

// The returned word is also an argument of the longer texts built in rankLabel and seasonLabel, so
// a change here shows in those too.
QString seasonName(const i18n::Translations &texts, CatalogSeasonName name)
{
    const auto *season = texts.explore()->season();
    switch (name) {
    case CatalogSeasonName::winter:
        return season->winter();
    case CatalogSeasonName::spring:
        return season->spring();
    case CatalogSeasonName::summer:
        return season->summer();
    case CatalogSeasonName::fall:
        return season->fall();
    }
    // Only a value that matches no enumerator gets here, such as one cast from an integer; it
    // yields a null QString, which isEmpty() reports as empty.
    return {};
}

// The allTime flag decides which fields count: an all-time rank is worded by scope and ignores
// season and year, a seasonal one is worded by its period and ignores scope.
std::optional<QString> rankLabel(const i18n::Translations &texts, const CatalogRank &rank)
{
    const auto *badge = texts.explore()->badge();
    if (rank.allTime) {
        switch (rank.scope) {
        case CatalogRankScope::popular:
            return badge->rankPopular({.n = rank.rank});
        case CatalogRankScope::airing:
            return badge->rankAiring({.n = rank.rank});
        case CatalogRankScope::rated:
            return badge->rankRated({.n = rank.rank});
        case CatalogRankScope::trending:
            return badge->rankTrending({.n = rank.rank});
        }
        return std::nullopt;
    }
    // The fullest period wins: season with year, then season alone, then year alone. Rank 7 with
    // summer and 2021 first builds "Summer 2021" and passes that on as the season argument; with
    // 2021 alone the period is the plain digits "2021", without digit grouping.
    QString period;
    if (rank.season && rank.year)
        period = texts.explore()->season()->withYear({.season = seasonName(texts, *rank.season), .year = *rank.year});
    else if (rank.season)
        period = seasonName(texts, *rank.season);
    else if (rank.year)
        period = QString::number(*rank.year);
    else
        return std::nullopt;
    // The period is already a finished text here, so one translation entry serves all three forms
    // of it.
    return badge->rankSeasonal({.n = rank.rank, .season = period});
}

QString seasonLabel(const i18n::Translations &texts, const CatalogSeasonInfo &info)
{
    const QString name = seasonName(texts, info.name);
    // Tests whether a year is present, not its value; a season without one is a valid label by
    // itself.
    if (!info.year)
        return name;
    return texts.explore()->season()->withYear({.season = name, .year = *info.year});
}

// The is4k flag matters only while a request is still open: pending, approved and processing then
// collapse into one text, whereas the standard variant names each of the three separately.
QString requestStateLabel(const i18n::Translations &texts, CatalogRequestState state, bool is4k)
{
    const auto *badge = texts.explore()->badge();
    switch (state) {
    case CatalogRequestState::pending:
        return is4k ? badge->requested4k() : badge->pendingApproval();
    case CatalogRequestState::approved:
        return is4k ? badge->requested4k() : badge->requested();
    case CatalogRequestState::processing:
        return is4k ? badge->requested4k() : badge->processing();
    // The two refused or broken outcomes ignore is4k, so the label alone does not tell which
    // variant was declined or failed.
    case CatalogRequestState::declined:
        return badge->declined();
    case CatalogRequestState::failed:
        return badge->requestFailed();
    }
    return {};
}

std::optional<QString> availabilityLabel(const i18n::Translations &texts, CatalogAvailability availability, bool is4k)
{
    const auto *badge = texts.explore()->badge();
    // The 4K variant is settled before the switch, so a partly available 4K entry gives nullopt
    // and never falls through to the standard "partly available" text.
    if (is4k) {
        if (availability == CatalogAvailability::available)
            return badge->availableIn4k();
        return std::nullopt;
    }
    switch (availability) {
    case CatalogAvailability::available:
        return badge->available();
    case CatalogAvailability::partiallyAvailable:
        return badge->partiallyAvailable();
    // Unavailable is a normal state without a label, unlike the final return, which covers values
    // outside the enumeration.
    case CatalogAvailability::unavailable:
        return std::nullopt;
    }
    return std::nullopt;
}

// A new relation type needs a case here as well as a text; without the case it would be shown as
// an empty string.
QString relationLabel(const i18n::Translations &texts, CatalogRelationType type)
{
    const auto *relation = texts.explore()->relation();
    switch (type) {
    case CatalogRelationType::prequel:
        return relation->prequel();
    case CatalogRelationType::sequel:
        return relation->sequel();
    case CatalogRelationType::sideStory:
        return relation->sideStory();
    case CatalogRelationType::spinOff:
        return relation->spinOff();
    case CatalogRelationType::alternativeVersion:
        return relation->alternativeVersion();
    case CatalogRelationType::summary:
        return relation->summary();
    case CatalogRelationType::parentStory:
        return relation->parentStory();
    case CatalogRelationType::adaptation:
        return relation->adaptation();
    case CatalogRelationType::other:
        return relation->other();
    }
    return {};
}

QString creditRoleLabel(const i18n::Translations &texts, CatalogCreditRole role)
{
    const auto *roles = texts.explore()->creditRole();
    switch (role) {
    case CatalogCreditRole::director:
        return roles->director();
    case CatalogCreditRole::writer:
        return roles->writer();
    case CatalogCreditRole::producer:
        return roles->producer();
    case CatalogCreditRole::creator:
        return roles->creator();
    case CatalogCreditRole::composer:
        return roles->composer();
    }
    return {};
}

QString sourceMaterialLabel(const i18n::Translations &texts, CatalogSourceMaterial material)
{
    const auto *source = texts.explore()->sourceMaterial();
    switch (material) {
    case CatalogSourceMaterial::original:
        return source->original();
    case CatalogSourceMaterial::manga:
        return source->manga();
    case CatalogSourceMaterial::lightNovel:
        return source->lightNovel();
    case CatalogSourceMaterial::novel:
        return source->novel();
    case CatalogSourceMaterial::visualNovel:
        return source->visualNovel();
    case CatalogSourceMaterial::game:
        return source->game();
    case CatalogSourceMaterial::webComic:
        return source->webComic();
    case CatalogSourceMaterial::musicRelease:
        return source->musicRelease();
    case CatalogSourceMaterial::otherMedia:
        return source->otherMedia();
    }
    return {};
}

QString formatLabel(const i18n::Translations &texts, CatalogFormat format)
{
    const auto *formats = texts.explore()->format();
    switch (format) {
    case CatalogFormat::tv:
        return formats->tv();
    case CatalogFormat::tvShort:
        return formats->tvShort();
    case CatalogFormat::movie:
        return formats->movie();
    case CatalogFormat::special:
        return formats->special();
    // OVA and ONA are literals and take no part in translation, unlike the other formats.
    case CatalogFormat::ova:
        return QStringLiteral("OVA");
    case CatalogFormat::ona:
        return QStringLiteral("ONA");
    case CatalogFormat::music:
        return formats->music();
    case CatalogFormat::other:
        return formats->other();
    }
    return {};
}

QString statusLabel(const i18n::Translations &texts, CatalogAirStatus status)
{
    const auto *statuses = texts.explore()->status();
    switch (status) {
    case CatalogAirStatus::airing:
        return statuses->airing();
    case CatalogAirStatus::ended:
        return statuses->ended();
    case CatalogAirStatus::canceled:
        return statuses->canceled();
    case CatalogAirStatus::upcoming:
        return statuses->upcoming();
    }
    return {};
}

// The current time is a parameter, so the label is a snapshot: it counts down only when the caller
// asks again with a later time.
QString nextEpisodeLabel(const i18n::Translations &texts, const CatalogNextEpisode &next, const QDateTime &now)
{
    // timeUntil answers milliseconds and count() passes that bare number on, so the formatter
    // works in milliseconds: 9,000,000 is 2h 30min. An airing time in the past gives 0, not a
    // negative duration.
    const QString duration = formatDurationTextual(texts, next.timeUntil(now).count());
    const auto *badge = texts.explore()->badge();
    // Only the presence of the number is tested, so an episode numbered 0 still gets the numbered
    // wording.
    if (next.episode)
        return badge->nextEpisodeIn({.episode = *next.episode, .duration = duration});
    return badge->nextAiringIn({.duration = duration});
}

} // namespace zorvan
