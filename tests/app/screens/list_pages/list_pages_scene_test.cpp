// The search tab and a collection page as QML draws them over their states:
// results of two servers with the kind chips, a collection with skeleton
// cards below the loaded ones. With ZORVAN_SCENE_SHOTS set to a folder, the
// scenes are saved there as PNG files to be looked at.
#include "app/i18n/translation_provider.h"
#include "app/screens/lists/actor_media_screen.h"
#include "app/screens/lists/collection_detail_screen.h"
#include "app/screens/lists/hub_detail_screen.h"
#include "app/screens/playlist/playlist_detail_screen.h"
#include "app/screens/search_screen.h"
#include "app/theme/app_fonts.h"
#include "app/utils/material_icons.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "tests/app/screens/list_pages/list_pages_fixture.h"
#include "tests/app/widgets/ui_scene.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <functional>

namespace zorvan {
namespace {

using test::qs;

// With zero or less it finishes without a wait, so one hook can let some requests through and hold
// others. The sleep ends when the test advances the clock.
QCoro::Task<void> holdIfPositive(qint64 ms)
{
    if (ms > 0)
        co_await sleepFor(ms);
}

// Search answered at once by the given per-server items.
class SceneSearchEnvironment : public SearchScreenEnvironment
{
public:
    const i18n::Translations &texts() const override { return cards_.texts(); }
    // These ids match the serverId values given to the pool's items.
    QStringList visibleOnlineServerIds() const override { return {qs("A"), qs("B")}; }
    bool showsServerNames() const override { return true; }
    QCoro::Task<void> hiddenLibrariesLoaded() override { co_return; }
    QSet<QString> hiddenLibraryKeys() const override { return {}; }
    // Ignores the abort controller and the hidden libraries, and finishes without suspending.
    // `candidates` holds the whole pool while `items` holds its ranking for the query. Both
    // servers are marked as succeeded, so the state sees a complete answer.
    QCoro::Task<SearchAggregation> searchAcrossServers(QString query, AbortController *, QSet<QString>) override
    {
        SearchAggregation result;
        result.candidates = pool;
        result.items = rankMediaSearchResults(pool, query);
        result.succeededServerIds.add(qs("A"));
        result.succeededServerIds.add(qs("B"));
        co_return result;
    }
    std::shared_ptr<MediaServerClient> clientForServer(const QString &) const override { return nullptr; }
    std::optional<QString> libraryLabelFor(const MediaItem &) const override { return std::nullopt; }
    void showInfoSnackBar(const QString &) override {}
    void showErrorSnackBar(const QString &) override {}
    // Runs the action in a later turn instead of inside the call, so the caller finishes first. A
    // test using this environment has no frame queue to run by hand.
    void afterNextFrame(std::function<void()> action) override { runInNextTurn(std::move(action)); }
    void focusSideRail() override {}
    MediaCardEnvironment &cards() override { return cards_; }

    QList<MediaItem> pool;
    test::BrowseCardEnvironment cards_;
};

// Draws real page components in a window over states the test builds. Two kinds of time are in
// play: the manual clock, moved through settle(), and the window's own rendering, which goes on in
// real time.
class ListPagesSceneTest : public test::UiScene
{
protected:
    // Fonts and singletons are set up before loadHome(), since the QML created there may already
    // use them. Window and navigator are then given the size that the tests also give their pages.
    void load(const QByteArray &qml)
    {
        registerIconFonts();
        registerAppFonts();
        QmlSingletons::provide(engine, texts);
        loadHome(qml);
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
    }
    // Does nothing when the variable is unset or empty, so a normal run writes no files. The three
    // frames let recent changes reach the picture before it is grabbed.
    void shoot(const char *name)
    {
        const QString folder = qEnvironmentVariable("ZORVAN_SCENE_SHOTS");
        if (folder.isEmpty())
            return;
        frame(3);
        window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }
    // The state is passed as an initial property, so bindings find it while the page is being
    // created. The page comes back without a visual parent or size: the caller sets both and
    // deletes it. If creation fails, the expectation reports the QML errors and null is returned,
    // which is why callers assert on the result.
    QQuickItem *make(const QString &file, QObject *state, const char *property)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/") + file));
        const QVariantMap properties{{QString::fromLatin1(property), QVariant::fromValue(state)}};
        auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        EXPECT_TRUE(page) << component.errorString().toStdString();
        return page;
    }
    // The first ten rounds let posted work start its timers, then the clock moves, then ten more
    // rounds deliver and draw what came due. A timer started after the move would still have its
    // whole interval to wait.
    void settle(qint64 ms = 0)
    {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            frame();
        }
        if (ms > 0)
            clock.advance(ms);
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            frame();
        }
    }
    i18n::TranslationProvider texts{locale};
};

