/*
 * Runs the library actions of the media context menu: adding to collections and playlists,
 * removing, deleting, rating and downloading. A scripted environment answers each dialog from
 * preset fields and records what the menu showed, while a fake client decides whether the server
 * agrees. A test sets the answers, opens the menu with a chosen entry, lets pending events finish,
 * and then compares messages, published changes and refresh callbacks. The last fixture repeats
 * episode deletion with the real Plex client against a local HTTP server. Several cases unmount
 * the card or destroy the menu midway, since changes made on the server still have to be
 * published.
 */
#include "app/widgets/menus/media_context_menu.h"

#include "app/downloads/services/download_provider_actions.h"
#include "app/i18n/translations.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/library_refresh_notifier.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/servers/server_connections.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/widgets/dialogs/collection_picker_dialog.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// The clients the menu reaches, by server id; every one counts as online.
class OnlineServers : public ServerClientLookup
{
public:
    // A sorted map, so the visible server ids come out in key order and not in the order of
    // registration.
    std::map<QString, std::shared_ptr<MediaServerClient>> clients;
    std::shared_ptr<MediaServerClient> client(const QString &id) const override
    {
        const auto it = clients.find(id);
        return it == clients.end() ? nullptr : it->second;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &id) const override
    {
        // The cast gives null both for an unknown id and for a client of another kind, such as the
        // scripted one below.
        return std::dynamic_pointer_cast<ManagedPlexClient>(client(id));
    }
    QStringList visibleOnlineServerIds() const override
    {
        QStringList ids;
        for (const auto &[id, client] : clients)
            ids << id;
        return ids;
    }
};

// A download engine's sync rules, scripted.
class SyncRules : public DownloadProviderActions
{
public:
    // Holds global keys such as "s1:c1", made of the server id and the id of the collection or
    // playlist.
    QSet<QString> rules;
    bool canQueueDownloads() const override { return true; }
    bool hasSyncRule(const QString &key) const override { return rules.contains(key); }
};

struct ShownSnack
{
    QString text;
    SnackBarType type;
};

// The menu's surroundings, scripted: the chosen entry, the answers of the
// dialogs, and what the menu showed and published.
class LibraryActionsEnvironment : public MediaContextMenuEnvironment
{
public:
    // The extensions are built from the lookup and the locale, which works because both are
    // declared above them. Moving either below would hand over an object that is not yet
    // constructed.
    LibraryActionsEnvironment() : extensions(&lookup, locale.currentTranslations()) {}

    i18n::LocaleSettings locale;
    OnlineServers lookup;
    ProviderExtensions extensions;
    SyncRules downloads_;
    DeletionNotifier deletions;
    LibraryRefreshNotifier libraryRefresh;
    // Tests clear this to play a card that leaves the screen while a request is running.
    bool mounted = true;

    QString chosenEntry;
    QVariant optionAnswer;
    std::optional<QString> pickerAnswer;
    std::optional<QString> textAnswer;
    bool confirmAnswer = true;
    std::optional<QString> downloadAnswer;
    std::exception_ptr downloadFailure;
    // An optional script for deleting a download. While it is empty, the deletion simply succeeds.
    std::function<QCoro::Task<void>(QString)> deleteDownload;

    QList<DeleteConfirmationRequest> confirmations;
    QList<PickerDialogConfig> pickers;
    QList<TextInputDialogRequest> textInputs;
    QList<ShownSnack> snacks;
    QStringList syncRulesRun;
    QStringList downloadsDeleted;
    int loadingOpened = 0;
    int loadingClosed = 0;

    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    bool isMounted() const override { return mounted; }
    const ProviderExtensions &servers() const override { return extensions; }
    bool isOwnerOrAdmin(const QString &) const override { return true; }
    bool isClientOnline(const QString &) const override { return true; }
    std::optional<Profile> activeProfile() const override { return std::nullopt; }
    bool isOfflineMode() const override { return false; }
    // The interface asks for a mutable pointer from a const method. The cast is valid because the
    // tests create the environment itself as a non-const object. The two notifier getters rely on
    // the same fact.
    DownloadProviderActions *downloads() const override { return const_cast<SyncRules *>(&downloads_); }
    QCoro::Task<std::optional<bool>> fetchDeletePermission(std::shared_ptr<MediaServerClient>, MediaItem) override
    {
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<QString>> showMenu(MediaMenuPresentation) override { co_return QString(chosenEntry); }
    void showSnackBar(const QString &text, SnackBarType type) override { snacks.append({text, type}); }
    // Answers no, so the confirmations that tests accept have to come through
    // showDeleteConfirmation, which follows confirmAnswer and keeps the request.
    QCoro::Task<bool> showConfirmDialog(ConfirmDialogRequest) override { co_return false; }
    QCoro::Task<bool> showDeleteConfirmation(DeleteConfirmationRequest request) override
    {
        confirmations.append(request);
        co_return bool(confirmAnswer);
    }
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest) override { co_return QVariant(optionAnswer); }
    QCoro::Task<std::optional<QString>> showTextInputDialog(TextInputDialogRequest request) override
    {
        textInputs.append(request);
        co_return std::optional<QString>(textAnswer);
    }
    // The returned function closes the dialog. Counting openings and closings separately shows a
    // dialog that was left open as well as one that was closed twice.
    std::function<void()> showLoadingDialog() override
    {
        ++loadingOpened;
        return [this] { ++loadingClosed; };
    }

