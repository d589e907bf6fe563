/*
 * Tests the appearance settings page as real QML over an AppContext whose data lies in a temporary
 * directory. A test takes the hooks from parts(), changes what it needs and pushes the page with
 * show(); then it looks at the rows, works the page's state or presses keys. Results are read from
 * the stored preferences, from the recorded hook calls and from the navigator, whose depth is 1
 * for the first route alone, 2 with the page and 3 with a chooser over it. Writes and profile
 * changes arrive through the event loop, so many checks wait with spinUntil. The last test covers
 * the locale names the chooser shows.
 */
#include "app/screens/settings/appearance_settings_screen.h"

#include "app/catalog/services/catalog_sources_provider.h"
#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/navigation/root_navigation.h"
#include "app/profiles/profile_registry.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/settings_service.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/catalog/services/scripted_catalog_source.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QQmlContext>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// The page's hooks, as it calls them.
struct AppearanceCalls
{
    std::vector<i18n::AppLocale> locales;
    int plexLanguageRefreshes = 0;
    // Each forced TV mode with what "force_tv_mode" read when it was set.
    std::vector<std::pair<bool, bool>> forcedTv;
    int restarts = 0;
};

// The page over a fresh context with its database (for the profiles), drawn
// in the scene or driven through its state.
class AppearanceScene : public test::UiScene
{
public:
    // The order counts: the database is open before a profile is written, and the profile is
    // stored before the active profile provider initializes. The scene thus starts with exactly
    // one profile, which is why the ask-for-profile row is absent at first.
    void SetUp() override
    {
        runTask(context->openDatabase(false));
        QmlSingletons::provide(engine, translations);
        addProfile(u"local-first"_s);
        runTask(context->activeProfileProvider().initialize());
        loadHome(test::homeButtonQml);
        // A stand-alone item whose object name lets restartedToStartOnly tell the start screen
        // from the home route.
        startScreen.setData("import QtQuick\nItem { objectName: \"startScreen\" }\n", QUrl(u"qrc:/test/start.qml"_s));
        roots.setRootNavigator(navigator.get());
        roots.setStartScreen(&startScreen);
    }
    void TearDown() override
    {
        // Takes the pages down while their states and the context still exist.
        while (navigator && navigator->depth() > 1)
            navigator->pop();
        frame();
        UiScene::TearDown();
        // Pending writes are flushed while the temporary directory is still there; if no store was
        // opened there is nothing to flush.
        if (auto store = context->preferences().openedStore())
            runTask(store->flush());
        // The tracked values are static, so they would otherwise carry over into the next test.
        LogRedactionManager::clearTrackedValues();
    }

    void addProfile(const QString &id)
    {
        // mid(6) cuts off "local-", so "local-first" is displayed as "first". Ids passed here need
        // that prefix.
        LocalProfile profile{.id = id, .displayName = id.mid(6), .createdAt = QDateTime::fromSecsSinceEpoch(1000)};
        runTask(context->profileRegistry().upsert(Profile(profile)));
    }

