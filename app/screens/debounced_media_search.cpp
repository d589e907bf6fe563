/*
 * Turns edits of a search text into debounced, superseding searches and keeps the state a screen
 * shows for them. setSearchText() arms the timer, whose expiry starts runSearch(), while
 * handleSearchSubmit() skips the wait. A new generation in `m_searches` drops the search before
 * it, and `m_inFlightQuery` and `m_lastSearchQuery` tell which query is running and which was last
 * answered. The state is updated before stateChanged(), and the completion, error and clearing
 * hooks follow it.
 */
#include "app/screens/debounced_media_search.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/focus/focus_node.h"
#include "app/media/media_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

DebouncedMediaSearch::DebouncedMediaSearch(QString searchLogPrefix, QObject *parent)
    : QObject(parent), m_searchLogPrefix(std::move(searchLogPrefix))
{
    // Takes the starting values as the baseline before the first stateChanged() can compare
    // against them.
    m_sections.remember();
    connect(this, &DebouncedMediaSearch::stateChanged, this, [this] { m_sections.notify(); });
}

DebouncedMediaSearch::~DebouncedMediaSearch()
{
    // Ends a running search while the members it would write to still exist.
    m_searches.end();
}

void DebouncedMediaSearch::setSearchText(const QString &text)
{
    // `m_lastSearchText` starts as none, so even a first empty text differs from it and runs the
    // clearing branch.
    if (!isSearchHostMounted() || m_lastSearchText == text)
        return;
    m_lastSearchText = text;
    m_searchText = text;
    const QString query = text.trimmed();
    const bool hasText = !query.isEmpty();
    if (hasText != m_hasSearchText) {
        m_hasSearchText = hasText;
        Q_EMIT stateChanged();
    }
    if (query.isEmpty()) {
        m_debouncer.cancel();
        m_searches.supersede();
        if (m_inFlightQuery)
            onSearchInvalidated();
        m_inFlightQuery.reset();
        m_results.clear();
        m_hasSearched = false;
        m_isSearching = false;
        m_hasSearchError = false;
        // Forgotten so that typing the same query again after clearing starts a new search.
        m_lastSearchQuery.clear();
        Q_EMIT stateChanged();
        onSearchCleared();
        return;
    }
    // The shown outcome already belongs to this query. With "abc" answered, typing "abcd" and
    // going back to "abc" stops the timer, and drops the search for "abcd" if it has started. The
    // dropped search no longer resets `m_isSearching`, so that happens here.
    if (query == m_lastSearchQuery) {
        m_debouncer.cancel();
        if (m_inFlightQuery && *m_inFlightQuery != query) {
            invalidateRunningSearch();
            m_isSearching = false;
            Q_EMIT stateChanged();
        }
        return;
    }
    if (m_inFlightQuery && *m_inFlightQuery != query)
        invalidateRunningSearch();
    m_debouncer.run(
            [this, query] { runDetached(runSearch(query), m_searchLogPrefix + QStringLiteral(": search failed")); });
}

void DebouncedMediaSearch::invalidateRunningSearch()
{
    // Superseded before the hook runs, so a failure caused by the host aborting its request
    // belongs to a generation that is already over.
    m_searches.supersede();
    onSearchInvalidated();
    m_inFlightQuery.reset();
}

QCoro::Task<void> DebouncedMediaSearch::runSearch(QString query)
{
    if (!isSearchHostMounted() || query.isEmpty())
        co_return;
    // Also reached for an unchanged query: with "ab" running, the edit to "ab " restarts the
    // timer, which then searches for "ab" again.
    if (m_inFlightQuery)
        onSearchInvalidated();
    const LifeGuard::Token search = m_searches.begin();
    m_inFlightQuery = query;
    m_isSearching = true;
    m_hasSearched = true;
    m_hasSearchError = false;
    Q_EMIT stateChanged();

    QList<MediaItem> results;
    std::exception_ptr failure;
    try {
        results = co_await search.guard(performSearchQuery(query));
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen may have gone during the await; its state is then left untouched and no signal is
    // sent.
    if (!isSearchHostMounted())
        co_return;
    m_inFlightQuery.reset();
    m_isSearching = false;
    if (!failure) {
        m_results = std::move(results);
        m_lastSearchQuery = query;
        Q_EMIT stateChanged();
        onSearchCompleted(query, m_results);
        co_return;
    }
    bool cancelled = false;
    visitError<MediaServerHttpException>(failure, [&](const MediaServerHttpException &e) {
        cancelled = e.type() == MediaServerHttpErrorType::cancelled;
    });
    // A cancelled request is no answer: the earlier results and `m_lastSearchQuery` stay as they
    // were.
    if (cancelled) {
        Q_EMIT stateChanged();
        co_return;
    }
    appLogger(lcMedia()).warning(m_searchLogPrefix + QStringLiteral(": search failed"), errorText(failure));
    m_results.clear();
    m_hasSearchError = true;
    // A failed query counts as answered, so retyping it does not search again. Enter does, because
    // the results are empty.
    m_lastSearchQuery = query;
    Q_EMIT stateChanged();
    onSearchError(failure);
}

void DebouncedMediaSearch::handleSearchSubmit()
{
    const QString query = m_searchText.trimmed();
    if (query.isEmpty() || !isSearchHostMounted())
        return;
    if (!m_results.isEmpty() && !m_inFlightQuery && query == m_lastSearchQuery) {
        firstResultFocusNode()->requestFocus();
        Q_EMIT firstResultFocusRequested();
        return;
    }
    if (m_debouncer.isPending() || !m_inFlightQuery) {
        m_debouncer.cancel();
        runDetached(runSearch(query), m_searchLogPrefix + QStringLiteral(": search failed"));
    }
}

void DebouncedMediaSearch::dispose()
{
    if (m_disposed)
        return;
    // Set before the hook, so code it calls already finds the host unmounted and focusAnchor()
    // makes no new anchors.
    m_disposed = true;
    m_debouncer.cancel();
    onSearchInvalidated();
    for (auto *anchor : {&m_searchAnchor, &m_firstResultAnchor}) {
        // The item may sit inside a field of the screen by now, so it is taken out before it is
        // deleted.
        if (*anchor)
            (*anchor)->setParentItem(nullptr);
        anchor->reset();
    }
}

QQuickItem *DebouncedMediaSearch::focusAnchor(std::unique_ptr<QQuickItem> &anchor, const QString &suffix)
{
    if (!anchor && !m_disposed)
        anchor = FocusNode::makeAnchor(m_searchLogPrefix + suffix);
    return anchor.get();
}

QQuickItem *DebouncedMediaSearch::searchFocusAnchor()
{
    return focusAnchor(m_searchAnchor, QStringLiteral("Input"));
}

QQuickItem *DebouncedMediaSearch::firstResultFocusAnchor()
{
    return focusAnchor(m_firstResultAnchor, QStringLiteral("FirstResult"));
}

FocusNode *DebouncedMediaSearch::searchFocusNode()
{
    QQuickItem *anchor = searchFocusAnchor();
    return anchor ? FocusNode::of(anchor) : nullptr;
}

FocusNode *DebouncedMediaSearch::firstResultFocusNode()
{
    QQuickItem *anchor = firstResultFocusAnchor();
    return anchor ? FocusNode::of(anchor) : nullptr;
}

} // namespace zorvan
