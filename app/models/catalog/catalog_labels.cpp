#include "app/models/catalog/catalog_labels.h"

#include "app/i18n/translations.h"

namespace zorvan {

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
    return {};
}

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
    QString period;
    if (rank.season && rank.year)
        period = texts.explore()->season()->withYear({.season = seasonName(texts, *rank.season), .year = *rank.year});
    else if (rank.season)
        period = seasonName(texts, *rank.season);
    else if (rank.year)
        period = QString::number(*rank.year);
    else
        return std::nullopt;
    return badge->rankSeasonal({.n = rank.rank, .season = period});
}

} // namespace zorvan