TEST_F(ListPagesSceneTest, SearchShowsResultsOfTwoServersWithKindChips)
{
    load("import QtQuick\nItem { width: 1280; height: 720 }");
    SceneSearchEnvironment env;
    const char *titles[] = {"Star Wars", "Star Trek", "A Star Is Born", "Stardust", "Lone Star"};
    // The years step by 7, from 1977 to 2005, so each film has its own.
    for (int i = 0; i < 5; ++i) {
        env.pool << MediaItem::create(
                MediaBackend::plex, QString::number(i), MediaKind::movie,
                {.title = qs(titles[i]), .year = 1977 + i * 7, .serverId = qs("A"), .serverName = qs("Living Room")});
    }
    // Episodes come from server B alone and on another backend, so the results mix two kinds as
    // well as two servers.
    for (int i = 0; i < 3; ++i) {
        env.pool << MediaItem::create(MediaBackend::jellyfin, QStringLiteral("e%1").arg(i), MediaKind::episode,
                                      {.title = QStringLiteral("Star Crossed %1").arg(i + 1),
                                       .parentIndex = 1,
                                       .index = i + 1,
                                       .grandparentTitle = qs("Night Sky"),
                                       .serverId = qs("B"),
                                       .serverName = qs("Basement")});
    }
    // Declared after env, so it is destroyed first and does not outlive the environment it was
    // built on.
    SearchScreenState state(env);
    state.mount();
    // This page takes its state inside a `body` map, not as a property of its own, so make() does
    // not fit and the component is created here.
    QVariantMap body{{qs("searchScreen"), QVariant::fromValue(&state)}};
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/SearchScreen.qml")));
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{qs("body"), body}}));
    ASSERT_TRUE(page) << component.errorString().toStdString();
    page->setParentItem(home);
    page->setSize(QSizeF(1280, 720));
    // The page is already in place, so the results arrive while it is shown. Moving the clock by
    // 500 ms lets a search put off by a timer come due, and the second settle() draws what it
    // brought.
    state.setSearchText(qs("star"));
    settle(500);
    settle();
    EXPECT_EQ(state.body(), SearchScreenState::Body::results);
    // Only server B's items are episodes, so this chip shows that its results reached the page
    // too.
    EXPECT_TRUE(item("searchKindChip:episode"));
    EXPECT_TRUE(item("searchResult:0"));
    shoot("search_star");
    // The page goes before its state, which lives on the stack, so no binding is left reading a
    // destroyed object.
    delete page;
    state.unmount();
}

TEST_F(ListPagesSceneTest, CollectionShowsSkeletonCardsBelowTheLoadedOnes)
{
    load("import QtQuick\nItem { width: 1280; height: 720 }");
    test::FakePageEnvironment env;
    auto server = std::make_shared<test::PageServer>(qs("s1"));
    env.lookup.servers.push_back(server);
    QList<MediaItem> members;
    // With a first page of 200, items 0 to 199 get loaded and 200 to 449 remain to be drawn as
    // skeletons.
    for (int i = 0; i < 450; ++i) {
        members << MediaItem::create(
                MediaBackend::plex, QString::number(i), MediaKind::movie,
                {.title = QStringLiteral("Heist %1").arg(i), .year = 1990 + i % 30, .serverId = qs("s1")});
    }
    server->children.insert(qs("c1"), members);
    // Only the first page answers: the later ones stay skeletons.
    test::PageServer *raw = server.get();
    // The server logs a request before it reaches this hook, so the first one sees a size of 1 and
    // passes, while the second sees 2 and is held for 1000000 ms. The raw pointer avoids a cycle:
    // a shared pointer stored in the server's own member would keep it alive for good.
    server->beforeCall = [raw](QString) { return holdIfPositive(raw->requests.size() > 1 ? 1000000 : 0); };
    MediaItem collection = MediaItem::create(MediaBackend::plex, qs("c1"), MediaKind::collection,
                                             {.title = qs("Heist Films"), .serverId = qs("s1")});
    CollectionDetailScreenState state(env, collection);
    // Created before mount(), so the page goes from an unloaded state to a loaded one while it is
    // on screen.
    QQuickItem *page = make(qs("lists/CollectionDetailScreen.qml"), &state, "screen");
    ASSERT_TRUE(page);
    page->setParentItem(home);
    page->setSize(QSizeF(1280, 720));
    state.mount();
    settle();
    auto *rows = page->findChild<QQuickItem *>(qs("listPageRows"));
    ASSERT_TRUE(rows);
    // Scroll to the end of the first page: cards above, skeletons below.
    const int columns = page->property("columns").toInt();
    // The row index below divides by this number.
    ASSERT_GT(columns, 0);
    // Row 0 is the page's header, hence the 1. With 6 columns, 199 / 6 is 33, so row 34 goes to
    // the top; it holds cards 198 to 203, both loaded and skeleton. With 5 columns it is row 40,
    // holding 195 to 199, and the skeletons begin in the row below.
    QMetaObject::invokeMethod(rows, "positionViewAtIndex", Q_ARG(int, 1 + 199 / columns),
                              Q_ARG(int, 1 /* ListView.Beginning */));
    settle();
    EXPECT_TRUE(item("listPageCard:199"));
    EXPECT_TRUE(item("skeletonCard:200"));
    shoot("collection_skeletons");
    state.unmount();
    delete page;
    // The stalled requests end; the page is gone, so nothing is applied.
    clock.advance(1000000);
    // Lets the released requests run on while the environment, server and state still exist,
    // instead of leaving them suspended past the end of the test.
    QCoreApplication::processEvents();
}

