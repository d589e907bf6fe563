/*
 * Runs the browse tab through a real Plex client against a local fake server and checks the
 * requests that arrive there. The fixture prepares the answers for section 1's filters, sorts and
 * first characters; each test then serves its items, saves any sort or filter, and only afterwards
 * opens the library, since the tab reads those preferences while loading. Query values are
 * compared in their raw, percent-encoded form, so the tests see exactly what was sent. Network
 * replies come in real time, so opening and teardown poll with short sleeps instead of relying on
 * frames alone.
 */
#include "app/screens/libraries/plex_section_browse.h"
#include "app/screens/libraries/tabs/library_browse_tab.h"

#include "app/database/app_database.h"
#include "app/models/plex/plex_config.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client.h"
#include "tests/app/screens/libraries/library_tab_fixture.h"
#include "tests/support/fake_plex_server.h"
#include "tests/support/text.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using zorvan::test::q;

// Builds entries with keys counting from 0, so each item is distinct: entry 2 has ratingKey "2"
// and title "Item 2".
Json metadataEntries(int count, const char *type)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"ratingKey", std::to_string(i)},
                            {"key", "/library/metadata/" + std::to_string(i)},
                            {"type", type},
                            {"title", "Item " + std::to_string(i)}});
    return list;
}

// Returns the value of the first matching pair without decoding it. The marker at the end keeps a
// missing parameter apart from one that was sent with an empty value.
QString parameter(const RecordedRequest &request, const char *name)
{
    // The equals sign is part of the prefix, so "type" does not match a longer name that merely
    // begins with it.
    const QByteArray prefix = QByteArray(name) + '=';
    for (const QByteArray &pair : rawQueryPairs(request)) {
        if (pair.startsWith(prefix))
            return QString::fromUtf8(pair.mid(prefix.size()));
    }
    return q("<absent>");
}

// The browse tab over the real Plex client and a Plex server on loopback.
class LibraryBrowsePlexTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        env = std::make_unique<FakeLibraryTabEnvironment>(context(), storage());
        PlexConfig config;
        config.baseUrl = server.baseUrl();
        config.token = q("token-1");
        config.clientIdentifier = q("device-1");
        config.version = q("1.0");
        config.platform = q("Linux");
        client = runTask(PlexClient::create(
                config, {.serverId = q("s1"), .profileScopeId = q("s1/~plex-profile/p1"), .serverName = q("Den")},
                {.cache = cache, .locale = &clientLocale}));
        env->servers.clients[q("s1")] = client;
        // The adapter wraps the same client, so section requests go to the fake server too.
        env->plex[q("s1")] = plexSectionBrowseFor(client);
        server.container(q("/library/sections/1/filters"), Json{{"Directory", Json::array()}});
        server.container(q("/library/sections/1/sorts"),
                         Json{{"Directory", Json::array({Json{{"key", "titleSort"}, {"title", "Title"}}})}});
        server.container(q("/library/sections/1/firstCharacter"), Json{{"Directory", Json::array()}});
    }
    void TearDown() override
    {
        // The tab goes first so that it starts no new work, then the loop runs its full 300 ms,
        // settling frames for replies still in flight.
        tab.reset();
        // What is still on its way lands while the server and the texts exist.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 300) {
            settle(env->frames, 1);
            QThread::msleep(5);
        }
        PrefsFixture::TearDown();
    }

    // Mounts the tab and waits until it has stopped loading and knows a total above zero, or until
    // 20 seconds have passed. A library with no items would use up the whole wait, so callers
    // serve at least one.
    void open(const MediaLibrary &library)
    {
        LibraryBrowseTab widget;
        widget.library = library;
        widget.isActive = true;
        tab = std::make_unique<LibraryBrowseTabState>(*env, widget);
        tab->mount();
        QElapsedTimer waited;
        waited.start();
        while ((tab->isLoading() || tab->totalCount() == 0) && waited.elapsed() < 20000) {
            settle(env->frames, 1);
            QThread::msleep(2);
        }
        settle(env->frames);
    }

    // Outlives the client and whatever of its work is still running.
    i18n::LocaleSettings clientLocale;
    FakePlexServer server{q("s1")};
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(q(":memory:"));
    // The registry and the database must be declared before the cache, whose initializer uses
    // both.
    ApiCacheRegistry registry;
    std::shared_ptr<PlexApiCache> cache = PlexApiCache::initialize(registry, database);
    std::unique_ptr<FakeLibraryTabEnvironment> env;
    std::shared_ptr<PlexClient> client;
    std::unique_ptr<LibraryBrowseTabState> tab;
};

