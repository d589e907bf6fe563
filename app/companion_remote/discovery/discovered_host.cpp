#include "app/companion_remote/discovery/discovered_host.h"

namespace zorvan {

QStringList DiscoveredHost::addresses() const
{
    QStringList out;
    out.reserve(ips.size());
    for (const QString &ip : ips)
        out << ip + QLatin1Char(':') + QString::number(port);
    return out;
}

} // namespace zorvan
