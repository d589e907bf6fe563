/*
 * Turns one card configuration into the values that QML draws, and carries out the card's taps and
 * menus. The catalogue entry and the watch-state patch are prepared first; rebuild() then combines
 * them with the settings into the effective item, poster, texts and badges, and emits the signals.
 * Configuration, settings, patch and cell-height changes all lead back to rebuild(). Taps and the
 * media menu run as detached coroutines that may outlast the card, so they check a life token
 * before touching members after a wait. Both share m_menuShowing, which blocks taps and a second
 * media menu while one is open.
 */
#include "app/widgets/cards/media_card.h"

#include "app/i18n/translations.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/layout_constants.h"
#include "app/widgets/cards/media_card_layouts.h"

#include <QMetaEnum>
#include <QPointer>

namespace zorvan {

namespace {

// The address serves purely as a token to compare and is never read through. Subjects other than
// media items have no identity and give null.
const void *identityOf(const MediaCardSubject &subject)
{
    if (const auto *item = std::get_if<MediaItem>(&subject))
        return &item->variant();
    return nullptr;
}

} // namespace

// m_effective is initialised from m_config.item because config has been moved from by then; this
// relies on m_config being declared before m_effective.
MediaCardState::MediaCardState(MediaCardEnvironment &environment, MediaCardConfig config, QObject *parent)
    : QObject(parent), m_environment(environment), m_config(std::move(config)), m_effective(m_config.item)
{
    m_settings = m_environment.settings();
    connect(&m_environment, &MediaCardEnvironment::settingsChanged, this, [this] {
        const MediaCardSettings next = m_environment.settings();
        // Compared with the card's own copy, so a signal that brings equal settings costs no
        // rebuild.
        if (next == m_settings)
            return;
        m_settings = next;
        rebuild();
    });
    // The order matters: rebuild() reads both the catalogue entry and the patch selector, so they
    // have to be in place before it runs.
    cacheCatalogItem();
    followWatchState();
    rebuild();
}

MediaCardState::~MediaCardState() = default;

void MediaCardState::setConfig(MediaCardConfig config)
{
    m_config = std::move(config);
    // A null identity cannot prove that the subject is unchanged, so the cache is renewed then
    // too. This also clears the entry and accent left by an earlier media item when a playlist
    // takes its place.
    if (identityOf(m_config.item) != m_catalogSource || !identityOf(m_config.item))
        cacheCatalogItem();
    followWatchState();
    rebuild();
}

void MediaCardState::cacheCatalogItem()
{
    m_catalogSource = identityOf(m_config.item);
    m_catalogItem.reset();
    if (const auto *item = std::get_if<MediaItem>(&m_config.item))
        m_catalogItem = readableCatalogItem(*item);
    m_accent = m_catalogItem ? _parseCatalogAccent(m_catalogItem->accentColor) : std::nullopt;
}

// Follows only this item's patch in the store, so one watched mark elsewhere
// does not rebuild this card.
void MediaCardState::followWatchState()
{
    WatchStateStore *store = m_environment.watchStateStore();
    const auto *item = std::get_if<MediaItem>(&m_config.item);
    if (!store || !item) {
        // Dropping the selector ends the subscription to the store, and rebuild() then shows the
        // subject as configured.
        m_patch.reset();
        return;
    }
    // The item is captured by value, so the selector does not depend on m_config, which
    // setConfig() may replace while the subscription goes on.
    std::function<std::optional<WatchStateSnapshot>()> selector = [store, item = *item] {
        return store->patchForItem(item);
    };
    // An existing selector is redirected to the new item and keeps its callback, so a new
    // configuration does not need a new subscription object.
    if (m_patch) {
        m_patch->setListenable(store, &WatchStateStore::changed);
        m_patch->setSelector(std::move(selector));
        return;
    }
    m_patch = std::make_unique<ListenableSelector<std::optional<WatchStateSnapshot>>>(
            store, &WatchStateStore::changed, std::move(selector),
            [this](const std::optional<WatchStateSnapshot> &) { rebuild(); });
}

EpisodePosterMode MediaCardState::posterMode() const
{
    // The card's own mode wins; the user's setting fills in when the configuration leaves it open.
    return m_config.episodePosterMode.value_or(m_settings.episodePosterMode);
}

QVariantList MediaCardState::imageSection() const
{
    // rebuild() compares this list before and after its work, so a property that notifies through
    // imageChanged() has to appear here, or a change in it alone would raise no signal. The same
    // goes for the other section lists.
    return {imageSkeleton(),  imagePath(), imageServerId(), imageTypeName(),
            imageLocalFile(), imageBlur(), hasRetry(),      fallbackIcon()};
}

QVariantList MediaCardState::watchStateSection() const
{
    return {showsWatchedIndicator(), watchedMark(), unwatchedCountText(), playbackProgress(), seasonProgress()};
}

QVariantList MediaCardState::layoutSection() const
{
    return {QVariant::fromValue(presentation()),
            cellHeightKnown(),
            densityFactor(),
            listPosterWidth(),
            listPosterHeight(),
            clipOval(),
            imageRadius(),
            focusRadius(),
            rankInset(),
            cardWidth(),
            artworkHeight()};
}

QVariantList MediaCardState::decorationSection() const
{
    return {badges(), hasAccent(), accentColor(), rank(), overlayTitle(), largeTitleStyle()};
}

void MediaCardState::rebuild()
{
    // Image and watch-state values come from m_poster, m_watched and m_effective, which are
    // overwritten below, so they have to be recorded first.
    const QVariantList imageBefore = imageSection();
    const QVariantList watchStateBefore = watchStateSection();
    const QVariantList layoutBefore = layoutSection();
    const QVariantList decorationBefore = decorationSection();
    const i18n::Translations &texts = m_environment.texts();
    // Starts from the configured item and not from the previous effective one, so patches do not
    // pile up and a withdrawn patch leaves no trace.
    m_effective = m_config.item;
    if (const auto *item = std::get_if<MediaItem>(&m_config.item); item && m_patch)
        m_effective = WatchStateStore::applyPatch(*item, m_patch->value());

    // Both pointers look into members, so m_effective and m_catalogItem must not be reassigned
    // further down in this function.
    const MediaItem *item = mediaItem();
    const CatalogItem *entry = m_catalogItem ? &*m_catalogItem : nullptr;
    const MediaCardPresentation shown = presentation();

    // The artwork's local file: offline only, from the downloads.
    std::optional<QString> localFile;
    if (m_config.isOffline && item && item->serverId())
        localFile = m_environment.downloadedArtworkPath(*item);

    // The box depends on the presentation. A grid card with a catalogue entry or a height gets its
    // width reduced: with width 150 and a rank whose inset is 20 the image is given 150 - 6 - 20 =
    // 124, without a rank 144.
    PosterImageArgs args{.cardShape = m_config.cardShape,
                         .catalogItem = entry,
                         .episodePosterMode = m_config.episodePosterMode,
                         .isOffline = m_config.isOffline,
                         .height = m_config.height,
                         .localFilePath = localFile,
                         .mixedHubContext = m_config.mixedHubContext,
                         .devicePixelRatio = m_environment.devicePixelRatio()};
    if (shown == MediaCardPresentation::list) {
        // List rows pass their box only to catalogue entries.
        args.height.reset();
        if (entry) {
            args.width = listPosterWidth();
            args.height = listPosterHeight();
        }
    } else if (shown == MediaCardPresentation::fullBleed) {
        args.width = m_config.width;
    } else if (entry || m_config.height) {
        // Without a catalogue entry or a height the image takes its box.
        if (m_config.width)
            args.width = *m_config.width - 6 - (m_config.rank ? m_config.rankInset : 0);
    }
    args.failedUrls = &m_environment.failedPosterUrls();
    // Replaces any second choice that imageFailed() had switched to; the record of failed paths
    // passed along lets the choice take earlier failures into account.
    m_poster = _buildPosterImage(m_effective, args, m_settings);

    // Subjects without a media item get empty layers, so their progress values read -1.
    m_watched = item ? watchedIndicatorLayers(*item, std::nullopt, m_settings.showUnwatchedCount, true)
                     : WatchedIndicatorLayers{};
    m_semanticLabel = mediaCardSemanticLabel(texts, m_effective);
    const bool links = !m_config.onTap;
    // The branches below each fill only some of these texts, so all are emptied first; otherwise a
    // card that changes its subject would keep lines of the old one.
    m_subtitle = {};
    m_metadataLine.clear();
    m_listSubtitle.clear();
    m_summary.clear();
    // The first matching case wins. An episode with a season number and a season id gets the
    // linked episode row; one that lacks the id but has season 2 and an episode index falls
    // through to "S2" plus the episode suffix.
    if (item) {
        if (shown != MediaCardPresentation::list)
            m_subtitle = buildMetadataSubtitle(texts, *item, entry, links, m_settings);
        else if (item->isEpisode() && item->parentIndex() && item->parentId())
            m_subtitle = _buildEpisodeSubtitleRow(*item, links, m_settings);
        else if (item->kind() == MediaKind::album && item->albumArtistTitle())
            m_listSubtitle = *item->albumArtistTitle();
        else if (item->kind() == MediaKind::track && item->trackArtistTitle())
            m_listSubtitle = *item->trackArtistTitle();
        else if (item->parentIndex() && item->index())
            m_listSubtitle = QStringLiteral("S") + QString::number(*item->parentIndex())
                    + _episodeNumberSuffix(*item, m_settings);
        else if (const auto subtitle = item->displaySubtitle())
            m_listSubtitle = *subtitle;
        else if (item->parentTitle())
            m_listSubtitle = *item->parentTitle();
        // The summary after this line stays empty if spoilers are hidden and the item counts as
        // one. The effective item is tested, so a watch-state patch can change the outcome.
        m_metadataLine = _buildMediaMetadataLine(texts, *item, entry, false);
        if (!(m_settings.hideSpoilers && item->shouldHideSpoiler()))
            m_summary = item->summary().value_or(QString());
    } else if (const auto *playlist = std::get_if<MediaPlaylist>(&m_effective)) {
        m_subtitle = CardSubtitle{.text = buildPlaylistMeta(texts, *playlist)};
        m_metadataLine = playlistMetadataLine(texts, *playlist);
        m_summary = playlist->overview.value_or(QString());
    }
    // The clock is read just for entries with a next episode; for the others no time is passed on.
    const std::optional<QDateTime> now =
            entry && entry->nextEpisode ? std::optional<QDateTime>(m_environment.now()) : std::nullopt;
    m_badges = shown == MediaCardPresentation::list ? QStringList() : _buildCatalogBadgeLabels(texts, entry, now);
    // Emitted on every rebuild without a comparison, unlike the section signals after it, so
    // bindings on the texts are evaluated again each time.
    Q_EMIT changed();
    if (imageSection() != imageBefore)
        Q_EMIT imageChanged();
    if (watchStateSection() != watchStateBefore)
        Q_EMIT watchStateChanged();
    if (layoutSection() != layoutBefore)
        Q_EMIT layoutChanged();
    if (decorationSection() != decorationBefore)
        Q_EMIT decorationChanged();
}

MediaCardPresentation MediaCardState::presentation() const
{
    // The user's view mode is the starting point, and the host's force flags override it.
    bool grid = m_settings.viewMode == ViewMode::grid;
    if (m_config.forceListMode)
        grid = false;
    else if (m_config.forceGridMode)
        grid = true;
    if (!grid)
        return MediaCardPresentation::list;
    // A full-bleed card needs a bounded height. With fullBleedImage set, no configured height and
    // cellHeightKnown false, the card falls back to the plain grid form.
    const bool finiteHeight = m_config.height.has_value() || m_cellHeightKnown;
    return m_config.fullBleedImage && finiteHeight ? MediaCardPresentation::fullBleed : MediaCardPresentation::grid;
}

QString MediaCardState::presentationName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Presentation>().valueToKey(int(presentation())));
}

