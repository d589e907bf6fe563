#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

// The platform facts live IPTV playback asks for: the available physical
// memory (which sizes the live stream buffer) and whether the system asks for
// captions by default. The memory is MemAvailable of a meminfo file: the
// kernel's at /proc/meminfo, another one in tests.
class IptvSystem
{
public:
    explicit IptvSystem(QString meminfoPath = QStringLiteral("/proc/meminfo"));

    // Bytes, or none when the file cannot be read or holds no MemAvailable line.
    QCoro::Task<std::optional<qint64>> availableMemory() const;
    // This platform has no system caption preference.
    QCoro::Task<bool> closedCaptions() const;

    // MemAvailable of a meminfo text ("MemAvailable:  8388608 kB") in bytes.
    static std::optional<qint64> memAvailableOf(QByteArrayView meminfo);

private:
    QString m_meminfoPath;
};

} // namespace zorvan
