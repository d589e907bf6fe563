#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/downloads/screens/context_sync_rules_screen_environment.h"
#include "app/downloads/services/download_provider.h"
#include "app/screens/context_download_dialogs.h"
#include "app/screens/lists/list_page_environments.h"
#include "app/screens/main/downloads_tab_body.h"
#include "app/screens/media_detail/context_media_detail_environment.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/app/widgets/dialogs/download_dialog_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_managed_clients.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

// The screens' download environments in the running application: the
// context's downloads provider (profile "p1", no server registered) behind
// them, their dialogs answered by a script.
class ContextDownloadEnvironmentsTest : public test::PrefsFixture
{
protected:
    void SetUp() override
    {
        runTask(context().openDatabase(false));
        provider().setActiveProfileId(u"p1"_s);
        test::drainEvents();
    }
    void TearDown() override
    {
        test::drainEvents();
        PrefsFixture::TearDown();
    }

    DownloadProvider &provider() { return context().downloadProvider(); }
    DownloadDialogHostFactory scripted()
    {
        return [dialogs = host](QQuickItem *) -> std::shared_ptr<DownloadDialogHost> { return dialogs; };
    }
    // A rule on server "S" for the item `id`; its key.
    QString createRule(const QString &id, const QString &type, MediaKind kind, int count = 0)
    {
        const SyncRuleCreation creation{
                .serverId = u"S"_s,
                .ratingKey = id,
                .targetType = type,
                .episodeCount = count,
                .item = MediaItem::create(MediaBackend::jellyfin, id, kind, {.title = u"Title "_s + id}),
                .downloadFilter = u"all"_s};
        runTask(provider().syncRules().createSyncRule(creation));
        test::drainEvents();
        return u"p1|S:"_s + id;
    }

    std::shared_ptr<test::ScriptedDialogHost> host = std::make_shared<test::ScriptedDialogHost>();
};

// A list page follows the profile's rules: its actions rebuild when a rule
// comes or goes, not on every notification of the downloads state.
TEST_F(ContextDownloadEnvironmentsTest, AListPageSeesItsRuleComeAndGo)
{
    ContextDetailPageEnvironment page(context());
    page.setDialogHostFactory(scripted());
    QSignalSpy changes(&page, &DetailPageEnvironment::syncRulesChanged);
    const QString key = page.syncRuleKeyFor(u"S"_s, u"pl1"_s);
    EXPECT_EQ(key, u"p1|S:pl1"_s);
    EXPECT_FALSE(page.hasSyncRule(key));

    createRule(u"pl1"_s, u"playlist"_s, MediaKind::playlist);
    EXPECT_TRUE(page.hasSyncRule(key));
    EXPECT_EQ(changes.size(), 1);

    // A change that leaves the set of rules as it was (a filter here) rebuilds nothing.
    runTask(provider().syncRules().updateSyncRuleFilter(key, u"unwatched"_s));
    test::drainEvents();
    EXPECT_EQ(changes.size(), 1);

    host->listRemovalAnswers = {false};
    runTask(page.removeSyncRule(key, u"Evening"_s));
    test::drainEvents();
    EXPECT_FALSE(page.hasSyncRule(key));
    EXPECT_EQ(changes.size(), 2);
}

// Removing a list rule asks the list's own dialog; with its downloads, the
// clean-up checks the list on the context's servers, where "S" is unknown,
// so the rule stays and the user is told why.
struct ListRemovalCase
{
    const char *name;
    std::optional<bool> deleteDownloads; // none: cancelled
    bool ruleStays;
    QStringList successes;
    QStringList errors;
};

class ContextListRuleRemovalTest : public ContextDownloadEnvironmentsTest,
                                   public ::testing::WithParamInterface<ListRemovalCase>
{};

