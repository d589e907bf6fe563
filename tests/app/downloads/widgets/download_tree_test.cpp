/*
 * Checks the downloads tree from its input to the user's actions. A fixture collects downloads and
 * metadata, buildDownloadTree() turns them into nodes for movies, shows and albums, and
 * DownloadTreeView lays the expanded part out as rows whose buttons call back into recorded
 * operations. Tests often change an entry of the fixture's downloads by its position and then pass
 * it on with setInputs() or updateDownloadProgress(), so the order of the add() calls matters. The
 * last test covers the status badges, which need no tree.
 */
#include "app/downloads/widgets/download_status_icon.h"
#include "app/downloads/widgets/download_tree.h"
#include "app/downloads/widgets/download_tree_row.h"
#include "app/downloads/widgets/download_tree_view.h"
#include "app/i18n/locale_settings.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace zorvan {
namespace {

using S = DownloadStatus;

// percent runs from 0 to 100, while the tree's nodes carry progress from 0 to 1. speed is in bytes
// per second: 512 is shown as "512 B/s".
DownloadProgress treeProgress(const QString &key, S status, int percent = 0, double speed = 0,
                              std::optional<QString> error = std::nullopt)
{
    return {.globalKey = key, .status = status, .progress = percent, .speed = speed, .errorMessage = error};
}

// Sets no season title, so seasons made from these episodes are titled by number, as in "Season
// 3". The item's global key joins server and id: "s1" and "e1" give "s1:e1".
MediaItem treeEpisode(const QString &server, const QString &id, const QString &show, const QString &season,
                      std::optional<int> seasonIndex, std::optional<int> index, const QString &showTitle = "Show")
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::episode,
                             {.title = "Ep " + id,
                              .parentId = season,
                              .parentIndex = seasonIndex,
                              .index = index,
                              .grandparentId = show,
                              .grandparentTitle = showTitle,
                              .serverId = server});
}

MediaItem treeMovie(const QString &server, const QString &id, const QString &title)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie, {.title = title, .serverId = server});
}

// The album node's title is joined from the two parent titles as "Artist - Album". disc may be
// empty, which the track order test relies on.
MediaItem albumTrack(const QString &id, const QString &album, std::optional<int> disc, std::optional<int> number)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::track,
                             {.title = id,
                              .parentId = album,
                              .parentTitle = QStringLiteral("Album"),
                              .parentIndex = disc,
                              .index = number,
                              .grandparentTitle = QStringLiteral("Artist"),
                              .serverId = QStringLiteral("s1")});
}

// The downloads and their metadata, in the order added.
struct Fixture
{
    i18n::LocaleSettings locale;
    QList<DownloadProgress> downloads;
    QHash<QString, MediaItem> metadata;

    const i18n::Translations &texts() { return locale.currentTranslations(); }
    // Files the download and its metadata under the same global key, which is how the tree joins
    // them. Tests that need a download without metadata append to downloads directly.
    void add(const MediaItem &item, S status, int percent = 0, double speed = 0)
    {
        downloads.append(treeProgress(item.globalKey(), status, percent, speed));
        metadata.insert(item.globalKey(), item);
    }
    // Builds a new tree on each call and returns it by value, so a reference to a node is valid
    // only while the caller keeps the returned list.
    QList<DownloadTreeNode> tree() { return buildDownloadTree(downloads, metadata, texts()); }
};

QStringList titles(const QList<DownloadTreeNode> &nodes)
{
    QStringList out;
    for (const DownloadTreeNode &node : nodes)
        out.append(node.title);
    return out;
}

