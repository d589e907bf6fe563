/*
 * Runs the download option flows from the first picker to the final message, with scripted answers
 * in place of a user. The checks look at three results: the requests that reached the queue, the
 * sync rules left behind, and the text reported. A cancelled flow answers nullopt, which is kept
 * apart from a flow that queued something. Host and recorder live for a whole test, so looped
 * cases either clear what they compare or check the sum of all cases after the loop.
 */
#include "app/widgets/dialogs/download_options_dialogs.h"

#include "download_dialog_test_support.h"

using namespace zorvan;
using namespace zorvan::test;

namespace {

class DownloadOptionsDialogsTest : public SyncRuleFixture
{
protected:
    // With the default empty onDelete the picker offers no delete entry.
    std::optional<DownloadResult> download(const MediaItem &item, std::function<QCoro::Task<void>()> onDelete = {})
    {
        return runTask(showDownloadOptionsAndQueue(host, client, downloads, item, std::move(onDelete)));
    }
    // The list content is one fixed movie, so a successful call records one item, whatever count
    // queueAnswer reports.
    std::optional<DownloadResult> downloadList(const MediaItem &list, const QString &type)
    {
        return runTask(
                showListDownloadOptionsAndQueue(host, client, downloads, {movie(QStringLiteral("m1"))}, list, type));
    }
    // Static, which lets the captureless loader lambda of the fetched list test call it.
    static MediaItem movie(const QString &id)
    {
        return MediaItem::create(MediaBackend::plex, id, MediaKind::movie, {.serverId = QStringLiteral("s1")});
    }
    static MediaItem season()
    {
        return MediaItem::create(MediaBackend::plex, QStringLiteral("season1"), MediaKind::season,
                                 {.index = 1, .serverId = QStringLiteral("s1")});
    }
    // Turns a cancelled flow into a visible marker, so an unexpected cancel fails as a plain text
    // mismatch instead of reading an empty optional.
    QString message(const std::optional<DownloadResult> &result) const
    {
        return result ? result->toSnackBarMessage(host.texts()) : QStringLiteral("<cancelled>");
    }

    // The order of these members matters: downloads is initialised with rulesHost, so rulesHost
    // has to be declared first. They are destroyed in reverse.
    FakeSyncRuleHost rulesHost;
    ScriptedDialogHost host;
    RecordingDownloadRequests downloads{rulesHost, executorServices(), servers};
};

} // namespace

