/*
 * Loads the QML of the libraries page and of its two sheets into a real window, drives it from C++
 * states over fake data, and searches the drawn items for expected texts. Loading is asynchronous,
 * so the tests poll: each turn runs pending frames and the event loop until the state is ready or
 * ten seconds have passed. Assertions after a loop tell a timeout from success. A picture is saved
 * only when an environment variable names a path for it.
 */
#include "app/screens/libraries/filters_bottom_sheet.h"
#include "app/screens/libraries/libraries_screen.h"
#include "app/screens/libraries/tabs/library_browse_tab.h"
#include "app/screens/libraries/tabs/library_tab_handles.h"
#include "app/widgets/sheets/sort_bottom_sheet.h"

#include "app/i18n/translation_provider.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/utils/clock.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"
#include "tests/app/screens/libraries/library_tab_fixture.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;
using namespace Qt::StringLiterals;

namespace {

using zorvan::test::hasText;

// The page's providers in memory; frames through the tabs' scheduler.
class SceneLibrariesEnvironment final : public LibrariesScreenEnvironment
{
public:
    // The tabs' environment is held by reference and must outlive this object; the fixture
    // declares it earlier, so it is destroyed later.
    SceneLibrariesEnvironment(FakeLibraryTabEnvironment &tabs, std::shared_ptr<StorageService> storage)
        : m_tabs(tabs), m_storage(std::move(storage))
    {}

    // Taken from the tabs' environment, so the page and its tabs speak the same language.
    const i18n::Translations &texts() const override { return m_tabs.texts(); }
    QList<MediaLibrary> libraries() const override { return all; }
    bool librariesLoading() const override { return false; }
    QSet<QString> hiddenLibraryKeys() const override { return {}; }
    // Completes without suspending, so start-up does not wait for hidden libraries.
    QCoro::Task<void> hiddenLibrariesReady() override { co_return; }
    QCoro::Task<void> hideLibrary(QString) override { co_return; }
    QCoro::Task<void> unhideLibrary(QString) override { co_return; }
    QCoro::Task<std::shared_ptr<StorageService>> storage() override
    {
        co_return std::shared_ptr<StorageService>(m_storage);
    }
    bool hasClientForServer(const QString &) const override { return true; }
    bool isKeyboardMode() const override { return false; }
    void addPostFrameCallback(std::function<void()> callback) override
    {
        // Passing the callback on keeps one queue for the page and its tabs, so a test has a
        // single place to run frames from.
        m_tabs.addPostFrameCallback(std::move(callback));
    }
    // Together with the answers below, this describes a desktop window with side navigation,
    // neither TV nor mobile.
    bool usesSideNavigation() const override { return true; }
    bool isTv() const override { return false; }
    bool isMobile() const override { return false; }
    bool groupLibrariesByServer() const override { return true; }
    void focusSidebar() override {}
    void showLibraryManagementSheet(std::function<void()>, std::function<void(MediaLibrary)>) override
    {
        ++sheetsShown;
    }

    QList<MediaLibrary> all;
    int sheetsShown = 0;

private:
    FakeLibraryTabEnvironment &m_tabs;
    std::shared_ptr<StorageService> m_storage;
};

// The libraries page in a 1280x720 window over the real tabs of a Plex
// movie library: the tab chips, the page actions and the browse tab.
class LibrariesPageScene : public PrefsFixture
{
protected:
    // Lets the fixture supply the environment for the cards. The pointer is null until SetUp sets
    // it, and the object it points to belongs to the fixture.
    struct CardsEnv : FakeLibraryTabEnvironment
    {
        using FakeLibraryTabEnvironment::FakeLibraryTabEnvironment;
        MediaCardEnvironment *cards = nullptr;
        MediaCardEnvironment *cardEnvironment() const override { return cards; }
    };

