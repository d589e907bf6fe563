/*
 * Turns the explore provider's rows and the catalog sources into what the explore page draws: two
 * list models, a content state, a search and the focus moves between them. A provider notifies,
 * rebuild() takes over the new shared row list, updates the models, gives attached sections fresh
 * inputs and then emits the signals that make QML reread the properties. Views register through
 * the attach calls and are held by weak pointers. Callbacks handed to them that use the screen
 * carry a life token, since they may run after it is gone. On TV the same rows feed a rail and a
 * spotlight.
 */
#include "app/catalog/screens/explore_screen_state.h"

#include "app/catalog/explore/explore_provider.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/focus/focus_memory.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "app/widgets/hubs/tv_spotlight_scaffold.h"

#include <QSet>
#include <QVariantMap>

namespace zorvan {

namespace {

// A static list, so that rowHubs() can return a reference even when there is no provider list to
// refer to.
const QList<ExploreRowHub> &noRows()
{
    static const QList<ExploreRowHub> none;
    return none;
}

// The source's answer for `query`, each entry as a media item, in order.
QCoro::Task<QList<MediaItem>> searchCatalogSource(std::shared_ptr<CatalogSource> source, QString query)
{
    // The source is a by-value parameter and so lives in the coroutine frame: it stays alive while
    // the search is suspended, even if another source becomes active meanwhile.
    const QList<CatalogItem> entries = co_await source->search(query);
    QList<MediaItem> items;
    items.reserve(entries.size());
    for (const CatalogItem &entry : entries)
        items << entry.toMediaItem();
    co_return items;
}

// View All of a row: everything the provider lists for it; none once it is gone.
QCoro::Task<QList<MediaItem>> loadAllOfRow(QPointer<ExploreProvider> explore, ExploreRowHub row)
{
    if (!explore)
        co_return QList<MediaItem>();
    co_return co_await explore->loadAllForHub(row);
}

// Wraps items already at hand in a task, so the rail's loadAllHubItems callback can return the
// same type whether or not anything has to be loaded.
QCoro::Task<QList<MediaItem>> itemsOf(MediaHub hub)
{
    co_return QList<MediaItem>(hub.items);
}

// Adapts the provider's shared future to a task, which lets handleRefresh() return one type for
// both a search and a reload.
QCoro::Task<void> awaitLoad(SharedFuture<void> load)
{
    co_await load;
}

} // namespace

// ---- ExploreRowModel ----

QVariant ExploreRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_keys.size())
        return {};
    switch (role) {
    case HubKeyRole:
        return m_keys.at(index.row());
    // This value shifts when an earlier row is removed, so setKeys() has to announce it for rows
    // that otherwise did not change.
    case RowIndexRole:
        return index.row();
    default:
        return {};
    }
}

QHash<int, QByteArray> ExploreRowModel::roleNames() const
{
    return {{HubKeyRole, "hubKey"}, {RowIndexRole, "rowIndex"}};
}

void ExploreRowModel::setKeys(QStringList keys)
{
    // An equal list emits nothing, so a rebuild that changes no key leaves the view's delegates
    // alone.
    if (keys == m_keys)
        return;
    // Only removals: drop the rows that went, the others keep their delegates.
    QStringList kept;
    // Collects the old keys that survive, in their old order. The result equals the new list only
    // if rows were merely removed. From A,B,C,D to A,C it is A,C and matches; to C,A it is still
    // A,C, and to A,B,C,D,E it is A,B,C,D, so both of those reset the model.
    for (const QString &key : m_keys)
        if (keys.contains(key))
            kept << key;
    if (kept == keys) {
        // Goes from the end so that a removal never shifts an index still to be visited: for
        // A,B,C,D to A,C it removes row 3, then row 1. Each removal has its own begin/end pair,
        // which keeps the view in step with m_keys.
        for (qsizetype i = m_keys.size() - 1; i >= 0; --i) {
            if (keys.contains(m_keys.at(i)))
                continue;
            beginRemoveRows({}, int(i), int(i));
            m_keys.removeAt(i);
            endRemoveRows();
        }
        // Rows behind a removed one have a new index, so their delegates must reread it. With no
        // rows left there is no valid range to report.
        if (!m_keys.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_keys.size()) - 1), {RowIndexRole});
        return;
    }
    beginResetModel();
    m_keys = std::move(keys);
    endResetModel();
}

// ---- ExploreSourceMenuModel ----

