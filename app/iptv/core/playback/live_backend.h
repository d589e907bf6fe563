#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zorvan {

// What a live stream's player reports to the playback controller.
enum class LiveBackendEvent {
    // The started stream is playing (again after every playback restart).
    firstFrame,
    // The player failed while the stream was starting or playing.
    streamError,
    // The player reached the end of the file after the stream had started.
    streamEnded,
    // The stream's server refused it (HTTP 401 or 403): the channel will not
    // play by asking again.
    streamRefused,
};
// "LiveFirstFrame", "LiveStreamError", "LiveStreamEnded(0)", "LiveStreamRefused".
QString toString(LiveBackendEvent event);

// Where the playhead stands in the player's cache, in seconds of the
// player's timeline.
struct BufferReading
{
    double position = 0; // "time-pos"
    double start = 0; // start of the seekable range holding the playhead, never after position
    double end = 0; // end of the cached data, never before position: the live edge
    bool reading = true; // the demuxer reports neither idle nor eof

    bool operator==(const BufferReading &) const = default;
    QString toString() const;
};

struct PlayerReading
{
    std::optional<BufferReading> buffer; // none when the cache state was unreadable
    bool captionsSeen = false;

    bool operator==(const PlayerReading &) const = default;
    QString toString() const;
};

// sdr, hdr (PQ transfer) or hlg.
enum class DynamicRange { sdr, hdr, hlg };
// "sdr", "hdr", "hlg".
QString toString(DynamicRange range);

struct StreamFormat
{
    std::optional<int> width;
    std::optional<int> height;
    std::optional<double> fps;
    DynamicRange dynamicRange = DynamicRange::sdr;
    std::optional<int> channels; // audio channel count

    bool operator==(const StreamFormat &) const = default;
    QString toString() const;
};

// A live stream player as the playback controller drives it. Every operation
// but the events completes asynchronously. UI thread only.
class LiveBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~LiveBackend() override = default;

    // Opens the stream, sending its headers with its requests only.
    virtual QCoro::Task<void> load(ChannelStream stream) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> setPaused(bool paused) = 0;
    // To an absolute position of the player's timeline.
    virtual QCoro::Task<void> seekTo(double seconds) = 0;
    // By a signed amount.
    virtual QCoro::Task<void> seekBy(double seconds) = 0;
    virtual QCoro::Task<void> showCaptions(bool visible) = 0;
    virtual QCoro::Task<std::optional<StreamFormat>> streamFormat() = 0;
    virtual QCoro::Task<std::optional<PlayerReading>> playerReading() = 0;

Q_SIGNALS:
    // Every listener sees every event.
    void event(zorvan::LiveBackendEvent event);
};

} // namespace zorvan
