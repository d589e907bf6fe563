/*
 * Checks that an item is fetched anew from its own server and handed to the screen's lists, and
 * that the lists stay untouched when this can't be done. updateItem finds the client through the
 * lookups, which end in OneServer, fetches the item there and passes it to updateItemInLists,
 * where ItemList records it.
 */
#include "app/i18n/locale_settings.h"
#include "app/providers/provider_extensions.h"
#include "app/widgets/item_updatable.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// One online Jellyfin server "j1"; "gone" has no client.
class OneServer : public ServerClientLookup
{
public:
    // Held as the fake type so the test can change its items and failures between updates.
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
    // Only a reference is kept, so the lookups have to outlive the list; the test declares them
    // first.
    ItemList(const ProviderExtensions &lookups) : m_lookups(lookups) {}
    std::vector<std::pair<QString, QString>> replaced; // global key, fresh title
    bool mounted = true;

protected:
    const ProviderExtensions *itemClientLookup() const override { return &m_lookups; }
    bool isItemHostMounted() const override { return mounted; }
    void updateItemInLists(const QString &key, const MediaItem &fresh) override
    {
        replaced.emplace_back(key, fresh.title().value_or(QString()));
    }

private:
    const ProviderExtensions &m_lookups;
};

// The id is 7 for either server, so the server name alone decides whether a client is found.
// Together they form the global key, such as "j1:7".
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
    OneServer servers;
    const ProviderExtensions lookups(&servers, locale.currentTranslations());
    ItemList list(lookups);
    servers.j1->items.insert(QStringLiteral("7"), jellyfinItem("j1", "Fresh"));

    test::runTask(list.updateItem(jellyfinItem("gone", "Old")));
    servers.j1->failures.insert(QStringLiteral("fetchItem"),
                                std::make_exception_ptr(StateError(QStringLiteral("refused"))));
    test::runTask(list.updateItem(jellyfinItem("j1", "Old")));
    EXPECT_TRUE(list.replaced.empty()) << "no client, or a failed request: nothing changes, nothing is thrown";

    // The same call as before now succeeds, so the failure above was what held the update back.
    servers.j1->failures.clear();
    test::runTask(list.updateItem(jellyfinItem("j1", "Old")));
    ASSERT_EQ(list.replaced.size(), 1u);
    EXPECT_EQ(list.replaced[0].first, QStringLiteral("j1:7"));
    EXPECT_EQ(list.replaced[0].second, QStringLiteral("Fresh"));

    // The server would still answer, so the count stays at 1 only because the host is no longer
    // mounted.
    list.mounted = false;
    test::runTask(list.updateItem(jellyfinItem("j1", "Old")));
    EXPECT_EQ(list.replaced.size(), 1u) << "a closed screen is left alone";
}

} // namespace
} // namespace zorvan
