#pragma once

#include "app/utils/async/shared_future.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// One fetched page of a list that is loaded behind its first page.
template <typename T>
struct ContinuationPage
{
    QList<T> items; // to append (possibly filtered by the screen)
    int totalSize = 0; // the total the source reports
    int rawCount = 0; // source entries consumed; the next offset moves on by this
};

enum class ContinuationLoadStatus { completed, failed, stale, idle };

inline QString continuationLoadStatusName(ContinuationLoadStatus status)
{
    switch (status) {
    case ContinuationLoadStatus::completed:
        return QStringLiteral("completed");
    case ContinuationLoadStatus::failed:
        return QStringLiteral("failed");
    case ContinuationLoadStatus::stale:
        return QStringLiteral("stale");
    case ContinuationLoadStatus::idle:
        return QStringLiteral("idle");
    }
    return QString();
}

// Loads the remaining pages of a list page after page once its first page is
// shown, and drops everything that belongs to an older load when the list is
// reloaded (a new generation) or the screen goes away (dispose).
//
//   auto loadFirst = [&] { return loadFirstPage(); };
//   if (co_await pager.runNewGeneration(loadFirst)) {
//       pager.setContinuation(firstPage.size(), firstPageTotal);
//       if (pager.nextOffset()) pager.loadRemaining();
//   }
template <typename T>
class ContinuationPaginationCoordinator
{
public:
    using FetchPage = std::function<QCoro::Task<ContinuationPage<T>>(int offset)>;
    using OnPage = std::function<void(const ContinuationPage<T> &page)>;
    using OnChanged = std::function<void()>;
    // The error and its stack trace text (empty when none was captured).
    using OnError = std::function<void(std::exception_ptr error, const QString &stackTrace)>;

    ContinuationPaginationCoordinator(FetchPage fetchPage, OnPage onPage, OnChanged onChanged, OnError onError)
        : m_s(std::make_shared<State>())
    {
        m_s->fetchPage = std::move(fetchPage);
        m_s->onPage = std::move(onPage);
        m_s->onChanged = std::move(onChanged);
        m_s->onError = std::move(onError);
    }
    ContinuationPaginationCoordinator(const ContinuationPaginationCoordinator &) = delete;
    ContinuationPaginationCoordinator &operator=(const ContinuationPaginationCoordinator &) = delete;
    ~ContinuationPaginationCoordinator() { dispose(); }

    // Starts a new generation, runs `job` and tells whether its result still
    // counts. The failure of an outdated job is dropped (false).
    template <typename Job>
    QCoro::Task<bool> runNewGeneration(Job job)
    {
        return runGeneration(m_s, startGeneration(*m_s), std::move(job));
    }

    void setContinuation(int loaded, int total)
    {
        State &s = *m_s;
        if (s.disposed)
            return;
        s.totalSize = total;
        s.nextOffset = loaded < total ? std::optional<int>(loaded) : std::nullopt;
        s.error = nullptr;
        s.onChanged();
    }

    // Calls during a load share its future.
    SharedFuture<ContinuationLoadStatus> loadRemaining()
    {
        State &s = *m_s;
        if (s.active)
            return *s.active;
        if (s.disposed || !s.nextOffset)
            return SharedFuture<ContinuationLoadStatus>::completed(ContinuationLoadStatus::idle);
        Promise<ContinuationLoadStatus> result;
        s.active = result.future();
        s.activeGeneration = s.generation;
        runLoad(m_s, s.generation, result);
        return result.future();
    }

    void dispose()
    {
        State &s = *m_s;
        if (s.disposed)
            return;
        s.disposed = true;
        ++s.generation;
        clearLoadState(s);
    }

    std::optional<int> nextOffset() const { return m_s->nextOffset; }
    std::optional<int> totalSize() const { return m_s->totalSize; }
    bool isLoading() const { return m_s->isLoading; }
    std::exception_ptr error() const { return m_s->error; }
    int generation() const { return m_s->generation; }
    bool isDisposed() const { return m_s->disposed; }

private:
    struct State
    {
        FetchPage fetchPage;
        OnPage onPage;
        OnChanged onChanged;
        OnError onError;
        int generation = 0;
        std::optional<int> nextOffset;
        std::optional<int> totalSize;
        std::optional<SharedFuture<ContinuationLoadStatus>> active;
        std::optional<int> activeGeneration;
        bool disposed = false;
        bool isLoading = false;
        std::exception_ptr error;
    };

    static void clearLoadState(State &s)
    {
        s.nextOffset.reset();
        s.totalSize.reset();
        s.active.reset();
        s.activeGeneration.reset();
        s.error = nullptr;
        s.isLoading = false;
    }

    static int startGeneration(State &s)
    {
        ++s.generation;
        clearLoadState(s);
        if (!s.disposed)
            s.onChanged();
        return s.generation;
    }

    // The coroutines hold the state, not the coordinator, so a load in flight
    // may outlive a disposed coordinator without touching it.
    template <typename Job>
    static QCoro::Task<bool> runGeneration(std::shared_ptr<State> s, int generation, Job job)
    {
        try {
            co_await job();
        } catch (...) {
            if (!s->disposed && s->generation == generation)
                throw;
            co_return false;
        }
        co_return !s->disposed && s->generation == generation;
    }

    static QCoro::Task<void> runLoad(std::shared_ptr<State> s, int generation, Promise<ContinuationLoadStatus> result)
    {
        const auto current = [&] { return !s->disposed && s->generation == generation; };
        ContinuationLoadStatus status = ContinuationLoadStatus::completed;
        std::exception_ptr passOn;
        try {
            s->isLoading = true;
            s->error = nullptr;
            s->onChanged();
            while (true) {
                if (!current()) {
                    status = ContinuationLoadStatus::stale;
                    break;
                }
                if (!s->nextOffset) {
                    status = ContinuationLoadStatus::completed;
                    break;
                }
                const int offset = *s->nextOffset;
                ContinuationPage<T> page = co_await s->fetchPage(offset);
                if (!current()) {
                    status = ContinuationLoadStatus::stale; // the page is dropped
                    break;
                }
                if (page.rawCount < 1) { // no progress means the end
                    s->totalSize = page.totalSize;
                    s->nextOffset.reset();
                    s->onChanged();
                    status = ContinuationLoadStatus::completed;
                    break;
                }
                s->onPage(page);
                s->totalSize = page.totalSize;
                const int next = offset + page.rawCount;
                s->nextOffset = next < page.totalSize ? std::optional<int>(next) : std::nullopt;
                s->onChanged();
            }
        } catch (...) {
            if (!current()) {
                status = ContinuationLoadStatus::stale;
            } else {
                s->error = std::current_exception();
                status = ContinuationLoadStatus::failed;
                try {
                    s->onError(s->error, QString());
                } catch (...) {
                    passOn = std::current_exception();
                }
            }
        }
        if (current()) {
            s->isLoading = false;
            try {
                s->onChanged();
            } catch (...) {
                if (!passOn)
                    passOn = std::current_exception();
            }
        }
        if (s->activeGeneration == generation) {
            s->active.reset();
            s->activeGeneration.reset();
        }
        if (passOn)
            result.setException(passOn);
        else
            result.setValue(status);
    }

    std::shared_ptr<State> m_s;
};

} // namespace zorvan
