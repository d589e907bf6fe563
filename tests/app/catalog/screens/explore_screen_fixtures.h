/*
 * Builds the explore screen over scripted catalog sources whose answers come from memory and whose
 * requests are logged. A test adjusts the trakt and mal scripts of an ExploreWorld, then calls
 * start(), which connects the sources, makes the provider and the screen on top and waits for the
 * first load. The sources read their script when asked, so a later change shows at the next fetch
 * or search. Teardown goes the other way: screen, provider, sources.
 */
#pragma once

#include "app/catalog/explore/explore_provider.h"
#include "app/catalog/screens/explore_screen_state.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/widgets/hubs/hub_section.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace zorvan::test::explore_screen {

// What one scripted source serves and was asked ("row watchlist", "search dune").
struct SourceScript
{
    QList<CatalogRowId> rows;
    // First pages by row. Any page number other than 1, and a row with no entry here, is answered
    // with an empty page.
    std::map<CatalogRowId, CatalogPage> pages;
    // Rows whose fetch throws. The call is logged before the throw, so a refused fetch counts too.
    QList<CatalogRowId> failing;
    // Search answers by query; a query not listed answers nothing.
    std::map<QString, QList<CatalogItem>> results;
    bool searchFails = false;
    // While set, every search waits for it.
    std::optional<Promise<void>> searchGate;
    // Requests in the order they came. The log lives in the script, so it carries on when a source
    // is made anew.
    QStringList calls;

    // Matches by prefix: "row" takes in all row fetches, and "search dune" would also match
    // "search dune 2".
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Keeps just a reference to its script, which must outlive it. Watchlist changes are accepted
// without being stored or announced.
class ScriptedExploreSource final : public CatalogSource
{
public:
    ScriptedExploreSource(CatalogSourceId id, SourceScript &script) : m_id(id), m_script(script) {}

    CatalogSourceId id() const override { return m_id; }
    QString displayName() const override { return QStringLiteral("Name of ") + enumName(m_id); }
    QList<CatalogRowId> supportedRows() const override { return m_script.rows; }
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int, int page) override
    {
        SourceScript &script = m_script;
        script.calls << QStringLiteral("row ") + enumName(row);
        if (script.failing.contains(row))
            throw StateError(enumName(row) + QStringLiteral(" refused"));
        CatalogPage answer;
        if (const auto found = script.pages.find(row); found != script.pages.end() && page == 1)
            answer = found->second;
        co_return answer;
    }
    QCoro::Task<QList<CatalogItem>> search(QString query) override
    {
        SourceScript &script = m_script;
        script.calls << QStringLiteral("search ") + query;
        // The coroutine keeps its own copy, so a test may reset script.searchGate while this
        // search is still suspended. After the wait only locals and the script are used, not the
        // source object.
        const std::optional<Promise<void>> gate = script.searchGate;
        if (gate)
            co_await gate->future();
        // Read after the gate opens, so it can still be set while a search waits.
        if (script.searchFails)
            throw StateError(QStringLiteral("search refused"));
        QList<CatalogItem> answer;
        if (const auto found = script.results.find(query); found != script.results.end())
            answer = found->second;
        co_return answer;
    }
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override
    {
        CatalogDetail detail;
        detail.item = std::move(item);
        co_return detail;
    }
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind, ExternalIds) override
    {
        co_return std::nullopt;
    }
    void dispose() override { m_changes.dispose(); }
    WatchlistChangeNotifier &watchlistChanges() override { return m_changes; }
    bool supportsWatchlist() const override { return true; }
    QCoro::Task<void> ensureWatchlistLoaded() override { co_return; }
    std::optional<bool> isOnWatchlist(MediaKind, const CatalogItemIds &) const override { return std::nullopt; }
    QCoro::Task<void> addToWatchlist(MediaKind, CatalogItemIds) override { co_return; }
    QCoro::Task<void> removeFromWatchlist(MediaKind, CatalogItemIds) override { co_return; }

private:
    CatalogSourceId m_id;
    SourceScript &m_script;
    WatchlistChangeNotifier m_changes;
};

// The number goes into the title and the trakt id whatever the source: entry(CatalogSourceId::mal,
// 200) is "Film 200" with trakt id 200.
inline CatalogItem entry(CatalogSourceId source, int n)
{
    CatalogItem item;
    item.source = source;
    item.kind = MediaKind::movie;
    item.title = QStringLiteral("Film %1").arg(n);
    item.ids.trakt = n;
    return item;
}

// Numbers run from first to first + count - 1: first 10 and count 3 give Film 10, 11 and 12. A
// count of 0 gives an empty page.
inline CatalogPage pageOf(CatalogSourceId source, int first, int count, bool more = false,
                          std::optional<qint64> total = std::nullopt)
{
    CatalogPage page;
    for (int n = first; n < first + count; ++n)
        page.items.append(entry(source, n));
    page.hasMore = more;
    page.total = total;
    return page;
}

inline QStringList titlesOf(const QList<MediaItem> &items)
{
    QStringList titles;
    // A missing title becomes an empty string, so positions still match those in items.
    for (const MediaItem &item : items)
        titles << item.title().value_or(QString());
    return titles;
}

// Records what the screen asks of the application.
class RecordingEnvironment final : public ExploreScreenEnvironment
{
public:
    ExploreProvider *explore() const override { return exploreProvider; }
    CatalogSourcesProvider *sources() const override { return sourcesProvider; }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    bool isTv() const override { return tv; }
    bool tvCornerSpotlightBackdrop() const override { return cornerBackdrop; }
    void focusSidebar() override { asks << QStringLiteral("sidebar"); }
    void openCatalogSearch(std::shared_ptr<CatalogSource> source) override
    {
        asks << QStringLiteral("catalog search ") + enumName(source->id());
    }

