/*
 * Pins down which messages and exceptions count as a full disk. A table runs message texts through
 * isStorageFullMessage, and the second test wraps errors of different types in exception pointers
 * for isStorageFullError.
 */
#include "app/utils/storage_failure.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorvan;

TEST(StorageFailure, RecognisesEveryPlatformsWordingOfAFullDisk)
{
    struct Case
    {
        const char *text;
        bool full;
    };
    // The near misses keep the matching narrow: "no space left" lacks the "on device" that the
    // accepted text has, and "errno = 11" is a prefix of the accepted "errno = 112".
    const Case cases[] = {
            {"", false},
            {"SqliteException(13): SQLITE_FULL: database or disk is full", true},
            {"database or disk is full", true},
            {"write: No space left on device", true},
            {"FileSystemException: write failed, ENOSPC", true},
            {"FileSystemException: Cannot write, OS Error: There is not enough space on the disk., errno = 112", true},
            {"There is not enough space on the disk.", true},
            {"The file couldn't be saved because there isn't insufficient space to store it", true},
            {"The volume is out of space", true},
            {"Error Domain=NSCocoaErrorDomain Code=640 NSFileWriteOutOfSpaceError", true},
            // Near misses.
            {"no space left", false},
            {"errno = 11", false},
            {"database is locked", false},
            {"disk I/O error", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isStorageFullMessage(QString::fromUtf8(c.text)), c.full) << c.text;
}

TEST(StorageFailure, ReadsTheErrorsTextForm)
{
    EXPECT_TRUE(isStorageFullError(std::make_exception_ptr(StateError(QStringLiteral("ENOSPC")))));
    // A different exception type from the line above gives the same verdict, because the text
    // decides.
    EXPECT_TRUE(isStorageFullError(std::make_exception_ptr(std::runtime_error("open: errno = 112"))));
    EXPECT_FALSE(isStorageFullError(std::make_exception_ptr(std::runtime_error("connection refused"))));
    // A null exception_ptr holds nothing to rethrow, so it must be answered with false.
    EXPECT_FALSE(isStorageFullError(nullptr));
}