    QCoro::Task<std::optional<bool>> playFromBeginning(MediaItem) override { co_return std::nullopt; }
    QCoro::Task<bool> promptAndPlayVersion(MediaItem) override { co_return false; }
    QCoro::Task<void> launchCollectionOrPlaylist(MediaMenuSubject, bool) override { co_return; }
    QCoro::Task<void> launchShuffledShow(MediaItem) override { co_return; }
    QCoro::Task<WatchMarkOutcome> setWatched(MediaItem, bool, bool) override { co_return WatchMarkOutcome::skipped; }
    QCoro::Task<void> removeFromContinueWatching(MediaItem) override { co_return; }
    QCoro::Task<void> navigateToMediaItemDetails(MediaItem, std::function<void(const MediaItem &)>) override
    {
        co_return;
    }
    QCoro::Task<void> openMediaDetail(MediaDetailRouteArgs) override { co_return; }
    QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString) override { co_return std::nullopt; }
    QCoro::Task<void> launchExternalPlayer(std::shared_ptr<MediaServerClient>, MediaItem,
                                           std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<void> showFileInfo(std::shared_ptr<MediaServerClient>, MediaItem) override { co_return; }
    // The sheet closes at once; its change callback is kept for a save that
    // ends after it.
    QCoro::Task<void> showRatingSheet(MediaItem, std::shared_ptr<MediaServerClient>,
                                      std::function<void()> onChanged) override
    {
        ratingChanged = std::move(onChanged);
        co_return;
    }
    std::function<void()> ratingChanged;
    QCoro::Task<bool> unmatchItem(std::shared_ptr<MediaServerClient>, MediaItem) override { co_return false; }

    DeletionNotifier *deletionNotifier() const override { return const_cast<DeletionNotifier *>(&deletions); }
    LibraryRefreshNotifier *libraryRefreshNotifier() const override
    {
        return const_cast<LibraryRefreshNotifier *>(&libraryRefresh);
    }
    QCoro::Task<std::optional<QString>> showPickerDialog(PickerDialogConfig config) override
    {
        pickers.append(config);
        co_return std::optional<QString>(pickerAnswer);
    }
    QCoro::Task<void> deleteDownloadWithProgress(QString globalKey) override
    {
        // Recorded before the script runs, so the attempt is visible even when the deletion
        // throws.
        downloadsDeleted << globalKey;
        if (deleteDownload)
            co_await deleteDownload(globalKey);
    }
    QCoro::Task<std::optional<QString>> showDownloadOptionsAndQueue(std::shared_ptr<MediaServerClient>,
                                                                    MediaItem) override
    {
        // Thrown inside the coroutine, so the error reaches the menu when it awaits the result, as
        // a failure of the real dialog would.
        if (downloadFailure)
            std::rethrow_exception(downloadFailure);
        co_return std::optional<QString>(downloadAnswer);
    }
    QCoro::Task<void> executeSyncRule(QString ruleKey) override
    {
        syncRulesRun << ruleKey;
        co_return;
    }

    // Leaves out the type of each message. Tests compare the texts and their order, so an
    // unexpected extra message also fails them.
    QStringList snackTexts() const
    {
        QStringList texts;
        for (const ShownSnack &snack : snacks)
            texts << snack.text;
        return texts;
    }
};

