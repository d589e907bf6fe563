/*
 * Runs the sync rule dialogs for removal, count edits and filter edits against rules created
 * through downloads.rules. A scripted host answers each prompt from a list filled just before the
 * call, and keeps the titles, hints, successes and errors it was given. The tests therefore check
 * two things after a dialog: what the user was told, and what became of the stored rule. A rule
 * has to be created before its dialog is opened, and it is then addressed by a key such as
 * "p1|s1:show".
 */
#include "app/widgets/dialogs/sync_rule_dialogs.h"

#include "download_dialog_test_support.h"

using namespace zorvan;
using namespace zorvan::test;

namespace {

class SyncRuleDialogsTest : public SyncRuleFixture
{
protected:
    // The one id serves as rating key, item id and title. With server s1 the rule ends up under
    // "p1|s1:" plus that id, which is the key hasRule looks for.
    void createRule(const QString &id, const QString &type, int count = 2,
                    const QString &filter = QStringLiteral("all"))
    {
        const SyncRuleCreation creation{
                .serverId = QStringLiteral("s1"),
                .ratingKey = id,
                .targetType = type,
                .episodeCount = count,
                .item = MediaItem::create(MediaBackend::plex, id, MediaKind::playlist, {.title = id}),
                .downloadFilter = filter};
        runTask(downloads.rules.createSyncRule(creation));
    }
    bool hasRule(const QString &id) const { return downloads.rules.hasSyncRule(QStringLiteral("p1|s1:") + id); }

    // Declared before downloads, which is constructed with a reference to it; members are
    // destroyed in reverse order, so downloads also goes first.
    FakeSyncRuleHost rulesHost;
    ScriptedDialogHost host;
    RecordingDownloadRequests downloads{rulesHost, executorServices(), servers};
};

} // namespace

TEST_F(SyncRuleDialogsTest, RemovalAsksByKindAndReportsTheOutcome)
{
    // The playlist starts without children; m1 joins it only below, when a run of the rule needs
    // something to queue.
    client->children.insert(QStringLiteral("pl"), {});
    createRule(QStringLiteral("show"), QStringLiteral("show"));
    createRule(QStringLiteral("pl"), QStringLiteral("playlist"));

    // A show rule asks to stop syncing; its episodes stay.
    host.confirmAnswers = {false};
    runTask(removeSyncRuleAndSnack(host, QStringLiteral("The Show"), downloads, QStringLiteral("p1|s1:show")));
    EXPECT_TRUE(hasRule(QStringLiteral("show")));
    EXPECT_EQ(host.pickerTitles.last(), QStringLiteral("Stop syncing \"The Show\"? Downloaded episodes will be kept."));
    host.confirmAnswers = {true};
    runTask(removeSyncRuleAndSnack(host, QStringLiteral("The Show"), downloads, QStringLiteral("p1|s1:show")));
    EXPECT_FALSE(hasRule(QStringLiteral("show")));
    // The list holds exactly one entry, so the declined first attempt reported no success.
    EXPECT_EQ(host.successes, QStringList{QStringLiteral("Sync rule removed")});

    // While the rules run, the clean-up of a playlist rule is refused and the rule stays.
    std::optional<std::optional<SyncRuleRemovalResult>> during;
    client->children.insert(QStringLiteral("pl"),
                            {MediaItem::create(MediaBackend::plex, QStringLiteral("m1"), MediaKind::movie)});
    // This hook starts the removal from inside the run of the very rule it wants to remove. The
    // switch in the removal dialog is answered with true, so deleting the downloads is asked for
    // as well.
    rulesHost.duringQueue = [&]() -> QCoro::Task<void> {
        host.listRemovalAnswers = {true};
        during = co_await confirmAndRemoveSyncRule(host, QStringLiteral("pl"), downloads, QStringLiteral("p1|s1:pl"));
    };
    runTask(downloads.rules.executeSyncRuleFor(QStringLiteral("p1|s1:pl"),
                                               static_cast<const SyncRuleServers &>(servers)));
    // The outer optional tells whether the hook ran at all, the inner one is the dialog's result.
    // Without this check an unused hook would look the same as a refused removal.
    ASSERT_TRUE(during);
    EXPECT_FALSE(*during);
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("Sync rules are currently updating. Try again in a moment.")});
    EXPECT_TRUE(hasRule(QStringLiteral("pl")));

    // Afterwards, with the switch on, the rule goes with its downloads.
    host.listRemovalAnswers = {true};
    runTask(removeSyncRuleAndSnack(host, QStringLiteral("pl"), downloads, QStringLiteral("p1|s1:pl")));
    EXPECT_FALSE(hasRule(QStringLiteral("pl")));
    // One entry for the child m1 on server s1: the refused attempt during the run deleted nothing,
    // and this one deleted it once.
    EXPECT_EQ(rulesHost.deleted, QStringList{QStringLiteral("s1:m1")});
    EXPECT_EQ(host.successes.last(), QStringLiteral("Sync rule and associated downloads removed"));
}

