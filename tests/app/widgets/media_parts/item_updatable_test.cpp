/*
 * Checks how screens replace a displayed item with a fresh copy from its server, and how they find
 * that server's client. A lookup with a single fake client feeds three small hosts: a flat list
 * that records replacements, a paginated list that keeps items by index, and a detail screen that
 * asks for its client. For the lists, a test puts the fresh item into the fake client, runs
 * updateItem and looks at what the host changed. The cases without effect cover a missing client,
 * a failed request, an unmounted host and a key that is not loaded.
 */
#include "app/i18n/locale_settings.h"
#include "app/mixins/screen_state.h"
#include "app/services/servers/provider_extensions.h"
#include "app/widgets/media_parts/item_updatable.h"
#include "app/widgets/media_parts/server_bound_media.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// One online Jellyfin server "j1"; "gone" has no client.
class OneJellyfinServer : public ServerClientLookup
{
public:
    // Public, so that tests can script the items and failures of the client that the lookup hands
    // out.
    std::shared_ptr<test::FakeMediaServerClient> j1 =
            std::make_shared<test::FakeMediaServerClient>(QStringLiteral("j1"), MediaBackend::jellyfin);
    std::shared_ptr<MediaServerClient> client(const QString &id) const override
    {
        return id == QLatin1String("j1") ? j1 : nullptr;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return {QStringLiteral("j1")}; }
};

class ItemList : public ItemUpdatable
{
public:
    // The lookup is kept by reference, so it has to outlive the list. The tests declare it first
    // for that reason.
    ItemList(const ProviderExtensions &lookups) : m_lookups(lookups) {}
    std::vector<std::pair<QString, QString>> replaced; // global key, fresh title
    bool mounted = true;

protected:
    const ProviderExtensions *itemClientLookup() const override { return &m_lookups; }
    // Tests clear this flag to play a screen that has closed.
    bool isItemHostMounted() const override { return mounted; }
    void updateItemInLists(const QString &key, const MediaItem &fresh) override
    {
        replaced.emplace_back(key, fresh.title().value_or(QString()));
    }

private:
    const ProviderExtensions &m_lookups;
};

// The id is "7" throughout and only the server varies, so the global key is "j1:7" or "gone:7".
MediaItem jellyfinItem(const char *server, const char *title)
{
    return MediaItem(JellyfinMediaItem{.id = QStringLiteral("7"),
                                       .kind = MediaKind::movie,
                                       .title = QString::fromLatin1(title),
                                       .serverId = QString::fromLatin1(server)});
}

TEST(ItemUpdatable, ReplacesTheItemFromItsServerAndOtherwiseLeavesTheListAlone)
{
    i18n::LocaleSettings locale;
    OneJellyfinServer servers;
    const ProviderExtensions lookups(&servers, locale.currentTranslations());
    ItemList list(lookups);
    servers.j1->items.insert(QStringLiteral("7"), jellyfinItem("j1", "Fresh"));

    test::runTask(list.updateItem(jellyfinItem("gone", "Old")));
    // The failure is stored under the name of the client method and remains until the test clears
    // the map. The fresh item is already in place, so the refused request is the reason that
    // nothing is replaced.
    servers.j1->failures.insert(QStringLiteral("fetchItem"),
                                std::make_exception_ptr(StateError(QStringLiteral("refused"))));
    test::runTask(list.updateItem(jellyfinItem("j1", "Old")));
    EXPECT_TRUE(list.replaced.empty()) << "no client, or a failed request: nothing changes, nothing is thrown";

    servers.j1->failures.clear();
    // The same call as before now succeeds. The recorded title is "Fresh" although "Old" was
    // passed in, which shows that the item came from the server.
    test::runTask(list.updateItem(jellyfinItem("j1", "Old")));
    ASSERT_EQ(list.replaced.size(), 1u);
    EXPECT_EQ(list.replaced[0].first, QStringLiteral("j1:7"));
    EXPECT_EQ(list.replaced[0].second, QStringLiteral("Fresh"));

    // The client and the fresh item are still available, so the unmounted host is what keeps the
    // count at 1.
    list.mounted = false;
    test::runTask(list.updateItem(jellyfinItem("j1", "Old")));
    EXPECT_EQ(list.replaced.size(), 1u) << "a closed screen is left alone";
}

MediaItem namedItem(const char *id, const char *title)
{
    return MediaItem(JellyfinMediaItem{.id = QString::fromLatin1(id),
                                       .kind = MediaKind::movie,
                                       .title = QString::fromLatin1(title),
                                       .serverId = QStringLiteral("j1")});
}

