#include "app/screens/libraries/alpha_jump_bar.h"
#include "app/screens/libraries/browse_options_sheet.h"
#include "app/screens/libraries/grouping_bottom_sheet.h"
#include "app/screens/libraries/tabs/library_browse_tab.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/media/items/episode_options.h"
#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/cards/media_card_layouts.h"
#include "app/widgets/hubs/scroll_performance.h"
#include "tests/app/screens/libraries/library_tab_fixture.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/support/text.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using zorvan::test::q;

int countNamed(QQuickItem *item, const QString &name)
{
    if (!item)
        return 0;
    int n = item->objectName() == name ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        n += countNamed(child, name);
    return n;
}

using zorvan::test::hasText;

// The fake environment with the cards' own environment.
struct CardsEnv : FakeLibraryTabEnvironment
{
    using FakeLibraryTabEnvironment::FakeLibraryTabEnvironment;
    MediaCardEnvironment *cards = nullptr;
    MediaCardEnvironment *cardEnvironment() const override { return cards; }
};

// The browse tab of a Plex movie library drawn in a 1280x720 window: its
// chips, cards, skeletons where the items have not arrived, the alpha bar.
class LibraryBrowseScene : public PrefsFixture
{
protected:
    void SetUp() override
    {
        env = std::make_unique<FakeLibraryTabEnvironment>(context(), storage());
        env->window = QSizeF(1280, 720);
        env->keyboard = false;
        client = std::make_shared<BrowseFakeClient>(q("s1"), MediaBackend::plex);
        for (int i = 0; i < 100000; ++i)
            client->all.append(movieItem(i));
        client->sorts = {MediaSort{.key = q("titleSort"), .descKey = std::nullopt, .title = q("Title")}};
        client->filterResult.filters = {
                MediaFilter{.filter = q("genre"), .filterType = q("string"), .key = q("/genre"), .title = q("Genre")}};
        env->servers.clients[q("s1")] = client;
        letters = std::make_shared<FakePlexSectionBrowse>();
        for (char c = 'A'; c <= 'Z'; ++c)
            letters->letters.append({QString(QLatin1Char(c)), 100000 / 26 + (c == 'A' ? 100000 % 26 : 0)});
        env->plex[q("s1")] = letters;
        runTask(storage()->saveLibrarySort(q("s1:1"), q("titleSort"), false));
        cardsEnvironment = std::make_unique<BrowseCardEnvironment>();
    }
    // The environment again, now with the cards' own environment.
    void useCardEnvironment()
    {
        auto withCards = std::make_unique<CardsEnv>(context(), storage());
        withCards->window = env->window;
        withCards->servers.clients = env->servers.clients;
        withCards->plex = env->plex;
        withCards->cards = cardsEnvironment.get();
        env = std::move(withCards);
    }
    void TearDown() override
    {
        delete view;
        tab.reset();
        PrefsFixture::TearDown();
    }
    // The tab's page over `tab`, drawn into the window.
    void drawTab(QQmlComponent &component)
    {
        view = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{q("tabState"), QVariant::fromValue(tab.get())}}));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1280, 720));
    }
    // `count` frames of the tab, 5 ms apart.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            QTest::qWait(5);
            settle(env->frames, 1);
        }
    }
    // The page's list of rows.
    QQuickItem *rowsList() const
    {
        QQuickItem *list = nullptr;
        for (QQuickItem *candidate : view->findChildren<QQuickItem *>()) {
            if (candidate->inherits("QQuickListView"))
                list = candidate;
        }
        return list;
    }

    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider translations{locale};
    std::unique_ptr<FakeLibraryTabEnvironment> env;
    std::shared_ptr<BrowseFakeClient> client;
    std::shared_ptr<FakePlexSectionBrowse> letters;
    std::unique_ptr<BrowseCardEnvironment> cardsEnvironment;
    std::unique_ptr<LibraryBrowseTabState> tab;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *view = nullptr;
};