TEST_F(ListPagesSceneTest, HubPlaylistAndPersonPagesLoadOverTheirStates)
{
    load("import QtQuick\nItem { width: 1280; height: 720 }");
    test::FakePageEnvironment env;
    auto server = std::make_shared<test::PageServer>(qs("s1"));
    env.lookup.servers.push_back(server);
    // The playlist and the person get their members from the server by id, while the hub below
    // brings its own four items.
    server->children.insert(qs("pl"), test::numberedItems(5));
    server->children.insert(qs("p1"), test::numberedItems(3));
    MediaHub hub;
    hub.hubKey = qs("/hubs/sections/1/recent");
    hub.title = qs("Recently Added");
    hub.serverId = qs("s1");
    hub.items = test::numberedItems(4);
    HubDetailScreenState hubState(env, HubDetailRequest{.hub = hub});
    PlaylistDetailScreenState playlistState(
            env, MediaPlaylist{.id = qs("pl"), .name = qs("Mix"), .mediaType = qs("video"), .serverId = qs("s1")});
    ActorMediaScreenState personState(env,
                                      ActorMediaRequest{.actorName = qs("Ann"),
                                                        .personId = qs("p1"),
                                                        .thumbPath = qs("/Items/p1/Images/Primary"),
                                                        .serverId = qs("s1")});
    // Held as QObject pointers, so one loop can serve three unrelated state types; make() passes
    // them on in that form.
    const std::pair<QString, QObject *> pages[] = {{qs("lists/HubDetailScreen.qml"), &hubState},
                                                   {qs("playlist/PlaylistDetailScreen.qml"), &playlistState},
                                                   {qs("lists/ActorMediaScreen.qml"), &personState}};
    // All three are mounted before their pages exist, so each page is created over a state that
    // has already started.
    hubState.mount();
    playlistState.mount();
    personState.mount();
    for (const auto &[file, state] : pages) {
        QQuickItem *page = make(file, state, "screen");
        ASSERT_TRUE(page) << file.toStdString();
        page->setParentItem(home);
        page->setSize(QSizeF(1280, 720));
        settle();
        EXPECT_TRUE(page->findChild<QQuickItem *>(qs("listPageRows"))) << file.toStdString();
        if (state == &personState) {
            // The person's page shows the portrait the cast strip had.
            // The header is a row of the page's list: looked for among the items.
            std::function<QQuickItem *(QQuickItem *)> find = [&find](QQuickItem *at) -> QQuickItem * {
                // The walk follows childItems(), the visual tree, because a list's rows hang under
                // its content item, while findChild() follows QObject ownership and can miss them.
                if (at->objectName() == u"actorPhoto")
                    return at;
                for (QQuickItem *child : at->childItems())
                    if (QQuickItem *found = find(child))
                        return found;
                return nullptr;
            };
            // The rows are made when the window's render loop polishes the
            // list, which a loaded machine may not have done within settle().
            const QQuickItem *photo = nullptr;
            // The predicate stores what it finds, so the last result is still in `photo` when the
            // wait ends. A timeout leaves it null, which the next line catches.
            QTest::qWaitFor([&] { return (photo = find(page)) != nullptr; });
            ASSERT_TRUE(photo);
            // Both values come from the request; the image needs the server id as well as the path
            // to know where to load from.
            EXPECT_EQ(photo->property("imagePath").toString(), qs("/Items/p1/Images/Primary"));
            EXPECT_EQ(photo->property("serverId").toString(), qs("s1"));
        }
        // Removed before the next round, so that a single page is in the scene at a time.
        delete page;
    }
    hubState.unmount();
    playlistState.unmount();
    personState.unmount();
}

