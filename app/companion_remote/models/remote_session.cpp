/*
 * Builds, copies, compares and prints the records of a session and of the peer in it. Factories
 * fill a device from a client's login, a host's confirmation or a deviceInfo map. The session's
 * copy methods start from a full copy of the object and change only the fields asked for, so the
 * original stays untouched. The text forms share small helpers, and a missing device, date-time or
 * error message prints as null.
 */
#include "app/companion_remote/models/remote_session.h"

#include <QStringList>

namespace zorvan {

namespace {

QString remoteSessionEnumText(std::string_view name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// An invalid date-time, such as a default-made one, prints as null instead of an empty text.
QString remoteSessionTimeText(const QDateTime &at)
{
    return at.isValid() ? at.toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

QString remoteDeviceCapabilitiesText(const QMap<QString, bool> &capabilities)
{
    // QMap iterates by key, so the text does not depend on the order of insertion: {a: true, b:
    // false}.
    QStringList entries;
    for (auto it = capabilities.cbegin(); it != capabilities.cend(); ++it)
        entries.append(it.key() + QStringLiteral(": ")
                       + (it.value() ? QStringLiteral("true") : QStringLiteral("false")));
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

RemoteDevice::RemoteDevice(QString id, QString name, QString platform, QDateTime connectedAt)
    : id(std::move(id)), name(std::move(name)), platform(std::move(platform)), connectedAt(std::move(connectedAt))
{}

RemoteDevice RemoteDevice::authenticatedClient(QString deviceName, QString platform, QDateTime at)
{
    return RemoteDevice(QStringLiteral("remote-client"), std::move(deviceName), std::move(platform), std::move(at));
}

RemoteDevice RemoteDevice::confirmedHost(QDateTime at)
{
    return RemoteDevice(QStringLiteral("host"), QStringLiteral("Desktop"), QStringLiteral("desktop"), std::move(at));
}

RemoteDevice RemoteDevice::fromDeviceInfo(const QVariantMap &data, QDateTime at)
{
    const auto text = [&data](const QString &key) {
        // The type is tested because toString() would turn the number 5 into "5"; here it gives an
        // empty text, as a missing key does.
        const QVariant value = data.value(key);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    return RemoteDevice(text(QStringLiteral("id")), text(QStringLiteral("name")), text(QStringLiteral("platform")),
                        std::move(at));
}

QString RemoteDevice::toString() const
{
    // One arg() call takes all the texts, so a "%2" inside a device name is printed and not
    // replaced.
    return QStringLiteral("RemoteDevice(id: %1, name: %2, platform: %3, connectedAt: %4, capabilities: %5)")
            .arg(id, name, platform, remoteSessionTimeText(connectedAt), remoteDeviceCapabilitiesText(capabilities));
}

bool operator==(const RemoteDevice &a, const RemoteDevice &b)
{
    return a.id == b.id && a.name == b.name && a.platform == b.platform && a.connectedAt == b.connectedAt
            && a.capabilities == b.capabilities;
}

RemoteSession RemoteSession::copyWith(const RemoteSessionChanges &changes) const
{
    RemoteSession next = *this;
    if (changes.role)
        next.role = *changes.role;
    if (changes.status)
        next.status = *changes.status;
    // The clear flag wins: with both it and a device given, the result has no device.
    if (changes.clearConnectedDevice)
        next.connectedDevice.reset();
    else if (changes.connectedDevice)
        next.connectedDevice = changes.connectedDevice;
    if (changes.createdAt)
        next.createdAt = *changes.createdAt;
    // Same rule as for the device: a new message is ignored while the flag is set.
    if (changes.clearErrorMessage)
        next.errorMessage.reset();
    else if (changes.errorMessage)
        next.errorMessage = changes.errorMessage;
    return next;
}

RemoteSession RemoteSession::withStatus(RemoteSessionStatus value) const
{
    RemoteSession next = *this;
    next.status = value;
    return next;
}

RemoteSession RemoteSession::withConnectedDevice(std::optional<RemoteDevice> value) const
{
    RemoteSession next = *this;
    // Here an empty optional clears the device, while in copyWith it means no change.
    next.connectedDevice = std::move(value);
    return next;
}

RemoteSession RemoteSession::withErrorMessage(std::optional<QString> value) const
{
    RemoteSession next = *this;
    // An empty optional removes the message.
    next.errorMessage = std::move(value);
    return next;
}

QString RemoteSession::toString() const
{
    return QStringLiteral("RemoteSession(role: %1, status: %2, connectedDevice: %3, createdAt: %4, errorMessage: %5)")
            .arg(remoteSessionEnumText(enumNameView(role)), remoteSessionEnumText(enumNameView(status)),
                 connectedDevice ? connectedDevice->toString() : QStringLiteral("null"),
                 remoteSessionTimeText(createdAt), errorMessage.value_or(QStringLiteral("null")));
}

bool operator==(const RemoteSession &a, const RemoteSession &b)
{
    return a.role == b.role && a.status == b.status && a.connectedDevice == b.connectedDevice
            && a.createdAt == b.createdAt && a.errorMessage == b.errorMessage;
}

} // namespace zorvan