// A scripted client whose collection and playlist changes succeed.
class ListEditingClient : public FakeMediaServerClientT<>
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    // One switch for the five editing calls below. False means that the server answered with a
    // refusal, not that the request threw an error.
    bool succeeds = true;
    QStringList addedTo;
    QStringList created;

    QCoro::Task<bool> addToCollection(QString id, QList<MediaItem>) override
    {
        co_await enter(QStringLiteral("addToCollection"));
        // Noted whatever the answer is, so the list holds requests and not successes. The two
        // create methods do the same.
        addedTo << id;
        co_return bool(succeeds);
    }
    QCoro::Task<std::optional<QString>> createCollection(MediaKind, QList<MediaItem>, QString libraryId,
                                                         QString name) override
    {
        co_await enter(QStringLiteral("createCollection"));
        // Joins library and name, so that one string such as "lib-1/Noir" shows both which library
        // was used and what was typed.
        created << libraryId + QLatin1Char('/') + name;
        co_return succeeds ? std::optional<QString>(QStringLiteral("c-new")) : std::nullopt;
    }
    QCoro::Task<std::optional<MediaPlaylist>> createPlaylist(QList<MediaItem>, QString name) override
    {
        co_await enter(QStringLiteral("createPlaylist"));
        created << name;
        // The new ids are fixed, "p-new" here and "c-new" for collections, so a test can register
        // sync rules for containers that do not exist yet.
        co_return succeeds ? std::optional<MediaPlaylist>(MediaPlaylist{.id = QStringLiteral("p-new"), .name = name})
                           : std::nullopt;
    }
    QCoro::Task<bool> removeFromCollection(QString, MediaItem) override
    {
        co_await enter(QStringLiteral("removeFromCollection"));
        co_return bool(succeeds);
    }
    QCoro::Task<bool> deleteMediaItem(MediaItem) override
    {
        co_await enter(QStringLiteral("deleteMediaItem"));
        co_return bool(succeeds);
    }
};

// An episode that knows its season and show. The library id is left out by default, which forces
// the menu to find the library in another way.
MediaItem pilotEpisode(const QString &id, std::optional<QString> libraryId = std::nullopt)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::episode,
                             {.title = q("Pilot"),
                              .parentId = q("season-1"),
                              .parentIndex = 1,
                              .index = 2,
                              .grandparentId = q("show-1"),
                              .grandparentTitle = q("Show"),
                              .libraryId = std::move(libraryId),
                              .serverId = q("s1")});
}

// The menu over a recording environment; `run(entry)` opens it and runs the entry.
class LibraryActions : public ::testing::Test
{
protected:
    // Also called by the loops below after they replace the environment or client, since a new
    // environment starts with an empty lookup.
    void SetUp() override { env->lookup.clients[q("s1")] = client; }
    // Pending events run while the fixture's members still exist, because some of them may refer
    // to the menu or its environment.
    void TearDown() override { drainEvents(); }

    // Opens the menu, lets it run the entry to its end and then handles queued events, so callers
    // can check results straight away. The menu stays in a member after the call, which lets a
    // test destroy it at a moment of its choosing.
    void run(const MediaMenuSubject &item, const QString &entry, std::optional<QString> collectionId = std::nullopt)
    {
        env->chosenEntry = entry;
        MediaContextMenuConfig config{.item = item,
                                      .onRefresh = [this](const MediaItem &changed) { refreshed << changed.id(); },
                                      .onRemoveFromContinueWatching = {},
                                      .onListRefresh = [this] { ++listRefreshes; },
                                      .onPlayTrailer = {},
                                      .isInContinueWatching = false,
                                      .collectionId = std::move(collectionId),
                                      .extraEntries = {}};
        // The menu shares ownership of the environment, so a test may replace env while an older
        // menu still exists.
        menu = std::make_unique<MediaContextMenuState>(env, std::move(config));
        runTask(menu->runContextMenu());
        drainEvents();
    }
    // Listens just for the duration of the action, as the subscription ends with this function.
    // The events are drained before returning, since one delivered later would be missed.
    QList<DeletionEvent> deletionsDuring(const std::function<void()> &action)
    {
        QList<DeletionEvent> events;
        NotifierSubscription subscription = env->deletions.listen([&](const DeletionEvent &e) { events << e; });
        action();
        drainEvents();
        return events;
    }

    std::shared_ptr<LibraryActionsEnvironment> env = std::make_shared<LibraryActionsEnvironment>();
    std::shared_ptr<ListEditingClient> client = std::make_shared<ListEditingClient>(q("s1"));
    std::unique_ptr<MediaContextMenuState> menu;
    QStringList refreshed;
    int listRefreshes = 0;
};