// Combines the two roles that the paginated mixin builds on: an updatable host and a loader that
// fetches pages on demand. Rebuilds are counted here so that the derived list can report them.
class PagedListBase : public ItemUpdatable, public PaginatedItemLoader<MediaItem>
{
public:
    explicit PagedListBase(const ProviderExtensions &lookups) : m_lookups(lookups) {}
    QList<MediaItem> server; // the whole list, by index
    int rebuilds = 0;

protected:
    const ProviderExtensions *itemClientLookup() const override { return &m_lookups; }
    QCoro::Task<LibraryPage<MediaItem>> fetchPage(int start, int count, AbortController *) override
    {
        // mid() shortens a range that runs past the end, while the total is the length of the
        // whole list. Start 5 and count 1 on six entries give one item and a total of 6.
        co_return LibraryPage<MediaItem>{
                .items = server.mid(start, count), .totalCount = int(server.size()), .offset = start};
    }

private:
    const ProviderExtensions &m_lookups;
};

class PagedList : public PaginatedItemUpdatable<PagedListBase>
{
public:
    using PaginatedItemUpdatable::PaginatedItemUpdatable;

protected:
    // Counting instead of redrawing lets a test see that one replaced item causes one rebuild.
    void onLoadedItemUpdated() override { ++rebuilds; }
};

TEST(PaginatedItemUpdatable, TheFirstLoadedEntryOfTheKeyInTheMapsOrderTakesTheFreshItem)
{
    i18n::LocaleSettings locale;
    OneJellyfinServer servers;
    const ProviderExtensions lookups(&servers, locale.currentTranslations());
    servers.j1->items.insert(QStringLiteral("7"), namedItem("7", "Fresh"));
    PagedList list(lookups);
    // The key "j1:7" occurs twice, at index 2 and index 5, so the test can tell which of the two
    // entries takes the fresh item.
    list.server = {namedItem("1", "One"),  namedItem("2", "Two"),  namedItem("7", "Old"),
                   namedItem("4", "Four"), namedItem("5", "Five"), namedItem("7", "Old")};
    // The entries compared below are exactly 5, 1 and 2, so this first load with 0 leaves no item
    // of its own in the map.
    test::runTask(list.loadInitialPageWithStatus(0));
    for (int index : {5, 1, 2}) // index 5 comes first in the map
        list.ensureIndexLoaded(index, 1);
    // Lets the three requested loads finish, since updateItem looks among loaded entries.
    test::drainEvents();

    test::runTask(list.updateItem(namedItem("7", "Old")));
    QStringList entries;
    // The map is walked in the order in which entries were loaded, not by index. That makes 5 the
    // first match for the key, and index 2 keeps its old title.
    for (const auto &[index, item] : list.itemsByIndex())
        entries << QStringLiteral("%1=%2").arg(index).arg(item.title().value_or(QString()));
    EXPECT_EQ(entries.join(u' '), QStringLiteral("5=Fresh 1=Two 2=Old"));
    EXPECT_EQ(list.rebuilds, 1);

    // The server knows this item, so the request can succeed and the rebuild count stays at 1
    // because the list holds no such key.
    servers.j1->items.insert(QStringLiteral("9"), namedItem("9", "Fresh"));
    test::runTask(list.updateItem(namedItem("9", "Nine")));
    EXPECT_EQ(list.rebuilds, 1) << "a key not loaded changes nothing";
}

class DetailScreen
{
public:
    // The mixin receives callbacks instead of values, so each query sees the current fields. They
    // capture this, so a copied screen would go on reading the original's fields. The lookup has
    // to outlive the screen.
    explicit DetailScreen(const ProviderExtensions &lookups)
        : m_serverBound({.item = [this] { return loaded ? loaded : opened; },
                         .clientLookup = [&lookups] { return &lookups; },
                         .offline = [this] { return offline; }})
    {}
    std::optional<MediaItem> opened;
    std::optional<MediaItem> loaded;
    bool offline = false;

    std::optional<QString> serverBoundServerId() const { return m_serverBound.serverBoundServerId(); }
    std::shared_ptr<MediaServerClient> getServerBoundMediaClient() const
    {
        return m_serverBound.getServerBoundMediaClient();
    }

private:
    ServerBoundMediaMixin m_serverBound;
};

TEST(ServerBoundMedia, TheShownItemsServerGivesTheClientUnlessOffline)
{
    i18n::LocaleSettings locale;
    OneJellyfinServer servers;
    const ProviderExtensions lookups(&servers, locale.currentTranslations());
    DetailScreen screen(lookups);
    EXPECT_EQ(screen.serverBoundServerId(), std::nullopt);
    EXPECT_EQ(screen.getServerBoundMediaClient(), nullptr);

    screen.opened = jellyfinItem("gone", "Opened");
    EXPECT_EQ(screen.serverBoundServerId(), QStringLiteral("gone"));
    EXPECT_EQ(screen.getServerBoundMediaClient(), nullptr);
    // The loaded item takes precedence over the opened one, so both the server id and the client
    // move from "gone" to "j1".
    screen.loaded = jellyfinItem("j1", "Loaded");
    EXPECT_EQ(screen.serverBoundServerId(), QStringLiteral("j1"));
    EXPECT_EQ(screen.getServerBoundMediaClient(), servers.j1);
    // The item and its client are unchanged, so the offline flag alone withholds the client.
    screen.offline = true;
    EXPECT_EQ(screen.getServerBoundMediaClient(), nullptr);
}

} // namespace
} // namespace zorvan
