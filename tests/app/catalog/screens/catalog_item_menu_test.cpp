/*
 * Drives the catalog entry menu from end to end with a fake screen and scripted sources in place
 * of real ones. A test sets the label to choose and runs showCatalogItemMenu; the fake answers
 * with the value of the matching row, and the resulting action leaves its trace in the
 * environment's lists, the recording launcher, the captured log or the shared ledger. The URL
 * filter, the launch step and the building of rows are also tested directly, without a menu. State
 * in the ledger lasts for a whole test, so tests with several steps clear or flip it between runs.
 */
#include "app/catalog/screens/catalog_item_menu.h"

#include "app/catalog/screens/catalog_navigation.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/catalog/services/library_watchlist_candidates.h"
#include "app/i18n/locale_settings.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/widgets/dialogs/update_notice.h"
#include "tests/app/catalog/services/scripted_catalog_source.h"
#include "tests/support/coro.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_item_menu_tests {

struct RecordingLauncher final : UrlLauncher
{
    QList<QUrl> opened;
    bool answer = true;
    bool throws = false;

    bool canLaunch(const QUrl &) override { return true; }
    bool launch(const QUrl &url) override
    {
        // Throwing comes before recording, so a launch that throws leaves `opened` empty, while
        // one that is refused through `answer` is still recorded. The expected counts in the
        // launcher test depend on this order.
        if (throws)
            throw std::runtime_error("no browser");
        opened << url;
        return answer;
    }
};

QCoro::Task<std::optional<PlexDiscoverSession>> plexSession()
{
    co_return PlexDiscoverSession{.token = QStringLiteral("token"), .clientIdentifier = QStringLiteral("device")};
}

// The labels of a menu's rows, in order.
QStringList labelsOf(const AppMenuEntries &entries)
{
    QStringList labels;
    for (const AppMenuEntry &entry : entries) {
        // Entries that are not an AppMenuItem are left out, while an item without a label adds an
        // empty string, so every item keeps its place in the list.
        if (const auto *item = std::get_if<AppMenuItem>(&entry))
            labels << item->label.value_or(QString());
    }
    return labels;
}

// The screen a menu opens over: records what it is asked and answers the
// menu with the row `choose` names (none: dismissed).
class FakeMenuEnvironment final : public CatalogItemMenuEnvironment
{
public:
    FakeMenuEnvironment(CatalogSourcesProvider *provider, WatchlistMutationGuard &inFlight,
                        const i18n::Translations &texts)
        : m_provider(provider), m_inFlight(inFlight), m_texts(texts)
    {}

    CatalogSourcesProvider *catalogSources() override { return m_provider; }
    WatchlistMutationGuard &watchlistMutations() override { return m_inFlight; }
    const i18n::Translations &texts() override { return m_texts; }
    UrlLauncher &urlLauncher() override { return launcher; }
    std::optional<QRectF> anchorRect() override { return box; }
    bool isMounted() override { return mounted; }
    bool canViewDetails() override { return detailPage; }
    // The request is recorded before `whileOpen` runs, and the rows are looked up in that same
    // request afterwards. A hook can therefore change the world while the menu is open without
    // changing the rows the user sees.
    QCoro::Task<std::optional<QVariant>> showMenu(AppMenuRequest request, QString title) override
    {
        shown.push_back(request);
        titles << title;
        if (whileOpen)
            whileOpen();
        const QStringList labels = labelsOf(request.entries);
        const qsizetype row = labels.indexOf(choose);
        // A label that is not in the menu counts as a dismissal, so a misspelt `choose` makes
        // nothing run instead of failing here. With duplicate labels the first row wins.
        if (row < 0)
            co_return std::nullopt;
        // The position among the labels is used as a position among the entries, which agrees as
        // long as the entries up to the chosen row are all AppMenuItem.
        co_return std::get<AppMenuItem>(request.entries.at(std::size_t(row))).value;
    }
    QCoro::Task<void> viewDetails(CatalogItem item) override
    {
        opened << item.identityKey();
        co_return;
    }
    void showErrorSnackBar(const QString &message) override { snackBars << message; }

