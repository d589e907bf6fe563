#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/media/items/episode_options.h"
#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/settings/settings_enums.h"
#include "app/utils/material_icons.h"
#include "app/utils/media_image_helper.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <list>
#include <optional>
#include <variant>

// What a media card shows, decided without drawing: the artwork to load and
// its second choice, the spoken label, the lines under the title, the
// watch-state overlay and the badges of catalogue entries. The card's QML
// draws exactly these values.

namespace zorvan {

namespace i18n {
class Translations;
}
class BaseSharedPreferencesService;

// The six settings a card is built from, each with its default.
struct MediaCardSettings
{
    ViewMode viewMode = ViewMode::grid;
    int libraryDensity = 5;
    EpisodePosterMode episodePosterMode = EpisodePosterMode::episodeThumbnail;
    bool showEpisodeNumberOnCards = true;
    bool hideSpoilers = false;
    bool showUnwatchedCount = true;
    // "tv_full_card_layout": the TV rails draw full-bleed artwork cards.
    bool tvFullCardLayout = false;

    static MediaCardSettings read(BaseSharedPreferencesService &settings);
    friend bool operator==(const MediaCardSettings &, const MediaCardSettings &) = default;
};

// A card's subject: a media item (catalogue entries arrive as items), a
// playlist, or anything else, given by its plain text form.
using MediaCardSubject = std::variant<QString, MediaItem, MediaPlaylist>;

// ---- failed artwork paths ----

// ---- artwork ----

struct PosterImageArgs
{
    std::optional<CardShape> cardShape;
    const CatalogItem *catalogItem = nullptr;
    std::optional<EpisodePosterMode> episodePosterMode;
    bool isOffline = false;
    std::optional<double> height;
    std::optional<double> width;
    std::optional<QString> localFilePath;
    bool mixedHubContext = false;
    double devicePixelRatio = 1.0;
    // The paths that failed before, skipped for their second choice; none:
    // nothing is skipped.
    const FailedPosterUrls *failedUrls = nullptr;
};

// The artwork element of a card: an image of a server path (through the
// client of `serverId`, none offline), or a skeleton box with an icon.
struct PosterImage
{
    bool skeleton = false;
    std::optional<QString> serverId;
    bool offline = false;
    std::optional<QString> imagePath;
    // The second choice shown when the image fails (square and poster only).
    std::optional<QString> retryPath;
    ImageType imageType = ImageType::poster;
    IconGlyph fallbackIcon;
    bool blur = false; // spoiler blur, sigma 12
    std::optional<double> width;
    std::optional<double> height;
    std::optional<QString> localFilePath;
    int fadeInMs = 300;
};

PosterImage _buildPosterImage(const MediaCardSubject &subject, const PosterImageArgs &args,
                              const MediaCardSettings &settings);
// What the image becomes after its load failed: the second choice (no local
// file, no further retry), remembering the failed path unless the path could
// not be turned into a request at all. nullopt without a second choice.
std::optional<PosterImage> _retryWithFallback(const PosterImage &failed, bool unresolvedUrl,
                                              FailedPosterUrls *failedUrls);

IconGlyph _mediaPosterFallbackIcon(const MediaCardSubject &subject);
bool _isArtist(const MediaCardSubject &subject);
bool _showsWatchedIndicator(const MediaCardSubject &subject);
// Artists are clipped to an oval and outlined with a radius of 9999.
bool clipsToOval(const MediaCardSubject &subject);
double _posterFocusRadius(const MediaCardSubject &subject, std::optional<double> radius, double themeRadius);

// ---- texts ----

QString mediaCardSemanticLabel(const i18n::Translations &texts, const MediaCardSubject &subject);

// " E<n>" when episode numbers are shown and known; else "".
QString _episodeNumberSuffix(const MediaItem &item, const MediaCardSettings &settings);

bool _hasClickableTitle(const MediaItem &item);
bool _hasPointerDetailLinks(const MediaItem &item);

// A line under a card's title. An episode row is "S<n>" (a detail link when
// `seasonLink`) followed by `rest`; any other line is `text` alone.
struct CardSubtitle
{
    QString text;
    bool episodeRow = false;
    QString season;
    QString rest;
    bool seasonLink = false;

    bool isEmpty() const { return text.isEmpty(); }
    friend bool operator==(const CardSubtitle &, const CardSubtitle &) = default;
};

CardSubtitle _buildEpisodeSubtitleRow(const MediaItem &item, bool allowDetailLinks, const MediaCardSettings &settings);
// The subtitle under a grid card.
CardSubtitle buildMetadataSubtitle(const i18n::Translations &texts, const MediaItem &item,
                                   const CatalogItem *catalogItem, bool allowDetailLinks,
                                   const MediaCardSettings &settings);
// "<n> items" for a playlist with children, else "".
QString buildPlaylistMeta(const i18n::Translations &texts, const MediaPlaylist &playlist);
// Parts joined by " • ": compact is rating, year, duration; full adds the
// content rating, edition, genres and studio (or network).
QString _buildMediaMetadataLine(const i18n::Translations &texts, const MediaItem &item, const CatalogItem *catalogItem,
                                bool compact = false);
// The metadata line of a playlist's list row.
QString playlistMetadataLine(const i18n::Translations &texts, const MediaPlaylist &playlist);

// ---- catalogue badges ----

// At most three badge texts in priority order; `now` only when the entry has
// a next episode (the next-episode badge needs it).
QStringList _buildCatalogBadgeLabels(const i18n::Translations &texts, const CatalogItem *entry,
                                     const std::optional<QDateTime> &now);
std::optional<QString> _catalogAvailabilityBadge(const i18n::Translations &texts, const CatalogItem &entry);
std::optional<QString> _catalogRequestBadge(const i18n::Translations &texts, const CatalogItem &entry);
std::optional<QString> _catalogNextEpisodeBadge(const i18n::Translations &texts, const CatalogItem &entry,
                                                const std::optional<QDateTime> &now);
std::optional<QString> _catalogRankBadge(const i18n::Translations &texts, const CatalogItem &entry);
std::optional<QString> _catalogViewersBadge(const i18n::Translations &texts, const CatalogItem &entry);
std::optional<QString> _catalogEpisodeBadge(const i18n::Translations &texts, const CatalogItem &entry);
// "12K", "1.5M" in the texts' locale.
QString _formatCompactCatalogNumber(const i18n::Translations &texts, qint64 n);
// "85%" for 0.85 in the texts' locale.
QString _formatCatalogPercent(const i18n::Translations &texts, double x);

// The colour of an accent text "#rrggbb" as 0xAARRGGBB (opaque); nullopt for
// any other form.
std::optional<quint32> _parseCatalogAccent(const std::optional<QString> &text);
// The catalogue entry `item` carries; an entry that cannot be decoded counts
// as none (noted in the debug log).
std::optional<CatalogItem> readableCatalogItem(const MediaItem &item);

} // namespace zorvan