// A list page environment whose sheets are drawn over the page, as the
// application's are.
class SheetPageEnvironment : public test::FakePageEnvironment
{
public:
    // Replaces the base's promise with a real overlay: the coroutine now lasts until the
    // controller reports the sheet closed. `page` is a path below the screens folder, and the
    // state reaches the QML as its `sheet` property.
    QCoro::Task<void> showSheet(QString page, QObject *state) override
    {
        shownSheets << page;
        const QPointer<QQuickItem> at(view);
        const QUrl url(QStringLiteral("qrc:/Zorvan/screens/") + page);
        const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue(state)}};
        const AdaptiveSheetOptions options{.showDragHandle = true};
        co_await OverlaySheetController::showAdaptivePage(at, url, properties, options);
    }
    // The call is counted even without a view. The close goes through the controller, as the
    // promise in the base class is not used by this showSheet().
    void closeSheet() override
    {
        ++sheetCloses;
        if (view)
            OverlaySheetController::closeAdaptive(view);
    }
    // Set by the test once the page exists and before a sheet is opened over it. It turns null
    // when the page is deleted.
    QPointer<QQuickItem> view;
};

TEST_F(ListPagesSceneTest, HubSortActionOpensTheSortSheetOverThePage)
{
    load("import QtQuick\nItem { width: 1280; height: 720 }");
    SheetPageEnvironment env;
    MediaHub hub;
    hub.hubKey = qs("k");
    hub.title = qs("Top Picks");
    hub.serverId = qs("s1");
    const char *titles[] = {"Heat", "Alien", "Vertigo", "Brazil", "Metropolis", "Jaws", "Ran", "Casablanca"};
    // Paired with the titles by index. Two films share 1985, but the oldest (Metropolis, 1927) and
    // the newest (Heat, 1995) are unique, so the checks on both ends do not depend on how ties are
    // ordered. Heat also comes first before sorting, so an unsorted list would fail.
    const int years[] = {1995, 1979, 1958, 1985, 1927, 1975, 1985, 1942};
    for (int i = 0; i < 8; ++i) {
        hub.items << MediaItem::create(MediaBackend::plex, QString::number(i), MediaKind::movie,
                                       {.title = qs(titles[i]), .year = years[i], .serverId = qs("s1")});
    }
    HubDetailScreenState state(env, HubDetailRequest{.hub = hub});
    state.mount();
    QQuickItem *page = make(qs("lists/HubDetailScreen.qml"), &state, "screen");
    ASSERT_TRUE(page);
    page->setParentItem(home);
    page->setSize(QSizeF(1280, 720));
    env.view = page;
    settle();
    // Runs what the page put off with afterNextFrame(); this environment does not run such actions
    // by itself.
    env.runFrames();
    QStringList actions;
    for (const QVariant &action : state.appBarActionsForView())
        actions << action.toMap().value(qs("actionId")).toString();
    // Comparing the whole list also shows that no other action is offered for this hub.
    EXPECT_EQ(actions, QStringList{qs("sort")});
    // The Sort action is drawn in the app bar, its icon in the text colour.
    QQuickItem *sortAction = item("sort");
    ASSERT_TRUE(sortAction);
    EXPECT_TRUE(sortAction->isVisible());
    // An icon can exist and still be painted with a fully transparent colour, so the colour's
    // alpha is checked and not just the item.
    bool iconDrawn = false;
    for (QQuickItem *child : sortAction->findChildren<QQuickItem *>()) {
        if (child->property("icon").toInt() == 0xE164)
            iconDrawn = child->property("color").value<QColor>().alpha() > 0;
    }
    EXPECT_TRUE(iconDrawn);

    state.runAction(qs("sort"));
    settle();
    ASSERT_TRUE(state.sortSheet());
    EXPECT_TRUE(item("sortBottomSheet"));
    // Index 1 is the sort whose key turns out to be "year" below.
    state.sortSheet()->handleSortSelect(1);
    settle(300);
    // settle() moves the manual clock, but the sheet's slide needs real time to pass before the
    // picture is taken.
    QTest::qWait(400); // the sheet slides in
    shoot("hub_sort_sheet");
    // The false asks for ascending order, which puts 1927 first and 1995 last.
    state.sortSheet()->handleDirectionChange(1, false);
    settle(300);
    env.runFrames();
    settle();
    // One close for both steps: picking a sort and then its direction must not close the sheet
    // twice.
    EXPECT_EQ(env.sheetCloses, 1);
    ASSERT_TRUE(state.selectedSort());
    EXPECT_EQ(state.selectedSort()->key, qs("year"));
    EXPECT_EQ(state.shownItems().first().title(), qs("Metropolis"));
    EXPECT_EQ(state.shownItems().last().title(), qs("Heat"));
    // The grid draws the new order.
    QQuickItem *firstCard = item("listPageCard:0");
    ASSERT_TRUE(firstCard);
    // Compares object identity, so the first card on screen must be the very object the state now
    // holds at position 0, not one left from the old order.
    EXPECT_EQ(firstCard->property("card").value<QObject *>(), state.cardAt(0));
    QTest::qWait(400);
    shoot("hub_sorted_by_year");
    delete page;
    state.unmount();
}

} // namespace
} // namespace zorvan