    RecordingLauncher launcher;
    std::optional<QRectF> box = QRectF(100, 200, 150, 225);
    bool mounted = true;
    bool detailPage = true;
    QString choose;
    std::function<void()> whileOpen;
    std::vector<AppMenuRequest> shown;
    QStringList titles;
    QStringList opened;
    QStringList snackBars;

private:
    // Borrowed, not owned: the provider, the guard and the texts have to outlive the environment.
    // The provider may be null, which stands for a screen without the session's sources.
    CatalogSourcesProvider *m_provider;
    WatchlistMutationGuard &m_inFlight;
    const i18n::Translations &m_texts;
};

// The movie kind and the TMDB id 603 give the identity key "movie/tmdb:603", which the tests
// expect in the ledger and in the list of opened details. The key does not contain the source.
CatalogItem film(CatalogSourceId source = CatalogSourceId::trakt)
{
    return CatalogItem{.source = source,
                       .kind = MediaKind::movie,
                       .title = QStringLiteral("The Matrix"),
                       .ids = CatalogItemIds{.tmdb = 603}};
}

// A provider with Trakt and Plex discovery bound, both keeping a watchlist
// that is loaded and empty unless a test says otherwise.
class CatalogItemMenuTest : public ::testing::Test
{
protected:
    CatalogItemMenuTest()
    {
        // The Trakt client is handed over before the profile change is run to its end. Later tests
        // know the sources bound here as trakt#1 and plex#2.
        provider.update(CatalogAccountClients{.trakt = trakt});
        runTask(provider.onActiveProfileChanged(std::nullopt));
        // Drops what binding may have recorded, so a test can compare the whole event list with
        // its own actions. The `watchlistLoads` list is not cleared, so a test that expects
        // exactly one load also shows that binding asked for none.
        ledger.events.clear();
        MemoryLogOutput::clearLogs();
    }
    ~CatalogItemMenuTest() override { provider.dispose(); }

    // Called while the `provider` member is being initialized, before the constructor body. The
    // factories capture the fixture and pass its ledger on by reference, so both must still exist
    // whenever a factory runs.
    CatalogSourcesProviderServices services()
    {
        CatalogSourcesProviderServices made;
        made.plexSessionLoader = [] { return plexSession(); };
        made.factories.trakt = [this](TraktClient &) {
            return std::unique_ptr<CatalogSource>(new ScriptedCatalogSource(CatalogSourceId::trakt, ledger));
        };
        made.factories.plex = [this](const PlexDiscoverSession &) {
            return std::unique_ptr<CatalogSource>(new ScriptedCatalogSource(CatalogSourceId::plex, ledger));
        };
        return made;
    }

    // Environments from one fixture share the same mutation guard, as two menus in one session
    // would. That lets a second environment run into a change started by the first.
    std::shared_ptr<FakeMenuEnvironment> environment(CatalogSourcesProvider *sources)
    {
        return std::make_shared<FakeMenuEnvironment>(sources, inFlight, locale.currentTranslations());
    }
    std::shared_ptr<FakeMenuEnvironment> environment() { return environment(&provider); }

    QStringList lastLabels(const FakeMenuEnvironment &env) const
    {
        // No menu shown and a menu without rows both give an empty list here; a test that must
        // tell them apart checks `shown.size()`.
        return env.shown.empty() ? QStringList() : labelsOf(env.shown.back().entries);
    }

    // Declaration order matters: the sources refer to the ledger, so it comes first and is
    // destroyed after the provider, which is declared last.
    SourceLedger ledger;
    std::shared_ptr<TraktClient> trakt = std::make_shared<TraktClient>(
            TrackerSession{}, [] {}, [](const TrackerSession &) {}, TrackerDeployment::standard(), nullptr);
    i18n::LocaleSettings locale;
    WatchlistMutationGuard inFlight;
    CatalogSourcesProvider provider{services()};
};

