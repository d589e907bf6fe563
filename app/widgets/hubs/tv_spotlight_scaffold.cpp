/*
 * Chooses the item the spotlight shows and derives its texts, artwork, accent and layout. A
 * selection goes through the controller's debouncer, whose valueChanged makes the scaffold resolve
 * again: the item is looked up in the current hubs, overlaid with its catalogue entry, if any, and
 * then turned into title, metadata and summary. Geometry takes a separate path, relayout(), which
 * depends on sizes, card settings and hubs but not on the item. The setters call whichever path
 * their value affects, and the getters at the end read what the last resolve() left.
 */
#include "app/widgets/hubs/tv_spotlight_scaffold.h"

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/core/catalog_labels.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/clock.h"
#include "app/utils/layout_constants.h"
#include "app/widgets/hubs/tv_browse_rail_layout.h"
#include "app/widgets/media_parts/media_rating_badge.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvan {

TvSpotlightController::TvSpotlightController(QObject *parent) : QObject(parent) {}

TvSpotlightController::~TvSpotlightController()
{
    // A waiting selection holds a plain pointer to this object, so it must not run any more.
    m_debouncer.cancel();
}

void TvSpotlightController::select(const MediaItem &item)
{
    if (m_disposed)
        return;
    // The item is captured by value, as the caller's may be gone when the call runs. The
    // comparison waits as well: going from A to B and back to A before the delay ends finds A
    // still shown and sends no signal.
    m_debouncer.run([this, item] {
        if (m_value && m_value->globalKey() == item.globalKey())
            return;
        m_value = item;
        Q_EMIT valueChanged();
    });
}

// Returns the hubs' own copy of the selected item, so refreshed data shows up without a new
// selection. With hubs holding nothing, A and B, and C, a selected C gives C; a selection that is
// in none of them gives A, the first item of the first hub that has one. Without any items the
// result is empty.
std::optional<MediaItem> TvSpotlightController::resolve(const QList<MediaHub> &hubs) const
{
    std::optional<MediaItem> fallback;
    const std::optional<QString> selected = m_value ? std::optional<QString>(m_value->globalKey()) : std::nullopt;
    for (const MediaHub &hub : hubs) {
        if (hub.items.isEmpty())
            continue;
        if (!fallback)
            fallback = hub.items.first();
        // With nothing selected the first filled hub settles it.
        if (!selected)
            break;
        for (const MediaItem &item : hub.items) {
            if (item.globalKey() == *selected)
                return item;
        }
    }
    return fallback;
}

void TvSpotlightController::dispose()
{
    m_debouncer.cancel();
    // Later calls of select() are ignored, and the line below drops every receiver of
    // valueChanged. resolve() still works with the last value.
    m_disposed = true;
    disconnect(this, &TvSpotlightController::valueChanged, nullptr, nullptr);
}

TvSpotlightGeometry tvSpotlightGeometry(QSizeF screen, double scale, double railEstimate)
{
    const double h = screen.height();
    TvSpotlightGeometry geometry;
    // At a height of 1080 and scale 1 this is 81, within 64 and 120.
    geometry.topBand = std::clamp(0.075 * h, 64 * scale, 120 * scale);
    // The rail gets its share of the height or its estimate plus a gap, whichever is larger. At
    // 1080 and an estimate of 500 that is 518.4 against 508.
    const double railArea = std::max(std::clamp(0.48 * h, 160.0, 820.0), railEstimate + 8 * scale);
    // On a low screen the room left below the top band wins: a height of 400 and an estimate of
    // 300 ask for 308 but get 400 - 64 - 96 = 240. It never goes below 0.
    geometry.railArea = std::min(railArea, std::max(h - geometry.topBand - 96 * scale, 0.0));
    geometry.inset = std::clamp(24 * scale, 18.0, 40.0);
    return geometry;
}

