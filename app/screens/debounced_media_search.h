#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/async/debouncer.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace zorvan {

class FocusNode;

// Search as you type for the search screens: waits 500 ms after the last edit,
// runs one search at a time under a generation so that the results of a
// superseded query never reach the screen, and lets Enter search at once or
// move into the results. The host supplies performSearchQuery() and shows the
// state; stateChanged() is its cue to rebuild, and each property of QML that
// differs then has its own signal too. The search field's node and
// the first result's ("<prefix>Input", "<prefix>FirstResult") are attached to
// bare Items the search owns, which the field and the first result place
// inside themselves (`anchor.parent = field`). UI thread only.
class DebouncedMediaSearch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY hasSearchedChanged)
    Q_PROPERTY(bool hasSearchError READ hasSearchError NOTIFY hasSearchErrorChanged)
    Q_PROPERTY(bool hasSearchText READ hasSearchText NOTIFY hasSearchTextChanged)
    Q_PROPERTY(QString lastSearchQuery READ lastSearchQuery NOTIFY lastSearchQueryChanged)
    Q_PROPERTY(QQuickItem *searchFocusAnchor READ searchFocusAnchor CONSTANT)
    Q_PROPERTY(QQuickItem *firstResultFocusAnchor READ firstResultFocusAnchor CONSTANT)
public:
    static constexpr qint64 debounceMs = 500;

    explicit DebouncedMediaSearch(QString searchLogPrefix, QObject *parent = nullptr);
    ~DebouncedMediaSearch() override;

    QString searchText() const { return m_searchText; }
    // The search field's text listener: every edit of the field lands here.
    void setSearchText(const QString &text);

    const QList<MediaItem> &searchResults() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    bool hasSearched() const { return m_hasSearched; }
    bool hasSearchError() const { return m_hasSearchError; }
    bool hasSearchText() const { return m_hasSearchText; }
    QString lastSearchQuery() const { return m_lastSearchQuery; }
    std::optional<QString> inFlightQuery() const { return m_inFlightQuery; }
    bool isDebouncePending() const { return m_debouncer.isPending(); }
    // Made on first use; none after dispose.
    FocusNode *searchFocusNode();
    FocusNode *firstResultFocusNode();
    QQuickItem *searchFocusAnchor();
    QQuickItem *firstResultFocusAnchor();

    // Searches for `query` (trimmed by the caller) now; completes once handled.
    QCoro::Task<void> runSearch(QString query);
    // Enter in the search field: into the results when they answer this very
    // text, else a search at once unless one already runs with no edit pending.
    Q_INVOKABLE void handleSearchSubmit();
    // Stops the timer, tells the host the running search is void
    // (onSearchInvalidated) and releases the focus nodes; nothing reaches the
    // screen afterwards. Once.
    void dispose();

Q_SIGNALS:
    void stateChanged();
    void searchTextChanged();
    void isSearchingChanged();
    void hasSearchedChanged();
    void hasSearchErrorChanged();
    void hasSearchTextChanged();
    void lastSearchQueryChanged();
    // The first result took the focus: scroll it to the centre of its list.
    void firstResultFocusRequested();

protected:
    virtual QCoro::Task<QList<MediaItem>> performSearchQuery(QString query) = 0;
    virtual void onSearchCompleted(const QString &query, const QList<MediaItem> &results)
    {
        Q_UNUSED(query);
        Q_UNUSED(results);
    }
    virtual void onSearchError(std::exception_ptr error) { Q_UNUSED(error); }
    // A running search was superseded; a host that can abort its request does so here.
    virtual void onSearchInvalidated() {}
    virtual void onSearchCleared() {}
    // False once the screen has gone away.
    virtual bool isSearchHostMounted() const { return !m_disposed; }
    // Replaces the results in place (an item fetched again after an action).
    void replaceSearchResults(QList<MediaItem> results) { m_results = std::move(results); }

private:
    void invalidateRunningSearch();
    QQuickItem *focusAnchor(std::unique_ptr<QQuickItem> &anchor, const QString &suffix);

    QString m_searchLogPrefix;
    QString m_searchText;
    Debouncer m_debouncer{debounceMs};
    QList<MediaItem> m_results;
    bool m_isSearching = false;
    bool m_hasSearched = false;
    bool m_hasSearchError = false;
    QString m_lastSearchQuery;
    std::optional<QString> m_inFlightQuery;
    bool m_hasSearchText = false;
    std::optional<QString> m_lastSearchText;
    bool m_disposed = false;
    std::unique_ptr<QQuickItem> m_searchAnchor;
    std::unique_ptr<QQuickItem> m_firstResultAnchor;
    LifeGuard m_searches; // a newer search, a cleared text or the owner's end drops a running one
    QVariantList searchTextSection() const { return {searchText()}; }
    QVariantList isSearchingSection() const { return {isSearching()}; }
    QVariantList hasSearchedSection() const { return {hasSearched()}; }
    QVariantList hasSearchErrorSection() const { return {hasSearchError()}; }
    QVariantList hasSearchTextSection() const { return {hasSearchText()}; }
    QVariantList lastSearchQuerySection() const { return {lastSearchQuery()}; }
    NotifySections<DebouncedMediaSearch> m_sections{
            *this,
            {{&DebouncedMediaSearch::searchTextSection, &DebouncedMediaSearch::searchTextChanged},
             {&DebouncedMediaSearch::isSearchingSection, &DebouncedMediaSearch::isSearchingChanged},
             {&DebouncedMediaSearch::hasSearchedSection, &DebouncedMediaSearch::hasSearchedChanged},
             {&DebouncedMediaSearch::hasSearchErrorSection, &DebouncedMediaSearch::hasSearchErrorChanged},
             {&DebouncedMediaSearch::hasSearchTextSection, &DebouncedMediaSearch::hasSearchTextChanged},
             {&DebouncedMediaSearch::lastSearchQuerySection, &DebouncedMediaSearch::lastSearchQueryChanged}}};
};

} // namespace zorvan