QVariant ExploreSourceMenuModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case SourceIdRole:
        return enumName(entry.id);
    case ValueRole:
        return int(entry.id);
    case LabelRole:
        return entry.label;
    case SelectedRole:
        return entry.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> ExploreSourceMenuModel::roleNames() const
{
    return {{SourceIdRole, "sourceId"}, {ValueRole, "value"}, {LabelRole, "label"}, {SelectedRole, "selected"}};
}

void ExploreSourceMenuModel::setEntries(QList<Entry> entries)
{
    if (entries == m_entries)
        return;
    // With an unchanged count the rows are updated in place. When the active source moves from the
    // first of two entries to the second, only the selected flags differ, and dataChanged over
    // rows 0 to 1 without a role list covers every role. A different count resets the model.
    if (entries.size() == m_entries.size()) {
        m_entries = std::move(entries);
        if (!m_entries.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1));
        return;
    }
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

// ---- ExploreSearch ----

ExploreSearch::ExploreSearch(ExploreScreenEnvironment &environment, QObject *parent)
    : DebouncedMediaSearch(QStringLiteral("ExploreSearch"), parent), m_env(environment)
{}

QCoro::Task<QList<MediaItem>> ExploreSearch::performSearchQuery(QString query)
{
    // Not a coroutine itself: the source is picked when the call is made and passed on by value,
    // so one query is answered by one source from start to end.
    ExploreProvider *explore = m_env.explore();
    const std::shared_ptr<CatalogSource> source = explore ? explore->boundSource() : nullptr;
    // Without a provider or a bound source the answer is an empty list, not an error. The lambda
    // captures nothing, so its coroutine does not depend on the temporary closure.
    if (!source)
        return []() -> QCoro::Task<QList<MediaItem>> { co_return QList<MediaItem>(); }();
    return searchCatalogSource(source, std::move(query));
}

// ---- ExploreScreenState ----

ExploreRowIcon ExploreScreenState::rowIcon(std::optional<CatalogRowId> row)
{
    // A row without a catalog row id gets the same glyph as the recommendation rows.
    if (!row)
        return {IconGlyph{0xF577}};
    switch (*row) {
    case CatalogRowId::watchlist:
        return {IconGlyph{0xE8E7}};
    case CatalogRowId::recommendedMovies:
    case CatalogRowId::recommendedShows:
    case CatalogRowId::suggestedAnime:
        return {IconGlyph{0xF577}};
    case CatalogRowId::trendingMovies:
    case CatalogRowId::trendingShows:
    case CatalogRowId::trendingAnime:
    case CatalogRowId::airingAnime:
    case CatalogRowId::trending:
        return {IconGlyph{0xE8E5}, true};
    case CatalogRowId::popularMovies:
    case CatalogRowId::popularShows:
    case CatalogRowId::popularAnime:
        return {IconGlyph{0xE80E}};
    case CatalogRowId::upcomingMovies:
    case CatalogRowId::upcomingShows:
        return {IconGlyph{0xF238}, true};
    }
    // Reached only for a value that none of the cases names. Leaving out a default label lets
    // compilers warn about an unhandled enumerator.
    return {IconGlyph{0xF577}};
}