void MediaCardState::setCellHeightKnown(bool known)
{
    // Stops a repeated value here, since a rebuild would redo the poster and all texts for
    // nothing.
    if (known == m_cellHeightKnown)
        return;
    m_cellHeightKnown = known;
    rebuild();
}

bool MediaCardState::detailLinks() const
{
    const MediaItem *item = mediaItem();
    // On TV the links exist only with accessible navigation. A card with its own onTap has none on
    // any platform.
    return !(m_environment.isTvLayout() && !m_environment.accessibleNavigation()) && !m_config.onTap && item
            && _hasPointerDetailLinks(*item);
}

bool MediaCardState::hasContextMenu() const
{
    // False does not mean that a menu request is ignored: showContextMenu() still calls
    // onLongPress or opens the catalogue menu in these cases.
    return !m_catalogItem && !m_config.onLongPress;
}

QString MediaCardState::title() const
{
    if (const auto *playlist = std::get_if<MediaPlaylist>(&m_effective))
        return playlist->name;
    if (const MediaItem *item = mediaItem())
        return item->displayTitle();
    return {};
}

bool MediaCardState::titleIsLink() const
{
    const MediaItem *item = mediaItem();
    return !m_config.onTap && item && _hasClickableTitle(*item);
}

QString MediaCardState::viewDetailsHint() const
{
    return m_environment.texts().mediaMenu()->viewDetails();
}

