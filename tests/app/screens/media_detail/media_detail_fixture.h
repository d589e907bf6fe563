/*
 * Surrounds a detail screen with scripted servers, downloads and application services. The
 * environment owns them: a client added to it becomes visible through the server lookup, the
 * screen reaches it from there, and its answers come from fields the test fills in. What the
 * screen asks for ends up in lists and counters that the test reads afterwards. Most answers are
 * plain values ready at once; only the item fetch can be held back, on the app clock. Helpers at
 * the end build items bound to a server.
 */
#pragma once

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/clock.h"

#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/text.h"

#include <QStringList>

#include <memory>

namespace zorvan::test {

// A client that logs page requests ("<method> <parent> <offset> <count>"),
// may hand the item to onItemReady before it answers, and may hold its
// answer for a while on the app clock.
class DetailClient : public FakeMediaServerClient
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;

    // The offset is logged before the count, the reverse of the fetch arguments: "season s1 20 10"
    // asks for ten episodes from position 20.
    QStringList requests;
    bool earlyItem = false;
    // Zero skips the wait entirely, so the fetch doesn't suspend here.
    qint64 itemDelayMs = 0;
    QHash<QString, MediaItem> onDeck; // by item id
    QList<MediaItem> extras;
    // Totals the server claims, by parent id, whatever it holds.
    QHash<QString, int> claimedTotals;