ExploreScreenState::ExploreScreenState(ExploreScreenEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_env(environment),
      m_rows(new ExploreRowModel(this)),
      m_sourceMenu(new ExploreSourceMenuModel(this)),
      m_search(new ExploreSearch(environment, this)),
      m_focusMemory(std::make_unique<HubFocusMemory>()),
      m_spotlightController(new TvSpotlightController(this))
{
    // content(), searchView() and resultCount() are computed from the search on each read, so each
    // change of its state has to be announced as a content change.
    connect(m_search, &DebouncedMediaSearch::stateChanged, this, &ExploreScreenState::contentChanged);
    if (ExploreProvider *explore = m_env.explore()) {
        // Connected before ensureFresh(), so that a notification sent during that call already
        // reaches rebuild().
        connect(explore, &ExploreProvider::changed, this, &ExploreScreenState::rebuild);
        explore->ensureFresh();
    }
    if (CatalogSourcesProvider *sources = m_env.sources()) {
        // Sets what onSourcesChanged() compares with. When a source is active its own id wins, so
        // a first notification with that same source still active does not rerun a search.
        m_lastActiveSourceId = sources->activeSourceId();
        if (const std::shared_ptr<CatalogSource> active = sources->activeSource())
            m_lastActiveSourceId = active->id();
        connect(sources, &CatalogSourcesProvider::changed, this, &ExploreScreenState::onSourcesChanged);
    }
    // Forgetting the rail's row list makes updateTvLayout() treat the current rows as new.
    // Otherwise the rail would be skipped, because a settings change does not replace the list.
    connect(&m_env, &ExploreScreenEnvironment::settingsChanged, this, [this] {
        m_tvRailRows.reset();
        updateTvLayout();
    });
    rebuild();
}

ExploreScreenState::~ExploreScreenState()
{
    // The life ends first, so callbacks still held by sections, the rail or the spotlight return
    // early from here on. The two children are disposed of explicitly because QObject deletes
    // children only after this class's own members are destroyed.
    m_life.end();
    m_spotlightController->dispose();
    m_search->dispose();
}

bool ExploreScreenState::isTv() const
{
    return m_env.isTv();
}

std::shared_ptr<CatalogSource> ExploreScreenState::activeSource() const
{
    CatalogSourcesProvider *sources = m_env.sources();
    return sources ? sources->activeSource() : nullptr;
}

const QList<ExploreRowHub> &ExploreScreenState::rowHubs() const
{
    return m_rowHubs ? *m_rowHubs : noRows();
}

// The result points into the current row list, so use it at once and do not keep it across a
// rebuild. Null when no row has the key; the first match wins.
const ExploreRowHub *ExploreScreenState::rowForHub(const QString &hubKey) const
{
    for (const ExploreRowHub &row : rowHubs())
        if (row.hub.hubKey == hubKey)
            return &row;
    return nullptr;
}

bool ExploreScreenState::searchIsActive() const
{
    // Text made only of spaces counts as no query, so it does not replace the rows with an empty
    // search.
    return !m_search->searchText().trimmed().isEmpty();
}

ExploreScreenState::Content ExploreScreenState::content() const
{
    // The order of the tests decides. A typed query wins except on TV, and existing rows win over
    // the load state, so a reload or a failure with rows still present keeps showing them.
    // Loading, error and empty matter only without rows; a missing provider counts as loaded and
    // so ends as Empty.
    if (!isTv() && searchIsActive())
        return Content::SearchResults;
    if (!rowHubs().isEmpty())
        return Content::Rows;
    ExploreProvider *explore = m_env.explore();
    const ExploreLoadState state = explore ? explore->loadState() : ExploreLoadState::loaded;
    if (state == ExploreLoadState::initial || state == ExploreLoadState::loading)
        return Content::Loading;
    if (state == ExploreLoadState::error)
        return Content::Error;
    return Content::Empty;
}

ExploreScreenState::SearchView ExploreScreenState::searchView() const
{
    // A running search outranks the error or results of an earlier one, and a failure outranks
    // results. NoResults therefore means a finished search that found nothing, while Nothing means
    // that none has been made.
    if (m_search->isSearching())
        return SearchView::Searching;
    if (m_search->hasSearchError())
        return SearchView::Failed;
    if (!m_search->hasSearched())
        return SearchView::Nothing;
    if (m_search->searchResults().isEmpty())
        return SearchView::NoResults;
    return SearchView::Results;
}

int ExploreScreenState::resultCount() const
{
    // Results left from an earlier query are not counted while a new search runs or after one has
    // failed.
    return searchView() == SearchView::Results ? int(m_search->searchResults().size()) : 0;
}

QString ExploreScreenState::title() const
{
    const std::shared_ptr<CatalogSource> active = activeSource();
    if (!active)
        return m_env.texts().explore()->title();
    return active->displayName();
}

bool ExploreScreenState::showSwitcher() const
{
    CatalogSourcesProvider *sources = m_env.sources();
    // Needs an active source and at least two connected ones: with a single source there is
    // nothing to switch to.
    return sources && activeSource() && sources->connectedSources().size() >= 2;
}

QString ExploreScreenState::activeSourceId() const
{
    const std::shared_ptr<CatalogSource> active = activeSource();
    return active ? enumName(active->id()) : QString();
}

QString ExploreScreenState::activeSourceName() const
{
    const std::shared_ptr<CatalogSource> active = activeSource();
    return active ? active->displayName() : QString();
}

QString ExploreScreenState::searchHint() const
{
    return m_env.texts().explore()->searchHint({.source = activeSourceName()});
}

QString ExploreScreenState::errorText() const
{
    ExploreProvider *explore = m_env.explore();
    // An error without a message of its own falls back to the empty state's title, so the page has
    // a text to show.
    if (explore && explore->errorMessage())
        return *explore->errorMessage();
    return m_env.texts().explore()->emptyTitle();
}

QString ExploreScreenState::emptyMessage() const
{
    ExploreProvider *explore = m_env.explore();
    // Names the source the provider is bound to, whereas title() and searchHint() use the active
    // source of the sources provider.
    const std::shared_ptr<CatalogSource> bound = explore ? explore->boundSource() : nullptr;
    return m_env.texts().explore()->emptyMessage({.source = bound ? bound->displayName() : QString()});
}

QString ExploreScreenState::searchEmptyText() const
{
    return m_env.texts().explore()->searchEmpty({.query = m_search->lastSearchQuery()});
}

QStringList ExploreScreenState::tvActions() const
{
    // Refresh is present in every case. With one connected and active source the list is "search",
    // "refresh"; with no active source it is just "refresh".
    QStringList actions;
    if (showSwitcher())
        actions << QStringLiteral("switcher");
    if (activeSource())
        actions << QStringLiteral("search");
    actions << QStringLiteral("refresh");
    return actions;
}

void ExploreScreenState::onSourcesChanged()
{
    CatalogSourcesProvider *sources = m_env.sources();
    const std::shared_ptr<CatalogSource> active = sources ? sources->activeSource() : nullptr;
    // The provider may notify without the active source having changed, for instance when only the
    // connected list differs. Comparing ids, with nullopt for no source, keeps such a notification
    // from repeating the search, while the rebuild below runs regardless.
    const std::optional<CatalogSourceId> id = active ? std::optional(active->id()) : std::nullopt;
    if (id != m_lastActiveSourceId) {
        m_lastActiveSourceId = id;
        // A typed query follows the new source at once.
        const QString query = m_search->searchText().trimmed();
        if (!query.isEmpty())
            runDetached(m_search->runSearch(query), QStringLiteral("ExploreSearch: search failed"));
    }
    rebuild();
}

void ExploreScreenState::rebuild()
{
    ExploreProvider *explore = m_env.explore();
    // Replaced before any model signal goes out, so a delegate that attaches its section while
    // setKeys() runs is already given the new row.
    m_rowHubs = explore ? explore->rowHubs() : nullptr;
    QStringList keys;
    QSet<QString> present;
    for (const ExploreRowHub &row : rowHubs()) {
        keys << row.hub.hubKey;
        present.insert(row.hub.hubKey);
    }
    // Drops sections whose row is gone and entries whose weak pointer has become null because the
    // view destroyed the section.
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        if (!present.contains(it.key()) || !it.value())
            it = m_sections.erase(it);
        else
            ++it;
    }
    m_rows->setKeys(std::move(keys));
    // Rows kept in place get their hub again.
    const QStringList &shown = m_rows->keys();
    // Walks the keys rather than m_sections, because attachHubSection() inserts into that hash.
    // Keys and rows come from the same list in the same order, so position i is valid for both.
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (HubSectionState *section = m_sections.value(shown.at(i)))
            attachHubSection(int(i), section);

    QList<ExploreSourceMenuModel::Entry> entries;
    if (CatalogSourcesProvider *sources = m_env.sources()) {
        const std::shared_ptr<CatalogSource> active = sources->activeSource();
        for (const std::shared_ptr<CatalogSource> &source : sources->connectedSources())
            entries << ExploreSourceMenuModel::Entry{.id = source->id(),
                                                     .label = source->displayName(),
                                                     .selected = active && active->id() == source->id()};
    }
    m_sourceMenu->setEntries(std::move(entries));
    updateTvLayout();
    // Both signals come last, when rows, menu and TV layout are all updated, so that handlers
    // rereading properties never see a half-finished rebuild.
    Q_EMIT sourcesChanged();
    Q_EMIT contentChanged();
}