TEST_F(LibraryBrowseScene, ChipsCardsSkeletonsAndTheAlphaBar)
{
    useCardEnvironment();

    LibraryBrowseTab widget;
    widget.library = plexLibrary(q("1"), MediaKind::movie);
    widget.isActive = true;
    tab = std::make_unique<LibraryBrowseTabState>(*env, widget);
    tab->mount();
    QElapsedTimer waited;
    waited.start();
    while ((tab->isLoading() || tab->letters()->firstCharacters().isEmpty()) && waited.elapsed() < 10000) {
        settle(env->frames, 1);
        QTest::qWait(2);
    }
    ASSERT_EQ(tab->totalCount(), 100000);
    ASSERT_TRUE(tab->letters()->shouldShowAlphaJumpBar());
    // Later pages stay on their way: the cells past the first page are skeletons.
    client->failures[q("fetchLibraryPagedContent")] =
            std::make_exception_ptr(MediaServerHttpException(MediaServerHttpErrorType::connectionError, q("down")));

    engine.addImportPath(QStringLiteral("qrc:/"));
    QmlSingletons::provide(engine, theme);
    QQmlComponent component(&engine, QUrl(q("qrc:/Zorvan/screens/libraries/tabs/LibraryBrowseTab.qml")));
    view = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{q("tabState"), QVariant::fromValue(tab.get())}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    window.resize(1280, 720);
    window.setColor(QColor(QStringLiteral("#101014")));
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(1280, 720));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    // Scroll so that the last loaded rows sit above rows still to come.
    const int columns = tab->scroll()->scrollMetrics().columnCount;
    ASSERT_GT(columns, 0);
    const int loadedRows = int(tab->itemsByIndex().size()) / columns;
    // The loads' pending resets to the top run first.
    settle(env->frames, 3);
    const double offset =
            tab->scroll()->contentStartScrollOffset() + (loadedRows - 1) * tab->scroll()->scrollMetrics().rowExtent;
    QQuickItem *list = nullptr;
    for (QQuickItem *candidate : view->findChildren<QQuickItem *>()) {
        if (candidate->inherits("QQuickListView"))
            list = candidate;
    }
    ASSERT_TRUE(list);
    list->setProperty("contentY",
                      list->property("originY").toDouble() - list->property("topMargin").toDouble() + offset);
    QTest::qWait(200);

    EXPECT_TRUE(hasText(view, q("Movies")));
    EXPECT_TRUE(hasText(view, q("Filters")));
    EXPECT_TRUE(hasText(view, q("Title")));
    EXPECT_GT(countNamed(view, q("mediaCard")), 0);
    EXPECT_GT(countNamed(view, q("skeletonCard")), 0);
    EXPECT_GT(countNamed(view, q("alphaJumpBar")), 0);

    const QImage picture = window.grabWindow();
    if (const QByteArray path = qgetenv("ZORVAN_BROWSE_SCENE_PNG"); !path.isEmpty())
        picture.save(QString::fromLocal8Bit(path));
    if (const int holdMs = qEnvironmentVariableIntValue("ZORVAN_BROWSE_SCENE_HOLD_MS"); holdMs > 0)
        QTest::qWait(holdMs);
    client->failures.clear();
}

