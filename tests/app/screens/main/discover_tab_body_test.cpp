#include "app/screens/main/discover_tab_body.h"

#include "app/composition/context/app_context.h"
#include "app/composition/root/home_providers.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/utils/clock.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/fake_managed_clients.h"
#include "tests/support/temp_data_root.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

// The paths of the home tab's loads on a Jellyfin server, with the library a
// request names, if any.
QStringList discoverTabBodyHomeLoads(const test::FakeJellyfinServer &server)
{
    QStringList out;
    for (const test::RecordedRequest &request : server.requests()) {
        if (request.method != "GET")
            continue;
        const QString path = request.path;
        if (path == u"/UserItems/Resume" || path == u"/Shows/NextUp" || path == u"/UserViews"
            || path.endsWith(u"/Items/Latest")) {
            const QString parent = request.query.queryItemValue(u"ParentId"_s);
            out << (parent.isEmpty() ? path : path + u"?"_s + parent);
        }
    }
    out.sort();
    return out;
}

// One sign-in as the main screen lives it: the server's arrival starts the
// home's load, the home tab mounts and is shown before that pass asks, the
// server is announced again while it asks, and the tabs are primed once the
// pass is done.
// Each home load goes out once; a manual refresh afterwards still reloads.
TEST(DiscoverTabBodySignIn, OneSignInAsksEachHomeLoadOnce)
{
    const auto forgetSecrets = qScopeGuard([] { LogRedactionManager::clearTrackedValues(); });
    ManualClock clock;
    ScopedClock scoped{clock};
    test::TempDataRoot root;
    AppContext context(root.paths());
    test::runTask(context.openDatabase(false));
    test::runTask(context.preferences().settings());
    test::FakeJellyfinServer server;
    server.onJson("GET", u"/LiveTv/Channels"_s, R"({"Items": [], "TotalRecordCount": 0})");
    server.onJson("GET", u"/UserViews"_s, R"({"Items": [
        {"Id": "lib-m", "Name": "Movies", "CollectionType": "movies"},
        {"Id": "lib-s", "Name": "Shows", "CollectionType": "tvshows"}]})");
    server.onJson("GET", u"/Items/Latest"_s, R"([{"Id": "m2", "Type": "Movie", "Name": "Late"}])");
    server.onJson("GET", u"/UserItems/Resume"_s, R"({"Items": [{"Id": "m1", "Type": "Movie", "Name": "Tone",
        "RunTimeTicks": 60000000000, "UserData": {"PlaybackPositionTicks": 200000000}}], "TotalRecordCount": 1})");
    server.onJson("GET", u"/Shows/NextUp"_s, R"({"Items": [], "TotalRecordCount": 0})");
    MultiServerManager &manager = context.serverManager();
    const QString serverId = server.options().serverId;
    ASSERT_TRUE(test::runTask(manager.addJellyfinConnection(
            test::jellyfinUser(serverId, server.options().userId, server.options().accessToken, {server.baseUrl()}))));
    const std::unique_ptr<DisposableChangeNotifier> made =
            makeSessionDiscoverProvider(context, nullptr, nullptr, u"profile-1"_s);
    auto *discover = qobject_cast<DiscoverProvider *>(made.get());
    ASSERT_NE(discover, nullptr);

    discover->syncToOnlineServers({serverId});
    DiscoverTabBody body(context, discover, nullptr);
    body.refresh();
    ASSERT_TRUE(test::spinUntil([&] { return !server.requestsTo("GET", u"/UserItems/Resume"_s).isEmpty(); }));
    discover->syncToOnlineServers({serverId});
    ASSERT_TRUE(test::spinUntil([&] { return !discover->isLoadInFlight(); }));
    body.primeRefresh();
    test::drainEvents(20);

    EXPECT_EQ(discoverTabBodyHomeLoads(server),
              (QStringList{u"/Items/Latest?lib-m"_s, u"/Items/Latest?lib-s"_s, u"/Shows/NextUp"_s,
                           u"/UserItems/Resume"_s, u"/UserViews"_s}));
    ASSERT_EQ(discover->onDeck()->size(), 1);
    EXPECT_EQ(discover->hubsLoadState(), DiscoverLoadState::loaded);
    EXPECT_TRUE(discover->hasCurrentContent());

    // The user's own refresh asks again.
    EXPECT_EQ(test::runTask(discover->refreshNow()), DiscoverRefreshOutcome::refreshed);
    EXPECT_EQ(server.requestsTo("GET", u"/UserItems/Resume"_s).size(), 2);
    EXPECT_EQ(server.requestsTo("GET", u"/Shows/NextUp"_s).size(), 2);
    test::runTask(manager.shutdown());
    test::drainEvents(20);
}

} // namespace
} // namespace zorvan
