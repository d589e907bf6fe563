#include "app/iptv/core/playback/live_backend.h"

namespace zorvan {

QString toString(LiveBackendEvent event)
{
    switch (event) {
    case LiveBackendEvent::firstFrame:
        return QStringLiteral("LiveFirstFrame");
    case LiveBackendEvent::streamError:
        return QStringLiteral("LiveStreamError");
    case LiveBackendEvent::streamEnded:
        return QStringLiteral("LiveStreamEnded(0)");
    }
    return {};
}

QString BufferReading::toString() const
{
    return QStringLiteral("BufferReading(%1 in %2…%3%4)")
            .arg(position)
            .arg(start)
            .arg(end)
            .arg(reading ? QString() : QStringLiteral(", not reading"));
}

QString PlayerReading::toString() const
{
    return QStringLiteral("PlayerReading(%1, captions seen: %2)")
            .arg(buffer ? buffer->toString() : QStringLiteral("null"),
                 captionsSeen ? QStringLiteral("true") : QStringLiteral("false"));
}

QString StreamFormat::toString() const
{
    const auto orUnknown = [](const auto &value) { return value ? QString::number(*value) : QStringLiteral("?"); };
    static constexpr const char *ranges[] = {"sdr", "hdr", "hlg"};
    return QStringLiteral("StreamFormat(%1x%2, %3 fps, %4, %5 ch)")
            .arg(orUnknown(width), orUnknown(height), orUnknown(fps),
                 QLatin1String(ranges[static_cast<int>(dynamicRange)]), orUnknown(channels));
}

} // namespace zorvan
