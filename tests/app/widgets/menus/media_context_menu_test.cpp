#include "app/widgets/menus/media_context_menu.h"

#include "app/downloads/services/download_provider_actions.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/servers/server_connections.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/text.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace zorvan;

namespace {

using zorvan::test::q;

// Gives the Plex-specific calls inert answers on top of the shared fake. Deriving from
// ManagedPlexClient matters: `ServersById::plexClient` finds a client by a dynamic cast to that
// type.
class IdlePlexClient : public test::FakeMediaServerClientT<ManagedPlexClient>
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    QString baseUrl() const override { return {}; }
    QString profileScope() const override { return {}; }
    void updateEndpointPreferences(QStringList) override {}
    QCoro::Task<bool> applyProfileUpdate(QString, QString) override { co_return true; }
    void setLanguage(QString) override {}
};

// Looks clients up in a plain map that tests fill and clear directly.
class ServersById : public ServerClientLookup
{
public:
    std::map<QString, std::shared_ptr<MediaServerClient>> clients;
    std::shared_ptr<MediaServerClient> client(const QString &id) const override
    {
        // An unknown id yields null rather than an exception: `at` is reached after `contains` has
        // confirmed the key.
        return clients.contains(id) ? clients.at(id) : nullptr;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &id) const override
    {
        // Null comes back both for an unknown id and for a client that is not a ManagedPlexClient,
        // since the cast passes a null pointer through.
        return std::dynamic_pointer_cast<ManagedPlexClient>(client(id));
    }
    QStringList visibleOnlineServerIds() const override
    {
        // Returns each registered id whether or not `RecordingEnvironment::onlineServers` lists
        // it. The two are separate, so a test that takes a server offline has to change the right
        // one.
        QStringList ids;
        for (const auto &[id, client] : clients)
            ids << id;
        return ids;
    }
};

// A download engine's actions, scripted.
class ScriptedMenuDownloads : public DownloadProviderActions
{
public:
    // Keyed by server id and item id joined with a colon, so the film from `movie()` on server s1
    // is found under "s1:m1".
    std::map<QString, DownloadProgress> progress;
    QStringList rules;
    // Stands for the presence of a download engine; setting it to false makes `canQueueDownloads`
    // refuse.
    bool engine = true;
    bool canQueueDownloads() const override { return engine; }
    std::optional<DownloadProgress> getProgress(const QString &key) const override
    {
        // A missing key means the item has no download at all, which differs from a download with
        // a queued or failed status.
        return progress.contains(key) ? std::optional(progress.at(key)) : std::nullopt;
    }
    bool hasSyncRule(const QString &key) const override { return rules.contains(key); }
};

// One message the menu showed, kept with its type so that tests can tell a success from an error.
struct Snack
{
    QString text;
    SnackBarType type;
};

// A watchlist source provider that records the changes asked of it.
class RecordingWatchlist : public MediaMenuWatchlist
{
public:
    // Has three meaningful states: no value means the sources are not resolved yet, an empty list
    // means they resolved to none, and a filled list carries the membership. The menu offers the
    // entry in the first state and drops it in the second.
    std::optional<QList<MediaWatchlistCandidate>> cached;
    // Answers the awaited lookup, independently of `cached`. A test that runs the watchlist action
    // sets both.
    QList<MediaWatchlistCandidate> candidates;
    QStringList mutations;
    int chooserShown = 0;

    bool hasWatchlistSource() const override { return true; }
    std::optional<QList<MediaWatchlistCandidate>> cachedCandidatesFor(const MediaItem &) const override
    {
        return cached;
    }
    QCoro::Task<QList<MediaWatchlistCandidate>> candidatesFor(MediaItem, std::shared_ptr<MediaServerClient>) override
    {
        // Returns a fresh copy, so the field keeps its list for later calls.
        co_return decltype(candidates)(candidates);
    }
    void ensureLoaded() override {}
    QCoro::Task<bool> mutate(MediaItem, MediaWatchlistCandidate candidate, bool add) override
    {
        // Logs the direction and the source together: `add` false with source "trakt" becomes
        // "remove:trakt". The parentheses keep the source id attached to both outcomes of the
        // conditional.
        mutations << (add ? QStringLiteral("add:") : QStringLiteral("remove:")) + candidate.sourceId;
        co_return true;
    }
    QCoro::Task<std::optional<MediaWatchlistCandidate>> chooseSource(QList<MediaWatchlistCandidate>, bool,
                                                                     std::optional<QPointF>) override
    {
        ++chooserShown;
        // Answers as if no source was picked; the counter is what tells a test that the question
        // came up.
        co_return std::nullopt;
    }
};