    ExploreProvider *exploreProvider = nullptr;
    CatalogSourcesProvider *sourcesProvider = nullptr;
    MediaCardEnvironment *cards() override { return cardEnvironment; }

    i18n::LocaleSettings locale;
    bool tv = false;
    bool cornerBackdrop = false;
    MediaCardEnvironment *cardEnvironment = nullptr;
    QStringList asks;
};

// The explore screen over scripted Trakt and MyAnimeList sources.
struct ExploreWorld
{
    // Three Trakt rows but two pages: recommendedMovies answers nothing, so the screen is expected
    // to show two rows. The watchlist serves 2 items of a stated 40 and says there is more.
    ExploreWorld()
    {
        trakt.rows = {CatalogRowId::watchlist, CatalogRowId::recommendedMovies, CatalogRowId::trendingMovies};
        trakt.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::trakt, 1, 2, true, 40);
        trakt.pages[CatalogRowId::trendingMovies] = pageOf(CatalogSourceId::trakt, 10, 3);
        trakt.results[QStringLiteral("dune")] = {entry(CatalogSourceId::trakt, 100),
                                                 entry(CatalogSourceId::trakt, 101)};
        mal.rows = {CatalogRowId::airingAnime};
        mal.pages[CatalogRowId::airingAnime] = pageOf(CatalogSourceId::mal, 50, 1);
        mal.results[QStringLiteral("dune")] = {entry(CatalogSourceId::mal, 200)};
    }
    ~ExploreWorld()
    {
        // The screen goes first, as it reaches the provider through env, and the provider goes
        // before the sources it was made from. explore is null if start() was not called.
        screen.reset();
        if (explore)
            explore->dispose();
        sources.dispose();
    }

    // The factories ignore the client they get: connecting one decides whether a source exists,
    // not what it answers. They capture this, so the world must stay where it was built.
    CatalogSourcesProviderServices services()
    {
        CatalogSourcesProviderServices made;
        made.plexSessionLoader = []() -> QCoro::Task<std::optional<PlexDiscoverSession>> { co_return std::nullopt; };
        made.factories.trakt = [this](TraktClient &) {
            return std::unique_ptr<CatalogSource>(new ScriptedExploreSource(CatalogSourceId::trakt, trakt));
        };
        made.factories.mal = [this](MalClient &) {
            return std::unique_ptr<CatalogSource>(new ScriptedExploreSource(CatalogSourceId::mal, mal));
        };
        return made;
    }

    // Connects Trakt (and MyAnimeList) as asked, makes the provider and the
    // screen, and lets the first load settle.
    void start(bool withTrakt = true, bool withMal = false)
    {
        CatalogAccountClients clients;
        if (withTrakt)
            clients.trakt = traktClient;
        if (withMal)
            clients.mal = malClient;
        sources.update(clients);
        // This replaces an earlier provider, so a test that starts twice first resets the screen
        // and disposes the old provider.
        explore = std::make_unique<ExploreProvider>(
                sources, [this]() -> const i18n::Translations & { return env.locale.currentTranslations(); });
        env.exploreProvider = explore.get();
        env.sourcesProvider = &sources;
        screen = std::make_unique<ExploreScreenState>(env);
        settle();
    }

    // Lets a load asked for settle: it starts on the next turn of the loop.
    void settle()
    {
        drainEvents();
        // Without a bound source there is nothing to load, so initial counts as settled; with one,
        // initial means the load has yet to begin. ASSERT_TRUE returns from this method alone, so
        // after a timeout the calling test goes on.
        ASSERT_TRUE(spinUntil([this] {
            const ExploreLoadState state = explore->loadState();
            return state != ExploreLoadState::loading
                    && (!explore->boundSource() || state != ExploreLoadState::initial);
        }));
        drainEvents();
    }

    // One hub section per shown row, attached as the page's list does.
    QList<std::shared_ptr<HubSectionState>> attachSections()
    {
        QList<std::shared_ptr<HubSectionState>> sections;
        for (int i = 0; i < screen->hubKeys().size(); ++i) {
            auto section = std::make_shared<HubSectionState>();
            // The screen gets a bare pointer. The returned list owns the sections, so the caller
            // keeps it while they are in use.
            screen->attachHubSection(i, section.get());
            sections << section;
        }
        return sections;
    }

    // Members are destroyed from last to first, so the environment and the scripts outlive the
    // sources, the provider and the screen that refer to them.
    RecordingEnvironment env;
    SourceScript trakt;
    SourceScript mal;
    std::shared_ptr<TraktClient> traktClient = std::make_shared<TraktClient>(
            TrackerSession{}, [] {}, [](const TrackerSession &) {}, TrackerDeployment::standard(), nullptr);
    std::shared_ptr<MalClient> malClient = std::make_shared<MalClient>(
            TrackerSession{.service = TrackerService::mal}, TrackerDeployment::standard(),
            [] { return std::shared_ptr<HttpStreamClient>(); }, [] {});
    // services() runs before the constructor body fills the scripts. That works because the
    // sources hold references and read the scripts when asked.
    CatalogSourcesProvider sources{services()};
    std::unique_ptr<ExploreProvider> explore;
    std::unique_ptr<ExploreScreenState> screen;
};

} // namespace zorvan::test::explore_screen
