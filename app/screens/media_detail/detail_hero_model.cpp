/*
 * Flattens a media item and a few caller options into plain fields that QML can bind to. setItem()
 * rewrites the fields in one pass and leaves signalling to a single notify() at its end. The
 * artwork lists are worked out on request instead, from the item copy kept by the last setItem().
 */
#include "app/screens/media_detail/detail_hero_model.h"
#include "app/widgets/followed_rows.h"

#include "app/widgets/media_parts/media_rating_badge.h"

namespace zorvan {

DetailHeroModel::DetailHeroModel(QObject *parent) : QObject(parent)
{
    // Runs while the fields still hold their defaults, so the first setItem() is measured against
    // an empty page.
    m_sections.remember();
    m_infoRowsModel = followedRows(this, &DetailHeroModel::infoRows, &DetailHeroModel::infoChanged);
}

void DetailHeroModel::setItem(const i18n::Translations &texts, const MediaItem &item, const Options &options)
{
    m_item = item;
    // The plain id stands in when the item has no server id.
    m_itemKey = item.serverId() ? item.globalKey() : item.id();
    m_serverId = item.serverId().value_or(QString());
    m_title = item.displayTitle();
    const auto kind = detail_page::chooseLogoOrTitle(item, options.tmdbLogoUrl, options.downloadedLogoPath.has_value());
    switch (kind) {
    case detail_page::LogoOrTitle::tmdbLogo:
        m_logoKind = LogoKind::tmdbLogo;
        m_logoPath = *options.tmdbLogoUrl;
        break;
    case detail_page::LogoOrTitle::title:
        m_logoKind = LogoKind::title;
        // Cleared so that a path from an earlier setItem() does not linger beside a plain title.
        m_logoPath.clear();
        break;
    case detail_page::LogoOrTitle::downloadedLogo:
        m_logoKind = LogoKind::downloadedLogo;
        m_logoPath = *options.downloadedLogoPath;
        break;
    case detail_page::LogoOrTitle::serverLogo:
        m_logoKind = LogoKind::serverLogo;
        m_logoPath = item.clearLogoPath().value_or(QString());
        break;
    }
    m_factChips = detail_page::heroFactChips(texts, item);
    m_genres = item.genres().value_or(QStringList());
    m_ratingBadges = ratingBadgeEntries(mediaRatingsFor(item));
    m_showUserRatingChip = !options.offline;
    m_userRating = detail_page::userRatingChip(texts, item, options.supportsStarRating);
    m_summary = item.summary().value_or(QString());
    m_metaLine = detail_page::heroMetaLine(texts, item).value_or(QString());
    m_techLine = detail_page::mobileTechLine(texts, item).value_or(QString());
    // Rows are appended below, so without this a second setItem() would add to the rows of the
    // first.
    m_infoRows.clear();
    for (const detail_page::InfoRow &row : detail_page::infoRows(texts, item))
        m_infoRows << QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}};
    m_hasCast = item.roles() && !item.roles()->isEmpty();
    // Must stay last: slots run during the signals and read the getters, so every field has to
    // belong to the new item by then.
    m_sections.notify();
}

QStringList DetailHeroModel::artCandidates(double aspectRatio) const
{
    return m_item ? m_item->heroArtCandidates(aspectRatio) : QStringList();
}

QStringList DetailHeroModel::rotationPaths(double aspectRatio) const
{
    return m_item ? m_item->heroRotationPaths(aspectRatio) : QStringList();
}

} // namespace zorvan
