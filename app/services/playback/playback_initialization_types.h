#pragma once

#include "app/exceptions/media_server_exceptions.h"
#include "app/media/playback/playback_types.h"
#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"

#include <QString>

#include <QSet>

#include <exception>
#include <optional>

// The shared values of a playback start beside the request and its answer
// (app/media/playback/playback_types.h): where the source comes from, how progress is
// reported, the streams a report names, the failures of a start as the player
// shows them, what to do about an error while playing, and the end of a
// playback session the server decides.
namespace zorvan {

namespace i18n {
class Translations;
}

// Where the opened source comes from.
ZORVAN_ENUM(PlaybackSourceKind, localFile, remoteDirect, remoteTranscode)

// `localFile` for a downloaded file, else `remoteTranscode` for a server
// transcode, else `remoteDirect`.
PlaybackSourceKind playbackSourceKindOf(const PlaybackInitializationResult &result);

// How progress of a playback is reported: `online` (server reachable, remote
// source), `onlineWithOfflineFallback` (a local file while the server is
// reachable: report online, queue for the offline sync when a report fails),
// `offlineQueue` (no client: queue for the offline sync), `disabled`.
ZORVAN_ENUM(PlaybackReportingMode, online, onlineWithOfflineFallback, offlineQueue, disabled)

// The streams named in a progress report; a subtitle index of -1 reports
// subtitles switched off. The empty selection names none.
struct PlaybackStreamSelection
{
    std::optional<QString> mediaSourceId;
    std::optional<int> audioStreamIndex;
    std::optional<int> subtitleStreamIndex;

    bool isEmpty() const { return !mediaSourceId && !audioStreamIndex && !subtitleStreamIndex; }
    friend bool operator==(const PlaybackStreamSelection &, const PlaybackStreamSelection &) = default;
};

// What the player screen does about an error the player reports while playing.
ZORVAN_ENUM(PlaybackFailureAction, serverLimitDialog, mediaUnreadableDialog, serverBusyDialog, ignore, liveRetry,
            liveInterrupted, fatal)

// An error the player reported, with what the screen knows of the stream.
struct PlaybackFailureContext
{
    std::optional<QString> cause; // the player error's cause text, e.g. "server-http-503"
    QSet<int> httpStatuses; // the HTTP statuses the player has seen for the current stream
    bool isLive = false;
    int liveFallbackLevel = 0; // live-stream retries done so far
    bool liveRecoveryFailed = false;
    bool liveRetryInFlight = false;
};

// A 500 (as the cause or a seen status) is a server limit, live or not. Not
// live: a 404 means the file cannot be read, the cause "server-http-503" a
// busy server, anything else is fatal. Live: a retry in flight is ignored,
// fewer than two retries retry, a failed recovery is an interruption,
// anything else is fatal.
PlaybackFailureAction resolvePlaybackFailureAction(const PlaybackFailureContext &context);

ZORVAN_ENUM(PlaybackFailureReason, authenticationRequired, cancelled, invalidPlaybackData, noPlayableSource,
            serverUnavailable, unknown)

// A playback that could not start: a translated text for the user and why.
class PlaybackException : public Error
{
public:
    PlaybackException(const QString &message, PlaybackFailureReason reason) : Error(message), m_reason(reason) {}
    ZORVAN_ERROR_KIND(PlaybackException)
    PlaybackFailureReason reason() const { return m_reason; }
    QString toString() const override
    {
        return QStringLiteral("PlaybackException(") + enumName(m_reason) + QStringLiteral("): ") + message();
    }

private:
    PlaybackFailureReason m_reason;
};

// Any error of a playback start as the PlaybackException the player shows:
// a refused sign-in, a cancellation, an unreachable or failing server, an
// unreadable answer, or anything else.
PlaybackException classifyPlaybackFailure(const i18n::Translations &texts, const std::exception_ptr &error);

// The server ended the playback session in its answer to a progress report.
class PlaybackSessionTerminatedException : public MediaServerException
{
public:
    PlaybackSessionTerminatedException(int code, std::optional<QString> reason);
    ZORVAN_ERROR_KIND(PlaybackSessionTerminatedException)
    int code() const { return m_code; }
    const std::optional<QString> &reason() const { return m_reason; }
    QString toString() const override { return message(); }

private:
    int m_code;
    std::optional<QString> m_reason;
};

} // namespace zorvan
