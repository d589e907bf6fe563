#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zorvan {

// The connected companion remote of a profile, as the player screen sees it:
// commands sent to the remote. This build serves no remote, so nothing is
// ever connected and every command is logged and dropped. UI thread only.
class CompanionRemoteProvider
{
public:
    virtual ~CompanionRemoteProvider() = default;

    virtual bool isConnected() const { return false; }
    // Sends the command to the connected remote.
    virtual void sendCommand(const QString &type, const std::optional<QVariantMap> &data);
};

} // namespace zorvan