    // Leaves sideNavigation and catalogSources at their defaults; tests that need others set them
    // on the result before show(). The hooks capture this and write to calls.
    AppearanceSettingsParts parts(bool tvMode = false)
    {
        AppearanceSettingsParts made;
        made.preferences = &context->preferences();
        made.texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); };
        made.profiles = &context->activeProfileProvider();
        made.tvMode = tvMode;
        // Only records the choice. The scene's own locale is untouched, so texts stay English
        // after a language was chosen.
        made.setLocale = [this](i18n::AppLocale chosen) -> QCoro::Task<void> {
            calls.locales.push_back(chosen);
            co_return;
        };
        made.refreshPlexLanguage = [this] { ++calls.plexLanguageRefreshes; };
        made.setForceTv = [this](bool on) {
            // Reading the setting inside the hook catches the order: the second value is true only
            // if the store was written before the hook ran.
            calls.forcedTv.emplace_back(on, settings->read(SettingsCatalogue::forceTvMode));
        };
        made.restartApp = [this] {
            ++calls.restarts;
            // The restart is carried out for real, so tests can check which routes remain.
            roots.restartApp();
        };
        return made;
    }
    // The page pushed over the scene's first route (the one shown before
    // goes); the states are kept until the test ends.
    void show(AppearanceSettingsParts made)
    {
        while (navigator->depth() > 1)
            navigator->pop();
        frame();
        // The view gets a raw pointer to the state. Earlier states are kept because a popped view
        // may still refer to its own; growing the vector moves the unique_ptrs, not the states.
        states.push_back(std::make_unique<AppearanceSettingsScreenState>(std::move(made)));
        page = states.back().get();
        QQmlComponent component(&engine);
        component.setData("import Zorvan\nAppearanceSettingsScreen {}\n", QUrl(u"qrc:/test/appearance.qml"_s));
        auto *view = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{u"screen"_s, QVariant::fromValue(page)}}));
        // Creation yields null when the QML has errors. A failed assertion here returns from
        // show() alone; the calling test goes on.
        ASSERT_TRUE(view) << component.errorString().toStdString();
        navigator->pushRoute(view);
        frame(2);
    }
    bool shown(const char *name) const
    {
        // False both for a row that was not created and for one that is hidden, so tests need not
        // know which way a row is left out.
        QQuickItem *row = item(name);
        return row && row->isVisible();
    }
    bool restartedToStartOnly() const
    {
        // Depth 1 would also hold for the home route, hence the check of the object name.
        return navigator->depth() == 1 && navigator->currentRoute()->item()->objectName() == u"startScreen"_s;
    }
    // Reads below the typed settings: nullopt means nothing was ever written, where a typed read
    // would give the default, and the stored type can be seen.
    std::optional<PrefValue> storedRaw(const QString &key) const { return settings->store().get(key); }

    // Members are destroyed in reverse order, so the directory comes first to outlast the context
    // that uses it. The settings are fetched from the context in their initializer and have to
    // follow it.
    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    std::shared_ptr<SettingsService> settings = runTask(context->preferences().settings());
    i18n::TranslationProvider translations{locale};
    RootNavigation roots{nullptr};
    QQmlComponent startScreen{&engine};
    AppearanceCalls calls;
    std::vector<std::unique_ptr<AppearanceSettingsScreenState>> states;
    AppearanceSettingsScreenState *page = nullptr;
};

// TV mode (read as the page is made) brings the three TV rows and takes away
// the season posters and the hero row, so Home Screen starts with Continue
// Watching Action.
TEST_F(AppearanceScene, TvModeDecidesTheTvOnlyRows)
{
    // The second round replaces the TV page with a new one, since the mode is fixed once a page is
    // made.
    for (const bool tv : {true, false}) {
        SCOPED_TRACE(tv ? "TV mode" : "desktop");
        show(parts(tv));
        EXPECT_EQ(shown("Appearance:tvFullCardLayout"), tv);
        EXPECT_EQ(shown("Appearance:tvCornerSpotlightBackdrop"), tv);
        EXPECT_EQ(shown("Appearance:focusGlow"), tv);
        EXPECT_EQ(shown("Appearance:showSeasonPostersOnTabs"), !tv);
        EXPECT_EQ(shown("Appearance:showHeroSection"), !tv);
        EXPECT_TRUE(shown("Appearance:continueWatchingAction"));
        EXPECT_TRUE(shown("Appearance:alwaysKeepSidebarOpen")) << "a desktop navigates by its side bar";
        EXPECT_FALSE(shown("Appearance:showExploreTab")) << "no catalogue provider";
        EXPECT_FALSE(shown("Appearance:requireProfileSelectionOnOpen")) << "one profile";
    }
}

