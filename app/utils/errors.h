#pragma once

#include "engine/error.h"

#include <QString>

#include <optional>

namespace zorvan {

// The root `Error`, `FormatException` and `describeError` live in
// engine/error.h, below every deliverable; the general-purpose errors of the
// application follow.

// An operation called in a state that does not allow it.
class StateError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(StateError)
};

// An argument outside what the operation accepts; optionally naming the
// argument and the value that was refused.
class ArgumentError : public Error
{
public:
    using Error::Error;
    ArgumentError(const QString &message, const QString &name, const QString &invalidValue)
        : Error(message), m_name(name), m_invalidValue(invalidValue)
    {}
    ZORVAN_ERROR_KIND(ArgumentError)
    const QString &name() const { return m_name; }
    const QString &invalidValue() const { return m_invalidValue; }

private:
    QString m_name;
    QString m_invalidValue;
};

// A stored or decoded value of the wrong type.
class TypeError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(TypeError)
};

// An operation that did not complete within its time limit.
class TimeoutException : public Error
{
public:
    TimeoutException(const QString &message, qint64 durationMs) : Error(message), m_durationMs(durationMs) {}
    ZORVAN_ERROR_KIND(TimeoutException)
    qint64 durationMs() const { return m_durationMs; }

private:
    qint64 m_durationMs;
};

// A failure of the file system itself, with the operating system's error code
// when one is known: "<what>: <the system's text for the code>", else "<what>".
class FileSystemError : public Error
{
public:
    FileSystemError(int osError, const QString &what);
    explicit FileSystemError(const QString &what) : Error(what) {}
    ZORVAN_ERROR_KIND(FileSystemError)
    std::optional<int> osError() const { return m_osError; }

private:
    std::optional<int> m_osError;
};

} // namespace zorvan
