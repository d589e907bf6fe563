#pragma once

#include "engine/channel_value.h"

#include <QString>

#include <variant>

namespace engine {

// A call on a method channel: the method name (compared exactly) and one argument value.
struct MethodCall
{
    QString method;
    Value arguments;

    friend bool operator==(const MethodCall &, const MethodCall &) = default;
};

// An error answer: a code, a message (a null QString when the sender gave none)
// and free-form details.
struct MethodError
{
    QString code;
    QString message;
    Value details;

    friend bool operator==(const MethodError &, const MethodError &) = default;
};

struct MethodSuccess
{
    Value value;
    friend bool operator==(const MethodSuccess &, const MethodSuccess &) = default;
};
// The channel's handler does not serve the method (or gave no answer).
struct MethodNotImplemented
{
    friend bool operator==(const MethodNotImplemented &, const MethodNotImplemented &) = default;
};
// No handler is set for the channel at all.
struct MethodMissingHandler
{
    friend bool operator==(const MethodMissingHandler &, const MethodMissingHandler &) = default;
};

// The outcome of a method call, as the caller sees it.
class MethodResponse
{
public:
    using Variant = std::variant<MethodSuccess, MethodError, MethodNotImplemented, MethodMissingHandler>;

    MethodResponse() : m_v(MethodNotImplemented{}) {}
    MethodResponse(MethodSuccess s) : m_v(std::move(s)) {}
    MethodResponse(MethodError e) : m_v(std::move(e)) {}
    MethodResponse(MethodNotImplemented n) : m_v(n) {}
    MethodResponse(MethodMissingHandler m) : m_v(m) {}

    static MethodResponse success(Value value = {}) { return MethodSuccess{std::move(value)}; }
    static MethodResponse failure(QString code, QString message = QString(), Value details = {})
    {
        return MethodError{std::move(code), std::move(message), std::move(details)};
    }

    bool isSuccess() const { return std::holds_alternative<MethodSuccess>(m_v); }
    bool isError() const { return std::holds_alternative<MethodError>(m_v); }
    bool isNotImplemented() const { return std::holds_alternative<MethodNotImplemented>(m_v); }
    bool isMissingHandler() const { return std::holds_alternative<MethodMissingHandler>(m_v); }

    // The success value; null for any other outcome.
    const Value &value() const;
    // The error; nullptr for any other outcome.
    const MethodError *error() const { return std::get_if<MethodError>(&m_v); }
    const Variant &variant() const { return m_v; }

    friend bool operator==(const MethodResponse &, const MethodResponse &) = default;

private:
    Variant m_v;
};

inline const Value &MethodResponse::value() const
{
    static const Value null;
    const MethodSuccess *s = std::get_if<MethodSuccess>(&m_v);
    return s ? s->value : null;
}

// The error code given when a message or reply cannot be decoded.
inline constexpr char kMalformedMessageCode[] = "MALFORMED_MESSAGE";

} // namespace engine
