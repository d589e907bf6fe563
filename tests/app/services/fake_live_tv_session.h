/*
 * Replaces a tuned live TV session with one that answers from public fields. Requests for a stream
 * URL, timeline reports and recoveries are stored with their arguments in the order they came, and
 * each answer is read at the time of the call, so a test can change it between calls.
 */
#pragma once

#include "app/media/playback/live_tv_support.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan::test {

// A tuned live session whose answers tests set; every call is recorded.
class FakeLiveTvSession : public LiveTvPlaybackSession
{
public:
    struct UrlRequest
    {
        std::optional<int> offsetSeconds;
        std::optional<MediaSubtitleTrack> subtitle;
    };
    struct TimelineReport
    {
        qint64 durationMs = 0;
        qint64 positionMs = 0;
        QString state;
    };

    QString name = QStringLiteral("session");
    std::optional<CaptureBuffer> buffer;
    // What the next timeline report answers.
    std::optional<CaptureBuffer> timelineAnswer;
    LiveProgramInfo programInfo;
    QList<MediaSubtitleTrack> tracks;
    LiveTvBackgroundPolicy policy = LiveTvBackgroundPolicy::retainSession;
    // The URL answered for a request; none when it returns none.
    std::function<std::optional<QString>(const UrlRequest &)> urlFor = [this](const UrlRequest &request) {
        // By default the name and offset are written into the URL: a request for 30 seconds gives
        // ".../session?offset=30", one without an offset "offset=live". The function captures
        // `this`, so a copied session would still use the original's name.
        return std::optional<QString>(
                QStringLiteral("http://127.0.0.1:9/%1?offset=%2")
                        .arg(name)
                        .arg(request.offsetSeconds ? QString::number(*request.offsetSeconds) : QStringLiteral("live")));
    };
    // Left null, recover() answers with no session.
    std::shared_ptr<LiveTvPlaybackSession> recovered;
    QList<UrlRequest> urlRequests;
    QList<TimelineReport> reports;
    QList<std::pair<bool, bool>> recoverCalls;

    QCoro::Task<std::optional<QString>> streamUrlAt(std::optional<int> offsetSeconds,
                                                    std::optional<MediaSubtitleTrack> subtitleTrack) override
    {
        const UrlRequest request{offsetSeconds, std::move(subtitleTrack)};
        // Recorded before urlFor runs, so the request is kept even if that function throws. urlFor
        // must not be empty, as calling an empty std::function throws.
        urlRequests.append(request);
        co_return urlFor(request);
    }
    QCoro::Task<std::optional<CaptureBuffer>> reportTimeline(qint64 durationMs, qint64 positionMs,
                                                             QString state) override
    {
        reports.append({durationMs, positionMs, state});
        // The answer is separate from `buffer`: a report does not change what captureBuffer()
        // returns.
        co_return std::optional<CaptureBuffer>(timelineAnswer);
    }
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> recover(bool directStream, bool directStreamAudio) override
    {
        recoverCalls.append({directStream, directStreamAudio});
        co_return std::shared_ptr<LiveTvPlaybackSession>(recovered);
    }
    LiveTvBackgroundPolicy backgroundPolicy() const override { return policy; }
    LiveProgramInfo program() const override { return programInfo; }
    QList<MediaSubtitleTrack> subtitleTracks() const override { return tracks; }
    std::optional<CaptureBuffer> captureBuffer() const override { return buffer; }
};

} // namespace zorvan::test