// The handheld layout's "Library options" sheet and its grouping page, drawn
// the way the sheet host shows them.
TEST_F(LibraryBrowseScene, HandheldOptionsSheetAndGroupingPage)
{
    env->mobile = true;
    client->all = client->all.mid(0, 40);
    LibraryBrowseTab widget;
    widget.library = plexLibrary(q("1"), MediaKind::show);
    widget.isActive = true;
    tab = std::make_unique<LibraryBrowseTabState>(*env, widget);
    tab->mount();
    QElapsedTimer waited;
    waited.start();
    while (tab->isLoading() && waited.elapsed() < 10000) {
        settle(env->frames, 1);
        QTest::qWait(2);
    }
    ASSERT_EQ(tab->options()->grouping(), q("shows"));
    engine.addImportPath(QStringLiteral("qrc:/"));
    QmlSingletons::provide(engine, theme);
    QmlSingletons::provide(engine, translations);
    window.resize(480, 400);
    window.setColor(QColor(QStringLiteral("#101014")));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto draw = [&](const char *file, QObject *state, const char *pngVariable) -> QQuickItem * {
        QQmlComponent component(&engine, QUrl(q("qrc:/Zorvan/screens/libraries/") + q(file)));
        auto *page = qobject_cast<QQuickItem *>(component.create());
        if (!page) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        page->setProperty("sheet", QVariant::fromValue(state));
        page->setParentItem(window.contentItem());
        page->setWidth(480);
        page->setHeight(page->implicitHeight());
        QTest::qWait(50);
        if (const QByteArray path = qgetenv(pngVariable); !path.isEmpty())
            window.grabWindow().save(QString::fromLocal8Bit(path));
        return page;
    };

    tab->options()->showBrowseOptionsSheet();
    std::unique_ptr<QQuickItem> options(
            draw("BrowseOptionsSheet.qml", tab->options()->browseOptionsSheet(), "ZORVAN_OPTIONS_SHEET_PNG"));
    ASSERT_TRUE(options);
    for (const char *text : {"Library options", "Grouping", "TV Shows", "Filters", "Sort", "Title"})
        EXPECT_TRUE(hasText(options.get(), q(text))) << text;
    options.reset();

    std::unique_ptr<QQuickItem> grouping(
            draw("GroupingOptionsPage.qml", tab->options()->openGroupingSheet([] {}), "ZORVAN_GROUPING_SHEET_PNG"));
    ASSERT_TRUE(grouping);
    for (const char *text : {"Grouping", "TV Shows", "Seasons", "Episodes"})
        EXPECT_TRUE(hasText(grouping.get(), q(text))) << text;
    EXPECT_EQ(grouping->property("hasBack").toBool(), true);
    grouping.reset();

    // The sort and filters pages of the same sheet come with a back arrow.
    std::unique_ptr<QQuickItem> sort(draw("SortOptionsPage.qml", tab->options()->openSortSheet([] {}, [] {}), ""));
    ASSERT_TRUE(sort);
    EXPECT_TRUE(hasText(sort.get(), q("Title")));
    EXPECT_EQ(sort->property("hasBack").toBool(), true);
    sort.reset();
    std::unique_ptr<QQuickItem> filters(
            draw("FiltersOptionsPage.qml", tab->options()->openFiltersSheet([] {}, [] {}), ""));
    ASSERT_TRUE(filters);
    EXPECT_TRUE(hasText(filters.get(), q("Genre")));
    EXPECT_EQ(filters->property("hasBack").toBool(), true);
    filters.reset();
    // The options sheet closes, which ends its wait.
    env->closeSheet();
    settle(env->frames, 1);
}