void ExploreScreenState::attachHubSection(int rowIndex, HubSectionState *section)
{
    // Called for a new delegate and again by rebuild() for a kept one. An index outside the
    // current rows is ignored, as is a null section.
    const QList<ExploreRowHub> &rows = rowHubs();
    if (!section || rowIndex < 0 || rowIndex >= rows.size())
        return;
    const ExploreRowHub &row = rows.at(rowIndex);
    // Stored by hub key and not by index, since a kept section's index changes when rows above it
    // go away.
    m_sections.insert(row.hub.hubKey, section);
    const LifeGuard::Token life = m_life.token();
    HubSectionInputs inputs;
    inputs.hub = row.hub;
    inputs.focusMemory = m_focusMemory.get();
    inputs.cards = m_env.cards();
    inputs.navigation = m_env.browseNavigation();
    inputs.icon = rowIcon(row.rowId).glyph;
    if (row.totalCount)
        inputs.totalResults = int(*row.totalCount);
    // Set only when the hub says it has more items. The closure holds a weak provider pointer and
    // a copy of the row, not the screen, so it needs no life token.
    if (row.hub.more)
        inputs.loadAllItems = [explore = QPointer<ExploreProvider>(m_env.explore()), row] {
            return loadAllOfRow(explore, row);
        };
    // Captures the key and looks up the index at the time of the key press. A row attached at
    // index 2 is found at 1 after a row above it was removed. Nullopt is returned when the screen
    // or the row is gone.
    inputs.onVerticalNavigation = [this, life, key = row.hub.hubKey](bool up) -> std::optional<bool> {
        if (!life.alive())
            return std::nullopt;
        const int index = int(m_rows->keys().indexOf(key));
        if (index < 0)
            return std::nullopt;
        return handleVerticalNavigation(index, up);
    };
    // Inputs are built afresh on each attach, so a row that becomes the first gains this handler
    // at the next rebuild, and one that stops being first loses it.
    if (rowIndex == 0)
        inputs.onNavigateUp = [this, life] {
            if (life.alive())
                focusSearchField();
        };
    inputs.onNavigateLeft = [this, life] {
        if (life.alive())
            m_env.focusSidebar();
    };
    inputs.cardSizing = HubCardSizing::shelf;
    section->setInputs(std::move(inputs));
}

