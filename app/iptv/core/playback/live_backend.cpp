/*
 * Writes the live player's events, readings and formats as short texts, without keeping state.
 * Absent parts stay visible as "null" or "?" instead of being left out, so the shape of each text
 * is stable.
 */
#include "app/iptv/core/playback/live_backend.h"

#include "app/utils/text/decimal_text.h"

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
    case LiveBackendEvent::streamRefused:
        return QStringLiteral("LiveStreamRefused");
    }
    // Only a number outside the enum gets here; it yields a null string.
    return {};
}

QString BufferReading::toString() const
{
    return QStringLiteral("BufferReading(") + decimalText(position) + QStringLiteral(" in ") + decimalText(start)
            + QStringLiteral("…") + decimalText(end) + (reading ? QString() : QStringLiteral(", not reading"))
            + QLatin1Char(')');
}

QString PlayerReading::toString() const
{
    return QStringLiteral("PlayerReading(") + (buffer ? buffer->toString() : QStringLiteral("null"))
            + QStringLiteral(", captions seen: ") + (captionsSeen ? QStringLiteral("true") : QStringLiteral("false"))
            + QLatin1Char(')');
}

QString toString(DynamicRange range)
{
    switch (range) {
    case DynamicRange::sdr:
        return QStringLiteral("sdr");
    case DynamicRange::hdr:
        return QStringLiteral("hdr");
    case DynamicRange::hlg:
        return QStringLiteral("hlg");
    }
    return {};
}

QString StreamFormat::toString() const
{
    const QString unknown = QStringLiteral("?");
    // Shared by the three whole-number fields: a missing width with a height of 1080 reads
    // "?x1080".
    const auto whole = [&](const std::optional<int> &value) { return value ? QString::number(*value) : unknown; };
    // The call for the dynamic range needs its namespace: inside this member, a plain toString
    // would find StreamFormat::toString, which takes no argument.
    return QStringLiteral("StreamFormat(") + whole(width) + QLatin1Char('x') + whole(height) + QStringLiteral(", ")
            + (fps ? decimalText(*fps) : unknown) + QStringLiteral(" fps, ") + zorvan::toString(dynamicRange)
            + QStringLiteral(", ") + whole(channels) + QStringLiteral(" ch)");
}

} // namespace zorvan
