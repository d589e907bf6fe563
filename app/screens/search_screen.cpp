/*
 * Turns one query into a ranked, filterable list of cards. The base class decides when a search
 * runs and calls back here: performSearchQuery() asks the servers and parks the full outcome in
 * m_pendingOutcome, and onSearchCompleted() takes it to fill the kind chips and the filter. State
 * is changed first and stateChanged() emitted after, which prunes cards and then tells the view
 * what differs. Coroutines and delayed callbacks take a life token before they wait and test it
 * before they touch the screen again. Mounting happens once; an unmounted screen stays unmounted.
 */
#include "app/screens/search_screen.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/followed_rows.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/media/items/media_item_merging.h"
#include "app/media/items/server_id.h"
#include "app/media/media_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/search_relevance.h"
#include "app/widgets/cards/media_card.h"

#include <QVariantMap>

namespace zorvan {

namespace {

// No media server could be searched.
class SearchUnavailableException : public Error
{
public:
    SearchUnavailableException() : Error(QStringLiteral("No media server could be searched")) {}
    ZORVAN_ERROR_KIND(SearchUnavailableException)
};

QString chipLabel(const i18n::Translations &texts, std::optional<MediaKind> kind)
{
    auto *groupings = texts.libraries()->groupings();
    if (!kind)
        return groupings->all();
    switch (*kind) {
    case MediaKind::movie:
        return groupings->movies();
    case MediaKind::show:
        return groupings->shows();
    case MediaKind::season:
        return groupings->seasons();
    case MediaKind::episode:
        return groupings->episodes();
    case MediaKind::artist:
        return groupings->artists();
    case MediaKind::album:
        return groupings->albums();
    case MediaKind::track:
        return groupings->tracks();
    case MediaKind::collection:
        return texts.libraries()->tabs()->collections();
    case MediaKind::playlist:
        return texts.libraries()->tabs()->playlists();
    // Kinds without a chip title of their own show their enum name.
    default:
        return enumName(*kind);
    }
}

} // namespace

const QList<MediaKind> &SearchScreenState::chipKindOrder()
{
    // Items of a kind missing from this list still appear under All, but get no chip.
    static const QList<MediaKind> order{MediaKind::movie,   MediaKind::show,       MediaKind::season,
                                        MediaKind::episode, MediaKind::artist,     MediaKind::album,
                                        MediaKind::track,   MediaKind::collection, MediaKind::playlist};
    return order;
}

SearchScreenState::SearchScreenState(SearchScreenEnvironment &environment, QObject *parent)
    : DebouncedMediaSearch(QStringLiteral("Search"), parent), m_environment(environment)
{
    connect(&m_environment, &SearchScreenEnvironment::hiddenLibrariesChanged, this,
            &SearchScreenState::onHiddenLibrariesChanged);
    // Qt runs the slots of one signal in the order they were connected, so this connection has to
    // stay above the next one.
    connect(this, &DebouncedMediaSearch::stateChanged, this, &SearchScreenState::pruneCards);
    // After the cards are pruned: the count and the body read them.
    connect(this, &DebouncedMediaSearch::stateChanged, this, [this] { m_sections.notify(); });
    m_kindChipsModel = followedRows(this, &SearchScreenState::kindChips, &SearchScreenState::kindChipsChanged,
                                    QStringLiteral("kind"));
}

SearchScreenState::~SearchScreenState()
{
    // Ends the tokens first, so a suspended search or a queued frame callback finds the screen
    // dead and doesn't use its members.
    m_life.end();
    unmount();
}

void SearchScreenState::mount()
{
    if (m_mounted || m_unmounted)
        return;
    m_mounted = true;
    runDetached(bindHiddenLibraries(), QStringLiteral("Search: binding the hidden libraries failed"));
}

void SearchScreenState::unmount()
{
    if (m_unmounted)
        return;
    // The flags change before dispose(), so anything it calls back into already sees an unmounted
    // screen.
    m_mounted = false;
    m_unmounted = true;
    m_hiddenBound = false;
    // The anchors are owned by m_chipAnchors but may sit under items of the view, so they are
    // taken out of the scene before they are deleted.
    for (auto &[kind, anchor] : m_chipAnchors)
        anchor->setParentItem(nullptr);
    m_chipAnchors.clear();
    dispose();
}

bool SearchScreenState::isSearchHostMounted() const
{
    return m_mounted;
}

SearchScreenState::Body SearchScreenState::body() const
{
    if (isSearching())
        return Body::searching;
    if (!hasSearched())
        return Body::start;
    if (hasSearchError())
        return Body::failed;
    // Tests the filtered list, so a selected kind without matches also counts as no results.
    if (shownItems().isEmpty())
        return Body::noResults;
    return Body::results;
}

// With movies and episodes found and episodes selected, this gives three rows: All, Movies and
// Episodes, the last one selected. With a single kind a filter would change nothing, so there are
// no rows, not even All.
QVariantList SearchScreenState::kindChips() const
{
    QVariantList chips;
    if (m_kindsPresent.size() < 2)
        return chips;
    const i18n::Translations &texts = m_environment.texts();
    chips.append(QVariantMap{{QStringLiteral("kind"), QString()},
                             {QStringLiteral("label"), chipLabel(texts, std::nullopt)},
                             {QStringLiteral("selected"), !m_selectedKind.has_value()}});
    for (MediaKind kind : m_kindsPresent) {
        chips.append(QVariantMap{{QStringLiteral("kind"), enumName(kind)},
                                 {QStringLiteral("label"), chipLabel(texts, kind)},
                                 {QStringLiteral("selected"), m_selectedKind == kind}});
    }
    return chips;
}

QString SearchScreenState::selectedKindName() const
{
    return m_selectedKind ? enumName(*m_selectedKind) : QString();
}

// An empty kind result is still used; only an unset one falls back to the full results. The
// reference is into live state, so don't keep it across a change of results or filter.
const QList<MediaItem> &SearchScreenState::shownItems() const
{
    return m_kindResults ? *m_kindResults : searchResults();
}

QCoro::Task<void> SearchScreenState::bindHiddenLibraries()
{
    const LifeGuard::Token life = m_life.token();
    co_await m_environment.hiddenLibrariesLoaded();
    // The token comes first because m_mounted must not be read once the screen is destroyed.
    if (!life.alive() || !m_mounted)
        co_return;
    m_hiddenKeys = m_environment.hiddenLibraryKeys();
    // Changes are ignored until this is set, so the first load fills the baseline without starting
    // a second search.
    m_hiddenBound = true;
}

void SearchScreenState::onHiddenLibrariesChanged()
{
    if (!m_hiddenBound || !m_mounted)
        return;
    const QSet<QString> keys = m_environment.hiddenLibraryKeys();
    // Equal size plus containment means equal sets: {a, b} against {a, c} has the same size but
    // lacks b, so it counts as a change.
    if (keys.size() == m_hiddenKeys.size() && keys.contains(m_hiddenKeys))
        return;
    m_hiddenKeys = keys;
    const QString query = searchText().trimmed();
    // Only a query that was already searched is run again; text still being typed for a first
    // search is left to the debounce.
    if (!query.isEmpty() && hasSearched())
        runDetached(runSearch(query), QStringLiteral("Search: search failed"));
}

QCoro::Task<QList<MediaItem>> SearchScreenState::performSearchQuery(QString query)
{
    // Checked before any waiting, so having no server is reported at once.
    if (m_environment.visibleOnlineServerIds().isEmpty())
        throw SearchUnavailableException();
    const LifeGuard::Token life = m_life.token();
    co_await m_environment.hiddenLibrariesLoaded();
    if (!life.alive() || !m_mounted)
        co_return QList<MediaItem>{};
    // The screen is the parent, so the controller goes with it at the latest. m_abort lets
    // onSearchInvalidated() reach the current run, while `mine` stays with this run even after a
    // newer one has replaced m_abort.
    auto *controller = new AbortController(this);
    m_abort = controller;
    QPointer<AbortController> mine(controller);
    // Runs after success and failure alike. It clears m_abort only while that still points to this
    // run's controller, so an old run finishing late doesn't take away the newer one's means of
    // being aborted.
    auto release = [this, life, mine] {
        if (!life.alive())
            return;
        if (m_abort == mine)
            m_abort.clear();
        if (mine)
            mine->deleteLater();
    };
    SearchAggregation result;
    try {
        result = co_await life.guard(
                m_environment.searchAcrossServers(query, controller, m_environment.hiddenLibraryKeys()));
        // A search may return normally although it was aborted. Its result is thrown away here,
        // and a controller that no longer exists counts as cancelled.
        if (mine)
            mine->throwIfAborted();
        else
            throw MediaServerHttpException::cancelled();
    } catch (...) {
        release();
        throw;
    }
    release();
    // One failed and one cancelled server with none succeeded means unavailable; two cancelled and
    // none failed means cancelled. With one succeeded and one failed the items are returned, and
    // onSearchCompleted() reports the partial result.
    if (result.succeededServerIds.isEmpty() && !result.failedServerIds.isEmpty())
        throw SearchUnavailableException();
    if (result.succeededServerIds.isEmpty() && !result.cancelledServerIds.isEmpty())
        throw MediaServerHttpException(MediaServerHttpErrorType::cancelled,
                                       QStringLiteral("Search was cancelled before any server completed"));
    // Copied out before `result` is moved into the pending outcome.
    QList<MediaItem> items = result.items;
    m_pendingOutcome = std::make_pair(query, std::move(result));
    co_return items;
}

void SearchScreenState::onSearchCompleted(const QString &query, const QList<MediaItem> &results)
{
    std::optional<std::pair<QString, SearchAggregation>> outcome = std::move(m_pendingOutcome);
    // Moving from an optional leaves it engaged, so it has to be reset to count as empty.
    m_pendingOutcome.reset();
    const bool matching = outcome && outcome->first == query;
    // The candidates are the pool the kind filter draws from. Without an outcome for this very
    // query, the plain results stand in.
    m_candidates = matching ? outcome->second.candidates : results;
    m_kindsPresent.clear();
    QSet<MediaKind> present;
    for (const MediaItem &item : m_candidates)
        present.insert(item.kind());
    // Walks the fixed order, not the result order, so chips keep their places: tracks ranked above
    // movies still give Movies before Tracks.
    for (MediaKind kind : chipKindOrder()) {
        if (present.contains(kind))
            m_kindsPresent.append(kind);
    }
    // The chosen kind survives a new search only if the new candidates contain it; otherwise the
    // filter falls back to All.
    if (m_selectedKind && !m_kindsPresent.contains(*m_selectedKind))
        m_selectedKind.reset();
    recomputeKindResults(query);
    Q_EMIT stateChanged();
    if (matching && !outcome->second.failedServerIds.isEmpty())
        m_environment.showInfoSnackBar(m_environment.texts().messages()->searchPartialResults());
    // Set by submit(). The wish is used up by this completion even if nothing was found or the
    // field's text has changed since, so focus doesn't jump on a later search.
    if (m_pendingFocusQuery == query) {
        m_pendingFocusQuery.reset();
        if (!results.isEmpty() && searchText().trimmed() == query) {
            const LifeGuard::Token life = m_life.token();
            // The focus request waits a frame after stateChanged(), and the screen can go in
            // between, so the callback checks again.
            m_environment.afterNextFrame([this, life] {
                if (!life.alive() || !m_mounted)
                    return;
                if (FocusNode *node = firstResultFocusNode())
                    node->requestFocus();
                Q_EMIT firstResultFocusRequested();
            });
        }
    }
}

void SearchScreenState::onSearchError(std::exception_ptr error)
{
    m_pendingFocusQuery.reset();
    m_pendingOutcome.reset();
    clearKindFilter();
    Q_EMIT stateChanged();
    const i18n::Translations &texts = m_environment.texts();
    bool unavailable = false;
    // Having no usable server gets its own message; other errors show their display-safe text.
    visitError<SearchUnavailableException>(error, [&](const SearchUnavailableException &) { unavailable = true; });
    m_environment.showErrorSnackBar(unavailable ? texts.errors()->searchUnavailable()
                                                : texts.errors()->searchFailed({.error = displaySafeErrorText(error)}));
}

void SearchScreenState::onSearchInvalidated()
{
    if (AbortController *controller = m_abort.data()) {
        // Emptied before abort(), so code that runs from inside the abort already finds no active
        // controller. The aborted run deletes the controller itself in its release step.
        m_abort.clear();
        controller->abort();
    }
    m_pendingOutcome.reset();
}

void SearchScreenState::onSearchCleared()
{
    m_pendingFocusQuery.reset();
    m_pendingOutcome.reset();
    clearKindFilter();
    Q_EMIT stateChanged();
}

// Emits nothing; the callers emit stateChanged() after it.
void SearchScreenState::clearKindFilter()
{
    m_selectedKind.reset();
    m_candidates.clear();
    m_kindsPresent.clear();
    m_kindResults.reset();
}

// Filters the candidates, not the shown results, then ranks what is left. Candidates movie A,
// episode B and movie C with movies selected leave A and C to be ranked.
void SearchScreenState::recomputeKindResults(const QString &query)
{
    if (!m_selectedKind) {
        m_kindResults.reset();
        return;
    }
    QList<MediaItem> ofKind;
    for (const MediaItem &item : m_candidates) {
        if (item.kind() == *m_selectedKind)
            ofKind.append(item);
    }
    m_kindResults = rankMediaSearchResults(ofKind, query);
}

void SearchScreenState::selectKind(std::optional<MediaKind> kind)
{
    if (kind == m_selectedKind)
        return;
    m_selectedKind = kind;
    // The candidates belong to the last search, so they are ranked by its query and not by what
    // the field holds now. No server is asked.
    recomputeKindResults(lastSearchQuery());
    Q_EMIT stateChanged();
}

void SearchScreenState::selectKindFilter(const QString &kind)
{
    if (kind.isEmpty()) {
        selectKind(std::nullopt);
        return;
    }
    // An unknown name leaves the selection as it is.
    if (const std::optional<MediaKind> parsed = enumFromName<MediaKind>(kind))
        selectKind(*parsed);
}

void SearchScreenState::submit()
{
    const QString text = searchText().trimmed();
    if (text.isEmpty())
        return;
    // Focus is to move to the first result once this query completes. Pressing Enter on "dune"
    // while its results are already shown notes nothing; changing the text to "dune 2" does.
    if (searchResults().isEmpty() || isSearching() || text != lastSearchQuery())
        m_pendingFocusQuery = text;
    handleSearchSubmit();
}

void SearchScreenState::clearSearch()
{
    // The search state and the view's field each hold the text, so both are told.
    setSearchText(QString());
    Q_EMIT fieldTextRequested(QString());
}

void SearchScreenState::handleFieldBack()
{
    if (hasSearchText())
        clearSearch();
    else
        m_environment.focusSideRail();
}

bool SearchScreenState::navigateDownFromField()
{
    if (body() != Body::results)
        return false;
    // Matches kindChips(): under two kinds there is no chip row, so focus goes straight to the
    // results. Otherwise it goes to the selected chip, and an empty name stands for All.
    if (m_kindsPresent.size() < 2) {
        if (FocusNode *node = firstResultFocusNode())
            node->requestFocus();
        return true;
    }
    if (FocusNode *node = chipNode(selectedKindName()))
        node->requestFocus();
    return true;
}

void SearchScreenState::navigateUpFromFirstResult()
{
    if (m_kindsPresent.size() < 2) {
        Q_EMIT fieldFocusRequested(true);
        return;
    }
    if (FocusNode *node = chipNode(selectedKindName()))
        node->requestFocus();
}

QQuickItem *SearchScreenState::chipFocusAnchor(const QString &kind)
{
    // Without this, a late call from the view would make new anchors after unmount() has cleared
    // them.
    if (m_unmounted)
        return nullptr;
    // The lookup adds an empty entry for a new kind, which is filled below; later calls return the
    // same anchor. The map keeps ownership.
    auto &anchor = m_chipAnchors[kind];
    if (!anchor)
        anchor = FocusNode::makeAnchor(kind.isEmpty() ? QStringLiteral("SearchKindChipAll")
                                                      : QStringLiteral("SearchKindChip_") + kind);
    return anchor.get();
}

FocusNode *SearchScreenState::chipNode(const QString &kind)
{
    QQuickItem *anchor = chipFocusAnchor(kind);
    return anchor ? FocusNode::of(anchor) : nullptr;
}

MediaCardState *SearchScreenState::cardAt(int index)
{
    const QList<MediaItem> &items = shownItems();
    if (index < 0 || index >= items.size())
        return nullptr;
    const MediaItem &item = items.at(index);
    MediaCardConfig config{.item = item};
    const LifeGuard::Token life = m_life.token();
    // The callbacks carry a token because a card action may finish after the screen is gone.
    config.onRefresh = [this, life](const MediaItem &changed) {
        if (life.alive())
            runDetached(updateItem(changed), QStringLiteral("Search item refresh failed"));
    };
    config.onListRefresh = [this, life] {
        if (life.alive())
            refresh();
    };
    config.forceListMode = true;
    config.showServerName = m_environment.showsServerNames();
    config.libraryLabel = m_environment.libraryLabelFor(item);
    // Cards are found by global key, not index, so an item that moves in the ranking keeps its
    // card and only gets a new config. `card` refers into the hash, so nothing may be added to
    // m_cards before it is assigned.
    MediaCardState *&card = m_cards[item.globalKey()];
    if (!card)
        card = new MediaCardState(m_environment.cards(), std::move(config), this);
    else
        card->setConfig(std::move(config));
    return card;
}

void SearchScreenState::pruneCards()
{
    QSet<QString> shown;
    for (const MediaItem &item : shownItems())
        shown.insert(item.globalKey());
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleted later, not at once, because the view may still be using the card while
        // stateChanged() is being handled.
        it.value()->deleteLater();
        it = m_cards.erase(it);
    }
}