TEST(CatalogExternalUrls, OnlyHttpAndHttpsAddressesWithAHostLeaveTheProgram)
{
    const struct
    {
        const char *url;
        bool external;
    } cases[] = {{"https://www.youtube.com/watch?v=abc", true},
                 {"http://anilist.co/anime/1", true},
                 {"HTTPS://Simkl.com/movies/1", true},
                 {"file:///etc/passwd", false},
                 {"javascript:x", false},
                 {"javascript://example.com/%0Aalert(1)", false},
                 {"mailto:someone@example.com", false},
                 {"data:text/html,hi", false},
                 {"zorvan://settings", false},
                 {"https:///no-host", false},
                 {"https:no-host", false},
                 {"//example.com/page", false},
                 {"example.com/page", false},
                 {"https://exa mple.com", false},
                 {"", false}};
    for (const auto &c : cases) {
        const std::optional<QUrl> url = externalCatalogUrl(QString::fromUtf8(c.url));
        EXPECT_EQ(url.has_value(), c.external) << c.url;
        if (url) {
            EXPECT_TRUE(url->scheme() == QLatin1String("http") || url->scheme() == QLatin1String("https")) << c.url;
        }
    }
}

TEST(CatalogExternalUrls, TheLauncherIsAskedOnlyForValidAddressesAndItsFailuresAreLogged)
{
    const QString invalid = QStringLiteral("Catalog context menu ignored an invalid external URL");
    const QString refused = QStringLiteral("Catalog context menu could not launch an external URL");
    const QString failed = QStringLiteral("Catalog context menu failed to launch an external URL");
    const struct
    {
        const char *url;
        bool answer;
        bool throws;
        // Counts the addresses the launcher recorded. It is 1 for a refused launch but 0 for the
        // throwing one, because the exception leaves before the address is stored.
        int asked;
        QString logLine;
    } cases[] = {{"https://www.youtube.com/watch?v=abc", true, false, 1, QString()},
                 {"file:///etc/passwd", true, false, 0, invalid},
                 {"javascript:x", true, false, 0, invalid},
                 {"www.example.com", true, false, 0, invalid},
                 {"https://example.com/refused", false, false, 1, refused},
                 {"https://example.com/throws", true, true, 0, failed}};
    for (const auto &c : cases) {
        MemoryLogOutput::clearLogs();
        RecordingLauncher launcher;
        launcher.answer = c.answer;
        launcher.throws = c.throws;
        launchCatalogUrl(launcher, QString::fromUtf8(c.url));
        EXPECT_EQ(launcher.opened.size(), c.asked) << c.url;
        // All three messages are checked in each case, so the expected one must be present and the
        // other two absent. For the successful launch no message equals the empty `logLine`, so
        // none of them may appear.
        for (const QString &line : {invalid, refused, failed})
            EXPECT_EQ(logged(LogLevel::warning, line), line == c.logLine) << c.url << " " << line.toStdString();
    }
}

