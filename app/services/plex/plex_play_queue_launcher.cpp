/*
 * Turns a folder, show, season, collection or playlist into a Plex play queue and starts the
 * player on it. forContext picks the client; a launch method then checks its input, wraps the
 * queue request in a work function and hands that to executeWithLoading. Each work function
 * dismisses the dialog and ends in launchFromQueue, which installs the window loader and the queue
 * in the playback state before it opens the player. Folders and lists ask a second time when the
 * created queue has no items. Input refused up front comes back as a failed result, while problems
 * found inside the work are thrown.
 */
#include "app/services/plex/plex_play_queue_launcher.h"

#include "app/i18n/translations.h"
#include "app/media/items/server_id.h"
#include "app/media/loading/library_query.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/provider_extensions.h"

namespace zorvan {

namespace {

constexpr int kCollectionPageSize = 100;

// The id when it names a server (not blank).
std::optional<QString> parsedServerId(const std::optional<QString> &text)
{
    const std::optional<ServerId> id = ServerId::tryParse(text);
    return id ? std::optional<QString>(id->value()) : std::nullopt;
}

// Tests whether a holds a value, not what the value is: a blank text in a still wins over b.
template <typename T>
std::optional<T> firstOf(const std::optional<T> &a, const std::optional<T> &b)
{
    return a ? a : b;
}

// False in three cases: no response, a response without an item list, and an empty list. Code that
// passes this check may dereference both optionals and call first().
bool hasItems(const std::optional<PlayQueueResponse> &response)
{
    return response && response->items && !response->items->isEmpty();
}

// Null when the client is null or is not a PlexClient, so forContext can treat both as "keep
// looking".
std::shared_ptr<PlexClient> asPlex(std::shared_ptr<ManagedPlexClient> client)
{
    return std::dynamic_pointer_cast<PlexClient>(std::move(client));
}

} // namespace

// The client is dereferenced without a check in every launch, so it must not be null. The server
// id and name are fallbacks for collections, playlists and shows that carry none of their own.
PlexPlayQueueLauncher::PlexPlayQueueLauncher(std::shared_ptr<PlaybackLaunchContext> context,
                                             std::shared_ptr<PlexClient> client, std::optional<QString> serverId,
                                             std::optional<QString> serverName)
    : m_context(std::move(context)),
      m_client(std::move(client)),
      m_serverId(std::move(serverId)),
      m_serverName(std::move(serverName))
{}

std::unique_ptr<PlexPlayQueueLauncher> PlexPlayQueueLauncher::forContext(std::shared_ptr<PlaybackLaunchContext> context,
                                                                         const ListPlaybackItem &item)
{
    std::optional<QString> serverId;
    std::optional<QString> serverName;
    if (const MediaPlaylist *playlist = std::get_if<MediaPlaylist>(&item)) {
        serverId = playlist->serverId;
        serverName = playlist->serverName;
    } else {
        // The item is taken to be a MediaItem whenever it is not a playlist; std::get would throw
        // if the variant held a third alternative.
        serverId = std::get<MediaItem>(item).serverId();
        serverName = std::get<MediaItem>(item).serverName();
    }
    std::shared_ptr<PlexClient> client;
    // Without a server lookup the client stays null and the call ends in the exception below.
    if (const ServerClientLookup *servers = context->serverClients()) {
        if (serverId)
            client = asPlex(servers->plexClient(*serverId));
        const QStringList online = servers->visibleOnlineServerIds();
        // The loop is skipped when the item's own server gave a client, and otherwise stops at the
        // first server that gives one. With online servers A, B and C where A has no Plex client,
        // B is used and C is not asked.
        for (int i = 0; !client && i < online.size(); ++i)
            client = asPlex(servers->plexClient(online.at(i)));
    }
    if (!client)
        throw NoClientAvailableException(context->texts().errors()->noClientAvailable());
    return std::make_unique<PlexPlayQueueLauncher>(std::move(context), std::move(client), std::move(serverId),
                                                   std::move(serverName));
}

QCoro::Task<PlayQueueResult> PlexPlayQueueLauncher::launchFromFolder(MediaItem folder, bool shuffle)
{
    const std::optional<QString> folderKey = folder.backendFolderKey();
    if (!folderKey)
        co_return launchFailure(QStringLiteral("Folder is missing its backend folder key"));
    const i18n::Translations &texts = m_context->texts();
    const QString label = shuffle ? texts.common()->shuffle() : texts.common()->play();
    // The work captures this and reads m_client after suspending, so the launcher has to stay
    // alive until the returned task has finished. The folder and its key are captured by value.
    LoadingWork work = [this, folder, folderKey, shuffle](Dismiss dismiss) -> QCoro::Task<PlayQueueResult> {
        const QString uri = co_await m_client->buildFolderUri(*folderKey);
        PlexLists::PlayQueueOptions options;
        options.uri = uri;
        options.shuffle = shuffle ? 1 : 0;
        options.librarySectionID = folder.libraryId();
        options.librarySectionTitle = folder.libraryTitle();
        std::optional<PlayQueueResponse> created =
                co_await m_client->lists().createPlayQueue(QStringLiteral("video"), options);
        std::optional<PlayQueueResponse> response =
                co_await refetchIfEmpty(std::move(created), folder.libraryId(), folder.libraryTitle());
        // The dialog goes away after the last server call and before launchFromQueue opens the
        // player.
        dismiss();
        co_return launchFromQueue({.libraryId = folder.libraryId(),
                                   .libraryTitle = folder.libraryTitle(),
                                   .response = std::move(response),
                                   .contextKey = folderKey,
                                   .serverId = parsedServerId(m_serverId),
                                   .serverName = m_serverName});
    };
    co_return co_await executeWithLoading(label, m_context, std::move(work), nullptr);
}

QCoro::Task<PlayQueueResult> PlexPlayQueueLauncher::launchShuffledShow(MediaItem item, bool)
{
    // Checked before the dialog is shown, so a wrong kind of item causes no server call.
    if (item.kind() != MediaKind::show && item.kind() != MediaKind::season)
        co_return launchFailure(QStringLiteral("Shuffle play only works for shows and seasons"));
    const QString label = m_context->texts().common()->shuffle();
    LoadingWork work = [this, item](Dismiss dismiss) -> QCoro::Task<PlayQueueResult> {
        // A season shuffles its whole show.
        std::optional<QString> showKey = item.isShow() ? std::optional<QString>(item.id()) : item.parentId();
        // Reached for a season that does not know its show; a show uses its own id. Throwing
        // leaves through executeWithLoading instead of returning a result here.
        if (!showKey)
            throw PlayQueueException(QStringLiteral("Season is missing parentRatingKey"));
        std::optional<PlayQueueResponse> response = co_await m_client->lists().createShowPlayQueue(
                item.libraryId().value_or(QString()), item.libraryTitle().value_or(QString()), *showKey, 1);
        dismiss();
        co_return launchFromQueue({.libraryId = item.libraryId(),
                                   .libraryTitle = item.libraryTitle(),
                                   .response = std::move(response),
                                   .contextKey = showKey,
                                   .serverId = parsedServerId(firstOf(item.serverId(), m_serverId)),
                                   .serverName = firstOf(item.serverName(), m_serverName),
                                   .copyServerInfo = true});
    };
    co_return co_await executeWithLoading(label, m_context, std::move(work), nullptr);
}

QCoro::Task<PlayQueueResult> PlexPlayQueueLauncher::launchFromCollectionOrPlaylist(ListPlaybackItem item, bool shuffle,
                                                                                   CollectionLaunch options)
{
    const std::optional<ListPlaybackFacts> facts = classifyItem(item);
    if (!facts)
        co_return launchFailure(QStringLiteral("Item must be either a collection or playlist"));
    // A list launch is labelled as a shuffle either way.
    const QString label = m_context->texts().common()->shuffle();
    LoadingWork work = [this, item, facts = *facts, shuffle,
                        startItem = options.startItem](Dismiss dismiss) -> QCoro::Task<PlayQueueResult> {
        std::optional<QString> libraryId;
        std::optional<QString> libraryTitle;
        // A playlist has no library here, so both values stay none for the queue request, the
        // refetch and the window loader.
        if (const MediaItem *collection = std::get_if<MediaItem>(&item)) {
            libraryId = collection->libraryId();
            libraryTitle = collection->libraryTitle();
        }
        // A start item counts only when not shuffling. With start item id 42 the key is
        // "/library/metadata/42"; with shuffle on it stays none and the queue starts on its first
        // item.
        std::optional<QString> startKey;
        if (!shuffle && startItem)
            startKey = QStringLiteral("/library/metadata/") + encodePathSegment(startItem->id());

        PlexLists::PlayQueueOptions queue;
        queue.shuffle = shuffle ? 1 : 0;
        queue.key = startKey;
        if (facts.isCollection) {
            const std::optional<QString> machineId = co_await m_client->lists().getMachineIdentifier();
            if (!machineId)
                throw PlayQueueException(QStringLiteral("Could not get server machine identifier"));
            queue.uri = QStringLiteral("server://") + *machineId
                    + QStringLiteral("/com.plexapp.plugins.library/library/collections/") + encodePathSegment(facts.id);
            queue.librarySectionID = libraryId;
            queue.librarySectionTitle = libraryTitle;
        } else {
            // A playlist is sent by number instead of by uri. The id is parsed and printed again,
            // so "0042" is sent as "42", while "12a" is refused before a queue is requested.
            bool numeric = false;
            const qint64 playlistId = facts.id.toLongLong(&numeric);
            if (!numeric)
                throw FormatException(QStringLiteral("Invalid playlist id: ") + facts.id);
            queue.playlistID = QString::number(playlistId);
        }
        std::optional<PlayQueueResponse> created =
                co_await m_client->lists().createPlayQueue(QStringLiteral("video"), queue);
        std::optional<PlayQueueResponse> response =
                co_await refetchIfEmpty(std::move(created), libraryId, libraryTitle);
        dismiss();
        // The server's selected item is used just when a start key was sent. It has to be read
        // before the response is moved into the launch below.
        std::optional<MediaItem> selected;
        if (startKey && response)
            selected = response->selectedItem();
        co_return launchFromQueue({.libraryId = libraryId,
                                   .libraryTitle = libraryTitle,
                                   .response = std::move(response),
                                   .contextKey = facts.id,
                                   .serverId = parsedServerId(firstOf(facts.serverId, m_serverId)),
                                   .serverName = firstOf(facts.serverName, m_serverName),
                                   .selectedItem = std::move(selected)});
    };
    co_return co_await executeWithLoading(label, m_context, std::move(work), nullptr);
}

QCoro::Task<std::optional<PlayQueueResponse>>
PlexPlayQueueLauncher::refetchIfEmpty(std::optional<PlayQueueResponse> response, std::optional<QString> libraryId,
                                      std::optional<QString> libraryTitle)
{
    // A missing response is handed back as it is, since there is no queue id to ask with; one that
    // already has items needs no second call.
    if (!response || hasItems(response))
        co_return response;
    std::optional<PlayQueueResponse> again = co_await m_client->lists().getPlayQueue(
            response->playQueueId, std::nullopt, PlaybackStateProvider::kWindowSize, std::move(libraryId),
            std::move(libraryTitle));
    // The second answer replaces the first just when it has items. Otherwise the first, still
    // empty, goes back and launchFromQueue reports PlayQueueEmpty.
    if (hasItems(again))
        co_return again;
    co_return response;
}

PlayQueueResult PlexPlayQueueLauncher::launchFromQueue(QueueLaunch launch)
{
    // Tested before the playback state is touched, so an empty queue leaves whatever was playing
    // in place.
    if (!hasItems(launch.response))
        return PlayQueueEmpty{};
    if (!m_context->isMounted())
        return launchFailure(QStringLiteral("Context not mounted"));
    PlaybackStateProvider &playbackState = m_context->playbackState();
    // Installed before the queue, so the loader already belongs to the new queue when that is set.
    // It captures the client by shared pointer and the library by value, not this, because it can
    // be called after the launcher is gone.
    playbackState.setWindowLoader([client = m_client, libraryId = launch.libraryId,
                                   libraryTitle = launch.libraryTitle](qint64 playQueueId, QString center, int window) {
        // The center arrives as text: "1234" is passed on as 1234, while a text that is not an
        // integer asks for a window without a center.
        bool numeric = false;
        const qint64 centre = center.toLongLong(&numeric);
        std::optional<QString> sectionId;
        std::optional<QString> sectionTitle;
        // The title is passed on just together with an id; a title alone is dropped.
        if (libraryId) {
            sectionId = libraryId;
            sectionTitle = libraryTitle;
        }
        return client->lists().getPlayQueue(playQueueId, numeric ? std::optional<qint64>(centre) : std::nullopt, window,
                                            sectionId, sectionTitle);
    });
    playbackState.setPlaybackFromPlayQueue(*launch.response, launch.contextKey);
    // Asked again because installing the queue ran other code, and the player is opened through
    // the context.
    if (!m_context->isMounted())
        return launchFailure(QStringLiteral("Context not mounted"));

    MediaItem item = launch.selectedItem ? *launch.selectedItem : launch.response->items->first();
    // The server id is always the launch's, with the launch's name preferred. The library is the
    // other way round: the item's own values win and the launch's fill the gaps.
    if (launch.copyServerInfo && launch.serverId) {
        MediaItem::Changes owner;
        owner.serverId = *launch.serverId;
        owner.serverName = firstOf(launch.serverName, item.serverName());
        owner.libraryId = firstOf(item.libraryId(), launch.libraryId);
        owner.libraryTitle = firstOf(item.libraryTitle(), launch.libraryTitle);
        item = item.copyWith(owner);
    }
    m_context->openVideoPlayer(item, false);
    return PlayQueueSuccess{};
}

QCoro::Task<QList<MediaItem>> fetchAllCollectionItemsPaged(std::shared_ptr<MediaServerClient> client,
                                                           QString collectionId, QString libraryId,
                                                           QString libraryTitle)
{
    // drainPages calls with offset then limit, but fetchCollectionPage takes limit first; both are
    // integers, so a swap would compile unnoticed. The captures are copies, which keeps the client
    // alive between pages.
    PageFetcher<MediaItem> fetch = [client, collectionId, libraryId, libraryTitle](int offset, int limit) {
        return client->lists().fetchCollectionPage(collectionId, libraryId, libraryTitle, limit, offset);
    };
    DrainOptions options;
    // With 250 items the offsets are 0, 100 and 200, and the third page, holding 50, ends the
    // reading.
    options.stopOnShortPage = true;
    co_return co_await drainPages<MediaItem>(std::move(fetch), kCollectionPageSize, std::move(options));
}

} // namespace zorvan