TvSpotlightInfo tvSpotlightInfo(const i18n::Translations &texts, const MediaItem &item, bool hideSpoilers,
                                bool hasRatings)
{
    TvSpotlightInfo info;
    const bool hideSummary = hideSpoilers && item.shouldHideSpoiler();
    // Episodes go by their show's name, with an empty name treated like a missing one.
    info.title = item.grandparentTitle() && !item.grandparentTitle()->isEmpty() ? *item.grandparentTitle()
                                                                                : item.displayTitle();
    using Part = SpotlightMetadataPart;
    // The order of the appends is the order on screen. The priority is separate and is passed on
    // by metadataParts() as dropPriority.
    if (item.isEpisode()) {
        if (const std::optional<QString> label = formatSeasonEpisodeLabel(item.parentIndex(), item.index()))
            info.metadata << Part{.text = *label, .priority = 0};
    }
    if (item.isMovie())
        info.metadata << Part{.text = texts.discover()->movie(), .priority = 3};
    else if (item.isShow())
        info.metadata << Part{.text = texts.discover()->tvShow(), .priority = 3};
    // Only a placeholder that marks the position; the ratings themselves are looked up in
    // metadataParts().
    if (hasRatings)
        info.metadata << Part{.kind = Part::Kind::ratings, .priority = 4};
    if (item.contentRating() && !item.contentRating()->isEmpty())
        info.metadata << Part{.text = formatContentRating(*item.contentRating()), .priority = 2};
    if (item.durationMs())
        info.metadata << Part{.text = formatDurationTextual(texts, *item.durationMs()), .priority = 1};
    // An episode without a release date falls back to its year, like everything else.
    if (item.isEpisode() && item.originallyAvailableAt() && !item.originallyAvailableAt()->isEmpty())
        info.metadata << Part{.text = formatFullDate(texts, *item.originallyAvailableAt()), .priority = 0};
    else if (item.year())
        info.metadata << Part{.text = QString::number(*item.year()), .priority = 0};
    // A hidden summary is replaced by the episode's title. For a hidden item that isn't an episode
    // both stay empty.
    if (!hideSummary)
        info.summary = item.summary().value_or(QString());
    else if (item.isEpisode())
        info.episodeTitle = item.title().value_or(QString());
    return info;
}

TvSpotlightProjection projectTvSpotlight(const i18n::Translations &texts, const MediaItem &item, int physicalWidth,
                                         const QDateTime &now)
{
    TvSpotlightProjection shown{.item = item};
    const std::optional<CatalogItem> entry = readableCatalogItem(item);
    // Items that don't come from a catalogue pass through unchanged, without accent, next episode
    // or id.
    if (!entry)
        return shown;
    // The banner is preferred, then a backdrop chosen for the width in physical pixels. An empty
    // address counts as none.
    std::optional<QString> banner = entry->bannerUrl;
    if (!banner || banner->isEmpty())
        banner = entry->backdropFor(physicalWidth);
    MediaItem::Changes changes;
    changes.clearLogoPath = entry->logoUrl && !entry->logoUrl->isEmpty() ? entry->logoUrl : std::nullopt;
    // The same picture goes into both fields. With no picture found, neither is set among the
    // changes.
    if (banner && !banner->isEmpty()) {
        changes.artPath = *banner;
        changes.backdropPaths = QStringList{*banner};
    }
    shown.item = item.copyWith(changes);
    shown.accent = _parseCatalogAccent(entry->accentColor);
    if (entry->nextEpisode)
        shown.nextEpisode = nextEpisodeLabel(texts, *entry->nextEpisode, now);
    // The range is checked before narrowing: an id of 2147483648 is left out instead of wrapping
    // to a negative number.
    if (entry->ids.tmdb && *entry->ids.tmdb > 0 && *entry->ids.tmdb <= std::numeric_limits<int>::max())
        shown.tmdbId = int(*entry->ids.tmdb);
    return shown;
}

// ---- the scaffold ----

TvSpotlightScaffoldState::TvSpotlightScaffoldState(QQuickItem *parent) : QQuickItem(parent)
{
    // Gives the geometry a value before the first input arrives.
    relayout();
}

TvSpotlightScaffoldState::~TvSpotlightScaffoldState()
{
    disconnect(m_controllerConnection);
}

void TvSpotlightScaffoldState::setInputs(TvSpotlightScaffoldInputs inputs)
{
    // Compared before the new inputs overwrite the old ones in the move below.
    const bool logosChanged = inputs.logos != m_inputs.logos;
    const bool cornerChanged = inputs.cornerBackdrop != m_inputs.cornerBackdrop;
    m_inputs = std::move(inputs);
    // Without card settings, the values from the separate setters stay in force. Density is held
    // within 1 to 5, so 7 becomes 5.
    if (const std::optional<MediaCardSettings> &settings = m_inputs.cardSettings) {
        m_density = std::clamp(settings->libraryDensity, 1, 5);
        m_mode = settings->episodePosterMode;
        m_fullCardLayout = settings->tvFullCardLayout;
    }
    if (cornerChanged)
        Q_EMIT cornerBackdropChanged();
    // A new resolver is made only for a new logo source; other changes keep the present one. Its
    // callback just signals, since clearLogoPath() reads the logo at that moment.
    if (logosChanged)
        m_logo = std::make_unique<TmdbLogoResolver>(m_inputs.logos, [this] { Q_EMIT spotlightChanged(); });
    if (m_inputs.controller != m_controller) {
        // Otherwise the former controller would still trigger resolve().
        disconnect(m_controllerConnection);
        m_controller = m_inputs.controller;
        if (m_controller)
            m_controllerConnection = connect(m_controller, &TvSpotlightController::valueChanged, this,
                                             &TvSpotlightScaffoldState::resolve);
    }
    // Both run on every call, because the hubs feed the rail's height as well as the choice of the
    // item.
    relayout();
    resolve();
}