int ExploreScreenState::rowIconMirrored(int rowIndex) const
{
    const QList<ExploreRowHub> &rows = rowHubs();
    return rowIndex >= 0 && rowIndex < rows.size() && rowIcon(rows.at(rowIndex).rowId).mirrored ? 1 : 0;
}

QVariantList ExploreScreenState::sourceMenuEntries() const
{
    QVariantList entries;
    // Here "value" is the enum name, unlike the model's ValueRole, which is the number.
    // chooseSource() parses this name back, so the two must stay paired.
    for (const ExploreSourceMenuModel::Entry &entry : m_sourceMenu->entries())
        entries << QVariantMap{{QStringLiteral("value"), enumName(entry.id)},
                               {QStringLiteral("label"), entry.label},
                               {QStringLiteral("selected"), entry.selected}};
    return entries;
}

bool ExploreScreenState::handleVerticalNavigation(int index, bool up)
{
    // The rows are counted from the model's keys, the same list the index was looked up in. Up
    // from the top row ends in the search field.
    return navigateVerticalHubRows(VerticalHubStep{
            .rowCount = int(m_rows->keys().size()),
            .currentIndex = index,
            .up = up,
            .focusRow = [this](int row) { focusRow(row); },
            .onTopBoundary = [this] { focusSearchField(); },
    });
}

bool ExploreScreenState::focusRow(int index)
{
    // value() tolerates a bad index, and a row whose delegate has attached no section gives null;
    // both yield false. True means that a section was asked to take the focus, which it places
    // from the shared focus memory.
    HubSectionState *section = m_sections.value(m_rows->keys().value(index));
    if (!section)
        return false;
    section->requestFocusFromMemory();
    return true;
}

bool ExploreScreenState::focusFirstResult()
{
    FocusNode *node = m_search->firstResultFocusNode();
    const bool moved = node && node->requestFocus();
    // Emitted whether or not the node took the focus, so the view is told in both cases. The
    // return value speaks only for the node.
    Q_EMIT m_search->firstResultFocusRequested();
    return moved;
}

void ExploreScreenState::focusSearchField()
{
    // The page hands the focus to the field's text input itself.
    Q_EMIT searchFieldFocusRequested();
}

void ExploreScreenState::focusSidebar()
{
    m_env.focusSidebar();
}

ExploreScreenState::FocusTarget ExploreScreenState::searchFieldDownTarget() const
{
    // With a typed query Down leads to a result or nowhere, never to the rows. Results count only
    // once a search has finished, so old ones are not entered while a new search runs.
    if (searchIsActive())
        return !m_search->isSearching() && !m_search->searchResults().isEmpty() && m_search->hasSearched()
                ? FocusTarget::FirstResult
                : FocusTarget::None;
    return m_rows->keys().isEmpty() ? FocusTarget::None : FocusTarget::FirstRow;
}

