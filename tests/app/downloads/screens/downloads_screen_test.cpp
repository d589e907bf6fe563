#include "app/downloads/screens/downloaded_media_grid.h"
#include "app/downloads/screens/downloads_screen.h"
#include "app/downloads/widgets/download_tree_view.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/music/widgets/mini_player_inset_controller.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace zorvan {
namespace {

// The downloads state a test sets, recording what the screen asked of it.
class RecordingDownloadsEnvironment final : public DownloadsScreenEnvironment
{
public:
    explicit RecordingDownloadsEnvironment(PreferenceServices &prefs) : m_prefs(prefs) {}

    const i18n::Translations &texts() const override { return m_locale.currentTranslations(); }
    PreferenceServices &preferences() override { return m_prefs; }
    MediaCardEnvironment &cards() override { return m_cards; }
    QList<DownloadProgress> downloads() const override { return progress; }
    QHash<QString, MediaItem> metadata() const override { return items; }
    QList<MediaItem> downloadedShows() const override { return shows; }
    QList<MediaItem> downloadedMovies() const override { return movies; }
    QList<MediaItem> downloadedAlbums() const override { return albums; }
    QList<MediaItem> downloadedTracksForAlbum(const QString &albumId) const override { return tracks.value(albumId); }
    std::optional<QString> artworkLocalPath(const QString &serverId, const QString &path) const override
    {
        return serverId == u"s1" ? std::optional<QString>("/art/" + path) : std::nullopt;
    }
    std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const override
    {
        return clients.value(serverId);
    }
    QCoro::Task<void> pauseDownload(QString key) override
    {
        calls << "pause " + key;
        co_return;
    }
    QCoro::Task<void> resumeDownload(QString key, std::shared_ptr<MediaServerClient> client) override
    {
        calls << "resume " + key + " via " + client->serverId().value();
        co_return;
    }
    QCoro::Task<void> retryDownload(QString key, std::shared_ptr<MediaServerClient> client) override
    {
        calls << "retry " + key + " via " + client->serverId().value();
        co_return;
    }
    QCoro::Task<void> cancelDownload(QString key) override
    {
        calls << "cancel " + key;
        co_return;
    }
    QCoro::Task<void> deleteDownload(QString key) override
    {
        calls << "delete " + key;
        co_return;
    }
    QCoro::Task<bool> confirmDeletion(QString title, QString message) override
    {
        calls << "confirm " + title + ": " + message;
        co_return confirmAnswer;
    }
    QCoro::Task<void> playTracks(DownloadedTracksPlayRequest request) override
    {
        QStringList keys;
        for (const MediaItem &track : request.tracks)
            keys << track.id();
        calls << "play " + keys.join(',') + " from " + QString::number(request.startIndex) + " of "
                        + request.albumTitle;
        co_return;
    }
    MiniPlayerInsetController *miniPlayerInset() const override { return inset; }
    void openSyncRules() override { calls << "sync rules"; }
    bool usesSideNavigation() const override { return true; }
    bool isTv() const override { return tv; }
    void focusSidebar() override { calls << "sidebar"; }
    void addPostFrameCallback(std::function<void()> callback) override { pending.push_back(std::move(callback)); }

    void frame()
    {
        std::vector<std::function<void()>> now;
        now.swap(pending);
        for (auto &fn : now)
            fn();
    }

    QList<DownloadProgress> progress;
    QHash<QString, MediaItem> items;
    QList<MediaItem> shows;
    QList<MediaItem> movies;
    QList<MediaItem> albums;
    QHash<QString, QList<MediaItem>> tracks;
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
    QStringList calls;
    MiniPlayerInsetController *inset = nullptr;
    bool confirmAnswer = true;
    bool tv = false;
    std::vector<std::function<void()>> pending;

private:
    PreferenceServices &m_prefs;
    i18n::LocaleSettings m_locale;
    test::BrowseCardEnvironment m_cards;
};

MediaItem titledMovie(const QString &id, const QString &title)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie,
                             {.title = title, .serverId = QStringLiteral("s1")});
}

MediaItem trackItem(const QString &id, int number)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::track,
                             {.title = id,
                              .parentId = QStringLiteral("al"),
                              .parentTitle = QStringLiteral("Album"),
                              .index = number,
                              .grandparentTitle = QStringLiteral("Band"),
                              .serverId = QStringLiteral("s1")});
}