// While the grid scrolls under a pointer one new card is made a frame; the
// other cells stay skeletons until the rebuild after it. With the keys (or
// at rest) every cell gets its card at once.
TEST_F(LibraryBrowseScene, WhileTheGridScrollsOneNewCardIsMadeAFrame)
{
    auto withCards = std::make_unique<CardsEnv>(context(), storage());
    withCards->servers.clients = env->servers.clients;
    withCards->plex = env->plex;
    withCards->cards = cardsEnvironment.get();
    env = std::move(withCards);
    client->all = client->all.mid(0, 40);
    LibraryBrowseTab widget;
    widget.library = plexLibrary(q("1"), MediaKind::movie);
    widget.isActive = true;
    tab = std::make_unique<LibraryBrowseTabState>(*env, widget);
    tab->mount();
    QElapsedTimer waited;
    waited.start();
    while (tab->isLoading() && waited.elapsed() < 10000) {
        settle(env->frames, 1);
        QTest::qWait(2);
    }
    ASSERT_EQ(tab->itemsByIndex().size(), 40u);

    tab->scroll()->onScrollStarted();
    MediaCardState *first = tab->cardAt(0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(tab->cardAt(1), nullptr);
    EXPECT_EQ(tab->cardAt(2), nullptr);
    const int revision = tab->itemsRevision();
    env->frames.drawFrame();
    EXPECT_EQ(tab->itemsRevision(), revision + 1);
    EXPECT_EQ(tab->cardAt(0), first);
    EXPECT_NE(tab->cardAt(1), nullptr);
    EXPECT_EQ(tab->cardAt(2), nullptr);

    env->keyboard = true;
    for (int i = 2; i < 8; ++i)
        EXPECT_NE(tab->cardAt(i), nullptr) << i;
    env->frames.drawFrame();
}

// Down on the last row on screen scrolls the rows' list so the newly focused
// row shows whole, row after row, whether the list was drawn before the first
// page arrived (as the libraries page draws it) or after.
TEST_F(LibraryBrowseScene, DownScrollsEachFocusedRowIntoView)
{
    useCardEnvironment();
    env->keyboard = true;
    client->all = client->all.mid(0, 600);
    engine.addImportPath(QStringLiteral("qrc:/"));
    QmlSingletons::provide(engine, theme);
    FocusManager &focus = FocusManager::install(window, {.frames = &env->frames});
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQmlComponent component(&engine, QUrl(q("qrc:/Zorvan/screens/libraries/tabs/LibraryBrowseTab.qml")));
    const auto draw = [&] { drawTab(component); };

    for (const bool drawnFirst : {true, false}) {
        SCOPED_TRACE(drawnFirst ? "drawn before the first page" : "drawn after the first page");
        delete view;
        view = nullptr;
        LibraryBrowseTab widget;
        widget.library = plexLibrary(q("1"), MediaKind::movie);
        widget.isActive = true;
        tab = std::make_unique<LibraryBrowseTabState>(*env, widget);
        tab->mount();
        if (drawnFirst)
            draw();
        QElapsedTimer waited;
        waited.start();
        while (tab->isLoading() && waited.elapsed() < 10000)
            frames(1);
        if (!drawnFirst)
            draw();
        ASSERT_TRUE(view);
        frames(10);
        QQuickItem *list = rowsList();
        ASSERT_TRUE(list);
        const int columns = tab->scroll()->scrollMetrics().columnCount;
        ASSERT_GT(columns, 0);
        const double top = list->property("contentY").toDouble();
        tab->focusGridItem(0);
        frames(3);

        for (int row = 1; row <= 4; ++row) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &release);
            frames(5);
            ASSERT_EQ(focus.primaryFocus(), tab->cellFocusNode(row * columns)) << "row " << row;
            QQuickItem *anchor = tab->cellFocusAnchor(row * columns);
            ASSERT_TRUE(anchor && anchor->window()) << "row " << row;
            const QRectF shown = anchor->mapRectToItem(list, QRectF(0, 0, anchor->width(), anchor->height()));
            EXPECT_GE(shown.top(), -0.5) << "row " << row;
            EXPECT_LE(shown.bottom(), list->height() + 0.5) << "row " << row;
        }
        EXPECT_GT(list->property("contentY").toDouble(), top + 2 * tab->scroll()->scrollMetrics().rowExtent);
        tab->unmount();
    }
}

