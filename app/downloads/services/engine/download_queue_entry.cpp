/*
 * Looks up one download's queue row by its global key, bound as a query parameter, and answers
 * with none when no row carries that key.
 */
#include "app/downloads/services/engine/download_queue_entry.h"

#include "app/database/app_database.h"

namespace zorvan {

QCoro::Task<std::optional<db::DownloadQueueItem>> readDownloadQueueEntry(AppDatabase &database, QString globalKey)
{
    auto job = [globalKey](db::Connection &c) {
        const db::SqlValue key = db::sqlText(globalKey);
        return db::selectOne<db::DownloadQueueItem>(c, "media_global_key = ?", std::span<const db::SqlValue>(&key, 1));
    };
    co_return co_await database.run(job);
}

} // namespace zorvan
