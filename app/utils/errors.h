#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace zorvan {

// The base of the project's own error types: a std::exception whose text is
// kept as a QString as well.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Text or data that does not have the expected format. Carries the offending
// source and, when known, the offset of the fault within it.
class FormatException : public Error {
public:
    explicit FormatException(const QString &message, const QString &source = QString(),
                             std::optional<qsizetype> offset = std::nullopt)
        : Error(message), m_source(source), m_offset(offset)
    {
    }
    const QString &source() const { return m_source; }
    std::optional<qsizetype> offset() const { return m_offset; }

private:
    QString m_source;
    std::optional<qsizetype> m_offset;
};

// An operation called in a state that does not allow it.
class StateError : public Error {
public:
    using Error::Error;
};

// An argument outside what the operation accepts; optionally naming the
// argument and the value that was refused.
class ArgumentError : public Error {
public:
    using Error::Error;
    ArgumentError(const QString &message, const QString &name, const QString &invalidValue)
        : Error(message), m_name(name), m_invalidValue(invalidValue)
    {
    }
    const QString &name() const { return m_name; }
    const QString &invalidValue() const { return m_invalidValue; }

private:
    QString m_name;
    QString m_invalidValue;
};

// A stored or decoded value of the wrong type.
class TypeError : public Error {
public:
    using Error::Error;
};

// An operation that did not complete within its time limit.
class TimeoutException : public Error {
public:
    TimeoutException(const QString &message, qint64 durationMs) : Error(message), m_durationMs(durationMs) {}
    qint64 durationMs() const { return m_durationMs; }

private:
    qint64 m_durationMs;
};

} // namespace zorvan
