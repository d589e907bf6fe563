/*
 * Holds a paged list's items, total and load flags as one value, with a method for each
 * transition. A load begins with startInitialLoad() or startLoadMore() and ends with the matching
 * complete or fail step; edits go through replaceItems() and removeWhere(). Most steps build their
 * result with copyWith(), so whatever a step doesn't name carries over.
 */
#pragma once

#include <QList>

#include <algorithm>
#include <functional>
#include <optional>

namespace zorvan {

// The state of a list that loads page by page (the episode lists of the
// detail screen's seasons). Immutable; every step returns a new state.
template <typename T>
struct PagedMediaListState
{
    QList<T> items;
    int totalCount = 0;
    bool isInitialLoading = false;
    bool isLoadingMore = false;
    bool initialLoadFailed = false;
    bool pageLoadFailed = false;

    static PagedMediaListState empty() { return {}; }

    // An unset field keeps the current value; emptying the list takes a set but empty one.
    struct Changes
    {
        std::optional<QList<T>> items;
        std::optional<int> totalCount;
        std::optional<bool> isInitialLoading;
        std::optional<bool> isLoadingMore;
        std::optional<bool> initialLoadFailed;
        std::optional<bool> pageLoadFailed;
    };
    PagedMediaListState copyWith(const Changes &c) const
    {
        return {c.items.value_or(items),
                c.totalCount.value_or(totalCount),
                c.isInitialLoading.value_or(isInitialLoading),
                c.isLoadingMore.value_or(isLoadingMore),
                c.initialLoadFailed.value_or(initialLoadFailed),
                c.pageLoadFailed.value_or(pageLoadFailed)};
    }

    bool hasMore() const { return items.size() < totalCount; }

    // Items and total stay, so the old list remains until completeInitialLoad() replaces it.
    PagedMediaListState startInitialLoad() const
    {
        return copyWith({.isInitialLoading = true,
                         .isLoadingMore = false,
                         .initialLoadFailed = false,
                         .pageLoadFailed = false});
    }
    PagedMediaListState completeInitialLoad(QList<T> loaded, int total) const
    {
        // Positional, so the order must follow the field declarations; all four flags drop,
        // earlier failures included.
        return {std::move(loaded), total, false, false, false, false};
    }
    PagedMediaListState failInitialLoad() const
    {
        return copyWith({.isInitialLoading = false, .isLoadingMore = false, .initialLoadFailed = true});
    }
    PagedMediaListState startLoadMore() const { return copyWith({.isLoadingMore = true, .pageLoadFailed = false}); }
    // A page for another offset than the current count is stale: only the
    // loading flag clears. An empty page ends the paging at its offset.
    PagedMediaListState completeLoadMore(int offset, const QList<T> &page, int total) const
    {
        // With 40 items held, a page for offset 20 is dropped, and total and pageLoadFailed keep
        // their values.
        if (offset != items.size())
            return copyWith({.isLoadingMore = false});
        // An empty page at offset 40 sets the total to 40, so hasMore() turns false even if the
        // server reported 50.
        return copyWith({.items = items + page,
                         .totalCount = page.isEmpty() ? offset : total,
                         .isLoadingMore = false,
                         .pageLoadFailed = false});
    }
    // Items and total stay, so the same offset can be asked for again.
    PagedMediaListState failLoadMore() const { return copyWith({.isLoadingMore = false, .pageLoadFailed = true}); }
    PagedMediaListState replaceItems(QList<T> replaced) const
    {
        // The size must be read before the move below. The total can rise but not fall: 3 items
        // under a total of 50 keep 50.
        const int total = std::max(totalCount, int(replaced.size()));
        return copyWith({.items = std::move(replaced), .totalCount = total});
    }
    PagedMediaListState removeWhere(const std::function<bool(const T &)> &test) const
    {
        QList<T> kept;
        for (const T &item : items) {
            if (!test(item))
                kept << item;
        }
        const int removed = int(items.size() - kept.size());
        if (removed == 0)
            return *this;
        // With 20 of 100 items loaded and 2 removed, 18 remain and the total is 98. A page
        // requested earlier for offset 20 then counts as stale in completeLoadMore().
        const int total = std::max(totalCount - removed, int(kept.size()));
        return copyWith({.items = std::move(kept), .totalCount = total});
    }
};

} // namespace zorvan