// Records what the menu shows and asks; answers from its fields.
class RecordingEnvironment : public MediaContextMenuEnvironment
{
public:
    i18n::LocaleSettings locale;
    ServersById fakeServers;
    // Built from the address of `fakeServers` and the translations of `locale`, so both have to
    // stay declared above it: members are initialised in declaration order.
    ProviderExtensions extensions{&fakeServers, locale.currentTranslations()};
    ScriptedMenuDownloads scriptedDownloads;
    // Ownership and online state are plain id lists, checked separately from the registered
    // clients. An id can have a client and still count as offline or not owned.
    QStringList ownedServers;
    QStringList onlineServers;
    std::optional<Profile> profile;
    bool offline = false;
    bool mounted = true;

    QList<MediaMenuPresentation> menus;
    // The id the next menu closes with; with `holdMenu` the menu stays open
    // until `menuAnswer` is set.
    std::optional<QString> choice;
    bool holdMenu = false;
    // Settling this with an empty optional acts as a dismissal; settling it with an id acts as a
    // choice.
    Promise<std::optional<QString>> menuAnswer;
    QList<Snack> snacks;
    QStringList calls;
    // Goes up when the menu runs the callback it got from `captureFocus`, not when the focus is
    // captured.
    int focusHandedBack = 0;

    // Left unset, the permission request still gets logged but is answered with no value, which is
    // neither a yes nor a no.
    std::function<QCoro::Task<std::optional<bool>>()> deletePermission;
    WatchMarkOutcome watchOutcome = WatchMarkOutcome::marked;
    std::optional<QString> downloadedPath;
    std::optional<QString> externalUrl;

    // Not owned. Null means the menu has no watchlist provider, so a test points it at a local
    // object that must outlive the menu's use of it.
    RecordingWatchlist *recordingWatchlist = nullptr;

    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    bool isMounted() const override { return mounted; }
    MediaMenuWatchlist *watchlist() const override { return recordingWatchlist; }
    const ProviderExtensions &servers() const override { return extensions; }
    bool isOwnerOrAdmin(const QString &id) const override { return ownedServers.contains(id); }
    bool isClientOnline(const QString &id) const override { return onlineServers.contains(id); }
    std::optional<Profile> activeProfile() const override { return profile; }
    bool isOfflineMode() const override { return offline; }
    DownloadProviderActions *downloads() const override
    {
        // The accessor is const but must hand out a mutable pointer. The cast is valid because the
        // fixture creates the environment as a non-const object.
        return const_cast<ScriptedMenuDownloads *>(&scriptedDownloads);
    }
    QCoro::Task<std::optional<bool>> fetchDeletePermission(std::shared_ptr<MediaServerClient>, MediaItem) override
    {
        // Logged before the unset check, so a test can see that the server was asked even when no
        // answer was scripted.
        calls << q("fetchDeletePermission");
        if (!deletePermission)
            co_return std::nullopt;
        const std::optional<bool> allowed = co_await deletePermission();
        co_return allowed;
    }

