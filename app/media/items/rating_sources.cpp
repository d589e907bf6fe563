#include "app/media/items/rating_sources.h"

#include "app/i18n/translations.h"

#include <cmath>

namespace zorvan {

namespace {

QString percentOf(double value)
{
    return QString::number(std::lround(value * 10)) + u'%';
}

} // namespace

std::optional<RatingSourceInfo> ratingInfoForSource(const QString &source, double value)
{
    const bool fresh = value >= 6;
    if (source == u"imdb")
        return RatingSourceInfo{QString::number(value, 'f', 1), QStringLiteral("assets/rating_icons/imdb.svg"),
                                1.9839216092191976};
    if (source == u"tmdb")
        return RatingSourceInfo{percentOf(value), QStringLiteral("assets/rating_icons/tmdb.svg"), 1.3871064467766117};
    if (source == u"rottenTomatoes" || source == u"rottenTomatoesCritic")
        return fresh ? RatingSourceInfo{percentOf(value), QStringLiteral("assets/rating_icons/rt_fresh.svg"),
                                        0.9823008849557522}
                     : RatingSourceInfo{percentOf(value), QStringLiteral("assets/rating_icons/rt_rotten.svg"),
                                        1.0357142857142858};
    if (source == u"rottenTomatoesAudience")
        return fresh ? RatingSourceInfo{percentOf(value), QStringLiteral("assets/rating_icons/rt_upright.svg"),
                                        0.7589285714285714}
                     : RatingSourceInfo{percentOf(value), QStringLiteral("assets/rating_icons/rt_spilled.svg"),
                                        1.3218390804597702};
    return std::nullopt;
}

std::optional<QString> ratingSourceLabel(const i18n::Translations &texts, const QString &source)
{
    const auto *names = texts.common()->ratingSource();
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

} // namespace zorvan