// Searches for the field's current text, which may be newer than the last searched query.
void SearchScreenState::refresh()
{
    if (!m_mounted)
        return;
    const QString query = searchText().trimmed();
    if (!query.isEmpty())
        runDetached(runSearch(query), QStringLiteral("Search: search failed"));
}

// Unlike refresh(), this empties the field and does not run the query again.
void SearchScreenState::fullRefresh()
{
    if (!m_mounted)
        return;
    appLogger(lcMedia()).debug(QStringLiteral("SearchScreen.fullRefresh() called - clearing search and reloading"));
    m_pendingFocusQuery.reset();
    clearSearch();
}

void SearchScreenState::focusSearchInput()
{
    if (m_mounted)
        Q_EMIT fieldFocusRequested(false);
}

void SearchScreenState::submitSearchQuery(const QString &query)
{
    if (!m_mounted)
        return;
    const QString trimmed = query.trimmed();
    // Has to come before submit(), which reads the text back. An empty query clears the field and
    // closes the text input, but moves no focus.
    setSearchText(trimmed);
    Q_EMIT fieldTextRequested(trimmed);
    m_environment.closeTextInput();
    if (trimmed.isEmpty())
        return;
    Q_EMIT fieldFocusRequested(true);
    submit();
}

QCoro::Task<void> SearchScreenState::updateItem(MediaItem item)
{
    // Without a server id there is no client to ask.
    if (!m_mounted || !item.serverId())
        co_return;
    const QString globalKey = item.globalKey();
    const LifeGuard::Token life = m_life.token();
    try {
        std::shared_ptr<MediaServerClient> client = m_environment.clientForServer(*item.serverId());
        if (!client)
            co_return;
        const std::optional<MediaItem> fetched = co_await client->fetchItem(item.id());
        // An item the server no longer returns stays in the list as it was.
        if (!life.alive() || !m_mounted || !fetched)
            co_return;
        const MediaItem merged = mergeFetchedMediaItem(item, ServerId(*item.serverId()), *fetched);
        bool changed = false;
        // The results belong to the base, so a copy is changed and handed back. The item keeps its
        // place; nothing is ranked again.
        QList<MediaItem> results = searchResults();
        if (replaceByGlobalKey(results, globalKey, merged)) {
            replaceSearchResults(std::move(results));
            changed = true;
        }
        // The replacement stands left of ||, so it runs even when `changed` is already true. The
        // results, candidates and kind results are separate lists, and one left out would show the
        // old item after a filter change.
        changed = replaceByGlobalKey(m_candidates, globalKey, merged) || changed;
        if (m_kindResults)
            changed = replaceByGlobalKey(*m_kindResults, globalKey, merged) || changed;
        if (changed)
            Q_EMIT stateChanged();
    } catch (...) {
        // Uses only a local of the coroutine, since the screen may be gone by now. A failed
        // refresh keeps the old item and shows no message.
        appLogger(lcMedia()).debug(QStringLiteral("Search item refresh skipped for ") + globalKey);
    }
}

} // namespace zorvan