TEST_F(CatalogItemMenuTest, TheRowsFollowWhatTheEntryCarries)
{
    CatalogItem full = film();
    full.trailerUrl = QStringLiteral("https://www.youtube.com/watch?v=abc");
    // Of these four links two become rows: the one without a label and the one without a URL are
    // dropped. The mailto link keeps its row, since addresses are checked when launched and not
    // when the menu is built.
    full.links = QList<CatalogLink>{{.label = QStringLiteral("AniList"), .url = QStringLiteral("https://anilist.co/1")},
                                    {.label = QString(), .url = QStringLiteral("https://nolabel.example")},
                                    {.label = QStringLiteral("No URL"), .url = QString()},
                                    {.label = QStringLiteral("Mail"), .url = QStringLiteral("mailto:a@b.c")}};
    CatalogItem emptyTrailer = film();
    emptyTrailer.trailerUrl = QString();
    const struct
    {
        const char *name;
        CatalogItem item;
        // Three states: no value means the membership is unknown and gives no row, false gives the
        // row to add, true the row to remove.
        std::optional<bool> onWatchlist;
        bool detailPage;
        QStringList labels;
    } cases[] = {
            {"bare entry", film(), std::nullopt, true, {QStringLiteral("View details")}},
            {"empty trailer", emptyTrailer, std::nullopt, true, {QStringLiteral("View details")}},
            {"no detail page yet", film(), std::nullopt, false, {}},
            {"not on the watchlist",
             film(),
             false,
             true,
             {QStringLiteral("View details"), QStringLiteral("Add to Watchlist")}},
            {"everything, on the watchlist",
             full,
             true,
             true,
             {QStringLiteral("View details"), QStringLiteral("Watch trailer"), QStringLiteral("Open on AniList"),
              QStringLiteral("Open on Mail"), QStringLiteral("Remove from Watchlist")}},
    };
    for (const auto &c : cases) {
        const CatalogItemMenuContent content =
                catalogItemMenuContent(c.item, c.onWatchlist, c.detailPage, locale.currentTranslations());
        EXPECT_EQ(labelsOf(content.entries), c.labels) << c.name;
        ASSERT_EQ(content.actions.size(), c.labels.size()) << c.name;
    }
    // Each row's value is its action's index; the URLs are the entry's own.
    const CatalogItemMenuContent content = catalogItemMenuContent(full, true, true, locale.currentTranslations());
    // With the two incomplete links dropped, the indexes run 0 details, 1 trailer, 2 AniList, 3
    // Mail, 4 watchlist. A row added without its action would shift the later ones onto the wrong
    // action.
    const QList<CatalogMenuAction> expected = {
            {.type = CatalogMenuActionType::viewDetails},
            {.type = CatalogMenuActionType::openUrl, .url = QStringLiteral("https://www.youtube.com/watch?v=abc")},
            {.type = CatalogMenuActionType::openUrl, .url = QStringLiteral("https://anilist.co/1")},
            {.type = CatalogMenuActionType::openUrl, .url = QStringLiteral("mailto:a@b.c")},
            {.type = CatalogMenuActionType::toggleWatchlist}};
    EXPECT_EQ(content.actions, expected);
    for (std::size_t i = 0; i < content.entries.size(); ++i)
        EXPECT_EQ(std::get<AppMenuItem>(content.entries[i]).value, QVariant(int(i)));
    EXPECT_EQ(std::get<AppMenuItem>(content.entries.back()).icon, 0xE59A);
}

TEST_F(CatalogItemMenuTest, AWatchlistNotLoadedYetGivesNoWatchlistRowAndStartsItsLoad)
{
    // Marks Trakt's membership as unknown. Offering "Add" or "Remove" now would be a guess, so the
    // row is left out and the load is requested for a later menu.
    ledger.unloadedWatchlists << CatalogSourceId::trakt;
    auto env = environment();
    runTask(showCatalogItemMenu(env, film(), std::nullopt));
    EXPECT_EQ(lastLabels(*env), QStringList{QStringLiteral("View details")});
    EXPECT_EQ(ledger.watchlistLoads, QStringList{QStringLiteral("trakt#1")});

    // Once loaded, the next menu has the row.
    ledger.unloadedWatchlists.clear();
    runTask(showCatalogItemMenu(env, film(), std::nullopt));
    EXPECT_EQ(lastLabels(*env), (QStringList{QStringLiteral("View details"), QStringLiteral("Add to Watchlist")}));
    ledger.onWatchlist << QStringLiteral("movie/tmdb:603");
    runTask(showCatalogItemMenu(env, film(), std::nullopt));
    EXPECT_EQ(lastLabels(*env), (QStringList{QStringLiteral("View details"), QStringLiteral("Remove from Watchlist")}));
    // Still the single load from the first menu: the two menus opened on a loaded watchlist did
    // not request another.
    EXPECT_EQ(ledger.watchlistLoads.size(), 1);
}

