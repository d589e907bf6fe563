/*
 * Picks a channel's label and turns a capture buffer's offsets into whole epoch seconds.
 */
#include "app/media/live_tv_support.h"

#include "app/i18n/translations.h"
#include "app/utils/json_utils.h"

#include <cmath>

namespace zorvan {

QString LiveTvChannel::displayName(const i18n::Translations &texts) const
{
    // Only presence is tested, so an empty call sign still wins over the title.
    if (callSign)
        return *callSign;
    if (title)
        return *title;
    if (number)
        return texts.liveTv()->channelNumber({.number = *number});
    return texts.liveTv()->unknownChannel();
}

qint64 CaptureBuffer::seekableStartEpoch() const
{
    return std::llround(startedAt + minOffsetAvailable);
}

qint64 CaptureBuffer::seekableEndEpoch() const
{
    return std::llround(startedAt + maxOffsetAvailable);
}

qint64 CaptureBuffer::seekableDurationSeconds() const
{
    // Rounds the difference once, so it can differ from end minus start: offsets 0.4 and 10.6 from
    // 100 give 100, 111 and a duration of 10.
    return std::llround(maxOffsetAvailable - minOffsetAvailable);
}

QString CaptureBuffer::toString() const
{
    return QStringLiteral("CaptureBuffer(startedAt: %1, seek: %2..%3, range: %4..%5)")
            .arg(json_utils::realText(startedAt), json_utils::realText(minOffsetAvailable),
                 json_utils::realText(maxOffsetAvailable), QString::number(seekableStartEpoch()),
                 QString::number(seekableEndEpoch()));
}

} // namespace zorvan
