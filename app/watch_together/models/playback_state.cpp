#include "app/watch_together/models/playback_state.h"

#include "app/utils/json/decoded_json.h"

namespace zorvan {

bool orderedStringListsEqual(const QStringList &a, const QStringList &b)
{
    return a == b;
}

QString PlaybackState::mediaKeyFor(const QString &ratingKey, const QString &serverId)
{
    return serverId + QLatin1Char(':') + ratingKey;
}

qint64 PlaybackState::targetPositionMs(qint64) const
{
    return anchorPositionMs;
}

Json PlaybackState::toMap() const
{
    return Json::object();
}

PlaybackState PlaybackState::fromMap(const JsonValue &)
{
    return {};
}

QString PlaybackState::toString() const
{
    return {};
}

bool PlaybackState::operator==(const PlaybackState &) const
{
    return false;
}

Json PeerStatus::toMap() const
{
    return Json::object();
}

PeerStatus PeerStatus::fromMap(const JsonValue &)
{
    return {};
}

QString PeerStatus::toString() const
{
    return {};
}

bool PeerStatus::operator==(const PeerStatus &) const
{
    return false;
}

Json ControlRequest::toMap() const
{
    return Json::object();
}

ControlRequest ControlRequest::fromMap(const JsonValue &)
{
    return {};
}

QString ControlRequest::toString() const
{
    return {};
}

bool ControlRequest::operator==(const ControlRequest &) const
{
    return false;
}

size_t qHash(const PlaybackState &, size_t seed)
{
    return seed;
}

size_t qHash(const PeerStatus &, size_t seed)
{
    return seed;
}

} // namespace zorvan