TEST_F(CatalogItemMenuTest, TheWatchlistIsTheEntrysOwnSourceElseTheFirstThatKeepsOne)
{
    // Plex's own entry goes to Plex; MyAnimeList is not connected, so its
    // entry goes to the first watchlist source, Trakt.
    const struct
    {
        CatalogSourceId source;
        const char *asked;
    } cases[] = {{CatalogSourceId::plex, "add plex#2 movie/tmdb:603"},
                 {CatalogSourceId::mal, "add trakt#1 movie/tmdb:603"}};
    for (const auto &c : cases) {
        ledger.events.clear();
        // The keys in this list name no source, so an entry left over from the Plex case could
        // turn the label into "Remove from Watchlist". The label to choose would then not be found
        // and no event would be recorded.
        ledger.onWatchlist.clear();
        auto env = environment();
        env->choose = QStringLiteral("Add to Watchlist");
        runTask(showCatalogItemMenu(env, film(c.source), std::nullopt));
        EXPECT_EQ(ledger.events, QStringList{QString::fromUtf8(c.asked)});
    }
    // Without the session's sources there is no watchlist row.
    auto alone = environment(nullptr);
    runTask(showCatalogItemMenu(alone, film(), std::nullopt));
    EXPECT_EQ(lastLabels(*alone), QStringList{QStringLiteral("View details")});
}

TEST_F(CatalogItemMenuTest, AKeyFocusesTheFirstRowAtTheElementAPointerOpensItAtThePointer)
{
    auto env = environment();
    runTask(showCatalogItemMenu(env, film(), std::nullopt));
    // Asserted, not just expected, because the next lines index into `shown` and would read past
    // its end if no menu had opened.
    ASSERT_EQ(env->shown.size(), 1u);
    EXPECT_TRUE(env->shown[0].focusFirstItem);
    EXPECT_EQ(env->shown[0].anchorRect, QRectF(100, 200, 150, 225));
    EXPECT_EQ(env->titles, QStringList{QStringLiteral("The Matrix")});

    // A pointer position replaces the element's box: the point (40, 60) becomes a rectangle of
    // zero size there, and no row takes the focus.
    runTask(showCatalogItemMenu(env, film(), QPointF(40, 60)));
    ASSERT_EQ(env->shown.size(), 2u);
    EXPECT_FALSE(env->shown[1].focusFirstItem);
    EXPECT_EQ(env->shown[1].anchorRect, QRectF(40, 60, 0, 0));

    // Without a box on screen a key opens nothing; a pointer still does.
    env->box.reset();
    runTask(showCatalogItemMenu(env, film(), std::nullopt));
    EXPECT_EQ(env->shown.size(), 2u);
    runTask(showCatalogItemMenu(env, film(), QPointF(40, 60)));
    EXPECT_EQ(env->shown.size(), 3u);

    // Nothing to offer (no detail page, the watchlist not loaded yet): no menu.
    env->detailPage = false;
    // Both possible rows have to go for this check: without the details page, a loaded watchlist
    // would still supply a row and the menu would open a fourth time.
    ledger.unloadedWatchlists << CatalogSourceId::trakt;
    runTask(showCatalogItemMenu(env, film(), QPointF(40, 60)));
    EXPECT_EQ(env->shown.size(), 3u);
}

