#pragma once

#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"

#include <QString>

#include <optional>

namespace zorvan {

// A device-code grant as a service handed it out: the code the program polls
// with, the code the user types on the verification page, and how long and
// how often it may be polled. Text form:
// "DeviceCode(deviceCode: <code>, userCode: <code>, verificationUrl: <url>,
// expiresIn: <s>, interval: <s>, verificationUrlComplete: <url or null>)".
struct DeviceCode
{
    QString deviceCode;
    QString userCode;
    QString verificationUrl;
    // Seconds the code can be used.
    qint64 expiresIn = 0;
    // Seconds between two polls, as the service asks.
    qint64 interval = 0;
    // The verification page with the code already filled in.
    std::optional<QString> verificationUrlComplete;

    // The page the QR code and the open button lead to: the complete page
    // when there is one, else the plain one.
    QString pageToOpen() const;
    QString toString() const;
    bool operator==(const DeviceCode &) const = default;
};

// The outcome of one token poll: pending, slowDown, denied, expired, or
// success with the token endpoint's JSON object. Text forms
// "DevicePollEvent.pending()" and so on, "DevicePollEvent.success(tokenResponse:
// <object>)". Two events are equal when they are of the same kind and, for
// success, their token responses hold the same members and values.
class DevicePollEvent
{
public:
    enum class Kind { pending, slowDown, denied, expired, success };

    static DevicePollEvent pending() { return DevicePollEvent(Kind::pending); }
    static DevicePollEvent slowDown() { return DevicePollEvent(Kind::slowDown); }
    static DevicePollEvent denied() { return DevicePollEvent(Kind::denied); }
    static DevicePollEvent expired() { return DevicePollEvent(Kind::expired); }
    // ArgumentError when `tokenResponse` is not a JSON object.
    static DevicePollEvent success(JsonValue tokenResponse);

    Kind kind() const { return m_kind; }
    bool isFinal() const { return m_kind == Kind::success || m_kind == Kind::denied || m_kind == Kind::expired; }
    // The token answer of a success (read-only); a null value for the other kinds.
    const JsonValue &tokenResponse() const { return m_tokenResponse; }

    QString toString() const;
    bool operator==(const DevicePollEvent &other) const;

private:
    explicit DevicePollEvent(Kind kind, JsonValue tokenResponse = {})
        : m_kind(kind), m_tokenResponse(std::move(tokenResponse))
    {}
    Kind m_kind;
    JsonValue m_tokenResponse;
};

// A device-code sign-in that could not start: the service refused the code
// request. Text form "DeviceCodeAuthFlowException: <message>".
class DeviceCodeAuthFlowException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(DeviceCodeAuthFlowException)
    QString toString() const override;
};

} // namespace zorvan
