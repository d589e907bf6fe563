/*
 * Checks how ProviderExtensions turns a server id, a library or an item into a client, and how it
 * fails when there is none. The lookups go through FakeServers, whose client map stays fixed while
 * its online list decides which entries are handed out. Expected clients are taken straight from
 * that map, so the comparisons check for the very same object. A test may change the online list
 * midway, because the lookups hold a pointer to the same fake. The last test covers free functions
 * and needs no servers.
 */
#include "app/services/servers/provider_extensions.h"

#include "app/i18n/locale_settings.h"
#include "app/services/servers/server_connections.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <map>

using namespace zorvan;

namespace {

using zorvan::test::q;

// Derives from ManagedPlexClient so that the cast in FakeServers::plexClient succeeds. The
// overrides do nothing, as no test here looks at their results.
class ExtensionsFakePlexClient : public test::FakeMediaServerClientT<ManagedPlexClient>
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    QString baseUrl() const override { return {}; }
    QString profileScope() const override { return {}; }
    void updateEndpointPreferences(QStringList) override {}
    QCoro::Task<bool> applyProfileUpdate(QString, QString) override { co_return true; }
    void setLanguage(QString) override {}
};

// Plex servers "p1" (offline) and "p2", Jellyfin server "j1"; the visible
// online ones in the manager's order are j1 and p2.
class FakeServers : public ServerClientLookup
{
public:
    std::map<QString, std::shared_ptr<MediaServerClient>> clients;
    QStringList online{q("j1"), q("p2")};
    FakeServers()
    {
        for (const char *id : {"p1", "p2"})
            clients[q(id)] = std::make_shared<ExtensionsFakePlexClient>(q(id), MediaBackend::plex);
        clients[q("j1")] = std::make_shared<test::FakeMediaServerClient>(q("j1"), MediaBackend::jellyfin);
    }
    std::shared_ptr<MediaServerClient> client(const QString &id) const override
    {
        // An offline server's client is not handed out.
        return online.contains(id) && clients.contains(id) ? clients.at(id) : nullptr;
    }
    // Builds on client(), so the offline rule holds here too. The cast gives null both for a null
    // client and for j1, which is online but not a ManagedPlexClient.
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &id) const override
    {
        return std::dynamic_pointer_cast<ManagedPlexClient>(client(id));
    }
    QStringList visibleOnlineServerIds() const override { return online; }
};

class ProviderExtensionsTest : public testing::Test
{
protected:
    i18n::LocaleSettings locale;
    FakeServers servers;
    // Has to come after locale, since members are built in order of declaration and this
    // initializer calls into it.
    ProviderExtensions lookups{&servers, locale.currentTranslations()};
    ProviderExtensions withoutProvider{nullptr, locale.currentTranslations()};

    // Reads the map and skips the online check, so it finds p1 as well. An id outside the map
    // makes at() throw.
    std::shared_ptr<MediaServerClient> client(const char *id) { return servers.clients.at(q(id)); }
};

// Passes only if the lookup throws NoClientAvailableException with this text. Any other exception
// type leaves the function and fails the calling test.
void expectNoClient(const std::function<void()> &lookup)
{
    try {
        lookup();
        ADD_FAILURE() << "no failure";
    } catch (const NoClientAvailableException &e) {
        EXPECT_EQ(e.message(), q("No client available"));
    }
}