TEST_F(LibraryBrowsePlexTest, AHundredThousandItemSectionAsksForItsFirstScreenOnly)
{
    server.servePages(q("/library/sections/1/all"), metadataEntries(100000, "movie"));
    open(plexLibrary(q("1"), MediaKind::movie));
    const QList<RecordedRequest> pages = server.requestsTo(q("/library/sections/1/all"));
    // Exactly one page request is allowed: start 0 and size 150, however long the section is.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(parameter(pages.first(), "X-Plex-Container-Start"), q("0"));
    EXPECT_EQ(parameter(pages.first(), "X-Plex-Container-Size"), q("150"));
    EXPECT_EQ(parameter(pages.first(), "includeCollections"), q("1"));
    EXPECT_EQ(tab->totalCount(), 100000);
    // The total comes from the server's count, while just the 150 items of the first page are
    // held.
    EXPECT_EQ(int(tab->itemsByIndex().size()), 150);
}

TEST_F(LibraryBrowsePlexTest, SharedLibraryInAllSortedByTitleDescending)
{
    server.servePages(q("/library/shared/all"), metadataEntries(3, "movie"));
    // The last argument asks for descending order, which has to show up as the ":desc" suffix in
    // the request, encoded as %3Adesc.
    runTask(storage()->saveLibrarySort(q("s1:shared"), q("titleSort"), true));
    // Shared items are served from their own path, not from a numbered section, and the library
    // has no single kind.
    MediaLibrary shared = plexLibrary(q("shared"), MediaKind::unknown);
    shared.isShared = true;
    open(shared);
    const QList<RecordedRequest> pages = server.requestsTo(q("/library/shared/all"));
    ASSERT_FALSE(pages.isEmpty());
    // With no kind to go by, the request names the four types 1, 2, 3 and 4, their commas encoded
    // as %2C.
    EXPECT_EQ(parameter(pages.first(), "type"), q("1%2C2%2C3%2C4"));
    EXPECT_EQ(parameter(pages.first(), "sort"), q("titleSort%3Adesc"));
    EXPECT_EQ(parameter(pages.first(), "includeCollections"), q("1"));
    // The first-character index belongs to sections, so none may be requested here.
    EXPECT_TRUE(server.requestsTo(q("/library/sections/shared/firstCharacter")).isEmpty());
}

TEST_F(LibraryBrowsePlexTest, AStoredFilterValueWithSeparatorsIsOneParameter)
{
    server.servePages(q("/library/sections/1/all"), metadataEntries(3, "movie"));
    // The value contains both characters that structure a query string. Sent as it is,
    // "label=a&b=c" would be read as two parameters, label and b.
    runTask(storage()->saveLibraryFilters({{q("label"), q("a&b=c")}}, q("s1:1")));
    open(plexLibrary(q("1"), MediaKind::movie));
    const QList<RecordedRequest> pages = server.requestsTo(q("/library/sections/1/all"));
    ASSERT_FALSE(pages.isEmpty());
    // The ampersand becomes %26 and the equals sign %3D, so the whole value stays under label.
    EXPECT_EQ(parameter(pages.first(), "label"), q("a%26b%3Dc"));
    // Also looks through all the pairs, so a stray second parameter b is caught even when label
    // itself is right.
    for (const QByteArray &pair : rawQueryPairs(pages.first()))
        EXPECT_FALSE(pair == "b=c" || pair == "b") << pair.toStdString();
}

} // namespace