TEST_F(CatalogItemMenuTest, TheChosenRowRunsItsAction)
{
    CatalogItem entry = film();
    entry.trailerUrl = QStringLiteral("https://www.youtube.com/watch?v=abc");
    entry.links = QList<CatalogLink>{{.label = QStringLiteral("Files"), .url = QStringLiteral("file:///etc/passwd")},
                                     {.label = QStringLiteral("Script"), .url = QStringLiteral("javascript:x")}};

    auto env = environment();
    env->choose = QStringLiteral("View details");
    runTask(showCatalogItemMenu(env, entry, std::nullopt));
    EXPECT_EQ(env->opened, QStringList{QStringLiteral("movie/tmdb:603")});

    env->choose = QStringLiteral("Watch trailer");
    runTask(showCatalogItemMenu(env, entry, std::nullopt));
    EXPECT_EQ(env->launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.youtube.com/watch?v=abc"))});

    for (const QString &row : {QStringLiteral("Open on Files"), QStringLiteral("Open on Script")}) {
        // Cleared for each row, so the warning from "Files" cannot satisfy the check for "Script".
        MemoryLogOutput::clearLogs();
        env->choose = row;
        runTask(showCatalogItemMenu(env, entry, std::nullopt));
        EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Catalog context menu ignored an invalid external URL")))
                << row.toStdString();
    }
    EXPECT_EQ(env->launcher.opened.size(), 1);

    // Dismissed, or chosen after the element went: nothing runs.
    env->choose = QStringLiteral("View details");
    // The element goes after the menu is shown but before the choice comes back, so being mounted
    // must be checked again after the wait. Capturing `env` by reference also avoids a cycle: a
    // copied shared_ptr stored in its own object would keep it alive.
    env->whileOpen = [&env] { env->mounted = false; };
    runTask(showCatalogItemMenu(env, entry, std::nullopt));
    // The hook has to go before the dismissal is tried; otherwise it would unmount the element
    // again and that alone could explain why nothing ran.
    env->whileOpen = {};
    env->mounted = true;
    env->choose.clear();
    runTask(showCatalogItemMenu(env, entry, std::nullopt));
    // The one entry is from the first choice of "View details" at the top of this test.
    EXPECT_EQ(env->opened.size(), 1);
    EXPECT_TRUE(ledger.events.isEmpty());
}

TEST_F(CatalogItemMenuTest, TheToggleUsesTheMembershipAtTheTimeOfTheChoice)
{
    auto env = environment();
    env->choose = QStringLiteral("Add to Watchlist");
    // Added elsewhere while the menu showed "Add": the choice removes it.
    env->whileOpen = [this] { ledger.onWatchlist << QStringLiteral("movie/tmdb:603"); };
    runTask(showCatalogItemMenu(env, film(), std::nullopt));
    EXPECT_EQ(ledger.events, QStringList{QStringLiteral("remove trakt#1 movie/tmdb:603")});
    EXPECT_TRUE(ledger.onWatchlist.isEmpty());
    EXPECT_TRUE(env->snackBars.isEmpty());

    // The snapshot gone unknown meanwhile: the membership the menu read.
    ledger.events.clear();
    // The first half left the entry off the watchlist, so this menu reads false and shows "Add".
    // After the choice the membership is unknown, and the earlier false is used, which leads to an
    // add.
    env->whileOpen = [this] { ledger.unloadedWatchlists << CatalogSourceId::trakt; };
    runTask(showCatalogItemMenu(env, film(), std::nullopt));
    EXPECT_EQ(ledger.events, QStringList{QStringLiteral("add trakt#1 movie/tmdb:603")});
}

TEST_F(CatalogItemMenuTest, AFailedChangeSaysSoWhileTheElementIsShownAndARunningOneEndsSilently)
{
    ledger.failMutations = true;
    auto env = environment();
    env->choose = QStringLiteral("Add to Watchlist");
    runTask(showCatalogItemMenu(env, film(), std::nullopt));
    EXPECT_EQ(env->snackBars, QStringList{QStringLiteral("Couldn't update watchlist")});

    // The element went while the change ran: nothing is shown.
    Promise<void> gate;
    // Holds the next change open until the gate is set, so the test can act while it is still
    // running.
    ledger.mutationGate = gate;
    auto running = startTask(showCatalogItemMenu(env, film(), std::nullopt));
    // The count is 2 because the failed change above already recorded one "add". Waiting for the
    // second makes sure the held change has really started before it is asked for again.
    ASSERT_TRUE(spinUntil([this] { return ledger.count(QStringLiteral("add ")) == 2; }));
    // The same change asked again meanwhile is refused without a word.
    ledger.failMutations = false;
    // A separate environment, still mounted, so its missing message cannot be put down to a
    // vanished element. What it shares with the first is the guard, and the unchanged count of 2
    // shows that the request never reached the source.
    auto again = environment();
    again->choose = QStringLiteral("Add to Watchlist");
    runTask(showCatalogItemMenu(again, film(), std::nullopt));
    EXPECT_EQ(ledger.count(QStringLiteral("add ")), 2);
    EXPECT_TRUE(again->snackBars.isEmpty());
    // Failure is switched back on and the element removed before the gate opens; set any later,
    // the held change could already have finished under the old conditions.
    ledger.failMutations = true;
    env->mounted = false;
    gate.setValue();
    finishTask(running);
    // The one message is from the first failure; the held change added none.
    EXPECT_EQ(env->snackBars.size(), 1);
}

} // namespace zorvan::test::catalog_item_menu_tests