// A layout without side navigation (a phone's) keeps the two side bar rows
// away; with a catalogue provider that has no source the explore row stays away.
TEST_F(AppearanceScene, WithoutSideNavigationOrACatalogueSourceTheirRowsAreAbsent)
{
    // No factories are given, so this provider can't produce a source: having a provider is not
    // enough for the explore row.
    CatalogSourcesProvider sources(CatalogSourcesProviderServices{});
    AppearanceSettingsParts made = parts();
    made.sideNavigation = false;
    made.catalogSources = &sources;
    show(std::move(made));
    EXPECT_FALSE(shown("Appearance:alwaysKeepSidebarOpen"));
    EXPECT_FALSE(shown("Appearance:groupLibrariesByServer"));
    EXPECT_TRUE(shown("Appearance:showUnwatchedCount"));
    EXPECT_FALSE(page->showsExploreTab());
    EXPECT_FALSE(shown("Appearance:showExploreTab"));
}

// A catalogue source connecting while the page is open brings Show Explore
// Tab in; its going takes the row away again.
TEST_F(AppearanceScene, ShowExploreTabFollowsTheCatalogueSources)
{
    // The ledger is handed to the source by reference, so it is declared before the provider and
    // outlives it.
    test::SourceLedger ledger;
    CatalogSourcesProviderServices services;
    services.factories.trakt = [&ledger](TraktClient &) {
        return std::unique_ptr<CatalogSource>(new test::ScriptedCatalogSource(CatalogSourceId::trakt, ledger));
    };
    CatalogSourcesProvider sources(std::move(services));
    AppearanceSettingsParts made = parts();
    made.catalogSources = &sources;
    show(std::move(made));
    EXPECT_FALSE(shown("Appearance:showExploreTab"));

    // Handing over a Trakt client makes the provider call the factory above. The client has an
    // empty session and callbacks that do nothing, as its presence is all that matters.
    sources.update(CatalogAccountClients{
            .trakt = std::make_shared<TraktClient>(
                    TrackerSession{}, [] {}, [](const TrackerSession &) {}, TrackerDeployment::standard(), nullptr)});
    frame(2);
    EXPECT_TRUE(page->showsExploreTab());
    EXPECT_TRUE(shown("Appearance:showExploreTab"));

    // An update without clients stands for the account being disconnected.
    sources.update(CatalogAccountClients{});
    frame(2);
    EXPECT_FALSE(shown("Appearance:showExploreTab"));
    sources.dispose();
}

TEST_F(AppearanceScene, ASecondProfileAddedElsewhereShowsAskForProfileInPlace)
{
    show(parts());
    EXPECT_FALSE(shown("Appearance:requireProfileSelectionOnOpen"));
    // The neighbours are looked up before the new row exists and read after it, so the test counts
    // on existing rows being kept rather than built anew.
    QQuickItem *episodeAction = item("Appearance:episodeAction");
    QQuickItem *overlay = item("Appearance:autoHidePerformanceOverlay");
    ASSERT_TRUE(episodeAction && overlay);

    addProfile(u"local-second"_s);
    // The page is not shown again; the registry's change has to reach it through the event loop.
    ASSERT_TRUE(test::spinUntil([&] { return shown("Appearance:requireProfileSelectionOnOpen"); }));
    QQuickItem *ask = item("Appearance:requireProfileSelectionOnOpen");
    EXPECT_EQ(ask->property("title").toString(), u"Ask for profile on app open"_s);
    // Laid out between Episode Action and Auto-Hide Performance Overlay.
    EXPECT_TRUE(test::spinUntil([&] { return episodeAction->y() < ask->y() && ask->y() < overlay->y(); }))
            << "Episode Action at " << episodeAction->y() << ", the new row at " << ask->y()
            << ", Auto-Hide Performance Overlay at " << overlay->y();
}