int MediaCardState::summaryMaxLines() const
{
    const int density = m_settings.libraryDensity;
    // A wide poster next to a source line leaves the summary one line less: density 4 gives 3
    // lines instead of 4. The result never falls below 1 here, or below 2 in the general case.
    if (showsSourceLine() && listPosterShape() == CardShape::wide)
        return density < 3 ? 1 : density - 1;
    return std::max(density, 2);
}

bool MediaCardState::showsSourceLine() const
{
    const MediaItem *item = mediaItem();
    // A server name counts only if the host asked for it, while a library label is enough by
    // itself.
    return item && ((m_config.showServerName && item->serverName()) || m_config.libraryLabel);
}

QString MediaCardState::sourceLine() const
{
    const MediaItem *item = mediaItem();
    if (!item)
        return {};
    QStringList parts;
    if (item->serverName())
        parts << *item->serverName();
    if (m_config.libraryLabel)
        parts << *m_config.libraryLabel;
    return parts.join(QStringLiteral(" • "));
}

QString MediaCardState::backend() const
{
    const MediaItem *item = mediaItem();
    return item ? enumName(item->backend()) : QString();
}

double MediaCardState::densityFactor() const
{
    return LibraryDensity::factor(m_settings.libraryDensity);
}

CardShape MediaCardState::listPosterShape() const
{
    // The configured shape comes first, then the shape the item has under the current poster mode;
    // subjects without a media item use the poster shape.
    if (m_config.cardShape)
        return *m_config.cardShape;
    if (const MediaItem *item = mediaItem())
        return item->cardShape(posterMode());
    return CardShape::poster;
}