bool ExploreScreenState::navigateDownFromSearchField()
{
    switch (searchFieldDownTarget()) {
    case FocusTarget::FirstResult:
        return focusFirstResult();
    case FocusTarget::FirstRow:
        return focusRow(0);
    case FocusTarget::None:
        break;
    }
    return false;
}

QCoro::Task<void> ExploreScreenState::handleRefresh()
{
    // The query and the provider are read at the moment of the call, as this function only returns
    // a task made elsewhere. Without a provider an already completed future stands in, so the
    // caller can await it all the same.
    const QString query = m_search->searchText().trimmed();
    if (!query.isEmpty())
        return m_search->runSearch(query);
    ExploreProvider *explore = m_env.explore();
    return awaitLoad(explore ? explore->load() : SharedFuture<void>::completed());
}

void ExploreScreenState::pullToRefresh()
{
    // A second pull while the first is still running is ignored and starts no further load.
    if (m_refreshing)
        return;
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    // The screen and the token are parameters and not captures: parameters are copied into the
    // coroutine frame, whereas captures would die with the closure when this function returns.
    auto run = [](ExploreScreenState *screen, LifeGuard::Token life) -> QCoro::Task<void> {
        co_await screen->handleRefresh();
        // The screen may have been destroyed during the wait, so the token is asked before any
        // member is touched.
        if (!life.alive())
            co_return;
        screen->m_refreshing = false;
        Q_EMIT screen->refreshingChanged();
    };
    runDetached(run(this, m_life.token()), QStringLiteral("Explore: refresh failed"));
}

void ExploreScreenState::refreshFromAppBar()
{
    runDetached(handleRefresh(), QStringLiteral("Explore: refresh failed"));
}

void ExploreScreenState::reload()
{
    // Reloads the rows even when a query is typed, unlike handleRefresh(), which would repeat the
    // search.
    if (ExploreProvider *explore = m_env.explore())
        explore->load();
}

void ExploreScreenState::chooseSource(const QString &sourceId)
{
    CatalogSourcesProvider *sources = m_env.sources();
    const std::optional<CatalogSourceId> id = enumFromName<CatalogSourceId>(sourceId);
    // A name that matches no source id is ignored. Nothing on the screen is changed here; it
    // follows through onSourcesChanged() when the provider notifies.
    if (!sources || !id)
        return;
    runDetached(sources->setActiveSource(*id), QStringLiteral("Explore: switching the source failed"));
}

void ExploreScreenState::openCatalogSearch()
{
    if (std::shared_ptr<CatalogSource> active = activeSource())
        m_env.openCatalogSearch(std::move(active));
}

MediaCardState *ExploreScreenState::resultCardAt(int index)
{
    const QList<MediaItem> &items = m_search->searchResults();
    MediaCardEnvironment *cards = m_env.cards();
    if (!cards || index < 0 || index >= items.size())
        return nullptr;
    const MediaItem &item = items.at(index);
    MediaCardConfig config{.item = item};
    config.forceListMode = true;
    // One card state per item key, reused across searches and owned by the screen. Indexing the
    // hash adds a null entry for a new key, and the reference lets the new card be stored in it
    // directly; a known card only gets the new configuration.
    MediaCardState *&card = m_resultCards[item.globalKey()];
    if (!card)
        card = new MediaCardState(*cards, std::move(config), this);
    else
        card->setConfig(std::move(config));
    return card;
}

void ExploreScreenState::focusRail()
{
    if (m_tvRail && !rowHubs().isEmpty())
        m_tvRail->requestFocus();
}

// ---- TV layout ----

void ExploreScreenState::attachTvRail(TvBrowseRailState *rail)
{
    m_tvRail = rail;
    // A newly attached rail has no inputs yet, so the remembered list is cleared to make sure it
    // receives them even though the rows are the same.
    m_tvRailRows.reset();
    updateTvLayout();
}

void ExploreScreenState::attachSpotlight(TvSpotlightScaffoldState *spotlight)
{
    m_spotlight = spotlight;
    updateTvLayout();
}

