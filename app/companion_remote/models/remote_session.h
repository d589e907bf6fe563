#pragma once

#include "app/utils/enum_traits.h"
#include "app/utils/export.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace zorvan {

// Which side this instance plays: `host` runs the server and is steered,
// `remote` steers another. The value's name is what deviceInfo carries in
// "role".
ZORVAN_ENUM(RemoteSessionRole, host, remote)

// The state of a companion-remote session; never stored or sent.
ZORVAN_ENUM(RemoteSessionStatus, connecting, connected, disconnected, reconnecting, error)

// The device at the other end of a session. An immutable value.
struct APP_EXPORT RemoteDevice
{
    QString id; // the peer's identity as this side knows it
    QString name; // human-readable device name
    QString platform; // the peer's platform word
    QDateTime connectedAt; // local time when this side learned of the device
    QMap<QString, bool> capabilities; // always empty in this system

    RemoteDevice() = default;
    RemoteDevice(QString id, QString name, QString platform, QDateTime connectedAt);

    // The peer's record made by a host when a client authenticates: id
    // "remote-client" with the client's name and platform.
    static RemoteDevice authenticatedClient(QString deviceName, QString platform, QDateTime at);
    // The record a remote makes when the host confirms: "host", "Desktop", "desktop".
    static RemoteDevice confirmedHost(QDateTime at);
    // From the "id", "name" and "platform" texts of a deviceInfo data map
    // (a missing or non-text value reads as empty).
    static RemoteDevice fromDeviceInfo(const QVariantMap &data, QDateTime at);

    // "RemoteDevice(id: .., name: .., platform: .., connectedAt: .., capabilities: {})".
    QString toString() const;

    // Every field; date-times by instant.
    friend APP_EXPORT bool operator==(const RemoteDevice &a, const RemoteDevice &b);
};

// What `RemoteSession::copyWith` replaces; a field not given keeps its value.
// The optional fields of the session are cleared with their `clear...` flag.
struct RemoteSessionChanges
{
    std::optional<RemoteSessionRole> role;
    std::optional<RemoteSessionStatus> status;
    std::optional<RemoteDevice> connectedDevice;
    bool clearConnectedDevice = false;
    std::optional<QDateTime> createdAt;
    std::optional<QString> errorMessage;
    bool clearErrorMessage = false;
};

// The current companion-remote session of this instance. An immutable value.
struct APP_EXPORT RemoteSession
{
    RemoteSessionRole role = RemoteSessionRole::host;
    RemoteSessionStatus status = RemoteSessionStatus::connecting;
    std::optional<RemoteDevice> connectedDevice; // the peer, once known
    QDateTime createdAt; // when the record was first made
    std::optional<QString> errorMessage; // user-facing text of the last failure

    RemoteSession copyWith(const RemoteSessionChanges &changes) const;
    // The one-field forms of copyWith.
    RemoteSession withStatus(RemoteSessionStatus value) const;
    RemoteSession withConnectedDevice(std::optional<RemoteDevice> value) const;
    RemoteSession withErrorMessage(std::optional<QString> value) const;

    // "RemoteSession(role: host, status: connected, connectedDevice: .., createdAt: .., errorMessage: null)".
    QString toString() const;

    friend APP_EXPORT bool operator==(const RemoteSession &a, const RemoteSession &b);
};

} // namespace zorvan