TEST_F(LibraryActions, AddToCollectionFindsTheLibraryThroughTheShowAndRunsTheCollectionsSyncRule)
{
    // The episode and its full metadata lack the library; its show has one.
    client->items.insert(q("e2"), pilotEpisode(q("e2")));
    // The search has to go from the episode through its grandparentId "show-1" to "lib-9". Neither
    // the card's item nor the fetched episode names a library, so a menu that stopped there would
    // have nothing to list.
    client->items.insert(q("show-1"),
                         MediaItem::create(MediaBackend::plex, q("show-1"), MediaKind::show,
                                           {.title = q("Show"), .libraryId = q("lib-9")}));
    client->children.insert(
            q("lib-9"),
            {MediaItem::create(MediaBackend::plex, q("c1"), MediaKind::collection, {.title = q("Favourites")})});
    env->downloads_.rules.insert(q("s1:c1"));
    env->optionAnswer = q("collection");
    env->pickerAnswer = q("c1");
    int collectionsChanged = 0;
    // The subscription has to be held in a variable: a discarded one would end at once and the
    // count would stay at 0.
    NotifierSubscription changes = env->libraryRefresh.listenCollections([&] { ++collectionsChanged; });

    run(pilotEpisode(q("e2")), q("add_to"));
    ASSERT_EQ(env->pickers.size(), 1);
    EXPECT_EQ(env->pickers[0].title, q("Select Collection"));
    // The picker lists the show's library.
    const LibraryPage<PickerEntry> page = runTask(env->pickers[0].fetchPage(0, 100, nullptr));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].label, q("Favourites"));
    EXPECT_EQ(client->addedTo, QStringList{q("c1")});
    EXPECT_EQ(env->snackTexts(), QStringList{q("Added to collection")});
    drainEvents();
    EXPECT_EQ(collectionsChanged, 1);
    // The rule's key joins the server with the chosen collection. Without the rule registered
    // above, adding an item would start nothing.
    EXPECT_EQ(env->syncRulesRun, QStringList{q("s1:c1")});
}

TEST_F(LibraryActions, CreatingNewContainers)
{
    struct Case
    {
        const char *name;
        QString kind; // the "add_to" choice
        std::optional<QString> enteredName;
        bool succeeds;
        QStringList created;
        QStringList snacks;
        int collectionsChanged;
        int playlistsChanged;
        QStringList syncRulesRun;
    };
    // An empty name and a cancelled dialog both end quietly, with no request and no message. A
    // refusal by the server does show a message but publishes no change. Only the successful
    // collection runs a sync rule.
    const Case cases[] = {
            {"a collection",
             q("collection"),
             q("Noir"),
             true,
             {q("lib-1/Noir")},
             {q("Collection created")},
             1,
             0,
             {q("s1:c-new")}},
            {"an empty name", q("collection"), QString(), true, {}, {}, 0, 0, {}},
            {"a cancelled name", q("collection"), std::nullopt, true, {}, {}, 0, 0, {}},
            {"a collection the server does not make",
             q("collection"),
             q("Noir"),
             false,
             {q("lib-1/Noir")},
             {q("Failed to add to collection")},
             0,
             0,
             {}},
            {"a playlist, which starts no sync rule",
             q("playlist"),
             q("Road trip"),
             true,
             {q("Road trip")},
             {q("Playlist created")},
             0,
             1,
             {}},
            {"a playlist the server does not make",
             q("playlist"),
             q("Road trip"),
             false,
             {q("Road trip")},
             {q("Failed to create playlist")},
             0,
             0,
             {}},
    };
    for (const Case &c : cases) {
        // Each case gets a new environment and client, so recordings do not carry over. The
        // subscriptions made further down belong to one round and end before env is replaced in
        // the next.
        env = std::make_shared<LibraryActionsEnvironment>();
        client = std::make_shared<ListEditingClient>(q("s1"));
        SetUp();
        client->succeeds = c.succeeds;
        // Both rules are registered for every case. If creating a playlist did start its rule,
        // "s1:p-new" would appear in syncRulesRun and fail the comparison.
        env->downloads_.rules = {q("s1:c-new"), q("s1:p-new")};
        env->optionAnswer = c.kind;
        // This answer stands for the picker's entry that creates a new container, and it leads on
        // to the name dialog.
        env->pickerAnswer = q("_create_new");
        env->textAnswer = c.enteredName;
        int collectionsChanged = 0;
        int playlistsChanged = 0;
        NotifierSubscription collections = env->libraryRefresh.listenCollections([&] { ++collectionsChanged; });
        NotifierSubscription playlists = env->libraryRefresh.listenPlaylists([&] { ++playlistsChanged; });

        run(pilotEpisode(q("e2"), q("lib-1")), q("add_to"));
        drainEvents();
        // The name was asked for once in each case, including those that end without a request, so
        // a missing prompt cannot pass for a cancelled one.
        ASSERT_EQ(env->textInputs.size(), 1) << c.name;
        EXPECT_EQ(env->textInputs[0].title, c.kind == u"playlist" ? q("Create Playlist") : q("Create new")) << c.name;
        EXPECT_EQ(client->created, c.created) << c.name;
        EXPECT_EQ(env->snackTexts(), c.snacks) << c.name;
        EXPECT_EQ(collectionsChanged, c.collectionsChanged) << c.name;
        EXPECT_EQ(playlistsChanged, c.playlistsChanged) << c.name;
        EXPECT_EQ(env->syncRulesRun, c.syncRulesRun) << c.name;
    }
}