// Opening the grid asks its server once: the tab drawn before it loads (as
// the libraries page draws it), the first page fills the cells on screen and
// what the standing grid keeps loaded around them (the range load's margin,
// the prefetch's next screen). The next request waits for a scroll.
TEST_F(LibraryBrowseScene, OpeningTheGridAsksOnePageUntilItScrolls)
{
    useCardEnvironment();
    engine.addImportPath(QStringLiteral("qrc:/"));
    QmlSingletons::provide(engine, theme);
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQmlComponent component(&engine, QUrl(q("qrc:/Zorvan/screens/libraries/tabs/LibraryBrowseTab.qml")));

    for (const MediaBackend backend : {MediaBackend::plex, MediaBackend::jellyfin}) {
        SCOPED_TRACE(backend == MediaBackend::plex ? "Plex" : "Jellyfin");
        delete view;
        view = nullptr;
        auto browse = std::make_shared<BrowseFakeClient>(q("s1"), backend);
        browse->all = client->all.mid(0, 10000);
        env->servers.clients[q("s1")] = browse;
        LibraryBrowseTab widget;
        widget.library = plexLibrary(q("1"), MediaKind::movie);
        widget.library.backend = backend;
        widget.isActive = true;
        tab = std::make_unique<LibraryBrowseTabState>(*env, widget);
        drawTab(component);
        ASSERT_TRUE(view);
        tab->mount();
        QElapsedTimer waited;
        waited.start();
        while (tab->isLoading() && waited.elapsed() < 10000)
            frames(1);
        QQuickItem *list = rowsList();
        ASSERT_TRUE(list);
        // Past the scroll idle timer and its range load.
        waited.restart();
        while (waited.elapsed() < 600)
            frames(1);
        const auto range = tab->scroll()->computeVisibleRange();
        ASSERT_TRUE(range);
        for (int i = range->first; i < range->first + range->second; ++i)
            EXPECT_TRUE(tab->isLoadedAt(i)) << i;
        ASSERT_EQ(browse->queries.size(), 1);
        EXPECT_EQ(browse->queries.first().offset, 0);

        // A scroll by a screen asks for what comes after.
        list->setProperty("contentY", list->property("contentY").toDouble() + list->height());
        waited.restart();
        while (browse->queries.size() < 2 && waited.elapsed() < 5000)
            frames(1);
        EXPECT_GE(browse->queries.size(), 2);
        tab->unmount();
    }
}

// The tab drawn in a 1280x720 window with the focus manager, once its first
// load is in; keys go to the window.
class LibraryBrowseStatesScene : public LibraryBrowseScene
{
protected:
    FocusManager *focus = nullptr;

    void SetUp() override
    {
        LibraryBrowseScene::SetUp();
        useCardEnvironment();
        env->keyboard = true;
        client->all.clear();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, translations);
        focus = &FocusManager::install(window, {.frames = &env->frames});
        window.resize(1280, 720);
        window.setColor(QColor(QStringLiteral("#101014")));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A new tab for `widget` (the one before goes), drawn once its first load is in.
    void draw(LibraryBrowseTab widget)
    {
        delete view;
        view = nullptr;
        if (tab)
            tab->unmount();
        tab.reset();
        widget.isActive = true;
        tab = std::make_unique<LibraryBrowseTabState>(*env, widget);
        tab->mount();
        waitLoaded();
        QQmlComponent component(&engine, QUrl(q("qrc:/Zorvan/screens/libraries/tabs/LibraryBrowseTab.qml")));
        view = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{q("tabState"), QVariant::fromValue(tab.get())}}));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1280, 720));
        frames(10);
    }
    void waitLoaded()
    {
        QElapsedTimer waited;
        waited.start();
        while (tab->isLoading() && waited.elapsed() < 10000)
            frames(1);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            QTest::qWait(5);
            settle(env->frames, 1);
        }
    }
    void key(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
        frames(5);
    }
    // The first visible item drawn under the view with this name.
    QQuickItem *named(const QString &name, QQuickItem *below = nullptr) const
    {
        QQuickItem *item = below ? below : view;
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = named(name, child))
                return found;
        return nullptr;
    }
    // The focus node of a focusable element drawn under `name`.
    FocusNode *nodeOf(const QString &name) const
    {
        auto *wrapper = qobject_cast<FocusableWrapperState *>(named(name));
        return wrapper ? &wrapper->node() : nullptr;
    }
};

