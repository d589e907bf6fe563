/*
 * Turns storage and cancellation exceptions into the IPTV error types, by rethrowing and catching
 * by type, and has describeError() word the outcome for the user.
 */
#include "app/iptv/store/refresh/store_errors.h"

#include "app/database/sqlite_connection.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/download/cancel_token.h"
#include "app/utils/errors.h"

#include <sqlite3.h>

#include <cerrno>

namespace zorvan::iptv {

std::exception_ptr wrapStoreError(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so it is passed back untouched.
    if (!error)
        return error;
    try {
        std::rethrow_exception(error);
    } catch (const db::SqlError &sql) {
        // The low byte of an extended SQLite code is its primary code: 778 (SQLITE_IOERR_WRITE)
        // gives 10, which is not SQLITE_FULL (13), so it becomes `other`.
        const bool full = (sql.extendedCode() & 0xFF) == SQLITE_FULL;
        return std::make_exception_ptr(IptvStorageError(full ? IptvStorageProblem::full : IptvStorageProblem::other));
    } catch (const FileSystemError &file) {
        const bool full = file.osError() == ENOSPC;
        return std::make_exception_ptr(IptvStorageError(full ? IptvStorageProblem::full : IptvStorageProblem::other));
    } catch (const RefreshCancelledException &) {
        return std::make_exception_ptr(IptvFailure(IptvFailureCode::refreshCancelled));
    } catch (...) {
        return error;
    }
}

QString describeStoreError(const std::exception_ptr &error)
{
    return describeError(wrapStoreError(error));
}

} // namespace zorvan::iptv