void TvSpotlightScaffoldState::setTexts(i18n::Translations *texts)
{
    if (texts == m_texts)
        return;
    m_texts = texts;
    resolve();
}

void TvSpotlightScaffoldState::setScreenSize(QSizeF size)
{
    // A size without width or height is ignored and the last usable one kept.
    if (size == m_screenSize || size.isEmpty())
        return;
    // Taken before the size changes, for the comparison below: a change of height alone moves the
    // layout but leaves the item as it is.
    const int width = physicalWidth();
    m_screenSize = size;
    relayout();
    // A catalogue entry's backdrop variant follows the width.
    if (physicalWidth() != width && m_item)
        resolve();
}

void TvSpotlightScaffoldState::setForegroundLeft(double left)
{
    if (left == m_foregroundLeft)
        return;
    // The left edge has no part in the rail's estimate, so a signal is enough.
    m_foregroundLeft = left;
    Q_EMIT geometryChanged();
}

void TvSpotlightScaffoldState::setForegroundWidth(double width)
{
    if (width == m_foregroundWidth)
        return;
    m_foregroundWidth = width;
    relayout();
}

void TvSpotlightScaffoldState::setDensity(int density)
{
    if (density == m_density)
        return;
    m_density = density;
    relayout();
}

void TvSpotlightScaffoldState::setEpisodePosterModeIndex(int mode)
{
    // Clamped before the cast, so that any number yields a valid mode: -1 becomes the first.
    const auto next = EpisodePosterMode(std::clamp(mode, 0, int(EpisodePosterMode::episodeThumbnail)));
    if (next == m_mode)
        return;
    m_mode = next;
    relayout();
}

void TvSpotlightScaffoldState::setFullCardLayout(bool on)
{
    if (on == m_fullCardLayout)
        return;
    m_fullCardLayout = on;
    relayout();
}

void TvSpotlightScaffoldState::setHideSpoilersSetting(bool hide)
{
    if (hide == m_hideSpoilersSetting)
        return;
    m_hideSpoilersSetting = hide;
    resolve();
}

double TvSpotlightScaffoldState::scale() const
{
    return TvLayoutConstants::scaleForSize(m_screenSize);
}

void TvSpotlightScaffoldState::relayout()
{
    // The rail sits beside the side navigation: the foreground's width when
    // known, else the screen's.
    const QSizeF foreground(m_foregroundWidth > 0 ? m_foregroundWidth : m_screenSize.width(), m_screenSize.height());
    const double estimate =
            TvBrowseRailLayout::estimateHeight(m_density, m_mode, m_fullCardLayout, m_inputs.hubs, foreground);
    const TvSpotlightGeometry next = tvSpotlightGeometry(m_screenSize, scale(), estimate);
    // An unchanged result stays silent, so callers may call this freely.
    if (next == m_geometry)
        return;
    m_geometry = next;
    Q_EMIT geometryChanged();
}