double MediaCardState::listPosterWidth() const
{
    return MediaCardListLayout::posterWidth(m_settings.libraryDensity, listPosterShape());
}

double MediaCardState::listPosterHeight() const
{
    return MediaCardListLayout::posterHeight(m_settings.libraryDensity, listPosterShape());
}

QString MediaCardState::imageTypeName() const
{
    return enumName(m_poster.imageType);
}

bool MediaCardState::showsWatchedIndicator() const
{
    return mediaItem() && _showsWatchedIndicator(m_effective);
}

QString MediaCardState::unwatchedCountText() const
{
    // The namespace is spelled out because this method has the same name as the free function and
    // would hide it.
    return m_watched.unwatchedCount ? zorvan::unwatchedCountText(*m_watched.unwatchedCount) : QString();
}

QString MediaCardState::accentColor() const
{
    if (!m_accent)
        return {};
    // The mask drops the top byte and the padding keeps leading zeros: 0xFF0A0B0C becomes
    // "#0a0b0c".
    return QStringLiteral("#%1").arg(*m_accent & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// ---- input ----

void MediaCardState::handleTap()
{
    // Starts from the configured item and asks the store again, whereas tap() passes on the item
    // as last rebuilt.
    MediaCardSubject subject = m_config.item;
    if (const auto *item = std::get_if<MediaItem>(&m_config.item))
        subject = WatchStateResolution::readFreshWatchState(m_environment.watchStateStore(), *item);
    runDetached(runTap(std::move(subject)), QStringLiteral("Media card: opening the item failed"));
}

void MediaCardState::tap()
{
    runDetached(runTap(m_effective), QStringLiteral("Media card: opening the item failed"));
}

// The subject is taken by value, since a rebuild may replace m_effective while the navigation is
// suspended.
QCoro::Task<void> MediaCardState::runTap(MediaCardSubject subject)
{
    // Comes before onTap, so an open media menu holds back the host's own tap handler as well.
    if (m_menuShowing)
        co_return;
    // Runs before the subject is examined, so a host's handler also works for subjects that the
    // card cannot open itself.
    if (m_config.onTap) {
        m_config.onTap();
        co_return;
    }
    const auto *item = std::get_if<MediaItem>(&subject);
    const auto *playlist = std::get_if<MediaPlaylist>(&subject);
    if (!item && !playlist)
        co_return;
    // Token and callback are taken before the first wait: the card may be destroyed during the
    // navigation, and setConfig() may swap the callback. The refresh therefore goes to the host
    // callback that was set when the tap began.
    const LifeGuard::Token life = m_life.token();
    const std::function<void()> onListRefresh = m_config.onListRefresh;
    MediaNavigationResult result = MediaNavigationResult::navigated;
    if (playlist) {
        MediaPlaylist target = *playlist;
        result = co_await m_environment.navigateToPlaylist(std::move(target));
    } else {
        MediaNavigationOptions options{.onRefresh = m_config.onRefresh,
                                       .isOffline = m_config.isOffline,
                                       .playDirectly = m_config.playDirectly};
        MediaItem target = *item;
        result = co_await m_environment.navigateToMediaItem(std::move(target), std::move(options));
    }
    // A destroyed card ends here, before m_environment is read again; its list refresh is not
    // called either.
    if (!life.alive())
        co_return;
    // The results navigated and librarySelected need no follow-up. The unsupported result, which
    // the environment also gives when a navigation hook is absent, shows a message to the user.
    if (result == MediaNavigationResult::listRefreshNeeded) {
        if (onListRefresh)
            onListRefresh();
    } else if (result == MediaNavigationResult::unsupported) {
        m_environment.showAppSnackBar(m_environment.texts().messages()->musicNotSupported());
    }
}

void MediaCardState::openDetails()
{
    if (const MediaItem *item = mediaItem())
        m_environment.navigateToMediaItemDetails(*item, m_config.isOffline, m_config.onRefresh);
}

void MediaCardState::imageFailed(bool unresolvedUrl)
{
    // Without a second choice the poster stays as it is and no signal is sent. With one, just the
    // image section is notified, since texts and layout do not depend on the path.
    if (auto next = _retryWithFallback(m_poster, unresolvedUrl, &m_environment.failedPosterUrls())) {
        m_poster = std::move(*next);
        Q_EMIT imageChanged();
    }
}

ContextMenuTarget *MediaCardState::contextMenu() const
{
    // The mixin asks for its target through a const method, but opening a menu changes the card,
    // hence the cast. The conversion compiles only inside this class because ContextMenuTarget is
    // a private base.
    return const_cast<MediaCardState *>(this);
}

void MediaCardState::setElement(QQuickItem *element)
{
    if (element == m_element)
        return;
    // Held in a QPointer, so it turns null by itself when the element is destroyed, in which case
    // elementChanged() is not emitted.
    m_element = element;
    Q_EMIT elementChanged();
}

void MediaCardState::showContextMenu(std::optional<QPointF> globalPosition)
{
    // Cases are tried in order: the host's long-press handler, the catalogue menu, then the media
    // menu. Only the last one is guarded by m_menuShowing.
    if (m_config.onLongPress) {
        m_config.onLongPress();
        return;
    }
    if (m_catalogItem) {
        m_environment.showCatalogItemMenu(*m_catalogItem, globalPosition);
        return;
    }
    const MediaItem *item = mediaItem();
    if (!item || m_menuShowing)
        return;
    MediaContextMenuRequest request{.item = *item,
                                    .onRefresh = m_config.onRefresh,
                                    .onRemoveFromContinueWatching = m_config.onRemoveFromContinueWatching,
                                    .onListRefresh = m_config.onListRefresh,
                                    .isInContinueWatching = m_config.isInContinueWatching,
                                    .collectionId = m_config.collectionId};
    // An anchor is needed only without a pointer position, and an element without size has no
    // useful centre. For a 200 by 300 element it is the local point (100, 150) turned into global
    // coordinates.
    if (!globalPosition && m_element && m_element->width() > 0 && m_element->height() > 0)
        request.keyAnchor = m_element->mapToGlobal(QPointF(m_element->width() / 2, m_element->height() / 2));
    runDetached(runMediaMenu(std::move(request), globalPosition), QStringLiteral("Media card: the menu failed"));
}

QCoro::Task<void> MediaCardState::runMediaMenu(MediaContextMenuRequest request, std::optional<QPointF> position)
{
    const LifeGuard::Token life = m_life.token();
    // Stays set until the menu has closed, which is why the wait sits between setting and clearing
    // it.
    m_menuShowing = true;
    try {
        co_await m_environment.showMediaContextMenu(std::move(request), position);
    } catch (...) {
        // A failing menu must clear the flag too, or the card would ignore every later tap. The
        // exception is then passed on to the detached runner.
        if (life.alive())
            m_menuShowing = false;
        throw;
    }
    if (life.alive())
        m_menuShowing = false;
}

void followCardSettings(MediaCardEnvironment *cards, QObject *context, QMetaObject::Connection &connection,
                        std::function<void(const MediaCardSettings &settings, bool changed)> apply)
{
    // Runs before the null check, so a call with null cards serves to stop following.
    // Disconnecting a connection that was never made does nothing.
    QObject::disconnect(connection);
    if (!cards)
        return;
    // Has to come before the connection is made, because apply is moved into the handler there and
    // is empty afterwards.
    apply(cards->settings(), false);
    // Qt drops the connection when either the sender or the context is destroyed, so the captured
    // cards pointer is not used after its object has gone.
    connection = QObject::connect(cards, &MediaCardEnvironment::settingsChanged, context,
                                  [cards, apply = std::move(apply)] { apply(cards->settings(), true); });
}

} // namespace zorvan