TEST(DownloadTreeTest, ContainerStatusIsTheFirstRuleThatApplies)
{
    struct Case
    {
        const char *name;
        QList<S> children;
        S expected;
    };
    // Taken together, the cases rank queued over paused, paused over failed, failed over completed
    // and completed over cancelled. Several list the weaker status first, so taking the first
    // child's status would not pass.
    const Case cases[] = {
            {"empty", {}, S::queued},
            {"downloading and failed", {S::downloading, S::failed}, S::downloading},
            {"queued before paused", {S::paused, S::queued}, S::queued},
            {"paused before failed", {S::failed, S::paused}, S::paused},
            {"completed and failed", {S::completed, S::failed}, S::failed},
            {"completed and cancelled", {S::completed, S::cancelled}, S::completed},
            {"partial counts as completed", {S::partial, S::completed}, S::completed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(determineAggregateStatus(c.children), c.expected);
    }
}

TEST(DownloadTreeTest, ShowAggregatesItsSeasonsAndSeasonsTheirEpisodes)
{
    Fixture f;
    f.add(treeEpisode("s1", "e1", "show", "sea1", 1, 1), S::downloading, 50, 100);
    f.add(treeEpisode("s1", "e2", "show", "sea1", 1, 2), S::failed, 30);
    f.add(treeEpisode("s1", "e3", "show", "sea2", 2, 1), S::completed, 100);
    const QList<DownloadTreeNode> tree = f.tree();
    ASSERT_EQ(tree.size(), 1);
    const DownloadTreeNode &show = tree.first();
    EXPECT_EQ(show.status, S::downloading);
    ASSERT_EQ(show.children.size(), 2);
    EXPECT_DOUBLE_EQ(show.children.at(0).progress, 0.4); // (0.5 + 0.3) / 2
    // A show averages its seasons, not its episodes: (0.4 + 1.0) / 2 = 0.7, whereas the mean of
    // the three episodes would be (0.5 + 0.3 + 1.0) / 3 = 0.6.
    EXPECT_DOUBLE_EQ(show.progress, (0.4 + 1.0) / 2);
    EXPECT_EQ(show.completedChildrenCount(), 1);
    EXPECT_EQ(show.children.at(1).status, S::completed);

    // The cancelled episode does not hold its season back, and the completed season in turn makes
    // the show completed.
    Fixture g;
    g.add(treeEpisode("s1", "e1", "show", "sea1", 1, 1), S::completed, 100);
    g.add(treeEpisode("s1", "e2", "show", "sea1", 1, 2), S::cancelled);
    EXPECT_EQ(g.tree().first().status, S::completed);
}

TEST(DownloadTreeTest, TopLevelSortsByStatusThenCodeUnitsAndMoviesComeFirst)
{
    Fixture f;
    // Added as track, episode, movies, so keeping the order of arrival would fail. Kind outranks
    // status: the failed movie still comes before the running show and album. Among movies the
    // order is downloading, completed, failed, which differs from the precedence used for a
    // container's status. "Zebra" precedes "apple" because the code unit of Z (0x5A) is lower than
    // that of a (0x61).
    f.add(albumTrack("t1", "al", 1, 1), S::downloading, 10, 5);
    f.add(treeEpisode("s1", "e1", "show", "sea", 1, 1), S::downloading, 10, 5);
    f.add(treeMovie("s1", "m1", "Failed one"), S::failed);
    f.add(treeMovie("s1", "m2", "apple"), S::completed, 100);
    f.add(treeMovie("s1", "m3", "Zebra"), S::completed, 100);
    f.add(treeMovie("s1", "m4", "Running"), S::downloading, 20, 1);
    EXPECT_EQ(titles(f.tree()), (QStringList{"Running", "Zebra", "apple", "Failed one", "Show", "Artist - Album"}));
}

TEST(DownloadTreeTest, GroupsAndTitlesEpisodesBySeason)
{
    Fixture f;
    // Two servers whose shows carry the same id: one node, titled by the first.
    f.add(treeEpisode("s1", "e9", "show", "late", 3, 2, "First Title"), S::completed, 100);
    // Added second but numbered 1, so it is listed before e9 within the season they share.
    f.add(treeEpisode("s2", "e8", "show", "late", 3, 1, "Second Title"), S::completed, 100);
    // Without a parent id the season's key ends in "unknown", and the empty parent title gives way
    // to the number: "Season 0". Index 0 therefore counts as a real season number, not as a
    // missing one.
    f.add(MediaItem::create(MediaBackend::plex, "e7", MediaKind::episode,
                            {.title = QStringLiteral("Pilot"),
                             .parentTitle = QStringLiteral(""),
                             .parentIndex = 0,
                             .grandparentId = QStringLiteral("show"),
                             .serverId = QStringLiteral("s1")}),
          S::completed, 100);
    // A season title that is present wins over the number, so this season reads "Specials" and not
    // "Season 5", while its index 5 still places it after season 3.
    f.add(MediaItem::create(MediaBackend::plex, "e6", MediaKind::episode,
                            {.title = QStringLiteral("Named"),
                             .parentId = QStringLiteral("named"),
                             .parentTitle = QStringLiteral("Specials"),
                             .parentIndex = 5,
                             .grandparentId = QStringLiteral("show"),
                             .serverId = QStringLiteral("s1")}),
          S::completed, 100);
    // No grandparent id, no season index.
    f.add(MediaItem::create(
                  MediaBackend::plex, "e5", MediaKind::episode,
                  {.title = QStringLiteral("Lost"), .parentId = QStringLiteral("x"), .serverId = QStringLiteral("s1")}),
          S::completed, 100);
    const QList<DownloadTreeNode> tree = f.tree();
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree.at(0).title, "First Title");
    EXPECT_EQ(tree.at(0).key, "show");
    EXPECT_EQ(tree.at(1).title, "Unknown Show");
    EXPECT_EQ(tree.at(1).key, "unknown");
    EXPECT_EQ(tree.at(1).children.first().title, "Unknown Season");
    const QList<DownloadTreeNode> &seasons = tree.at(0).children;
    // By season number, whatever the titles.
    EXPECT_EQ(titles(seasons), (QStringList{"Season 0", "Season 3", "Specials"}));
    EXPECT_EQ(seasons.at(0).key, "show:unknown");
    EXPECT_EQ(titles(seasons.at(1).children), (QStringList{"Episode 1 - Ep e8", "Episode 2 - Ep e9"}));
    // Leaves keep the server in their key while the show's key is the bare "show". That lets
    // episodes of two servers share a container and still be acted on one by one.
    EXPECT_EQ(seasons.at(1).children.at(0).key, "s2:e8");
}

