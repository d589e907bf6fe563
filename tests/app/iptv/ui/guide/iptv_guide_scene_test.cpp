// The programme guide as its QML page draws it over its state and the fake
// engine, pushed the way the home pushes it: rows and pills, the arrow keys
// between tiles and pills, Enter, Escape and the programme details sheet.
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/guide/iptv_guide_screen.h"
#include "app/iptv/ui/guide/programme_details.h"
#include "app/iptv/ui/guide/quick_iptv_guide_environment.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_screens.h"
#include "app/utils/material_icons.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <algorithm>

namespace zorvan {
namespace {

using test::FakeIptvService;
using test::spinUntil;

// Milliseconds of a local time on one fixed date, so the results do not depend on the day the
// tests run.
qint64 todayAt(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 30), QTime(hour, minute)).toMSecsSinceEpoch();
}

// Counts the items of this name that are on show. A hidden item ends the walk for its whole
// subtree, so nothing below it is counted.
int countVisible(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return 0;
    int count = item->objectName() == name ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countVisible(child, name);
    return count;
}

// Appends each item of this name in the subtree, hidden ones included, in child order, which need
// not be the order on screen.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (!item)
        return;
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

// Stands in for the player, search and details sheet, so that a key press leaves a record instead
// of opening anything. The callbacks for favourites and watching are dropped here; the details
// sheet test passes its own.
struct RecordingGuideEnvironment final : IptvGuideEnvironment
{
    void openPlayer(const Channel &channel, IptvService &, QList<Channel>) override { played.append(channel.id); }
    void openSearch(IptvService &) override { ++searches; }
    void openLiveTvSettings() override {}
    void showProgrammeDetails(const Channel &, const Programme &programme, bool, std::function<void(bool)>,
                              std::function<void()>) override
    {
        details.append(programme.title);
    }

    QStringList played;
    QStringList details;
    int searches = 0;
};

// Sets the fake engine's data in the constructor, before anything asks for it; a test then calls
// openGuide() first, which fills in page and guide. Until then both are null, and tile() and
// focusedTop() have nothing to measure against.
class IptvGuideSceneTest : public test::UiScene
{
protected:
    IptvGuideSceneTest()
    {
        // 20:47 puts the axis origin at 20:30, with the first programme of n1 on air and its
        // second still to come.
        clock.setWallMs(todayAt(20, 47));
        Playlist playlist;
        playlist.id = QStringLiteral("p1");
        playlist.name = QStringLiteral("My TV");
        fake->playlistList = {playlist};
        fake->categoryLists.insert(
                QStringLiteral("p1"),
                {ChannelCategory{QStringLiteral("p1"), QStringLiteral("news"), QStringLiteral("News")}});
        QList<Channel> channels;
        for (const char *id : {"n1", "n2", "n3"}) {
            Channel channel;
            channel.playlistId = QStringLiteral("p1");
            channel.id = QString::fromLatin1(id);
            channel.name = QStringLiteral("Channel ") + channel.id;
            channel.categoryId = QStringLiteral("news");
            channels.append(channel);
        }
        fake->channelLists.insert(QStringLiteral("p1"), channels);
        const auto programme = [](const QString &channel, qint64 start, qint64 end, const QString &title) {
            Programme p;
            p.playlistId = QStringLiteral("p1");
            p.channelId = channel;
            p.startMs = start;
            p.endMs = end;
            p.title = title;
            return p;
        };
        // n3 gets no programme, so its row shows the placeholder pill. The first programme of n1
        // begins before the 20:30 origin and is drawn from the axis start.
        fake->programmeList = {
                programme(QStringLiteral("n1"), todayAt(20, 0), todayAt(21, 0), QStringLiteral("Airing")),
                programme(QStringLiteral("n1"), todayAt(21, 0), todayAt(22, 0), QStringLiteral("Later")),
                programme(QStringLiteral("n2"), todayAt(20, 30), todayAt(23, 0), QStringLiteral("Film")),
        };
    }

    // Requests still in flight end while the fake engine is there.
    ~IptvGuideSceneTest() override { test::drainEvents(20); }

    // Returns void because the ASSERT macros can only be used in a function that does. The
    // controller and the singletons are put in place before loadHome() loads any QML.
    void openGuide()
    {
        registerIconFonts();
        screens.setController(&controller);
        QmlSingletons::provide(engine, screens);
        QmlSingletons::provide(engine, texts);
        loadHome(test::homeButtonQml);
        pushIptvGuideScreen(home, controller, QStringLiteral("p1"), GuideCategory::provider(QStringLiteral("news")));
        ASSERT_TRUE(spinUntil([&] {
            frame();
            return item("iptvGuideScreen") != nullptr;
        }));
        page = item("iptvGuideScreen");
        // The page brings its own guide state, so the recording environment can only be set once
        // the page exists.
        guide = page->property("guideState").value<IptvGuideScreen *>();
        ASSERT_TRUE(guide);
        guide->setEnvironment(&environment);
        // Two pills in row 0 and one in each of the others, once loaded.
        ASSERT_TRUE(spinUntil([&] {
            frame();
            // Before loading, each of the three rows shows one placeholder, so four pills mean
            // that n1 has both its programmes. n2 shows one pill either way, so its programmes are
            // checked for directly.
            return countVisible(page, QStringLiteral("guidePill")) == 4
                    && !guide->programmesOf(ChannelKey{QStringLiteral("p1"), QStringLiteral("n2")}).isEmpty();
        }));
        frame(2);
    }

