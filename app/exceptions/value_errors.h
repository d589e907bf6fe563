#pragma once

#include <QString>

#include <stdexcept>

namespace zorvan {

// A value refused by an operation: which argument, the value given and why.
class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(QString message, QString name = QString(), QString invalidValue = QString())
        : std::invalid_argument(message.toStdString()), m_message(std::move(message)), m_name(std::move(name)),
          m_invalidValue(std::move(invalidValue))
    {
    }
    const QString &message() const { return m_message; }
    const QString &name() const { return m_name; }
    const QString &invalidValue() const { return m_invalidValue; }

private:
    QString m_message;
    QString m_name;
    QString m_invalidValue;
};

// A decoded value of the wrong type (a text where a number belongs and the like).
class TypeError : public std::runtime_error {
public:
    explicit TypeError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Stored or received text that does not have the expected format.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace zorvan