    void SetUp() override
    {
        // Fonts are registered before any QML item is created, so texts and icons can find them
        // from the start.
        registerAppFonts();
        registerIconFonts();
        tabs = std::make_unique<CardsEnv>(context(), storage());
        // The same size as the window in the page test, so the state and the drawn page agree on
        // the space they have.
        tabs->window = QSizeF(1280, 720);
        tabs->cards = &cards;
        client = std::make_shared<BrowseFakeClient>(u"s1"_s, MediaBackend::plex);
        // The page test waits for a total count of exactly 60; change both numbers together.
        for (int i = 0; i < 60; ++i)
            client->all.append(movieItem(i));
        client->sorts = {MediaSort{.key = u"titleSort"_s, .descKey = std::nullopt, .title = u"Title"_s}};
        // This single filter is also what the filters sheet is later expected to draw as
        // "Unwatched".
        client->filterResult.filters = {MediaFilter{
                .filter = u"unwatched"_s, .filterType = u"boolean"_s, .key = u"/unwatched"_s, .title = u"Unwatched"_s}};
        tabs->servers.clients[u"s1"_s] = client;
        tabs->plex[u"s1"_s] = std::make_shared<FakePlexSectionBrowse>();
        pageEnvironment = std::make_unique<SceneLibrariesEnvironment>(*tabs, storage());
        // The first entry is the one the page is expected to choose at start-up. Its key "s1:1" is
        // made of the server's id and the library's id.
        pageEnvironment->all = {plexLibrary(u"1"_s, MediaKind::movie), plexLibrary(u"2"_s, MediaKind::show)};
        pageEnvironment->all[0].name = u"Films"_s;
        pageEnvironment->all[1].name = u"Series"_s;
    }
    void TearDown() override
    {
        // The view goes first because it is bound to the screen's state. A visual parent does not
        // own an item, so the window would not delete it. In a test that never sets the view this
        // deletes a null pointer, which does nothing.
        delete view;
        screen.reset();
        PrefsFixture::TearDown();
    }

    // Time on this clock moves only when a test advances it, unlike the elapsed timers below,
    // which measure real time.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    BrowseCardEnvironment cards;
    std::unique_ptr<CardsEnv> tabs;
    std::shared_ptr<BrowseFakeClient> client;
    std::unique_ptr<SceneLibrariesEnvironment> pageEnvironment;
    std::unique_ptr<LibrariesScreenState> screen;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *view = nullptr;
};

TEST_F(LibrariesPageScene, TheFirstLibrarysBrowseTabWithItsChipsAndActions)
{
    // The lambda below captures this reference by reference, which binds to the environment itself
    // and not to the local name. The factory therefore stays valid after the test body, until
    // TearDown drops the screen.
    LibraryTabEnvironment &tabEnvironment = *tabs;
    screen = std::make_unique<LibrariesScreenState>(
            *pageEnvironment,
            [&tabEnvironment](LibraryTabType type, const LibraryTabInputs &inputs) {
                return makeLibraryTabHandle(tabEnvironment, type, inputs);
            },
            [] {}, [](const QString &) {});
    screen->mount();
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The theme and the texts are provided before the component is created, since its bindings
    // read them while they are first evaluated.
    QmlSingletons::provide(engine, theme);
    QmlSingletons::provide(engine, texts);
    QQmlComponent component(&engine, QUrl(u"qrc:/Zorvan/screens/libraries/LibrariesScreen.qml"_s));
    // The state is passed as an initial property, so it is already set when the page's bindings
    // first run.
    view = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"screen"_s, QVariant::fromValue(screen.get())}}));
    // A QML error shows up here as a null view, and the component's error text says why.
    ASSERT_TRUE(view) << component.errorString().toStdString();
    window.resize(1280, 720);
    window.setColor(QColor(QStringLiteral("#101014")));
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(1280, 720));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The start-up choice, then the Browse chip and the first page.
    QElapsedTimer waited;
    // Started once for both loops below, so start-up and the first page share the ten seconds.
    waited.start();
    while (waited.elapsed() < 10000 && screen->selectedKey() != u"s1:1"_s) {
        settle(tabs->frames, 1);
        QTest::qWait(5);
    }
    ASSERT_EQ(screen->selectedKey(), u"s1:1"_s);
    // The chips count from 0, and Browse is the one at 1.
    screen->chipAction(1, TabChipKey::select);
    while (waited.elapsed() < 10000) {
        settle(tabs->frames, 1);
        // Anything that waits on the manual clock comes due only if the loop moves it; the short
        // real wait after it lets the event loop run.
        clock.advance(50);
        QTest::qWait(5);
        auto *browse = screen->tabHandle(LibraryTabType::browse);
        // The tab's handle may not exist yet in early turns, so a null handle just means another
        // turn.
        auto *state = browse ? qobject_cast<LibraryBrowseTabState *>(browse->object()) : nullptr;
        // The chips are part of the condition because they can appear later than the items, and
        // their texts are checked below.
        if (screen->currentTab() == 1 && state && !state->isLoading() && state->totalCount() == 60
            && state->options()->isFiltersChipVisible() && state->options()->isSortChipVisible())
            break;
    }
    ASSERT_EQ(screen->selectedKey(), u"s1:1"_s);
    ASSERT_EQ(screen->currentTab(), 1);
    QTest::qWait(100);

    EXPECT_TRUE(hasText(view, u"Recommended"_s));
    EXPECT_TRUE(hasText(view, u"Browse"_s));
    EXPECT_TRUE(hasText(view, u"Collections"_s));
    EXPECT_TRUE(hasText(view, u"Playlists"_s));
    EXPECT_TRUE(hasText(view, u"Movies"_s));
    EXPECT_TRUE(hasText(view, u"Filters"_s));
    // The sort chip may carry its general label or the title of the sort in force; either is
    // accepted.
    EXPECT_TRUE(hasText(view, u"Sort"_s) || hasText(view, u"Title"_s));
    EXPECT_TRUE(view->findChild<QQuickItem *>(u"librariesActions"_s));

    const QImage picture = window.grabWindow();
    if (const QByteArray path = qgetenv("ZORVAN_LIBRARIES_SCENE_PNG"); !path.isEmpty())
        picture.save(QString::fromLocal8Bit(path));
}

} // namespace