TEST_P(ContextListRuleRemovalTest, AsksTheListDialogAndRemovesAsChosen)
{
    const ListRemovalCase &c = GetParam();
    ContextDetailPageEnvironment page(context());
    page.setDialogHostFactory(scripted());
    const QString key = createRule(u"c1"_s, u"collection"_s, MediaKind::collection);

    host->listRemovalAnswers = {c.deleteDownloads};
    runTask(page.removeSyncRule(key, u"Favourites"_s));
    test::drainEvents();

    EXPECT_EQ(host->pickerTitles, QStringList{u"Favourites"_s}) << "the list rule's removal dialog";
    EXPECT_EQ(page.hasSyncRule(key), c.ruleStays);
    EXPECT_EQ(host->successes, c.successes);
    EXPECT_EQ(host->errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, ContextListRuleRemovalTest,
        ::testing::Values(ListRemovalCase{"ruleOnly", false, false, {u"Sync rule removed"_s}, {}},
                          ListRemovalCase{"cancelled", std::nullopt, true, {}, {}},
                          ListRemovalCase{
                                  "withDownloadsOnAnUnknownServer",
                                  true,
                                  true,
                                  {},
                                  {u"Associated downloads could not be identified safely. Reconnect the server and "
                                   u"try again, or remove the rule without deleting downloads."_s}}),
        [](const ::testing::TestParamInfo<ListRemovalCase> &info) { return std::string(info.param.name); });

// The detail page's rule menu: a new count is stored on the provider's rule
// and read back through the page's downloads; 0 offers the removal, which
// keeps the episodes and says so.
TEST_F(ContextDownloadEnvironmentsTest, TheDetailPageEditsAShowRuleAndRemovesItAtZero)
{
    auto env = std::make_shared<ContextMediaDetailEnvironment>(context(), nullptr, nullptr);
    env->setDialogHostFactory(scripted());
    const QString key = createRule(u"show"_s, u"show"_s, MediaKind::show, 2);
    ASSERT_TRUE(env->downloads()->hasSyncRule(key));

    host->textAnswers = {u"4"_s};
    EXPECT_TRUE(runTask(env->editSyncRuleCount(2, u"The Show"_s, key)));
    EXPECT_EQ(host->textHints, QStringList{u"2"_s});
    ASSERT_TRUE(env->downloads()->syncRule(key));
    EXPECT_EQ(env->downloads()->syncRule(key)->episodeCount, 4);

    host->textAnswers = {u"0"_s};
    host->confirmAnswers = {false};
    EXPECT_FALSE(runTask(env->editSyncRuleCount(4, u"The Show"_s, key)));
    EXPECT_TRUE(env->downloads()->hasSyncRule(key)) << "cancelling the removal keeps the rule";

    host->confirmAnswers = {true};
    const std::optional<QString> removed = runTask(env->confirmAndRemoveSyncRule(u"The Show"_s, key));
    EXPECT_EQ(removed, u"Sync rule removed"_s);
    EXPECT_FALSE(env->downloads()->hasSyncRule(key));
    EXPECT_TRUE(host->pickerTitles.contains(u"Stop syncing \"The Show\"? Downloaded episodes will be kept."_s));
}

// The rules screen over the context: a rule's server is first unknown, then
// named by the stored connection once the connections are read, and the
// screen follows new rules.
TEST_F(ContextDownloadEnvironmentsTest, TheRulesScreenNamesTheServerFromTheStoredConnections)
{
    createRule(u"show"_s, u"show"_s, MediaKind::show, 2);
    runTask(context().connectionRegistry().upsert(
            test::jellyfinUser(u"S"_s, u"u"_s, u"t"_s, {u"http://127.0.0.1:1/j"_s})));
    auto env = std::make_shared<ContextSyncRulesScreenEnvironment>(context(), nullptr, host);
    SyncRulesScreen screen(env);
    ASSERT_EQ(screen.rules()->tiles().size(), 1);
    EXPECT_EQ(screen.rules()->tiles().first().title, u"Title show"_s);

    // The connections are read on the database's thread: wait for their answer.
    const QString named = u"Server: Jellyfin S • Not available for current profile"_s;
    test::spinUntil([&] { return screen.rules()->tiles().first().serverContext == named; });
    EXPECT_EQ(screen.rules()->tiles().first().serverContext, named);

    createRule(u"s2"_s, u"season"_s, MediaKind::season, 1);
    EXPECT_EQ(screen.rules()->tiles().size(), 2);
}

// The settings behind "Include Specials": read as stored, written back.
TEST_F(ContextDownloadEnvironmentsTest, TheDialogsReadAndWriteTheIncludeSpecialsSetting)
{
    const std::shared_ptr<SettingsService> stored = settings();
    runTask(stored->write(SettingsCatalogue::downloadIncludeSpecials, false));
    const std::shared_ptr<DownloadDialogHost> dialogs = contextDownloadDialogHost(context(), nullptr);
    EXPECT_EQ(dialogs->includeSpecialsSetting(), false);
    dialogs->setIncludeSpecialsSetting(true);
    test::drainEvents();
    EXPECT_TRUE(SettingsCatalogue::downloadIncludeSpecials.readFrom(*stored));
    EXPECT_FALSE(dialogs->isMounted()) << "no screen to show dialogs over";
}

// The downloads tab offers the sync rules now that their screen opens from it.
TEST_F(ContextDownloadEnvironmentsTest, TheDownloadsTabOffersTheSyncRulesAction)
{
    DownloadsTabBody body(context());
    EXPECT_TRUE(body.downloadsScreen()->showsSyncRulesAction());
}

} // namespace
} // namespace zorvan
