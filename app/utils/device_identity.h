#pragma once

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

class DeviceIdentityService {
public:
    DeviceIdentityService() = delete;

    // Resolved once per process: platform and device "Windows" with the
    // computer name; when the device information cannot be read, platform
    // "windows" without device or name (and one warning).
    static QCoro::Task<DeviceIdentity> resolve();

    // Tests: replace the reader of the computer name (it may throw) and
    // forget the resolved identity.
    static void setComputerNameReaderForTesting(std::function<QString()> reader);
};

// The header-safe form of a text: letters without a decomposition folded
// (æ → ae, ß → ss, ...), accents removed, only printable ASCII kept, trimmed;
// none when nothing is left.
std::optional<QString> sanitizeHeaderValue(const std::optional<QString> &text);

} // namespace zorvan
