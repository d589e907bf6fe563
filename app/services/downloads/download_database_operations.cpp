/*
 * Looks up the keys a profile owns with one query, run as a job on the application database.
 */
#include "app/services/downloads/download_database_operations.h"

#include "app/database/app_database.h"
#include "app/database/sqlite_connection.h"

namespace zorvan {

QCoro::Task<std::set<QString>> DownloadDatabaseOperations::getDownloadOwnerKeysForProfile(const QString &profileId)
{
    if (profileId.isEmpty())
        co_return std::set<QString>();
    // The job copies the id, because the parameter is a reference and the awaited work may outlast
    // the caller's string.
    auto job = [profileId](db::Connection &c) {
        std::set<QString> keys;
        db::Statement statement = c.prepare("SELECT global_key FROM download_owners WHERE profile_id = ?");
        statement.bind(1, db::sqlText(profileId));
        while (statement.step())
            keys.insert(statement.text(0));
        return keys;
    };
    co_return co_await m_database().run(std::move(job));
}

} // namespace zorvan