// The slider shows the stored density clamped into 1..5; an older text form
// reads as its number and is stored as that number.
TEST_F(AppearanceScene, TheDensitySliderShowsTheStoredDensity)
{
    struct Case
    {
        PrefValue stored;
        qint64 shown;
        std::optional<qint64> storedAfter;
    };
    // Clamping affects the display alone: 9 is shown as 5 but stays 9 in the store, and 0 is shown
    // as 1 and stays 0. Text is converted for good: "compact" is shown as 2 and stored as the
    // number 2.
    const Case cases[] = {
            {qint64(9), 5, qint64(9)},        {qint64(0), 1, qint64(0)}, {u"compact"_s, 2, qint64(2)},
            {u"comfortable"_s, 4, qint64(4)}, {qint64(3), 3, qint64(3)},
    };
    for (const Case &c : cases) {
        // Each value is written in its own type, because the stored type decides whether a
        // conversion is due.
        if (const qint64 *number = std::get_if<qint64>(&c.stored))
            runTask(settings->writeInt(u"library_density"_s, *number));
        else
            runTask(settings->writeString(u"library_density"_s, std::get<QString>(c.stored)));
        // The value was written under its raw key, so listenables left from the previous case are
        // refreshed before the next page reads them.
        settings->refreshActiveListenables();
        show(parts());
        EXPECT_EQ(page->density()->value().toLongLong(), c.shown);
        EXPECT_EQ(item("Appearance:densitySlider")->property("value").toReal(), qreal(c.shown));
        // The conversion of a text is written in the background, so the test waits for a number.
        // For cases that were stored as numbers this holds at once.
        ASSERT_TRUE(test::spinUntil([&] {
            const std::optional<PrefValue> raw = storedRaw(u"library_density"_s);
            return raw && std::holds_alternative<qint64>(*raw) && std::get<qint64>(*raw) == c.storedAfter;
        })) << "stored "
            << c.shown;
    }

    // A move of the slider is stored rounded.
    show(parts());
    // The loop ended with 3 stored, so a 4 can come only from this move; cutting off the fraction
    // would leave it at 3.
    page->setDensity(3.6);
    ASSERT_TRUE(test::spinUntil([&] { return page->density()->value().toLongLong() == 4; }));
    EXPECT_EQ(settings->read(SettingsCatalogue::libraryDensity), 4);
}

// The chooser's choice is stored, made the texts' locale, the Plex clients
// asked again and the interface restarted, also for the current locale;
// every route of the root navigator goes.
TEST_F(AppearanceScene, ChoosingTheCurrentLanguageStoresItAndRestarts)
{
    show(parts());
    // Set before the chooser opens, because the test goes on by focus and the Return key.
    manager->inputMode().setMode(InputMode::keyboard);
    EXPECT_EQ(page->languageName(), u"English"_s);
    // English is in use merely as the default here, so the "en" found below must come from the
    // choice.
    EXPECT_EQ(storedRaw(u"app_locale"_s), std::nullopt);

    // The chooser's coroutine ends when the chooser does, so it is started and flagged instead of
    // waited for; the task is held meanwhile.
    bool done = false;
    auto task = test::markDone(page->runLanguageChooser(item("Appearance:language")), &done);
    frame(2);
    ASSERT_EQ(navigator->depth(), 3);
    QQuickItem *first = item("option0");
    // There are 22 locales, numbered from 0. A new locale shifts the last index and also needs its
    // name in the list at the end.
    QQuickItem *last = item("option21");
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->property("semanticLabel").toString(), u"English"_s);
    EXPECT_EQ(last->property("semanticLabel").toString(), u"繁體中文"_s);
    EXPECT_EQ(focusedName(), u"option0"_s) << "the current locale has the focus";
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return done; }));

    // The store keeps the language code, while the hook receives the enum value.
    EXPECT_EQ(storedRaw(u"app_locale"_s), PrefValue(u"en"_s));
    EXPECT_EQ(calls.locales, (std::vector<i18n::AppLocale>{i18n::AppLocale::en}));
    EXPECT_EQ(calls.plexLanguageRefreshes, 1);
    EXPECT_EQ(calls.restarts, 1);
    EXPECT_TRUE(restartedToStartOnly());
}