class DownloadsScreenTest : public ::testing::Test
{
protected:
    DownloadsScreenTest()
    {
        test::runTask(prefs.settings());
        manager = &FocusManager::install(window, {.frames = &frames});
        for (int i = 0; i < 4; ++i) {
            auto *chip = new QQuickItem(window.contentItem());
            chip->setSize(QSizeF(10, 10));
            chip->setX(20 * i);
            chips.append(chip);
        }
    }
    ~DownloadsScreenTest() override { screen.reset(); }

    void make()
    {
        screen = std::make_unique<DownloadsScreenState>(environment);
        for (int i = 0; i < 4; ++i)
            screen->attachTabChip(i, chips[i]);
        screen->mount();
    }
    QString focused() const
    {
        FocusNode *node = manager->primaryFocus();
        return node ? node->debugLabel() : QString();
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    test::TempDataRoot root;
    PreferenceServices prefs{root.paths()};
    RecordingDownloadsEnvironment environment{prefs};
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    QList<QQuickItem *> chips;
    std::unique_ptr<DownloadsScreenState> screen;
};

TEST_F(DownloadsScreenTest, ChipsWalkTheTabsAndHandFocusOnAtTheEnds)
{
    make();
    EXPECT_EQ(screen->tabLabels(), (QStringList{"Manage", "TV Shows", "Movies", "Music"}));
    EXPECT_FALSE(screen->tabBarFocused());
    QSignalSpy appBar(screen.get(), &DownloadsScreenState::appBarFocusRequested);

    screen->focusActiveTabIfReady();
    environment.frame();
    EXPECT_EQ(focused(), "tab_chip_queue");
    EXPECT_TRUE(screen->tabBarFocused());

    screen->chipAction(0, TabChipKey::left);
    EXPECT_EQ(environment.calls, QStringList{"sidebar"});
    for (int i = 0; i < 3; ++i)
        screen->chipAction(i, TabChipKey::right);
    EXPECT_EQ(screen->currentTab(), 3);
    EXPECT_EQ(focused(), "tab_chip_music");
    screen->chipAction(3, TabChipKey::right);
    EXPECT_EQ(appBar.size(), 1) << "right on Music goes to the sync-rules action";
    EXPECT_EQ(screen->currentTab(), 3);

    // Left from the action returns to Music whatever the tab; down enters the tab.
    screen->chipAction(3, TabChipKey::select); // the current chip's select: into the tab
    EXPECT_FALSE(screen->tabBarFocused());
    screen->selectTab(1);
    EXPECT_EQ(screen->currentTab(), 1);
    EXPECT_FALSE(screen->tabBarFocused()) << "selecting another chip leaves the flag";
    screen->syncRulesLeft();
    EXPECT_EQ(focused(), "tab_chip_music");
    screen->focusTabBar();
    QSignalSpy gridFocus(screen->showsGrid(), &DownloadedMediaGridState::firstItemFocusRequested);
    screen->syncRulesDown();
    EXPECT_FALSE(screen->tabBarFocused());
    EXPECT_EQ(gridFocus.size(), 1);
    screen->openSyncRules();
    EXPECT_EQ(environment.calls.last(), "sync rules");
}

TEST_F(DownloadsScreenTest, DownOnAChipMovesFocusIntoTheTabOnlyWhileTheFlagIsSet)
{
    make();
    QSignalSpy treeFocus(screen->tree(), &DownloadTreeView::firstItemFocusRequested);
    screen->chipAction(0, TabChipKey::down);
    EXPECT_EQ(treeFocus.size(), 0) << "the flag is clear: nothing moves";
    screen->focusTabBar();
    EXPECT_TRUE(screen->tree()->suppressFirstItemFocus());
    screen->chipAction(0, TabChipKey::down);
    EXPECT_EQ(treeFocus.size(), 1);
    EXPECT_FALSE(screen->tree()->suppressFirstItemFocus());
    screen->focusTabBar();
    screen->chipAction(0, TabChipKey::select);
    EXPECT_EQ(treeFocus.size(), 2);
}

// A chip that takes the focus some other way (the page's QML asks its node)
// holds the pages' first items back as well: a list that fills in after it,
// as the profile's downloads do after an offline start, takes nothing from it.
TEST_F(DownloadsScreenTest, AChipGivenTheFocusDirectlyHoldsThePagesFirstItemsBack)
{
    make();
    ASSERT_FALSE(screen->tree()->suppressFirstItemFocus());
    FocusNode::of(chips[0])->requestFocus();
    EXPECT_EQ(focused(), "tab_chip_queue");
    EXPECT_TRUE(screen->tabBarFocused());
    EXPECT_TRUE(screen->tree()->suppressFirstItemFocus());
    QSignalSpy treeFocus(screen->tree(), &DownloadTreeView::firstItemFocusRequested);
    screen->chipAction(0, TabChipKey::down);
    EXPECT_EQ(treeFocus.size(), 1) << "Down still enters the tab";
    EXPECT_FALSE(screen->tree()->suppressFirstItemFocus());
}

// Right, Right, Left, Down: the focus goes into the tab the page shows, and
// the tabs beside it keep their first items back (else a hidden page's film
// took the focus and Return opened it).
TEST_F(DownloadsScreenTest, DownFromAChipFocusesOnlyTheShownTab)
{
    make();
    screen->focusActiveTabIfReady();
    environment.frame();
    screen->chipAction(0, TabChipKey::right);
    screen->chipAction(1, TabChipKey::right);
    screen->chipAction(2, TabChipKey::left);
    ASSERT_EQ(screen->currentTab(), 1);
    const std::array<FirstItemFocusList *, 4> contents{screen->tree(), screen->showsGrid(), screen->moviesGrid(),
                                                       screen->music()};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (FirstItemFocusList *content : contents)
        spies.push_back(std::make_unique<QSignalSpy>(content, &FirstItemFocusList::firstItemFocusRequested));

    screen->chipAction(1, TabChipKey::down);
    EXPECT_FALSE(screen->tabBarFocused());
    for (int tab = 0; tab < 4; ++tab) {
        EXPECT_EQ(spies[std::size_t(tab)]->size(), tab == 1 ? 1 : 0) << "tab " << tab;
        EXPECT_EQ(contents.at(std::size_t(tab))->suppressFirstItemFocus(), tab != 1) << "tab " << tab;
    }

    // A page swiped in while the focus is in a tab takes the focus with it.
    screen->selectTab(2);
    EXPECT_EQ(spies[2]->size(), 1);
    EXPECT_TRUE(screen->showsGrid()->suppressFirstItemFocus());
}

// The pages beside the shown one hold their first items back from the start:
// a list filled before any focus was asked for (the downloads the profile
// had at an offline start) takes no focus from a page the user cannot see.
TEST_F(DownloadsScreenTest, ThePagesBesideTheShownOneHoldTheirFirstItemsBackFromTheStart)
{
    make();
    ASSERT_FALSE(screen->tabBarFocused());
    EXPECT_FALSE(screen->tree()->suppressFirstItemFocus()) << "the shown tab's list is free until a chip asks";
    EXPECT_TRUE(screen->showsGrid()->suppressFirstItemFocus());
    EXPECT_TRUE(screen->moviesGrid()->suppressFirstItemFocus());
    EXPECT_TRUE(screen->music()->suppressFirstItemFocus());
}

// The main screen may ask for the current chip before the view has made the
// chips: the chip takes the focus when it comes, unless the focus was moved
// along the tab meanwhile or the ask is too old.
TEST_F(DownloadsScreenTest, AChipMadeAfterTheMainScreensAskTakesTheFocusWhileTheAskStands)
{
    struct Case
    {
        const char *name;
        std::function<void(DownloadsScreenState &)> meanwhile;
        bool chipFocused;
    };
    const std::vector<Case> cases = {
            {"made at once", [](DownloadsScreenState &) {}, true},
            {"made just in time",
             [this](DownloadsScreenState &) { clock.advance(DownloadsScreenState::kChipFocusWaitMs - 1); }, true},
            {"made too late", [this](DownloadsScreenState &) { clock.advance(DownloadsScreenState::kChipFocusWaitMs); },
             false},
            {"the focus went into the tab", [](DownloadsScreenState &state) { state.syncRulesDown(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FocusNode::of(chips[3], true)->requestFocus(); // the focus is elsewhere before the tab opens
        ASSERT_NE(focused(), "tab_chip_queue");
        screen = std::make_unique<DownloadsScreenState>(environment);
        screen->mount();
        screen->focusActiveTabIfReady();
        environment.frame();
        EXPECT_NE(focused(), "tab_chip_queue");
        c.meanwhile(*screen);
        for (int i = 0; i < 4; ++i)
            screen->attachTabChip(i, chips[i]);
        environment.frame();
        EXPECT_EQ(focused() == "tab_chip_queue", c.chipFocused) << focused().toStdString();
        screen.reset();
    }
}

TEST_F(DownloadsScreenTest, GamepadTabsStopAtTheEnds)
{
    make();
    screen->goToNextTab();
    EXPECT_EQ(screen->currentTab(), 1);
    EXPECT_EQ(focused(), "tab_chip_tv_shows");
    EXPECT_TRUE(screen->tree()->suppressFirstItemFocus()) << "focus stays on the chip, not in the grid";
    screen->goToNextTab();
    screen->goToNextTab();
    QSignalSpy tabs(screen.get(), &DownloadsScreenState::tabChanged);
    screen->goToNextTab();
    EXPECT_EQ(screen->currentTab(), 3);
    EXPECT_TRUE(tabs.isEmpty());
    screen->goToPreviousTab();
    EXPECT_EQ(screen->currentTab(), 2);
}

TEST_F(DownloadsScreenTest, ATabSwitchFromTheChipsReachesTheContentsBeforeTheNewPageIsBuilt)
{
    make();
    // The page of the new tab is built as the switch is announced: by then
    // its contents must know the flag is set, or their first item takes the
    // focus from the chip. Each switch starts with the flag clear.
    const std::vector<std::pair<const char *, std::function<void()>>> switches = {
            {"right on Manage", [&] { screen->chipAction(0, TabChipKey::right); }},
            {"gamepad next on TV Shows", [&] { screen->goToNextTab(); }},
            {"left on Movies", [&] { screen->chipAction(2, TabChipKey::left); }},
    };
    const std::array<const DownloadedMediaGridState *, 4> grids = {nullptr, screen->showsGrid(), screen->moviesGrid(),
                                                                   nullptr};
    std::optional<bool> suppressedAtSwitch;
    QObject::connect(screen.get(), &DownloadsScreenState::tabChanged, screen.get(), [&] {
        if (const DownloadedMediaGridState *grid = grids[std::size_t(screen->currentTab())])
            suppressedAtSwitch = grid->suppressFirstItemFocus();
    });
    for (const auto &[name, move] : switches) {
        screen->chipAction(screen->currentTab(), TabChipKey::select); // into the current tab: the flag clears
        ASSERT_FALSE(screen->tabBarFocused()) << name;
        suppressedAtSwitch.reset();
        move();
        ASSERT_TRUE(suppressedAtSwitch.has_value()) << name << ": no switch";
        EXPECT_TRUE(*suppressedAtSwitch) << name << ": the new page would take the focus";
    }
    EXPECT_EQ(screen->currentTab(), 1);
    EXPECT_EQ(focused(), "tab_chip_tv_shows");
}

TEST_F(DownloadsScreenTest, ResumeAndRetryNeedTheServersClient)
{
    environment.clients.insert("s1", std::make_shared<test::FakeMediaServerClient>("s1"));
    make();
    screen->resume("s1:a");
    screen->resume("s2:b"); // no client for s2: stays paused
    screen->retry("s1:c");
    screen->retry("nokey");
    screen->pause("s2:b");
    screen->cancel("s2:b");
    screen->remove("s2:b");
    EXPECT_EQ(environment.calls,
              (QStringList{"resume s1:a via s1", "retry s1:c via s1", "pause s2:b", "cancel s2:b", "delete s2:b"}));
}

TEST_F(DownloadsScreenTest, TheBannerFlagFollowsOnlyWhetherDownloadsRun)
{
    const MediaItem movie = titledMovie("m", "M");
    environment.items.insert(movie.globalKey(), movie);
    environment.progress = {{.globalKey = movie.globalKey(), .status = DownloadStatus::downloading, .progress = 5}};
    make();
    EXPECT_TRUE(screen->hasActiveDownloads());
    QSignalSpy banner(screen.get(), &DownloadsScreenState::hasActiveDownloadsChanged);
    environment.progress[0].progress = 50;
    Q_EMIT environment.downloadsChanged();
    EXPECT_TRUE(banner.isEmpty()) << "a progress update leaves the banner alone";
    environment.progress[0].status = DownloadStatus::completed;
    Q_EMIT environment.downloadsChanged();
    EXPECT_EQ(banner.size(), 1);
    EXPECT_FALSE(screen->hasActiveDownloads());
}

TEST_F(DownloadsScreenTest, ARunningDownloadsFiguresReachTheTreeAloneAndAnotherStatusReloads)
{
    const MediaItem movie = titledMovie("m", "M");
    environment.items.insert(movie.globalKey(), movie);
    environment.progress = {
            {.globalKey = movie.globalKey(), .status = DownloadStatus::downloading, .progress = 5, .speed = 1024}};
    environment.movies = {titledMovie("a", "A")};
    make();
    environment.movies.clear(); // what the grids would show if they read again
    DownloadProgress moved = environment.progress[0];
    moved.progress = 42;
    moved.speed = 2.0 * 1024 * 1024;
    Q_EMIT environment.downloadProgressChanged(moved);
    EXPECT_EQ(screen->tree()->rows()->rows().at(0).content.progressLine, "42.0% - 2.0 MB/s");
    EXPECT_EQ(screen->moviesGrid()->count(), 1) << "the lists by status are not read again";

    // A status the tree does not show yet: the screen reads its downloads again.
    environment.progress[0].status = DownloadStatus::paused;
    moved.status = DownloadStatus::paused;
    Q_EMIT environment.downloadProgressChanged(moved);
    EXPECT_EQ(screen->tree()->rows()->rows().at(0).content.shownStatus, DownloadStatus::paused);
}

TEST_F(DownloadsScreenTest, TheTreeDeletesAfterTheDialogWithTheScreensTexts)
{
    const MediaItem movie = titledMovie("m", "Heat");
    environment.items.insert(movie.globalKey(), movie);
    environment.progress = {{.globalKey = movie.globalKey(), .status = DownloadStatus::completed, .progress = 100}};
    make();
    environment.confirmAnswer = false;
    screen->tree()->pressButton(0, 0);
    environment.confirmAnswer = true;
    screen->tree()->pressButton(0, 0);
    EXPECT_EQ(environment.calls,
              (QStringList{"confirm Delete download: Delete \"Heat\" from this device?",
                           "confirm Delete download: Delete \"Heat\" from this device?", "delete s1:m"}));
}

TEST_F(DownloadsScreenTest, GridFollowsItsSettingsAndSendsTheFirstColumnLeft)
{
    environment.movies = {titledMovie("a", "A"), titledMovie("b", "B")};
    make();
    DownloadedMediaGridState *grid = screen->moviesGrid();
    EXPECT_EQ(grid->count(), 2);
    EXPECT_FALSE(grid->listMode());
    MediaCardState *card = grid->cardAt(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(grid->cardAt(0), card) << "kept while its item stays";

    QSignalSpy changed(grid, &DownloadedMediaGridState::changed);
    SettingsService &settings = prefs.settingsInstance();
    test::runTask(settings.write(SettingsCatalogue::viewMode, ViewMode::list));
    EXPECT_GE(changed.size(), 1) << "rebuilt at once, without a downloads notification";
    EXPECT_TRUE(grid->listMode());
    test::runTask(settings.write(SettingsCatalogue::libraryDensity, qint64(2)));
    EXPECT_EQ(grid->density(), 2);
    // Outside TV mode the full-card setting changes nothing.
    test::runTask(settings.write(SettingsCatalogue::tvFullCardLayout, true));
    EXPECT_FALSE(grid->fullCardLayout());

    struct Case
    {
        int index;
        int columns;
        bool toRail;
    };
    const Case cases[] = {{0, 1, true},  {3, 1, true},  {0, 5, true}, {5, 5, true},
                          {10, 5, true}, {4, 5, false}, {6, 5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(grid->navigateLeft(c.index, c.columns), c.toRail);
    }

    DownloadedMediaGridState *shows = screen->showsGrid();
    EXPECT_EQ(shows->count(), 0);
    EXPECT_EQ(shows->emptyMessage(), "No downloads yet");
    EXPECT_EQ(shows->emptyDescription(), "Downloaded content will appear here for offline viewing");
}

TEST_F(DownloadsScreenTest, MusicListsAlbumsWithTheirTracksAndPlaysFromTheChosenOne)
{
    const MediaItem album = MediaItem::create(MediaBackend::plex, "al", MediaKind::album,
                                              {.title = QStringLiteral("Album"),
                                               .parentTitle = QStringLiteral(""),
                                               .thumbPath = QStringLiteral("/thumb"),
                                               .serverId = QStringLiteral("s1")});
    const MediaItem empty = MediaItem::create(MediaBackend::plex, "none", MediaKind::album,
                                              {.title = QStringLiteral("Nothing"), .serverId = QStringLiteral("s2")});
    environment.albums = {album, empty};
    environment.tracks.insert("al", {trackItem("t1", 1), trackItem("t2", 2), trackItem("t3", 3)});
    make();
    DownloadedMusicModel *model = screen->music()->entries();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model->count(), 4) << "an album without completed tracks is left out";
    const auto at = [&](int row, int role) { return model->data(model->index(row), role); };
    EXPECT_TRUE(at(0, DownloadedMusicModel::IsHeaderRole).toBool());
    EXPECT_EQ(at(0, DownloadedMusicModel::TitleRole).toString(), "Album");
    EXPECT_EQ(at(0, DownloadedMusicModel::SubtitleRole).toString(), "") << "no album artist: the title alone";
    EXPECT_EQ(at(0, DownloadedMusicModel::CoverRole).toString(), "/art//thumb");
    EXPECT_EQ(at(1, DownloadedMusicModel::SubtitleRole).toString(), "Band") << "the track's artist is always shown";
    EXPECT_TRUE(at(1, DownloadedMusicModel::IsFirstRole).toBool());
    EXPECT_TRUE(at(3, DownloadedMusicModel::IsLastRole).toBool());
    screen->music()->playFrom(3);
    screen->music()->playFrom(0); // a header plays nothing
    EXPECT_EQ(environment.calls, QStringList{"play t1,t2,t3 from 2 of Album"});

    // A change elsewhere in the downloads keeps the list where it is; a new
    // track goes in as one row and moves the last-track mark.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    Q_EMIT environment.downloadsChanged();
    EXPECT_EQ(resets.count() + inserts.count() + changes.count(), 0) << "nothing shows otherwise";
    environment.tracks.insert("al", {trackItem("t1", 1), trackItem("t2", 2), trackItem("t3", 3), trackItem("t4", 4)});
    Q_EMIT environment.downloadsChanged();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts.at(0).at(1).toInt(), 4);
    ASSERT_EQ(changes.count(), 1) << "only the former last track shows otherwise";
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().row(), 3);
    EXPECT_FALSE(at(3, DownloadedMusicModel::IsLastRole).toBool());
    EXPECT_TRUE(at(4, DownloadedMusicModel::IsLastRole).toBool());
    screen->music()->playFrom(1);
    EXPECT_EQ(environment.calls.last(), "play t1,t2,t3,t4 from 0 of Album")
            << "a kept row plays the album as it is now";

    environment.albums.clear();
    Q_EMIT environment.downloadsChanged();
    EXPECT_TRUE(screen->music()->isEmpty());
    EXPECT_EQ(screen->music()->emptyIcon(), 0xE405);
}

// Each track is the shared track row: its number, its artist always, the
// album's block corners, no download badge, a menu; a tap plays the album
// from it even after the list moved. The list's bottom room follows the
// mini player.
TEST_F(DownloadsScreenTest, MusicTracksAreTrackRowsAndTheListClearsTheMiniPlayer)
{
    const MediaItem album = MediaItem::create(MediaBackend::plex, "al", MediaKind::album,
                                              {.title = QStringLiteral("Album"), .serverId = QStringLiteral("s1")});
    environment.albums = {album};
    environment.tracks.insert("al", {trackItem("t1", 1), trackItem("t2", 2)});
    MiniPlayerInsetController inset;
    environment.inset = &inset;
    make();
    DownloadedMusicListState *music = screen->music();
    EXPECT_EQ(music->trackRowAt(0), nullptr) << "a header has no track row";
    TrackRowState *first = music->trackRowAt(1);
    TrackRowState *second = music->trackRowAt(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(music->trackRowAt(1), first) << "one row object per track, kept";
    EXPECT_TRUE(first->isFirst());
    EXPECT_FALSE(first->isLast());
    EXPECT_TRUE(second->isLast());
    EXPECT_TRUE(first->showTrackNumber());
    EXPECT_FALSE(first->showDownloadStatus());
    EXPECT_TRUE(first->enableContextMenu());
    EXPECT_EQ(first->artistLine(), QStringLiteral("Band"));

    // A track ahead of them arrives: the kept row of t2 still plays t2.
    environment.tracks.insert("al", {trackItem("t0", 0), trackItem("t1", 1), trackItem("t2", 2)});
    Q_EMIT environment.downloadsChanged();
    EXPECT_FALSE(first->isFirst()) << "the first-track corners moved to t0";
    second->tap();
    EXPECT_EQ(environment.calls.last(), "play t0,t1,t2 from 2 of Album");

    QSignalSpy moved(music, &DownloadedMusicListState::bottomInsetChanged);
    EXPECT_EQ(music->bottomInset(), 16);
    music->followMiniPlayer();
    inset.setOverlayHeight(96);
    EXPECT_EQ(music->bottomInset(), 16 + 96);
    EXPECT_EQ(moved.count(), 1);
}

} // namespace
} // namespace zorvan
