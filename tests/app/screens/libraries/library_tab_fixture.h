/*
 * Stands in for the servers, settings, sheets and frame timing a library tab depends on, so a test
 * can drive the tab step by step. The tab environment owns the lookup of fake clients and shares
 * it with the provider extensions and the folder tree, while the notifiers and the storage come
 * from the caller. A test fills public fields, calls the tab, runs settle() to give detached work
 * some rounds of events and frames, and then reads the recorded queries, sheets and openings.
 * Sheets stay open as suspended coroutines until the test closes or pops them.
 */
#pragma once

#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/library_refresh_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/screens/libraries/folder_tree_view.h"
#include "app/screens/libraries/library_alpha_bar_strategy.h"
#include "app/screens/libraries/tabs/library_tab_environment.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/servers/server_connections.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/shared_future.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/fake_media_server_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>

#include <functional>
#include <map>

namespace zorvan::test {

// A library server whose browse answers come from one item list: pages are
// cut from it at the query's offset, and every query is recorded.
class BrowseFakeClient : public FakeMediaServerClientT<ManagedPlexClient>
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    // These overrides keep nothing: preferences and language are dropped, and a profile update
    // reports success without changing any state.
    QString baseUrl() const override { return {}; }
    QString profileScope() const override { return {}; }
    void updateEndpointPreferences(QStringList) override {}
    QCoro::Task<bool> applyProfileUpdate(QString, QString) override { co_return true; }
    void setLanguage(QString) override {}

    QList<MediaItem> all;
    QList<LibraryQuery> queries;
    QList<MediaSort> sorts;
    // The type passed with each sort request, kept as an optional so that a request without a type
    // differs from one with an empty type.
    QList<std::optional<QString>> sortTypes;
    LibraryFilterResult filterResult;
    QHash<QString, MediaItem> refetched;

    QCoro::Task<LibraryPage<MediaItem>> fetchLibraryPagedContent(QString, MediaKind, LibraryQuery query,
                                                                 AbortController *) override
    {
        // Recorded before the first co_await, so a test sees the query while its answer is still
        // pending. The page is cut after the wait, from the list as it stands then.
        queries.append(query);
        co_await enter(QStringLiteral("fetchLibraryPagedContent"));
        co_return page(all, query.limit, query.offset);
    }
    QCoro::Task<QList<MediaSort>> fetchSortOptions(QString, std::optional<QString> type) override
    {
        sortTypes.append(type);
        co_await enter(QStringLiteral("fetchSortOptions"));
        // The cast makes a temporary copy to return, so the member stays filled for the next
        // request.
        co_return decltype(sorts)(sorts);
    }
    QCoro::Task<LibraryFilterResult> fetchLibraryFiltersWithValues(QString, MediaKind) override
    {
        co_await enter(QStringLiteral("fetchLibraryFiltersWithValues"));
        co_return decltype(filterResult)(filterResult);
    }
    // The "folders" grouping's tree: the library's top folders and each
    // folder's children by its id.
    QList<MediaItem> folders;
    QHash<QString, QList<MediaItem>> folderChildren;
    QCoro::Task<QList<MediaItem>> fetchLibraryFolders(QString, PartialItemsCallback) override
    {
        co_await enter(QStringLiteral("fetchLibraryFolders"));
        co_return decltype(folders)(folders);
    }
    QCoro::Task<QList<MediaItem>> fetchFolderChildren(MediaItem folder, PartialItemsCallback) override
    {
        // The folder id is part of the call name, so requests for different folders can be told
        // apart.
        co_await enter(QStringLiteral("fetchFolderChildren:") + folder.id());
        // A folder without an entry gives an empty list, so it reads as a folder with no children
        // and not as an error.
        co_return folderChildren.value(folder.id());
    }
    QCoro::Task<std::optional<MediaItem>> fetchItem(QString id) override
    {
        co_await enter(QStringLiteral("fetchItem:") + id);
        // Looked up after the wait, so an item added to refetched while the request is pending is
        // still found. An id without an entry answers with no item.
        const auto found = refetched.constFind(id);
        if (found != refetched.cend())
            co_return std::optional<MediaItem>(*found);
        co_return std::nullopt;
    }
};

// Answers at once from its fields. The parameters and the type of a letter request go into two
// lists whose entries pair up by index.
class FakePlexSectionBrowse : public PlexSectionBrowse
{
public:
    QList<LibraryFirstCharacter> letters;
    QList<QueryParameters> letterQueries;
    QList<std::optional<int>> letterTypes;
    QHash<QString, QList<MediaFilterValue>> values;
    QCoro::Task<QList<LibraryFirstCharacter>> getFirstCharacters(QString, QueryParameters parameters,
                                                                 std::optional<int> type) override
    {
        letterQueries.append(parameters);
        letterTypes.append(type);
        co_return decltype(letters)(letters);
    }
    QCoro::Task<QList<MediaFilterValue>> getFilterValues(QString key) override { co_return values.value(key); }
};