TEST_F(SyncRuleDialogsTest, CountEditsStoreOrOfferRemoval)
{
    createRule(QStringLiteral("show"), QStringLiteral("show"), 2);
    const QString key = QStringLiteral("p1|s1:show");

    host.textAnswers = {QStringLiteral("5")};
    runTask(manageSyncRule(host, downloads, key, QStringLiteral("The Show")));
    EXPECT_EQ(downloads.rules.syncRule(key)->episodeCount, 5);
    EXPECT_EQ(host.successes, QStringList{QStringLiteral("Sync rule updated")});
    EXPECT_EQ(host.textTitles.last(), QStringLiteral("Episode count"));
    // The hint shows the count from before the edit, 2, and not the 5 that was typed.
    EXPECT_EQ(host.textHints.last(), QStringLiteral("2"));

    // 0 offers the removal; cancelling it keeps the rule as it was.
    host.textAnswers = {QStringLiteral("0")};
    host.confirmAnswers = {false};
    // The call returns false because the offered removal was declined. The count stays at 5 rather
    // than becoming 0, and no second success is reported.
    EXPECT_FALSE(runTask(editSyncRuleCount(host, 5, QStringLiteral("The Show"), downloads, key)));
    EXPECT_EQ(downloads.rules.syncRule(key)->episodeCount, 5);
    EXPECT_EQ(host.successes.size(), 1);
}

TEST_F(SyncRuleDialogsTest, ValidatesEpisodeCounts)
{
    const i18n::Translations &texts = host.texts();
    const QString invalid = QStringLiteral("Enter a valid episode count.");
    struct Case
    {
        const char *text;
        bool allowZero;
        bool valid;
    };
    // allowZero changes the verdict on "0" alone: refused without it, accepted with it. "-1" and
    // "abc" are refused although it is set, and "100000" shows that a large count passes.
    for (const Case &c :
         {Case{"", false, false}, Case{"abc", true, false}, Case{"-1", true, false}, Case{"0", false, false},
          Case{"0", true, true}, Case{"12", false, true}, Case{"100000", false, true}}) {
        SCOPED_TRACE(c.text);
        const std::optional<QString> error = validateEpisodeCountInput(texts, QString::fromLatin1(c.text), c.allowZero);
        EXPECT_EQ(error, c.valid ? std::nullopt : std::optional<QString>(invalid));
    }
}

TEST_F(SyncRuleDialogsTest, FilterEditsChangeOnlyADifferentFilter)
{
    // For a playlist rule manageSyncRule opens the filter picker, whereas the show rule in the
    // count test got the text prompt from the same call.
    createRule(QStringLiteral("pl"), QStringLiteral("playlist"), 0, QStringLiteral("all"));
    const QString key = QStringLiteral("p1|s1:pl");
    host.pickerAnswers = {QStringLiteral("All episodes")};
    runTask(manageSyncRule(host, downloads, key));
    // Picking the filter the rule already has reports nothing. That is why the list at the end of
    // the test holds a single success after two dialogs.
    EXPECT_TRUE(host.successes.isEmpty());
    EXPECT_EQ(host.pickerTitles.last(), QStringLiteral("Sync filter"));

    host.pickerAnswers = {QStringLiteral("Unwatched only")};
    runTask(manageSyncRule(host, downloads, key));
    // The picker is answered with the visible label "Unwatched only", while the rule stores the
    // value "unwatched".
    EXPECT_EQ(downloads.rules.syncRule(key)->downloadFilter, QStringLiteral("unwatched"));
    EXPECT_EQ(host.successes, QStringList{QStringLiteral("Sync rule updated")});
}