    // The steps run in a fixed order: early item, delay, failure, answer. A test can therefore let
    // the screen show the early item and then have the same fetch fail.
    QCoro::Task<ItemWithOnDeck> fetchItemWithOnDeck(QString itemId,
                                                    std::function<void(const MediaItem &)> onItemReady) override
    {
        calls << q("fetchItemWithOnDeck");
        // Used only before the wait. The test may change `items` during the delay, which would
        // invalidate this iterator, so the item is looked up again afterwards and the answer can
        // differ from the early one.
        const auto it = items.constFind(itemId);
        if (earlyItem && onItemReady && it != items.constEnd())
            onItemReady(*it);
        if (itemDelayMs > 0)
            co_await sleepFor(itemDelayMs);
        // An entry that isn't there gives a null exception pointer, which tests false. As this is
        // read after the delay, a failure set during the wait still takes effect.
        if (const auto failure = failures.value(q("fetchItemWithOnDeck")))
            std::rethrow_exception(failure);
        // An unknown id isn't an error: the result goes back with its default item and no on-deck
        // episode.
        ItemWithOnDeck result;
        if (const auto found = items.constFind(itemId); found != items.constEnd())
            result.item = *found;
        if (const auto deck = onDeck.constFind(itemId); deck != onDeck.constEnd())
            result.onDeckEpisode = *deck;
        co_return result;
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchSeasonEpisodesPage(QString showId, QString seasonId, int count,
                                                                int offset) override
    {
        // Logged before the first co_await, so a request shows up even while its answer is still
        // pending.
        requests << QStringLiteral("season %1 %2 %3").arg(seasonId).arg(offset).arg(count);
        co_await enter(q("fetchSeasonEpisodesPage"));
        Q_UNUSED(showId);
        // The season id alone selects the episodes and the claimed total; the show id plays no
        // part.
        co_return claimed(seasonId, children.value(seasonId), count, offset);
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchChildrenPage(QString parentId, int count, int offset) override
    {
        requests << QStringLiteral("children %1 %2 %3").arg(parentId).arg(offset).arg(count);
        co_await enter(q("fetchChildrenPage"));
        co_return claimed(parentId, children.value(parentId), count, offset);
    }
    // Reads `descendants`, a separate map from `children`, so a test fills the one that matches
    // the request it expects.
    QCoro::Task<LibraryPage<MediaItem>> fetchPlayableDescendantsPage(QString itemId, int count, int offset) override
    {
        requests << QStringLiteral("descendants %1 %2 %3").arg(itemId).arg(offset).arg(count);
        co_await enter(q("fetchPlayableDescendantsPage"));
        co_return claimed(itemId, descendants.value(itemId), count, offset);
    }
    QCoro::Task<QList<MediaItem>> fetchExtras(QString) override
    {
        co_await enter(q("fetchExtras"));
        // Returns a temporary copy, so the list stays in place for the next fetch.
        co_return decltype(extras)(extras);
    }
    QList<MediaHub> relatedHubs;
    QCoro::Task<QList<MediaHub>> fetchRelatedHubs(QString) override
    {
        co_await enter(q("fetchRelatedHubs"));
        co_return decltype(relatedHubs)(relatedHubs);
    }

private:
    // Cuts the page out of the full list and attaches the total. With 3 items held, a claimed
    // total of 10, count 2 and offset 2, it gives one item, total 10 and offset 2. That is how a
    // server that promises more than it delivers is played. Without a claim the total is the real
    // size, and an offset past the end gives an empty page.
    LibraryPage<MediaItem> claimed(const QString &parent, const QList<MediaItem> &all, int count, int offset) const
    {
        return LibraryPage<MediaItem>{all.mid(offset, count), claimedTotals.value(parent, int(all.size())), offset};
    }
};

// A server counts as online and visible just by having a client in the map; an id that isn't there
// gives a null client.
class DetailServers : public ServerClientLookup
{
public:
    QHash<QString, std::shared_ptr<DetailClient>> clients;
    std::shared_ptr<MediaServerClient> client(const QString &id) const override { return clients.value(id); }
    // Null even for a client with the Plex backend, so code that needs the managed Plex client
    // finds none here.
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    // The order is that of a QHash and thus unspecified, so tests with several servers can't rely
    // on it.
    QStringList visibleOnlineServerIds() const override { return clients.keys(); }
};

// A downloads state whose answers the test scripts per key, and which
// records every request.
class ScriptedDownloads : public DownloadProviderActions
{
public:
    // A download engine stands behind the actions.
    bool engine = true;
    bool canQueueDownloads() const override { return engine; }
    // Progress, queueing and rules share the same kind of key but are independent of each other:
    // marking a key as queueing gives it no progress.
    QHash<QString, DownloadProgress> progress;
    QSet<QString> queueing;
    QHash<QString, SyncRuleSummary> rules;
    bool cellularBlocked = false;
    int missingEpisodes = 0;
    QStringList calls;
    QHash<QString, QList<MediaItem>> downloadedEpisodes; // by show id
    QHash<QString, QString> artworkFiles; // by "{server id}|{artwork path}"

    // Joins both parts with a bar, so the path "/a" on server "srv" is looked up as "srv|/a". A
    // path without an entry gives nullopt, which is not the same as an empty file name.
    std::optional<QString> getArtworkLocalPath(const QString &serverId, const QString &path) const override
    {
        const QString key = serverId + u'|' + path;
        return artworkFiles.contains(key) ? std::optional(artworkFiles.value(key)) : std::nullopt;
    }

    std::optional<DownloadProgress> getProgress(const QString &key) const override
    {
        if (progress.contains(key))
            return progress.value(key);
        return std::nullopt;
    }
    bool isQueueing(const QString &key) const override { return queueing.contains(key); }
    bool hasSyncRule(const QString &key) const override { return rules.contains(key); }
    std::optional<SyncRuleSummary> syncRule(const QString &key) const override
    {
        if (rules.contains(key))
            return rules.value(key);
        return std::nullopt;
    }
    // Throws only when the test has set cellularBlocked, and otherwise returns without a trace.
    void ensureQueueAllowed() const override
    {
        if (cellularBlocked)
            throw CellularDownloadBlockedException(q("cellular"));
    }
    QCoro::Task<int> queueDownload(MediaItem item, std::shared_ptr<MediaServerClient>, DownloadVersionConfig,
                                   DownloadQueueOptions) override
    {
        // Logged before the check, so a blocked attempt still shows in `calls`. The exception is
        // thrown inside the coroutine and reaches the caller when the task is awaited.
        calls << q("queueDownload ") + item.globalKey();
        ensureQueueAllowed();
        co_return 1;
    }
    // Answers with the scripted number and doesn't check cellularBlocked. The default 0 means
    // nothing was missing.
    QCoro::Task<int> queueMissingEpisodes(MediaItem item, std::shared_ptr<MediaServerClient>,
                                          DownloadVersionConfig) override
    {
        calls << q("queueMissingEpisodes ") + item.globalKey();
        co_return int(missingEpisodes);
    }
    QCoro::Task<void> resumeDownload(QString key, std::shared_ptr<MediaServerClient>) override
    {
        calls << q("resumeDownload ") + key;
        co_return;
    }
    // Only logs: the progress entry stays until the test removes it. Sync rules behave the same
    // way below.
    QCoro::Task<void> deleteDownload(QString key) override
    {
        calls << q("deleteDownload ") + key;
        co_return;
    }
    QCoro::Task<void> deleteSyncRule(QString key) override
    {
        calls << q("deleteSyncRule ") + key;
        co_return;
    }
    QCoro::Task<QList<MediaItem>> getDownloadedEpisodesForShow(QString showId) override
    {
        co_return downloadedEpisodes.value(showId);
    }
};

// Records what the screen asks of the application; dialogs answer what the
// test set.
class RecordingDetailEnvironment : public MediaDetailScreenEnvironment
{
public:
    i18n::LocaleSettings locale;
    WatchStateNotifier watchNotifier;
    DeletionNotifier deletions;
    DetailServers servers;
    // Built from the address of `servers` and the translations of `locale`, so both must be
    // declared above it.
    ProviderExtensions lookups{&servers, locale.currentTranslations()};
    ScriptedDownloads downloadState;
    bool tv = false;
    bool mobile = false;
    // The view offset of the item played last. It is empty before the first playback and also when
    // that item has no offset.
    std::optional<qint64> lastPlayedOffset;
    QMap<QString, QString> sectionPreferences;
    QStringList snackBars;
    QStringList played;
    // One entry per close. An empty entry means the screen closed without a result, which differs
    // from a close with false.
    QList<std::optional<bool>> closes;
    QList<ActorMediaRequest> personPages;
    QStringList openedDetails; // ids of the items whose detail pages were pushed
    DialogChoice choice = DialogChoice::dismissed;
    int choiceDialogs = 0;
    // Starts with a default version, so downloads go ahead; a test sets it to nullopt to act out a
    // cancelled choice.
    std::optional<DownloadVersionConfig> version = DownloadVersionConfig{};

    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    WatchStateNotifier &watchStateNotifier() override { return watchNotifier; }
    DeletionNotifier &deletionNotifier() override { return deletions; }
    const ProviderExtensions *clientLookup() const override { return &lookups; }
    // Registering a client is what brings a server online, and removing it from the map takes it
    // offline.
    bool isServerOnline(const QString &id) const override { return servers.clients.contains(id); }
    DownloadProviderActions *downloads() override { return &downloadState; }
    bool isTv() const override { return tv; }
    bool isMobile() const override { return mobile; }

    QCoro::Task<QMap<QString, QString>> librarySectionPreferences(QString, QString) override
    {
        co_return decltype(sectionPreferences)(sectionPreferences);
    }
    QCoro::Task<std::optional<QString>> resolveTmdbLogo(std::shared_ptr<MediaServerClient>, MediaItem) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<MediaItem>> lookupOfflineMetadata(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<MediaItem>> nextUnwatchedOfflineEpisode(QString) override { co_return std::nullopt; }

    void showSnackBar(const QString &text, SnackBarType) override { snackBars << text; }
    // The answer is the one set beforehand, and the counter shows how many dialogs were asked for,
    // including dismissed ones.
    QCoro::Task<DialogChoice> showChoiceDialog(DetailChoiceDialogRequest) override
    {
        ++choiceDialogs;
        const DialogChoice answer = choice;
        co_return answer;
    }
    // Deletion is confirmed without asking, so a test that reaches this point goes on to the
    // deletion itself.
    QCoro::Task<bool> showDeleteConfirmation(QString, QString) override { co_return true; }
    QCoro::Task<std::optional<int>> showOptionPicker(QString, QList<DetailPickerOption>) override
    {
        co_return std::nullopt;
    }
    std::function<void()> showLoadingDialog() override
    {
        // Returns an empty function rather than a null one, since the screen may call it to close
        // the dialog and calling an empty std::function throws.
        return [] {};
    }
    void closeScreen(std::optional<bool> result) override { closes << result; }

    // Records the playback and finishes at once without calling the callback it was given. A
    // refresh that depends on that callback doesn't happen here.
    QCoro::Task<void> playWithRefresh(MediaItem item, bool, std::function<void()>, bool) override
    {
        played << item.globalKey();
        lastPlayedOffset = item.viewOffsetMs();
        co_return;
    }
    // Shares the list with normal playback, and the prefix tells them apart.
    void playTrailer(MediaItem trailer) override { played << q("trailer ") + trailer.globalKey(); }
    QCoro::Task<void> openActorMedia(ActorMediaRequest request) override
    {
        personPages << request;
        co_return;
    }
    QCoro::Task<void> openItemDetails(MediaItem item) override
    {
        // Holds plain ids, whereas `played` holds global keys; expectations have to use the
        // matching form.
        openedDetails << item.id();
        co_return;
    }
    QCoro::Task<bool> promptAndPlayVersion(MediaItem) override { co_return false; }
    QCoro::Task<bool> launchShuffledShow(MediaItem) override { co_return false; }
    // Reports success but changes no item and sends no event. A test that needs the new watch
    // state sends it through watchNotifier.
    QCoro::Task<WatchMarkOutcome> setWatched(MediaItem, bool, bool) override { co_return WatchMarkOutcome::marked; }
    QCoro::Task<void> showMoreActions(MediaItem, std::function<void(const MediaItem &)>,
                                      std::optional<QPointF> position) override
    {
        moreActionsAt << position;
        co_return;
    }
    // One entry per opened menu, empty if it was opened without a position.
    QList<std::optional<QPointF>> moreActionsAt;
    // The items whose item menu opened, by id (each also as a more-actions menu).
    QStringList itemMenus;
    // Adds to both lists, as it goes on into the more-actions menu. The id is read before the
    // request's item is moved away.
    QCoro::Task<void> showItemMenu(MediaContextMenuRequest request, std::optional<QPointF> position) override
    {
        itemMenus << request.item.id();
        co_await showMoreActions(std::move(request.item), std::move(request.onRefresh), position);
    }
    // Not owned. It is null unless a test points it at a service, which must then outlive its use
    // here.
    SettingsService *settingsService = nullptr;
    SettingsService *settings() override { return settingsService; }

    QCoro::Task<std::optional<DownloadVersionConfig>>
    resolveDownloadVersion(MediaItem, std::shared_ptr<MediaServerClient>, QList<MediaVersion>) override
    {
        const std::optional<DownloadVersionConfig> answer = version;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> showDownloadOptionsAndQueue(MediaItem, std::shared_ptr<MediaServerClient>,
                                                                    std::function<QCoro::Task<void>()>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> confirmAndRemoveSyncRule(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> editSyncRuleCount(std::optional<int>, QString, QString) override { co_return false; }

    // Registers the client and returns the same object, so changes made through the returned
    // pointer are what the screen sees. A second call with the same id replaces the first client
    // in the map, while pointers handed out earlier keep the old one alive.
    std::shared_ptr<DetailClient> addClient(const QString &id, MediaBackend backend)
    {
        auto client = std::make_shared<DetailClient>(id, backend);
        servers.clients.insert(id, client);
        return client;
    }
};

inline MediaItem item(MediaBackend backend, const QString &id, MediaKind kind, const QString &server,
                      MediaItem::Changes changes = {})
{
    // The server argument overrides a serverId already present in the changes.
    changes.serverId = server;
    return MediaItem::create(backend, id, kind, changes);
}

// `count` episodes of a season, numbered from 1.
inline QList<MediaItem> episodesOf(MediaBackend backend, const QString &seasonId, int season, int count,
                                   const QString &server)
{
    QList<MediaItem> episodes;
    for (int i = 1; i <= count; ++i) {
        // The id is made from the season id and the number, so season "s1" with a count of 2 gives
        // "s1-e1" and "s1-e2". The number is also the index and part of the title. A count of 0
        // gives an empty list.
        episodes << item(backend, seasonId + QStringLiteral("-e") + QString::number(i), MediaKind::episode, server,
                         {.title = QStringLiteral("Episode %1").arg(i),
                          .parentId = seasonId,
                          .parentIndex = season,
                          .index = i});
    }
    return episodes;
}

} // namespace zorvan::test
