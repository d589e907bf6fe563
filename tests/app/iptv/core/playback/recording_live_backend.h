#pragma once

#include "app/iptv/core/playback/live_backend.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace zorvan::test {

// A live player that answers at once and writes down what it was asked.
class RecordingLiveBackend : public LiveBackend
{
public:
    QStringList calls;
    QStringList urls;
    QList<StreamHeaders> headers; // of each load, in order
    bool failLoads = false;
    std::optional<StreamFormat> format;
    std::optional<PlayerReading> reading;
    // Held open until released: a player reading waits for it, then answers
    // `reading` as it stands by then.
    std::optional<Promise<void>> readingGate;

    void send(LiveBackendEvent event) { Q_EMIT this->event(event); }
    int count(const QString &call) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const QString &c) { return c.startsWith(call); }));
    }

    QCoro::Task<void> load(ChannelStream stream) override
    {
        calls << QStringLiteral("load");
        urls << stream.url;
        headers << stream.headers;
        if (failLoads)
            throw StateError(QStringLiteral("could not open ") + stream.url);
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        calls << QStringLiteral("stop");
        co_return;
    }
    QCoro::Task<void> setPaused(bool paused) override
    {
        calls << QStringLiteral("setPaused(%1)").arg(paused ? QStringLiteral("true") : QStringLiteral("false"));
        co_return;
    }
    QCoro::Task<void> seekTo(double seconds) override
    {
        calls << QStringLiteral("seekTo(%1)").arg(seconds);
        co_return;
    }
    QCoro::Task<void> seekBy(double seconds) override
    {
        calls << QStringLiteral("seekBy(%1)").arg(seconds);
        co_return;
    }
    QCoro::Task<void> showCaptions(bool visible) override
    {
        calls << QStringLiteral("showCaptions(%1)").arg(visible ? QStringLiteral("true") : QStringLiteral("false"));
        co_return;
    }
    QCoro::Task<std::optional<StreamFormat>> streamFormat() override
    {
        calls << QStringLiteral("streamFormat");
        co_return std::optional<StreamFormat>(format);
    }
    QCoro::Task<std::optional<PlayerReading>> playerReading() override
    {
        calls << QStringLiteral("playerReading");
        if (readingGate) {
            const SharedFuture<void> gate = readingGate->future();
            co_await gate;
        }
        co_return std::optional<PlayerReading>(reading);
    }
};

} // namespace zorvan::test