// Treats a registered client as online and visible. The map is sorted by id, so the id list has a
// stable order: s1 comes before s2 whichever was added first.
class FakeServerLookup : public ServerClientLookup
{
public:
    std::map<QString, std::shared_ptr<MediaServerClient>> clients;
    std::shared_ptr<MediaServerClient> client(const QString &id) const override
    {
        const auto it = clients.find(id);
        return it == clients.end() ? nullptr : it->second;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &id) const override
    {
        // A registered client of another type gives null here although client() finds it, and an
        // unknown id gives null from both.
        return std::dynamic_pointer_cast<ManagedPlexClient>(client(id));
    }
    QStringList visibleOnlineServerIds() const override
    {
        QStringList ids;
        for (const auto &[id, c] : clients)
            ids << id;
        return ids;
    }
};

// The folder tree over the fake servers; the items it opens and the folders
// it plays are recorded.
class RecordingFolderTreeEnvironment final : public FolderTreeEnvironment
{
public:
    RecordingFolderTreeEnvironment(const i18n::Translations &texts, const FakeServerLookup &servers)
        : m_texts(texts), m_servers(servers)
    {}
    const i18n::Translations &texts() const override { return m_texts; }
    std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const override
    {
        return m_servers.client(serverId);
    }
    QCoro::Task<bool> openItem(MediaItem item) override
    {
        opened.append(item.id());
        co_return false;
    }
    QCoro::Task<void> launchFolder(MediaItem folder, bool shuffle) override
    {
        // Folder 5 is recorded as "5", or as "5 shuffled" when shuffle is set, so one list holds
        // both the order and the mode of the launches.
        launched.append(folder.id() + (shuffle ? QStringLiteral(" shuffled") : QString()));
        co_return;
    }
    void showErrorSnackBar(const QString &text) override { errors.append(text); }

    QStringList opened;
    QStringList launched;
    QStringList errors;

private:
    // Plain references: the translations and the server lookup have to outlive this object.
    const i18n::Translations &m_texts;
    const FakeServerLookup &m_servers;
};

// Display and input settings are public fields read at call time, so a test can change one between
// steps. Changing a field emits nothing, so the tab has to be told in some other way. The context
// is held by reference and must outlive this object.
class FakeLibraryTabEnvironment : public LibraryTabEnvironment
{
public:
    FakeLibraryTabEnvironment(AppContext &context, std::shared_ptr<StorageService> storage)
        : m_context(context), m_storage(std::move(storage))
    {}

    i18n::LocaleSettings locale;
    FakeServerLookup servers;
    // Members are built in declaration order, so locale has to stay above this line, as its
    // translations are used here; the folder tree environment further down needs both locale and
    // servers.
    ProviderExtensions lookups{&servers, locale.currentTranslations()};
    ManualFrameScheduler frames;
    std::map<QString, std::shared_ptr<PlexSectionBrowse>> plex;
    bool keyboard = false;
    bool mobile = false;
    bool phone = false;
    bool tv = false;
    QSizeF window{1920, 1080};
    int density = 3;
    // "view_mode" list, "episode_poster_mode" (its index), "tv_full_card_layout".
    bool list = false;
    int posterMode = 0;
    bool fullCard = false;
    int sidebarFocusCount = 0;
    RecordingFolderTreeEnvironment folders{locale.currentTranslations(), servers};

    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    const ProviderExtensions &clients() const override { return lookups; }
    bool isKeyboardMode() const override { return keyboard; }
    void addPostFrameCallback(std::function<void()> callback) override
    {
        // Callbacks wait in the scheduler until the test draws a frame, which is what settle()
        // does between its event runs.
        frames.addPostFrameCallback(std::move(callback));
    }
    WatchStateNotifier &watchStateNotifier() override { return m_context.watchStateNotifier(); }
    DeletionNotifier &deletionNotifier() override { return m_context.deletionNotifier(); }
    LibraryRefreshNotifier &libraryRefreshNotifier() override { return m_context.libraryRefreshNotifier(); }
    std::shared_ptr<StorageService> storage() const override { return m_storage; }
    bool isMobile() const override { return mobile; }
    bool isPhone() const override { return phone; }
    bool isTv() const override { return tv; }
    QSizeF windowSize() const override { return window; }
    int libraryDensity() const override { return density; }
    bool listViewMode() const override { return list; }
    int episodePosterMode() const override { return posterMode; }
    bool tvFullCardLayout() const override { return fullCard; }
    bool tvCornerSpotlightBackdrop() const override { return false; }
    FolderTreeEnvironment *folderTreeEnvironment() override { return &folders; }
    void focusSidebar() override { ++sidebarFocusCount; }
    std::shared_ptr<PlexSectionBrowse> plexSectionBrowse(const QString &serverId) const override
    {
        const auto it = plex.find(serverId);
        return it == plex.end() ? nullptr : it->second;
    }
    // The sheets shown, each open until closeSheet().
    QCoro::Task<void> showSheet(QString page, QObject *state) override
    {
        shownSheets.append(page);
        sheetSteps.append(page);
        // Set before the hook below runs, so a test's onSheetShown can already work on the state
        // of the sheet being shown.
        sheetState = state;
        if (onSheetShown)
            onSheetShown(page);
        // Copies of a promise share one result, so closeSheet() ends this wait through the member
        // while the coroutine holds its own copy.
        const Promise<void> closed;
        m_sheetClosed = closed;
        const SharedFuture<void> future = closed.future();
        co_await future;
    }
    // A page pushed onto the sheet, open until popSheet() or closeSheet().
    QCoro::Task<void> pushSheet(QString page, QObject *state) override
    {
        shownSheets.append(page);
        sheetSteps.append(page);
        sheetState = state;
        if (onSheetShown)
            onSheetShown(page);
        const Promise<void> popped;
        // Pages stack up: with A pushed first and B over it, popSheet() ends B's wait and leaves A
        // waiting.
        m_pushed.push_back(popped);
        const SharedFuture<void> future = popped.future();
        co_await future;
    }
    void popSheet() override
    {
        // Counted ahead of the empty check, so a pop with no pushed page still shows in sheetPops
        // although it resolves nothing.
        ++sheetPops;
        if (m_pushed.empty())
            return;
        Promise<void> top = m_pushed.back();
        // Taken off the stack before it is resolved, so code that resumes on it finds the stack
        // without this page.
        m_pushed.pop_back();
        top.setValue();
    }
    void suppressSelectUntilKeyUp() override
    {
        // Goes into the same list as the pages, so a test can check whether the suppression came
        // before or after a given page.
        sheetSteps.append(QStringLiteral("suppress select"));
        if (onSuppressSelect)
            onSuppressSelect();
    }
    void closeSheet() override
    {
        ++sheetCloses;
        // The exchange empties the member first, so a page pushed by resumed code cannot disturb
        // this loop. Pushed pages end from oldest to newest, and the sheet under them ends last.
        for (auto pushed = std::exchange(m_pushed, {}); Promise<void> & page : pushed)
            page.setValue();
        m_sheetClosed.setValue();
    }