    QQuickItem *focused() const
    {
        FocusNode *node = manager->primaryFocus();
        return node ? node->item() : nullptr;
    }
    // The programme index of the focused pill: -1 is the placeholder, so -2 stands for no focus.
    // An item without the property reads as 0, so tests also check focusedName() where focus may
    // be on a tile.
    int focusedProgramme() const { return focused() ? focused()->property("programme").toInt() : -2; }
    // The tile of the row counted from the top, or null past the last one. Sorting by position in
    // the page is needed because child order does not tell which row a tile is in.
    QQuickItem *tile(int row) const
    {
        QList<QQuickItem *> tiles;
        collect(page, QStringLiteral("guideChannelTile"), tiles);
        std::sort(tiles.begin(), tiles.end(), [&](QQuickItem *a, QQuickItem *b) {
            return a->mapToItem(page, QPointF()).y() < b->mapToItem(page, QPointF()).y();
        });
        return row < tiles.size() ? tiles.at(row) : nullptr;
    }
    double focusedTop() const { return focused() ? focused()->mapToItem(page, QPointF()).y() : -1; }

    // Declared before the controller, whose initializer copies this pointer: the test and the
    // controller then work on the same fake engine.
    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
    IptvScreens screens{nullptr};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    RecordingGuideEnvironment environment;
    QQuickItem *page = nullptr;
    IptvGuideScreen *guide = nullptr;
};

TEST_F(IptvGuideSceneTest, ShowsRowsAndPillsAndWalksThemWithTheArrows)
{
    openGuide();
    EXPECT_EQ(countVisible(page, QStringLiteral("guideChannelTile")), 3);
    EXPECT_TRUE(item("guideNowLine")->isVisible());
    EXPECT_EQ(guide->categoryLabel(), QStringLiteral("News"));

    auto *first = qobject_cast<FocusableWrapperState *>(tile(0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->requestFocus());
    frame();
    // Taken from the tile; the pills of a row share its top, so this value also tells later
    // whether focus is back in the first row.
    const double rowTop = focusedTop();

    // Right from the tile: the airing programme; again: the later one.
    press(Qt::Key_Right);
    frame();
    EXPECT_EQ(focusedName(), QStringLiteral("guidePill"));
    EXPECT_EQ(focusedProgramme(), 0);
    press(Qt::Key_Right);
    frame();
    EXPECT_EQ(focusedProgramme(), 1);
    // Past the last programme the focus stays.
    press(Qt::Key_Right);
    frame();
    EXPECT_EQ(focusedProgramme(), 1);

    // Enter on a programme still to come opens its details.
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(environment.details, QStringList{QStringLiteral("Later")});
    // The programme from 21:00 has not begun at 20:47, so Enter must not start the channel.
    EXPECT_TRUE(environment.played.isEmpty());

    // Down: the next row's programme; Up: back to the first row.
    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), QStringLiteral("guidePill"));
    EXPECT_GT(focusedTop(), rowTop);
    // The film of n2 runs from 20:30 and is on air, so the same key that opened details above
    // plays the channel here.
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(environment.played, QStringList{QStringLiteral("n2")});
    // Up: the first row's pill nearest above, the later one.
    press(Qt::Key_Up);
    frame();
    EXPECT_DOUBLE_EQ(focusedTop(), rowTop);
    EXPECT_EQ(focusedProgramme(), 1);

    // Left walks back to the airing one, then to the tile, where Enter plays.
    press(Qt::Key_Left);
    frame();
    EXPECT_EQ(focusedProgramme(), 0);
    press(Qt::Key_Left);
    frame();
    EXPECT_EQ(focusedName(), QStringLiteral("guideChannelTile"));
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(environment.played, (QStringList{QStringLiteral("n2"), QStringLiteral("n1")}));

    // The context-menu key on the tile opens the channel menu; Enter on its
    // first entry adds the channel to the favourites.
    press(Qt::Key_Menu);
    // Searched from the window's content item and not from the page, so the menu is found wherever
    // in the window it is placed.
    ASSERT_TRUE(spinUntil([&] {
        frame();
        return countVisible(window.contentItem(), QStringLiteral("guideChoice_1")) == 1;
    }));
    frame(2);
    press(Qt::Key_Return);
    // The request goes through coroutines, so it is waited for rather than expected right after
    // the key press.
    ASSERT_TRUE(spinUntil([&] {
        frame();
        return fake->count(QStringLiteral("setFavorite")) == 1;
    }));
    EXPECT_EQ(fake->requests.filter(QStringLiteral("setFavorite")),
              QStringList{QStringLiteral("setFavorite(ChannelKey(p1/n1) on)")});
    EXPECT_TRUE(spinUntil([&] {
        frame();
        return countVisible(window.contentItem(), QStringLiteral("guideChoice_1")) == 0;
    }));

    // "/" opens the search.
    press(Qt::Key_Slash);
    frame();
    EXPECT_EQ(environment.searches, 1);
}