    QCoro::Task<std::optional<QString>> showMenu(MediaMenuPresentation presentation) override
    {
        // Recorded before any waiting, so a test can inspect the presentation while the menu is
        // still open.
        menus << presentation;
        if (holdMenu) {
            const std::optional<QString> answer = co_await menuAnswer.future();
            co_return answer;
        }
        co_return choice;
    }
    std::function<void()> captureFocus() override
    {
        return [this] { ++focusHandedBack; };
    }
    void showSnackBar(const QString &text, SnackBarType type) override { snacks << Snack{text, type}; }
    // Confirmations answer yes, while the pickers and text input below return nothing, as if
    // cancelled.
    QCoro::Task<bool> showConfirmDialog(ConfirmDialogRequest) override { co_return true; }
    QCoro::Task<bool> showDeleteConfirmation(DeleteConfirmationRequest) override { co_return true; }
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest) override { co_return QVariant(); }
    QCoro::Task<std::optional<QString>> showTextInputDialog(TextInputDialogRequest) override { co_return {}; }
    std::function<void()> showLoadingDialog() override
    {
        return [] {};
    }

    QCoro::Task<std::optional<bool>> playFromBeginning(MediaItem item) override
    {
        // A missing offset is logged as -1, which keeps it apart from an offset explicitly set to
        // 0.
        calls << q("playFromBeginning:") + QString::number(item.viewOffsetMs().value_or(-1));
        co_return true;
    }
    QCoro::Task<bool> promptAndPlayVersion(MediaItem) override { co_return false; }
    QCoro::Task<void> launchCollectionOrPlaylist(MediaMenuSubject, bool shuffle) override
    {
        calls << (shuffle ? q("shuffleList") : q("playList"));
        co_return;
    }
    QCoro::Task<void> launchShuffledShow(MediaItem) override { co_return; }
    QCoro::Task<WatchMarkOutcome> setWatched(MediaItem, bool isOffline, bool watched) override
    {
        // The flags print as digits: an offline request to unwatch is logged as "setWatched:1:0".
        calls << q("setWatched:%1:%2").arg(isOffline).arg(watched);
        co_return decltype(watchOutcome)(watchOutcome);
    }
    QCoro::Task<void> removeFromContinueWatching(MediaItem) override { co_return; }
    QCoro::Task<void> navigateToMediaItemDetails(MediaItem, std::function<void(const MediaItem &)>) override
    {
        co_return;
    }
    QCoro::Task<void> openMediaDetail(MediaDetailRouteArgs) override { co_return; }
    QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString) override
    {
        co_return decltype(downloadedPath)(downloadedPath);
    }
    QCoro::Task<void> launchExternalPlayer(std::shared_ptr<MediaServerClient>, MediaItem,
                                           std::optional<QString> videoUrl) override
    {
        calls << q("external");
        // Keeps the URL exactly as the menu built it, so a test can check the encoding.
        externalUrl = std::move(videoUrl);
        co_return;
    }
    QCoro::Task<void> showFileInfo(std::shared_ptr<MediaServerClient>, MediaItem) override
    {
        calls << q("fileinfo");
        co_return;
    }
    QCoro::Task<bool> unmatchItem(std::shared_ptr<MediaServerClient>, MediaItem) override { co_return true; }

    // The music side: the session's service when a test gives one, and the
    // navigation entries recorded in `calls`.
    test::FakeMusicPlaybackService *music = nullptr;
    // Null unless a test supplies a service.
    MusicPlaybackService *musicPlayback() const override { return music; }
    QCoro::Task<void> playTrackWithAlbumContext(MediaItem track) override
    {
        calls << q("playTrackWithAlbumContext:") + track.id();
        co_return;
    }
    QCoro::Task<void> playFetchedTracks(std::function<QCoro::Task<QList<MediaItem>>()> fetch,
                                        MusicPlayContext context) override
    {
        // Runs the menu's own fetch against the fake client instead of merely noting the request.
        // The logged count therefore shows which tracks would have played: an album with two
        // children ends in ":2".
        const QList<MediaItem> tracks = co_await fetch();
        calls << q("playFetchedTracks:%1:%2:%3").arg(context.label).arg(int(context.kind)).arg(tracks.size());
    }
    QCoro::Task<void> playInstantMix(MediaItem item) override
    {
        calls << q("instantMix:") + item.id();
        co_return;
    }
    QCoro::Task<void> navigateToAlbum(MediaItem album) override
    {
        calls << q("album:") + album.id();
        co_return;
    }
    QCoro::Task<void> navigateToArtist(MediaItem artist) override
    {
        calls << q("artist:") + artist.id();
        co_return;
    }
};

// The item id is fixed at "m1"; tests vary the backend and the server, or copy the item with
// changed fields.
MediaItem movie(MediaBackend backend = MediaBackend::plex, const char *server = "s1")
{
    return MediaItem::create(backend, q("m1"), MediaKind::movie,
                             {.guid = q("plex://movie/1"), .title = q("Film"), .serverId = q(server)});
}

// The host's parts of a menu's configuration.
struct Options
{
    bool isInContinueWatching = false;
    QList<MediaMenuExtraEntry> extraEntries;
};

