#pragma once

#include "app/utils/logging/app_logger.h"

#include <QString>

namespace zorvan::test {

// Whether the in-memory log holds an entry with exactly this message.
inline bool logged(const QString &message)
{
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.message == message)
            return true;
    }
    return false;
}

// Whether the in-memory log holds an entry of this level with exactly this message.
inline bool logged(LogLevel level, const QString &message)
{
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.level == level && entry.message == message)
            return true;
    }
    return false;
}

// Whether an entry of the in-memory log contains this text.
inline bool loggedContaining(const QString &text)
{
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.message.contains(text))
            return true;
    }
    return false;
}

// How many entries of the in-memory log contain this text.
inline int loggedContainingCount(const QString &text)
{
    int count = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.message.contains(text))
            ++count;
    }
    return count;
}

// Whether an entry of the in-memory log of this level contains this text.
inline bool loggedContaining(LogLevel level, const QString &text)
{
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.level == level && entry.message.contains(text))
            return true;
    }
    return false;
}

} // namespace zorvan::test
