#pragma once

#include "app/media/loading/paginated_item_loader.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zorvan {

// What the screen shows while the standard first load runs.
template <typename T>
struct StandardPaginatedViewState
{
    QList<T> items;
    bool isLoading = false;
    std::optional<QString> errorMessage;
};

// The standard first load of a paged list on top of the loader: clear the
// list and reset the loader (one rebuild), load the first page, show its items
// and report the counts, or show the builder's error message. A load that a
// later one overtook leaves the screen to that one. The host applies each new
// state in `applyStandardViewState` (its rebuild). UI thread only.
template <typename T>
class StandardPaginatedView : public PaginatedItemLoader<T>
{
public:
    static constexpr int defaultPageSize = 200;
    using ErrorMessageBuilder = std::function<QString(std::exception_ptr)>;
    using LoadedCallback = std::function<void(int loadedCount, int totalCount)>;

    QCoro::Task<> loadStandardPaginatedItems(ErrorMessageBuilder errorMessage, LoadedCallback onLoaded,
                                             int pageSize = defaultPageSize)
    {
        const LifeGuard::Token life = m_viewLife.token();
        this->resetPaginationState();
        applyStandardViewState({.items = {}, .isLoading = true, .errorMessage = std::nullopt});
        std::exception_ptr failure;
        try {
            const InitialPageResult<T> result = co_await life.guard(this->loadInitialPageWithStatus(pageSize));
            if (!result.applied || !this->isPaginationHostMounted())
                co_return;
            QList<T> items;
            for (const auto &[index, item] : this->itemsByIndex())
                items.append(item);
            const int loaded = int(items.size());
            applyStandardViewState({.items = std::move(items), .isLoading = false, .errorMessage = std::nullopt});
            if (onLoaded)
                onLoaded(loaded, this->paginationTotalCount());
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!life.alive())
            co_return;
        const QString message = errorMessage ? errorMessage(failure) : QString();
        if (!life.alive() || !this->isPaginationHostMounted())
            co_return;
        applyStandardViewState({.items = {}, .isLoading = false, .errorMessage = message});
    }

protected:
    ~StandardPaginatedView() override { m_viewLife.end(); }
    virtual void applyStandardViewState(StandardPaginatedViewState<T> state) = 0;

private:
    LifeGuard m_viewLife;
};

} // namespace zorvan
