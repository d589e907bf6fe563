#pragma once

#include "app/database/table_changes.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>

#include <optional>
#include <utility>

namespace zorvan::db {

// The rows of a whole-table query queued ahead of the read that needs them,
// under the version taken before it was queued. The next read takes them only
// while the table is still at that version (the query then saw every change
// committed before it), else it queries again; either way they are taken once.
template <typename Rows>
class EarlyRead
{
public:
    void queue(const TableVersion &version, SharedFuture<Rows> rows) { m_pending.emplace(version, std::move(rows)); }
    std::optional<SharedFuture<Rows>> take(const TableVersion &version)
    {
        std::optional<std::pair<TableVersion, SharedFuture<Rows>>> pending = std::exchange(m_pending, std::nullopt);
        if (!pending || pending->first != version)
            return std::nullopt;
        return std::move(pending->second);
    }

    // The queued rows when they are still current at `version`, else the rows
    // of a fresh `select()`.
    template <typename Select>
    QCoro::Task<Rows> takeOr(TableVersion version, Select select)
    {
        const std::optional<SharedFuture<Rows>> early = take(version);
        if (early)
            co_return co_await *early;
        co_return co_await select();
    }

private:
    std::optional<std::pair<TableVersion, SharedFuture<Rows>>> m_pending;
};

} // namespace zorvan::db
