#pragma once

#include "app/utils/shared_future.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// The device and platform media servers are told about.
struct DeviceIdentity {
    QString platform;
    std::optional<QString> device;
    std::optional<QString> deviceName;
};

// Resolves the device identity once per service. Owned by the AppContext; UI
// thread only.
class DeviceIdentityService {
public:
    // `computerNameReader` replaces the system's computer name (it may throw).
    explicit DeviceIdentityService(std::function<QString()> computerNameReader = {});

    // Resolved once: platform and device "Windows" with the computer name;
    // when the device information cannot be read, platform "windows" without
    // device or name (and one warning).
    QCoro::Task<DeviceIdentity> resolve();

private:
    QCoro::Task<DeviceIdentity> resolveOnce();
    QString readComputerName() const;

    std::function<QString()> m_reader;
    std::optional<SharedFuture<DeviceIdentity>> m_identity;
};

// The header-safe form of a text: letters without a decomposition folded
// (æ → ae, ß → ss, ...), accents removed, only printable ASCII kept, trimmed;
// none when nothing is left.
std::optional<QString> sanitizeHeaderValue(const std::optional<QString> &text);

} // namespace zorvan