// googletest creates a new fixture for each test, so the environment and the refresh list start
// out empty every time.
class MediaContextMenuTest : public testing::Test
{
protected:
    std::shared_ptr<RecordingEnvironment> env = std::make_shared<RecordingEnvironment>();
    // Collects the items passed to the menu's refresh callback, so its size tells how many
    // refreshes were asked for.
    std::vector<MediaItem> refreshed;

    // The menu shares `env` with the fixture, so fields changed after this call still affect it.
    // The refresh callback captures the fixture, which must outlive the menu.
    std::unique_ptr<MediaContextMenuState> menuFor(MediaMenuSubject item, Options options = {})
    {
        MediaContextMenuConfig config{.item = std::move(item),
                                      .onRefresh = [this](const MediaItem &item) { refreshed.push_back(item); },
                                      .isInContinueWatching = options.isInContinueWatching,
                                      .extraEntries = options.extraEntries};
        return std::make_unique<MediaContextMenuState>(env, std::move(config));
    }

    // Lists the entry ids without opening a menu, so `env->menus` stays untouched. Gathering the
    // facts can still reach the environment, for example to ask for the delete permission.
    QStringList idsFor(MediaMenuSubject item, Options options = {})
    {
        auto menu = menuFor(std::move(item), std::move(options));
        const MediaContextMenuState::Facts facts = test::runTask(menu->gatherFacts());
        QStringList ids;
        for (const MediaMenuAction &action : menu->buildEntries(facts))
            ids << action.id;
        return ids;
    }

    // Opens the menu, chooses `id` and runs it to the end.
    void choose(MediaMenuSubject item, const char *id, Options options = {})
    {
        // The choice stays set after the menu closes, until the next call replaces it.
        env->choice = q(id);
        auto menu = menuFor(std::move(item), std::move(options));
        // Awaits the whole run, so the action's effects can be checked right after the call. Tests
        // that use `showContextMenu` have to process events instead.
        test::runTask(menu->runContextMenu(QPointF(10, 10)));
    }

    // Registers the client and marks the server online. With the first step alone the client could
    // be found, yet the server would count as offline.
    void addPlexServer(const char *id)
    {
        env->fakeServers.clients[q(id)] = std::make_shared<IdlePlexClient>(q(id), MediaBackend::plex);
        env->onlineServers << q(id);
    }
};

TEST_F(MediaContextMenuTest, EntriesFollowTheItemTheProfileAndTheDownloads)
{
    addPlexServer("s1");
    // Ownership stays the same for both profiles below, so the difference in the admin entries
    // comes from `plexAdmin` alone.
    env->ownedServers << q("s1");
    const QStringList admin{q("match"), q("unmatch"), q("edit_metadata"), q("delete_media")};

    // A Plex Home profile without plexAdmin on an owned server: none of the admin entries.
    env->profile = Profile(PlexHomeProfile{.id = q("plex-home-a-b"), .plexAdmin = false});
    const QStringList restricted = idsFor(movie());
    for (const QString &id : admin)
        EXPECT_FALSE(restricted.contains(id)) << id.toStdString();
    // The Home's administrator gets them.
    env->profile = Profile(PlexHomeProfile{.id = q("plex-home-a-c"), .plexAdmin = true});
    const QStringList full = idsFor(movie());
    for (const QString &id : admin)
        EXPECT_TRUE(full.contains(id)) << id.toStdString();

    // An unwatched movie with progress: play from the beginning, watch and unwatch.
    const MediaItem started = movie().copyWith({.durationMs = qint64(6000), .viewOffsetMs = qint64(1000)});
    const QStringList progress = idsFor(started);
    EXPECT_TRUE(progress.contains(q("play_from_beginning")));
    EXPECT_TRUE(progress.contains(q("watch")));
    EXPECT_TRUE(progress.contains(q("unwatch")));
    // The same film without an offset is the counterpart: with no progress there is nothing to
    // restart or unmark.
    const QStringList unwatched = idsFor(movie());
    EXPECT_TRUE(unwatched.contains(q("watch")));
    EXPECT_FALSE(unwatched.contains(q("unwatch")));
    EXPECT_FALSE(unwatched.contains(q("play_from_beginning")));

    // An episode in continue watching on Plex: details and removal, never series.
    const MediaItem episode = MediaItem::create(
            MediaBackend::plex, q("e1"), MediaKind::episode,
            {.title = q("Pilot"), .parentId = q("season1"), .grandparentId = q("show1"), .serverId = q("s1")});
    // The same episode is listed twice and differs in this flag alone; the second listing below
    // brings "series" back.
    const QStringList onDeck = idsFor(episode, {.isInContinueWatching = true});
    EXPECT_TRUE(onDeck.contains(q("details")));
    EXPECT_TRUE(onDeck.contains(q("remove_from_continue_watching")));
    EXPECT_FALSE(onDeck.contains(q("series")));
    EXPECT_TRUE(idsFor(episode).contains(q("series")));

    // A queued or failed download offers its deletion, not a new download.
    for (const DownloadStatus status : {DownloadStatus::queued, DownloadStatus::failed}) {
        // The assignment overwrites the entry of the previous round, so each status is tested by
        // itself.
        env->scriptedDownloads.progress[q("s1:m1")] = DownloadProgress{.status = status};
        const QStringList ids = idsFor(movie());
        EXPECT_TRUE(ids.contains(q("delete_download")));
        EXPECT_FALSE(ids.contains(q("download")));
    }
    // With no progress left for the key, the plain download entry has to return.
    env->scriptedDownloads.progress.clear();
    EXPECT_TRUE(idsFor(movie()).contains(q("download")));
}