TEST_F(LibraryActions, RemovingFromTheCollectionPublishesTheChangeAlsoAfterTheCardLeft)
{
    struct Case
    {
        const char *name;
        bool succeeds;
        bool leavesDuringRequest;
        QStringList snacks;
        int collectionsChanged;
        int listRefreshes;
    };
    // When the card leaves during the request, the collection has still changed on the server and
    // other screens need to hear of it. The message and the list refresh belong to the card and
    // are dropped.
    const Case cases[] = {
            {"removed", true, false, {q("Removed from collection")}, 1, 1},
            {"removed after the card left", true, true, {}, 1, 0},
            {"refused", false, false, {q("Failed to remove from collection")}, 0, 0},
    };
    for (const Case &c : cases) {
        env = std::make_shared<LibraryActionsEnvironment>();
        client = std::make_shared<ListEditingClient>(q("s1"));
        SetUp();
        // The counter belongs to the fixture and not to the environment, so replacing env does not
        // reset it.
        listRefreshes = 0;
        client->succeeds = c.succeeds;
        // Weak: the environment holds the client.
        std::weak_ptr<LibraryActionsEnvironment> environment = env;
        const bool leaves = c.leavesDuringRequest;
        // Runs at the start of a client call, which puts the card's departure between the
        // confirmation and the server's answer. Unmounting before run() would test a menu that was
        // closed from the beginning.
        client->beforeCall = [environment, leaves](QString) -> QCoro::Task<void> {
            if (const auto shown = environment.lock(); shown && leaves)
                shown->mounted = false;
            co_return;
        };
        int collectionsChanged = 0;
        NotifierSubscription changes = env->libraryRefresh.listenCollections([&] { ++collectionsChanged; });

        run(pilotEpisode(q("e2"), q("lib-1")), q("remove_from_collection"), q("c7"));
        drainEvents();
        ASSERT_EQ(env->confirmations.size(), 1) << c.name;
        EXPECT_EQ(env->confirmations[0].title, q("Remove from collection")) << c.name;
        // The message names the show, taken from grandparentTitle, and not the episode's own title
        // "Pilot".
        EXPECT_EQ(env->confirmations[0].message, q("Remove \"Show\" from this collection?")) << c.name;
        EXPECT_EQ(env->snackTexts(), c.snacks) << c.name;
        EXPECT_EQ(collectionsChanged, c.collectionsChanged) << c.name;
        EXPECT_EQ(listRefreshes, c.listRefreshes) << c.name;
    }
}

// Each case declines the confirmation, so the warning can be compared while nothing is deleted.
TEST_F(LibraryActions, TheDeleteWarningOfShowsSeasonsAndMoviesFollowsWhatTheyHold)
{
    struct Case
    {
        const char *name;
        MediaItem item;
        QString title;
        QString confirm;
        std::optional<QString> warning;
        int loadingDialogs;
    };
    // The fields are taken by value because the server id is added to them. Without it the menu
    // could not find the client registered as "s1".
    const auto item = [](MediaKind kind, MediaItem::Changes fields) {
        fields.serverId = q("s1");
        return MediaItem::create(MediaBackend::plex, q("x1"), kind, fields);
    };
    MediaPart partA;
    partA.file = q("/m/a.mkv");
    MediaPart partB;
    partB.file = q("/m/b.mkv");
    // One version made of two parts. The warning counts files and not versions, so this movie is
    // stored across 2.
    const QList<MediaVersion> twoFiles{MediaVersion{.parts = {partA, partB}}};
    // Seasons and shows are described from their counts: leafCount first, childCount when that is
    // missing, and a general sentence without either. They open no loading dialog. Movies go
    // through a check of their files, which opens one. When the check finds no file details, the
    // button changes to "Delete anyway".
    const Case cases[] = {
            {"a season of 8", item(MediaKind::season, {.leafCount = 8}), q("Delete this season?"), q("Delete season"),
             q("This deletes all 8 episodes in it, and their files."), 0},
            {"a season of one, by its child count", item(MediaKind::season, {.childCount = 1}),
             q("Delete this season?"), q("Delete season"), q("This deletes all 1 episode in it, and its file."), 0},
            {"a show without counts", item(MediaKind::show, {}), q("Delete this show?"), q("Delete show"),
             q("This includes all episodes and their files."), 0},
            {"a movie in two files", item(MediaKind::movie, {.mediaVersions = twoFiles}), q("Delete this movie?"),
             q("Delete movie"), q("This item is stored across 2 files, and all of them will be deleted."), 1},
            {"a movie whose files are unknown", item(MediaKind::movie, {}), q("Delete this movie?"), q("Delete anyway"),
             q("Your server did not provide file details for this item, so Zorvan cannot check which files this will "
               "remove. It may delete more than the item named above."),
             1},
    };
    for (const Case &c : cases) {
        env = std::make_shared<LibraryActionsEnvironment>();
        client = std::make_shared<ListEditingClient>(q("s1"));
        SetUp();
        // The unknown movie's refetch knows no files either.
        client->items.insert(q("x1"), item(MediaKind::movie, {}));
        env->confirmAnswer = false;
        run(c.item, q("delete_media"));
        ASSERT_EQ(env->confirmations.size(), 1) << c.name;
        EXPECT_EQ(env->confirmations[0].title, c.title) << c.name;
        EXPECT_EQ(env->confirmations[0].confirmText, c.confirm) << c.name;
        EXPECT_EQ(env->confirmations[0].warning, c.warning) << c.name;
        // Opened and closed are compared with the same number, so a loading dialog that stays on
        // screen fails the test.
        EXPECT_EQ(env->loadingOpened, c.loadingDialogs) << c.name;
        EXPECT_EQ(env->loadingClosed, c.loadingDialogs) << c.name;
        EXPECT_FALSE(client->calls.contains(q("deleteMediaItem"))) << c.name;
    }
}

