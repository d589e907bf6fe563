#pragma once

#include "app/database/table_changes.h"
#include <QCoroTask>

#include <optional>
#include <utility>

namespace zorvan::db {

// The rows of a whole-table query queued ahead of the read that needs them,
// under the version taken before it was queued. The next read takes them only
// while the table is still at that version (the query then saw every change
// committed before it), else it queries again; either way they are taken once.
// The query runs from the moment it is queued; rows nobody takes are dropped
// when they come.
template <typename Rows>
class EarlyRead
{
public:
    void queue(const TableVersion &version, QCoro::Task<Rows> rows) { m_pending.emplace(version, std::move(rows)); }
    std::optional<QCoro::Task<Rows>> take(const TableVersion &version)
    {
        std::optional<std::pair<TableVersion, QCoro::Task<Rows>>> pending = std::exchange(m_pending, std::nullopt);
        if (!pending || pending->first != version)
            return std::nullopt;
        return std::move(pending->second);
    }

    // The queued rows when they are still current at `version`, else the rows
    // of a fresh `select()`.
    template <typename Select>
    QCoro::Task<Rows> takeOr(TableVersion version, Select select)
    {
        std::optional<QCoro::Task<Rows>> early = take(version);
        if (early)
            co_return co_await std::move(*early);
        co_return co_await select();
    }

private:
    std::optional<std::pair<TableVersion, QCoro::Task<Rows>>> m_pending;
};

} // namespace zorvan::db