namespace {

// The sort and filters sheets draw what their states hold.
TEST_F(LibrariesPageScene, TheSortAndFiltersSheetsDrawTheirStates)
{
    // Added before the tab mounts and loads its sorts, so that there is a second row to pick.
    client->sorts.append(MediaSort{.key = u"year"_s, .descKey = std::nullopt, .title = u"Year"_s});
    // Here the browse tab's state is used on its own, without the page around it; the sheets are
    // opened from its options.
    LibraryBrowseTab widget;
    widget.library = plexLibrary(u"1"_s, MediaKind::movie);
    widget.isActive = true;
    LibraryBrowseTabState tab(*tabs, widget);
    tab.mount();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && !(tab.options()->isSortChipVisible() && tab.options()->isFiltersChipVisible())) {
        settle(tabs->frames, 1);
        QTest::qWait(5);
    }
    ASSERT_TRUE(tab.options()->isSortChipVisible());
    engine.addImportPath(QStringLiteral("qrc:/"));
    QmlSingletons::provide(engine, theme);
    QmlSingletons::provide(engine, texts);
    window.resize(480, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    SortBottomSheetState *sort = tab.options()->openSortSheet([] {});
    // Picked before the view exists, so the sheet is drawn from a state that has already changed:
    // row 1 is "Year".
    sort->handleSortSelect(1);
    QQmlComponent sortPage(&engine, QUrl(u"qrc:/Zorvan/screens/libraries/SortBottomSheet.qml"_s));
    auto *sortView = qobject_cast<QQuickItem *>(sortPage.create());
    ASSERT_TRUE(sortView) << sortPage.errorString().toStdString();
    // Set after creation, unlike the page's initial property, so the sheet's QML first evaluates
    // without a state. The pointer is passed as a plain QObject.
    sortView->setProperty("sheet", QVariant::fromValue<QObject *>(sort));
    sortView->setParentItem(window.contentItem());
    sortView->setSize(QSizeF(480, 400));
    QTest::qWait(50);
    EXPECT_TRUE(hasText(sortView, u"Sort By"_s));
    EXPECT_TRUE(hasText(sortView, u"Clear"_s));
    EXPECT_TRUE(hasText(sortView, u"Title"_s));
    EXPECT_TRUE(hasText(sortView, u"Year"_s));
    if (const QByteArray path = qgetenv("ZORVAN_SORT_SHEET_PNG"); !path.isEmpty())
        window.grabWindow().save(QString::fromLocal8Bit(path));
    // Removed before the filters sheet is shown, so the window holds one sheet at a time.
    delete sortView;

    FiltersBottomSheetState *filters = tab.options()->openFiltersSheet([] {});
    QQmlComponent filtersPage(&engine, QUrl(u"qrc:/Zorvan/screens/libraries/FiltersBottomSheet.qml"_s));
    auto *filtersView = qobject_cast<QQuickItem *>(filtersPage.create());
    ASSERT_TRUE(filtersView) << filtersPage.errorString().toStdString();
    filtersView->setProperty("sheet", QVariant::fromValue<QObject *>(filters));
    filtersView->setParentItem(window.contentItem());
    filtersView->setSize(QSizeF(480, 400));
    QTest::qWait(50);
    EXPECT_TRUE(hasText(filtersView, u"Filters"_s));
    EXPECT_TRUE(hasText(filtersView, u"Unwatched"_s));
    // Deleted while the tab is still alive, since the tab is a local object and the view draws the
    // sheet opened from it.
    delete filtersView;
}

} // namespace