    MediaCardEnvironment *cardEnvironment() const override { return cards; }

    // The cards' environment; none by default (every cell a skeleton).
    MediaCardEnvironment *cards = nullptr;
    QStringList shownSheets;
    // The sheets shown and pushed, with "suppress select" where the select
    // key was suppressed, in order.
    QStringList sheetSteps;
    std::function<void(const QString &page)> onSheetShown;
    std::function<void()> onSuppressSelect;
    // Turns null when the state object is destroyed, so a test can check for that without touching
    // a dangling pointer.
    QPointer<QObject> sheetState;
    int sheetCloses = 0;
    int sheetPops = 0;

private:
    Promise<void> m_sheetClosed;
    std::vector<Promise<void>> m_pushed;
    AppContext &m_context;
    std::shared_ptr<StorageService> m_storage;
};

// Lets detached work and the frames it asks for run.
inline void settle(ManualFrameScheduler &frames, int rounds = 6)
{
    // Events run on both sides of the frame because detached work may ask for a frame and a frame
    // callback may post more work. The number of rounds is fixed and nothing here waits for a
    // timer, so a longer chain of steps needs a larger count.
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        frames.drawFrame();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// The server's name is set to its id, so labels in tests read "s1", and id 7 gives the name
// "Library 7".
inline MediaLibrary plexLibrary(const QString &id, MediaKind kind, const QString &serverId = QStringLiteral("s1"))
{
    MediaLibrary library;
    library.id = id;
    library.backend = MediaBackend::plex;
    library.name = QStringLiteral("Library ") + id;
    library.kind = kind;
    library.serverId = serverId;
    library.serverName = serverId;
    return library;
}

// movieItem(3) has the id "3" and the title "Movie 3", so an item's number can be read from
// either.
inline MediaItem movieItem(int n, const QString &serverId = QStringLiteral("s1"))
{
    return MediaItem::create(MediaBackend::plex, QString::number(n), MediaKind::movie,
                             {.title = QStringLiteral("Movie %1").arg(n), .serverId = serverId});
}

// Whether the item or one below it is visible and shows this text.
inline bool hasText(QQuickItem *item, const QString &text)
{
    if (!item)
        return false;
    // isVisible() takes hidden ancestors into account, so text below a hidden item does not match
    // even though the walk goes down to it. The whole text has to be equal: "Movie 1" is not found
    // in "Movie 10".
    if (item->isVisible() && item->property("text").toString() == text)
        return true;
    for (QQuickItem *child : item->childItems())
        if (hasText(child, text))
            return true;
    return false;
}

} // namespace zorvan::test