TEST_F(LibraryActions, ARatingSavedAfterTheSheetAndTheMenuClosedStillRefreshesTheHost)
{
    const MediaItem movie =
            MediaItem::create(MediaBackend::plex, q("m1"), MediaKind::movie, {.title = q("Film"), .serverId = q("s1")});
    client->items.insert(q("m1"), movie);
    run(movie, q("rate"));
    // Calling an empty std::function throws, so the test stops here with a clear failure if the
    // rating sheet did not receive its callback.
    ASSERT_TRUE(env->ratingChanged);
    // The menu object is gone when the rating is saved. The callback therefore must not reach back
    // into it, and has to carry what it needs to refresh the host.
    menu.reset();
    env->ratingChanged();
    EXPECT_EQ(refreshed, QStringList{q("m1")});
}

TEST_F(LibraryActions, ARefusedDeletionPublishesNothing)
{
    // The confirmation is still accepted, so the request does go out and the server's refusal is
    // what is tested. Announcing a deletion here would make other screens drop a season that still
    // exists.
    client->succeeds = false;
    const MediaItem season =
            MediaItem::create(MediaBackend::plex, q("x1"), MediaKind::season, {.leafCount = 3, .serverId = q("s1")});
    const QList<DeletionEvent> events = deletionsDuring([&] { run(season, q("delete_media")); });
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(env->snackTexts(), QStringList{q("Failed to delete media item")});
    EXPECT_EQ(listRefreshes, 0);
}

TEST_F(LibraryActions, DownloadsAndTheirDeletionReportTheirOutcome)
{
    struct Case
    {
        const char *name;
        QString entry;
        std::function<void(LibraryActionsEnvironment &)> arrange;
        QStringList snacks;
        QStringList refreshed;
    };
    // A cancelled download says nothing. The cellular block has a message of its own, whereas
    // another error shows its text after "Error: ". Of these cases, only the deleted download
    // refreshes the card.
    const Case cases[] = {
            {"a queued download",
             q("download"),
             [](LibraryActionsEnvironment &e) { e.downloadAnswer = q("Download queued"); },
             {q("Download queued")},
             {}},
            {"a cancelled download", q("download"), [](LibraryActionsEnvironment &) {}, {}, {}},
            {"downloads blocked on cellular",
             q("download"),
             [](LibraryActionsEnvironment &e) {
                 e.downloadFailure = std::make_exception_ptr(CellularDownloadBlockedException(q("blocked")));
             },
             {q("Downloads are blocked on cellular. Use Wi-Fi or change the setting.")},
             {}},
            {"a deleted download",
             q("delete_download"),
             [](LibraryActionsEnvironment &) {},
             {q("Download deleted")},
             {q("e2")}},
            {"a download that cannot be deleted",
             q("delete_download"),
             [](LibraryActionsEnvironment &e) {
                 // The co_return after the throw is not reached, but it makes the lambda a
                 // coroutine. The error is then kept in the returned task and appears when that
                 // task is awaited.
                 e.deleteDownload = [](QString) -> QCoro::Task<void> {
                     throw StateError(q("disk busy"));
                     co_return;
                 };
             },
             {q("Error: disk busy")},
             {}},
    };
    for (const Case &c : cases) {
        env = std::make_shared<LibraryActionsEnvironment>();
        // Registers the client with the new environment. The client itself is kept across these
        // cases, since none of them looks at its recordings.
        SetUp();
        refreshed.clear();
        c.arrange(*env);
        run(pilotEpisode(q("e2"), q("lib-1")), c.entry);
        EXPECT_EQ(env->snackTexts(), c.snacks) << c.name;
        EXPECT_EQ(refreshed, c.refreshed) << c.name;
        if (c.entry == u"delete_download") {
            // Checked for the failing case too, because the attempt is recorded before the error
            // is thrown.
            EXPECT_EQ(env->downloadsDeleted, QStringList{q("s1:e2")}) << c.name;
            ASSERT_EQ(env->confirmations.size(), 1) << c.name;
            EXPECT_EQ(env->confirmations[0].message, q("Delete \"Show\" from this device?")) << c.name;
        }
    }
}