TEST_F(IptvGuideSceneTest, RightScrollsTheTimeAxisToAProgrammeOutOfView)
{
    openGuide();
    // 50 minutes in view: the later programme of n1 starts at its edge.
    guide->setViewport(300);
    frame(2);
    ASSERT_TRUE(qobject_cast<FocusableWrapperState *>(tile(0))->requestFocus());
    frame();
    press(Qt::Key_Right);
    frame();
    ASSERT_EQ(focusedProgramme(), 0);
    // The later pill runs from 180 to 536 and is wider than the 300 points in view, so its start
    // goes to the left edge and the offset becomes 180.
    press(Qt::Key_Right);
    frame();
    EXPECT_EQ(focusedProgramme(), 1);
    EXPECT_DOUBLE_EQ(guide->offset(), 180);
}

TEST_F(IptvGuideSceneTest, APlaylistChangeLoadsTheRowsInViewAgain)
{
    openGuide();
    // The three rows were loaded together when the guide opened; the count below relies on
    // starting from 1.
    ASSERT_EQ(fake->count(QStringLiteral("programmes")), 1);
    Programme news;
    news.playlistId = QStringLiteral("p1");
    news.channelId = QStringLiteral("n3");
    news.startMs = todayAt(20, 30);
    news.endMs = todayAt(21, 30);
    news.title = QStringLiteral("News");
    // Added before the playlists change, so that the reload it sets off finds a programme for the
    // row that had none.
    fake->programmeList.append(news);
    // A refresh shows in the playlists list.
    Playlist refreshed;
    refreshed.id = QStringLiteral("p1");
    refreshed.name = QStringLiteral("My TV");
    // The new time makes this list differ from the one the guide already has; it is the only thing
    // that changes about the playlist.
    refreshed.lastRefreshedAt = todayAt(20, 46);
    fake->setPlaylists({refreshed});
    ASSERT_TRUE(spinUntil([&] {
        frame();
        return !guide->programmesOf(ChannelKey{QStringLiteral("p1"), QStringLiteral("n3")}).isEmpty();
    }));
    EXPECT_EQ(fake->count(QStringLiteral("programmes")), 2);
    // Every row in view, in one request.
    const QString request = fake->requests.filter(QStringLiteral("programmes")).last();
    for (const char *row : {"n1", "n2", "n3"})
        EXPECT_TRUE(request.contains(QLatin1String(row))) << request.toStdString();
}

TEST_F(IptvGuideSceneTest, EscapeLeavesTheGuide)
{
    openGuide();
    // The home and the guide above it.
    ASSERT_EQ(navigator->depth(), 2);
    press(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] {
        frame();
        return navigator->depth() == 1;
    }));
}

// Opens the real sheet by calling showProgrammeDetails() itself, since the recording environment
// would only note the title.
TEST_F(IptvGuideSceneTest, TheDetailsSheetShowsTheProgrammeAndClosesBeforeWatching)
{
    openGuide();
    // A copy: the number given to it changes the sheet's channel line and leaves the guide's rows
    // as they are.
    Channel channel = guide->rows()->channels().first();
    channel.number = 7;
    Programme later = guide->programmesOf(ChannelKey{QStringLiteral("p1"), QStringLiteral("n1")}).at(1);
    later.subtitle = QStringLiteral("Part two");
    QList<bool> favourites;
    // Starts as true, so the last check also fails if watch() never calls back.
    bool openWhenWatched = true;
    ProgrammeDetails *details = showProgrammeDetails(
            page, channel, false, [&](bool favorite) { favourites.append(favorite); },
            [&] {
                // Looks at the sheet from inside the watch callback, the one moment that shows
                // whether it was closed before the player would open.
                QQuickItem *title = item("programmeDetailsTitle");
                openWhenWatched = title && title->isVisible();
            },
            later);
    ASSERT_TRUE(details);
    ASSERT_TRUE(spinUntil([&] {
        frame();
        QQuickItem *title = item("programmeDetailsTitle");
        return title && title->isVisible();
    }));
    EXPECT_EQ(item("programmeDetailsTitle")->property("text").toString(), QStringLiteral("Later"));
    EXPECT_EQ(details->channelLine(), QStringLiteral("7  Channel n1"));
    EXPECT_FALSE(item("programmeDetailsTiming")->property("text").toString().isEmpty());

    details->toggleFavorite();
    details->toggleFavorite();
    // The sheet keeps the state itself: it started as no favourite, so two toggles send true, then
    // false, and the label is back to adding.
    EXPECT_EQ(favourites, (QList<bool>{true, false}));
    EXPECT_EQ(details->favoriteLabel(), QStringLiteral("Add to Favorites"));

    details->watch();
    EXPECT_FALSE(openWhenWatched);
}

} // namespace
} // namespace zorvan