TEST(DownloadTreeTest, TracksFollowDiscThenTrackAndDownloadsWithoutMetadataAreLeftOut)
{
    Fixture f;
    f.add(albumTrack("d2t1", "al", 2, 1), S::completed, 100);
    // A track without a disc number sorts as if it were on disc 1: it follows track 1 of disc 1
    // and precedes disc 2. Treating the missing number as 0 would put it first.
    f.add(albumTrack("d1t2", "al", std::nullopt, 2), S::completed, 100);
    f.add(albumTrack("d1t1", "al", 1, 1), S::completed, 100);
    f.downloads.append(treeProgress("s1:orphan", S::completed, 100));
    // Metadata alone is not enough: a clip is neither movie, episode nor track here, so it gets no
    // node and the tree keeps its single album.
    f.add(MediaItem::create(MediaBackend::plex, "clip", MediaKind::clip, {.serverId = QStringLiteral("s1")}),
          S::completed, 100);
    const QList<DownloadTreeNode> tree = f.tree();
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(titles(tree.first().children), (QStringList{"d1t1", "d1t2", "d2t1"}));

    Fixture empty;
    empty.downloads.append(treeProgress("s1:orphan", S::completed, 100));
    // The view counts as empty by its tree, not by its input: the list holds one download, yet
    // nothing can be shown for it.
    DownloadTreeView view(empty.texts(), {});
    view.setInputs(empty.downloads, empty.metadata);
    EXPECT_TRUE(view.isEmpty());
    EXPECT_EQ(view.emptyText(), "No downloads");
}