// A clip library opens on its folders: the tree's rows show, the first row
// takes the tab's first-item focus, Return opens a folder in place and then
// an item of it, Up from the first row goes to the grouping chip, and a click
// on a row opens it as Return does.
TEST_F(LibraryBrowseStatesScene, FoldersShowTheTreeWalkedByKeysAndClicks)
{
    client->folders = {MediaItem::create(MediaBackend::plex, q("f1"), MediaKind::folder, {.title = q("Holidays")}),
                       MediaItem::create(MediaBackend::plex, q("f2"), MediaKind::folder, {.title = q("Birthdays")})};
    client->folderChildren[q("f1")] = {
            MediaItem::create(MediaBackend::plex, q("c1"), MediaKind::clip, {.title = q("Beach Day")})};
    client->folderChildren[q("f2")] = {
            MediaItem::create(MediaBackend::plex, q("c2"), MediaKind::clip, {.title = q("Cake")})};
    LibraryBrowseTab widget;
    widget.library = plexLibrary(q("1"), MediaKind::clip);
    widget.supportsFolders = true;
    draw(widget);
    ASSERT_EQ(tab->options()->grouping(), q("folders"));
    ASSERT_TRUE(tab->folderTree());
    EXPECT_TRUE(hasText(view, q("Holidays")));
    EXPECT_TRUE(hasText(view, q("Birthdays")));

    tab->focusFirstItem();
    frames(5);
    FocusNode *first = nodeOf(q("folderRow_0:f1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(focus->primaryFocus(), first);

    key(Qt::Key_Return);
    frames(5);
    EXPECT_TRUE(hasText(view, q("Beach Day")));
    key(Qt::Key_Down);
    EXPECT_EQ(focus->primaryFocus(), nodeOf(q("folderRow_0-0:c1")));
    key(Qt::Key_Return);
    frames(5);
    EXPECT_EQ(env->folders.opened, QStringList{q("c1")});
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(focus->primaryFocus(), tab->focusNodes()->chipFocusNode(q("grouping_chip")));
    // Down from the chips comes back to the tree's first row.
    key(Qt::Key_Down);
    EXPECT_EQ(focus->primaryFocus(), first);

    QQuickItem *second = named(q("folderRow_1:f2"));
    ASSERT_TRUE(second);
    const QPointF centre = second->mapToScene(QPointF(second->width() / 2, second->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    frames(5);
    EXPECT_TRUE(hasText(view, q("Cake")));
}

// Filters that match nothing: "No items match the active filters" with
// "Reset filters", which takes the tab's first-item focus (Down from the
// chips gives it) and empties the filters on Return or a click.
TEST_F(LibraryBrowseStatesScene, NoMatchForTheFiltersOffersResetFiltersFocused)
{
    for (const bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "by a click" : "by keys");
        client->all.clear();
        runTask(storage()->saveLibraryFilters({{q("genre"), q("7")}}, q("s1:1")));
        LibraryBrowseTab widget;
        widget.library = plexLibrary(q("1"), MediaKind::movie);
        draw(widget);
        ASSERT_EQ(tab->contentState(), LibraryBrowseTabState::Content::emptyFiltered);
        EXPECT_TRUE(hasText(view, q("No items match the active filters")));
        EXPECT_TRUE(hasText(view, q("Reset filters")));
        ASSERT_TRUE(tab->hasFocusableStateAction());

        tab->focusChipsBar();
        frames(2);
        key(Qt::Key_Down);
        FocusNode *reset = nodeOf(q("stateMessageAction"));
        ASSERT_TRUE(reset);
        EXPECT_EQ(focus->primaryFocus(), reset);

        client->all = {movieItem(1), movieItem(2)};
        if (byClick) {
            QQuickItem *button = named(q("stateMessageAction"));
            const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        } else {
            key(Qt::Key_Return);
        }
        frames(5);
        waitLoaded();
        EXPECT_TRUE(tab->options()->selectedFilters().isEmpty());
        EXPECT_EQ(tab->contentState(), LibraryBrowseTabState::Content::items);
        EXPECT_EQ(tab->totalCount(), 2);
    }
}

// The cells follow the layout: list rows one a row at the first row's own
// height, square cells for the music groupings, wide cells for episode
// thumbnails, poster cells otherwise.
TEST_F(LibraryBrowseStatesScene, CellsFollowTheViewModeAndTheCardShape)
{
    struct Case
    {
        const char *name;
        MediaKind kind;
        bool list;
        int posterMode;
        const char *grouping;
        // The cell's height over its width in the grid (0: the list).
        double aspect;
    };
    const Case cases[] = {
            {"movies in a grid", MediaKind::movie, false, 0, "movies", 1.65},
            {"artists in a grid", MediaKind::artist, false, 0, "artists", 1.15},
            {"episode thumbnails", MediaKind::show, false, int(EpisodePosterMode::episodeThumbnail), "episodes",
             1 / 1.4},
            {"movies in the list", MediaKind::movie, true, 0, "movies", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        client->all.clear();
        for (int i = 0; i < 30; ++i)
            client->all.append(movieItem(i));
        runTask(storage()->saveLibraryGrouping(q("s1:1"), q(c.grouping)));
        env->list = c.list;
        env->posterMode = c.posterMode;
        LibraryBrowseTab widget;
        widget.library = plexLibrary(q("1"), c.kind);
        draw(widget);
        ASSERT_EQ(tab->options()->grouping(), q(c.grouping));
        const LibraryAlphaScrollMetrics &metrics = tab->scroll()->scrollMetrics();
        QQuickItem *card = named(c.list ? q("mediaListRow") : q("mediaCard"));
        ASSERT_TRUE(card);
        if (c.list) {
            EXPECT_EQ(metrics.columnCount, 1);
            EXPECT_GT(card->width(), 1000);
            // The row extent is the first row's own height, not the estimate.
            EXPECT_DOUBLE_EQ(metrics.rowExtent, card->implicitHeight());
            EXPECT_DOUBLE_EQ(card->height(), card->implicitHeight());
            EXPECT_DOUBLE_EQ(metrics.itemHeight, MediaCardListLayout::posterHeight(3, std::nullopt, false));
        } else {
            EXPECT_GT(metrics.columnCount, 1);
            EXPECT_NEAR(card->height() / card->width(), c.aspect, 0.01);
            EXPECT_NEAR(metrics.itemHeight / metrics.itemWidth, c.aspect, 0.01);
        }
    }
}

// Switching the view mode and the density lays the page out again without a
// binding loop, and the list's rows keep the first row's own height.
TEST_F(LibraryBrowseStatesScene, ViewModeAndDensityChangesLoopNoBinding)
{
    QStringList loops;
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [&loops](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors) {
            if (error.description().contains(u"Binding loop"))
                loops << error.toString();
        }
    });
    client->all.clear();
    for (int i = 0; i < 30; ++i)
        client->all.append(movieItem(i));
    env->list = true;
    LibraryBrowseTab widget;
    widget.library = plexLibrary(q("1"), MediaKind::movie);
    draw(widget);
    const auto changeSettings = [&](bool list, int density) {
        env->list = list;
        env->density = density;
        Q_EMIT cardsEnvironment->settingsChanged();
        frames(10);
    };
    changeSettings(true, 1);
    changeSettings(false, 1);
    changeSettings(true, 1);
    changeSettings(true, 5);
    QQuickItem *row = named(q("mediaListRow"));
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(tab->scroll()->scrollMetrics().rowExtent, row->implicitHeight());
    changeSettings(false, 3);
    EXPECT_TRUE(loops.isEmpty()) << loops.join(u'\n').toStdString();
}

} // namespace