TEST_F(ProviderExtensionsTest, TryLookupsGiveNoneAndGetLookupsFail)
{
    EXPECT_EQ(lookups.tryGetMediaClientForServer(q("j1")), client("j1"));
    EXPECT_EQ(lookups.tryGetMediaClientForServer(std::nullopt), nullptr);
    EXPECT_EQ(withoutProvider.tryGetMediaClientForServer(q("j1")), nullptr);
    EXPECT_EQ(lookups.getMediaClientForServer(q("p2")), client("p2"));
    expectNoClient([&] { lookups.getMediaClientForServer(q("p1")); });
    // Having no provider at all raises StateError, which callers can tell apart from a server that
    // is merely offline.
    EXPECT_THROW(withoutProvider.getMediaClientForServer(q("j1")), StateError);

    // A server id of two spaces counts as no server for the library lookups.
    const MediaLibrary blank{.id = q("1"), .serverId = q("  ")};
    expectNoClient([&] { lookups.getMediaClientForLibrary(blank); });
    expectNoClient([&] { lookups.getPlexClientForLibrary(blank); });
    EXPECT_EQ(lookups.getMediaClientForLibrary(MediaLibrary{.id = q("1"), .serverId = q("j1")}), client("j1"));

    const MediaItem item(PlexMediaItem{.id = q("9"), .kind = MediaKind::movie, .serverId = q("p2")});
    EXPECT_EQ(lookups.getMediaClientForItemOrNull(item), client("p2"));
    // Only the flag differs from the call above: p2 is online and was just found, yet the answer
    // is now none.
    EXPECT_EQ(lookups.getMediaClientForItemOrNull(item, true), nullptr);
}

TEST_F(ProviderExtensionsTest, FallbackTakesTheFirstVisibleOnlineServer)
{
    EXPECT_EQ(lookups.tryGetMediaClientWithFallback(q("p1")), client("j1")); // p1 is offline
    EXPECT_EQ(lookups.tryGetMediaClientWithFallback(q("p2")), client("p2"));
    EXPECT_EQ(lookups.tryGetMediaClientWithFallback(std::nullopt), client("j1"));
    // A blank id is an error and not a missing one: nullopt falls back to j1, while a single space
    // throws.
    EXPECT_THROW(lookups.tryGetMediaClientWithFallback(q(" ")), ArgumentError);
    EXPECT_EQ(withoutProvider.tryGetMediaClientWithFallback(q("p2")), nullptr);

    // With nothing online there is no fallback left either, so the p2 that was found above now
    // gives null or throws.
    servers.online.clear();
    EXPECT_EQ(lookups.tryGetMediaClientWithFallback(q("p2")), nullptr);
    expectNoClient([&] { lookups.getMediaClientWithFallback(q("p2")); });
}

TEST_F(ProviderExtensionsTest, PlexLookupWithoutFallbackLogsAndFails)
{
    EXPECT_EQ(lookups.tryGetPlexClientForServer(q("j1")), nullptr);
    EXPECT_EQ(lookups.getPlexClientForServer(q("p2")), client("p2"));
    expectNoClient([&] { lookups.getPlexClientForServer(q("j1")); });
    const auto entries = MemoryLogOutput::getLogs(); // newest first
    // Stops the test here when the log is empty, because first() needs at least one entry.
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first().message, q("No Plex client found for server j1"));
}

TEST(ContentUtilities, RatingsAndLibraryIcons)
{
    // A two-letter prefix in either case is cut when something follows the slash: "us/PG-13" gives
    // "PG-13". "gb/" has nothing after it and "abcd" is too long, so both stay whole.
    const std::pair<const char *, const char *> ratings[] = {
            {"us/PG-13", "PG-13"}, {"de/16", "16"},    {"FR/TP", "TP"}, {"PG-13", "PG-13"},
            {"gb/", "gb/"},        {"TV-MA", "TV-MA"}, {"", ""},        {"abcd/12", "abcd/12"},
    };
    for (const auto &[in, out] : ratings)
        EXPECT_EQ(formatContentRating(q(in)), q(out)) << in;

    EXPECT_EQ(libraryIcon(q("Movie")), icons::movie);
    EXPECT_EQ(libraryIcon(q("movie")).codePoint, 0xE02Cu);
    EXPECT_EQ(libraryIcon(q("show")), icons::tv);
    EXPECT_EQ(libraryIcon(q("artist")), icons::music);
    // The whole word has to match: "tvshow" contains "show" but still gets the folder icon.
    EXPECT_EQ(libraryIcon(q("tvshow")), icons::folder);
}

} // namespace
