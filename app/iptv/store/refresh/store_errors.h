#pragma once

#include <QString>

#include <exception>

// What the user reads when a refresh or a change of the IPTV store fails.
namespace zorvan::iptv {

// The error to describe: a SQLite error as IptvStorageError (`full` for
// SQLITE_FULL, else `other`), a file system error likewise (`full` for
// ENOSPC), a cancellation as the IptvFailure "Refresh cancelled"; any other
// error as it is.
std::exception_ptr wrapStoreError(const std::exception_ptr &error);

// The user text of `wrapStoreError(error)`.
QString describeStoreError(const std::exception_ptr &error);

} // namespace zorvan::iptv