// Deleting an episode over the Plex client and a server on loopback.
class DeleteMediaPlexTest : public PlexClientFixture
{
protected:
    void SetUp() override
    {
        plex = client();
        // Registered under the server id that the Plex items carry, as the global keys
        // "machine-1:32" and so on below show. Under another id the menu would not find this
        // client.
        env->lookup.clients[q("machine-1")] = plex;
    }
    void TearDown() override { drainEvents(); }

    // Builds one episode of season 20 with a single file. The index also numbers the media and its
    // part, so episode 2 has media id 2 and part id 102. Two entries share a file when they are
    // given the same path.
    static Json episodeEntry(const char *ratingKey, int index, const char *file)
    {
        return metadata(
                q(ratingKey), "episode",
                Json{{"parentRatingKey", "20"},
                     {"grandparentTitle", "Show"},
                     {"parentIndex", 1},
                     {"index", index},
                     {"Media",
                      Json::array({Json{
                              {"id", index},
                              {"Part", Json::array({Json{{"id", 100 + index}, {"key", "/p"}, {"file", file}}})}}})}});
    }
    // Serves four episodes: 31 has a file of its own, while 32, 33 and 34 share one. The delay
    // applies to the season's list alone, so fetching episode 32 by itself is answered without it.
    void serveSeason(qint64 delayMs = 0)
    {
        const Json children{
                {"size", 4},
                {"Metadata",
                 Json::array({episodeEntry("31", 1, "/tv/e1.mkv"), episodeEntry("32", 2, "/tv/e2-4.mkv"),
                              episodeEntry("33", 3, "/tv/e2-4.mkv"), episodeEntry("34", 4, "/tv/e2-4.mkv")})}};
        server.http().on("GET", q("/library/metadata/20/children"),
                         ScriptedResponse::json(FakePlexServer::envelope(children)).after(delayMs));
        server.container(q("/library/metadata/32"),
                         Json{{"Metadata", Json::array({episodeEntry("32", 2, "/tv/e2-4.mkv")})}});
    }
    MediaItem episode()
    {
        const std::optional<MediaItem> item = runTask(plex->fetchItem(q("32")));
        EXPECT_TRUE(item);
        // Forgets the request made by this helper, so later counts contain just what the menu
        // sent.
        server.clearRequests();
        return *item;
    }
    // Unlike the run helper above, this returns a task that the caller may leave unfinished, so a
    // test can move the clock while the menu waits. The item is taken by value because it has to
    // last across that wait.
    QCoro::Task<void> open(MediaItem item)
    {
        env->chosenEntry = q("delete_media");
        MediaContextMenuConfig config{.item = item,
                                      .onRefresh = {},
                                      .onRemoveFromContinueWatching = {},
                                      .onListRefresh = [this] { ++listRefreshes; },
                                      .onPlayTrailer = {},
                                      .isInContinueWatching = false,
                                      .collectionId = std::nullopt,
                                      .extraEntries = {}};
        menu = std::make_unique<MediaContextMenuState>(env, std::move(config));
        co_await menu->runContextMenu();
    }

    std::shared_ptr<PlexClient> plex;
    std::shared_ptr<LibraryActionsEnvironment> env = std::make_shared<LibraryActionsEnvironment>();
    std::unique_ptr<MediaContextMenuState> menu;
    int listRefreshes = 0;
};

