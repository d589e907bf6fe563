/*
 * Checks that the sync rules screen turns stored rules and server facts into tile texts, and that
 * its row swipe opens or closes at the right point. Rules are created through the fixture's
 * download requests, server facts are set on a fake environment, and the results are read back as
 * model roles. A rule shows up once the screen has loaded it, so a test either creates its rules
 * before building the screen or calls the environment's listener afterwards. Edits and removals
 * run as tasks that runTask finishes before the next check.
 */
#include "app/downloads/screens/sync_rules_screen.h"

#include "tests/app/widgets/dialogs/download_dialog_test_support.h"
#include "tests/support/fake_managed_clients.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// The servers, connections and metadata the screen reads, as the test sets them.
class FakeSyncRulesEnvironment final : public SyncRulesScreenEnvironment
{
public:
    FakeSyncRulesEnvironment(RecordingDownloadRequests &downloads, ScriptedDialogHost &dialogs, FakeSyncRuleHost &rules)
        : m_downloads(downloads), m_dialogs(dialogs), m_rules(rules)
    {}

    QHash<QString, QString> registered; // server id to name
    // These sets don't depend on each other, so a server can be in two at once. A test uses this
    // to show which fact wins: "auth" is online and has an auth error, and its tile asks for a
    // sign in.
    QSet<QString> authErrors;
    QSet<QString> hidden;
    QSet<QString> online;
    QList<zorvan::Connection> connections;
    bool keyboard = false;

    DownloadRequests &downloads() override { return m_downloads; }
    DownloadDialogHost &dialogs() override { return m_dialogs; }
    std::optional<MediaItem> resolvedMetadata(const QString &key) const override { return m_rules.metadataFor(key); }
    // An id that isn't registered gives a null string, which is what makes the screen look for a
    // name elsewhere, such as in the stored connections.
    QString registeredServerName(const QString &serverId) const override { return registered.value(serverId); }
    bool hasAuthError(const QString &serverId) const override { return authErrors.contains(serverId); }
    bool isServerVisible(const QString &serverId) const override
    {
        // Hiding takes away from the registered servers, so a server known just from a stored
        // connection is not visible either. That is why "plexid" and "jf" read as not available
        // for the current profile.
        return registered.contains(serverId) && !hidden.contains(serverId);
    }
    bool isServerOnline(const QString &serverId) const override { return online.contains(serverId); }
    QList<zorvan::Connection> storedConnections() const override { return connections; }
    bool isKeyboardMode() const override { return keyboard; }
    // One slot: a later call replaces the earlier listener. Changing the fields above notifies
    // nobody, so a test must call the listener itself when the screen should reload.
    void setChangeListener(std::function<void()> l) override { listener = std::move(l); }

    std::function<void()> listener;

private:
    // Held by reference and not owned. The fixture declares these three before the environment, so
    // they are destroyed after it.
    RecordingDownloadRequests &m_downloads;
    ScriptedDialogHost &m_dialogs;
    FakeSyncRuleHost &m_rules;
};

class SyncRulesScreenTest : public SyncRuleFixture
{
protected:
    // Stores one rule and returns when that is done. The item is made as a show whatever the type
    // says, so a season or playlist rule differs through its target type alone. Without a title
    // the item has none, which the test of the item id fallback needs.
    void createRule(const QString &server, const QString &id, const QString &type, int count,
                    std::optional<QString> title = std::nullopt, const QString &filter = QStringLiteral("unwatched"))
    {
        const SyncRuleCreation creation{
                .serverId = server,
                .ratingKey = id,
                .targetType = type,
                .episodeCount = count,
                .item = MediaItem::create(MediaBackend::plex, id, MediaKind::show, {.title = title}),
                .downloadFilter = filter};
        runTask(downloads.rules.createSyncRule(creation));
    }
    QVariant role(int row, SyncRulesModel::Role r) { return screen->rules()->index(row).data(r); }

    // The order of these members matters: downloads takes rulesHost, and env takes downloads, host
    // and rulesHost. Members are destroyed in reverse, so the screen goes first, while all it may
    // still reach is alive.
    FakeSyncRuleHost rulesHost;
    ScriptedDialogHost host;
    RecordingDownloadRequests downloads{rulesHost, executorServices(), servers};
    std::shared_ptr<FakeSyncRulesEnvironment> env =
            std::make_shared<FakeSyncRulesEnvironment>(downloads, host, rulesHost);
    // Left null by the fixture, because each test picks the moment of the first load; role() must
    // not be called before it is set.
    std::unique_ptr<SyncRulesScreen> screen;
};

} // namespace