void TvSpotlightScaffoldState::resolve()
{
    m_item = m_controller ? m_controller->resolve(m_inputs.hubs) : std::nullopt;
    // Without a controller there is no selection, so a temporary one yields the first item of the
    // first filled hub.
    if (!m_controller && !m_inputs.hubs.isEmpty())
        m_item = TvSpotlightController().resolve(m_inputs.hubs);
    // Everything derived is reset first. If there is no item or no texts yet, nothing of the
    // previous item lingers.
    m_info = {};
    std::optional<quint32> accent;
    QString nextEpisode;
    std::optional<int> tmdbId;
    if (m_item && m_texts) {
        TvSpotlightProjection shown = projectTvSpotlight(*m_texts, *m_item, physicalWidth(), appClock().now());
        // The projected item replaces the plain one before the texts are made, so the info, the
        // ratings and the logo request all read the same version.
        m_item = std::move(shown.item);
        accent = shown.accent;
        nextEpisode = shown.nextEpisode.value_or(QString());
        tmdbId = shown.tmdbId;
        // The value from the inputs, when given, overrides the setting.
        const bool hide = m_inputs.hideSpoilers.value_or(m_hideSpoilersSetting);
        m_info = tvSpotlightInfo(*m_texts, *m_item, hide, !mediaRatingsFor(*m_item).isEmpty());
    }
    if (m_logo) {
        std::optional<TmdbLogoResolver::Request> request;
        if (m_item)
            request = TmdbLogoResolver::Request{.item = *m_item,
                                                .client = m_inputs.clientFor ? m_inputs.clientFor(*m_item) : nullptr,
                                                .tmdbId = tmdbId};
        // Called without an item too, with an empty request, so the resolver doesn't keep the
        // previous one.
        m_logo->setItem(std::move(request));
    }
    if (accent != m_accent) {
        m_accent = accent;
        Q_EMIT accentChanged();
    }
    if (nextEpisode != m_nextEpisodeLine) {
        m_nextEpisodeLine = nextEpisode;
        Q_EMIT nextEpisodeLineChanged();
    }
    // Sent on every run, unlike the two signals above, and after them, so its receivers find the
    // accent and the next episode already updated.
    Q_EMIT spotlightChanged();
}

int TvSpotlightScaffoldState::physicalWidth() const
{
    // Rounded up: 1366 at a ratio of 1.25 is 1707.5 and gives 1708.
    return int(std::ceil(m_screenSize.width() * m_devicePixelRatio));
}

void TvSpotlightScaffoldState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Entering another window can change the ratio as well, so both changes lead to the same
    // check.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        followDevicePixelRatio();
}

void TvSpotlightScaffoldState::followDevicePixelRatio()
{
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    if (ratio == m_devicePixelRatio || ratio <= 0)
        return;
    m_devicePixelRatio = ratio;
    // The physical width has changed, and with it perhaps the backdrop variant of a catalogue
    // item.
    resolve();
}

QString TvSpotlightScaffoldState::clearLogoPath() const
{
    // Once there is a resolver its answer counts, even an empty one. The item's own logo is used
    // only without it.
    if (m_logo)
        return m_logo->logo().value_or(QString());
    return m_item ? m_item->clearLogoPath().value_or(QString()) : QString();
}

QStringList TvSpotlightScaffoldState::rotationPaths() const
{
    // The height is a divisor below.
    if (!m_item || m_screenSize.height() <= 0)
        return {};
    return m_item->heroRotationPaths(m_screenSize.width() / m_screenSize.height());
}

QStringList TvSpotlightScaffoldState::artworkCandidates() const
{
    if (!m_item || m_screenSize.height() <= 0)
        return {};
    QStringList candidates = m_item->heroArtCandidates(m_screenSize.width() / m_screenSize.height());
    // The thumbnail comes last, after the candidates for this aspect ratio.
    if (m_item->thumbPath() && !m_item->thumbPath()->isEmpty())
        candidates << *m_item->thumbPath();
    return candidates;
}

QString TvSpotlightScaffoldState::metadataLine() const
{
    QStringList parts;
    for (const SpotlightMetadataPart &part : m_info.metadata) {
        // Ratings have no text form here and are left out of the line.
        if (part.kind == SpotlightMetadataPart::Kind::text && !part.text.isEmpty())
            parts << part.text;
    }
    return parts.join(QStringLiteral("  \u2022  "));
}

QVariantList TvSpotlightScaffoldState::metadataParts() const
{
    QVariantList parts;
    for (const SpotlightMetadataPart &part : m_info.metadata) {
        if (part.kind == SpotlightMetadataPart::Kind::ratings) {
            QVariantList ratings;
            // The item can be read without a test: resolve() resets the info and adds a ratings
            // part only while there is an item.
            for (const MediaRatingSource &rating : mediaRatingsFor(*m_item))
                ratings << QVariantMap{{QStringLiteral("source"), rating.source},
                                       {QStringLiteral("value"), rating.value}};
            parts << QVariantMap{{QStringLiteral("ratings"), ratings}, {QStringLiteral("dropPriority"), part.priority}};
        } else if (!part.text.isEmpty()) {
            parts << QVariantMap{{QStringLiteral("text"), part.text}, {QStringLiteral("dropPriority"), part.priority}};
        }
    }
    return parts;
}

} // namespace zorvan