// Escape ends the chooser's coroutine as a choice does, so being done says nothing about the
// outcome. The test checks that just the chooser's route went and that neither the store nor the
// hooks were touched.
TEST_F(AppearanceScene, DismissingTheLanguageChooserChangesNothing)
{
    show(parts());
    bool done = false;
    auto task = test::markDone(page->runLanguageChooser(item("Appearance:language")), &done);
    frame(2);
    ASSERT_EQ(navigator->depth(), 3);
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(navigator->depth(), 2) << "the page stays";
    EXPECT_EQ(navigator->currentRoute()->item()->objectName(), u"AppearanceSettingsScreen"_s);
    EXPECT_EQ(storedRaw(u"app_locale"_s), std::nullopt);
    EXPECT_TRUE(calls.locales.empty());
    EXPECT_EQ(calls.restarts, 0);
}

// Force TV mode is stored first; only then is the TV detection told and the
// interface restarted.
TEST_F(AppearanceScene, ForceTvModeStoresThenForcesTvThenRestarts)
{
    show(parts());
    page->forceTvMode()->setChecked(true);
    ASSERT_TRUE(test::spinUntil([&] { return calls.restarts == 1; }));
    // The pair is the mode passed on and the stored value at that moment; {true, false} would mean
    // the detection was told too early.
    EXPECT_EQ(calls.forcedTv, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_TRUE(settings->read(SettingsCatalogue::forceTvMode));
    EXPECT_TRUE(restartedToStartOnly());

    // A page made after the restart in TV mode shows the switch on.
    show(parts(true));
    // The new state takes its value from the store, not from the page that was switched.
    EXPECT_TRUE(page->forceTvMode()->checked());
    EXPECT_TRUE(shown("Appearance:focusGlow"));
}

TEST_F(AppearanceScene, StartupSectionOffersFourSectionsHomeFirst)
{
    show(parts());
    SettingSelectionTileState *section = page->startupSection();
    EXPECT_EQ(section->optionCount(), 4);
    EXPECT_EQ(section->subtitle(), u"Home"_s);
    section->activate(item("Appearance:startupSection"));
    frame(2);
    ASSERT_EQ(navigator->depth(), 3);
    const QString labels[] = {u"Home"_s, u"Libraries"_s, u"Live TV"_s, u"Search"_s};
    for (int i = 0; i < 4; ++i) {
        // The QByteArray behind the char pointer is a temporary that lives to the end of this
        // statement, long enough for the lookup but not for keeping the pointer.
        QQuickItem *option = item(QStringLiteral("option%1").arg(i).toLatin1().constData());
        ASSERT_TRUE(option) << i;
        EXPECT_EQ(option->property("semanticLabel").toString(), labels[i]);
    }
    EXPECT_FALSE(item("option4"));
    // Closes the chooser without a choice, so the startup section is unchanged before the next
    // write.
    navigator->pop();
    frame();

    // A stored section that is not offered still reads as its tab.
    runTask(settings->write(SettingsCatalogue::startupSection, NavigationTabId::downloads));
    EXPECT_EQ(section->subtitle(), u"Downloads"_s);
    // The name comes from the stored tab, while the index is looked up among the four offered
    // sections; Downloads is not one of them, so no option is marked as current.
    EXPECT_EQ(section->currentIndex(), -1);
}

// Compares names and order with allAppLocales(). The language chooser test relies on the same
// order, with English first and 繁體中文 at index 21.
TEST(AppLocaleNames, EveryLocaleHasItsOwnName)
{
    QStringList names;
    for (i18n::AppLocale locale : i18n::allAppLocales())
        names << appLocaleDisplayName(locale);
    EXPECT_EQ(names, (QStringList{u"English"_s,   u"Azərbaycanca"_s, u"Български"_s,    u"Dansk"_s,      u"Deutsch"_s,
                                  u"Español"_s,   u"Français"_s,     u"Magyar"_s,       u"Italiano"_s,   u"日本語"_s,
                                  u"Қазақша"_s,   u"한국어"_s,       u"Norsk bokmål"_s, u"Nederlands"_s, u"Polski"_s,
                                  u"Português"_s, u"Русский"_s,      u"Svenska"_s,      u"Türkçe"_s,     u"Oʻzbekcha"_s,
                                  u"简体中文"_s,  u"繁體中文"_s}));
}

} // namespace
} // namespace zorvan