TEST(DownloadTreeTest, DeleteAllSendsTheContainerKeyOnlyWhenItIsSafe)
{
    // Goes into the metadata but not into the downloads, so it adds no node; it just makes the
    // show itself known under "s1:show".
    const MediaItem showItem = MediaItem::create(MediaBackend::plex, "show", MediaKind::show,
                                                 {.title = QStringLiteral("Show"), .serverId = QStringLiteral("s1")});
    struct Case
    {
        const char *name;
        QList<MediaItem> episodes;
        bool showMetadata;
        QStringList expected;
    };
    // One key for the whole show is sent when the show's own metadata is present and its episodes
    // come from one server. Otherwise each episode is named: with e2 on s2, "s1:show" would not
    // cover "s2:e2".
    const Case cases[] = {
            {"show metadata, one server",
             {treeEpisode("s1", "e1", "show", "sea", 1, 1), treeEpisode("s1", "e2", "show", "sea", 1, 2)},
             true,
             {"s1:show"}},
            {"no show metadata",
             {treeEpisode("s1", "e1", "show", "sea", 1, 1), treeEpisode("s1", "e2", "show", "sea", 1, 2)},
             false,
             {"s1:e1", "s1:e2"}},
            {"episodes of two servers",
             {treeEpisode("s1", "e1", "show", "sea", 1, 1), treeEpisode("s2", "e2", "show", "sea", 1, 2)},
             true,
             {"s1:e1", "s2:e2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (const MediaItem &item : c.episodes)
            f.add(item, S::completed, 100);
        if (c.showMetadata)
            f.metadata.insert(showItem.globalKey(), showItem);
        const DownloadTreeNode show = f.tree().first();
        // The container key is the same in the three cases, because it takes its server from the
        // first episode. Being able to form the key does not decide whether Delete all uses it;
        // the next check does.
        EXPECT_EQ(resolveDownloadContainerGlobalKey(show, f.metadata), "s1:show");
        EXPECT_EQ(downloadTreeDeleteAllKeys(show, f.metadata), c.expected);
    }
    // The first episode has no server id: no container key at all.
    Fixture f;
    // Without a server the global key is the bare "e1". The second episode's server is not used in
    // its place, so no container key can be formed and Delete all falls back to the episode keys.
    f.add(MediaItem::create(MediaBackend::plex, "e1", MediaKind::episode,
                            {.parentId = QStringLiteral("sea"), .grandparentId = QStringLiteral("show")}),
          S::completed, 100);
    f.add(treeEpisode("s1", "e2", "show", "sea", 1, 2), S::completed, 100);
    const DownloadTreeNode show = f.tree().first();
    EXPECT_EQ(resolveDownloadContainerGlobalKey(show, f.metadata), std::nullopt);
    EXPECT_EQ(downloadTreeDeleteAllKeys(show, f.metadata), (QStringList{"e1", "s1:e2"}));
}

// The tree view over a fixture, recording what its operations were called with.
struct ViewFixture : Fixture
{
    // One entry for each operation, in call order: its name and the download's key, as in "pause
    // s1:t2". The two navigation entries have no key.
    QStringList calls;
    bool confirmAnswer = true;
    QStringList confirmTitles;
    // As the last member it is destroyed first, before the strings its operations write to and
    // before the base's locale that its texts come from. The operations capture this, so the
    // fixture has to stay in place after make().
    std::unique_ptr<DownloadTreeView> view;

    // Call it once the first downloads are added. Later changes to downloads are handed to the
    // view by the test itself.
    void make()
    {
        // name is captured as a pointer, which stays valid because string literals last as long as
        // the program.
        const auto record = [this](const char *name) {
            return [this, name](const QString &key) { calls.append(QString::fromLatin1(name) + " " + key); };
        };
        DownloadTreeOperations operations{.onPause = record("pause"),
                                          .onResume = record("resume"),
                                          .onRetry = record("retry"),
                                          .onCancel = record("cancel"),
                                          .onDelete = record("delete"),
                                          .onNavigateLeft = [this] { calls.append("left"); },
                                          .onBack = [this] { calls.append("back"); },
                                          .confirmDelete = [this](QString title) -> QCoro::Task<bool> {
                                              // Nothing is awaited here, so the answer is ready
                                              // when the call returns and a test can check calls
                                              // straight after pressButton(), without running an
                                              // event loop.
                                              confirmTitles.append(title);
                                              co_return confirmAnswer;
                                          }};
        view = std::make_unique<DownloadTreeView>(texts(), std::move(operations));
        view->setInputs(downloads, metadata);
    }
    // Finds the row among those on show. A key under a collapsed parent gives -1 just like an
    // unknown key, so expand the parents before using the result as a row.
    int rowOf(const QString &key) const
    {
        const auto &rows = view->rows()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).key == key)
                return i;
        }
        return -1;
    }
    QStringList keys() const
    {
        QStringList out;
        for (const auto &row : view->rows()->rows())
            out.append(QString(row.depth, QLatin1Char('>')) + row.key);
        // Depth is written as leading arrows, so ">>s1:e1" is an episode two levels down and one
        // comparison covers both order and nesting.
        return out;
    }
};

