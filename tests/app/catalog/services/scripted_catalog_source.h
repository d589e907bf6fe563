#pragma once

#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/watchlist_refusal.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "tests/support/event_loop.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace zorvan::test {

// What every scripted source of a test reports to, in the order it happened:
// "make trakt#1", "dispose trakt#1", "resolve mal#2", "add trakt#1", ...
struct SourceLedger
{
    QStringList events;
    int serial = 0;

    // The ids each kind of source answers for a library item; a kind not
    // listed cannot place it.
    std::map<CatalogSourceId, CatalogItemIds> ids;
    QList<CatalogSourceId> failingResolves;

    // Keys on each source's watchlist ("<kind>/<canonical key>").
    QStringList onWatchlist;
    // While set, an add or remove waits for it.
    std::optional<Promise<void>> mutationGate;
    bool failMutations = false;
    // Set: an add fails as an anime list refuses it, the entry listed under this status.
    std::optional<QString> refuseAddsAs;
    // Sources whose watchlist has not loaded: they answer unknown.
    QList<CatalogSourceId> unloadedWatchlists;
    // The sources asked to load their watchlist, in order ("trakt#1").
    QStringList watchlistLoads;

    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &event : events)
            n += event.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// A catalogue source whose answers come from its ledger.
class ScriptedCatalogSource final : public CatalogSource
{
public:
    ScriptedCatalogSource(CatalogSourceId id, SourceLedger &ledger)
        : m_id(id), m_ledger(ledger), m_name(enumName(id) + QLatin1Char('#') + QString::number(++ledger.serial))
    {
        m_ledger.events << QStringLiteral("make ") + m_name;
    }

    // "trakt#1": the kind and the how-manieth source of the test.
    const QString &name() const { return m_name; }

    CatalogSourceId id() const override { return m_id; }
    QString displayName() const override { return QStringLiteral("Source ") + enumName(m_id); }
    QList<CatalogRowId> supportedRows() const override { return {}; }
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId, int, int) override
    {
        throw StateError(QStringLiteral("no rows"));
        co_return CatalogPage();
    }
    QCoro::Task<QList<CatalogItem>> search(QString) override { co_return QList<CatalogItem>(); }
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override
    {
        CatalogDetail detail;
        detail.item = std::move(item);
        co_return detail;
    }
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind, ExternalIds) override
    {
        m_ledger.events << QStringLiteral("resolve ") + m_name;
        if (m_ledger.failingResolves.contains(m_id))
            throw StateError(QStringLiteral("resolution refused"));
        const auto found = m_ledger.ids.find(m_id);
        if (found == m_ledger.ids.end())
            co_return std::nullopt;
        co_return CatalogItemIds(found->second);
    }
    void dispose() override
    {
        m_ledger.events << QStringLiteral("dispose ") + m_name;
        m_changes.dispose();
    }
    WatchlistChangeNotifier &watchlistChanges() override { return m_changes; }
    bool supportsWatchlist() const override { return m_id != CatalogSourceId::seerr; }
    QCoro::Task<void> ensureWatchlistLoaded() override
    {
        m_ledger.watchlistLoads << m_name;
        co_return;
    }
    std::optional<bool> isOnWatchlist(MediaKind kind, const CatalogItemIds &ids) const override
    {
        if (m_ledger.unloadedWatchlists.contains(m_id))
            return std::nullopt;
        return m_ledger.onWatchlist.contains(keyOf(kind, ids));
    }
    QCoro::Task<void> addToWatchlist(MediaKind kind, CatalogItemIds ids) override
    {
        return mutate(QStringLiteral("add "), keyOf(kind, ids));
    }
    QCoro::Task<void> removeFromWatchlist(MediaKind kind, CatalogItemIds ids) override
    {
        return mutate(QStringLiteral("remove "), keyOf(kind, ids));
    }

private:
    static QString keyOf(MediaKind kind, const CatalogItemIds &ids)
    {
        return enumName(kind) + QLatin1Char('/') + ids.canonicalKey().value_or(QString());
    }

    QCoro::Task<void> mutate(QString verb, QString key)
    {
        SourceLedger &ledger = m_ledger;
        ledger.events << verb + m_name + QLatin1Char(' ') + key;
        const std::optional<Promise<void>> gate = ledger.mutationGate;
        if (gate)
            co_await gate->future();
        if (ledger.failMutations)
            throw StateError(QStringLiteral("service refused the change"));
        if (ledger.refuseAddsAs && verb.startsWith(QLatin1String("add")))
            throw WatchlistRefusedError(QStringLiteral("Scripted"), displayName(), *ledger.refuseAddsAs);
        if (verb.startsWith(QLatin1String("add")))
            ledger.onWatchlist << key;
        else
            ledger.onWatchlist.removeAll(key);
    }

    CatalogSourceId m_id;
    SourceLedger &m_ledger;
    QString m_name;
    WatchlistChangeNotifier m_changes;
};

// A task started now and finished later by finishTask().
template <typename T>
struct RunningTask
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

namespace scripted_detail {
template <typename T>
QCoro::Task<void> follow(QCoro::Task<T> task, std::shared_ptr<RunningTask<T>> running)
{
    try {
        running->value.emplace(co_await std::move(task));
    } catch (...) {
        running->error = std::current_exception();
    }
    running->done = true;
}

inline QCoro::Task<bool> asBool(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}
} // namespace scripted_detail

template <typename T>
std::shared_ptr<RunningTask<T>> startTask(QCoro::Task<T> &&task)
{
    auto running = std::make_shared<RunningTask<T>>();
    runDetached(scripted_detail::follow<T>(std::move(task), running), QStringLiteral("started task"));
    return running;
}

inline std::shared_ptr<RunningTask<bool>> startTask(QCoro::Task<void> &&task)
{
    return startTask(scripted_detail::asBool(std::move(task)));
}

// Spins the event loop until the task ends; its value, or its error thrown.
template <typename T>
T finishTask(const std::shared_ptr<RunningTask<T>> &running)
{
    EXPECT_TRUE(spinUntil([&] { return running->done; }));
    if (running->error)
        std::rethrow_exception(running->error);
    return std::move(*running->value);
}

} // namespace zorvan::test