// Without a download engine nothing offers to download: not an item, a show,
// a collection's or a playlist's entry.
TEST_F(MediaContextMenuTest, NoDownloadEntryWithoutADownloadEngine)
{
    // The server is registered and online, so a missing download entry can be put down to the
    // engine.
    addPlexServer("s1");
    env->scriptedDownloads.engine = false;
    const MediaItem show =
            MediaItem::create(MediaBackend::plex, q("sh1"), MediaKind::show, {.title = q("Show"), .serverId = q("s1")});
    const MediaPlaylist playlist{.id = q("p1"), .name = q("Mix"), .mediaType = q("video"), .serverId = q("s1")};
    for (const QStringList &ids : {idsFor(movie()), idsFor(show), idsFor(playlist)}) {
        // The prefix also covers variants such as "download_playlist". An id like
        // "delete_download" does not start with it and is not checked here.
        for (const QString &id : ids)
            EXPECT_FALSE(id.startsWith(u"download")) << id.toStdString();
    }
    EXPECT_EQ(idsFor(playlist), (QStringList{q("play"), q("shuffle"), q("delete")}));
}

TEST_F(MediaContextMenuTest, EntriesComeInTheirOrderWithLabelsAndTheDestructiveFlag)
{
    addPlexServer("s1");
    // No profile is set here, so owning the server is enough to bring in the admin entries.
    env->ownedServers << q("s1");
    // An extra entry has no id of its own; its place in the list gives it one, so the first
    // becomes "extra_0" and follows the built-in entries.
    auto menu = menuFor(movie(), {.extraEntries = {MediaMenuExtraEntry{.icon = 1, .label = q("Sleep timer")}}});
    const QList<MediaMenuAction> entries = menu->buildEntries(test::runTask(menu->gatherFacts()));
    QStringList ids;
    for (const MediaMenuAction &entry : entries)
        ids << entry.id;
    // Compares the full order, which the index checks below rely on: position 0 is "watch", 3 is
    // "match" and 10 is "delete_media".
    EXPECT_EQ(ids,
              (QStringList{q("watch"), q("rate"), q("edit_metadata"), q("match"), q("unmatch"), q("play_version"),
                           q("fileinfo"), q("play_external"), q("download"), q("add_to"), q("delete_media"),
                           q("extra_0")}));
    EXPECT_EQ(entries.at(0).label, q("Mark as Watched"));
    EXPECT_EQ(entries.at(3).label, q("Fix Match..."));
    EXPECT_EQ(entries.at(10).label, q("Delete movie from server"));
    EXPECT_TRUE(entries.at(10).isDestructive);
    EXPECT_FALSE(entries.at(0).isDestructive);
    EXPECT_EQ(entries.last().label, q("Sleep timer"));

    const MediaPlaylist playlist{.id = q("p1"), .name = q("Mix"), .mediaType = q("video"), .serverId = q("s1")};
    // With an engine present the playlist gains "download_playlist" between "shuffle" and
    // "delete".
    EXPECT_EQ(idsFor(playlist), (QStringList{q("play"), q("shuffle"), q("download_playlist"), q("delete")}));
}