TEST(DownloadTreeTest, ExpansionShowsChildrenAndSurvivesCollapsingTheParent)
{
    ViewFixture f;
    f.add(treeEpisode("s1", "e1", "show", "sea1", 1, 1), S::completed, 100);
    f.add(treeEpisode("s1", "e2", "show", "sea2", 2, 1), S::completed, 100);
    f.add(treeMovie("s1", "m", "Movie"), S::completed, 100);
    f.make();
    // Follows the model's signals while rows come and go, and ends the run at the first breach of
    // Qt's model rules, such as a row count that does not match the announced insertion.
    QAbstractItemModelTester tester(f.view->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(f.keys(), (QStringList{"s1:m", "show"}));
    f.view->activateRow(f.rowOf("show"));
    f.view->toggleExpansion("show:sea1");
    EXPECT_EQ(f.keys(), (QStringList{"s1:m", "show", ">show:sea1", ">>s1:e1", ">show:sea2"}));
    f.view->activateRow(f.rowOf("s1:e1")); // a leaf: nothing
    // Collapsing the show takes its seasons off the list but does not forget that sea1 was open,
    // so the next toggle brings e1 back without a second one for the season.
    f.view->toggleExpansion("show");
    EXPECT_EQ(f.keys(), (QStringList{"s1:m", "show"}));
    f.view->toggleExpansion("show");
    EXPECT_EQ(f.keys(), (QStringList{"s1:m", "show", ">show:sea1", ">>s1:e1", ">show:sea2"}));
    // Gone and back: shown expanded again.
    f.view->setInputs({}, {});
    EXPECT_TRUE(f.view->isEmpty());
    f.view->setInputs(f.downloads, f.metadata);
    EXPECT_EQ(f.keys().size(), 5);
}

TEST(DownloadTreeTest, AProgressUpdateChangesOnlyTheRowsItMoves)
{
    ViewFixture f;
    f.add(treeMovie("s1", "a", "A"), S::downloading, 10, 100);
    f.add(treeMovie("s1", "b", "B"), S::downloading, 10, 100);
    f.make();
    QAbstractItemModelTester tester(f.view->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(f.view->rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(f.view->rows(), &QAbstractItemModel::rowsInserted);
    // B keeps its status and title, so it also keeps its place after A. The new inputs must then
    // produce one dataChanged for row 1, with no signal for A and no rows inserted.
    f.downloads[1].progress = 42;
    f.downloads[1].speed = 2.0 * 1024 * 1024;
    f.view->setInputs(f.downloads, f.metadata);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_EQ(f.view->rows()->rows().at(1).content.progressLine, "42.0% - 2.0 MB/s");
}

TEST(DownloadTreeTest, ARunningDownloadsFiguresReachItsRowsAsARebuildWouldShowThem)
{
    ViewFixture f;
    // Later steps address these by position: 0 is e1, 1 is e2, 2 is e3, 3 the movie and 4 the
    // download without metadata.
    f.add(treeEpisode("s1", "e1", "show", "sea1", 1, 1), S::downloading, 10, 100);
    f.add(treeEpisode("s1", "e2", "show", "sea1", 1, 2), S::completed, 100);
    f.add(treeEpisode("s1", "e3", "show", "sea2", 2, 1), S::downloading, 0, 0);
    f.add(treeMovie("s1", "m", "Movie"), S::downloading, 5, 100);
    f.downloads.append(treeProgress("s1:bare", S::downloading, 5, 100)); // no metadata: no row
    f.make();
    for (const QString &key : {"show", "show:sea1", "show:sea2"})
        f.view->toggleExpansion(key);
    QAbstractItemModelTester tester(f.view->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(f.view->rows(), &QAbstractItemModel::dataChanged);

    // e3 starts moving: the queued look goes, the season's and the show's means move.
    f.downloads[2].progress = 40;
    f.downloads[2].speed = 2.0 * 1024 * 1024;
    // Takes the short path that patches existing rows. For e3 going from 0 to 40, sea2 moves from
    // 0 to 0.4, sea1 stays at (0.1 + 1.0) / 2 = 0.55, and the show goes from 0.275 to 0.475.
    ASSERT_TRUE(f.view->updateDownloadProgress(f.downloads[2]));
    // A second view built from the same data serves as the expected result, so the short path
    // cannot drift from what setInputs() shows. Both need the same rows expanded for the
    // comparison to hold.
    ViewFixture rebuilt;
    rebuilt.downloads = f.downloads;
    rebuilt.metadata = f.metadata;
    rebuilt.make();
    for (const QString &key : {"show", "show:sea1", "show:sea2"})
        rebuilt.view->toggleExpansion(key);
    EXPECT_EQ(f.view->rows()->rows(), rebuilt.view->rows()->rows());
    EXPECT_EQ(f.view->rows()->rows().at(f.rowOf("s1:e3")).content.progressLine, "40.0% - 2.0 MB/s");
    QStringList rows;
    for (const QList<QVariant> &signal : std::as_const(changed)) {
        rows.append(f.view->rows()->rows().at(signal.at(0).toModelIndex().row()).key);
        // Argument 2 is the list of changed roles. An empty list would mean in Qt that everything
        // may have changed, so it must name roles, and without the buttons, which follow the
        // unchanged status.
        EXPECT_FALSE(signal.at(2).value<QList<int>>().contains(DownloadTreeRowModel::ButtonsRole));
        EXPECT_FALSE(signal.at(2).value<QList<int>>().isEmpty());
    }
    EXPECT_EQ(rows, (QStringList{"show", "show:sea2", "s1:e3"})) << "the season sea1 and the movie stay";

    // Another status, or a download the inputs do not hold, needs the inputs
    // again; one without metadata changes no row.
    changed.clear();
    // The percentage is the one e1 already has, so it is the new status that causes the refusal. A
    // status can alter buttons, container states and sorting, which patching the figures does not
    // cover.
    EXPECT_FALSE(f.view->updateDownloadProgress(treeProgress("s1:e1", S::paused, 10)));
    EXPECT_FALSE(f.view->updateDownloadProgress(treeProgress("s1:gone", S::downloading, 50, 10)));
    EXPECT_TRUE(f.view->updateDownloadProgress(treeProgress("s1:bare", S::downloading, 50, 10)));
    EXPECT_TRUE(changed.isEmpty());
    // After the inputs are set again the paths follow the new tree.
    f.downloads[3].status = S::completed;
    f.downloads[3].progress = 100;
    f.view->setInputs(f.downloads, f.metadata);
    f.downloads[0].progress = 60;
    // Checks the route from e1 up to its parents in the new tree: sea1 becomes (0.6 + 1.0) / 2 =
    // 0.8 and the show (0.8 + 0.4) / 2 = 0.6.
    ASSERT_TRUE(f.view->updateDownloadProgress(f.downloads[0]));
    rebuilt.view->setInputs(f.downloads, f.metadata);
    EXPECT_EQ(f.view->rows()->rows(), rebuilt.view->rows()->rows());
}

TEST(DownloadTreeTest, RowsShowTheirStateAndOfferTheButtonsItAllows)
{
    using A = DownloadRowAction;
    struct Case
    {
        const char *name;
        DownloadProgress download;
        S shown;
        QString line;
        QList<A> buttons;
    };
    // In the first case alone the shown status differs from the real one. The buttons follow the
    // real one: that row looks queued but offers pause and cancel, while a truly queued download
    // offers just cancel.
    const Case cases[] = {
            {"downloading at 0 without speed",
             treeProgress("s1:m", S::downloading, 0, 0),
             S::queued,
             "Download queued",
             {A::pause, A::cancel}},
            {"downloading at 0 with speed",
             treeProgress("s1:m", S::downloading, 0, 512),
             S::downloading,
             "0.0% - 512 B/s",
             {A::pause, A::cancel}},
            {"downloading at 100",
             treeProgress("s1:m", S::downloading, 100, 2048),
             S::downloading,
             "100.0% - 2.0 KB/s",
             {A::pause, A::cancel}},
            {"queued", treeProgress("s1:m", S::queued), S::queued, "Download queued", {A::cancel}},
            {"paused", treeProgress("s1:m", S::paused, 30), S::paused, "", {A::resume}},
            {"failed with message",
             treeProgress("s1:m", S::failed, 0, 0, "Exception: disk"),
             S::failed,
             "Exception: disk",
             {A::retry, A::remove}},
            {"failed without message", treeProgress("s1:m", S::failed), S::failed, "", {A::retry, A::remove}},
            {"completed", treeProgress("s1:m", S::completed, 100), S::completed, "", {A::remove}},
            {"cancelled", treeProgress("s1:m", S::cancelled), S::cancelled, "", {A::remove}},
            {"partial", treeProgress("s1:m", S::partial), S::partial, "", {}},
    };
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadTreeNode node{.key = c.download.globalKey,
                                    .title = "M",
                                    .type = DownloadNodeType::movie,
                                    .progress = c.download.progress / 100.0,
                                    .status = c.download.status,
                                    .downloadProgress = c.download};
        const DownloadRowContent content = downloadRowContent(node, texts);
        EXPECT_EQ(content.shownStatus, c.shown);
        // The three texts are joined so that one expected string covers them. An empty expectation
        // thus requires each of them to be empty.
        EXPECT_EQ(content.progressLine + content.queuedNote + content.errorText, c.line);
        EXPECT_EQ(content.showsProgressBar, c.shown == S::downloading);
        QList<A> actions;
        // Order counts as well as content, because pressButton() picks a button by its position in
        // the row.
        for (const DownloadRowButton &button : downloadRowButtons(node, texts))
            actions.append(button.action);
        EXPECT_EQ(actions, c.buttons);
    }
}

// A show's summary counts its episodes through its seasons; a season's its episodes.
TEST(DownloadTreeTest, AShowsSummaryCountsItsEpisodes)
{
    const struct
    {
        S second;
        const char *show;
        const char *firstSeason;
    } cases[] = {
            {S::completed, "3/3 completed", "2/2 completed"},
            {S::downloading, "2/3 completed", "1/2 completed"},
    };
    for (const auto &c : cases) {
        ViewFixture f;
        f.add(treeEpisode("s1", "e1", "show", "sea1", 1, 1), S::completed, 100);
        // The percentage is 100 in both cases, so the count has to follow the status: an episode
        // still downloading at 100 is not completed, which gives 2/3 for the show and 1/2 for its
        // first season.
        f.add(treeEpisode("s1", "e2", "show", "sea1", 1, 2), c.second, 100);
        f.add(treeEpisode("s1", "e3", "show", "sea2", 2, 1), S::completed, 100);
        f.make();
        const DownloadTreeNode show = *f.view->nodeAt(0);
        ASSERT_EQ(show.children.size(), 2);
        EXPECT_EQ(downloadRowContent(show, f.texts()).summary, QString::fromLatin1(c.show));
        EXPECT_EQ(downloadRowContent(show.children.first(), f.texts()).summary, QString::fromLatin1(c.firstSeason));
    }
}

TEST(DownloadTreeTest, ContainerButtonsActOnTheLeavesTheirStatusAllows)
{
    ViewFixture f;
    f.add(albumTrack("t1", "al", 1, 1), S::paused, 10);
    f.add(albumTrack("t2", "al", 1, 2), S::queued);
    f.add(albumTrack("t3", "al", 1, 3), S::failed, 5);
    f.add(albumTrack("t4", "al", 1, 4), S::completed, 100);
    f.add(albumTrack("t5", "al", 1, 5), S::paused, 50);
    f.make();
    const DownloadTreeNode album = *f.view->nodeAt(0);
    // One queued track is enough: queued outranks the paused, failed and completed ones beside it.
    EXPECT_EQ(album.status, S::queued);
    EXPECT_EQ(downloadRowContent(album, f.texts()).summary, "1/5 completed");
    EXPECT_TRUE(downloadRowContent(album, f.texts()).errorText.isEmpty());
    // Pausing reaches the queued t2 and resuming the paused t1 and t5, in tree order. The failed
    // t3 and the completed t4 get no call from either.
    f.view->pauseAllChildren(album);
    f.view->resumeAllChildren(album);
    EXPECT_EQ(f.calls, (QStringList{"pause s1:t2", "resume s1:t1", "resume s1:t5"}));

    // A paused album offers Resume all and Delete all; Resume all resumes it.
    ViewFixture p;
    p.add(albumTrack("t1", "al", 1, 1), S::paused, 10);
    p.add(albumTrack("t2", "al", 1, 2), S::paused, 10);
    p.make();
    QList<DownloadRowButton> buttons = downloadRowButtons(*p.view->nodeAt(0), p.texts());
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0).tooltip, "Resume all");
    EXPECT_EQ(buttons.at(1).tooltip, "Delete all");
    // Row 0 is the album and button 0 its Resume all, which is passed on as one call for each
    // paused track and not as a call for the album.
    p.view->pressButton(0, 0);
    EXPECT_EQ(p.calls, (QStringList{"resume s1:t1", "resume s1:t2"}));
    // One running track turns the album's status to downloading, which swaps the first button and
    // keeps the second. The node is fetched again afterwards because the new inputs can replace
    // the tree.
    p.downloads[0].status = S::downloading;
    p.view->setInputs(p.downloads, p.metadata);
    buttons = downloadRowButtons(*p.view->nodeAt(0), p.texts());
    EXPECT_EQ(buttons.at(0).tooltip, "Pause all");
    EXPECT_EQ(buttons.size(), 2);
}

TEST(DownloadTreeTest, DeletingAsksFirstAndADismissedDialogDeletesNothing)
{
    ViewFixture f;
    f.add(treeMovie("s1", "m", "Failed"), S::failed);
    f.make();
    f.confirmAnswer = false;
    // On a failed download button 0 is retry and button 1 is delete. The title the dialog gets is
    // the movie's, which here happens to be "Failed".
    f.view->pressButton(0, 1);
    EXPECT_EQ(f.confirmTitles, QStringList{"Failed"});
    EXPECT_TRUE(f.calls.isEmpty());
    f.confirmAnswer = true;
    f.view->pressButton(0, 1);
    // Retry goes through without a confirmation, so its call follows the confirmed delete
    // directly.
    f.view->pressButton(0, 0);
    f.view->navigateLeft();
    f.view->back();
    EXPECT_EQ(f.calls, (QStringList{"delete s1:m", "retry s1:m", "left", "back"}));
}

TEST(DownloadTreeTest, BadgesDrawEachStatusInItsGlyphAndColour)
{
    using V = DownloadStatusIconVariant;
    // Matches none of the fixed colours in the table, so finding it in a look shows that the
    // colour passed in was used.
    const QColor primary(0x12, 0x34, 0x56);
    const QColor blend(0, 0, 0);
    struct Case
    {
        const char *name;
        S status;
        V variant;
        std::optional<double> progress;
        std::optional<QColor> blend;
        char32_t glyph;
        QColor colour;
    };
    // Progress that is absent and progress of 0.0 are different cases: a download without a figure
    // gets a glyph, one at 0.0 gets rings. A muted badge without a blend colour keeps its full
    // colour, as the paused case shows.
    const Case cases[] = {
            {"queued", S::queued, V::saturated, {}, {}, 0xEFD6, QColor(0xFF, 0x98, 0x00)},
            {"downloading without progress", S::downloading, V::saturated, {}, {}, 0xF001, QColor(0x21, 0x96, 0xF3)},
            {"downloading at 0", S::downloading, V::saturated, 0.0, {}, 0, primary},
            {"paused saturated", S::paused, V::saturated, {}, {}, 0xE1A2, QColor(0x9E, 0x9E, 0x9E)},
            {"paused muted, no blend", S::paused, V::muted, {}, {}, 0xE1A2, QColor(0xFF, 0xC1, 0x07)},
            {"completed saturated", S::completed, V::saturated, {}, {}, 0xF0BE, QColor(0x4C, 0xAF, 0x50)},
            // 30 % of green over black.
            {"completed muted on black", S::completed, V::muted, {}, blend, 0xF091, QColor(23, 53, 24)},
            {"saturated ignores blend", S::failed, V::saturated, {}, blend, 0xF8B6, QColor(0xF4, 0x43, 0x36)},
            {"cancelled", S::cancelled, V::saturated, {}, {}, 0xE888, QColor(0x9E, 0x9E, 0x9E)},
            {"partial", S::partial, V::saturated, {}, {}, 0xF001, QColor(0xFF, 0x98, 0x00)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadStatusIconLook look = downloadStatusIconLook(c.status, c.variant, c.progress, c.blend, primary);
        EXPECT_EQ(look.glyph, c.glyph);
        // For the muted badge on black, 30 % of (76, 175, 80) is (22.8, 52.5, 24), which rounds to
        // the expected (23, 53, 24).
        EXPECT_EQ(look.colour, c.colour);
        // A glyph of 0 stands for no glyph, and rings are drawn in exactly those cases.
        EXPECT_EQ(look.showsRings, c.glyph == 0);
    }
    const DownloadStatusIconLook ring = downloadStatusIconLook(S::downloading, V::saturated, 0.0, {}, primary);
    EXPECT_DOUBLE_EQ(ring.fraction, 0.0);
    // QColor stores alpha as an integer, so 0.3 may not come back exactly and a small tolerance is
    // needed.
    EXPECT_NEAR(ring.trackColour.alphaF(), 0.3, 0.01);
}

} // namespace
} // namespace zorvan