void ExploreScreenState::updateTvLayout()
{
    if (!isTv() || (!m_tvRail && !m_spotlight))
        return;
    QList<MediaHub> hubs;
    for (const ExploreRowHub &row : rowHubs())
        hubs << row.hub;
    const LifeGuard::Token life = m_life.token();
    // Unlike the rail below, the spotlight gets new inputs on each call, so changed settings such
    // as hidden spoilers reach it at once.
    if (m_spotlight) {
        MediaCardEnvironment *cards = m_env.cards();
        m_spotlight->setInputs(TvSpotlightScaffoldInputs{
                .hubs = hubs,
                .controller = m_spotlightController,
                .hideSpoilers = m_env.hideSpoilers(),
                .logos = nullptr,
                .clientFor = [this, life](const MediaItem &item) -> std::shared_ptr<MediaServerClient> {
                    return life.alive() ? m_env.clientForItem(item) : nullptr;
                },
                .cardSettings = cards ? std::optional(cards->settings()) : std::nullopt,
                .cornerBackdrop = m_env.tvCornerSpotlightBackdrop()});
    }
    // New inputs only for a new row list, so the rail keeps its position and
    // focus across rebuilds.
    if (!m_tvRail || (m_tvRailRows && m_tvRailRows == m_rowHubs))
        return;
    // The check above compares shared pointers, thus the list object and not its contents: a new
    // list with equal rows still counts as new. A null remembered list always does. Keeping the
    // pointer also keeps the old list alive, so a later one cannot reuse its address and pass for
    // it.
    m_tvRailRows = m_rowHubs;
    TvBrowseRailInputs inputs;
    inputs.hubs = hubs;
    inputs.focusMemory = m_focusMemory.get();
    inputs.navigation = m_env.browseNavigation();
    inputs.cards = m_env.cards();
    // Looks the row up when the rail asks, so it follows the current list. An unknown hub, or a
    // screen that has ended, gives the default glyph.
    inputs.iconForHub = [this, life](const MediaHub &hub, int) {
        const ExploreRowHub *row = life.alive() ? rowForHub(hub.hubKey) : nullptr;
        return rowIcon(row ? row->rowId : std::nullopt).glyph;
    };
    inputs.onFocusedItemChanged = [this, life](const MediaHub &, const MediaItem &item) {
        if (life.alive())
            m_spotlightController->select(item);
    };
    // A hub that is not a row lists its own items.
    inputs.loadAllHubItems = [this, life](const MediaHub &hub) {
        // The found row is copied into the loading coroutine, so the row list may be replaced
        // while the load runs. The environment is reached only with a row found, which implies
        // that the screen is alive.
        const ExploreRowHub *found = life.alive() ? rowForHub(hub.hubKey) : nullptr;
        if (!found)
            return itemsOf(hub);
        return loadAllOfRow(m_env.explore(), *found);
    };
    inputs.onNavigateLeft = [this, life] {
        if (life.alive())
            m_env.focusSidebar();
    };
    inputs.onBack = inputs.onNavigateLeft;
    // Up from the rail goes to the toolbar here, where the rows off TV lead to the search field.
    inputs.onNavigateUp = [this, life] {
        if (life.alive())
            Q_EMIT toolbarFocusRequested();
    };
    m_tvRail->setInputs(std::move(inputs));
}

// ---- tab hooks ----

void ExploreScreenState::onTabShown()
{
    if (ExploreProvider *explore = m_env.explore())
        explore->ensureFresh();
}

void ExploreScreenState::focusActiveTabIfReady()
{
    // TV falls back to the toolbar when there is no rail or no row. Elsewhere a typed query leads
    // to its first result, or to the field while there is none, and with neither query nor rows
    // the focus stays where it is.
    if (isTv()) {
        if (m_tvRail && !rowHubs().isEmpty())
            m_tvRail->requestFocus();
        else
            Q_EMIT toolbarFocusRequested();
        return;
    }
    if (searchIsActive()) {
        if (!m_search->searchResults().isEmpty() && !m_search->isSearching())
            focusFirstResult();
        else
            focusSearchField();
        return;
    }
    if (!m_rows->keys().isEmpty())
        focusRow(0);
}

void ExploreScreenState::fullRefresh()
{
    // The query is dropped, so the rows are reloaded and not the search. The view is told
    // separately to clear the text it shows.
    m_search->setSearchText(QString());
    Q_EMIT searchTextRequested(QString());
    if (ExploreProvider *explore = m_env.explore())
        explore->load();
}

} // namespace zorvan
