#pragma once

#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// The device and platform media servers are told about.
struct DeviceIdentity
{
    QString platform;
    std::optional<QString> device;
    std::optional<QString> deviceName;
};

// Resolves the device identity once per service. Owned by the AppContext; UI
// thread only.
class DeviceIdentityService
{
public:
    // `computerNameReader` replaces the system's computer name (it may throw),
    // `systemNameReader` the operating system's own name (on Linux the
    // distribution's pretty name, "Debian GNU/Linux 12 (bookworm)").
    explicit DeviceIdentityService(std::function<QString()> computerNameReader = {},
                                   std::function<QString()> systemNameReader = {});

    // Resolved once, with the computer name as device name. On Linux platform
    // "Linux" and device the distribution's name ("Linux" when it gives none);
    // on Windows platform and device "Windows". When the device information
    // cannot be read: platform "linux" (on Windows "windows") without device
    // or name, and one warning.
    QCoro::Task<DeviceIdentity> resolve();

private:
    QCoro::Task<DeviceIdentity> resolveOnce();
    QString readComputerName() const;
    QString readSystemName() const;

    std::function<QString()> m_reader;
    std::function<QString()> m_systemReader;
    std::optional<SharedFuture<DeviceIdentity>> m_identity;
};

// The header-safe form of a text: letters without a decomposition folded
// (æ → ae, ß → ss, ...), accents removed, only printable ASCII kept, trimmed;
// none when nothing is left.
std::optional<QString> sanitizeHeaderValue(const std::optional<QString> &text);

} // namespace zorvan
