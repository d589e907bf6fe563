#pragma once

#include "engine/export.h"

#include <QString>

#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// The root of every exception Zorvan throws. It lives in the messenger layer,
// the lowest one, so the runner, the plug-ins and the app module all throw and
// catch the same root; it keeps the application's namespace, not the engine's.
namespace zorvan {

// Declares a class's kind: its own name, stable across builds and compilers.
// Stored records (the start-up failure record's "errorType") and logs name an
// error by its kind, never by a demangled type name. The argument must be the
// enclosing class.
#define ZORVAN_ERROR_KIND(Class)                                                                                       \
    QString kind() const override                                                                                      \
    {                                                                                                                  \
        static_assert(std::is_same_v<std::remove_cvref_t<decltype(*this)>, Class>,                                     \
                      "ZORVAN_ERROR_KIND names another class");                                                        \
        return QStringLiteral(#Class);                                                                                 \
    }

// A std::runtime_error whose text is kept as a QString as well. Every class
// derived from it declares its kind with ZORVAN_ERROR_KIND and may give a text
// form of its own.
class ENGINE_EXPORT Error : public std::runtime_error
{
public:
    explicit Error(const QString &message);
    ~Error() override;

    const QString &message() const { return m_message; }
    // The class's name: "Error" here, "CorruptPreferenceStoreException" for
    // that class.
    virtual QString kind() const;
    // The text logs and stored records show; the message unless a class says
    // otherwise.
    virtual QString toString() const;

private:
    QString m_message;
};

// Text or data that does not have the expected format. Carries the offending
// source and, when known, the offset of the fault within it. The source is
// never part of the text form.
class ENGINE_EXPORT FormatException : public Error
{
public:
    explicit FormatException(const QString &message, const QString &source = QString(),
                             std::optional<qsizetype> offset = std::nullopt);
    ZORVAN_ERROR_KIND(FormatException)

    const QString &source() const { return m_source; }
    std::optional<qsizetype> offset() const { return m_offset; }
    // The message, or "FormatException" when it is empty, then
    // " (at offset <n>)" when the offset is known.
    QString toString() const override;

private:
    QString m_source;
    std::optional<qsizetype> m_offset;
};

// A JSON parser's error as a FormatException: the parser's text without the
// characters it last read (input, maybe a secret), at the byte before `byte`
// (the parser counts from 1) when that is known.
ENGINE_EXPORT FormatException jsonParseFailure(const char *parserText, std::size_t byte);

// What a caught error is: its kind and its text form.
struct ErrorDescription
{
    QString kind;
    QString text;
};

// The one place that names and formats a caught error:
// - a zorvan::Error: its kind() and toString();
// - a JSON parse error of the JSON library: "FormatException", with the text a
//   FormatException would give (the characters last read are left out);
// - std::bad_alloc: "OutOfMemoryError";
// - another std::exception: "Exception" and its what();
// - anything else thrown: "UnknownError", "Unknown error";
// - no error at all: "Null", "null".
ENGINE_EXPORT ErrorDescription describeError(const std::exception_ptr &error);

// Calls `visit` with the caught error when it is an E and answers whether it
// was one; for a caught error of another type, or none, it answers false.
template <class E, class Visit>
bool visitError(const std::exception_ptr &error, Visit &&visit)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        visit(e);
        return true;
    } catch (...) {
        return false; // another type: the caller's question is answered
    }
}

} // namespace zorvan
