#pragma once

#include <QString>

#include <exception>

namespace zorvan {

// Whether a failure text says the device's storage is full, as SQLite
// ("SQLITE_FULL", "database or disk is full"), POSIX ("No space left on
// device", ENOSPC), Windows (error 112) and Apple's file APIs word it.
// Case does not matter; an empty text is no such failure.
bool isStorageFullMessage(const QString &message);
// isStorageFullMessage of the error's text form; false without an error.
bool isStorageFullError(const std::exception_ptr &error);

} // namespace zorvan
