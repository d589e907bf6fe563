/*
 * Compares the text before the first "://" with a fixed list, ignoring case; the rest of the
 * address is not looked at.
 */
#include "app/iptv/core/playback/stream_schemes.h"

#include <QString>

#include <array>

namespace zorvan {

bool StreamSchemes::isAllowed(QStringView address)
{
    const qsizetype separator = address.indexOf(u"://");
    // Position -1 means no separator and 0 an empty scheme; both are refused.
    if (separator < 1)
        return false;
    static constexpr std::array<QLatin1String, 7> kSchemes{
            QLatin1String("http"), QLatin1String("https"), QLatin1String("rtmp"), QLatin1String("rtmps"),
            QLatin1String("rtsp"), QLatin1String("rtp"),   QLatin1String("udp")};
    const QStringView scheme = address.first(separator);
    for (const QLatin1String allowed : kSchemes)
        if (scheme.compare(allowed, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace zorvan
