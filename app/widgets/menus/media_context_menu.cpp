/*
 * Decides which actions a media item or playlist offers, shows them as a menu and runs the chosen
 * one. Opening stores the anchor and focus wish, then showMenu() gathers facts, builds the entries
 * from them, awaits the choice and passes its id to dispatch(). The string ids are the link
 * between these steps: an id must be spelled alike where it is built, dispatched and listed as
 * keeping the focus. The work is asynchronous and the state object may be destroyed during an
 * await, so coroutines check a life token before touching members again. The environment supplies
 * servers, downloads, texts and the menu display itself.
 */
#include "app/widgets/menus/media_context_menu.h"

#include "app/downloads/services/download_provider_actions.h"
#include "app/i18n/translations.h"
#include "app/media/items/media_item_merging.h"
#include "app/media/media_server_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/servers/server_connections.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/media_parts/item_actions_log.h"

#include <QSet>

#include <algorithm>

namespace zorvan {

namespace {

// The server is asked for the delete permission for at most this long.
constexpr qint64 kDeletePermissionProbeMs = 3000;

namespace glyph {
constexpr quint32 play = 0xE037;
constexpr quint32 shuffle = 0xE043;
constexpr quint32 playNext = 0xE05F;
constexpr quint32 addToQueue = 0xE05C;
constexpr quint32 instantMix = 0xE65F;
constexpr quint32 album = 0xE019;
constexpr quint32 artist = 0xE7FD;
constexpr quint32 replay = 0xE042;
constexpr quint32 trailer = 0xE02C;
constexpr quint32 watched = 0xE86C;
constexpr quint32 unwatched = 0xE836;
constexpr quint32 removeFromContinue = 0xE15C;
constexpr quint32 details = 0xE8F4;
constexpr quint32 rate = 0xE838;
constexpr quint32 edit = 0xE3C9;
constexpr quint32 match = 0xE8B6;
constexpr quint32 unmatch = 0xE16F;
constexpr quint32 removeFromCollection = 0xEB80;
constexpr quint32 series = 0xE63B;
constexpr quint32 version = 0xE53B;
constexpr quint32 fileInfo = 0xE88E;
constexpr quint32 external = 0xE89E;
constexpr quint32 download = 0xE2C4;
constexpr quint32 sync = 0xE627;
constexpr quint32 syncOff = 0xE628;
constexpr quint32 deleteItem = 0xE872;
constexpr quint32 onWatchlist = 0xE866;
constexpr quint32 offWatchlist = 0xE867;
constexpr quint32 addTo = 0xE03B;
constexpr quint32 deleteForever = 0xE92B;
} // namespace glyph

// These overloads give playlists and items one spelling, so that the std::visit calls below can
// handle both alternatives with a single generic lambda.
std::optional<QString> serverIdOf(const MediaItem &item)
{
    return item.serverId();
}
std::optional<QString> serverIdOf(const MediaPlaylist &playlist)
{
    return playlist.serverId;
}
QString idOf(const MediaItem &item)
{
    return item.id();
}
QString idOf(const MediaPlaylist &playlist)
{
    return playlist.id;
}

// Picks the label "match" over "fix match" and hides "unmatch", since an item without a real guid
// has no match to undo.
bool isUnmatched(const MediaItem &item)
{
    const std::optional<QString> &guid = item.guid();
    return !guid || guid->isEmpty() || guid->contains(u"agents.none://");
}

// The entries that open a page or the player, which keep the focus.
bool keepsFocus(const QString &id)
{
    // An id left out of this set gets the former focus restored after its action. "play_version"
    // is absent because dispatch() answers for it from the outcome.
    static const QSet<QString> ids{
            QStringLiteral("play_from_beginning"), QStringLiteral("play_trailer"), QStringLiteral("details"),
            QStringLiteral("edit_metadata"),       QStringLiteral("match"),        QStringLiteral("series"),
            QStringLiteral("music_album"),         QStringLiteral("music_artist")};
    return ids.contains(id);
}

// Asks `env`'s server whether the item may be deleted, for at most the probe's
// time; a failure or no answer counts as no. Needs nothing of the menu.
QCoro::Task<bool> probeDeletePermission(std::shared_ptr<MediaContextMenuEnvironment> env,
                                        std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    // The parameters are taken by value, so the coroutine's frame keeps the environment, client
    // and item alive even if the menu state goes away meanwhile.
    try {
        QCoro::Task<std::optional<bool>> probe = env->fetchDeletePermission(std::move(client), std::move(item));
        const QString name = QStringLiteral("Delete permission");
        const std::optional<bool> allowed = co_await namedTimeout(std::move(probe), kDeletePermissionProbeMs, name);
        // An answer of "unknown" is treated as a refusal, like a failure, so the delete entry is
        // not offered on a guess.
        co_return allowed.value_or(false);
    } catch (...) {
        appLogger(lcItemActions())
                .warning(QStringLiteral("Delete permission probe failed"), errorText(std::current_exception()));
        co_return false;
    }
}

} // namespace

bool MediaContextMenuEnvironment::supportsMetadataEdit(const MediaServerClient *client, MediaKind kind) const
{
    // Both conditions must hold: the server can edit metadata at all, and the kind is one of those
    // below. A null client counts as unable.
    if (!client || !client->capabilities().supportsMetadataEditing)
        return false;
    switch (kind) {
    case MediaKind::movie:
    case MediaKind::show:
    case MediaKind::season:
    case MediaKind::episode:
    case MediaKind::artist:
    case MediaKind::album:
    case MediaKind::track:
    case MediaKind::collection:
        return true;
    // Other kinds, such as clips and playlists, end here and get no edit entry.
    default:
        return false;
    }
}

// Owning the server is required first; a Plex Home profile adds a second condition, and only for
// Plex items. With a non-admin Home profile on owned servers, a Plex item gives false and a
// Jellyfin item gives true.
bool isAdminActionAllowedForMediaItem(const std::optional<Profile> &profile, bool serverOwnerOrAdmin,
                                      std::optional<MediaBackend> backend)
{
    if (!serverOwnerOrAdmin)
        return false;
    if (backend == MediaBackend::plex && profile) {
        if (const PlexHomeProfile *home = profile->plexHome(); home && !home->plexAdmin)
            return false;
    }
    return true;
}

// A sync rule and a download may exist together, giving three entries: manage, remove and delete.
// "Download now" appears only when there is neither and something can be queued, so the list may
// also be empty.
QList<MediaMenuAction> syncDownloadMenuActions(const i18n::Translations &texts, const QString &downloadId,
                                               bool hasDownload, bool hasSyncRule, bool canQueue)
{
    const auto *t = texts.downloads();
    QList<MediaMenuAction> actions;
    if (hasSyncRule) {
        actions << MediaMenuAction{QStringLiteral("manage_sync"), glyph::sync, t->manageSyncRule()}
                << MediaMenuAction{QStringLiteral("remove_sync"), glyph::syncOff, t->removeSyncRule()};
    }
    if (hasDownload)
        actions << MediaMenuAction{QStringLiteral("delete_download"), glyph::deleteItem, t->deleteDownload(), true};
    // The id comes from the caller so that dispatch() can tell single items, playlists and
    // collections apart.
    if (!hasSyncRule && !hasDownload && canQueue)
        actions << MediaMenuAction{downloadId, glyph::download, t->downloadNow()};
    return actions;
}

MediaContextMenuState::MediaContextMenuState(std::shared_ptr<MediaContextMenuEnvironment> environment,
                                             MediaContextMenuConfig config, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_config(std::move(config))
{}

MediaContextMenuState::~MediaContextMenuState()
{
    // Tokens handed out earlier now report the state as gone, which stops pending coroutines from
    // using its members.
    m_life.end();
}

void MediaContextMenuState::setMenuOpen(bool open)
{
    if (m_isMenuOpen == open)
        return;
    m_isMenuOpen = open;
    Q_EMIT menuOpenChanged();
}

// ---- item accessors

std::optional<MediaItem> MediaContextMenuState::mediaItem() const
{
    // Goes through the environment at each call, so the watch state may be newer than that of the
    // item in the config. The result is a copy; callers should take it once where they need
    // consistent answers.
    if (const auto *item = std::get_if<MediaItem>(&m_config.item))
        return m_env->freshWatchState(*item);
    return std::nullopt;
}

std::optional<MediaPlaylist> MediaContextMenuState::playlist() const
{
    if (const auto *playlist = std::get_if<MediaPlaylist>(&m_config.item))
        return *playlist;
    return std::nullopt;
}

std::optional<QString> MediaContextMenuState::itemServerId() const
{
    return std::visit([](const auto &item) { return serverIdOf(item); }, m_config.item);
}

QString MediaContextMenuState::itemId() const
{
    return std::visit([](const auto &item) { return idOf(item); }, m_config.item);
}

QString MediaContextMenuState::itemGlobalKey() const
{
    return std::visit([](const auto &item) { return item.globalKey(); }, m_config.item);
}

QString MediaContextMenuState::itemDisplayTitle() const
{
    if (const auto *item = std::get_if<MediaItem>(&m_config.item))
        return item->displayTitle();
    return std::get<MediaPlaylist>(m_config.item).name;
}

// For a playlist this equals the display title; for an item the two are formatted by different
// functions.
QString MediaContextMenuState::itemMenuTitle() const
{
    if (const auto *item = std::get_if<MediaItem>(&m_config.item))
        return formatMediaTargetLabel(*item);
    return std::get<MediaPlaylist>(m_config.item).name;
}

// The downloads provider builds the key when the server id, the provider and a client for that
// server are all there. Failing one of them, the item's global key stands in.
QString MediaContextMenuState::itemSyncRuleKey() const
{
    const std::optional<QString> serverId = itemServerId();
    DownloadProviderActions *downloads = m_env->downloads();
    if (!serverId || !downloads || !m_env->servers().tryGetMediaClientForServer(serverId))
        return itemGlobalKey();
    return downloads->syncRuleKeyFor(*serverId, itemId());
}

// Accepts a fallback client of whatever backend, unlike getClientForItem(), which insists on Plex.
std::shared_ptr<MediaServerClient> MediaContextMenuState::getMediaClientForItem() const
{
    const std::optional<QString> serverId = itemServerId();
    return m_env->servers().getMediaClientWithFallback(serverId);
}

// Prefers the Plex client of the item's own server, then a fallback chosen without regard to the
// item. If that one is not Plex it throws, which showMenu() reports in a snack bar when it happens
// during an action.
std::shared_ptr<MediaServerClient> MediaContextMenuState::getClientForItem() const
{
    const ProviderExtensions &servers = m_env->servers();
    if (std::shared_ptr<ManagedPlexClient> own = servers.tryGetPlexClientForServer(itemServerId()))
        return own;
    std::shared_ptr<MediaServerClient> other = servers.getMediaClientWithFallback(std::nullopt);
    if (other->backend() != MediaBackend::plex)
        throw NoClientAvailableException(m_env->texts().errors()->noClientAvailable());
    return other;
}

// ---- host callbacks

void MediaContextMenuState::notifyRefresh(const MediaItem &item)
{
    // The callback is optional, and a host is not told about changes once the state's life has
    // ended.
    if (!m_life.ended() && m_config.onRefresh)
        m_config.onRefresh(item);
}

void MediaContextMenuState::notifyListRefresh()
{
    if (!m_life.ended() && m_config.onListRefresh)
        m_config.onListRefresh();
}

// ---- opening

void MediaContextMenuState::showContextMenu(std::optional<QPointF> position, std::optional<QPointF> fallbackAnchor)
{
    runDetached(runContextMenu(position, fallbackAnchor), QStringLiteral("Media context menu failed"));
}

// QML may pass null or undefined for the point. That counts as opening without a pointer: the menu
// goes to `centre` and its first entry gets the focus.
void MediaContextMenuState::open(const QVariant &globalPoint, QPointF centre)
{
    if (globalPoint.canConvert<QPointF>() && !globalPoint.isNull())
        showContextMenu(globalPoint.toPointF(), centre);
    else
        showContextMenu(std::nullopt, centre);
}

QCoro::Task<void> MediaContextMenuState::runContextMenu(std::optional<QPointF> position,
                                                        std::optional<QPointF> fallbackAnchor)
{
    // A pointer position means mouse or touch, where no entry is focused in advance. With neither
    // a position nor a fallback, m_anchor keeps its previous value.
    m_focusFirstEntry = !position.has_value();
    if (position)
        m_anchor = position;
    else if (fallbackAnchor)
        m_anchor = fallbackAnchor;
    co_await showMenu();
}

// Takes one snapshot that both buildEntries() and dispatch() use, so the action sees the same
// facts the entries were made from. The delete permission, the one step that waits, comes last.
QCoro::Task<MediaContextMenuState::Facts> MediaContextMenuState::gatherFacts()
{
    MediaContextMenuEnvironment &env = *m_env;
    const std::optional<MediaItem> item = mediaItem();
    const std::optional<MediaPlaylist> list = playlist();
    // Stays empty for a playlist, so the comparisons with a MediaKind below are simply false for
    // it.
    const std::optional<MediaKind> kind = item ? std::optional<MediaKind>(item->kind()) : std::nullopt;
    const std::optional<QString> serverId = itemServerId();

    Facts facts;
    facts.isCollection = kind == MediaKind::collection;
    facts.isPlaylist = list.has_value();
    // The config holds either an item or a playlist, so without an item `list` is set and may be
    // dereferenced.
    facts.backend = item ? item->backend() : list->backend;
    facts.isPlex = facts.backend == MediaBackend::plex;
    facts.partiallyWatched = item && item->isPartiallyWatched();
    facts.resumable = item && (item->isMovie() || item->isEpisode()) && item->hasActiveProgress();
    facts.ownerOrAdmin = serverId && env.isOwnerOrAdmin(*serverId);
    facts.adminAllowed = isAdminActionAllowedForMediaItem(env.activeProfile(), facts.ownerOrAdmin, facts.backend);
    // Looks up the item's own server without a fallback, because another server's capabilities
    // would say nothing about this item. A null client turns off the facts that depend on it.
    facts.client = serverId ? env.servers().tryGetMediaClientForServer(serverId) : nullptr;
    facts.canTranscode = facts.client && facts.client->capabilities().supportsVideoTranscoding;
    facts.online = serverId && env.isClientOnline(*serverId);
    facts.canRemoveFromContinueWatching =
            facts.client && facts.client->capabilities().supportsRemoveFromContinueWatching;
    facts.canEditMetadata = facts.adminAllowed && kind && env.supportsMetadataEdit(facts.client.get(), *kind);

    MediaMenuWatchlist *watchlist = env.watchlist();
    // Offered for movies and shows alone, and only with a watchlist source, a reachable server and
    // the app not in offline mode.
    if (item && (kind == MediaKind::movie || kind == MediaKind::show) && watchlist && watchlist->hasWatchlistSource()
        && facts.online && !env.isOfflineMode()) {
        const std::optional<QList<MediaWatchlistCandidate>> cached = watchlist->cachedCandidatesFor(*item);
        // No cached answer means not looked up yet, so the entry is offered; a cached empty list
        // means nothing was found, so it is hidden.
        facts.watchlistOffered = !cached || !cached->isEmpty();
        if (cached) {
            // One candidate on a watchlist is enough for the entry to read "remove".
            for (const MediaWatchlistCandidate &candidate : *cached)
                facts.onWatchlist = facts.onWatchlist || candidate.onWatchlist;
        }
        if (facts.watchlistOffered) {
            // Takes its data as parameters, which live in the coroutine's frame; captures would be
            // lost with the lambda once it suspends while detached.
            auto warmUp = [](MediaMenuWatchlist *watchlist, MediaItem item,
                             std::shared_ptr<MediaServerClient> client) -> QCoro::Task<void> {
                try {
                    co_await watchlist->candidatesFor(std::move(item), std::move(client));
                } catch (...) {
                    appLogger(lcItemActions())
                            .debug(QStringLiteral("Watchlist candidate warm-up failed"),
                                   errorText(std::current_exception()));
                }
            };
            // Not awaited, so the menu opens without waiting for the lookup. The facts for this
            // opening are already set from what was cached.
            runDetached(warmUp(watchlist, *item, facts.client), QStringLiteral("Watchlist candidate warm-up failed"),
                        LogLevel::debug);
            watchlist->ensureLoaded();
        }
    }

    if (item
        && (kind == MediaKind::episode || kind == MediaKind::movie || kind == MediaKind::show
            || kind == MediaKind::season)) {
        // Awaited before the menu is shown, so a slow server can delay it up to the probe's time
        // limit.
        const std::optional<bool> probe =
                co_await m_life.guard(resolveDeletePermission(facts.client, *item, facts.online));
        // Plex items go by the admin rule and ignore the probe, and a missing backend is treated
        // as Plex. For Jellyfin and Emby the probe must have said yes: an empty optional does not
        // equal true.
        switch (facts.backend.value_or(MediaBackend::plex)) {
        case MediaBackend::jellyfin:
        case MediaBackend::emby:
            facts.canDeleteFromServer = probe == true;
            break;
        case MediaBackend::plex:
            facts.canDeleteFromServer = facts.adminAllowed;
            break;
        }
    }
    co_return facts;
}

// An empty result means the question does not apply, as for Plex or without a client, while false
// is a refusal.
QCoro::Task<std::optional<bool>>
MediaContextMenuState::resolveDeletePermission(std::shared_ptr<MediaServerClient> client, MediaItem item, bool online)
{
    if (!client || client->backend() == MediaBackend::plex)
        co_return std::nullopt;
    // Answers at once when the server cannot be reached, which spares the menu the wait for the
    // timeout.
    if (!online || m_env->isOfflineMode())
        co_return false;
    co_return co_await probeDeletePermission(m_env, std::move(client), std::move(item));
}

// Entries appear in the order they are appended here, with the host's extra entries last. Nothing
// is awaited, so the list follows from the facts, the config and the environment at this moment.
QList<MediaMenuAction> MediaContextMenuState::buildEntries(const Facts &facts) const
{
    const i18n::Translations &texts = m_env->texts();
    QList<MediaMenuAction> entries;
    const std::optional<MediaItem> item = mediaItem();
    const std::optional<MediaPlaylist> list = playlist();
    const bool appleTv = m_env->isAppleTv();
    DownloadProviderActions *downloads = m_env->downloads();
    // A function rather than a value, so the rule's key is worked out only where download entries
    // are really built.
    const auto hasSyncRule = [&] { return downloads && downloads->hasSyncRule(itemSyncRuleKey()); };
    const bool canQueue = downloads && downloads->canQueueDownloads();

    // A collection is also a MediaItem, so this branch has to come before the item branch;
    // otherwise collections would get the menu meant for single items.
    if (list || facts.isCollection) {
        entries << MediaMenuAction{QStringLiteral("play"), glyph::play, texts.common()->play()}
                << MediaMenuAction{QStringLiteral("shuffle"), glyph::shuffle, texts.mediaMenu()->shufflePlay()};
        const bool downloadable =
                facts.isCollection || (list && (list->mediaType == u"video" || list->mediaType == u"audio"));
        if (downloadable && !appleTv) {
            // The download flag is passed as false, so playlists and collections get no
            // "delete_download" entry; they are managed through their sync rule.
            entries << syncDownloadMenuActions(
                    texts, list ? QStringLiteral("download_playlist") : QStringLiteral("download_collection"), false,
                    hasSyncRule(), canQueue);
        }
        entries << MediaMenuAction{QStringLiteral("delete"), glyph::deleteItem, texts.common()->delete_(), true};
    } else if (item) {
        const MediaKind kind = item->kind();
        const bool videoContent = item->isVideoContent();
        const MediaMenuPageContext page = m_env->pageContext();
        const auto add = [&](const char *id, quint32 icon, QString label, bool destructive = false) {
            entries << MediaMenuAction{QString::fromLatin1(id), icon, std::move(label), destructive};
        };

        if (isMusicKind(kind)) {
            add("music_play", glyph::play, texts.common()->play());
            // Adding to a queue makes sense only with music playback present, while plain play is
            // offered regardless.
            if (m_env->hasMusicPlayback()) {
                add("music_play_next", glyph::playNext, texts.music()->playNext());
                add("music_add_queue", glyph::addToQueue, texts.music()->addToQueue());
            }
            if (facts.online && facts.client)
                add("music_instant_mix", glyph::instantMix, texts.music()->instantMix());
        }
        // Left out on the album's own page, where it would lead back to the same place. The artist
        // and series entries below follow the same rule.
        if (kind == MediaKind::track && item->parentId() && page.albumPageId != item->parentId())
            add("music_album", glyph::album, texts.music()->goToAlbum());
        if (isMusicKind(kind)) {
            // An album's artist is its parent and a track's is its grandparent. An artist itself
            // has neither looked up and gets no entry.
            const std::optional<QString> artistId = kind == MediaKind::album ? item->parentId()
                    : kind == MediaKind::track                               ? item->grandparentId()
                                                                             : std::nullopt;
            if (artistId && page.artistPageId != artistId)
                add("music_artist", glyph::artist, texts.music()->goToArtist());
        }
        if (facts.resumable)
            add("play_from_beginning", glyph::replay, texts.mediaMenu()->playFromBeginning());
        if (m_config.onPlayTrailer)
            add("play_trailer", glyph::trailer, texts.tooltips()->playTrailer());
        // This entry and the next can both appear: a half-watched movie with active progress may
        // be marked either way, while an untouched one offers "watch" alone.
        if (!item->isWatched() || facts.partiallyWatched || facts.resumable)
            add("watch", glyph::watched, texts.mediaMenu()->markAsWatched());
        if (item->isWatched() || facts.partiallyWatched || facts.resumable)
            add("unwatch", glyph::unwatched, texts.mediaMenu()->markAsUnwatched());
        if (m_config.isInContinueWatching && facts.canRemoveFromContinueWatching)
            add("remove_from_continue_watching", glyph::removeFromContinue,
                texts.mediaMenu()->removeFromContinueWatching());
        // Offered only in Continue Watching.
        if (m_config.isInContinueWatching && videoContent)
            add("details", glyph::details, texts.mediaMenu()->viewDetails());
        if (videoContent)
            add("rate", glyph::rate, texts.mediaMenu()->rate());
        if (facts.canEditMetadata)
            add("edit_metadata", glyph::edit, texts.metadataEdit()->editMetadata());
        const bool matchable =
                facts.isPlex && facts.adminAllowed && (kind == MediaKind::movie || kind == MediaKind::show);
        if (matchable)
            add("match", glyph::match,
                isUnmatched(*item) ? texts.matchScreen()->match() : texts.matchScreen()->fixMatch());
        // Follows "match" and needs an existing match, so an unmatched movie shows one of the two
        // entries and a matched one shows both.
        if (matchable && !isUnmatched(*item))
            add("unmatch", glyph::unmatch, texts.matchScreen()->unmatch());
        if (facts.isPlex && m_config.collectionId)
            add("remove_from_collection", glyph::removeFromCollection, texts.collections()->removeFromCollection());
        // The show is two levels above an episode and one above a season; other kinds have no show
        // to go to.
        const std::optional<QString> showId = kind == MediaKind::episode ? item->grandparentId()
                : kind == MediaKind::season                              ? item->parentId()
                                                                         : std::nullopt;
        if (showId && !m_config.isInContinueWatching && page.detailShowId != showId)
            add("series", glyph::series, texts.mediaMenu()->goToSeries());
        if (kind == MediaKind::show || kind == MediaKind::season)
            add("shuffle_play", glyph::shuffle, texts.mediaMenu()->shufflePlay());
        const bool playable = kind == MediaKind::episode || kind == MediaKind::movie;
        // A choice exists with at least two versions, or with a single one that the server can
        // transcode. Either way the server must be online.
        if (playable && (item->mediaVersions().value_or(QList<MediaVersion>()).size() > 1 || facts.canTranscode)
            && facts.online)
            add("play_version", glyph::version, texts.mediaMenu()->playVersion());
        if (facts.backend && (playable || kind == MediaKind::track || kind == MediaKind::clip))
            add("fileinfo", glyph::fileInfo, texts.mediaMenu()->fileInfo());
        if (m_env->supportsExternalPlayers() && playable)
            add("play_external", glyph::external, texts.externalPlayer()->playInExternalPlayer());
        const bool downloadKind = playable || kind == MediaKind::show || kind == MediaKind::season
                || kind == MediaKind::album || kind == MediaKind::track;
        if (!appleTv && downloadKind) {
            // A progress record in whatever state counts as a download here, which replaces
            // "download now" by "delete download".
            const bool hasDownload = downloads && downloads->getProgress(item->globalKey()).has_value();
            entries << syncDownloadMenuActions(texts, QStringLiteral("download"), hasDownload, hasSyncRule(), canQueue);
        }
        if (facts.watchlistOffered)
            add("toggle_watchlist", facts.onWatchlist ? glyph::onWatchlist : glyph::offWatchlist,
                facts.onWatchlist ? texts.explore()->removeFromWatchlist() : texts.explore()->addToWatchlist());
        if (facts.isPlex && (videoContent))
            add("add_to", glyph::addTo, texts.common()->addTo());
        if (facts.canDeleteFromServer) {
            const auto *t = texts.mediaMenu();
            // The last label can safely mean an episode, because gatherFacts() sets this
            // permission for movies, shows, seasons and episodes alone.
            add("delete_media", glyph::deleteForever,
                kind == MediaKind::season          ? t->deleteSeasonFromServer()
                        : kind == MediaKind::show  ? t->deleteShowFromServer()
                        : kind == MediaKind::movie ? t->deleteMovieFromServer()
                                                   : t->deleteEpisodeFromServer(),
                true);
        }
    }

    // The id carries the index, so the third extra entry becomes "extra_2"; dispatch() reads the
    // number back to find the callback.
    for (int i = 0; i < m_config.extraEntries.size(); ++i) {
        const MediaMenuExtraEntry &extra = m_config.extraEntries.at(i);
        entries << MediaMenuAction{QStringLiteral("extra_") + QString::number(i), extra.icon, extra.label};
    }
    return entries;
}

// Runs one opening from start to end. The open flag stays set until the chosen action has
// finished, not just until the menu closes, so a further opening during the action is ignored.
QCoro::Task<void> MediaContextMenuState::showMenu()
{
    if (m_isMenuOpen)
        co_return;
    setMenuOpen(true);
    const LifeGuard::Token life = m_life.token();
    // A copy of its own keeps the environment usable after an await even if this state, and with
    // it m_env, is gone.
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    // Must be captured before the menu takes the focus, or there would be nothing useful to go
    // back to.
    const std::function<void()> restoreFocus = env->captureFocus();
    bool keepFocus = false;
    try {
        const Facts facts = co_await life.guard(gatherFacts());
        // The host may have left the screen while the facts were gathered; the flag is cleared and
        // no menu is shown.
        if (!env->isMounted()) {
            setMenuOpen(false);
            co_return;
        }
        MediaMenuPresentation presentation{.entries = buildEntries(facts),
                                           .title = itemMenuTitle(),
                                           .anchor = m_anchor,
                                           .focusFirstEntry = m_focusFirstEntry};
        // The wish holds for one opening. The local copy below is read before `presentation` is
        // moved away and goes on to dispatch().
        m_focusFirstEntry = false;
        const bool focusFirst = presentation.focusFirstEntry;
        const std::optional<QString> chosen = co_await life.guard(env->showMenu(std::move(presentation)));
        // A menu closed without a choice skips the action and goes straight to giving the focus
        // back.
        if (chosen && env->isMounted()) {
            // Failures of the action are caught here, apart from the outer block, because the user
            // is told about them; a failure to gather facts or show the menu is only logged.
            try {
                keepFocus = co_await life.guard(dispatch(*chosen, facts, focusFirst));
            } catch (...) {
                // Stored first, since the error is needed both for the log and for the message
                // shown.
                const std::exception_ptr error = std::current_exception();
                // Checked before anything is reported: once the state is gone, the failure no
                // longer concerns a menu on screen.
                if (!life.alive())
                    co_return;
                appLogger(lcItemActions()).error(QStringLiteral("Media context menu action failed"), errorText(error));
                if (env->isMounted())
                    env->showSnackBar(env->texts().messages()->errorLoading({.error = displaySafeErrorText(error)}),
                                      SnackBarType::error);
                // dispatch() threw instead of answering, so the rule for the id decides about the
                // focus.
                keepFocus = keepsFocus(*chosen);
            }
        }
    } catch (...) {
        if (!life.alive())
            co_return;
        appLogger(lcItemActions())
                .error(QStringLiteral("Media context menu action failed"), errorText(std::current_exception()));
    }
    // The members below may be touched only while the state exists.
    if (!life.alive())
        co_return;
    setMenuOpen(false);
    if (!keepFocus && restoreFocus)
        restoreFocus();
}

// Runs the action and answers whether the focus should stay where the action left it. `facts`
// refers into the frame of showMenu(), which awaits this call and so keeps it valid; `id` is a
// copy. An id that matches no branch does nothing.
QCoro::Task<bool> MediaContextMenuState::dispatch(QString id, const Facts &facts, bool focusFirst)
{
    const LifeGuard::Token life = m_life.token();
    if (id.startsWith(u"extra_")) {
        const QString rest = id.mid(6);
        // "extra_12" gives index 12, while "extra_" or "extra_x" gives -1. A number too large for
        // an int makes toInt clear `ok`, and the range check catches indices past the end.
        bool ok = !rest.isEmpty() && std::all_of(rest.cbegin(), rest.cend(), [](QChar c) { return c.isDigit(); });
        const int index = ok ? rest.toInt(&ok) : -1;
        if (ok && index >= 0 && index < m_config.extraEntries.size()) {
            // The callback is copied out of the list before the call, so it stays valid even if
            // running it changes the entries or destroys this state.
            if (const std::function<void()> selected = m_config.extraEntries.at(index).onSelected)
                selected();
        }
        co_return false;
    }
    const std::optional<MediaItem> item = mediaItem();
    // The kind for a playlist is a placeholder; only "delete_media" uses it, and that entry is
    // built for items.
    const MediaKind kind = item ? item->kind() : MediaKind::playlist;
    if (id == u"play")
        co_await handlePlay();
    else if (id == u"shuffle")
        co_await handleShuffle();
    else if (id == u"shuffle_play")
        co_await handleShufflePlayWithQueue();
    else if (id == u"play_from_beginning")
        co_await handlePlayFromBeginning();
    else if (id == u"play_trailer")
        handlePlayTrailer();
    else if (id == u"play_version") {
        // The focus stays away only if something was really played; otherwise it returns to where
        // it was. The answer is returned without touching a member, so no life check is needed
        // first.
        const bool played = co_await handlePlayVersion();
        co_return played;
    } else if (id == u"play_external")
        co_await handlePlayExternal();
    else if (id == u"watch")
        co_await handleSetWatched(true);
    else if (id == u"unwatch")
        co_await handleSetWatched(false);
    else if (id == u"remove_from_continue_watching")
        co_await handleRemoveFromContinueWatching();
    else if (id == u"details")
        co_await handleDetails();
    else if (id == u"series")
        co_await handleSeries();
    else if (id == u"music_album")
        co_await handleMusicAlbum();
    else if (id == u"music_artist")
        co_await handleMusicArtist();
    else if (id == u"music_play")
        co_await handleMusicPlay();
    else if (id == u"music_play_next")
        co_await handleMusicEnqueue(true);
    else if (id == u"music_add_queue")
        co_await handleMusicEnqueue(false);
    else if (id == u"music_instant_mix")
        co_await handleMusicInstantMix();
    else if (id == u"fileinfo")
        co_await showFileInfo();
    else if (id == u"rate")
        co_await showRatingSheet();
    else if (id == u"toggle_watchlist")
        co_await handleWatchlistToggle(facts, focusFirst);
    else if (id == u"edit_metadata")
        co_await handleEditMetadata();
    else if (id == u"match")
        co_await handleMatch();
    else if (id == u"unmatch")
        co_await handleUnmatch();
    else if (id == u"remove_from_collection")
        co_await handleRemoveFromCollection();
    else if (id == u"add_to")
        co_await showAddToSubmenu();
    else if (id == u"delete")
        co_await handleDelete(facts.isPlaylist);
    else if (id == u"download_playlist")
        co_await handleDownloadList(true);
    else if (id == u"download_collection")
        co_await handleDownloadList(false);
    else if (id == u"download")
        co_await handleDownload();
    else if (id == u"delete_download")
        co_await handleDeleteDownload();
    else if (id == u"manage_sync")
        co_await handleManageSyncRule();
    else if (id == u"remove_sync")
        co_await handleRemoveSyncRule();
    else if (id == u"delete_media")
        co_await handleDeleteMediaItem(kind);
    // The entry's work may have outlived the menu.
    if (!life.alive())
        co_return false;
    co_return keepsFocus(id);
}

} // namespace zorvan