TEST_F(DownloadOptionsDialogsTest, NextTenKeptSyncedCreatesThenUpdatesTheRule)
{
    // The first answer goes to the episode picker, the second to the sync choice that follows it.
    host.pickerAnswers = {QStringLiteral("Next 10 unwatched"), QStringLiteral("Keep synced")};
    // Turns specials off while the first picker is open. The value has to arrive in three places
    // checked below: the rule, the queue options and the stored setting.
    host.flipToggleTo = false;
    downloads.queueAnswer = 7;
    const std::optional<DownloadResult> first = download(syncShow());
    // The message carries the 7 that the queue answered, while the rule and the request keep the
    // chosen cap of 10.
    EXPECT_EQ(message(first), QStringLiteral("Sync rule created — keeping 7 unwatched episodes"));
    EXPECT_EQ(host.pickerOptions.first(),
              (QStringList{QStringLiteral("All episodes"), QStringLiteral("Unwatched only"),
                           QStringLiteral("Next 5 unwatched"), QStringLiteral("Next 10 unwatched"),
                           QStringLiteral("Custom amount...")}));
    // The first five icons belong to the episode picker; the sync choice has added two more behind
    // them.
    EXPECT_EQ(host.pickerIcons.mid(0, 5), (QList<int>{0xF090, 0xE8F5, 0xE3D5, 0xE3DA, 0xE429}));
    EXPECT_EQ(host.toggles, QStringList{QStringLiteral("Include Specials")});
    EXPECT_EQ(host.pickerOptions.at(1), (QStringList{QStringLiteral("Download once"), QStringLiteral("Keep synced")}));

    const std::optional<db::SyncRuleItem> rule = downloads.rules.syncRule(QStringLiteral("p1|s1:show"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->episodeCount, 10);
    EXPECT_EQ(rule->targetType, QStringLiteral("show"));
    EXPECT_FALSE(rule->includeSpecials);
    ASSERT_EQ(downloads.queued.size(), 1);
    EXPECT_TRUE(downloads.queued.first().options.unwatchedOnly);
    EXPECT_EQ(downloads.queued.first().options.maxCount, 10);
    EXPECT_FALSE(downloads.queued.first().options.includeSpecials);
    EXPECT_EQ(host.written, QStringList{QStringLiteral("false")});

    // The first run used up both answers, so they are scripted again. The same choice for the same
    // show now meets an existing rule: the message changes and the number of rules stays at one.
    host.pickerAnswers = {QStringLiteral("Next 10 unwatched"), QStringLiteral("Keep synced")};
    EXPECT_EQ(message(download(syncShow())), QStringLiteral("Sync rule updated"));
    EXPECT_EQ(downloads.rules.syncRules().size(), 1);
}

TEST_F(DownloadOptionsDialogsTest, EpisodeChoicesMapToFilterAndCap)
{
    struct Case
    {
        QStringList answers;
        bool isShow;
        bool unwatched;
        // No value means no cap on the number of episodes.
        std::optional<int> cap;
        bool asksSync;
    };
    // For a show, "All episodes" goes straight to the queue, while the unwatched choices ask
    // whether to keep synced first. A season is not asked in either of its cases.
    const QList<Case> cases{
            {{QStringLiteral("All episodes")}, true, false, std::nullopt, false},
            {{QStringLiteral("Unwatched only"), QStringLiteral("Download once")}, true, true, std::nullopt, true},
            {{QStringLiteral("Next 5 unwatched"), QStringLiteral("Download once")}, true, true, 5, true},
            {{QStringLiteral("Next 10 unwatched")}, false, true, 10, false},
            {{QStringLiteral("Custom amount...")}, false, true, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers.join(u',').toStdString());
        // Replaces the whole script, so an answer left over from one case cannot be taken by the
        // next.
        host.pickerAnswers = QList<QString>();
        for (const QString &answer : c.answers)
            host.pickerAnswers.append(answer);
        // The custom amount case turns this text into its cap of 3.
        host.textAnswers = {QStringLiteral("3")};
        host.pickerOptions.clear();
        host.toggles.clear();
        downloads.queued.clear();
        // Passing means the flow was not cancelled.
        ASSERT_TRUE(download(c.isShow ? syncShow() : season()));
        ASSERT_EQ(downloads.queued.size(), 1);
        EXPECT_EQ(downloads.queued.first().options.unwatchedOnly, c.unwatched);
        EXPECT_EQ(downloads.queued.first().options.maxCount, c.cap);
        // The season has neither the specials switch nor the sync choice,
        // and passes the stored specials value on.
        EXPECT_EQ(host.pickerOptions.size(), c.asksSync ? 2 : 1);
        EXPECT_EQ(host.toggles.size(), c.isShow ? 1 : 0);
        EXPECT_TRUE(downloads.queued.first().options.includeSpecials);
    }
    // None of the cases answers "Keep synced", so no rule may exist after the loop.
    EXPECT_TRUE(downloads.rules.syncRules().isEmpty());
}

TEST_F(DownloadOptionsDialogsTest, EveryCancelQueuesAndCreatesNothing)
{
    struct Case
    {
        const char *name;
        QStringList answers;
        // The scripted text input; no value plays a cancelled one.
        std::optional<QString> count;
        bool versionChosen;
    };
    // Each case stops one flow at a different step. In "count refused" the validator rejects "0",
    // the host hands back nullopt, and the flow ends there. In "version dismissed" both pickers
    // are answered, "Keep synced" included, so it shows that no rule is stored before a version is
    // chosen.
    const QList<Case> cases{
            {"picker dismissed", {}, std::nullopt, true},
            {"sync choice dismissed", {QStringLiteral("Next 5 unwatched")}, std::nullopt, true},
            {"count refused", {QStringLiteral("Custom amount...")}, QStringLiteral("0"), true},
            {"version dismissed",
             {QStringLiteral("Next 5 unwatched"), QStringLiteral("Keep synced")},
             std::nullopt,
             false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.pickerAnswers = QList<QString>();
        for (const QString &answer : c.answers)
            host.pickerAnswers.append(answer);
        host.textAnswers = {c.count};
        // The version persists on the host between cases, so it is set in both branches.
        if (c.versionChosen)
            host.version = DownloadVersionConfig{};
        else
            host.version.reset();
        EXPECT_FALSE(download(syncShow()));
    }
    // Nothing is cleared inside the loop, so a request, rule or setting written by any one case
    // fails here.
    EXPECT_TRUE(downloads.queued.isEmpty());
    EXPECT_TRUE(downloads.rules.syncRules().isEmpty());
    EXPECT_TRUE(host.written.isEmpty());
    // The custom count is asked for with its own title and refuses 0.
    EXPECT_EQ(host.textTitles.first(), QStringLiteral("How many episodes?"));
}

TEST_F(DownloadOptionsDialogsTest, OtherKindsQueueAfterTheVersionChoiceAlone)
{
    struct Case
    {
        MediaKind kind;
        int queued;
        const char *message;
    };
    // For a movie or an episode the text has no number, even when the queue answers 0. For an
    // album or an artist the answered count is put into the text, as with 12 tracks.
    const QList<Case> cases{{MediaKind::movie, 1, "Download queued"},
                            {MediaKind::episode, 0, "Download queued"},
                            {MediaKind::album, 12, "12 tracks queued for download"},
                            {MediaKind::artist, 30, "30 tracks queued for download"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        downloads.queueAnswer = c.queued;
        const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("x"), c.kind);
        EXPECT_EQ(message(download(item)), QString::fromUtf8(c.message));
    }
    // Confirm dialogs log into pickerTitles as well, so an empty list rules out those along with
    // the pickers.
    EXPECT_TRUE(host.pickerTitles.isEmpty());
}

TEST_F(DownloadOptionsDialogsTest, DeleteIsOfferedOnlyWithADeleteAction)
{
    int deletes = 0;
    host.pickerAnswers = {QStringLiteral("Delete download")};
    // Choosing delete runs the action and ends the flow without a download result, hence the
    // expected nullopt although something was done.
    EXPECT_FALSE(download(syncShow(), [&]() -> QCoro::Task<void> {
        ++deletes;
        co_return;
    }));
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(host.pickerOptions.first().last(), QStringLiteral("Delete download"));
    EXPECT_EQ(host.pickerIcons.last(), 0xE92E);
    // The same answer without a delete action: the label is not among the options, so the host
    // dismisses the picker and the flow is cancelled.
    host.pickerAnswers = {QStringLiteral("Delete download")};
    EXPECT_FALSE(download(syncShow()));
    EXPECT_FALSE(host.pickerOptions.last().contains(QStringLiteral("Delete download")));
    EXPECT_TRUE(downloads.queued.isEmpty());
}

TEST_F(DownloadOptionsDialogsTest, ListDownloadsCreateOrUpdateTheirRule)
{
    const MediaItem playlist =
            MediaItem::create(MediaBackend::plex, QStringLiteral("pl"), MediaKind::playlist,
                              {.title = QStringLiteral("Road trip"), .serverId = QStringLiteral("s1")});
    host.pickerAnswers = {QStringLiteral("Unwatched only"), QStringLiteral("Download once")};
    // Stays in force for the later calls in this test. The message below counts 4 episodes
    // although the list passed in holds one movie.
    downloads.queueAnswer = 4;
    const std::optional<DownloadResult> once = downloadList(playlist, QStringLiteral("playlist"));
    EXPECT_EQ(message(once), QStringLiteral("4 episodes queued for download"));
    ASSERT_EQ(downloads.queued.size(), 1);
    // A list request carries its choice as a filter, not as the options used for a single item.
    EXPECT_EQ(downloads.queued.first().filter, DownloadFilter::unwatched);
    EXPECT_FALSE(downloads.queued.first().ruleKey);
    EXPECT_TRUE(downloads.rules.syncRules().isEmpty());

    // Unlike a show, a list asks the sync question after "All episodes" too.
    host.pickerAnswers = {QStringLiteral("All episodes"), QStringLiteral("Keep synced")};
    EXPECT_EQ(message(downloadList(playlist, QStringLiteral("playlist"))), QStringLiteral("Sync rule created"));
    // The part after the bar is built from the playlist's server id and item id, s1 and pl.
    EXPECT_EQ(downloads.queued.last().ruleKey, QStringLiteral("p1|s1:pl"));
    EXPECT_EQ(downloads.rules.syncRule(QStringLiteral("p1|s1:pl"))->downloadFilter, QStringLiteral("all"));

    // A second "Keep synced" with another filter changes the rule under the same key, from "all"
    // to "unwatched".
    host.pickerAnswers = {QStringLiteral("Unwatched only"), QStringLiteral("Keep synced")};
    EXPECT_EQ(message(downloadList(playlist, QStringLiteral("playlist"))), QStringLiteral("Sync rule updated"));
    EXPECT_EQ(downloads.rules.syncRule(QStringLiteral("p1|s1:pl"))->downloadFilter, QStringLiteral("unwatched"));
}

TEST_F(DownloadOptionsDialogsTest, FetchedListDownloadsReportTheirOutcome)
{
    const MediaItem collection = MediaItem::create(MediaBackend::plex, QStringLiteral("c1"), MediaKind::collection,
                                                   {.serverId = QStringLiteral("s1")});
    auto loader = []() -> QCoro::Task<QList<MediaItem>> { co_return QList<MediaItem>{movie(QStringLiteral("m1"))}; };
    struct Case
    {
        // Null lets the queue request succeed.
        std::exception_ptr failure;
        QStringList successes;
        QStringList errors;
    };
    // With the default queue answer of 1 the success text has no count. The cellular exception
    // gets a text of its own, and its "blocked" message is not shown; the other error is shown
    // with its message after "Error: ".
    const QList<Case> cases{
            {nullptr, {QStringLiteral("Download queued")}, {}},
            {std::make_exception_ptr(CellularDownloadBlockedException(QStringLiteral("blocked"))),
             {},
             {QStringLiteral("Downloads are blocked on cellular. Use Wi-Fi or change the setting.")}},
            {std::make_exception_ptr(StateError(QStringLiteral("boom"))), {}, {QStringLiteral("Error: boom")}},
    };
    // Both logs are compared as whole lists, so they have to start empty in each case.
    for (const Case &c : cases) {
        host.successes.clear();
        host.errors.clear();
        downloads.queueFailure = c.failure;
        host.pickerAnswers = {QStringLiteral("All episodes"), QStringLiteral("Download once")};
        // A queue failure does not leave this call as an exception; it ends as an error snack bar.
        runTask(fetchAndQueueListDownload(host, client, downloads, loader, collection, QStringLiteral("collection")));
        EXPECT_EQ(host.successes, c.successes);
        EXPECT_EQ(host.errors, c.errors);
    }
    // A screen gone by the end shows nothing.
    downloads.queueFailure = nullptr;
    host.successes.clear();
    // A coroutine lambda reaches its captures through the lambda object, so this one has to stay
    // alive until the task has finished.
    auto leaving = [this]() -> QCoro::Task<QList<MediaItem>> {
        // Plays a user who leaves while the items are still loading.
        host.mounted = false;
        co_return QList<MediaItem>{};
    };
    runTask(fetchAndQueueListDownload(host, client, downloads, leaving, collection, QStringLiteral("collection")));
    EXPECT_TRUE(host.successes.isEmpty());
}