TEST_F(MediaContextMenuTest, TheMenuKeyTwiceOpensOneMenu)
{
    addPlexServer("s1");
    // Holding the first menu open makes the second key press arrive while one is still showing.
    env->holdMenu = true;
    auto menu = menuFor(movie());
    // Without a position the call acts as the menu key, and the first entry takes the focus. The
    // call with a point further down must not do that.
    menu->showContextMenu();
    menu->showContextMenu();
    // `showContextMenu` is not awaited here, so the work it started gets its chance to proceed in
    // the event loop.
    QCoreApplication::processEvents();
    ASSERT_EQ(env->menus.size(), 1);
    EXPECT_TRUE(env->menus.first().focusFirstEntry);
    EXPECT_TRUE(menu->isMenuOpen());

    env->menuAnswer.setValue(std::optional<QString>());
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isMenuOpen());
    // A dismissed menu hands the focus back.
    EXPECT_EQ(env->focusHandedBack, 1);
    // Opening must work again after the close, so the guard against a second menu has to be
    // released on dismissal.
    menu->showContextMenu(QPointF(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(env->menus.size(), 2);
    EXPECT_FALSE(env->menus.last().focusFirstEntry);
}

TEST_F(MediaContextMenuTest, ASlowDeletePermissionAnswerShowsTheMenuAfterThreeSecondsWithoutDelete)
{
    // Time moves through `advance`, so the three-second limit is tested without waiting. The clock
    // is installed before the menu is created and, being declared earlier, also outlives it.
    ManualClock clock;
    ScopedClock scoped(clock);
    env->fakeServers.clients[q("j1")] = std::make_shared<test::FakeMediaServerClient>(q("j1"), MediaBackend::jellyfin);
    env->onlineServers << q("j1");
    env->ownedServers << q("j1");
    // Shared by the scheduled callback and the permission coroutine, so the promise lives as long
    // as either still needs it.
    auto answer = std::make_shared<Promise<std::optional<bool>>>();
    // The yes is due at 5000 ms, well after the 3000 ms limit, so the menu has to appear without
    // it.
    clock.schedule(5000, [answer] { answer->setValue(std::optional<bool>(true)); });
    env->deletePermission = [answer]() -> QCoro::Task<std::optional<bool>> {
        const std::optional<bool> allowed = co_await answer->future();
        co_return allowed;
    };
    env->holdMenu = true;
    auto menu = menuFor(movie(MediaBackend::jellyfin, "j1"));
    menu->showContextMenu();
    QCoreApplication::processEvents();
    EXPECT_TRUE(env->menus.isEmpty());

    // Checks both sides of the limit: nothing at 2999 ms, and the menu one millisecond later at
    // 3000.
    clock.advance(2999);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env->menus.isEmpty());
    clock.advance(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(env->menus.size(), 1);
    for (const MediaMenuAction &entry : env->menus.first().entries)
        EXPECT_NE(entry.id, q("delete_media"));
    // Brings the clock to 3000 + 2000 = 5000 ms, so the late yes arrives while the menu is still
    // open. Only then is the menu dismissed.
    clock.advance(2000);
    env->menuAnswer.setValue(std::optional<QString>());
    QCoreApplication::processEvents();

    // Answered in time, the server's yes offers the deletion; offline never asks.
    env->deletePermission = []() -> QCoro::Task<std::optional<bool>> { co_return true; };
    EXPECT_TRUE(idsFor(movie(MediaBackend::jellyfin, "j1")).contains(q("delete_media")));
    env->offline = true;
    // Earlier steps logged permission requests; without clearing them the last check would find an
    // old one.
    env->calls.clear();
    EXPECT_FALSE(idsFor(movie(MediaBackend::jellyfin, "j1")).contains(q("delete_media")));
    EXPECT_FALSE(env->calls.contains(q("fetchDeletePermission")));
}

TEST_F(MediaContextMenuTest, WatchReportsOnlyAMarkTheServerTook)
{
    addPlexServer("s1");
    // The outcome is `marked` by default, so this is the plain success case: one message and one
    // refresh.
    choose(movie(), "watch");
    ASSERT_EQ(env->snacks.size(), 1);
    EXPECT_EQ(env->snacks.first().text, q("Marked as watched"));
    EXPECT_EQ(env->snacks.first().type, SnackBarType::success);
    EXPECT_EQ(refreshed.size(), 1u);

    // No client for the item's server: nothing was marked, nothing refreshes.
    env->snacks.clear();
    refreshed.clear();
    env->watchOutcome = WatchMarkOutcome::skipped;
    choose(movie(), "watch");
    ASSERT_EQ(env->snacks.size(), 1);
    EXPECT_EQ(env->snacks.first().text, q("No client available"));
    EXPECT_EQ(env->snacks.first().type, SnackBarType::error);
    EXPECT_TRUE(refreshed.empty());

    // Offline with a server id: queued, said so, refreshed.
    env->snacks.clear();
    // The outcome is still `skipped` from the step above, yet a queued message and a refresh are
    // expected. While offline, the result of the call therefore does not decide what is reported.
    env->offline = true;
    choose(movie(), "unwatch");
    EXPECT_EQ(env->calls.last(), q("setWatched:1:0"));
    ASSERT_EQ(env->snacks.size(), 1);
    EXPECT_EQ(env->snacks.first().text, q("Marked as unwatched (will sync when online)"));
    EXPECT_EQ(refreshed.size(), 1u);
}

TEST_F(MediaContextMenuTest, ActionsPlayOpenAndFailThroughTheCatchAll)
{
    addPlexServer("s1");
    // From the beginning: the offset is set to 0; the player keeps the focus.
    choose(movie().copyWith({.durationMs = qint64(6000), .viewOffsetMs = qint64(1000)}), "play_from_beginning");
    EXPECT_EQ(env->calls.last(), q("playFromBeginning:0"));
    // Starting playback leaves the count at 0, whereas a dismissed or failed menu hands the focus
    // back.
    EXPECT_EQ(env->focusHandedBack, 0);

    // A downloaded file goes to the external player as an encoded file URL.
    env->scriptedDownloads.progress[q("s1:m1")] = DownloadProgress{.status = DownloadStatus::completed};
    // The space and the number sign both need encoding, as "%20" and "%23"; a bare "#" would start
    // a URL fragment and cut the path short.
    env->downloadedPath = q("/v/A #1.mkv");
    choose(movie(), "play_external");
    EXPECT_EQ(env->externalUrl, q("file:///v/A%20%231.mkv"));
    // This path already is a URI with its own scheme, so it has to pass through unchanged rather
    // than become a file URL.
    env->downloadedPath = q("content://media/7");
    choose(movie(), "play_external");
    EXPECT_EQ(env->externalUrl, q("content://media/7"));

    // No client at all: the catch-all shows the error and hands the focus back.
    env->fakeServers.clients.clear();
    env->snacks.clear();
    // Earlier choices in this test may have handed the focus back already, so the check compares
    // against the count at this point.
    const int focusBefore = env->focusHandedBack;
    choose(movie(), "fileinfo");
    ASSERT_EQ(env->snacks.size(), 1);
    EXPECT_EQ(env->snacks.first().text, q("Error: No client available"));
    EXPECT_EQ(env->focusHandedBack, focusBefore + 1);

    // An extra entry runs its callback.
    int selected = 0;
    choose(movie(), "extra_0",
           {.extraEntries = {MediaMenuExtraEntry{.label = q("Sleep timer"), .onSelected = [&] { ++selected; }}}});
    // With a single extra entry, index 1 matches nothing. The choice must be ignored, which leaves
    // `selected` at 1 from the call before.
    choose(movie(), "extra_1",
           {.extraEntries = {MediaMenuExtraEntry{.label = q("Sleep timer"), .onSelected = [&] { ++selected; }}}});
    EXPECT_EQ(selected, 1);
}

TEST_F(MediaContextMenuTest, MusicEntriesPlayOpenAndEnqueueThroughTheMusicSide)
{
    addPlexServer("s1");
    test::FakeMusicPlaybackService service;
    env->music = &service;
    // The map stores the base type; the static cast holds because `addPlexServer` puts an
    // IdlePlexClient there.
    auto client = std::static_pointer_cast<IdlePlexClient>(env->fakeServers.clients.at(q("s1")));
    const MediaItem album = MediaItem::create(MediaBackend::plex, q("al1"), MediaKind::album,
                                              {.title = q("Blue"), .parentId = q("ar1"), .serverId = q("s1")});
    const MediaItem song = MediaItem::create(
            MediaBackend::plex, q("t1"), MediaKind::track,
            {.title = q("Song"), .parentId = q("al1"), .grandparentId = q("ar1"), .serverId = q("s1")});
    const MediaItem artist = MediaItem::create(MediaBackend::plex, q("ar1"), MediaKind::artist,
                                               {.title = q("Band"), .serverId = q("s1")});
    // The album gets two tracks and the artist one, so the counts logged later show which of the
    // two fetches ran.
    client->children[q("al1")] = {song, song.copyWith({.title = q("Other")})};
    client->descendants[q("ar1")] = {song};
    // The song refers to its album and artist by id, so the client needs these full items to
    // resolve "al1" and "ar1".
    client->items.insert(q("al1"), album);
    client->items.insert(q("ar1"), artist);

    choose(song, "music_play");
    choose(album, "music_play");
    choose(artist, "music_play");
    choose(song, "music_album");
    choose(song, "music_artist");
    choose(album, "music_instant_mix");
    // Takes the last six log entries, one for each choice above and in the same order.
    EXPECT_EQ(env->calls.mid(env->calls.size() - 6),
              (QStringList{q("playTrackWithAlbumContext:t1"),
                           q("playFetchedTracks:Blue:%1:2").arg(int(MusicPlayContextKind::album)),
                           q("playFetchedTracks:Band:%1:1").arg(int(MusicPlayContextKind::artist)), q("album:al1"),
                           q("artist:ar1"), q("instantMix:al1")}));

    // Play next and add to queue: only while no new queue started during the fetch.
    choose(album, "music_play_next");
    choose(artist, "music_add_queue");
    // Replaces the queue in the middle of the album fetch, as if the user had started something
    // else meanwhile. The hook is set after the first two enqueues, so those go through.
    client->beforeCall = [&service](QString method) -> QCoro::Task<void> {
        if (method == u"fetchAlbumTracks")
            service.queues.supersede();
        co_return;
    };
    choose(album, "music_add_queue");
    // Three enqueues were chosen but two arrive: the album's two tracks as "addNext(2)" and the
    // artist's one as "addToEnd(1)". The superseded one leaves no trace.
    EXPECT_EQ(service.calls, (QStringList{q("addNext(2)"), q("addToEnd(1)")}));
}

TEST_F(MediaContextMenuTest, TheWatchlistEntryFollowsTheCachedMembership)
{
    addPlexServer("s1");
    RecordingWatchlist watchlist;
    env->recordingWatchlist = &watchlist;
    // Not resolved yet: offered as an addition.
    auto menu = menuFor(movie());
    QList<MediaMenuAction> entries = menu->buildEntries(test::runTask(menu->gatherFacts()));
    auto entry = std::find_if(entries.cbegin(), entries.cend(),
                              [](const MediaMenuAction &a) { return a.id == u"toggle_watchlist"; });
    // Has to be fatal: the next line dereferences the iterator, which must not be the end.
    ASSERT_NE(entry, entries.cend());
    EXPECT_EQ(entry->label, q("Add to Watchlist"));
    // Resolved to no source: not offered.
    watchlist.cached = QList<MediaWatchlistCandidate>();
    EXPECT_FALSE(idsFor(movie()).contains(q("toggle_watchlist")));

    // One source holding the item: the entry removes it without a question.
    const MediaWatchlistCandidate held{.sourceId = q("trakt"), .sourceName = q("Trakt"), .onWatchlist = true};
    // Both lookups get the same source, the cached one for building the entry and the awaited one
    // for running it.
    watchlist.cached = QList<MediaWatchlistCandidate>{held};
    watchlist.candidates = {held};
    choose(movie(), "toggle_watchlist");
    // The candidate is already on the watchlist, so the toggle turns into a removal. With a single
    // source there is nothing to choose, and the chooser stays closed.
    EXPECT_EQ(watchlist.mutations, QStringList{q("remove:trakt")});
    EXPECT_EQ(watchlist.chooserShown, 0);
    ASSERT_FALSE(env->snacks.isEmpty());
    EXPECT_EQ(env->snacks.last().text, q("Removed from watchlist"));

    // Offline or with no server online: not offered.
    env->onlineServers.clear();
    EXPECT_FALSE(idsFor(movie()).contains(q("toggle_watchlist")));
}

} // namespace
