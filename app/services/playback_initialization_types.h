#pragma once

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"

#include <QString>

#include <exception>
#include <optional>

// The failures of a playback start as the player shows them, and the end of a
// playback session the server decides.
namespace zorvan {

namespace i18n {
class Translations;
}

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