TEST_F(SyncRulesScreenTest, TilesShowTheRuleAndItsServer)
{
    screen = std::make_unique<SyncRulesScreen>(env);
    // Attached while the model is still empty, so the row insertion below is checked too; Fatal
    // mode aborts the run on a broken model contract.
    QAbstractItemModelTester tester(screen->rules(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(screen->isEmpty());
    EXPECT_EQ(screen->emptyText(), QStringLiteral("No sync rules"));
    EXPECT_EQ(screen->title(), QStringLiteral("Sync rules"));

    // Registered but not added to the online set, hence "Offline" in the tile below.
    env->registered.insert(QStringLiteral("s1"), QStringLiteral("Home"));
    createRule(QStringLiteral("s1"), QStringLiteral("show"), QStringLiteral("show"), 2, QStringLiteral("The Show"));
    // Created after the rule is stored, so the single signal counted below comes from the reload,
    // when the list stops being empty.
    QSignalSpy empty(screen.get(), &SyncRulesScreen::emptyChanged);
    // Calling an empty std::function throws, so the test stops here if the screen never registered
    // its listener.
    ASSERT_TRUE(env->listener);
    env->listener(); // the downloads state changed
    EXPECT_EQ(empty.count(), 1);
    ASSERT_EQ(screen->rules()->rowCount(), 1);
    EXPECT_EQ(role(0, SyncRulesModel::TitleRole), QStringLiteral("The Show"));
    EXPECT_EQ(role(0, SyncRulesModel::SubtitleRole), QStringLiteral("Keep 2 unwatched"));
    EXPECT_EQ(role(0, SyncRulesModel::ServerContextRole), QStringLiteral("Server: Home • Offline"));
    EXPECT_EQ(role(0, SyncRulesModel::IconRole), 0xE333);

    // The switch turns the rule off in place.
    QSignalSpy changed(screen->rules(), &QAbstractItemModel::dataChanged);
    runTask(screen->setRuleEnabledNow(QStringLiteral("p1|s1:show"), false));
    // One dataChanged means the existing row was updated. The two checks after it cover the model
    // and the stored rule, since either could change without the other.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(role(0, SyncRulesModel::EnabledRole), false);
    EXPECT_FALSE(runTask(database->getSyncRule(QStringLiteral("p1|s1:show")))->enabled);
}

// The name is taken from the registered servers, then from the stored connections, and at last the
// bare id is shown, as for "s9".
TEST_F(SyncRulesScreenTest, ServerLabelAndStatusComeFromTheFirstSourceThatKnowsTheServer)
{
    PlexServer plexServer;
    plexServer.name = QStringLiteral("Plex Attic");
    plexServer.clientIdentifier = QStringLiteral("plexid");
    PlexAccountConnection plex;
    // The connection id differs from the server's client identifier on purpose: the rule for
    // "plexid" has to be matched against the servers inside the account, not against "acc".
    plex.id = QStringLiteral("acc");
    plex.servers = {plexServer};
    env->connections = {zorvan::Connection(plex),
                        zorvan::Connection(jellyfinUser(QStringLiteral("jf"), QStringLiteral("u"), QStringLiteral("t"),
                                                        {QStringLiteral("http://x")}))};
    env->registered = {{QStringLiteral("on"), QStringLiteral("Living room")},
                       {QStringLiteral("auth"), QStringLiteral("Office")},
                       {QStringLiteral("hidden"), QStringLiteral("Cellar")}};
    env->online = {QStringLiteral("on"), QStringLiteral("auth")};
    env->authErrors = {QStringLiteral("auth")};
    env->hidden = {QStringLiteral("hidden")};
    struct Case
    {
        QString server;
        QString context;
    };
    // Rules are created in this order and row n is compared with case n, so the test also relies
    // on the screen keeping creation order.
    const QList<Case> cases{
            {QStringLiteral("on"), QStringLiteral("Server: Living room • Available")},
            {QStringLiteral("auth"), QStringLiteral("Server: Office • Sign in required")},
            {QStringLiteral("hidden"), QStringLiteral("Server: Cellar • Not available for current profile")},
            {QStringLiteral("plexid"), QStringLiteral("Server: Plex Attic • Not available for current profile")},
            {QStringLiteral("jf"), QStringLiteral("Server: Jellyfin jf • Not available for current profile")},
            {QStringLiteral("s9"), QStringLiteral("Server: s9 • Unknown server")},
    };
    // The item id is the same for each case; the server id is what keeps the six rules apart.
    for (const Case &c : cases)
        createRule(c.server, QStringLiteral("item"), QStringLiteral("season"), 3);
    // A list rule without metadata is titled by its item id.
    createRule(QStringLiteral("on"), QStringLiteral("pl"), QStringLiteral("playlist"), 0, std::nullopt,
               QStringLiteral("all"));
    // Built after all rules and server facts are in place, so the first load sees them and no
    // listener call is needed.
    screen = std::make_unique<SyncRulesScreen>(env);
    ASSERT_EQ(screen->rules()->rowCount(), cases.size() + 1);
    for (int row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(cases.at(row).server.toStdString());
        EXPECT_EQ(role(row, SyncRulesModel::ServerContextRole), cases.at(row).context);
    }
    // Six cases fill rows 0 to 5, which leaves the list rule in row 6.
    const int last = int(cases.size());
    EXPECT_EQ(role(last, SyncRulesModel::TitleRole), QStringLiteral("pl"));
    EXPECT_EQ(role(last, SyncRulesModel::SubtitleRole), QStringLiteral("Syncing all items"));
    EXPECT_EQ(role(last, SyncRulesModel::IconRole), 0xE05F);
}

TEST_F(SyncRulesScreenTest, TapEditsByKindAndTheSwipeRemoves)
{
    createRule(QStringLiteral("s1"), QStringLiteral("show"), QStringLiteral("show"), 2, QStringLiteral("The Show"));
    createRule(QStringLiteral("s1"), QStringLiteral("pl"), QStringLiteral("playlist"), 0, QStringLiteral("Mix"));
    screen = std::make_unique<SyncRulesScreen>(env);
    QAbstractItemModelTester tester(screen->rules(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Dialog answers are set before the tap, because the task asks for them while it runs. A show
    // rule asks for a count as text, while the playlist rule below uses a picker.
    host.textAnswers = {QStringLiteral("4")};
    runTask(screen->activateNow(QStringLiteral("p1|s1:show")));
    // The test doesn't call the listener after the edit, so the new count, 4 in place of 2, has to
    // reach the row through the action itself.
    EXPECT_EQ(role(0, SyncRulesModel::SubtitleRole), QStringLiteral("Keep 4 unwatched"));
    EXPECT_TRUE(host.successes.isEmpty()); // an edit on this screen says nothing

    host.pickerAnswers = {QStringLiteral("All episodes")};
    runTask(screen->activateNow(QStringLiteral("p1|s1:pl")));
    EXPECT_EQ(role(1, SyncRulesModel::SubtitleRole), QStringLiteral("Syncing all items"));

    host.confirmAnswers = {true};
    runTask(screen->removeNow(QStringLiteral("p1|s1:show")));
    ASSERT_EQ(screen->rules()->rowCount(), 1);
    // Comparing the whole list proves two things: the removal reported once, and the two edits
    // before it added no message.
    EXPECT_EQ(host.successes, QStringList{QStringLiteral("Sync rule removed")});
}

TEST(SyncRuleSwipeFrameTest, DragsOpenOrCloseByDistanceAndSpeed)
{
    // The row snaps to 0 or 88 when the drag ends. Distance decides first: 50 px opens even at a
    // slow speed, and 60 px stays open against a fling of 700 to the right. Below the 44 px mark
    // speed can still open it, as 10 px at -800 does, while 40 px at -100 closes. Steps add up, so
    // -60 then 40 leaves 20 px and closes.
    struct Case
    {
        const char *name;
        QList<qreal> moves; // horizontal steps, negative to the left
        qreal velocity;
        qreal revealed;
    };
    const QList<Case> cases{
            {"a slow 40 px drag closes", {-20, -20}, -100, 0},
            {"a short fast fling opens", {-10}, -800, 88},
            {"a slow 50 px drag opens", {-25, -25}, -50, 88},
            {"past 44 px a fling back right stays open", {-60}, 700, 88},
            {"a drag past the button stops at it", {-200}, 0, 88},
            {"a drag back to the right closes", {-60, 40}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncRuleSwipeFrame frame;
        // Tracks the widest point during the drag. The snapped end value would hide an overshoot,
        // for instance if the -200 step were not held at 88.
        qreal widest = 0;
        for (const qreal dx : c.moves) {
            frame.dragUpdate(dx);
            widest = std::max(widest, frame.revealedWidth());
        }
        EXPECT_LE(widest, 88);
        frame.dragEnd(c.velocity);
        EXPECT_EQ(frame.revealedWidth(), c.revealed);
    }
}
