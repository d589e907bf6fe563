/*
 * Decides what opening an item or playlist does and carries it out through hooks supplied by the
 * host. Playlists and catalog entries are settled first, then items that stand for a library, and
 * only the rest is routed by media kind to playback, a music page, a collection, a playlist or the
 * detail page. Each hook may be empty: its step is then skipped, mostly still answering
 * `navigated`. The coroutines wait for the opened page or player, so the result can tell whether
 * the list behind it needs a refresh.
 */
#include "app/navigation/media_navigation_helper.h"

#include "app/catalog/core/catalog_item.h"
#include "app/media/items/server_id.h"
#include "app/utils/plex/plex_library_section_utils.h"

namespace zorvan {

namespace {

// The library an item stands for: the text of its raw "key" when that
// begins with "/library/sections/"; none otherwise.
std::optional<QString> libraryEntryKey(const MediaItem &item)
{
    const std::optional<SharedJson> &raw = item.raw();
    if (!raw)
        return std::nullopt;
    const Json &json = raw->get();
    if (!json.is_object())
        return std::nullopt;
    const auto key = json.find("key");
    // The type is tested before the value is read, since reading a text from a JSON value of
    // another type throws.
    if (key == json.end() || !key->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(key->get<std::string>());
    if (!text.startsWith(u"/library/sections/"))
        return std::nullopt;
    return text;
}

// A catalog entry: its page (none when its record cannot be decoded).
QCoro::Task<MediaNavigationResult> openCatalogEntry(const MediaNavigationHooks &hooks, const MediaItem &item)
{
    // A record that fails to decode fails the navigation.
    const std::optional<CatalogItem> entry = CatalogItem::fromMediaItem(item);
    if (!entry)
        co_return MediaNavigationResult::unsupported;
    // An entry that decodes answers `navigated` even when no hook opens it.
    if (hooks.openCatalogItem)
        co_await hooks.openCatalogItem(*entry);
    co_return MediaNavigationResult::navigated;
}

// A raw record's text member, lower-cased; none when absent or not a text.
std::optional<QString> rawLowerText(const MediaItem &item, const char *name)
{
    const std::optional<SharedJson> &raw = item.raw();
    if (!raw || !raw->get().is_object())
        return std::nullopt;
    // The member name is matched exactly and only the value is lower-cased, so "Audio" and "audio"
    // give the same media type.
    const auto value = raw->get().find(name);
    if (value == raw->get().end() || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>()).toLower();
}

// A playlist met as an item (a search result, a row of a library's
// playlists): the playlist its page opens, its media type and smart flag as
// the server wrote them (Plex "playlistType" and "smart", Jellyfin and Emby
// "MediaType").
MediaPlaylist playlistOfItem(const MediaItem &item)
{
    MediaPlaylist playlist{.id = item.id(),
                           .backend = item.backend(),
                           .name = item.title().value_or(QString()),
                           .overview = item.summary(),
                           .durationMs = item.durationMs(),
                           .childCount = item.leafCount() ? item.leafCount() : item.childCount(),
                           .thumb = item.thumbPath(),
                           .serverId = item.serverId(),
                           .serverName = item.serverName()};
    playlist.mediaType = rawLowerText(item, "playlistType");
    // Asked only when the first name gave no text, so "playlistType" wins when a record has both.
    if (!playlist.mediaType)
        playlist.mediaType = rawLowerText(item, "MediaType");
    const std::optional<SharedJson> &raw = item.raw();
    if (raw && raw->get().is_object()) {
        // The flag may come as a boolean, a number or a text: true, 1 and "1" all mean smart,
        // while the text "true", null and other types do not. A record without the member leaves
        // the default.
        const auto smart = raw->get().find("smart");
        if (smart != raw->get().end())
            playlist.smart = smart->is_boolean() ? smart->get<bool>()
                    : smart->is_number()         ? smart->get<double>() != 0
                                                 : smart->is_string() && smart->get<std::string>() == "1";
        const auto composite = raw->get().find("composite");
        if (composite != raw->get().end() && composite->is_string())
            playlist.composite = QString::fromStdString(composite->get<std::string>());
    }
    return playlist;
}

// The hook's answer tells whether the playlist changed, which is what makes the caller reload its
// list.
QCoro::Task<MediaNavigationResult> openPlaylistPage(const MediaNavigationHooks &hooks, MediaPlaylist playlist)
{
    if (!hooks.openPlaylist)
        co_return MediaNavigationResult::navigated;
    const bool changed = co_await hooks.openPlaylist(std::move(playlist));
    co_return changed ? MediaNavigationResult::listRefreshNeeded : MediaNavigationResult::navigated;
}

QCoro::Task<MediaNavigationResult> playItem(const MediaNavigationHooks &hooks, MediaItem item, bool isOffline,
                                            std::function<void(const MediaItem &)> onRefresh)
{
    if (!hooks.play)
        co_return MediaNavigationResult::navigated;
    const std::optional<bool> result = co_await hooks.play(item, isOffline);
    // Only an explicit true refreshes; false and no answer do not. The mounted check comes after
    // the wait because the screen may have gone while the item played, and a missing check counts
    // as mounted.
    if (result == true && onRefresh && (!hooks.isMounted || hooks.isMounted()))
        onRefresh(item);
    co_return MediaNavigationResult::navigated;
}

} // namespace

QCoro::Task<MediaNavigationResult> navigateToMediaItemDetails(MediaNavigationHooks hooks, MediaItem item,
                                                              bool isOffline,
                                                              std::function<void(const MediaItem &)> onRefresh)
{
    // Needed for direct callers; navigateToMediaItem handles catalog entries before it gets here.
    if (item.isCatalogItem()) {
        const MediaNavigationResult result = co_await openCatalogEntry(hooks, item);
        co_return result;
    }
    if (!hooks.openDetails)
        co_return MediaNavigationResult::navigated;
    MediaDetailRouteArgs args = mediaDetailNavigationTargetFor(item, isOffline);
    const bool changed = co_await hooks.openDetails(std::move(args));
    // `changed` belongs to the page shown, which may be the show of an episode, yet the callback
    // gets the item that was opened.
    if (changed && onRefresh && (!hooks.isMounted || hooks.isMounted()))
        onRefresh(item);
    co_return MediaNavigationResult::navigated;
}

// The hooks are taken by value and stay in this frame across every wait. The helpers above borrow
// them by reference, so their tasks must be awaited here and not left running.
QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaNavigationHooks hooks, MediaNavigationSubject subject,
                                                       MediaNavigationOptions options)
{
    if (const auto *playlist = std::get_if<MediaPlaylist>(&subject))
        co_return co_await openPlaylistPage(hooks, *playlist);
    const MediaItem item = std::get<MediaItem>(subject);
    if (item.isCatalogItem()) {
        const MediaNavigationResult result = co_await openCatalogEntry(hooks, item);
        co_return result;
    }

    // Before the settings exist both count as play.
    const std::optional<ContinueWatchingAction> continueAction =
            hooks.continueWatchingAction ? hooks.continueWatchingAction() : std::nullopt;
    const std::optional<EpisodeAction> episodeAction = hooks.episodeAction ? hooks.episodeAction() : std::nullopt;
    const bool continueDetails = options.playDirectly && continueAction == ContinueWatchingAction::details;
    // The setting consulted depends on the request: direct play follows the continue-watching
    // action, a normal opening follows the episode action. With the first set to details and the
    // second to play, direct play shows the details and a normal opening plays.
    const bool episodeDetails = options.playDirectly ? continueAction == ContinueWatchingAction::details
                                                     : episodeAction == EpisodeAction::details;

    // Comes before the switch, so an item with a library key selects the library whatever its
    // kind.
    if (const std::optional<QString> key = libraryEntryKey(item)) {
        const std::optional<qint64> section = plexLibrarySectionIdFromString(key);
        const std::optional<ServerId> serverId = ServerId::tryParse(item.serverId());
        // Both parts are needed to name a library, so a key without a readable section number or
        // an item without a valid server id is refused.
        if (!section || !serverId)
            co_return MediaNavigationResult::unsupported;
        // Server "abc" and section 3 give "abc:3".
        const QString libraryKey = serverId->value() + QLatin1Char(':') + QString::number(*section);
        if (hooks.selectLibrary)
            hooks.selectLibrary(libraryKey);
        co_return MediaNavigationResult::librarySelected;
    }

    // The lambda is no coroutine itself: it passes copies to a task that owns them, so its
    // captures are used only during the call.
    const auto details = [&]() {
        return navigateToMediaItemDetails(hooks, item, options.isOffline, options.onRefresh);
    };
    switch (item.kind()) {
    case MediaKind::movie:
        // A movie plays only on direct play with the continue-watching action not set to details;
        // a normal opening shows its details.
        if (!options.playDirectly || continueDetails)
            co_return co_await details();
        co_return co_await playItem(hooks, item, options.isOffline, options.onRefresh);
    case MediaKind::episode:
        // Unlike a movie, an episode plays on a normal opening too unless the episode action is
        // details.
        if (episodeDetails)
            co_return co_await details();
        co_return co_await playItem(hooks, item, options.isOffline, options.onRefresh);
    case MediaKind::clip:
        // Clips play whatever the options and settings say.
        co_return co_await playItem(hooks, item, options.isOffline, options.onRefresh);
    case MediaKind::artist:
        if (hooks.openArtist)
            co_await hooks.openArtist(item);
        co_return MediaNavigationResult::navigated;
    case MediaKind::album:
        if (hooks.openAlbum)
            co_await hooks.openAlbum(item);
        co_return MediaNavigationResult::navigated;
    case MediaKind::track:
        if (hooks.playTrackWithAlbumContext)
            co_await hooks.playTrackWithAlbumContext(item);
        co_return MediaNavigationResult::navigated;
    case MediaKind::collection: {
        if (!hooks.openCollection)
            co_return MediaNavigationResult::navigated;
        const bool changed = co_await hooks.openCollection(item);
        // A changed collection is reported through the result; `onRefresh` is not called.
        co_return changed ? MediaNavigationResult::listRefreshNeeded : MediaNavigationResult::navigated;
    }
    case MediaKind::playlist:
        // Where no playlist page can open, its detail page lists it.
        if (!hooks.openPlaylist)
            co_return co_await details();
        co_return co_await openPlaylistPage(hooks, playlistOfItem(item));
    default:
        // Shows and seasons end up here; a season with a known show id then opens that show.
        co_return co_await details();
    }
}

} // namespace zorvan