TEST_F(DeleteMediaPlexTest, AnEpisodeSharingItsFileWarnsOfBothOthersAndTheirDeletionIsPublished)
{
    struct Case
    {
        const char *name;
        bool cardLeavesDuringDelete;
    };
    for (const Case c : {Case{"the card stays", false}, Case{"the card leaves while the server deletes", true}}) {
        serveSeason();
        const MediaItem item = episode();
        // The handler keeps its own reference, because env is replaced at the end of the round
        // while the server may still hold the handler.
        auto environment = env;
        const bool leaves = c.cardLeavesDuringDelete;
        // The card leaves while the server handles the DELETE, after the user has confirmed and
        // before the client sees the answer.
        server.http().on("DELETE", q("/library/metadata/32"), [environment, leaves](const RecordedRequest &) {
            if (leaves)
                environment->mounted = false;
            return ScriptedResponse::withStatus(200);
        });
        QList<DeletionEvent> events;
        NotifierSubscription subscription = env->deletions.listen([&](const DeletionEvent &e) { events << e; });

        runTask(open(item));
        drainEvents();
        ASSERT_EQ(env->confirmations.size(), 1) << c.name;
        const DeleteConfirmationRequest &asked = env->confirmations[0];
        EXPECT_EQ(asked.title, q("Delete this episode?")) << c.name;
        EXPECT_EQ(asked.message, q("Permanently delete Show · S1 E2 · Item 32 from your server?")) << c.name;
        EXPECT_EQ(asked.confirmText, q("Delete episode")) << c.name;
        // Lists the other episodes that share the file, without the one being deleted. Episode 31
        // is absent because its file is different.
        EXPECT_EQ(asked.warning,
                  q("2 other episodes are stored in the same file and will be deleted too:\n"
                    "• Show · S1 E3 · Item 33\n"
                    "• Show · S1 E4 · Item 34"))
                << c.name;
        // The path is the same for fetching and deleting, so a single request also shows that the
        // menu did not fetch the episode again.
        EXPECT_EQ(server.requestsTo(q("/library/metadata/32")).size(), 1) << c.name << ": one DELETE";
        EXPECT_EQ(server.requestsTo(q("/library/metadata/32")).first().method, QByteArray("DELETE")) << c.name;
        QStringList deleted;
        for (const DeletionEvent &event : events)
            deleted << event.globalKey;
        // One DELETE removes the shared file, so all three episodes are published, the chosen one
        // first. Screens that show 33 or 34 would otherwise keep entries without a file.
        EXPECT_EQ(deleted, (QStringList{q("machine-1:32"), q("machine-1:33"), q("machine-1:34")})) << c.name;
        EXPECT_EQ(env->snackTexts(), leaves ? QStringList() : QStringList{q("Media item deleted successfully")})
                << c.name;
        EXPECT_EQ(listRefreshes, leaves ? 0 : 1) << c.name;

        // Prepares the next round: a mounted environment with empty recordings, the same Plex
        // client registered again, and both counters cleared.
        env = std::make_shared<LibraryActionsEnvironment>();
        env->lookup.clients[q("machine-1")] = plex;
        listRefreshes = 0;
        server.clearRequests();
    }
}

TEST_F(DeleteMediaPlexTest, ASeasonThatAnswersAfterElevenSecondsOffersDeleteAnywayAtTen)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    serveSeason(11'000);
    // Works without moving the clock, since the delay of 11 seconds does not apply to this
    // request.
    const MediaItem item = episode();
    env->confirmAnswer = false;

    QCoro::Task<void> run = open(item);
    // The clock may move only once the season's request has reached the server. Advanced earlier,
    // it could pass the time before the wait under test had begun.
    ASSERT_TRUE(spinUntil([&] { return !server.requestsTo(q("/library/metadata/20/children")).isEmpty(); }));
    // One millisecond short of the limit, the menu still waits: no confirmation has appeared and
    // the loading dialog is open. The next step reaches exactly 10,000 and ends the wait.
    clock.advance(9'999);
    drainEvents();
    EXPECT_TRUE(env->confirmations.isEmpty());
    EXPECT_EQ(env->loadingClosed, 0);
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return run.isReady(); }));
    ASSERT_EQ(env->confirmations.size(), 1);
    EXPECT_EQ(env->confirmations[0].confirmText, q("Delete anyway"));
    // This differs from the text for missing file details: here the check itself did not finish,
    // so the user is advised to try again.
    EXPECT_EQ(env->confirmations[0].warning,
              q("Zorvan could not check which files this will remove, so it may delete more than the item named "
                "above. Cancel and try again, or delete anyway."));
    EXPECT_EQ(env->loadingOpened, 1);
    EXPECT_EQ(env->loadingClosed, 1);
    EXPECT_TRUE(server.requestsTo(q("/library/metadata/32")).isEmpty()) << "nothing deleted";
    // The late answer is dropped.
    clock.advance(2'000);
    drainEvents(20);
}

} // namespace
