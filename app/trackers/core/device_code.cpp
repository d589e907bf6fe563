/*
 * Gives device-code sign-in values their text forms and their comparison, and picks the page the
 * user is sent to. A success event can be made only through its factory, which insists on a JSON
 * object; the comparison then looks at that object for success events alone.
 */
#include "app/trackers/core/device_code.h"

#include <nlohmann/json.hpp>

namespace zorvan {

namespace {

// Objects compare by their members whatever their order.
nlohmann::json devicePollUnorderedTree(const JsonValue &value)
{
    // This JSON type keeps object members sorted by name, so member order drops out of the
    // comparison, while array order still counts. Text that does not parse gives a discarded value
    // instead of an exception.
    const QByteArray text = value.toJson();
    return nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
}

} // namespace

QString DeviceCode::pageToOpen() const
{
    // An empty complete address counts as absent.
    if (verificationUrlComplete && !verificationUrlComplete->isEmpty())
        return *verificationUrlComplete;
    return verificationUrl;
}

QString DeviceCode::toString() const
{
    // The texts go in through one call, so a percent sequence inside an address is not taken for a
    // placeholder.
    return QStringLiteral("DeviceCode(deviceCode: %1, userCode: %2, verificationUrl: %3, expiresIn: %4, interval: %5, "
                          "verificationUrlComplete: %6)")
            .arg(deviceCode, userCode, verificationUrl, QString::number(expiresIn), QString::number(interval),
                 verificationUrlComplete.value_or(QStringLiteral("null")));
}

DevicePollEvent DevicePollEvent::success(JsonValue tokenResponse)
{
    if (!tokenResponse.isObject())
        throw ArgumentError(QStringLiteral("A device-code token answer must be a JSON object"));
    return DevicePollEvent(Kind::success, std::move(tokenResponse));
}

QString DevicePollEvent::toString() const
{
    switch (m_kind) {
    case Kind::pending:
        return QStringLiteral("DevicePollEvent.pending()");
    case Kind::slowDown:
        return QStringLiteral("DevicePollEvent.slowDown()");
    case Kind::denied:
        return QStringLiteral("DevicePollEvent.denied()");
    case Kind::expired:
        return QStringLiteral("DevicePollEvent.expired()");
    // Success leaves the switch for the return below, the only form that carries data.
    case Kind::success:
        break;
    }
    return QStringLiteral("DevicePollEvent.success(tokenResponse: %1)")
            .arg(QString::fromUtf8(m_tokenResponse.toJson()));
}

bool DevicePollEvent::operator==(const DevicePollEvent &other) const
{
    if (m_kind != other.m_kind)
        return false;
    if (m_kind != Kind::success)
        return true;
    return devicePollUnorderedTree(m_tokenResponse) == devicePollUnorderedTree(other.m_tokenResponse);
}

QString DeviceCodeAuthFlowException::toString() const
{
    return QStringLiteral("DeviceCodeAuthFlowException: ") + message();
}

} // namespace zorvan
